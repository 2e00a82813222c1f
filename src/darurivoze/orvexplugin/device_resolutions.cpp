#include "darurivoze/orvexplugin/device_resolutions.h"

#include <climits>
#include <cstdio>
#include <new>

#include "controls/combo.h"
#include "controls/frame.h"
#include "controls/list.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "graphics/label.h"
#include "platform/parse.h"
#include "platform/permanent.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "runtime/project.h"
#include "runtime/runtime.h"

using namespace svPomelBridge;

namespace {

constexpr uint32_t kInvalidColour = 0x800000;
constexpr uint32_t kRowColour = 0x282828;
constexpr uint32_t kFieldBackground = 0x808080;

struct FactoryEntry {
  const char* name;
  int32_t width;
  int32_t height;
};

constexpr FactoryEntry kFactory[] = {
    {"Legacy", 800, 600},           {"iPad 9.7\"", 1024, 724},   {"iPad 10.2\"", 1080, 766},
    {"iPad 10.9\"", 1180, 776},     {"iPad 12.9\"", 1366, 980},  {"iPhone 3/4", 480, 276},
    {"iPhone 5/5s", 568, 276},      {"iPhone 6", 667, 331},      {"iPhone 12", 844, 346},
    {"iPhone 14 Pro Max", 932, 386}, {"Nexus 7", 960, 556},
};

// The factory records live as long as the program.
struct FactoryRecords {
  DeviceResolution records[sizeof kFactory / sizeof kFactory[0]] = {
      {kFactory[0].name, kFactory[0].width, kFactory[0].height},
      {kFactory[1].name, kFactory[1].width, kFactory[1].height},
      {kFactory[2].name, kFactory[2].width, kFactory[2].height},
      {kFactory[3].name, kFactory[3].width, kFactory[3].height},
      {kFactory[4].name, kFactory[4].width, kFactory[4].height},
      {kFactory[5].name, kFactory[5].width, kFactory[5].height},
      {kFactory[6].name, kFactory[6].width, kFactory[6].height},
      {kFactory[7].name, kFactory[7].width, kFactory[7].height},
      {kFactory[8].name, kFactory[8].width, kFactory[8].height},
      {kFactory[9].name, kFactory[9].width, kFactory[9].height},
      {kFactory[10].name, kFactory[10].width, kFactory[10].height},
  };
};
static_assert(sizeof kFactory / sizeof kFactory[0] == 11, "the factory table has eleven entries");

FactoryRecords& Factory() {
  static PERMANENT<FactoryRecords> factory;
  return *factory;
}

DeviceResolutionList& UserList() { return OrvexPlugin_Instance().userResolutions; }

// Linked before main runs, so the factory list exists before anything asks.
[[maybe_unused]] const bool kFactoryLinked = (OrvexPlugin_FactoryResolutions(), true);

int32_t TextWidth(const char* text) {
  FontMetrics metrics = FontMetrics_Create(12);
  return FontMetrics_MeasureText(metrics, text).width;
}

int32_t RowHeight() {
  FontMetrics metrics = FontMetrics_Create(12);
  return FontMetrics_LineHeight(metrics) + 8;
}

void AddColumns(WINDOW* list) {
  List_SetSortFunction(list, nullptr);
  LISTCELL* c = List_AddColumnText(list, "Device", nullptr, 0, 0, nullptr);
  ListColumn_SetWidth(c, TextWidth("Hypothetical iPad Device Made in 2020"));
  c = List_AddColumnText(list, "Width", nullptr, 0, 0, nullptr);
  ListColumn_SetWidth(c, TextWidth("1920p1920p"));
  c = List_AddColumnText(list, "Height", nullptr, 0, 0, nullptr);
  ListColumn_SetWidth(c, TextWidth("1920p1920p"));
}

bool IsInList(const DeviceResolutionList* list, const DeviceResolution* entry) {
  for (DeviceResolution* r = list->first; r; r = r->next) {
    if (r == entry) return true;
  }
  return false;
}

}  // namespace

void DeviceResolutions_LinkFactory(DeviceResolutionList* list) {
  if (!list) return;
  for (DeviceResolution& r : Factory().records) {
    if (!r.isLinked()) list->append(&r);
  }
}

