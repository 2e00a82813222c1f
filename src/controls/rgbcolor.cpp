#include "controls/rgbcolor.h"
#include "controls/controls_testing.h"

#include <cmath>
#include <functional>

#include "controls/drag.h"
#include "controls/menu.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "platform/keys.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"

namespace {

// What every colour picker shares: the mode a new one starts in, the
// recent colours, and the colour a drag carries.
struct RGBColorShared {
  int32_t defaultMode = RGBCOLOR_MODE_FIELD;
  ColourWord recent[RGBCOLOR_MAX_RECENT] = {};
  int32_t recentCount = 0;
  RGBColorDragData dragData = {RGBCOLOR_DRAG_TAG, 0};
};

RGBColorShared& Shared() {
  static RGBColorShared shared;
  return shared;
}

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBackground = 0x515151;

const MenuEntry kModeMenu[] = {
    {"RGB", nullptr, RGBCOLOR_CMD_RGB},       {"HSV", nullptr, RGBCOLOR_CMD_HSV},
    {"Hue", nullptr, RGBCOLOR_CMD_HUE},       {"Grayscale", nullptr, RGBCOLOR_CMD_GREY},
    {"2D", nullptr, RGBCOLOR_CMD_FIELD},
};

intptr_t RGBColorMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void RGBColorPaint(WINDOW* window, int32_t width, int32_t height);

struct RGBColorPrototype : public RGBCOLORWINDOW {
  RGBColorPrototype() {
    Control_InitPrototype(this, "RGBCOLOR", Control_CreateRecord<RGBCOLORWINDOW>, RGBColorMessage, RGBColorPaint);
  }
};
PERMANENT<RGBColorPrototype> g_rgbColorPrototype;

RGBCOLORWINDOW* AsPicker(WINDOW* window) { return Control_As<RGBCOLORWINDOW>(window, RGBCOLOR_TAG); }

int32_t Channel(ColourWord c, int shift) {
  const int32_t v = int32_t((c >> shift) & 0xFF);
  return v > 127 ? 127 : v;
}

ColourWord Rgb(int32_t r, int32_t g, int32_t b) {
  auto clamp = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 127 ? 127 : v); };
  return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

// The drawable form of a colour word: its channels, opaque.
uint32_t Opaque(ColourWord c) { return c & 0x00FFFFFFu; }

bool IsSwatch(const RGBCOLORWINDOW* p) { return (p->style & RGBCOLOR_STYLE_SWATCH) != 0; }
bool HasPalette(const RGBCOLORWINDOW* p) { return (p->style & RGBCOLOR_STYLE_PALETTE) != 0; }

RGBCOLORWINDOW* OwnerOf(RGBCOLORWINDOW* p) {
  return p->ownerSwatch && Window_IsAlive(p->ownerSwatch, p->ownerSerial) ? p->ownerSwatch : nullptr;
}

RGBCOLORWINDOW* PopupOf(RGBCOLORWINDOW* p) {
  return p->popup && Window_IsAlive(p->popup, p->popupSerial) ? p->popup : nullptr;
}

bool IsPopup(const RGBCOLORWINDOW* p) { return p->ownerSwatch != nullptr; }

// The window that reports: a pop-up's swatch, else the control itself.
RGBCOLORWINDOW* Reporter(RGBCOLORWINDOW* p) {
  RGBCOLORWINDOW* owner = OwnerOf(p);
  return owner ? owner : p;
}

// Width of the bars and the preview (less the palette), and the travel.
int32_t BarWidth(const RGBCOLORWINDOW* p) { return p->rect.width - (HasPalette(p) ? 65 : 0); }
int32_t Travel(const RGBCOLORWINDOW* p) { return BarWidth(p) - 3; }

// Components of the mode from the colour.
void Components(RGBCOLORWINDOW* p) {
  const ColourWord c = p->edited;
  switch (p->mode) {
    case RGBCOLOR_MODE_RGB:
      p->rgb[0] = Channel(c, 16) * 2;
      p->rgb[1] = Channel(c, 8) * 2;
      p->rgb[2] = Channel(c, 0) * 2;
      break;
    case RGBCOLOR_MODE_HSV:
    case RGBCOLOR_MODE_FIELD:
      Colour_ToHSV(c, &p->hue, &p->saturation, &p->value);
      break;
    case RGBCOLOR_MODE_HUE: {
      float s, v;
      Colour_ToHSV(c, &p->hue, &s, &v);
      break;
    }
    default: {
      // Grey: the level follows the colour's luminance.
      const float l = 0.299f * float(Channel(c, 16)) + 0.587f * float(Channel(c, 8)) + 0.114f * float(Channel(c, 0));
      int32_t level = int32_t(l * 2.0f + 0.5f);
      p->grey = level > 255 ? 255 : level < 0 ? 0 : level;
      break;
    }
  }
}

