#include "controls/menu.h"
#include "controls/controls_testing.h"

#include "controls/caption.h"
#include "graphics/render.h"
#include "platform/keys.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace {

intptr_t MenuMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void MenuPaint(WINDOW* window, int32_t width, int32_t height);

struct MenuPrototype : public MENUWINDOW {
  MenuPrototype() { Control_InitPrototype(this, "MENU", Control_CreateRecord<MENUWINDOW>, MenuMessage, MenuPaint); }
};
PERMANENT<MenuPrototype> g_menuPrototype;

// Line height of a font size plus 7.
int32_t RowHeightFor(int32_t fontSize) {
  FontMetrics metrics = FontMetrics_Create(fontSize);
  return FontMetrics_LineHeight(metrics) + 7;
}

int32_t RowOf(const MENUWINDOW* menu, int32_t index) {
  return menu->items[size_t(index)].separator ? MENU_SEPARATOR_HEIGHT : menu->rowHeight;
}

bool Inside(WINDOW* window, intptr_t x, intptr_t y) {
  return x >= 0 && y >= 0 && x < window->rect.width && y < window->rect.height;
}

void SetHovered(MENUWINDOW* menu, int32_t index) {
  if (menu->hovered == index) return;
  menu->hovered = index;
  Window_Redraw(menu);
}

// Chooses an entry: the menu goes, the owner gets the focus back and then
// the command. The menu record is gone afterwards.
void Choose(MENUWINDOW* menu, int32_t index) {
  WINDOW* owner = menu->commandTarget;
  const uint64_t ownerSerial = menu->commandTargetSerial;
  const uint32_t command = menu->items[size_t(index)].command;
  Window_Destroy(menu);
  if (!Window_IsAlive(owner, ownerSerial)) return;
  Window_SetFocus(owner, 1);
  if (!Window_IsAlive(owner, ownerSerial)) return;
  Window_SendMessage(owner, MSG_COMMAND, intptr_t(command), 0, 0);
}

intptr_t Keys(MENUWINDOW* menu, intptr_t key) {
  const int32_t count = int32_t(menu->items.size());
  const int32_t last = count - 1;
  switch (key) {
    case KEY_ESCAPE:
      Window_Destroy(menu);
      return 1;
    case KEY_RETURN:
      if (menu->hovered >= 0 && menu->hovered < count) {
        Choose(menu, menu->hovered);
      } else {
        Window_Destroy(menu);
      }
      return 1;
    case KEY_HOME:
      if (count) SetHovered(menu, 0);
      return 1;
    case KEY_END:
    case KEY_UP:
    case KEY_LEFT:
    case KEY_DOWN:
    case KEY_RIGHT: {
      if (!count) return 1;
      int32_t h = menu->hovered;
      if (h < 0 || h > last) {
        h = 0;
      } else if (key == KEY_END) {
        h = last;
      } else if (key == KEY_UP || key == KEY_LEFT) {
        if (h > 0) --h;
      } else if (h < last) {
        ++h;
      }
      SetHovered(menu, h);
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t MenuMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  MENUWINDOW* menu = static_cast<MENUWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE:
      menu->items.clear();
      menu->hovered = -1;
      menu->commandTarget = nullptr;
      menu->commandTargetSerial = 0;
      menu->rowHeight = RowHeightFor(Caption_FontSize(window));
      return 1;
    case MSG_SETFONT:
      menu->rowHeight = RowHeightFor(Caption_FontSize(window));
      Window_Redraw(window);
      return 0;
    case MSG_MOUSEMOVE:
      SetHovered(menu, Inside(window, b, c) ? Menu_EntryAt(window, int32_t(c)) : -1);
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_RBUTTONDOWN:
      if (Inside(window, b, c)) return 1;
      Window_Destroy(window);
      return -1;
    case MSG_LBUTTONUP:
    case MSG_RBUTTONUP: {
      if (Pointer_IsLive(pointer)) Pointer_ReleaseCapture(pointer);
      const int32_t index = Inside(window, b, c) ? Menu_EntryAt(window, int32_t(c)) : -1;
      if (index >= 0) {
        Choose(menu, index);
        return 1;
      }
      Window_Destroy(window);
      return -1;
    }
    case MSG_KEYDOWN:
      return Keys(menu, a);
    default:
      return 0;
  }
}

void Outline(RenderDriver* d, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  d->fillRect(x, y, w, 1, colour);
  d->fillRect(x, y + h - 1, w, 1, colour);
  d->fillRect(x, y, 1, h, colour);
  d->fillRect(x + w - 1, y, 1, h, colour);
}

void MenuPaint(WINDOW* window, int32_t w, int32_t h) {
  MENUWINDOW* menu = static_cast<MENUWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, w, h, 0x808080);
  const size_t count = menu->items.size();
  if (menu->labels.size() != count) menu->labels.resize(count);
  const int32_t r = menu->rowHeight;
  const int32_t size = Caption_FontSize(window);
  const uint32_t colour = Window_GetColor(window);
  int32_t y = 0;
  for (size_t i = 0; i < count; ++i) {
    const MenuItem& item = menu->items[i];
    if (item.separator) {
      d->fillRect(5, y + 3, w - 10, 1, 0x404040);
      y += MENU_SEPARATOR_HEIGHT;
      continue;
    }
    if (int32_t(i) == menu->hovered) {
      d->fillRect(1, y + 1, w - 2, r - 2, 0x606060);
      Outline(d, 0, y, w, r, 0x404040);
    }
    if (item.icon) d->drawBitmap(3, y + 2, item.icon, 0, 0);
    LabelView& label = menu->labels[i];
    LabelView_SetText(label, item.text.c_str());
    LabelView_SetFontSize(label, size);
    LabelView_SetPackedAlignment(label, 0x50);
    LabelView_SetPackedColor(label, colour);
    LabelView_SetBounds(label, item.icon ? 21 : 5, y + 2, item.icon ? w - 5 - 16 : w - 5, r - 2);
    LabelView_Draw(label, 0, 0);
    y += r;
  }
  Outline(d, 0, 0, w, h, 0x242C2C);
}

}  // namespace