DeviceResolutionList& OrvexPlugin_FactoryResolutions() {
  DeviceResolutionList& list = OrvexPlugin_Instance().builtinResolutions;
  if (!list.first) DeviceResolutions_LinkFactory(&list);
  return list;
}

DeviceResolutionList& OrvexPlugin_UserResolutions() { return UserList(); }

bool DeviceResolution_IsFactory(const DeviceResolution* entry) {
  if (!entry) return false;
  for (const DeviceResolution& r : Factory().records) {
    if (&r == entry) return true;
  }
  return false;
}

void DeviceResolutions_Clear(DeviceResolutionList* list) {
  if (!list) return;
  while (DeviceResolution* r = list->first) {
    r->unlink();
    if (r->heap) delete r;
  }
}

int OrvexPlugin_readUserResolution(XML_TAG* tag, void* user, int event) {
  if (!tag || event == XML_EVENT_CLOSE) return 0;
  if (String_Compare(tag->name(), "UserResolution") != 0) return 0;
  DeviceResolutionList* list = user ? static_cast<DeviceResolutionList*>(user) : &UserList();
  int32_t width = 0;
  int32_t height = 0;
  if (tag->findAttribute("width")) {
    AttributeList_GetIntList(&tag->attributes, "width", &width, DEVICE_RESOLUTION_MIN, DEVICE_RESOLUTION_MAX, 0, 1);
  }
  if (tag->findAttribute("height")) {
    AttributeList_GetIntList(&tag->attributes, "height", &height, DEVICE_RESOLUTION_MIN, DEVICE_RESOLUTION_MAX, 0,
                             1);
  }
  // Names are written up to 127 characters and read back as long.
  cstring<DEVICE_RESOLUTION_NAME_MAX + 1> name;
  AttributeList_GetString(&tag->attributes, "name", &name);
  if (width == 0 || height == 0 || name.length == 0) return 0;
  DeviceResolution* r = new (std::nothrow) DeviceResolution(name.c_str(), width, height);
  if (!r) return 0;
  r->heap = true;
  list->append(r);
  return 0;
}

void OrvexPlugin_ReadUserResolutions(const char* text) {
  if (!text || !*text) return;
  XmlDocument document;
  // A damaged preference gives the resolutions read before the damage.
  (void)Xml_Parse(&document, text, OrvexPlugin_readUserResolution, &UserList());
}

void OrvexPlugin_FormatUserResolutions(const DeviceResolutionList* list, string* out) {
  if (!out) return;
  out->clear();
  if (!list) return;
  for (DeviceResolution* r = list->first; r; r = r->next) {
    out->append("<UserResolution name=\"");
    Project_AppendEscaped(out, r->name.c_str());
    out->appendf("\" width=\"%d\" height=\"%d\"/>", r->width, r->height);
  }
}

void OrvexPlugin_WriteUserResolutions(string* out) {
  OrvexPlugin_FormatUserResolutions(&UserList(), out);
  DeviceResolutions_Clear(&UserList());
}

void OrvexPlugin_fillResolutionCombo(WINDOW* combo) {
  if (!combo) return;
  Combo_RemoveAll(combo);
  Combo_SetCompare(combo, nullptr);
  int32_t width = 0;
  int32_t height = 0;
  if (ControllerRuntime* runtime = OrvexPlugin_RunningRuntime()) {
    width = runtime->deviceWidth;
    height = runtime->deviceHeight;
  }
  COMBOITEM* match = nullptr;
  for (DeviceResolutionList* list : {&OrvexPlugin_FactoryResolutions(), &UserList()}) {
    for (DeviceResolution* r = list->first; r; r = r->next) {
      COMBOITEM* item = Combo_AddItem(combo, r->name.c_str(), nullptr, r, 0);
      if (item && r->width == width && r->height == height) match = item;
    }
  }
  Combo_AddItem(combo, "Manage...", nullptr, nullptr, 0);
  // The first item added became current and named the box: only a matching
  // entry stays so; with none the box names nothing.
  Combo_ClearSelection(combo);
  if (match) {
    ComboItem_Select(match);
  } else {
    Window_SetText(combo, "");
  }
}

