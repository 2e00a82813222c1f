// The help texts the widget property panels show beside attribute controls,
// looked up by a fixed index. Some carry inline colour codes: a byte
// 0x00..0x07 selects the colour of the platform's text colour table for the
// characters that follow.
#pragma once

#include <cstdint>

constexpr int32_t WIDGET_HELP_COUNT = 79;

// The text of entry index, or null outside 0..78.
const char* WidgetHelp_Text(int32_t index);

// One run of a help text: characters of one colour on one line.
struct WidgetHelpRun {
  int32_t line;    // 0 for the first line
  int32_t colour;  // index in the text colour table; 0 until a code sets one
  const char* text;
  int32_t length;
};

// Splits entry index into runs by line break and colour code, calling run
// for each non-empty run in order; the number of runs (0 for an unknown
// index). No allocation.
int32_t WidgetHelp_Runs(int32_t index, void (*run)(const WidgetHelpRun* run, void* user), void* user);
