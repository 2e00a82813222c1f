// The constant tables that describe the Behavior and Properties pages of
// the widget kinds. One interpreter (property_panel.cpp) builds a page from
// its table, binds every control to what it edits and refreshes the
// controls from the object after each action.
//
// A page is a list of rows laid out in a vertical stack; every row is as
// high as the page's row height H (the builder font's line height + 8)
// unless it says otherwise. A row is either one control placed directly in
// the vertical stack (checkbox rows, lists, separators) or a nested
// horizontal stack of up to five cells (labelled rows, grid rows,
// decoration rows, button rows). Each cell is one control with its
// identifier, caption, binding, choices, tooltip, background and width.
//
// Tables are built at compile time with the Row_* and Cell_* helpers below,
// e.g.
//   Row_Checkbox('qcap', "Capture", Bind_Flag("capture", 1), Tip_Choice()),
//   Row_Labelled("Physics", Cell_Combo('qphy', Bind_Integer("physic", 0, 2), kPhysics, Tip_Choice())),
// and may be refined with the fluent modifiers (.visibleWhen(...), .id(...)).
#pragma once

#include <cstdint>

#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "window/window.h"

// ---------------------------------------------------------------------------
// Widths of a cell in its row.

constexpr int32_t PROPERTY_FLEX = 0;           // stretch with weight 1
constexpr int32_t PROPERTY_WIDTH_LABEL = -1;   // the page's label column W
constexpr int32_t PROPERTY_WIDTH_SQUARE = -2;  // the row height H (square swatches)
constexpr int32_t PROPERTY_WIDTH_AXIS = -3;    // the larger of "X:" and "Y:"
// Any positive width is a fixed size in pixels.

// Maximum lengths of a text field.
constexpr int32_t PROPERTY_LENGTH_NONE = 0;
constexpr int32_t PROPERTY_LENGTH_CAPACITY = -1;  // the bound text's capacity less 1

// Reserved tooltip help index: none.
constexpr int16_t PROPERTY_NO_HELP = -1;