// ---------------------------------------------------------------------------
// The manager window.

void DeviceResolutionManagerWindow::onCreate() {
  const int32_t row = RowHeight();
  StackBuilder b = StackBuilder::vertical(this, WindowLayout_Uniform(8), 0);
  b.addStatic(0, "Factory Resolutions").fixed(row);
  b.addClass("LIST", RESOLUTION_ID_FACTORY, [this](WINDOW* w) {
     factoryList = w;
     AddColumns(w);
   }).flex(1);
  b.addBlank(0).fixed(8);
  b.addStack(
       0, STACK_HORIZONTAL,
       [this](StackBuilder& line) {
         line.addStatic(0, "User Resolutions").flex(1);
         line.addBlank(0).flex(1);
         line.addButton(RESOLUTION_ID_NEW, "New", [this](WINDOW* w) { newButton = w; }).fixed(42);
         line.addButton(RESOLUTION_ID_DELETE, "Delete", [this](WINDOW* w) { deleteButton = w; }).fixed(42);
       },
       5)
      .fixed(row);
  b.addClass("LIST", RESOLUTION_ID_USER, [this](WINDOW* w) {
     userList = w;
     AddColumns(w);
   }).flex(1);
  b.addStack(
       0, STACK_HORIZONTAL,
       [this](StackBuilder& line) {
         dstring tip(64);
         line.addTextField(RESOLUTION_ID_NAME, [this](WINDOW* w) {
               nameField = w;
               TextField_SetHintText(w, "Name");
               TextField_SetBackgroundColour(w, kFieldBackground);
             })
             .tooltip("Device name")
             .flex(1);
         tip.printf("Device width (%dpx to %dpx)", DEVICE_RESOLUTION_MIN, DEVICE_RESOLUTION_MAX);
         line.addTextField(RESOLUTION_ID_WIDTH, [this](WINDOW* w) {
               widthField = w;
               TextField_SetMaxLength(w, 5);
               TextField_SetHintText(w, "Width");
               TextField_SetBackgroundColour(w, kFieldBackground);
             })
             .tooltip(tip.c_str())
             .fixed(TextWidth("16384") + 24);
         tip.printf("Device height (%dpx to %dpx)", DEVICE_RESOLUTION_MIN, DEVICE_RESOLUTION_MAX);
         line.addTextField(RESOLUTION_ID_HEIGHT, [this](WINDOW* w) {
               heightField = w;
               TextField_SetMaxLength(w, 5);
               TextField_SetHintText(w, "Height");
               TextField_SetBackgroundColour(w, kFieldBackground);
             })
             .tooltip(tip.c_str())
             .fixed(TextWidth("16384") + 24);
       },
       5)
      .fixed(row);
  b.commitPending();
  fillList(factoryList, &OrvexPlugin_FactoryResolutions());
  fillList(userList, &UserList());
  select(nullptr);
}

void DeviceResolutionManagerWindow::fillList(WINDOW* control, DeviceResolutionList* list) {
  if (!control || !list) return;
  List_RemoveAllRows(control);
  List_SetSortFunction(control, nullptr);
  char number[16];
  for (DeviceResolution* r = list->first; r; r = r->next) {
    LISTROW* row = List_AddRowText(control, r->name.c_str(), nullptr, reinterpret_cast<intptr_t>(r), 0, nullptr);
    if (!row) continue;
    std::snprintf(number, sizeof number, "%d", r->width);
    ListRow_AddCellText(row, number, nullptr, 0, 0, nullptr);
    std::snprintf(number, sizeof number, "%d", r->height);
    ListRow_AddCellText(row, number, nullptr, 0, 0, nullptr);
    ListRow_SetColour(row, kRowColour);
  }
}

LISTROW* DeviceResolutionManagerWindow::findRow(DeviceResolution* entry, WINDOW* control) {
  if (!entry || !control) return nullptr;
  for (LISTROW* row = List_GetFirstRow(control); row; row = ListRow_GetNext(row)) {
    if (ListRow_GetData(row) == reinterpret_cast<intptr_t>(entry)) return row;
  }
  return nullptr;
}

