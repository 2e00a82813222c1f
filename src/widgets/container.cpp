#include "widgets/container.h"

#include <cstring>

#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/permanent.h"
#include "platform/xml_attributes.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_testing.h"
#include "window/xml_window.h"

namespace {

enum {
  IMG_FRAME,
  IMG_CORNER_OFF,
  IMG_CORNER_ON,
  IMG_CORNER_OFF_FLIP,
  IMG_CORNER_ON_FLIP,
  IMG_MIDDLECORNER_OFF,
  IMG_MIDDLECORNER_ON,
  IMG_MIDDLECORNER_OFF_FLIP,
  IMG_MIDDLECORNER_ON_FLIP,
  IMG_MIDDLE_OFF_OFF,
  IMG_MIDDLE_OFF_ON,
  IMG_MIDDLE_ON_OFF,
  IMG_CORNER_OFF_OFF,
  IMG_CORNER_OFF_ON,
  IMG_CORNER_ON_OFF,
  IMG_COUNT
};

const char* const kImageNames[IMG_COUNT] = {
    "object/container_corner",
    "object/container_tabs_corneroff",
    "object/container_tabs_corneron",
    "object/container_tabs_corneroff_flip",
    "object/container_tabs_corneron_flip",
    "object/container_tabs_middlecorneroff",
    "object/container_tabs_middlecorneron",
    "object/container_tabs_middlecorneroff_flip",
    "object/container_tabs_middlecorneron_flip",
    "object/container_tabs_middleoff_middleoff",
    "object/container_tabs_middleoff_middleon",
    "object/container_tabs_middleon_middleoff",
    "object/container_tabs_corneroff_corneroff",
    "object/container_tabs_corneroff_corneron",
    "object/container_tabs_corneron_corneroff",
};

struct ContainerClass {
  Resource* images[IMG_COUNT] = {};
  int32_t cornerWidth = 0;  // Wc
  int32_t sepWidth = 0;     // Ws
  int32_t stripHeight = 0;  // Hs
  bool registered = false;
  bool tabRegistered = false;
};

ContainerClass& Class() {
  static ContainerClass c;
  return c;
}

CONTAINER& Prototype() {
  static PERMANENT<CONTAINER> prototype;
  return *prototype;
}

TAB& TabPrototype() {
  static PERMANENT<TAB> prototype;
  return *prototype;
}

constexpr int32_t kNameAttempts = 1000;

CONTAINER* AsContainer(WINDOW* w) {
  return Window_IsValid(w) && w->windowClass == &Prototype() ? static_cast<CONTAINER*>(w) : nullptr;
}

TAB* AsTab(WINDOW* w) {
  return Window_IsValid(w) && w->windowClass == &TabPrototype() ? static_cast<TAB*>(w) : nullptr;
}

// The nearest window above the container that is not a container: the one
// whose background shows inside its frame.
WINDOW* PageBehind(WINDOW* window) {
  WINDOW* p = Window_GetParent(window);
  while (AsContainer(p) && Window_GetParent(p)) p = Window_GetParent(p);
  return p;
}

bool BarShown(CONTAINER* c) {
  return Runtime_IsTabbedObject(c) && c->tabbar == 1 && !Window_IsTransparent(c);
}

// Raises the size to 32 and places the client area: under the tab bar when
// it shows, else inside the frame. Records the height without the bar.
void Layout(CONTAINER* c, Rect* r) {
  if (r->width < 32) r->width = 32;
  if (r->height < 32) r->height = 32;
  if (BarShown(c)) {
    Window_SetClientRect(c, 8, CONTAINER_TABBAR_HEIGHT, r->width - 16, r->height - 48);
    c->plainHeight = r->height - CONTAINER_TABBAR_HEIGHT;
  } else {
    Window_SetClientRect(c, 8, 8, r->width - 16, r->height - 16);
    c->plainHeight = r->height;
  }
}

// The name with leading blanks (spaces, tabs, commas) and trailing spaces cut.
void TrimName(const char* text, string* out) {
  out->set(String_SkipBlanks(text ? text : ""));
  while (out->length > 0 && out->c_str()[out->length - 1] == ' ') out->setLength(out->length - 1);
}

bool NameTaken(WINDOW* container, WINDOW* self, const char* name) {
  for (WINDOW* w = container ? container->first : nullptr; w; w = w->next) {
    if (w != self && AsTab(w) && std::strcmp(w->text.c_str(), name) == 0) return true;
  }
  return false;
}

struct TabNameQuery {
  WINDOW* container;
  WINDOW* self;
};

bool TabNameTaken(const char* name, void* user) {
  const auto* query = static_cast<const TabNameQuery*>(user);
  return NameTaken(query->container, query->self, name);
}

// Counts the trailing number up while a sibling tab has the name: the name
// and kNameAttempts more, or as many as it takes in a load.
bool MakeUnique(WINDOW* container, WINDOW* self, string* name) {
  CONTAINER* k = AsContainer(container);
  NameChain alone;
  TabNameQuery query{container, self};
  if (NameChain_FindFree(k ? &k->tabNames : &alone, name, 0, kNameAttempts + 1, TabNameTaken, &query)) return true;
  Error_Set("Name already exist");
  return false;
}

// A tab name was given up: the searches start afresh.
void ForgetTabNames(WINDOW* container) {
  if (CONTAINER* k = AsContainer(container)) NameChain_Forget(&k->tabNames);
}

void ReportTab(TAB* tab, int32_t event) {
  ControllerRuntime* r = tab->runtime;
  if (r && r->hooks.onTabChanged) r->hooks.onTabChanged(tab, r->hooks.user, event);
}

void FillContainer(WINDOW* tab) {
  WindowLayout l;
  l.flags = LAYOUT_STRETCH;
  tab->layout = l;
}

// Natural order (digit runs as numbers) with letters compared without
// regard to case at all: "tab1" sorts before "Tab2".
int NaturalCompareNoCase(const char* a, const char* b) {
  char la[256], lb[256];
  int i = 0;
  for (; a[i] && i < 255; i++) la[i] = char(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
  la[i] = 0;
  for (i = 0; b[i] && i < 255; i++) lb[i] = char(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
  lb[i] = 0;
  return String_NaturalCompare(la, lb);
}

// Keeps the tabs sorted by name in natural order.
void PlaceSorted(TAB* tab) {
  WINDOW* parent = Window_GetParent(tab);
  if (!parent) return;
  WINDOW* after = nullptr;
  WINDOW* firstSibling = nullptr;
  for (WINDOW* w = parent->first; w; w = w->next) {
    if (w == tab || !AsTab(w)) continue;
    if (!firstSibling) firstSibling = w;
    if (NaturalCompareNoCase(w->text.c_str(), tab->text.c_str()) <= 0) after = w;
  }
  if (after) Window_MoveAfter(tab, after);
  else if (firstSibling) Window_MoveBefore(tab, firstSibling);
}

}  // namespace

// ---------------------------------------------------------------------------
// Container.

CONTAINER::CONTAINER() {
  Widget_SetProcs(this, {"Container", Widget_New<CONTAINER>, Container_Message, Container_Draw, Container_Process,
                         Object_AtRest});
}

CONTAINER::~CONTAINER() { selected = nullptr; }

bool Container_IsRegistered() { return Class().registered; }

void Container_RegisterClass() {
  ContainerClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  k.cornerWidth = Widget_BitmapWidth(k.images[IMG_CORNER_OFF]);
  k.sepWidth = Widget_BitmapWidth(k.images[IMG_MIDDLE_OFF_OFF]);
  k.stripHeight = Widget_BitmapHeight(k.images[IMG_MIDDLE_OFF_OFF]);
  CONTAINER& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "tabbar", &p.tabbar, 0, 1, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

void Container_Process(WINDOW* window) { (void)window; }

int32_t Container_TabCount(CONTAINER* container) {
  int32_t n = 0;
  for (WINDOW* w = container ? container->first : nullptr; w; w = w->next) {
    if (AsTab(w)) n++;
  }
  return n;
}

TAB* Container_TabAt(CONTAINER* container, int32_t index) {
  for (WINDOW* w = container ? container->first : nullptr; w; w = w->next) {
    if (TAB* t = AsTab(w)) {
      if (index-- == 0) return t;
    }
  }
  return nullptr;
}

intptr_t Container_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  CONTAINER* k = static_cast<CONTAINER*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      k->label = 1;
      k->color = 0x185A6D;
      k->drawColor = 0x185A6D;
      Window_SetContainer(window, 1);
      k->selected = nullptr;
      k->tabbar = 1;
      k->plainHeight = k->rect.height;
      cstring<8> key("color");
      Window_SetProperty(window, key, &k->color);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      k->selected = nullptr;
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (a) Layout(k, reinterpret_cast<Rect*>(a));
      return Object_Message(window, message, a, b, c);
    case MSG_XML_READ: {
      if (!Widget_ReadXml(window, a)) return 0;
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      int32_t tabbed = Runtime_IsTabbedObject(window) ? 1 : 0;
      int32_t meta = tabbed;
      AttributeList_GetIntList(&tag->attributes, "meta", &meta, 0, 1, tabbed, 1);
      if (meta && !tabbed) {
        Window_SetTabBar(window, 1);
        k->plainHeight = k->rect.height;
        if (k->tabbar != 0 && !Window_IsTransparent(window))
          Window_Resize(window, k->rect.width, k->plainHeight + CONTAINER_TABBAR_HEIGHT, 1);
      } else if (!meta && tabbed) {
        Window_SetTabBar(window, 0);
        Window_Resize(window, k->rect.width, k->plainHeight, 1);
      }
      Window_SendMessage(window, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
      return Object_Message(window, message, a, b, c);
    }
    case MSG_XML_WRITE: {
      if (!Widget_WriteXml(window, a)) return 0;
      reinterpret_cast<string*>(a)->append(Runtime_IsTabbedObject(window) ? " meta=\"1\"" : " meta=\"0\"");
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!BarShown(k) || !Pointer_IsLive(p)) return Object_Message(window, message, a, b, c);
      uint32_t tag = Pointer_GetOwnerTag(p);
      if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(p) & PF_LEFT))
        return Object_Message(window, message, a, b, c);
      Rect screen;
      Window_GetScreenRect(window, &screen);
      int32_t x = Pointer_GetScreenX(p) - screen.x;
      int32_t y = Pointer_GetScreenY(p) - screen.y;
      if (y >= CONTAINER_TABBAR_HEIGHT) return 1;
      int32_t n = Container_TabCount(k);
      // Without tabs there is nothing to select.
      if (n <= 0 || k->rect.width <= 0) return 1;
      int64_t index = int64_t(x) * n / k->rect.width;
      if (index > n - 1) index = n - 1;
      if (index < 0) index = 0;
      Window_SendMessage(window, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(Container_TabAt(k, int32_t(index))),
                         0, 0);
      return 1;
    }
    case MSG_MOUSE_HIT:
      if (Window_IsTransparent(window) && !Runtime_IsTabbedObject(window)) return -1;
      return Object_Message(window, message, a, b, c);
    case MSG_ITEM_SELECTED: {
      TAB* tab = AsTab(reinterpret_cast<WINDOW*>(a));
      if (!tab || Window_GetParent(tab) != window) return Object_Message(window, message, a, b, c);
      if (tab == k->selected) return 1;
      for (WINDOW* w = k->first; w; w = w->next) {
        if (AsTab(w)) Window_Show(w, w == tab ? 1 : 0, 0);
      }
      k->selected = tab;
      OBJECT::redraw(k);
      return 1;
    }
    case MSG_WIDGET_ATTRIBUTES: {
      k->drawColor = uint32_t(k->color);
      bool tabbed = Runtime_IsTabbedObject(window);
      if (k->tabbar == 0 || Window_IsTransparent(window)) {
        if (tabbed && k->plainHeight > 0 && k->rect.height != k->plainHeight)
          Window_Resize(window, k->rect.width, k->plainHeight, 1);
      } else if (tabbed && k->rect.height == k->plainHeight) {
        Window_Resize(window, k->rect.width, k->plainHeight + CONTAINER_TABBAR_HEIGHT, 1);
      }
      Rect r = k->rect;
      Layout(k, &r);
      Widget_ResizeTo(window, r);
      OBJECT::redraw(k);
      return 1;
    }
    default:
      return Object_Message(window, message, a, b, c);
  }
}

