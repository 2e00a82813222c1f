// The widget property pages: the interpreter that builds and refreshes a
// page from its table (property_table.h), the shared helpers and change
// callbacks, the help texts, and the page functions of every widget kind.
//
// Page functions take (host, item, create) and return 1: with create set
// they build the rows into the host (a FRAME of the inspector), then they
// always refresh every control from the object's current state.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <iterator>

#include "controls/combo.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexproperty/property_table.h"
#include "platform/strings.h"
#include "window/window.h"

class ControllerRuntime;
class RuntimeExpression;
struct Parser_Code;

// ---------------------------------------------------------------------------
// Help texts.

constexpr int32_t PROPERTY_HELP_COUNT = 79;
// Entry index, or "" outside 0..78.
const char* PropertyHelp(int32_t index);

// ---------------------------------------------------------------------------
// The interpreter.

// Builds (create set) and refreshes a page from its table; returns 1.
int32_t PropertyPanel_Run(const PropertyPage* page, WINDOW* host, EditorItem* item, int32_t create);
// Refreshes the controls of one table row set under the host.
void PropertyPanel_Refresh(const PropertyPage* page, WINDOW* host, WINDOW* object);
// The label column width W and the row height H of the page's label list
// at the builder's font size.
void PropertyPanel_Metrics(const PropertyPage* page, int32_t* labelWidth, int32_t* rowHeight);

// ---------------------------------------------------------------------------
// Shared helpers.

// The nine alignment items, in order, with their codes as data (unsorted).
void PropertyPanel_FillAnchorCombo(WINDOW* combo);
void PropertyPanel_SelectAnchor(WINDOW* combo, WINDOW* window);
// Refills the combo with the project's images; adds "<name> (not found)"
// (data -1) or "(empty)" (data -2) when no image matches the current name.
void PropertyPanel_FillResourceCombo(ControllerRuntime* runtime, const char* currentName, WINDOW* combo);
// Selects by the current name: the matching image, else the "(empty)" or
// "(not found)" item.
void PropertyPanel_SelectResource(WINDOW* combo, const char* currentName);
void PropertyPanel_UpdateChoiceTooltip(WINDOW* control);
const char* PropertyPanel_FontSizeTooltip();
// Expression fields.
// Binds an expression field to the variable alone (tag 'exp ', the
// variable's owner as the target); PropertyPanel_FillExpressionField fills it.
void PropertyPanel_BindNameField(WINDOW* field, RuntimeExpression* variable);
void PropertyPanel_FillExpressionField(WINDOW* field, RuntimeExpression* variable);

// The variable of that name of the object, or null.
RuntimeExpression* PropertyPanel_FindVariable(WINDOW* object, const char* name);
// The attribute's values as integers (count in/out, at most 64); 0 when the
// object has no such attribute.
int32_t PropertyPanel_GetInts(WINDOW* object, const char* name, int32_t* values, int32_t* count);
// The attribute's first value as an integer (0 when missing).
int32_t PropertyPanel_GetInt(WINDOW* object, const char* name, int32_t index = 0);
// The text attribute's current text (empty when missing) and its capacity
// (bytes, terminator included; 0 when missing).
int32_t PropertyPanel_GetText(WINDOW* object, const char* name, string* out);
int32_t PropertyPanel_TextCapacity(WINDOW* object, const char* name);

// The colour of a compile status (the plug-in's when installed).
uint32_t PropertyPanel_StatusColour(const Parser_Code* code);

// ---------------------------------------------------------------------------
// The change callbacks.

int32_t UpdateEditableExpression(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                                 WINDOW* sender, intptr_t value, string* doText, string* undoText);
int32_t PropertyCallback_ToggleFlag(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                                    WINDOW* sender, intptr_t value, string* doText, string* undoText);
// Writes a change of one text attribute of window as DO and UNDO elements
// (name="chosen" and name="current", the window's flags and place as they
// are), the UNDO one also with what undoMask names (WXML_WIDTH |
// WXML_HEIGHT gives the size back). Both or neither: one that cannot be
// written (a text memory cut short among them) refuses the whole change
// (Inspector_refuseChange) and answers 0.
int32_t PropertyPanel_WriteAttributeChange(WINDOW* window, const string* name, const watchedstring* chosen,
                                           const watchedstring* current, uint32_t undoMask, string* doText,
                                           string* undoText);