// Identifiers made of four characters, the first in the top byte.
constexpr uint32_t PropertyId(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t PROPERTY_FONT_SIZE_ID = 16384;
constexpr uint32_t PROPERTY_ALIGNMENT_ID = 32768;

// ---------------------------------------------------------------------------
// Controls.

enum PropertyControl : uint8_t {
  PCTL_NONE = 0,
  PCTL_STATIC,     // a label (identifier 0 unless the table gives one)
  PCTL_CHECKBOX,   // caption; optional images in place of the box
  PCTL_TEXTFIELD,  // single-line field
  PCTL_TEXTAREA,   // multi-line text area (font size 12)
  PCTL_COMBO,      // choices from the table, a resource list, alignment or decorations
  PCTL_COLOUR,     // colour swatch (flags 3)
  PCTL_BUTTON,     // caption or images
  PCTL_LIST,       // "LIST"
  PCTL_BLANK,      // empty space
};

// What a cell's control edits.
enum PropertyBindKind : uint8_t {
  PBIND_NONE = 0,
  PBIND_FLAG,         // attribute word, mask: Inspector_bindFlag (checkbox or combo)
  PBIND_INTEGER,      // attribute values, index of count, range: Inspector_bindInteger
  PBIND_FLOAT,        // Inspector_bindFloat
  PBIND_TEXT,         // text attribute: Inspector_bindText
  PBIND_COLOUR,       // colour words with live copies: Inspector_bindOption
  PBIND_VARIABLE,     // an expression field on a variable: UpdateEditableExpression
  PBIND_WINDOW_FLAG,  // a bit of the window's flags: PropertyCallback_ToggleFlag
  PBIND_RESOURCE,     // an image name chosen from the project: PropertyCallback_SetChoiceAttribute
  PBIND_FONT_SIZE,    // Inspector_bindFontSize
  PBIND_ALIGNMENT,    // Inspector_bindAlignment (combo filled with the nine anchors)
  PBIND_CUSTOM,       // Inspector_bindCustom with the table's callback, name and argument
};

struct PropertyBind {
  PropertyBindKind kind = PBIND_NONE;
  const char* name = nullptr;  // attribute or variable name
  uint32_t mask = 0;           // flag bits (PBIND_FLAG, PBIND_WINDOW_FLAG)
  int32_t index = 0;           // the value this control edits
  int32_t count = 1;           // of the attribute's values
  int32_t minimum = 0, maximum = 0;
  float minimumFloat = 0.0f, maximumFloat = 0.0f;
  BindingCallback callback = nullptr;  // PBIND_CUSTOM
  intptr_t argument = 0;               // PBIND_CUSTOM: the custom argument
};

// No binding.
constexpr PropertyBind Bind_None() { return PropertyBind{}; }
// A binding of the kind on the named attribute or variable; the binders
// below fill in what their kind needs.
constexpr PropertyBind Bind_Of(PropertyBindKind kind, const char* name = nullptr) {
  PropertyBind b;
  b.kind = kind;
  b.name = name;
  return b;
}
// Value `index` of `count` values.
constexpr PropertyBind Bind_Values(PropertyBind b, int32_t index, int32_t count) {
  b.index = index;
  b.count = count;
  return b;
}
constexpr PropertyBind Bind_Flag(const char* name, uint32_t mask) {
  PropertyBind b = Bind_Of(PBIND_FLAG, name);
  b.mask = mask;
  return b;
}
constexpr PropertyBind Bind_Integer(const char* name, int32_t minimum, int32_t maximum, int32_t index = 0,
                                    int32_t count = 1) {
  PropertyBind b = Bind_Values(Bind_Of(PBIND_INTEGER, name), index, count);
  b.minimum = minimum;
  b.maximum = maximum;
  return b;
}
constexpr PropertyBind Bind_Text(const char* name) { return Bind_Of(PBIND_TEXT, name); }
constexpr PropertyBind Bind_Colour(const char* name, int32_t index = 0, int32_t count = 1) {
  return Bind_Values(Bind_Of(PBIND_COLOUR, name), index, count);
}
constexpr PropertyBind Bind_Variable(const char* name) { return Bind_Of(PBIND_VARIABLE, name); }
constexpr PropertyBind Bind_WindowFlag(uint32_t mask) {
  PropertyBind b = Bind_Of(PBIND_WINDOW_FLAG, "");
  b.mask = mask;
  return b;
}
constexpr PropertyBind Bind_Resource(const char* name) { return Bind_Of(PBIND_RESOURCE, name); }
constexpr PropertyBind Bind_FontSize() { return Bind_Of(PBIND_FONT_SIZE); }
constexpr PropertyBind Bind_Alignment() { return Bind_Of(PBIND_ALIGNMENT); }
constexpr PropertyBind Bind_Custom(const char* name, BindingCallback callback, intptr_t argument = 0) {
  PropertyBind b = Bind_Of(PBIND_CUSTOM, name);
  b.callback = callback;
  b.argument = argument;
  return b;
}

// One item of a combo: its text, its data, and optionally an icon from the
// images (e.g. "orvexplugin/icon_text") drawn with a mirror value (0 none,
// 1 left to right, 2 top to bottom).
struct PropertyChoice {
  const char* text = "";
  intptr_t data = 0;
  const char* icon = nullptr;
  int32_t mirror = 0;
};

// How a control gets its tooltip.
enum PropertyTipKind : uint8_t {
  PTIP_NONE = 0,
  PTIP_TEXT,     // the fixed text
  PTIP_HELP,     // entry `help` of PropertyHelpTexts
  PTIP_CHOICE,   // follows the state: PropertyPanel_UpdateChoiceTooltip at each refresh
  PTIP_FONT,     // PropertyPanel_FontSizeTooltip()
};

struct PropertyTip {
  PropertyTipKind kind = PTIP_NONE;
  const char* text = nullptr;
  int16_t help = PROPERTY_NO_HELP;
};

constexpr PropertyTip Tip_None() { return PropertyTip{}; }
constexpr PropertyTip Tip_Text(const char* text) { return PropertyTip{PTIP_TEXT, text, PROPERTY_NO_HELP}; }
constexpr PropertyTip Tip_Help(int16_t index) { return PropertyTip{PTIP_HELP, nullptr, index}; }
constexpr PropertyTip Tip_Choice() { return PropertyTip{PTIP_CHOICE, nullptr, PROPERTY_NO_HELP}; }
constexpr PropertyTip Tip_Font() { return PropertyTip{PTIP_FONT, nullptr, PROPERTY_NO_HELP}; }

// A predicate over the edited object window: non-zero shows the row or the
// control. Evaluated at every refresh.
typedef int32_t (*PropertyPredicate)(WINDOW* object);

// Combo contents other than the table's choices.
enum PropertyComboFill : uint8_t {
  PFILL_CHOICES = 0,  // the table's choices, unsorted
  PFILL_RESOURCES,    // PropertyPanel_FillResourceCombo (refilled at every refresh)
  PFILL_ANCHORS,      // PropertyPanel_FillAnchorCombo
};

struct PropertyCell {
  PropertyControl control = PCTL_NONE;
  uint32_t id = 0;
  const char* caption = nullptr;  // label text, checkbox or button caption
  PropertyBind bind;
  const PropertyChoice* choices = nullptr;
  int32_t choiceCount = 0;
  PropertyComboFill fill = PFILL_CHOICES;
  PropertyTip tip;
  bool hasBackground = false;
  uint32_t background = 0;  // text field background colour word
  int32_t width = PROPERTY_FLEX;
  int32_t length = PROPERTY_LENGTH_NONE;  // text field: maximum characters
  const char* images[2] = {nullptr, nullptr};  // checkbox or button images
  PropertyPredicate visible = nullptr;         // null: always shown

  constexpr PropertyCell withWidth(int32_t w) const {
    PropertyCell c = *this;
    c.width = w;
    return c;
  }
  constexpr PropertyCell withLength(int32_t n) const {
    PropertyCell c = *this;
    c.length = n;
    return c;
  }
  constexpr PropertyCell withBackground(uint32_t colour) const {
    PropertyCell c = *this;
    c.hasBackground = true;
    c.background = colour;
    return c;
  }
  constexpr PropertyCell withId(uint32_t identifier) const {
    PropertyCell c = *this;
    c.id = identifier;
    return c;
  }
  constexpr PropertyCell withImages(const char* normal, const char* pressed) const {
    PropertyCell c = *this;
    c.images[0] = normal;
    c.images[1] = pressed;
    return c;
  }
  constexpr PropertyCell visibleWhen(PropertyPredicate p) const {
    PropertyCell c = *this;
    c.visible = p;
    return c;
  }
};

template <int N>
constexpr int32_t PropertyCount(const PropertyChoice (&)[N]) {
  return N;
}

// A cell of the control with its identifier, binding and tooltip; the
// makers below add what their control needs.
constexpr PropertyCell Cell_Of(PropertyControl control, uint32_t id, PropertyBind bind = Bind_None(),
                               PropertyTip tip = Tip_None()) {
  PropertyCell c;
  c.control = control;
  c.id = id;
  c.bind = bind;
  c.tip = tip;
  return c;
}
// The control's caption (label text, checkbox or button caption).
constexpr PropertyCell Cell_Captioned(PropertyCell c, const char* caption) {
  c.caption = caption;
  return c;
}
// A combo's contents other than the table's choices.
constexpr PropertyCell Cell_Filled(PropertyCell c, PropertyComboFill fill) {
  c.fill = fill;
  return c;
}

constexpr PropertyCell Cell_Label(const char* text, int32_t width = PROPERTY_WIDTH_LABEL) {
  return Cell_Captioned(Cell_Of(PCTL_STATIC, 0), text).withWidth(width);
}
constexpr PropertyCell Cell_Checkbox(uint32_t id, const char* caption, PropertyBind bind,
                                     PropertyTip tip = Tip_None(), int32_t width = PROPERTY_WIDTH_LABEL) {
  return Cell_Captioned(Cell_Of(PCTL_CHECKBOX, id, bind, tip), caption).withWidth(width);
}
constexpr PropertyCell Cell_Field(uint32_t id, PropertyBind bind, PropertyTip tip = Tip_None(),
                                  int32_t length = PROPERTY_LENGTH_NONE) {
  return Cell_Of(PCTL_TEXTFIELD, id, bind, tip).withLength(length);
}
// An expression field on a variable, with an optional background.
constexpr PropertyCell Cell_Expression(uint32_t id, const char* variable, PropertyTip tip = Tip_None()) {
  return Cell_Field(id, Bind_Variable(variable), tip);
}
template <int N>
constexpr PropertyCell Cell_Combo(uint32_t id, PropertyBind bind, const PropertyChoice (&choices)[N],
                                  PropertyTip tip = Tip_None()) {
  PropertyCell c = Cell_Of(PCTL_COMBO, id, bind, tip);
  c.choices = choices;
  c.choiceCount = N;
  return c;
}
constexpr PropertyCell Cell_ResourceCombo(uint32_t id, const char* attribute, PropertyTip tip = Tip_None()) {
  return Cell_Filled(Cell_Of(PCTL_COMBO, id, Bind_Resource(attribute), tip), PFILL_RESOURCES);
}
constexpr PropertyCell Cell_Colour(uint32_t id, PropertyBind bind, PropertyTip tip = Tip_None()) {
  return Cell_Of(PCTL_COLOUR, id, bind, tip).withWidth(PROPERTY_WIDTH_SQUARE);
}
constexpr PropertyCell Cell_TextArea(uint32_t id, PropertyBind bind, PropertyTip tip = Tip_None(),
                                     int32_t length = PROPERTY_LENGTH_NONE) {
  return Cell_Of(PCTL_TEXTAREA, id, bind, tip).withLength(length);
}
constexpr PropertyCell Cell_Button(uint32_t id, const char* caption, PropertyBind bind,
                                   PropertyTip tip = Tip_None()) {
  return Cell_Captioned(Cell_Of(PCTL_BUTTON, id, bind, tip), caption);
}
constexpr PropertyCell Cell_List(uint32_t id, PropertyBind bind) { return Cell_Of(PCTL_LIST, id, bind); }

// ---------------------------------------------------------------------------
// Rows.

enum PropertyRowKind : uint8_t {
  PROW_DIRECT = 0,  // cells[0] placed directly in the vertical stack (spans the width)
  PROW_NESTED,      // a nested horizontal stack of the cells
  PROW_SEPARATOR,   // a line of `colour` across the stack, fixed 8
};

constexpr int32_t PROPERTY_MAX_CELLS = 5;

struct PropertyRow {
  PropertyRowKind kind = PROW_DIRECT;
  PropertyCell cells[PROPERTY_MAX_CELLS] = {};
  int32_t cellCount = 0;
  const char* rowName = nullptr;   // nested stack identifier: FNV-1a of this name (0 when none)
  // Shows or hides the row as a whole: a nested row needs a name to be
  // found again; a direct row shows or hides its control.
  PropertyPredicate visible = nullptr;
  int32_t height = 0;              // 0: the page's row height H
  int32_t spacing = 8;             // of a nested stack
  uint32_t colour = 0x282828;      // separator

  constexpr PropertyRow named(const char* name) const {
    PropertyRow r = *this;
    r.rowName = name;
    return r;
  }
  constexpr PropertyRow visibleWhen(PropertyPredicate p) const {
    PropertyRow r = *this;
    r.visible = p;
    return r;
  }
  constexpr PropertyRow withHeight(int32_t h) const {
    PropertyRow r = *this;
    r.height = h;
    return r;
  }
};

// One control placed directly in the vertical stack.
constexpr PropertyRow Row_Direct(PropertyCell cell) {
  PropertyRow r;
  r.kind = PROW_DIRECT;
  r.cells[0] = cell;
  r.cellCount = 1;
  return r;
}
// Checkbox row: a checkbox across the page.
constexpr PropertyRow Row_Checkbox(uint32_t id, const char* caption, PropertyBind bind,
                                   PropertyTip tip = Tip_None()) {
  return Row_Direct(Cell_Checkbox(id, caption, bind, tip, PROPERTY_FLEX));
}
// A nested horizontal stack of the given cells.
constexpr PropertyRow Row_Cells(PropertyCell a, PropertyCell b = PropertyCell{}, PropertyCell c = PropertyCell{},
                                PropertyCell d = PropertyCell{}, PropertyCell e = PropertyCell{}) {
  PropertyRow r;
  r.kind = PROW_NESTED;
  const PropertyCell all[PROPERTY_MAX_CELLS] = {a, b, c, d, e};
  for (const PropertyCell& cell : all) {
    if (cell.control == PCTL_NONE) break;
    r.cells[r.cellCount++] = cell;
  }
  return r;
}
// Labelled row: label (W) and a control (flex 1, a colour swatch H).
constexpr PropertyRow Row_Labelled(const char* label, PropertyCell control) {
  return Row_Cells(Cell_Label(label), control);
}
// Checkbox-labelled row: a checkbox of width W and a text field (flex 1).
constexpr PropertyRow Row_CheckLabelled(PropertyCell checkbox, PropertyCell field) {
  return Row_Cells(checkbox.withWidth(PROPERTY_WIDTH_LABEL), field);
}
// Colour row: label (W) and a swatch (H) bound to colour value index of count.
constexpr PropertyRow Row_Colour(const char* label, uint32_t id, const char* attribute, int32_t index,
                                 int32_t count, PropertyTip tip = Tip_None()) {
  return Row_Labelled(label, Cell_Colour(id, Bind_Colour(attribute, index, count), tip));
}
// Expression row: label (W) and an expression field (flex 1).
constexpr PropertyRow Row_Expression(const char* label, uint32_t id, const char* variable,
                                     PropertyTip tip = Tip_None()) {
  return Row_Labelled(label, Cell_Expression(id, variable, tip));
}
constexpr PropertyRow Row_Expression(const char* label, uint32_t id, const char* variable, PropertyTip tip,
                                     uint32_t background) {
  return Row_Labelled(label, Cell_Expression(id, variable, tip).withBackground(background));
}
// One-axis grid row: "Grid" checkbox and the steps field (1 to 33, 3 characters).
constexpr PropertyRow Row_Grid1() {
  return Row_Cells(Cell_Checkbox(PropertyId("qgro"), "Grid", Bind_Flag("grid", 1), Tip_Help(1)),
                   Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33, 0, 1), Tip_Help(2), 3));
}
// Two-axis grid row (PropertyPanel_BuildGridRow).
constexpr PropertyRow Row_Grid2() {
  return Row_Cells(Cell_Checkbox(PropertyId("qgro"), "Grid", Bind_Flag("grid", 1), Tip_Help(1)),
                   Cell_Label("X:", PROPERTY_WIDTH_AXIS),
                   Cell_Field(PropertyId("qgrv"), Bind_Integer("grid_steps", 1, 33, 0, 2), Tip_Help(3), 3),
                   Cell_Label("Y:", PROPERTY_WIDTH_AXIS),
                   Cell_Field(PropertyId("qgrw"), Bind_Integer("grid_steps", 1, 33, 1, 2), Tip_Help(4), 3));
}
// The two-axis grid row as the pages' tables hold it.
constexpr PropertyRow PropertyPanel_BuildGridRow() { return Row_Grid2(); }
// Font-size row: "Font Size" and field 16384 (2 characters).
constexpr PropertyRow Row_FontSize() {
  return Row_Labelled("Font Size", Cell_Field(PROPERTY_FONT_SIZE_ID, Bind_FontSize(), Tip_Font(), 2));
}
// Alignment row: "Alignment" and combo 32768 with the nine anchors.
constexpr PropertyRow Row_Alignment() {
  return Row_Labelled("Alignment",
                      Cell_Filled(Cell_Of(PCTL_COMBO, PROPERTY_ALIGNMENT_ID, Bind_Alignment(), Tip_Help(78)),
                                  PFILL_ANCHORS));
}
// Resource row: label (W) and a combo of the project's images.
constexpr PropertyRow Row_Resource(const char* label, uint32_t id, const char* attribute,
                                   PropertyTip tip = Tip_None()) {
  return Row_Labelled(label, Cell_ResourceCombo(id, attribute, tip));
}
constexpr PropertyRow Row_Separator(uint32_t colour = 0x282828) {
  PropertyRow r;
  r.kind = PROW_SEPARATOR;
  r.colour = colour;
  r.height = 8;
  return r;
}

