// Own code of the pages that are not only tables: the Gesture pages
// (controls placed one by one), the OrvexMenu items editor, and the rule
// that keeps a control's enabled state while the inspector enables every
// control of a page it has just built.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/editor_inspector.h"
#include "platform/strings.h"
#include "window/window.h"

class ORVEXMENU;

// ---------------------------------------------------------------------------
// Enabling rules. A rule answers whether a control is to be enabled, from
// the edited object as it is now. The control's state follows the rule when
// it is installed, at every page refresh, before the control is painted and
// when input reaches it, so the inspector's pass that enables every control
// of a freshly built page never leaves it editable against its rule.

typedef int32_t (*PagesEnablePredicate)(WINDOW* control);

struct PagesEnableRule {
  PagesEnablePredicate enabled;
};

// Installs the rule (a constant that outlives the control) and applies it.
void PagesEnabling_Install(WINDOW* control, const PagesEnableRule* rule);
// Applies the control's rule now; nothing for a control without one.
void PagesEnabling_Apply(WINDOW* control);

// ---------------------------------------------------------------------------
// Gesture.

// A decimal number with an optional sign ("-1.5", "+2", ".5", "3e2");
// blanks before it and text after it are ignored. 0 when the text holds no
// number; an overflow gives the largest finite value of its sign, an
// underflow 0.
[[nodiscard]] int32_t GesturePanel_ParseNumber(const char* text, double* out);

// ---------------------------------------------------------------------------
// The OrvexMenu items editor.

// The most characters of one item and of the whole list.
constexpr int32_t MENU_ITEM_MAX = 31;
constexpr int32_t MENU_CONTENT_MAX = 1023;

// Appends the item as the widget's list reader will read it back: as it
// is, or between double quotes (single quotes when it holds a double
// quote) when it holds a comma, begins with a quote or begins with a
// blank. 0 (nothing appended) for an empty item, an item over 31
// characters or one that no quoting can carry, and 0 with the last-error
// text when memory is short.
int32_t MenuItems_AppendItem(string* out, const char* item);
// The items joined by commas, each as MenuItems_AppendItem writes it; 0
// with the last-error text when an item is refused, the list would be over
// 1023 characters or memory is short.
int32_t MenuItems_Join(const char* const* items, int32_t count, string* out);
// The menu's current items (what a script may have set), joined.
int32_t MenuItems_CurrentContent(ORVEXMENU* menu, string* out);

// The 0-based position of the row in the list, or -1.
struct LISTROW;
int32_t MenuItems_IndexOf(WINDOW* list, LISTROW* row);
// `content="..."` with the menu's items in list order, the texts of rows A
// and B of the panel's item list exchanged; 0 (and the last-error text)
// when a row is not one of the list's items or the list cannot be written.
int32_t MenuItems_JoinContent(WINDOW* panel, WINDOW* menu, LISTROW* rowA, LISTROW* rowB, string* out);

int32_t MenuItems_OnAdd(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id, WINDOW* sender,
                        intptr_t value, string* doText, string* undoText);
int32_t MenuItems_OnDelete(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                           WINDOW* sender, intptr_t value, string* doText, string* undoText);
int32_t MenuItems_OnMoveUp(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                           WINDOW* sender, intptr_t value, string* doText, string* undoText);
int32_t MenuItems_OnMoveDown(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                             WINDOW* sender, intptr_t value, string* doText, string* undoText);
int32_t MenuItems_OnRename(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                           WINDOW* sender, intptr_t value, string* doText, string* undoText);
int32_t MenuItems_OnSelect(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                           WINDOW* sender, intptr_t value, string* doText, string* undoText);

// Enabling rules of the four buttons: a row is selected; it has a row
// before it; it has a row after it; the menu has fewer than 32 items.
int32_t MenuItems_CanDelete(WINDOW* control);
int32_t MenuItems_CanMoveUp(WINDOW* control);
int32_t MenuItems_CanMoveDown(WINDOW* control);
int32_t MenuItems_CanAdd(WINDOW* control);

// The selected index a change asked for, applied at the next refresh of
// the menu's page when the change was accepted (the menu then holds the
// list the change wrote); dropped otherwise.
void MenuItems_ApplyPendingSelection(WINDOW* menu);