int32_t PropertyCallback_SetChoiceAttribute(PropertyBinding* binding, WINDOW* panel, uint32_t message,
                                            uint32_t id, WINDOW* sender, intptr_t value, string* doText,
                                            string* undoText);

// ---------------------------------------------------------------------------
// What the plug-in provides (a struct of function pointers plus a user
// value, set before use). Left empty, the pages use their own forms: the
// status colours 0x7F2C2C (error), 0x18187E (constant), 0; the variable's
// element with its expression replaced, inside the owner's window path.

struct PropertyPanelServices {
  void* user = nullptr;
  uint32_t (*statusColour)(void* user, const Parser_Code* code) = nullptr;
  void (*setExpressionText)(void* user, string* doText, string* undoText, RuntimeExpression* variable,
                            const char* text) = nullptr;
};
PropertyPanelServices& PropertyPanel_Services();

// ---------------------------------------------------------------------------
// Reaching the pages of a kind.

typedef int32_t (*PropertyPageFunction)(WINDOW* host, EditorItem* item, int32_t create);

struct PropertyKind {
  const char* panels;  // the kind's panel set name (EditorObject's panels)
  PropertyPageFunction behavior;
  PropertyPageFunction properties;
  // The tables the two functions run (pages of own code still have one,
  // with their hooks), for tests that check every binding.
  const PropertyPage* behaviorTable;
  const PropertyPage* propertiesTable;
};

// The kind of that panel set name, or null.
const PropertyKind* PropertyKinds_Find(const char* panels);
// The editor's fillPanel service: "Behavior" calls the kind's behaviour
// page, every other page name its properties page. 0 for an unknown kind.
int32_t PropertyKinds_FillPanel(void* user, const char* panels, int32_t behavior, WINDOW* host, EditorItem* item,
                                int32_t create);
// Installs PropertyKinds_FillPanel as the editor's fillPanel service.
void PropertyKinds_Install();

// The page functions and tables of every kind.
#define PROPERTY_PAGE_FUNCTIONS(Kind)                                                     \
  int32_t Kind##_UpdateBehaviorPanel(WINDOW* host, EditorItem* item, int32_t create);   \
  int32_t Kind##_UpdatePropertiesPanel(WINDOW* host, EditorItem* item, int32_t create); \
  extern const PropertyPage Kind##_BehaviorTable;                                       \
  extern const PropertyPage Kind##_PropertiesTable;
PROPERTY_PAGE_FUNCTIONS(Breakpoint)
PROPERTY_PAGE_FUNCTIONS(Canvas)
PROPERTY_PAGE_FUNCTIONS(Container)
PROPERTY_PAGE_FUNCTIONS(CustomButton)
PROPERTY_PAGE_FUNCTIONS(Fader)
PROPERTY_PAGE_FUNCTIONS(Gesture)
PROPERTY_PAGE_FUNCTIONS(Leds)
PROPERTY_PAGE_FUNCTIONS(OrvexMenu)
PROPERTY_PAGE_FUNCTIONS(MackieDisplay)
PROPERTY_PAGE_FUNCTIONS(Monitor)
PROPERTY_PAGE_FUNCTIONS(Multiball)
PROPERTY_PAGE_FUNCTIONS(Pads)
PROPERTY_PAGE_FUNCTIONS(Range)
PROPERTY_PAGE_FUNCTIONS(RingArea)
PROPERTY_PAGE_FUNCTIONS(SignalScope)
PROPERTY_PAGE_FUNCTIONS(Switches)
PROPERTY_PAGE_FUNCTIONS(Text)
PROPERTY_PAGE_FUNCTIONS(StepSwitch)
PROPERTY_PAGE_FUNCTIONS(StepSlider)
PROPERTY_PAGE_FUNCTIONS(Knob)
PROPERTY_PAGE_FUNCTIONS(Image)
PROPERTY_PAGE_FUNCTIONS(MultiSlider)
#undef PROPERTY_PAGE_FUNCTIONS