void FreeHueField(RGBCOLORWINDOW* p) {
  if (p->hueField) Bitmap_Free(p->hueField);
  p->hueField = nullptr;
}

// The 2D field: hue across, white at the top through full colours in the
// middle to black at the bottom. Only in mode 4 and with a width to fill.
void BuildHueField(RGBCOLORWINDOW* p) {
  FreeHueField(p);
  if (p->mode != RGBCOLOR_MODE_FIELD || IsSwatch(p)) return;
  const int32_t w = BarWidth(p) - 2;
  const int32_t t = Travel(p);
  if (w <= 0 || t <= 0) return;
  Bitmap* field = Bitmap_Create(BITMAP_FORMAT_8888, w, RGBCOLOR_FIELD_HEIGHT, 0);
  if (!field) return;
  uint8_t* bytes = Bitmap_GetPixels(field);
  const int32_t pitch = Bitmap_GetPitch(field);
  for (int32_t r = 0; r < RGBCOLOR_FIELD_HEIGHT; ++r) {
    const float x = 2.0f * float(r) / 47.0f;
    const float s = x < 1.0f ? x : 1.0f;
    const float v = x <= 1.0f ? 1.0f : 2.0f - x;
    uint32_t* row = reinterpret_cast<uint32_t*>(bytes + size_t(r) * size_t(pitch));
    for (int32_t c = 0; c < w; ++c) {
      const ColourWord word = Colour_FromHSV(float(c) * 360.0f / float(t), s, v);
      row[c] = 0xFF000000u | (uint32_t(Channel(word, 16) * 2) << 16) | (uint32_t(Channel(word, 8) * 2) << 8) |
               uint32_t(Channel(word, 0) * 2);
    }
  }
  p->hueField = field;
}

void RedrawBoth(RGBCOLORWINDOW* p) {
  Window_Redraw(p);
  if (RGBCOLORWINDOW* owner = OwnerOf(p)) Window_Redraw(owner);
}

// Sets the colour and its components; start colour kept.
void StoreColour(RGBCOLORWINDOW* p, ColourWord colour) {
  p->edited = colour;
  Components(p);
  Window_Redraw(p);
}

// Sends (message, b, c) to the reporter's parent with its id. The caller
// re-checks its windows afterwards.
void Report(RGBCOLORWINDOW* p, uint32_t message, intptr_t b, intptr_t c) { Control_Notify(Reporter(p), message, b, c); }

int32_t ZoneAt(const RGBCOLORWINDOW* p, int32_t y) {
  // 0..2 a bar (0 also the field), 3 the preview, -1 nothing.
  switch (p->mode) {
    case RGBCOLOR_MODE_RGB:
    case RGBCOLOR_MODE_HSV:
      if (y <= 14) return 0;
      if (y >= 21 && y <= 34) return 1;
      if (y >= 41 && y <= 54) return 2;
      if (y >= 61) return 3;
      return -1;
    case RGBCOLOR_MODE_HUE:
    case RGBCOLOR_MODE_GREY:
      if (y <= 14) return 0;
      if (y >= 21 && y <= 39) return 3;
      return -1;
    default:
      if (y < 50) return 0;
      if (y >= 56 && y <= 74) return 3;
      return -1;
  }
}

PointerRecord** ZonePointer(RGBCOLORWINDOW* p, int32_t zone) { return zone == 3 ? &p->preview : &p->sliders[zone]; }

bool Held(PointerRecord* held, PointerRecord* pointer) {
  return held && held != pointer && Pointer_IsLive(held) && (Pointer_GetFlags(held) & PF_LEFT);
}

int32_t BarOf(RGBCOLORWINDOW* p, PointerRecord* pointer) {
  for (int32_t i = 0; i < 3; ++i) {
    if (pointer && p->sliders[i] == pointer) return i;
  }
  return -1;
}