void Container_Draw(WINDOW* window, int32_t w, int32_t h) {
  CONTAINER* k = static_cast<CONTAINER*>(window);
  ContainerClass& cls = Class();
  RenderDriver* d = Render_Driver();
  if (!d || Window_IsTransparent(window)) return;
  auto B = [&](int i) { return Widget_Bitmap(cls.images[i]); };
  const uint32_t col = k->drawColor;
  // The frame leaves its inside open, where the page shows through. A
  // change inside the container repaints the container, not the page, so
  // the container lays the page's background down itself, under its
  // widgets too (their frames leave soft corners).
  Window_FillUnderChildren(window, 0, 0, w, h, Window_GetColor(PageBehind(window)));
  d->drawQuadrantBitmap(0, 0, B(IMG_FRAME), w, h, col, 3);
  if (!Runtime_IsTabbedObject(window) || k->tabbar != 1) return;
  int32_t n = Container_TabCount(k);
  if (n <= 0) return;
  const int32_t bar = CONTAINER_TABBAR_HEIGHT;
  const int32_t Hs = cls.stripHeight, Ws = cls.sepWidth, Wc = cls.cornerWidth;
  d->fillRect(0, 0, w, bar, 0);
  int32_t f = w / n;
  int32_t x = 0;
  TAB* previous = nullptr;
  int32_t index = 0;
  for (WINDOW* win = k->first; win; win = win->next) {
    TAB* tab = AsTab(win);
    if (!tab) continue;
    bool on = tab == k->selected;
    if (n == 1) {
      d->drawQuadrantBitmap(0, 0, B(on ? IMG_CORNER_ON : IMG_CORNER_OFF), w, bar, col, 9);
      d->drawQuadrantBitmap(0, bar - Hs, B(on ? IMG_MIDDLECORNER_ON : IMG_MIDDLECORNER_OFF), w, Hs, col, 1);
    } else if (index == 0) {
      d->drawQuadrantBitmap(0, 0, B(on ? IMG_CORNER_ON : IMG_CORNER_OFF), f - Ws / 2, bar, col, 8);
      d->drawQuadrantBitmap(0, bar - Hs, B(on ? IMG_MIDDLECORNER_ON : IMG_MIDDLECORNER_OFF), f - Ws / 2, Hs, col, 0);
      x = f - Ws / 2;
    } else {
      int sep = IMG_CORNER_OFF_OFF, strip = IMG_MIDDLE_OFF_OFF;
      if (on) {
        sep = IMG_CORNER_OFF_ON;
        strip = IMG_MIDDLE_OFF_ON;
      } else if (previous && previous == k->selected) {
        sep = IMG_CORNER_ON_OFF;
        strip = IMG_MIDDLE_ON_OFF;
      }
      bool last = index == n - 1;
      int32_t width = last ? w - Wc - x : f;
      d->drawQuadrantBitmap(x, 0, B(sep), width, bar, col, 12);
      d->drawQuadrantBitmap(x, bar - Hs, B(strip), width, Hs, col, 4);
      x += width;
      if (last) {
        d->drawQuadrantBitmap(w - Wc, 0, B(on ? IMG_CORNER_ON_FLIP : IMG_CORNER_OFF_FLIP), Wc, bar, col, 8);
        d->drawQuadrantBitmap(w - Wc, bar - Hs, B(on ? IMG_MIDDLECORNER_ON_FLIP : IMG_MIDDLECORNER_OFF_FLIP), Wc,
                              Hs, col, 0);
      }
    }
    svPomelBridge::LabelView& label = tab->nameLabel;
    if (svPomelBridge::LabelView_GetText(label) != tab->text.c_str())
      svPomelBridge::LabelView_SetText(label, tab->text.c_str());
    svPomelBridge::LabelView_SetBounds(label, index * f, 0, f, bar - Hs / 2);
    svPomelBridge::LabelView_SetPackedAlignment(label, 0xF0);
    svPomelBridge::LabelView_SetLayoutFlags(label, 4);
    svPomelBridge::LabelView_SetPackedColor(label, 0x808080);
    int32_t size = Window_FontSize(Window_GetFont(window));
    if (size > 0) svPomelBridge::LabelView_SetFontSize(label, size);
    svPomelBridge::LabelView_Draw(label, 0, 0);
    previous = tab;
    index++;
  }
}

