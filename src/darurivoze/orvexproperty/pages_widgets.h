// Helpers shared by the widget pages of pages_*.cpp: class tests, the
// predicates their rows show by, and the row forms these pages add to the
// table format (the text-area row, a combo that writes one bit of a word,
// an integer combo bound only where the class declares its attribute).
#pragma once

#include <cstdint>

#include "darurivoze/orvexproperty/property_panel.h"

// The window is a live widget of that class (class names compare without
// regard to case).
bool PropertyWidget_IsClass(WINDOW* object, const char* className);
// The object's class declares an attribute of that name.
bool PropertyWidget_HasAttribute(WINDOW* object, const char* name);

// The data of the item a combo change chose: the item the change reports
// when it is one of the sender's items or the originating panel's, else
// the sender's current item. False when there is none.
bool PropertyWidget_ChosenData(WINDOW* sender, intptr_t reported, intptr_t* data);

// A combo bound to one bit of an attribute word: choosing an item of data
// non-zero writes `name` as that bit alone, zero writes 0; the UNDO text
// holds the bit alone as well. Other bits of the word are never written, so
// a word a script left with more bits set is read back the same way by the
// widget. The binding's argument is the bit.
int32_t PropertyCallback_SetFlagChoice(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                                       WINDOW* sender, intptr_t value, string* doText, string* undoText);
// An integer combo whose attribute not every class of the page declares:
// it writes only to objects whose class has the attribute. The binding's
// argument packs the range: minimum in the low 16 bits, maximum in the
// high 16 bits (both 0 to 32767).
int32_t PropertyCallback_SetDeclaredInteger(PropertyBinding* binding, WINDOW* panel, uint32_t message,
                                            uint32_t id, WINDOW* sender, intptr_t value, string* doText,
                                            string* undoText);
constexpr intptr_t PropertyRange(int32_t minimum, int32_t maximum) {
  return intptr_t((uint32_t(maximum) << 16) | (uint32_t(minimum) & 0xFFFFu));
}

// A resource combo whose choice may change the widget's size (an image
// shown at its natural size): as the shared choice callback (the chosen
// image's name as DO, the current name as UNDO; the "(empty)" and
// "(not found)" items write nothing), with the widget's width and height
// as they are in the UNDO text, so an undo gives back the size too.
int32_t PropertyCallback_SetImageKeepingSize(PropertyBinding* binding, WINDOW* panel, uint32_t message, uint32_t id,
                                             WINDOW* sender, intptr_t value, string* doText, string* undoText);
// Refills a resource combo bound by its own callback and selects by the
// attribute's current text.
void PropertyWidget_RefreshResource(WINDOW* host, uint32_t id, WINDOW* object, const char* attribute);

// Selects the combo's item whose data is the value; nothing when none.
void PropertyWidget_SelectData(WINDOW* combo, intptr_t value);

template <int N>
constexpr int32_t PropertyRowCount(const PropertyRow (&)[N]) {
  return N;
}
