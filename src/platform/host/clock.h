// The application clock, the millisecond and microsecond counters, and sleeps.
//
// Every clock reads one time source: microseconds of CLOCK_MONOTONIC, or a
// source that a test installs. The conversion is exact (whole seconds times
// 1000000 plus nanoseconds / 1000) and never overflows.
//
// The application clock counts seconds from a start stamp. The stamp is set
// at start-up (Clock_Start), moved by Clock_SetSeconds / Clock_Microseconds,
// and moved to "now" once the clock has run for 24 hours, so the f32 seconds
// keep a resolution better than 8 ms. The stamp is atomic: the daemon's
// worker threads read the clocks while the user-interface thread moves it.
#pragma once

#include <cstdint>

// A time source: microseconds of a monotonic clock.
typedef int64_t (*ClockTimeSource)(void);

// Microseconds of CLOCK_MONOTONIC (the default time source).
int64_t Clock_MonotonicMicroseconds();

// Sets the start stamp to the current time (program start-up).
void Clock_Start();

// Seconds since the start stamp. When 24 hours or more have passed, the
// stamp moves to the current time and 0.0 is returned: the application clock
// restarts from 0 once a day. Before the stamp (a stamp moved into the
// future) the result is negative.
float Clock_Seconds();

// Moves the start stamp so that Clock_Seconds reads `seconds` now:
// stamp = now - trunc(seconds * 1000000), saturating (NaN counts as 0).
void Clock_SetSeconds(float seconds);

// The same as Clock_SetSeconds; answers the new start stamp in microseconds.
int64_t Clock_Microseconds(float seconds);

// Counter time in milliseconds (microseconds / 1000, low 32 bits): an
// absolute clock for intervals taken by unsigned subtraction.
uint32_t Clock_Milliseconds();

// Counter time in microseconds, absolute.
int64_t Clock_CounterMicroseconds();

// Sleeps the calling thread for ms milliseconds (0 yields the processor).
// nanosleep already sleeps at sub-millisecond resolution, so there is no
// timer resolution to raise; an interrupted sleep goes on for the rest.
void Os_Sleep(uint32_t ms);