// Picks at (x, y) for the bar the pointer drags; 1 when the colour changed
// (it is then reported with MSG_POS_CHANGED; the windows may be gone).
int32_t PickAt(RGBCOLORWINDOW* p, PointerRecord* pointer, int32_t x, int32_t y) {
  const int32_t bar = BarOf(p, pointer);
  if (bar < 0) return 0;
  const int32_t d = HasPalette(p) ? p->rect.width - 68 : p->rect.width - 3;
  int32_t at = x - 1;
  if (at > d) at = d;
  if (at < 0) at = 0;
  const float f = d > 0 ? float(at) / float(d) : 0.0f;
  ColourWord colour = p->edited;
  switch (p->mode) {
    case RGBCOLOR_MODE_RGB:
      p->rgb[bar] = int32_t(f * 255.0f);
      colour = Rgb(p->rgb[0] / 2, p->rgb[1] / 2, p->rgb[2] / 2);
      break;
    case RGBCOLOR_MODE_HSV:
      if (bar == 0) p->hue = int32_t(360.0f * f);
      if (bar == 1) p->saturation = f;
      if (bar == 2) p->value = f;
      colour = Colour_FromHSV(float(p->hue), p->saturation, p->value);
      break;
    case RGBCOLOR_MODE_HUE:
      p->hue = int32_t(360.0f * f);
      colour = Colour_FromHSV(float(p->hue), 1.0f, 1.0f);
      break;
    case RGBCOLOR_MODE_GREY: {
      p->grey = int32_t(255.0f * f);
      colour = Rgb(p->grey / 2, p->grey / 2, p->grey / 2);
      break;
    }
    default: {
      p->hue = int32_t(360.0f * f);
      float m = float(y - 1) * 2.0f / 47.0f;
      if (!(m > 0.0f)) m = 0.0f;
      if (m > 2.0f) m = 2.0f;
      if (m <= 1.0f) {
        p->saturation = m;
        p->value = 1.0f;
      } else {
        p->saturation = 1.0f;
        p->value = 2.0f - m;
      }
      colour = Colour_FromHSV(float(p->hue), p->saturation, p->value);
      break;
    }
  }
  if (colour == 0) colour = 0x010101;
  if (colour == p->edited) return 0;
  p->edited = colour;
  if (RGBCOLORWINDOW* owner = OwnerOf(p)) {
    owner->edited = colour;
    Components(owner);
  }
  RedrawBoth(p);
  Report(p, MSG_POS_CHANGED, intptr_t(colour), 0);
  return 1;
}

void DragPaint(WINDOW*, int32_t w, int32_t h) {
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, w, h, kBlack);
  d->fillRect(1, 1, w - 2, h - 2, Opaque(Shared().dragData.colour));
}

// Closes a pop-up: its swatch forgets it, it goes, and an owed
// MSG_CHANGE_END goes to the swatch's parent.
void ClosePopup(RGBCOLORWINDOW* popup) {
  RGBCOLORWINDOW* owner = OwnerOf(popup);
  const uint64_t ownerSerial = popup->ownerSerial;
  const uint32_t pending = popup->pending;
  if (owner && owner->popup == popup) {
    owner->popup = nullptr;
    owner->popupSerial = 0;
  }
  Window_Destroy(popup);
  if (owner && pending == MSG_CHANGE_END && Window_IsAlive(owner, ownerSerial)) {
    Control_Notify(owner, MSG_CHANGE_END, 0, 0);
  }
}