// ---------------------------------------------------------------------------
// Tab.

TAB::TAB() {
  text.set("Tab");
  createProc = Tab_Create;
  destroyProc = Widget_Delete;
  messageProc = Tab_Message;
  paintProc = Tab_Draw;
  nameLabel = svPomelBridge::LabelView_Create();
}

TAB::~TAB() { svPomelBridge::LabelView_Release(nameLabel); }

void Tab_RegisterClass() {
  if (Class().tabRegistered) return;
  Window_RegisterClass(&TabPrototype(), RUNTIME_TAB_TAG);
  Class().tabRegistered = true;
}

WINDOW* Tab_Create(WINDOW* parent) {
  (void)parent;
  TAB* t = new TAB();
  if (!t) return nullptr;
  // The class's procedures serve the instance.
  t->messageProc = nullptr;
  t->paintProc = nullptr;
  return t;
}

intptr_t Tab_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  TAB* tab = static_cast<TAB*>(window);
  switch (message) {
    case MSG_CREATE: {
      const WindowCreateParams* params = reinterpret_cast<const WindowCreateParams*>(a);
      WINDOW* parent = params && params->parent ? params->parent : Window_GetParent(window);
      ControllerRuntime* runtime = Runtime_OfWindow(parent);
      CONTAINER* container = nullptr;
      for (WINDOW* w = parent; Window_IsValid(w); w = Window_GetParent(w)) {
        if (Runtime_IsTabbedObject(w)) {
          container = AsContainer(w);
          break;
        }
      }
      if (!runtime || !container) return 0;
      if (Window_GetParent(window) != container) Window_SetParent(window, container);
      if (WINDOW* last = Window_GetLastSibling(window); last && last != window) Window_MoveAfter(window, last);
      cstring<256> name;
      TrimName(params ? params->text.c_str() : window->text.c_str(), &name);
      if (name.length == 0) name.set("Tab");
      if (!MakeUnique(container, window, &name)) {
        // A load that holds it is refused whole, not made without it.
        WindowXml_NoteCause(WXML_CAUSE_NAME);
        return 0;
      }
      window->text.setString(name);
      svPomelBridge::LabelView_SetText(tab->nameLabel, name.c_str());
      tab->runtime = runtime;
      FillContainer(window);
      Window_SetContainer(window, 1);
      // Only the selected tab's page shows.
      if (!container->selected) Window_SendMessage(container, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(tab), 0, 0);
      else Window_Show(window, 0, 0);
      ReportTab(tab, 0);
      return 1;
    }
    case MSG_DESTROY: {
      CONTAINER* container = AsContainer(Window_GetParent(window));
      if (container && !(container->flags & WF_DESTROYED)) {
        WINDOW* neighbour = nullptr;
        for (WINDOW* w = window->next; w && !neighbour; w = w->next) neighbour = AsTab(w);
        for (WINDOW* w = Window_GetPrevious(window); w && !neighbour; w = Window_GetPrevious(w)) neighbour = AsTab(w);
        if (neighbour) Window_SendMessage(container, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(neighbour), 0, 0);
      }
      // The selection never names a tab that is gone.
      if (container && container->selected == tab) container->selected = nullptr;
      ForgetTabNames(container);
      ReportTab(tab, 1);
      return 1;
    }
    case MSG_MOVE:
    case MSG_SIZE:
      FillContainer(window);
      return 1;
    case MSG_LBUTTONDOWN:
      return 1;
    case MSG_SETTEXT: {
      const string* requested = reinterpret_cast<const string*>(a);
      cstring<256> name;
      TrimName(requested ? requested->c_str() : "", &name);
      cstring<256> old(svPomelBridge::LabelView_GetText(tab->nameLabel).c_str());
      // Its own name may be given up (and counts as free for itself).
      ForgetTabNames(Window_GetParent(window));
      if (name.length == 0 || !MakeUnique(Window_GetParent(window), window, &name)) {
        // Keep the previous name.
        window->text.setString(old);
        return 0;
      }
      window->text.setString(name);
      svPomelBridge::LabelView_SetText(tab->nameLabel, name.c_str());
      ReportTab(tab, 0);
      PlaceSorted(tab);
      if (CONTAINER* k = AsContainer(Window_GetParent(window))) OBJECT::redraw(k);
      return 1;
    }
    case MSG_GETTEXT: {
      string* out = reinterpret_cast<string*>(a);
      if (!out) return reinterpret_cast<intptr_t>(&window->text);
      out->setString(window->text);
      return a;
    }
    case MSG_XML_READ:
      if (Window_IsVisible(window)) {
        if (CONTAINER* k = AsContainer(Window_GetParent(window)))
          Window_SendMessage(k, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(tab), 0, 0);
      }
      return 1;
    default:
      return Window_DefaultMessageProc(window, message, a, b, c);
  }
}

void Tab_Draw(WINDOW* window, int32_t width, int32_t height) {
  // Under the widgets too (see Object_Draw).
  Window_FillUnderChildren(window, 0, 0, width, height, 0);
}
