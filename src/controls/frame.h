// "FRAME": the framed window of both programs (main windows, dialogs, the
// message box). A title bar with its text and up to three icons (close,
// reduce, enlarge), a body, an optional border and resize grip; it moves
// when dragged by its title, resizes from its grip with edge snapping,
// maximises and restores, and turns Return, Escape and Tab into dialog
// actions (MSG_BUTTON_PUSHED to itself with a = 1 or 2). Its close icon
// sends MSG_CLOSE to the frame itself.
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/label.h"

constexpr uint32_t FRAME_STYLE_TITLE = 0x1;
constexpr uint32_t FRAME_STYLE_BLACK_BODY = 0x2;
constexpr uint32_t FRAME_STYLE_MOVE_BY_TITLE = 0x4;
constexpr uint32_t FRAME_STYLE_RESIZABLE = 0x8;
constexpr uint32_t FRAME_STYLE_MOVE_ANYWHERE = 0x10;
constexpr uint32_t FRAME_STYLE_ICONS = 0x20;
constexpr uint32_t FRAME_STYLE_KEYBOARD = 0x40;
constexpr uint32_t FRAME_STYLE_BORDER = 0x80;
constexpr uint32_t FRAME_STYLE_TOPCORNER = 0x100;
constexpr uint32_t FRAME_STYLE_TOPBORDER = 0x200;
constexpr uint32_t FRAME_STYLE_INVISIBLE = 0x400;

constexpr uint32_t FRAME_RESIZING = 0x08000000u;
constexpr uint32_t FRAME_MOVING = 0x10000000u;
constexpr uint32_t FRAME_CLOSE_HELD = 0x20000000u;
constexpr uint32_t FRAME_ENLARGE_HELD = 0x40000000u;
constexpr uint32_t FRAME_REDUCE_HELD = 0x80000000u;
constexpr uint32_t FRAME_STATE_BITS = 0xF8000000u;

struct FRAMEWINDOW : public CONTROLWINDOW {
  uint32_t background = 0;
  int32_t pressX = 0, pressY = 0;      // pointer in the frame at the press
  int32_t startA = 0, startB = 0;      // frame x, y (move) or width, height (resize)
  int32_t hovered = 0;                 // 0 none, 1 close, 2 reduce, 3 enlarge, 4 title bar
  int32_t bottomStrip = 0;             // the press was on the bottom strip
  Rect restore;
  svPomelBridge::LabelView title;
};

int32_t Frame_Register();
int32_t Frame_GetTitleHeight(WINDOW* window);
int32_t Frame_SetBackgroundColour(WINDOW* window, uint32_t colour);
int32_t Frame_SetStyle(WINDOW* window, uint32_t style);
int32_t Frame_ToggleMaximise(WINDOW* window);
// Escape's part while the frame is moved or resized by a press it
// captured: the capture goes and the frame is put back to the place or
// size it had at the press. 1 when a move or resize was ended so, 0 when
// none was under way (Escape then has its usual meaning). A dialog whose
// procedure takes Escape before the frame's own calls it first.
int32_t Frame_CancelMove(WINDOW* window);