void OpenPopup(RGBCOLORWINDOW* swatch, PointerRecord* pointer) {
  WINDOW* top = swatch;
  while (Window_GetParent(top)) top = Window_GetParent(top);
  int32_t dx = 0, dy = 0, x = 0, y = 0;
  Window_ClientToScreen(swatch, 0, swatch->rect.height, &dx, &dy);
  Window_ScreenToClient(top, dx, dy, &x, &y);
  Rect client;
  Window_GetClientRect(top, &client);
  int64_t lx = int64_t(x) + top->scrollX - client.x;
  int64_t ly = int64_t(y) + top->scrollY - client.y;
  if (lx + RGBCOLOR_POPUP_WIDTH > client.width) lx = int64_t(client.width) - RGBCOLOR_POPUP_WIDTH;
  if (ly + RGBCOLOR_POPUP_HEIGHT > client.height) ly = int64_t(client.height) - RGBCOLOR_POPUP_HEIGHT;
  if (lx < 0) lx = 0;
  if (ly < 0) ly = 0;
  if (lx > INT32_MAX) lx = INT32_MAX;
  if (ly > INT32_MAX) ly = INT32_MAX;
  const uint64_t swatchSerial = Window_GetSerial(swatch);
  WINDOW* created = Window_Create("RGBCOLOR", "", WindowLayout_Of(int32_t(lx), int32_t(ly), RGBCOLOR_POPUP_WIDTH,
                                                                  RGBCOLOR_POPUP_HEIGHT),
                                  top, 0, WindowCreatedCallback());
  RGBCOLORWINDOW* popup = AsPicker(created);
  if (!Window_IsAlive(swatch, swatchSerial)) {
    if (popup) Window_Destroy(popup);
    return;
  }
  if (!popup) {
    // No pop-up: the swatch lets the pointer go and stays as it was.
    if (created) Window_Destroy(created);
    if (Window_IsAlive(swatch, swatchSerial)) {
      swatch->preview = nullptr;
      if (Pointer_IsLive(pointer)) Pointer_ReleaseCapture(pointer);
    }
    return;
  }
  popup->style = swatch->style & ~RGBCOLOR_STYLE_SWATCH;
  popup->ownerSwatch = swatch;
  popup->ownerSerial = swatchSerial;
  popup->mode = swatch->mode;
  popup->startColour = swatch->edited;
  popup->edited = swatch->edited;
  Components(popup);
  BuildHueField(popup);
  swatch->popup = popup;
  swatch->popupSerial = Window_GetSerial(popup);
  swatch->preview = nullptr;
  if (Pointer_IsLive(pointer)) Pointer_Capture(pointer, popup);
  Window_ShowHint(nullptr, nullptr);
  Window_Redraw(popup);
}

intptr_t ButtonDown(RGBCOLORWINDOW* p, PointerRecord* pointer, intptr_t b, intptr_t c) {
  if (!Pointer_IsLive(pointer)) return 0;
  if (IsSwatch(p)) {
    if (!p->preview || !Pointer_IsLive(p->preview) || p->preview == pointer) {
      p->preview = pointer;
      Pointer_Capture(pointer, nullptr);
    }
    return 1;
  }
  const uint64_t serial = Window_GetSerial(p);
  if (IsPopup(p)) {
    Window_ShowHint(nullptr, nullptr);
    if (!(Pointer_GetFlags(pointer) & PF_INSIDE)) {
      Rect screen;
      Window_GetScreenRect(p, &screen);
      const int32_t sx = Pointer_GetScreenX(pointer), sy = Pointer_GetScreenY(pointer);
      const bool inside = sx >= screen.x && sy >= screen.y && int64_t(sx) < int64_t(screen.x) + screen.width &&
                          int64_t(sy) < int64_t(screen.y) + screen.height;
      if (Pointer_IsLive(pointer)) Pointer_ReleaseCapture(pointer);
      ClosePopup(p);
      return inside ? 1 : -1;
    }
    Pointer_Capture(pointer, p);
    if (!Window_IsAlive(p, serial)) return 1;
  }
  const int32_t x = int32_t(b), y = int32_t(c);
  const int32_t width = p->rect.width;
  if (HasPalette(p) && x >= width - 64) {
    const int32_t row = (y < 63 ? (y < 0 ? 0 : y) : 63) / 16;
    const int32_t offset = x - (width - 64);
    const int32_t column = (offset < 63 ? offset : 63) / 16;
    const int32_t index = row * 4 + column;
    if (index >= Shared().recentCount) return 1;
    StoreColour(p, Shared().recent[index]);
    if (RGBCOLORWINDOW* owner = OwnerOf(p)) {
      owner->edited = p->edited;
      Components(owner);
    }
    RedrawBoth(p);
    p->pending = MSG_CHANGE_END;
    Report(p, MSG_POS_CHANGED, intptr_t(p->edited), 0);
    return 1;
  }
  const int32_t zone = ZoneAt(p, y);
  if (zone < 0) return 1;
  PointerRecord** slot = ZonePointer(p, zone);
  if (Held(*slot, pointer)) return 1;
  *slot = pointer;
  if (!IsPopup(p)) {
    Pointer_Capture(pointer, p);
    p->startColour = p->edited;
  }
  if (!Window_IsAlive(p, serial)) return 1;
  Window_SetFocus(p, 0);
  if (!Window_IsAlive(p, serial)) return 1;
  RedrawBoth(p);
  if (Pointer_IsLive(pointer)) Pointer_Capture(pointer, p);
  if (!Window_IsAlive(p, serial)) return 1;
  if (zone < 3) PickAt(p, pointer, x, y);
  return 1;
}