// ---------------------------------------------------------------------------
// Pages.

constexpr uint32_t PAGE_EMPTY = 0x1;   // returns 1 at once: no rows, host untouched
constexpr uint32_t PAGE_PLACED = 0x2;  // builds an empty builder (content height 16), refreshes nothing

// The widget's live colour words (what it draws while a colour is dragged),
// for the colour bindings of a page.
typedef int32_t* (*PropertyLiveColours)(WINDOW* object);

// Own code around the table: build runs after the rows are built (inside
// the builder, before the content size is set), refresh after the table's
// refresh. Either may be null.
typedef void (*PropertyPageBuild)(WINDOW* host, EditorItem* item, WINDOW* object);
typedef void (*PropertyPageRefresh)(WINDOW* host, EditorItem* item, WINDOW* object);

// The label column W is as wide as the widest caption of the cells that
// stand in it (PROPERTY_WIDTH_LABEL), and never narrower than the page's
// minimumLabelWidth: pages laid out with a wider column (room for a check
// box caption beside the column) keep that width.
struct PropertyPage {
  const PropertyRow* rows = nullptr;
  int32_t rowCount = 0;
  uint32_t flags = 0;
  PropertyLiveColours live = nullptr;
  PropertyPageBuild build = nullptr;
  PropertyPageRefresh refresh = nullptr;
  int32_t minimumLabelWidth = 0;  // pixels at the builder's font size

  constexpr PropertyPage withLabelWidthAtLeast(int32_t width) const {
    PropertyPage p = *this;
    p.minimumLabelWidth = width;
    return p;
  }
};

template <int R>
constexpr PropertyPage Page_Of(const PropertyRow (&rows)[R], PropertyLiveColours live = nullptr) {
  PropertyPage p;
  p.rows = rows;
  p.rowCount = R;
  p.live = live;
  return p;
}
constexpr PropertyPage Page_Flagged(uint32_t flags) {
  PropertyPage p;
  p.flags = flags;
  return p;
}
constexpr PropertyPage Page_Empty() { return Page_Flagged(PAGE_EMPTY); }
constexpr PropertyPage Page_Placed() { return Page_Flagged(PAGE_PLACED); }
