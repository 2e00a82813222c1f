// The MIDI map window ("Midi Mapping"): one row for every MIDI message the
// project's variables and MIDI outputs send, and the resolution manager's
// frame procedure of the same family.
#include <algorithm>
#include <string>

#include "bridge/midi_tables.h"
#include "controls/frame.h"
#include "controls/list.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "platform/keys.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "script/code.h"
#include "script/symbol.h"

namespace {

constexpr uint32_t kListId = 10;
constexpr uint32_t kRefreshId = 0x72656672u;  // 'refr'
constexpr uint32_t kCloseId = 2;
constexpr int32_t kMinWidth = 200;
constexpr int32_t kMinHeight = 160;

// One row's seven cells; "-" where nothing is said.
struct Row {
  std::string name, msg, ch = "-", messageName, param1 = "-", param2 = "-", target;
};

void AddRow(WINDOW* list, const Row& r) {
  LISTROW* row = List_AddRowText(list, r.name.c_str(), nullptr, 0, 0, nullptr);
  if (!row) return;
  for (const std::string* cell : {&r.msg, &r.ch, &r.messageName, &r.param1, &r.param2, &r.target}) {
    ListRow_AddCellText(row, cell->c_str(), nullptr, 0, 0, nullptr);
  }
}

std::string Hex2(int32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02X", v);
  return buffer;
}

std::string Base(int32_t status, int32_t target) {
  (void)status;
  return "MIDI " + std::to_string(target);
}

// Steps from a towards b (+1, or -1 when b is lower).
inline int32_t Step(int32_t a, int32_t b) { return b < a ? -1 : 1; }

void VariableRows(OBJECT* object, RuntimeExpression* v, WINDOW* list) {
  const RuntimeMidiMapping& m = v->midi;
  if (m.effectiveTarget < 0) return;
  const int32_t first = m.message[0];
  const int32_t s = Mapping_messageKind(first);
  dstring path(512);
  Parser_ScopePath(&object->scope, v->name.c_str(), &path, '.', 0);
  Row base;
  // The root scope has no name: the path starts after its separator.
  base.name = path.c_str()[0] == '.' ? path.c_str() + 1 : path.c_str();
  base.msg = Hex2(s);
  const char* longName = Midi_StatusName(s);
  base.messageName = longName ? longName : "";
  base.target = Base(s, m.effectiveTarget);
  if (m.target == -3) base.target += " (Project)";
  if (m.target == -2) base.target += " (Parent)";
  const int32_t n = std::max(1, v->count());
  const int32_t c1 = first & 0x0F, c2 = m.message[1] & 0x0F;
  const int32_t p1 = m.message[2], p2 = m.message[3];
  if (s >= 0x80 && s <= 0xBF) {
    int32_t c = c1, p = p1, rows = 0;
    while (rows < n) {
      Row r = base;
      r.ch = std::to_string(c + 1);
      r.param1 = std::to_string(p);
      r.param2 = v->name.c_str();
      AddRow(list, r);
      rows++;
      if (p == p2) {
        if (c == c2) break;
        c += Step(c1, c2);
        p = p1;
      } else {
        p += Step(p1, p2);
      }
    }
  } else if (s >= 0xC0 && s <= 0xEF) {
    int32_t c = c1;
    for (int32_t rows = 0; rows < n; rows++) {
      Row r = base;
      r.ch = std::to_string(c + 1);
      r.param1 = v->name.c_str();
      AddRow(list, r);
      if (c == c2) break;
      c += Step(c1, c2);
    }
  } else if (s == 0xF0) {
    std::string values;
    for (int32_t i = 0; i < std::clamp(m.extraCount, 0, MIDI_MESSAGE_EXTRA); i++) {
      if (i) values += ", ";
      values += std::to_string(m.message[4 + i]);
    }
    Row r = base;
    r.name = values;
    r.param1 = values;
    AddRow(list, r);
  } else if (s >= 0xF2 && s <= 0xF5) {
    Row r = base;
    r.param1 = v->name.c_str();
    AddRow(list, r);
  } else if (s >= 0xF6 && s <= 0xFF) {
    AddRow(list, base);
  }
}

// The data2 text of an output without compiled data2 code: the expression,
// in parentheses when an operator stands outside every bracket.
std::string Data2Text(const CUSTOMMIDI* m) {
  const char* text = m->expressions[1].c_str();
  int32_t depth = 0;
  bool wrap = false;
  for (const char* p = text; *p; p++) {
    const char c = *p;
    if (c == '(' || c == '[' || c == '{') depth++;
    else if (c == ')' || c == ']' || c == '}') depth = std::max(0, depth - 1);
    else if (depth == 0 && std::string("+-*/^%!?:&|").find(c) != std::string::npos) wrap = true;
  }
  return wrap ? "(" + std::string(text) + ")" : std::string(text);
}

void OutputRows(CUSTOMMIDI* m, WINDOW* list) {
  const int32_t target = m->target >= 0 ? m->target : m->effectiveTarget;
  if (target < 0) return;
  const int32_t s = Mapping_messageKind(m->message);
  if (s == 0xF0 || s < 0x80) return;
  Row base;
  base.name = m->name();
  base.msg = Hex2(s);
  const char* longName = Midi_StatusName(s);
  base.messageName = longName ? longName : "";
  base.target = "MIDI " + std::to_string(target);
  base.ch = s >= 0xF0 ? "-" : std::to_string(int32_t(m->lastChannel & 0x0F) + 1);
  const int32_t n1 = std::clamp(m->lastCounts[0], 0, 256);
  const int32_t n2 = std::clamp(m->lastCounts[1], 0, 256);
  const bool code = m->compiled[1].status == PARSER_CODE_COMPILED;
  const std::string t = code ? std::string() : Data2Text(m);
  auto data2 = [&](int32_t i) {
    return code ? std::to_string(m->lastData2[i]) : t + "[" + std::to_string(i) + "]";
  };
  const int32_t bytes = Midi_ValueBytes(s);
  const bool number = Midi_HasNumberParam(s) != 0;
  if (bytes == 2) {
    Row r = base;
    r.param1 = std::to_string(n1 ? m->lastData1[0] : 0);
    AddRow(list, r);
  } else if (bytes == 0) {
    Row r = base;
    r.ch = "-";
    r.param1 = std::to_string(n1 ? m->lastData1[0] : 0);
    AddRow(list, r);
  } else if (!number) {
    for (int32_t i = 0; i < n1; i++) {
      Row r = base;
      r.param1 = std::to_string(m->lastData1[i]);
      AddRow(list, r);
    }
  } else if (n1 == 1 && n2 > 1) {
    for (int32_t i = 0; i < n2; i++) {
      const int32_t num = int32_t(m->lastData1[0]) + i;
      if (num > 127) break;
      Row r = base;
      r.param1 = std::to_string(num);
      r.param2 = data2(i);
      AddRow(list, r);
    }
  } else if (n2 == 1) {
    for (int32_t i = 0; i < n1; i++) {
      Row r = base;
      r.param1 = std::to_string(m->lastData1[i]);
      r.param2 = code ? std::to_string(m->lastData2[0]) : t + "[0]";
      AddRow(list, r);
    }
  } else {
    for (int32_t i = 0; i < std::min(n1, n2); i++) {
      Row r = base;
      r.param1 = std::to_string(m->lastData1[i]);
      r.param2 = data2(i);
      AddRow(list, r);
    }
  }
}

int32_t FormatProc(OBJECT* object, void* user) {
  Mapping_formatMidiMapCell(object, static_cast<WINDOW*>(user));
  return 0;
}

}  // namespace

