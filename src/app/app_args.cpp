// The command line of the program entry.
#include "app/app_args.h"

#include <cstring>

#include "platform/error.h"
#include "platform/strings.h"

namespace {

constexpr char kGpuOption[] = "-gpu=";
constexpr int32_t kGpuOptionLength = 5;

}  // namespace

int32_t App_ParseArguments(int32_t argc, char* const* argv, AppArguments* out) {
  if (!out) return Error_Set("Invalid Arguments");
  out->count = 0;
  out->renderer = APP_RENDERER_DIRECTX;
  out->table[0] = nullptr;
  if (argc < 1 || !argv) return Error_Set("Invalid Arguments");

  // Checked as a whole first, so a refused command line leaves nothing half
  // copied behind.
  size_t bytes = 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < argc; ++i) {
    const char* argument = argv[i] ? argv[i] : "";
    bytes += std::strlen(argument) + 1;
    if (String_CompareNoCaseN(argument, kGpuOption, kGpuOptionLength) != 0) ++kept;
  }
  if (bytes > size_t(APP_ARGUMENT_BYTES)) {
    return Error_Set("The command line is too long: its arguments need %zu bytes, at most %d are allowed",
                     bytes, APP_ARGUMENT_BYTES);
  }
  if (kept > APP_ARGUMENT_COUNT) {
    return Error_Set("Too many command-line arguments: %d, at most %d are allowed", kept,
                     APP_ARGUMENT_COUNT);
  }

  char* end = out->text;
  for (int32_t i = 0; i < argc; ++i) {
    const char* argument = argv[i] ? argv[i] : "";
    size_t length = std::strlen(argument);
    std::memcpy(end, argument, length + 1);
    if (String_CompareNoCaseN(argument, kGpuOption, kGpuOptionLength) != 0) {
      out->table[out->count++] = end;
    } else {
      const char* value = argument + kGpuOptionLength;
      if (String_CompareNoCase(value, "directx") == 0) out->renderer = APP_RENDERER_DIRECTX;
      if (String_CompareNoCase(value, "opengl") == 0) out->renderer = APP_RENDERER_OPENGL;
    }
    end += length + 1;
  }
  out->table[out->count] = nullptr;
  return 1;
}
