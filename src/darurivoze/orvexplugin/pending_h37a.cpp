// Temporary definitions of plug-in core functions until their files land.
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"

WINDOW* OrvexPlugin_Live(WINDOW* window, uint64_t serial) {
  return window && Window_IsAlive(window, serial) ? window : nullptr;
}
WINDOW* OrvexPlugin_Canvas() { return OrvexPlugin_Live(OrvexPlugin_State().canvas, OrvexPlugin_State().canvasSerial); }
int32_t OrvexPlugin_ClampDeviceSize(int32_t size) {
  return size < ORVEX_DEVICE_SIZE_MIN ? ORVEX_DEVICE_SIZE_MIN : size > ORVEX_DEVICE_SIZE_MAX ? ORVEX_DEVICE_SIZE_MAX : size;
}
int32_t OrvexPlugin_connectCommand() { return 1; }
int32_t OrvexPlugin_syncCommand() { return 1; }
int32_t OrvexPlugin_refreshKey() { return 1; }
