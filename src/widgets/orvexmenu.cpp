#include "widgets/orvexmenu.h"

#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "platform/xml_attributes.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_fonts.h"
#include "widgets/widget_testing.h"

namespace {

struct MenuClass {
  bool registered = false;
};

MenuClass& Class() {
  static MenuClass c;
  return c;
}

ORVEXMENU& Prototype() {
  static PERMANENT<ORVEXMENU> prototype;
  return *prototype;
}

int32_t ItemsAccessor(WINDOW* window, Parser_Value* values, int32_t* count, int32_t mode) {
  ORVEXMENU* m = static_cast<ORVEXMENU*>(window);
  if (!count || !values) return 0;
  if (mode == 1) {
    int32_t n = *count < m->itemCount ? *count : m->itemCount;
    if (n < 0) n = 0;
    for (int32_t i = 0; i < n; i++) values[i].setText(m->items[i].c_str());
    *count = n;
    return 1;
  }
  if (*count <= 0) return 0;
  int32_t n = *count > ORVEXMENU_ITEMS ? ORVEXMENU_ITEMS : *count;
  for (int32_t i = 0; i < n; i++) {
    if (values[i].type == PARSER_STRING && values[i].str()) m->items[i].setString(values[i].str());
    else m->items[i].set("");
  }
  m->itemCount = n;
  *count = n;
  Window_Redraw(m);
  return 1;
}

int32_t LocalY(WINDOW* w, PointerRecord* p) {
  Rect screen;
  Window_GetScreenRect(w, &screen);
  return Pointer_GetScreenY(p) - screen.y;
}

void TrackHover(ORVEXMENU* m, PointerRecord* p) {
  int32_t y = LocalY(m, p);
  int32_t H = m->rect.height;
  int32_t list = H - m->closedHeight;
  if (y < 0 || y >= H || list <= 0) {
    if (y < 0 || y >= H) return;
    m->hovered = -1;
    return;
  }
  int32_t d = y - m->closedHeight;
  if (d < 0) {
    m->hovered = -1;
    return;
  }
  int32_t row = d < list - 1 ? d : list - 1;
  m->hovered = int32_t(int64_t(m->itemCount) * row / list);
}

void Open(ORVEXMENU* m, bool stamp) {
  m->closedHeight = m->rect.height;
  int64_t h = int64_t(m->rect.height) * (m->itemCount + 1);
  if (h > 32767) h = 32767;
  m->open = 1;
  Window_Resize(m, m->rect.width, int32_t(h), 1);
  m->openTime = 0;
  if (stamp) {
    uint32_t now = Clock_Milliseconds();
    m->openTime = now ? now : 1;
  }
}

void Close(ORVEXMENU* m) {
  m->open = 0;
  m->hovered = -1;
  Window_Resize(m, m->rect.width, m->closedHeight > 0 ? m->closedHeight : 1, 1);
}

void Release(ORVEXMENU* m, PointerRecord* p) {
  m->activeTouch = nullptr;
  int32_t H = m->rect.height;
  int32_t closed = m->closedHeight;
  if (m->open) {
    int32_t y = LocalY(m, p);
    int32_t last = H - closed - 1;
    int32_t m1 = y - closed < last ? y - closed : last;
    if (m1 <= 0) {
      uint32_t now = Clock_Milliseconds();
      if (m->openTime != 0 && now - m->openTime < ORVEXMENU_TAP_MS + 1) return;  // a tap: stays open
    } else if (H - closed > 0) {
      float v = float(int64_t(m1) * m->itemCount) / float(H - closed);
      float value;
      if (m->scaleSelection) value = m->itemCount < 2 ? 1.0f : float(Math_FloatToInt(v)) / float(m->itemCount - 1);
      else value = float(Math_FloatToInt(v));
      Widget_WriteOutput(&m->selection, 0, value);
      // The step shows the item chosen.
      Widget_Wake(m, &m->resting);
    }
    Close(m);
  } else if (m->itemCount > 1) {
    Open(m, false);
  }
}

void SetupLabel(ORVEXMENU* m, svPomelBridge::LabelView& label, const char* text, int32_t x, int32_t y, int32_t w,
                int32_t h, uint32_t colour) {
  if (svPomelBridge::LabelView_GetText(label) != text) svPomelBridge::LabelView_SetText(label, text);
  int32_t size = Window_FontSize(Window_GetFont(m));
  if (size > 0) svPomelBridge::LabelView_SetFontSize(label, size);
  svPomelBridge::LabelView_SetBounds(label, x, y, w, h);
  svPomelBridge::LabelView_SetPackedAlignment(label, uint8_t(Window_GetFlags(m) & 0xF0));
  svPomelBridge::LabelView_SetLayoutFlags(label, 4);
  svPomelBridge::LabelView_SetPackedColor(label, colour);
  svPomelBridge::LabelView_Draw(label, 0, 0);
}

void ApplyScaleFlags(ORVEXMENU* m) {
  if (m->scaleSelection) m->selection.flags = (m->selection.flags & ~VARIABLE_UNBOUNDED) | 0x10;
  else m->selection.flags = (m->selection.flags | VARIABLE_UNBOUNDED) & ~0x10u;
}

}  // namespace