intptr_t ButtonUp(RGBCOLORWINDOW* p, PointerRecord* pointer, intptr_t b, intptr_t c) {
  if (!Pointer_IsLive(pointer)) return 0;
  if (IsSwatch(p)) {
    const bool captured = (Pointer_GetFlags(pointer) & PF_CAPTURED) && Pointer_GetWindow(pointer) == p;
    if (!PopupOf(p) && captured && p->preview == pointer) {
      OpenPopup(p, pointer);
      return 1;
    }
    if (p->preview == pointer) {
      p->preview = nullptr;
      if (captured) Pointer_ReleaseCapture(pointer);
    }
    return 1;
  }
  const uint64_t serial = Window_GetSerial(p);
  Window_Redraw(p);
  if (!IsPopup(p)) Pointer_ReleaseCapture(pointer);
  const int32_t bar = BarOf(p, pointer);
  if (bar >= 0) p->sliders[bar] = nullptr;
  if (p->preview != pointer) {
    if (bar < 0) return 1;
    if (IsPopup(p)) {
      if (RGBCOLORWINDOW* owner = OwnerOf(p)) Window_Redraw(owner);
      p->pending = MSG_CHANGE_END;
      Report(p, MSG_POS_CHANGED, intptr_t(p->edited), 0);
      return 1;
    }
    Report(p, MSG_POS_CHANGED, intptr_t(p->edited), 0);
    if (Window_IsAlive(p, serial)) Report(p, MSG_CHANGE_END, 0, 0);
    return 1;
  }
  p->preview = nullptr;
  p->previewShown = false;
  const int32_t x = int32_t(b), y = int32_t(c), width = p->rect.width;
  if (HasPalette(p) && x >= width - 64 && x < width && y >= 0 && y < 65) {
    const int32_t row = (y < 63 ? y : 63) / 16;
    const int32_t column = ((x - (width - 64)) < 63 ? x - (width - 64) : 63) / 16;
    int32_t index = row * 4 + column;
    if (index >= Shared().recentCount) index = Shared().recentCount;
    if (index < RGBCOLOR_MAX_RECENT) {
      Shared().recent[index] = p->edited;
      if (index == Shared().recentCount) ++Shared().recentCount;
    }
  }
  return 1;
}

intptr_t MouseMove(RGBCOLORWINDOW* p, PointerRecord* pointer, intptr_t b, intptr_t c) {
  if (IsPopup(p)) Window_ShowHint(nullptr, nullptr);
  if (!Pointer_IsLive(pointer) || !(Pointer_GetFlags(pointer) & PF_CAPTURED) ||
      !(Pointer_GetFlags(pointer) & PF_LEFT) || Pointer_GetWindow(pointer) != p) {
    return 0;
  }
  RedrawBoth(p);
  if (pointer == p->preview) {
    if (IsPopup(p)) {
      p->previewShown = true;
      p->previewX = int32_t(b);
      p->previewY = int32_t(c);
      return 1;
    }
    // The colour leaves as drag data; the drag's loop takes the release.
    const uint64_t serial = Window_GetSerial(p);
    Shared().dragData = {RGBCOLOR_DRAG_TAG, p->edited};
    Drag_Start(pointer, DragPaint, 30, 30, &Shared().dragData, int32_t(b) - 15, int32_t(c) - 15, p);
    if (!Window_IsAlive(p, serial)) return 1;
    if (p->preview == pointer) p->preview = nullptr;
    if (Pointer_IsLive(pointer)) Pointer_ReleaseCapture(pointer);
    Window_Redraw(p);
    return 1;
  }
  PickAt(p, pointer, int32_t(b), int32_t(c));
  return 1;
}

intptr_t KeyDown(RGBCOLORWINDOW* p, intptr_t key) {
  if (key == KEY_ESCAPE) {
    if (!Window_HasCapture(p)) {
      Window_SetFocus(nullptr, 0);
      return 1;
    }
    RGBCOLORWINDOW* reporter = Reporter(p);
    const uint64_t reporterSerial = Window_GetSerial(reporter);
    const ColourWord start = p->startColour;
    StoreColour(p, start);
    if (RGBCOLORWINDOW* owner = OwnerOf(p)) StoreColour(owner, start);
    Window_ReleaseCaptures(p);
    for (PointerRecord*& s : p->sliders) s = nullptr;
    p->preview = nullptr;
    p->previewShown = false;
    if (IsPopup(p)) {
      p->pending = 0;
      ClosePopup(p);
    }
    if (!Window_IsAlive(reporter, reporterSerial)) return 1;
    Control_Notify(reporter, MSG_POS_CHANGED, intptr_t(start), 0);
    if (Window_IsAlive(reporter, reporterSerial)) Control_Notify(reporter, MSG_CHANGE_CANCEL, 0, 0);
    return 1;
  }
  if (key == KEY_RETURN && IsPopup(p)) {
    // The end is reported now, so closing later owes nothing.
    p->pending = 0;
    if (RGBCOLORWINDOW* owner = OwnerOf(p)) Control_Notify(owner, MSG_CHANGE_END, 0, 0);
    return 1;
  }
  return 0;
}

