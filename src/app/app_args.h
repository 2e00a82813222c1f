// The program's command line: the argument buffer and table that the
// application main receives, and the renderer choice of the "-gpu=" option.
//
// Arguments keep their exact bytes (paths are opaque bytes: never narrowed,
// never converted). Every argument, "-gpu=" ones included, is copied into
// one buffer of APP_ARGUMENT_BYTES bytes, each followed by a NUL; the table
// holds at most APP_ARGUMENT_COUNT kept arguments, argument 0 the program
// path. A command line that does not fit is refused as a whole with a
// message: an argument is never cut or silently dropped.
#pragma once

#include <cstdint>

constexpr int32_t APP_ARGUMENT_BYTES = 16384;
constexpr int32_t APP_ARGUMENT_COUNT = 256;

// Renderer choices.
constexpr int32_t APP_RENDERER_OPENGL = 0;
constexpr int32_t APP_RENDERER_DIRECTX = 1;  // the default

struct AppArguments {
  char text[APP_ARGUMENT_BYTES];
  // The kept arguments; the entry after the last is null.
  char* table[APP_ARGUMENT_COUNT + 1];
  int32_t count;     // kept arguments (every "-gpu=" argument left out)
  int32_t renderer;  // APP_RENDERER_*
};

// Fills *out from argc / argv. An argument whose first five characters are
// "-gpu=" (without regard to case) is not kept; its value "directx" or
// "opengl" (without regard to case) selects the renderer, any other value
// changes nothing, and the last recognised value wins. 1, or 0 with the
// last-error text naming the limit when the arguments need more than the
// buffer or more kept arguments than the table holds (or argv is missing).
[[nodiscard]] int32_t App_ParseArguments(int32_t argc, char* const* argv, AppArguments* out);
