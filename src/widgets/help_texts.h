// The help texts the widget property panels show beside attribute controls,
// looked up by a fixed index. Some carry inline colour codes: a byte
// 0x00..0x07 selects the colour of the platform's text colour table for the
// characters that follow.
#pragma once

#include <cstdint>

constexpr int32_t WIDGET_HELP_COUNT = 79;

// The text of entry index, or null outside 0..78.
const char* WidgetHelp_Text(int32_t index);