intptr_t Command(RGBCOLORWINDOW* p, intptr_t command) {
  int32_t mode = -1;
  switch (uint32_t(command)) {
    case RGBCOLOR_CMD_RGB: mode = 0; break;
    case RGBCOLOR_CMD_HSV: mode = 1; break;
    case RGBCOLOR_CMD_HUE: mode = 2; break;
    case RGBCOLOR_CMD_GREY: mode = 3; break;
    case RGBCOLOR_CMD_FIELD: mode = 4; break;
    default: return 0;
  }
  p->mode = mode;
  Shared().defaultMode = mode;
  const ColourWord colour = p->edited;
  const ColourWord start = p->startColour;
  RGBColor_SetColour(p, colour);
  BuildHueField(p);
  if (IsPopup(p)) {
    // A pop-up keeps the start colour of its edit.
    p->startColour = start;
    if (RGBCOLORWINDOW* owner = OwnerOf(p)) {
      owner->mode = mode;
      Components(owner);
    }
    if (Pointer_IsLive(p->menuPointer)) Pointer_Capture(p->menuPointer, p);
  }
  return 1;
}

intptr_t RGBColorMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  RGBCOLORWINDOW* p = static_cast<RGBCOLORWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE:
      Window_SetFlags(window, 0x50);
      p->mode = Shared().defaultMode;
      p->rgb[0] = p->rgb[1] = p->rgb[2] = 0;
      p->hue = p->grey = 0;
      p->saturation = p->value = 0.0f;
      for (PointerRecord*& s : p->sliders) s = nullptr;
      p->preview = p->menuPointer = nullptr;
      p->style = 0;
      p->ownerSwatch = nullptr;
      p->popup = nullptr;
      BuildHueField(p);
      return 1;
    case MSG_DESTROY: {
      if (RGBCOLORWINDOW* popup = PopupOf(p)) Window_Destroy(popup);
      p->popup = nullptr;
      // A pop-up that goes (with its top-level window, say) clears its
      // swatch's handle.
      if (RGBCOLORWINDOW* owner = OwnerOf(p)) {
        if (owner->popup == p) {
          owner->popup = nullptr;
          owner->popupSerial = 0;
        }
      }
      FreeHueField(p);
      return 0;
    }
    case MSG_SIZE:
      BuildHueField(p);
      return 1;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_COMMAND:
      return Command(p, a);
    case MSG_MOUSEMOVE:
      return MouseMove(p, pointer, b, c);
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      return ButtonDown(p, pointer, b, c);
    case MSG_LBUTTONUP:
      return ButtonUp(p, pointer, b, c);
    case MSG_RBUTTONUP:
      if (IsSwatch(p) || !Pointer_IsLive(pointer) || !(Pointer_GetFlags(pointer) & PF_INSIDE)) return 0;
      p->menuPointer = pointer;
      Menu_Popup(window, pointer, kModeMenu, int32_t(sizeof kModeMenu / sizeof kModeMenu[0]));
      return 1;
    case MSG_KEYDOWN:
      return KeyDown(p, a);
    case MSG_GETHINT:
      return reinterpret_cast<intptr_t>(&window->hint);
    default:
      return 0;
  }
}

// A bar: a black strip with a ramp of 13 rows and a black marker.
void Bar(RenderDriver* d, int32_t y, int32_t w, int32_t t, int32_t marker,
         const std::function<ColourWord(float)>& ramp) {
  d->fillRect(0, y, w, 15, kBlack);
  const float travel = float(t > 0 ? t : 1);
  for (int32_t i = 1; i <= w - 2; ++i) d->fillRect(i, y + 1, 1, 13, Opaque(ramp(float(i) / travel)));
  d->fillRect(marker, y, 1, 14, kBlack);
}

void Preview(RenderDriver* d, int32_t y, int32_t w, ColourWord colour) {
  d->fillRect(0, y, w, 20, kBlack);
  d->fillRect(1, y + 1, w - 2, 18, Opaque(colour));
}

