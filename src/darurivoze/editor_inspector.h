// The object inspector: one page per selected object in every inspector
// panel, filled by the object's type; controls on a page are tied to the
// attribute they edit by a PropertyBinding (window property "PARAM"). A
// change applies to the control with the same id on the pages of every
// selected object and runs one "Edit Property" action.
//
// A binding writes only while its target window is live and still edited
// by its record; the stored values are read again from the target's
// attribute at that moment, so a page left behind by Undo or a received
// project never writes stale values or a path to a dead window.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/editor_document.h"
#include "platform/strings.h"
#include "window/window.h"

constexpr int32_t BINDING_TEXT = 0;
constexpr int32_t BINDING_INTEGERS = 1;
constexpr int32_t BINDING_FLOATS = 2;
constexpr int32_t BINDING_FLAG = 3;
constexpr int32_t BINDING_OPTION = 4;
constexpr int32_t BINDING_CUSTOM = 6;

constexpr int32_t BINDING_MAX_VALUES = 64;

struct PropertyBinding;

// callback(binding, page, message, control id, sender, value, DO, UNDO):
// appends to the two texts; non-zero when the target is to be redrawn.
typedef int32_t (*BindingCallback)(PropertyBinding* binding, WINDOW* page, uint32_t message, uint32_t id,
                                   WINDOW* sender, intptr_t value, string* doText, string* undoText);

struct PropertyBinding {
  cstring<32> name;
  WINDOW* target = nullptr;
  uint64_t targetSerial = 0;
  int32_t kind = BINDING_TEXT;
  intptr_t customArgument = 0;
  // Values: a text (kind 0), integers (1, 4), floats (2), one word (3) or
  // the custom data (6).
  dstring text{256};
  int32_t integers[BINDING_MAX_VALUES] = {};
  float floats[BINDING_MAX_VALUES] = {};
  uint32_t word = 0;
  void* data = nullptr;
  uint32_t mask = 0;                          // kind 3
  int32_t live[BINDING_MAX_VALUES] = {};      // kind 4
  int32_t* liveTarget = nullptr;              // kind 4: the window's live values
  BindingCallback callback = nullptr;         // kind 6
  int32_t count = 0;
  int32_t index = 0;
  int32_t minimumInt = 0, maximumInt = 0;
  float minimumFloat = 0.0f, maximumFloat = 0.0f;
  WindowMessageProc previousProc = nullptr;
};

// Binders: allocate a binding, attach it as "PARAM" and give the control
// Inspector_boundControlProc; nothing for a missing control.
PropertyBinding* Inspector_bindText(WINDOW* control, const char* name, const char* text, WINDOW* target);
PropertyBinding* Inspector_bindInteger(WINDOW* control, const char* name, const int32_t* values, int32_t minimum,
                                       int32_t maximum, WINDOW* target, int32_t index, int32_t count);
PropertyBinding* Inspector_bindFloat(WINDOW* control, const char* name, const float* values, float minimum,
                                     float maximum, WINDOW* target, int32_t index, int32_t count);
PropertyBinding* Inspector_bindFlag(WINDOW* control, const char* name, uint32_t word, uint32_t mask,
                                    WINDOW* target);
// live points at the values the window shows while a change runs.
PropertyBinding* Inspector_bindOption(WINDOW* control, const char* name, const int32_t* stored, int32_t* live,
                                      int32_t index, int32_t count, WINDOW* target);
PropertyBinding* Inspector_bindCustom(WINDOW* control, const char* name, void* data, intptr_t argument,
                                      BindingCallback callback, WINDOW* target);
PropertyBinding* Inspector_bindFontSize(WINDOW* control, WINDOW* target);
PropertyBinding* Inspector_bindAlignment(WINDOW* control, WINDOW* target);

intptr_t Inspector_boundControlProc(WINDOW* control, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

PropertyBinding* Inspector_getBinding(WINDOW* control);
intptr_t Inspector_getBindingTag(WINDOW* control);
void* Inspector_getBindingData(WINDOW* control);
// The target while it is live and still edited by its record, else null.
WINDOW* Inspector_bindingTarget(PropertyBinding* binding);
// The custom binding's data as a word.
intptr_t Inspector_bindingWord(PropertyBinding* binding);

// Writers: one change appended to DO and UNDO. 0 (nothing written) when
// the target is gone, or when the change cannot be written (then refused,
// see Inspector_refuseChange).
int32_t Inspector_writeText(PropertyBinding* binding, const char* text, string* doText, string* undoText);
int32_t Inspector_writeInteger(PropertyBinding* binding, const int32_t* values, int32_t count, string* doText,
                               string* undoText);
int32_t Inspector_writeFloat(PropertyBinding* binding, const float* values, int32_t count, string* doText,
                             string* undoText);
int32_t Inspector_writeUnsigned(PropertyBinding* binding, uint32_t word, string* doText, string* undoText);

// A change that cannot be written whole (memory short, a path that cannot
// be written): the page procedure collecting it runs none of it, on no
// selected object, and shows the last-error text (as it stands now) in an
// "Error" box. Writers and change callbacks call it where they fail.
void Inspector_refuseChange();

// A colour dropped on a window: the change of its "color" binding.
int32_t Inspector_writeColourDrop(WINDOW* window, uint32_t colour, string* doText, string* undoText);

// Shows a window's text alignment and font size on a panel's text style
// bar: the alignment buttons (ids 0x8000 + code) tinted when the flag's low
// byte is not 0, and the font-size combo box (id 0x4000) on the entry whose
// data is the window's size.
void Editor_refreshTextStyleBar(WINDOW* panel, WINDOW* window, uint32_t alignmentFlag);
WindowLayout WindowLayout_Uniform(int32_t value);

// The page procedure.
intptr_t Editor_propertyEditorProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// Rebuild or refresh (the document's rebuildInspector hook).
void Inspector_rebuild();
// Installs the document hooks (rebuild, page refresh); the next rebuild
// builds the pages afresh.
void Editor_installInspector();
// The FNV-1a hash of a text.
uint32_t Editor_hashName(const char* text);

// Test support: how many rebuilds and refreshes ran.
struct InspectorCounters {
  int32_t rebuilds = 0;
  int32_t refreshes = 0;
};
