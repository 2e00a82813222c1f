#include "widgets/help_texts.h"
#include "widgets/widget_testing.h"

namespace {

const char kOldestBall[] = "New cursor takes control of oldest ball";
const char kClosestBall[] = "New cursor takes control of closest ball";

// 79 entries and the null that ends the table; 24 and 25 share the texts
// of 7 and 8.
const char* const kHelp[WIDGET_HELP_COUNT + 1] = {
    "Display object name",
    "Divide object in equal steps",
    "Number of steps in the grid",
    "Number of steps in the X axis of the grid",
    "Number of steps in the Y axis of the grid",
    "Display button's outline",
    "New cursor spawns new ball",
    kOldestBall,
    kClosestBall,
    "Display ball indices",
    "Display switches indices",
    "Display pad indices",
    "Numeric expression to be displayed above object",
    "Text to be appended to displayed value",
    "Displayed decimals in value",
    "Color of the object",
    "Color of the object in On state",
    "Color of the object in Off state",
    "On : Cursors control the object until raised",
    "Off : Cursors are lost after leaving the object",
    "Skip new cursors",
    "Average position of cursors",
    "Forget old cursors",
    "Ignore cursors outside of fader cap",
    kOldestBall,
    kClosestBall,
    "Instant jump to new value",
    "Interpolate towards new value",
    "Oscillate around cursors",
    "Attraction force imposed by cursors \x06(0..1)",
    "X position of attractors \x06(0..1)",
    "Y position of attractors \x06(0..1)",
    "Physics only : Tension of string \x06(0..1)",
    "Physics only : Position of equilibrium state \x06(0..1)",
    "Physics only : Position of minimum equilibrium state \x06(0..1)",
    "Physics only : Position of maximum equilibrium state \x06(0..1)",
    "Mass-Spring only : Friction of the environment \x06(0..1)",
    "Mass-Spring only : Speed multiplier \x06(-5..5)",
    "Attack duration in seconds",
    "Decay duration in seconds",
    "Sustain level \x06(0..1)",
    "Release duration in seconds",
    "Hold envelope state if not null",
    "Hold X axis position if not null",
    "Hold Y axis position if not null",
    "Cursor drags min and max if not null",
    "Knob controlled by polar coordinates of cursors",
    "Knob controlled by vertical coordinates of cursors",
    "Display single value by highlighting portion of leds",
    "Value to be represented by leds",
    "Balls in the object \x06(1..10)",
    "Sliders in the object \x06(1..64)",
    "\x06On : \x02"
    "Balls follow the envelope settings\n\x06Off : \x02"
    "Balls live forever",
    "Brightness of the object \x06(-2..2)",
    "Number of rows in the object",
    "Number of columns in the object",
    "Allow contiguous switch activation from cursor move",
    "Restrict enable switches count to 1",
    "See-through object",
    "Midi input to listen for control surface messages",
    "Emulate control surface LCD screen",
    "Display timecode",
    "Display current control surface assignement mode",
    "Color of the top display line",
    "LCD display only : Color of the bottom display line",
    "Background color",
    "Foreground color",
    "Emulate string physics",
    "Horizontal left-to-right MultiSlider",
    "Horizontal left-to-right Range",
    "Hide contained objects in Project Browser",
    "Display X and Y expressions as points in 2D area",
    "Select button decoration in Off state",
    "Select button decoration in On state",
    "Set button text in On state",
    "Set button text in Off state",
    "Button behaves as a Switch",
    "Button behaves as a Pad",
    "Set text alignment",
    nullptr,
};

}  // namespace

const char* WidgetHelp_Text(int32_t index) {
  if (index < 0 || index >= WIDGET_HELP_COUNT) return nullptr;
  return kHelp[index];
}

int32_t WidgetHelp_Runs(int32_t index, void (*run)(const WidgetHelpRun* run, void* user), void* user) {
  const char* text = WidgetHelp_Text(index);
  if (!text) return 0;
  int32_t runs = 0;
  WidgetHelpRun current{0, 0, text, 0};
  auto flush = [&]() {
    if (current.length > 0) {
      runs++;
      if (run) run(&current, user);
    }
  };
  for (const char* p = text;; p++) {
    unsigned char ch = static_cast<unsigned char>(*p);
    if (ch == 0) {
      flush();
      break;
    }
    if (ch <= 0x07 || ch == '\n') {
      flush();
      if (ch == '\n') current.line++;
      else current.colour = ch;
      current.text = p + 1;
      current.length = 0;
      continue;
    }
    current.length++;
  }
  return runs;
}