int32_t Marker(float t, float fraction) {
  const float m = t * fraction + 1.0f;
  if (!(m > -1.0e6f)) return 1;
  return m > 1.0e6f ? 1000000 : int32_t(m);
}

void PaintPalette(RenderDriver* d, int32_t width) {
  const int32_t x0 = width - 65;
  d->fillRect(x0, 0, 65, 65, kBlack);
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t col = 0; col < 4; ++col) {
      const int32_t x = width - 64 + 16 * col, y = 1 + 16 * row, index = row * 4 + col;
      if (index < Shared().recentCount) {
        d->fillRect(x, y, 15, 15, Opaque(Shared().recent[index]));
      } else {
        d->fillRect(x, y, 15, 15, 0x606060);
        d->drawLine(x, y + 14, x + 14, y, 0x282828);
      }
    }
  }
}

void RGBColorPaint(WINDOW* window, int32_t width, int32_t height) {
  RGBCOLORWINDOW* p = static_cast<RGBCOLORWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  if (IsSwatch(p)) {
    d->fillRect(0, 0, width, height, kBlack);
    d->fillRect(1, 1, width - 2, height - 2, Opaque(p->edited));
    return;
  }
  d->fillRect(0, 0, width, height, kBackground);
  const int32_t w = width - (HasPalette(p) ? 65 : 0);
  const int32_t t = w - 3;
  const float ft = float(t);
  const ColourWord colour = p->edited;
  const int32_t r = Channel(colour, 16), g = Channel(colour, 8), b = Channel(colour, 0);
  if (w > 0) {
    switch (p->mode) {
      case RGBCOLOR_MODE_RGB:
        Bar(d, 0, w, t, Marker(ft, float(r) / 127.0f), [&](float f) { return Rgb(int32_t(127 * f), g, b); });
        Bar(d, 20, w, t, Marker(ft, float(g) / 127.0f), [&](float f) { return Rgb(r, int32_t(127 * f), b); });
        Bar(d, 40, w, t, Marker(ft, float(b) / 127.0f), [&](float f) { return Rgb(r, g, int32_t(127 * f)); });
        Preview(d, 60, w, colour);
        break;
      case RGBCOLOR_MODE_HSV:
        Bar(d, 0, w, t, Marker(ft, float(p->hue) / 360.0f),
            [&](float f) { return Colour_FromHSV(360.0f * f, 1.0f, 1.0f); });
        Bar(d, 20, w, t, Marker(ft, p->saturation),
            [&](float f) { return Colour_FromHSV(float(p->hue), f, p->value); });
        Bar(d, 40, w, t, Marker(ft, p->value),
            [&](float f) { return Colour_FromHSV(float(p->hue), p->saturation, f); });
        Preview(d, 60, w, colour);
        break;
      case RGBCOLOR_MODE_HUE:
        Bar(d, 0, w, t, Marker(ft, float(p->hue) / 360.0f),
            [&](float f) { return Colour_FromHSV(360.0f * f, 1.0f, 1.0f); });
        Preview(d, 20, w, colour);
        break;
      case RGBCOLOR_MODE_GREY:
        Bar(d, 0, w, t, Marker(ft, float(p->grey) / 255.0f), [&](float f) {
          const int32_t level = int32_t(127.0f * f);
          return Rgb(level, level, level);
        });
        Preview(d, 20, w, colour);
        break;
      default: {
        d->fillRect(0, 0, w, RGBCOLOR_FIELD_HEIGHT + 2, kBlack);
        if (p->hueField) d->drawBitmap(1, 1, p->hueField, 0, 0);
        // The cross at the colour: hue across, saturation (or 2 - value)
        // down.
        const float down = p->saturation < 1.0f ? p->saturation : 2.0f - p->value;
        const int32_t cx = Marker(ft, float(p->hue) / 360.0f);
        const int32_t cy = 1 + int32_t(down * 47.0f / 2.0f);
        d->fillRect(cx - 3, cy, 7, 1, kBlack);
        d->fillRect(cx, cy - 3, 1, 7, kBlack);
        Preview(d, 55, w, colour);
        break;
      }
    }
  }
  if (HasPalette(p)) PaintPalette(d, width);
  if (p->previewShown) {
    d->fillRect(p->previewX - 8, p->previewY - 8, 16, 16, kBlack);
    d->fillRect(p->previewX - 7, p->previewY - 7, 14, 14, Opaque(colour));
  }
}

}  // namespace

int32_t RGBColor_Register() { return Window_RegisterClass(&*g_rgbColorPrototype, RGBCOLOR_TAG); }

