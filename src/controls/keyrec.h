// "KEYREC": a small field that records one key press. A click gives it the
// focus; each key press (with the style bit KEYREC_STYLE_MODIFIERS, the
// held Control, Alt and Shift keys too) becomes its key; the first key
// release gives the focus up and reports MSG_ITEM_SELECTED (id, key,
// modifiers or 0) to the parent.
//
// The class shares the tag '_WED' with "EDIT"; the KeyRec_* functions
// accept KEYREC windows only. It is not part of the control registration:
// the program that uses it registers it with KeyRec_RegisterClass.
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/label.h"

constexpr uint32_t KEYREC_STYLE_MODIFIERS = 0x1;

// Modifier flags (the codes of the modifier keys).
constexpr uint32_t KEYREC_SHIFT = 1;
constexpr uint32_t KEYREC_CONTROL = 2;
constexpr uint32_t KEYREC_ALT = 4;

struct KEYRECWINDOW : public CONTROLWINDOW {
  KEYRECWINDOW();
  int32_t key = -1;  // platform key code, -1 none
  uint32_t modifiers = 0;
  svPomelBridge::LabelView label;
};

// Adds "api/edit_corner" (normal and "@2x"), acquires it for the class and,
// when it has a bitmap, registers "KEYREC" under '_WED'. 0 with the
// last-error text naming the image when it is missing.
[[nodiscard]] int32_t KeyRec_RegisterClass();

// 1, or 0 for anything but a live KEYREC.
int32_t KeyRec_SetKey(WINDOW* window, int32_t key);
int32_t KeyRec_SetModifiers(WINDOW* window, uint32_t modifiers);
int32_t KeyRec_SetStyle(WINDOW* window, uint32_t style);
// 0 for anything but a live KEYREC.
int32_t KeyRec_GetKey(WINDOW* window);
uint32_t KeyRec_GetModifiers(WINDOW* window);

// The text the field shows for a key, modifiers and style (at most 63
// characters): "" for a key below 0, else the modifier parts "Cmd", "Alt",
// "Sh" (style bit 0 only) joined by '-', a '-', and the key's name.
void KeyRec_Compose(int32_t key, uint32_t modifiers, uint32_t style, char* out, int32_t size);