ORVEXMENU::ORVEXMENU() {
  Widget_SetProcs(this, {"OrvexMenu", Widget_New<ORVEXMENU>, OrvexMenu_Message, OrvexMenu_Draw, OrvexMenu_Process,
                         Widget_AtRest<ORVEXMENU>});
  faceLabel = svPomelBridge::LabelView_Create();
  for (auto& l : itemLabels) l = svPomelBridge::LabelView_Create();
}

ORVEXMENU::~ORVEXMENU() {
  for (int32_t i = ORVEXMENU_ITEMS - 1; i >= 0; i--) svPomelBridge::LabelView_Release(itemLabels[i]);
  svPomelBridge::LabelView_Release(faceLabel);
  activeTouch = nullptr;
}

bool OrvexMenu_IsRegistered() { return Class().registered; }

void OrvexMenu_RegisterClass() {
  ORVEXMENU& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addAccessorAttribute(&p, "items", ItemsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(&p, "scale", &p.scaleSelection, 0, 1, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  Class().registered = true;
}

void OrvexMenu_Parse(ORVEXMENU* m) {
  cstring<1024> token;
  m->itemCount = 0;
  const char* at = m->content.c_str();
  while (at && *at && m->itemCount < ORVEXMENU_ITEMS) {
    at = token.readToken(at, ",");
    if (token.length == 0) break;
    m->items[m->itemCount++].setString(token);
    if (!at) break;
    if (*at == ',') at++;
    at = String_SkipSpaces(at);
  }
}

intptr_t OrvexMenu_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  ORVEXMENU* m = static_cast<ORVEXMENU*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      m->color = 0x185A6D;
      m->drawColor = 0x185A6D;
      m->open = 0;
      m->openTime = 0;
      Window_SetFlags(window, 0xF0);
      Widget_SetDefaultFont(window, 14);
      cstring<8> key("color");
      Window_SetProperty(window, key, &m->color);
      if (!OBJECT::declareVariable(m, &m->selection, "selection", 1, VARIABLE_WIDGET_OUTPUT | VARIABLE_UNBOUNDED, 0))
        return 0;
      if (Widget_HasStorage(&m->selection)) {
        RuntimeExpression::setCount(&m->selection, 1);
        m->selection.outputFloats()[0] = 0.0f;
        m->selection.scriptFloats()[0] = 0.0f;
      }
      m->hovered = -1;
      m->displayed = 0;
      m->scaleSelection = 0;
      m->spare = 0;
      m->activeTouch = nullptr;
      m->content.set("Option 1");
      OrvexMenu_Parse(m);
      if (m->rect.width < 1) m->rect.width = 1;
      if (m->rect.height < 1) m->rect.height = 1;
      m->closedHeight = m->rect.height;
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      m->activeTouch = nullptr;
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (Rect* r = reinterpret_cast<Rect*>(a)) {
        if (r->width < 1) r->width = 1;
        if (r->height < 1) r->height = 1;
      }
      return Object_Message(window, message, a, b, c);
    case MSG_SETFONT:
      return 1;
    case MSG_XML_READ: {
      if (!Widget_ReadXml(window, a)) return 0;
      cstring<1024> read;
      if (AttributeList_GetString(&reinterpret_cast<XML_TAG*>(a)->attributes, "content", &read) &&
          read.compare(m->content) != 0) {
        m->content.setString(read);
        OrvexMenu_Parse(m);
        OBJECT::redraw(m);
      }
      Window_SendMessage(window, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
      return Object_Message(window, message, a, b, c);
    }
    case MSG_XML_WRITE: {
      if (!Widget_WriteXml(window, a)) return 0;
      string* out = reinterpret_cast<string*>(a);
      out->append(" content=\"");
      out->appendEscapedString(&m->content, "\"\\");
      out->append("\"");
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(p)) return 0;
      uint32_t tag = Pointer_GetOwnerTag(p);
      if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(p) & PF_LEFT)) return 0;
      if (m->activeTouch && !Pointer_IsLive(m->activeTouch)) m->activeTouch = nullptr;
      if (m->activeTouch && m->activeTouch != p) return 1;
      m->activeTouch = p;
      Pointer_Capture(p, m);
      Pointer_SetOwnerTag(p, WIDGET_CURSOR_TAG);
      if (m->open) {
        TrackHover(m, p);
        m->openTime = 0;
      } else {
        Open(m, true);
      }
      OBJECT::redraw(m);
      return 1;
    }
    case MSG_MOUSEMOVE: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (m->open && p && p == m->activeTouch && Pointer_IsLive(p)) {
        TrackHover(m, p);
        if (LocalY(m, p) >= m->closedHeight) m->openTime = 0;
        OBJECT::redraw(m);
      }
      return 1;
    }
    case MSG_LBUTTONUP: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!p || p != m->activeTouch || !Pointer_IsLive(p)) return 1;
      Release(m, p);
      Pointer_ReleaseCapture(p);
      Pointer_SetOwnerTag(p, 0);
      OBJECT::redraw(m);
      return 1;
    }
    case MSG_WIDGET_ATTRIBUTES: {
      Widget_Wake(m, &m->resting);
      m->drawColor = uint32_t(m->color);
      Rect r = m->rect;
      if (r.width < 1 || r.height < 1) Window_Resize(m, r.width < 1 ? 1 : r.width, r.height < 1 ? 1 : r.height, 1);
      ApplyScaleFlags(m);
      OBJECT::redraw(m);
      return 1;
    }
    default:
      return Object_Message(window, message, a, b, c);
  }
}

