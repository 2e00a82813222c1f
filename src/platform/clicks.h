// The classifier of left-button presses into single, double and triple
// clicks, fed by the native layer with the time and position of each press.
//
// Two rules stack. A press that follows the first press of a pair within
// the double-click time, inside a small rectangle around it, is a double
// click and closes the pair; any other press opens a new pair. On top of
// that, a press that would be single but lies exactly where the previous
// left click was (single, double or triple) and within the double-click
// time of it is a triple click. So three quick presses at one spot give
// single, double, triple, and a fourth gives double again.
//
// Times are milliseconds of a wrapping 32-bit counter, compared by unsigned
// subtraction; positions are logical desktop units. Pure record and
// function: the caller owns the record and injects the times.
#pragma once

#include <cstdint>

constexpr int32_t CLICK_SINGLE = 1;
constexpr int32_t CLICK_DOUBLE = 2;
constexpr int32_t CLICK_TRIPLE = 3;

struct ClickClassifier {
  // Settings.
  uint32_t doubleClickTime = 500;  // ms; a second press must come sooner
  int32_t doubleClickWidth = 4;    // the rectangle centred on the pair's
  int32_t doubleClickHeight = 4;   // first press that the second must hit

  // The open pair: its first press.
  int32_t pairOpen = 0;
  uint32_t pairTime = 0;
  int32_t pairX = 0;
  int32_t pairY = 0;

  // The last left click of any kind.
  int32_t hasLastClick = 0;
  uint32_t lastTime = 0;
  int32_t lastX = 0;
  int32_t lastY = 0;
};

// Classifies a left-button press at time now (ms) and (x, y): CLICK_SINGLE,
// CLICK_DOUBLE or CLICK_TRIPLE. The press becomes the last click.
int32_t Click_Classify(ClickClassifier* classifier, uint32_t now, int32_t x, int32_t y);

// Another button was pressed: the open pair is closed, so the next left
// press cannot be its second click.
void Click_OtherButton(ClickClassifier* classifier);