int32_t Menu_Register() {
  if (!Window_RegisterClass(&*g_menuPrototype, MENU_TAG)) return 0;
  Window_SetClassKind("MENU", WINDOW_KIND_POPUP);
  return 1;
}

int32_t Menu_EntryAt(WINDOW* window, int32_t y) {
  MENUWINDOW* menu = Control_As<MENUWINDOW>(window, MENU_TAG);
  if (!menu || y < 0) return -1;
  int64_t rest = y;
  const int32_t count = int32_t(menu->items.size());
  for (int32_t i = 0; i < count; ++i) {
    rest -= RowOf(menu, i);
    if (rest < 0) return menu->items[size_t(i)].separator ? -1 : i;
  }
  return -1;
}

int32_t Menu_GetHovered(WINDOW* window) {
  MENUWINDOW* menu = Control_As<MENUWINDOW>(window, MENU_TAG);
  return menu ? menu->hovered : -1;
}

WINDOW* Menu_Popup(WINDOW* owner, PointerRecord* pointer, const MenuEntry* entries, int32_t count) {
  if (!Window_IsValid(owner) || !entries || count == 0) return nullptr;
  if (!pointer) pointer = Pointer_GetMouse();
  if (!Pointer_IsLive(pointer)) return nullptr;
  if (count < 0) {
    count = -1;
    for (int32_t i = 0; i < MENU_MAX_SCAN; ++i) {
      if (!entries[i].text && !entries[i].icon) {
        count = i;
        break;
      }
    }
    if (count <= 0) return nullptr;
  }

  // Copies of the entries, and the menu's size from the default font.
  std::vector<MenuItem> items(static_cast<size_t>(count));
  const int32_t fontSize = Window_FontSize(Window_GetDefaultFont()) > 0 ? Window_FontSize(Window_GetDefaultFont()) : 10;
  FontMetrics metrics = FontMetrics_Create(fontSize);
  const int32_t r = FontMetrics_LineHeight(metrics) + 7;
  int64_t width = 0, height = 0;
  for (int32_t i = 0; i < count; ++i) {
    MenuItem& item = items[size_t(i)];
    item.text = entries[i].text ? entries[i].text : "";
    item.icon = entries[i].icon;
    item.command = entries[i].command;
    item.separator = entries[i].text && item.text == "-";
    if (item.separator) {
      height += MENU_SEPARATOR_HEIGHT;
      continue;
    }
    height += r;
    const int64_t need = int64_t(FontMetrics_MeasureText(metrics, item.text.c_str()).width) + (item.icon ? 26 : 10);
    if (need > width) width = need;
  }
  if (width <= 0) return nullptr;
  if (width > INT32_MAX / 2) width = INT32_MAX / 2;
  if (height > INT32_MAX / 2) height = INT32_MAX / 2;

  // Placed at the pointer in the top-level window's content, kept left of
  // and above the client's right and bottom edges.
  WINDOW* top = owner;
  while (Window_GetParent(top)) top = Window_GetParent(top);
  int32_t x = 0, y = 0;
  Window_ScreenToClient(top, Pointer_GetScreenX(pointer), Pointer_GetScreenY(pointer), &x, &y);
  Rect client;
  Window_GetClientRect(top, &client);
  int64_t lx = int64_t(x) + top->scrollX - client.x;
  int64_t ly = int64_t(y) + top->scrollY - client.y;
  if (lx + width > client.width) lx = client.width - width;
  if (ly + height > client.height) ly = client.height - height;
  auto clamp32 = [](int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };

  const uint64_t ownerSerial = Window_GetSerial(owner);
  WINDOW* window = Window_Create("MENU", "", WindowLayout_Of(clamp32(lx), clamp32(ly), int32_t(width), int32_t(height)),
                                 top, 0, WindowCreatedCallback());
  MENUWINDOW* menu = Control_As<MENUWINDOW>(window, MENU_TAG);
  if (!menu) return nullptr;
  const uint64_t serial = Window_GetSerial(window);
  menu->items = std::move(items);
  menu->commandTarget = Window_IsAlive(owner, ownerSerial) ? owner : nullptr;
  menu->commandTargetSerial = menu->commandTarget ? ownerSerial : 0;
  Window_SetFocus(window, 1);
  if (!Window_IsAlive(window, serial)) return nullptr;
  Pointer_Capture(pointer, window);
  if (!Window_IsAlive(window, serial)) return nullptr;
  Window_Redraw(window);
  return window;
}
