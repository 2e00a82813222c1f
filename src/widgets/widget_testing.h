// Test-only seam of the widget classes: where built-in images are looked up.
#pragma once

#include <cstdint>

struct Bitmap;
struct WidgetGraphicsCache;

struct WidgetImageSeam {
  // The record of that name, or null to make the image missing.
  Bitmap* (*find)(void* user, const char* name) = nullptr;
  void* user = nullptr;
};

// Installs the seam (null restores the built-in table).
void Widget_SetImageSeam(const WidgetImageSeam* seam);

// True once the class is registered (all of its images were found; the
// step sequencer's per kind of sequencer).
bool Breakpoint_IsRegistered();
bool Container_IsRegistered();
bool CustomButton_IsRegistered();
bool Fader_IsRegistered();
bool Image_IsRegistered();
bool Knob_IsRegistered();
bool Leds_IsRegistered();
bool Monitor_IsRegistered();
bool Multiball_IsRegistered();
bool MultiSlider_IsRegistered();
bool OrvexMenu_IsRegistered();
bool Pads_IsRegistered();
bool Range_IsRegistered();
bool RingArea_IsRegistered();
bool SignalScope_IsRegistered();
bool StepSequencer_IsRegistered(int32_t type);
bool SurfaceLCD_IsRegistered();
bool Switches_IsRegistered();
bool Text_IsRegistered();

// The image sizes the classes measured: the breakpoint's point and the
// multiball's ball button (width x height).
void Breakpoint_PointSize(int32_t* w, int32_t* h);
void Multiball_ButtonSize(int32_t* w, int32_t* h);

// The graphics caches of the knob and the ring area (entries per diameter,
// skin style), and what a cache holds: pixel bytes and entries.
WidgetGraphicsCache* Knob_Cache();
WidgetGraphicsCache* RingArea_Cache();
uint64_t WidgetCache_Bytes(const WidgetGraphicsCache* cache);
int32_t WidgetCache_Count(const WidgetGraphicsCache* cache);

// The knob's gap half-angle and its sweep.
float Knob_GapAngle();
float Knob_Sweep();

// The image a custom button pictogram index draws with at a size (the 64
// version when large) and its mirror flags; false for index 0 and indexes
// out of range.
struct CustomButtonPictogram {
  const char* word;
  uint32_t mirror;
};
bool CustomButton_Pictogram(int32_t index, CustomButtonPictogram* out);

// Free records of the step sequencers' shared event pool.
int32_t StepSequencer_FreeEvents();

// One run of a help text: characters of one colour on one line.
struct WidgetHelpRun {
  int32_t line;    // 0 for the first line
  int32_t colour;  // index in the text colour table; 0 until a code sets one
  const char* text;
  int32_t length;
};
// Splits help entry index into runs by line break and colour code, calling
// run for each non-empty run in order; the number of runs (0 for an unknown
// index). No allocation.
int32_t WidgetHelp_Runs(int32_t index, void (*run)(const WidgetHelpRun* run, void* user), void* user);
