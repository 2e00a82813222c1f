// The script inspector of the "SCRIPT" dock: the inspected script with its
// name, execution mode, the settings of that mode and its text in a code
// editor; or an inspected variable's expression in one text field; or "No
// selection". Texts are compiled while the user types and coloured by token
// (highlight runs: one colour from a position on); every confirmed change
// is one undoable action written by the script and variable setters.
//
// Windows read the inspected script afresh on each message. Typing not yet
// committed survives a refresh of the same element (only its colours are
// renewed); a commit that would not fit the element's field (a script text
// of 4095 characters, a trigger expression of 255, an expression of the
// variable's capacity) is refused with a message and the text stays.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

class SCRIPT;
class RuntimeExpression;
class ResourceEntry;
class OBJECT;
struct Parser_Code;

// Compile colours.
constexpr uint32_t SCRIPT_COLOUR_CONSTANT = 0x18187E;
constexpr uint32_t SCRIPT_COLOUR_ERROR_DEFAULT = 0x7F2C2C;
constexpr uint32_t SCRIPT_SEPARATOR_COLOUR = 0x282828;

// The script text, trigger expression and variable expression limits
// (characters).
constexpr int32_t SCRIPT_TEXT_LIMIT = 4095;
constexpr int32_t SCRIPT_TRIGGER_LIMIT = 255;

class MultilineScriptInspectorWindow : public CUSTOMWINDOW {
 public:
  class ExecutionModeSettingsWindow;

  class ExecutionModeInspectorWindow : public CUSTOMWINDOW {
   public:
    void onCreate() override;
    intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
    void refreshModeCombo(SCRIPT* script);
    void showSettingsWindow(SCRIPT* script);
    // The settings window the host holds, or null.
    ExecutionModeSettingsWindow* settingsWindow();

    WINDOW* picker = nullptr;
    WINDOW* host = nullptr;
    // The settings window in the host, followed by its serial.
    ExecutionModeSettingsWindow* settings = nullptr;
    uint64_t settingsSerial = 0;
  };

  class ExecutionModeSettingsWindow : public CUSTOMWINDOW {
   public:
    virtual void updateFromScript(SCRIPT* script) { (void)script; }
    // The trigger type the window stands for.
    virtual int32_t triggerType() const = 0;
  };

  class OnExpressionSettingsWindow : public ExecutionModeSettingsWindow {
   public:
    void onCreate() override;
    intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
    void updateFromScript(SCRIPT* script) override;
    int32_t triggerType() const override { return 0; }
    static uint32_t expressionColour(SCRIPT* script, const char* text);
    WINDOW* field = nullptr;
    WINDOW* combo = nullptr;
  };

  class OnOSCSettingsWindow : public ExecutionModeSettingsWindow {
   public:
    void onCreate() override;
    intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
    void updateFromScript(SCRIPT* script) override;
    int32_t triggerType() const override { return 2; }
    WINDOW* field = nullptr;
    WINDOW* checkbox = nullptr;
  };

  class OnMIDISetingsWindow : public ExecutionModeSettingsWindow {
   public:
    void onCreate() override;
    intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
    void updateFromScript(SCRIPT* script) override;
    int32_t triggerType() const override { return 3; }
    void fillTargetCombo(SCRIPT* script);
    void applyRangeFields(SCRIPT* script, uint32_t sender);
    WINDOW* messageType = nullptr;
    WINDOW* target = nullptr;
    WINDOW* valueMin = nullptr;
    WINDOW* valueMax = nullptr;
    WINDOW* minChan = nullptr;
    WINDOW* maxChan = nullptr;
  };

  class OnClockSettingsWindow : public ExecutionModeSettingsWindow {
   public:
    void onCreate() override;
    intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
    void updateFromScript(SCRIPT* script) override;
    int32_t triggerType() const override { return 6; }
    WINDOW* clock = nullptr;
    WINDOW* subdiv = nullptr;
  };

  void onCreate() override;
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
  void onDestroy() override;

  void refresh();
  void checkScript(SCRIPT* script, WINDOW* editor);
  int32_t editExpression(WINDOW* field, int32_t commit);

  WINDOW* background = nullptr;  // "No selection"
  WINDOW* title = nullptr;
  WINDOW* expression = nullptr;
  ExecutionModeInspectorWindow* mode = nullptr;
  WINDOW* separator = nullptr;
  WINDOW* code = nullptr;

  // The element the code editor and the expression field show, so a
  // refresh of the same element keeps typing not yet committed (the
  // editor or the field is dirty from typing until it is committed).
  const void* shownElement = nullptr;
  int32_t shownKind = 0;  // 0 none, 1 script, 2 variable
  bool codeDirty = false;
  bool expressionDirty = false;
  bool refreshing = false;
};

// The inspector of the "SCRIPT" dock (null when none was created).
MultilineScriptInspectorWindow* OrvexPlugin_scriptInspector();
// Creates the inspector filling the frame (the configurator of the "SCRIPT"
// frame); null when it cannot be created.
[[nodiscard]] MultilineScriptInspectorWindow* OrvexPlugin_createScriptInspector(WINDOW* frame);

// Makes the script (or the resource) the inspected item, clears the other
// references, refreshes the script inspector and empties the OSC and MIDI
// mapping inspectors.
void Mapping_showScript(SCRIPT* script);
void Mapping_showResource(ResourceEntry* resource);
// The element the "SCRIPT" dock shows: the inspected script, else the
// inspected variable when it is one of the project's own (a widget's
// outputs show no expression there); null when it shows none.
const void* OrvexPlugin_scriptDockElement();


// The picker texts, trigger types and hints of the seven modes.
struct ScriptModeEntry {
  const char* text;
  int32_t type;
  const char* hint;
};
// The clock division table: names and values.
struct ClockDivisionEntry {
  const char* name;
  int32_t value;
};

// The status pair after choosing the message type s: from 0xF0 up both
// statuses become s; below, each keeps its channel and takes the high four
// bits of s. A system status is never combined with a channel.
void ScriptInspector_applyMessageType(int32_t chosen, const int32_t current[2], int32_t out[2]);
// The message type item a status selects (the status itself from 0xF0 up,
// else its high four bits).
int32_t ScriptInspector_messageTypeOf(int32_t status);
// The range fields' result: values 0..127 and channels 1..16, the bound not
// edited moved to keep each pair ordered; sender 0 low value, 1 high value,
// 2 low channel, 3 high channel. Statuses below 0xF0 take the channels.
struct ScriptMidiRange {
  int32_t status[2];
  int32_t value[2];
};
ScriptMidiRange ScriptInspector_applyRange(const ScriptMidiRange& current, const char* const texts[4],
                                           int32_t sender);