void DeviceResolutionManagerWindow::select(DeviceResolution* entry) {
  // Only entries of the two lists can be selected.
  if (entry && !IsInList(&OrvexPlugin_FactoryResolutions(), entry) && !IsInList(&UserList(), entry)) entry = nullptr;
  selected = entry;
  List_ClearSelection(factoryList);
  List_ClearSelection(userList);
  if (entry) {
    TextField_SetText(nameField, entry->name.c_str());
    TextField_SetInt(widthField, entry->width);
    TextField_SetInt(heightField, entry->height);
    LISTROW* row = findRow(entry, userList);
    if (!row) row = findRow(entry, factoryList);
    if (row) {
      ListRow_Select(row);
      applyEdits(0);
      return;
    }
    selected = nullptr;
  }
  TextField_SetText(nameField, "");
  TextField_SetText(widthField, "");
  TextField_SetText(heightField, "");
  applyEdits(0);
}

bool DeviceResolutionManagerWindow::parseDimension(WINDOW* field, int32_t minimum, int32_t maximum,
                                                   int32_t* result) {
  const char* text = TextField_GetText(field);
  if (!text) text = "";
  int32_t value = 0;
  const char* end = String_ParseInt(text, &value, INT_MIN, INT_MAX, 0);
  if (end && *end == 0 && value >= minimum && value <= maximum) {
    *result = value;
    TextField_SetTextColor(field, 0);
    return true;
  }
  *result = 0;
  TextField_SetTextColor(field, kInvalidColour);
  return false;
}

void DeviceResolutionManagerWindow::applyEdits(int32_t commit) {
  DeviceResolution* entry = selected;
  if (entry && !IsInList(&UserList(), entry) && !IsInList(&OrvexPlugin_FactoryResolutions(), entry)) entry = selected = nullptr;
  if (!entry || DeviceResolution_IsFactory(entry)) {
    for (WINDOW* f : {nameField, widthField, heightField}) {
      Window_Enable(f, 0);
      TextField_SetTextColor(f, 0);
    }
    Window_Enable(newButton, 1);
    Window_Enable(deleteButton, 0);
    return;
  }
  for (WINDOW* w : {nameField, widthField, heightField, newButton, deleteButton}) Window_Enable(w, 1);
  const char* name = TextField_GetText(nameField);
  if (!name) name = "";
  int32_t width = 0;
  int32_t height = 0;
  const bool widthOk = parseDimension(widthField, DEVICE_RESOLUTION_MIN, DEVICE_RESOLUTION_MAX, &width);
  const bool heightOk = parseDimension(heightField, DEVICE_RESOLUTION_MIN, DEVICE_RESOLUTION_MAX, &height);
  const bool valid = *name != 0 && widthOk && heightOk;
  const bool changed =
      String_Compare(name, entry->name.c_str()) != 0 || width != entry->width || height != entry->height;
  if (!commit) return;
  if (!valid || !changed) {
    select(entry);
    return;
  }
  entry->name.setN(name, DEVICE_RESOLUTION_NAME_MAX);
  entry->width = width;
  entry->height = height;
  LISTROW* row = findRow(entry, userList);
  if (!row) {
    fillList(userList, &UserList());
    return;
  }
  char number[16];
  ListCell_SetText(ListRow_GetCell(row, 0), entry->name.c_str());
  std::snprintf(number, sizeof number, "%d", width);
  ListCell_SetText(ListRow_GetCell(row, 1), number);
  std::snprintf(number, sizeof number, "%d", height);
  ListCell_SetText(ListRow_GetCell(row, 2), number);
}