ColourWord RGBColor_GetColour(WINDOW* window) {
  RGBCOLORWINDOW* p = AsPicker(window);
  return p ? p->edited : 0;
}

int32_t RGBColor_SetColour(WINDOW* window, ColourWord colour) {
  RGBCOLORWINDOW* p = AsPicker(window);
  if (!p) return 0;
  p->edited = colour;
  p->startColour = colour;
  Components(p);
  if (RGBCOLORWINDOW* popup = PopupOf(p)) {
    popup->edited = colour;
    popup->startColour = colour;
    Components(popup);
    Window_Redraw(popup);
  }
  Window_Redraw(p);
  return 1;
}

int32_t RGBColor_SetMode(WINDOW* window, int32_t mode) {
  RGBCOLORWINDOW* p = AsPicker(window);
  if (!p || mode < 0 || mode > RGBCOLOR_MODE_GREY) return 0;
  p->mode = mode;
  Shared().defaultMode = mode;
  Components(p);
  BuildHueField(p);
  Window_Redraw(p);
  return 1;
}

int32_t RGBColor_SetFlags(WINDOW* window, uint32_t style) {
  RGBCOLORWINDOW* p = AsPicker(window);
  if (!p) return 0;
  p->style = style;
  BuildHueField(p);
  Window_Redraw(p);
  return 1;
}

int32_t RGBColor_GetRecentColours(ColourWord* buffer, int32_t n) {
  if (!buffer || n <= 0) return 0;
  const int32_t count = n < Shared().recentCount ? n : Shared().recentCount;
  for (int32_t i = 0; i < count; ++i) buffer[i] = Shared().recent[i];
  return count;
}

void RGBColor_SetRecentColours(const ColourWord* colours, int32_t n) {
  if (!colours || n < 0) n = 0;
  if (n > RGBCOLOR_MAX_RECENT) n = RGBCOLOR_MAX_RECENT;
  for (int32_t i = 0; i < n; ++i) Shared().recent[i] = colours[i];
  Shared().recentCount = n;
}

int32_t RGBColor_GetDefaultMode() { return Shared().defaultMode; }

WINDOW* RGBColor_GetPopup(WINDOW* window) {
  RGBCOLORWINDOW* p = AsPicker(window);
  return p ? PopupOf(p) : nullptr;
}

Bitmap* RGBColor_GetHueField(WINDOW* window) {
  RGBCOLORWINDOW* p = AsPicker(window);
  return p ? p->hueField : nullptr;
}

ColourWord Colour_FromHSV(float hue, float saturation, float value) {
  if (!(hue == hue)) hue = 0.0f;
  float h = std::fmod(hue, 360.0f);
  if (h < 0.0f) return 0;
  const float s = Math_Clamp01(saturation);
  const float v = Math_Clamp01(value);
  int32_t sector = int32_t(h / 60.0f);
  if (sector > 5) sector = 5;
  const float e = h / 60.0f - float(sector);
  const int32_t p = int32_t((1.0f - s) * v * 127.0f);
  const int32_t q = int32_t((1.0f - e * s) * v * 127.0f);
  const int32_t t = int32_t((1.0f - (1.0f - e) * s) * v * 127.0f);
  const int32_t V = int32_t(127.0f * v);
  switch (sector) {
    case 0: return Rgb(V, t, p);
    case 1: return Rgb(q, V, p);
    case 2: return Rgb(p, V, t);
    case 3: return Rgb(p, q, V);
    case 4: return Rgb(t, p, V);
    default: return Rgb(V, p, q);
  }
}

void Colour_ToHSV(ColourWord colour, int32_t* hue, float* saturation, float* value) {
  const float r = float(Channel(colour, 16)) / 127.0f;
  const float g = float(Channel(colour, 8)) / 127.0f;
  const float b = float(Channel(colour, 0)) / 127.0f;
  const float max = std::fmax(r, std::fmax(g, b));
  const float min = std::fmin(r, std::fmin(g, b));
  float h = 0.0f;
  if (max != min) {
    if (max == r) {
      h = (g - b) * 60.0f / (max - min);
      if (b > g) h += 360.0f;
    } else if (max == g) {
      h = (b - r) * 60.0f / (max - min) + 120.0f;
    } else {
      h = (r - g) * 60.0f / (max - min) + 240.0f;
    }
  }
  if (hue) *hue = int32_t(h);
  if (saturation) *saturation = max > 0.0f ? 1.0f - min / max : 0.0f;
  if (value) *value = max;
}
