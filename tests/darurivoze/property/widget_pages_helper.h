// Test support for the widget pages of Multiball, Pads, Range, RingArea,
// SignalScope, Switches, Text, the step sequencers, Knob, Image and
// MultiSlider: a table of edits (control, input -> DO attribute, UNDO
// attribute, the widget's state, the saved project; undo restores the
// project byte for byte, redo the edit), the check of every bound attribute
// and variable against the widget class, and row visibility.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/button.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"

namespace widgetpages {

enum InputKind { kType, kCheck, kUncheck, kChoose, kChooseText };

struct Edit {
  const char* className;
  std::string attributes;  // of the widget made for this edit
  int32_t panel;           // proptest::kBehavior or kProperties
  const char* id;          // four characters
  InputKind input;
  std::string text;        // typed text or chosen item's text
  intptr_t data = 0;       // chosen item's data
  std::string doPart;      // in the DO text (and, for attributes, the saved project)
  std::string undoPart;    // in the UNDO text
  // The widget afterwards: an attribute ("name") or a variable ("$name")
  // and its value.
  const char* state = nullptr;
  std::string value;
};

class WidgetPagesTest : public proptest::PropertyTest {
 protected:
  // Runs each edit on a widget of its own; failures name the edit.
  void RunEdits(const std::vector<Edit>& edits);
  // Every bound control of the kind's two pages edits an attribute the
  // class declares with a compatible kind and range, or a declared
  // variable; rows hidden for this widget may name what it lacks but are
  // then not bound to it.
  void CheckBindings(WINDOW* widget);
  // The row of that name (FNV-1a) is shown on the widget's page.
  bool RowShown(WINDOW* widget, int32_t panel, const char* rowName);
  // The control's tooltip text.
  static std::string Hint(WINDOW* control);
  WINDOW* Ctl(WINDOW* widget, int32_t panel, const char* id) { return Control(widget, panel, PropertyId4(id)); }
  static uint32_t PropertyId4(const char* id);

  // Project images (a 2 x 2 PNG each), changed without an action.
  void AddImage(const char* name);
  void RenameImage(const char* name, const char* newName);
  void RemoveImage(const char* name);
  // A combo's item texts in order, and its current item's text.
  static std::vector<std::string> Items(WINDOW* combo);
  static std::string Current(WINDOW* combo);
  // An attribute ("name") or a variable's expression ("$name").
  static std::string StateOf(WINDOW* widget, const char* state);
};

}  // namespace widgetpages