intptr_t DeviceResolutionManagerWindow::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t id = uint32_t(a);
  const bool isField = id == RESOLUTION_ID_NAME || id == RESOLUTION_ID_WIDTH || id == RESOLUTION_ID_HEIGHT;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  switch (message) {
    case MSG_TEXT_CHANGED:
      if (!isField) break;
      applyEdits(0);
      return 1;
    case MSG_CHANGE_END:
    case MSG_CHANGE_CANCEL: {
      if (!isField) break;
      if (message == MSG_CHANGE_END) applyEdits(1);
      if (!Window_IsAlive(self, serial)) return 1;
      // Tab and Shift+Tab move on among the window's own fields.
      TextField_FocusAfterEnd(self, c);
      return 1;
    }
    case MSG_ITEM_SELECTED:
    case MSG_ITEM_OPENED: {
      if (id != RESOLUTION_ID_FACTORY && id != RESOLUTION_ID_USER) break;
      applyEdits(1);
      LISTROW* row = reinterpret_cast<LISTROW*>(b);
      DeviceResolution* entry = nullptr;
      WINDOW* list = id == RESOLUTION_ID_USER ? userList : factoryList;
      // The row must still be one of the list's (the commit may refill it).
      for (LISTROW* r = List_GetFirstRow(list); r; r = ListRow_GetNext(r)) {
        if (r == row) {
          entry = reinterpret_cast<DeviceResolution*>(ListRow_GetData(r));
          break;
        }
      }
      select(entry);
      if (message == MSG_ITEM_OPENED && entry && selected == entry && IsInList(&UserList(), entry)) {
        Window_SetFocus(nameField, 0);
      }
      return 1;
    }
    case MSG_BUTTON_PUSHED:
      if (id == RESOLUTION_ID_NEW) {
        applyEdits(1);
        cstring<DEVICE_RESOLUTION_NAME_MAX + 1> name("New Resolution");
        int32_t counter = 2;
        for (DeviceResolution* r = UserList().first; r;) {
          if (String_Compare(r->name.c_str(), name.c_str()) == 0) {
            name.printf("%s %d", "New Resolution", counter++);
            r = UserList().first;
            continue;
          }
          r = r->next;
        }
        DeviceResolution* entry = new (std::nothrow) DeviceResolution(name.c_str(), 1024, 724);
        if (!entry) return 1;
        entry->heap = true;
        UserList().append(entry);
        fillList(userList, &UserList());
        select(entry);
        return 1;
      }
      if (id == RESOLUTION_ID_DELETE) {
        applyEdits(1);
        if (!Window_IsAlive(self, serial)) return 1;
        if (!selected) {
          MessageBox_Show("Invalid Command", "This item cannot be deleted.", MB_OK, self);
          return 1;
        }
        if (DeviceResolution_IsFactory(selected)) {
          MessageBox_Show("Invalid Command", "Factory resolutions cannot be deleted.", MB_OK, self);
          return 1;
        }
        // A hint still open may show the row about to go.
        const int32_t hints = Window_GetHintsEnabled();
        Window_EnableHints(0);
        DeviceResolution* entry = selected;
        select(nullptr);
        entry->unlink();
        if (entry->heap) delete entry;
        fillList(userList, &UserList());
        select(nullptr);
        Window_EnableHints(hints);
        return 1;
      }
      break;
    default:
      break;
  }
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}

int32_t OrvexPlugin_runResolutionManager(WINDOW* owner, WINDOW* combo) {
  const uint64_t comboSerial = Window_GetSerial(combo);
  WINDOW* frame = Window_Create("FRAME", "Manage Resolutions", WindowLayout_Of(0, 0, 400, 400), owner, 0,
                                WindowCreatedCallback());
  if (!frame) return 0;
  const uint64_t frameSerial = Window_GetSerial(frame);
  Frame_SetStyle(frame, 0xA5);
  // Its close box and Escape end the run.
  Window_SetProc(frame, OrvexPlugin_resolutionFrameProc, 0);
  auto* manager = new DeviceResolutionManagerWindow();
  int32_t result = 0;
  if (manager && !Window_Attach(manager, "", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), frame, 0,
                                WindowCreatedCallback())) {
    // A record that never joined the tree is freed here.
    if (Window_IsValid(manager) && !Window_GetParent(manager)) delete manager;
    manager = nullptr;
  }
  if (manager) {
    const uint64_t managerSerial = Window_GetSerial(manager);
    Window_Center(frame);
    result = Window_RunModal(frame, 0, Dialog_ModalFrame, const_cast<char*>("resolutions"));
    if (Window_IsAlive(manager, managerSerial)) manager->applyEdits(1);
  }
  if (Window_IsAlive(frame, frameSerial)) Window_Destroy(frame);
  if (Window_IsAlive(combo, comboSerial)) OrvexPlugin_fillResolutionCombo(combo);
  return result;
}