void OrvexMenu_Process(WINDOW* window) {
  ORVEXMENU* m = static_cast<ORVEXMENU*>(window);
  m->resting = 0;
  if (!Widget_HasStorage(&m->selection) || m->selection.count() < 1) return;
  float s = Widget_FreshFloats(&m->selection)[0];
  // Saturating conversions: any value from outside gives an index, checked
  // against the item count when drawn.
  int32_t shown = m->scaleSelection ? Math_FloatToInt(float(m->itemCount - 1) * s + 0.5f) : Math_FloatToInt(s);
  if (shown != m->displayed) {
    m->displayed = shown;
    OBJECT::redraw(m);
  }
  // The item shown follows the selection, the scale and the items alone.
  m->resting = 1;
}

void OrvexMenu_Draw(WINDOW* window, int32_t w, int32_t h) {
  ORVEXMENU* m = static_cast<ORVEXMENU*>(window);
  RenderDriver* d = Render_Driver();
  if (!d) return;
  const uint32_t c = m->drawColor;
  const bool transparent = Window_IsTransparent(window) != 0;
  const bool valid = m->displayed >= 0 && m->displayed < m->itemCount;
  if (!m->open) {
    if (!transparent) d->fillRect(0, 0, w, h, Colour_Multiply(c, 0x202020));
    if (valid) SetupLabel(m, m->faceLabel, m->items[m->displayed].c_str(), 0, 0, w, h, c);
    return;
  }
  if (m->itemCount <= 0) {
    if (!transparent) d->fillRect(0, 0, w, h, 0);
    return;
  }
  float r = float(h) / float(m->itemCount + 1);
  int32_t first = Math_FloatToInt(r + 0.5f);
  if (!transparent) d->fillRect(0, 0, w, first, Colour_Multiply(c, 0x202020));
  if (valid) SetupLabel(m, m->faceLabel, m->items[m->displayed].c_str(), 0, 0, w, first, c);
  for (int32_t i = 0; i < m->itemCount; i++) {
    int32_t y = Math_FloatToInt(float(i + 1) * r + 0.5f);
    int32_t rowHeight = first;
    bool hover = i == m->hovered;
    uint32_t textColour = c;
    if (!transparent) d->fillRect(0, y, w, rowHeight, Colour_Multiply(c, hover ? 0x1A1A1A : 0x101010));
    else textColour = Colour_Multiply(c, hover ? 0x646464 : 0x505050);
    SetupLabel(m, m->itemLabels[i], m->items[i].c_str(), 0, y, w, rowHeight, textColour);
  }
}