void Mapping_formatMidiMapCell(OBJECT* object, WINDOW* list) {
  if (!object || !Window_IsValid(list)) return;
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) VariableRows(object, v, list);
  for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) OutputRows(m, list);
}

void Mapping_refreshMidiMap(WINDOW* list) {
  if (!Window_IsValid(list)) return;
  List_RemoveAllRows(list);
  OBJECT* root = mapping::ProjectRoot();
  if (root) {
    // Children before their parent; the project root's own records last.
    Runtime_WalkObjects(root, FormatProc, list);
  }
  ListRow_Select(List_GetFirstRow(list));
}

void Mapping_midiMapSize(int32_t* width, int32_t* height) {
  if (width) *width = OrvexPlugin_State().midiMapWidth;
  if (height) *height = OrvexPlugin_State().midiMapHeight;
}

intptr_t Mapping_midiMapProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_INIT: {
      Frame_SetStyle(frame, 0xCD);
      Window_Resize(frame, OrvexPlugin_State().midiMapWidth, OrvexPlugin_State().midiMapHeight, 0);
      Window_Center(frame);
      WINDOW* list = Window_Create("LIST", "", WindowLayout_Of(10, 10, 10, 40, 0x33), frame, kListId, {});
      if (list) {
        List_SetSortFunction(list, nullptr);
        static const char* const kColumns[7] = {"Name", "Msg", "Ch", "Message Name", "Param 1", "Param 2", "Target"};
        for (int32_t i = 0; i < 7; i++) {
          LISTCELL* column = List_AddColumnText(list, kColumns[i], nullptr, 0, 0, nullptr);
          if (i == 0) ListColumn_SetWidth(column, 120);
          if (i == 5) ListColumn_SetWidth(column, 150);
        }
        Mapping_refreshMidiMap(list);
      }
      Window_Create("BUTTON", "Refresh", WindowLayout_Of(90, 10, 50, 25, 0x11), frame, kRefreshId, {});
      Window_Create("BUTTON", "Close", WindowLayout_Of(10, 10, 70, 25, 0x11), frame, kCloseId, {});
      if (list) Window_SetFocus(list, 0);
      return 1;
    }
    case MSG_KEYDOWN:
      if (a == KEY_ESCAPE) {
        // During a move or resize of the dialog Escape puts it back instead.
        if (!Frame_CancelMove(frame)) Window_SendMessage(frame, MSG_CLOSE, 0, 0, 0);
        return 1;
      }
      break;
    case MSG_CLOSE:
      Window_EndModal(frame, 0);
      return 1;
    case MSG_DESTROY:
      if (Window_IsValid(frame)) {
        OrvexPlugin_State().midiMapWidth = Window_GetWidth(frame);
        OrvexPlugin_State().midiMapHeight = Window_GetHeight(frame);
      }
      break;
    case MSG_SIZE:
      if (Rect* r = reinterpret_cast<Rect*>(a)) {
        r->width = std::max(r->width, kMinWidth);
        r->height = std::max(r->height, kMinHeight);
      }
      break;
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == kRefreshId) {
        Mapping_refreshMidiMap(Window_FindById(frame, kListId));
        return 1;
      }
      if (uint32_t(a) == kCloseId) {
        Window_EndModal(frame, 0);
        return 1;
      }
      break;
    default:
      break;
  }
  return Window_CallClassProc(frame, message, a, b, c);
}

intptr_t OrvexPlugin_resolutionFrameProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_KEYDOWN && a == KEY_ESCAPE) {
    // During a move or resize of the dialog Escape puts it back instead.
    if (!Frame_CancelMove(frame)) Window_SendMessage(frame, MSG_CLOSE, 0, 0, 0);
    return 1;
  }
  if (message == MSG_CLOSE) {
    Window_EndModal(frame, 1);
    return 1;
  }
  return Window_CallClassProc(frame, message, a, b, c);
}
