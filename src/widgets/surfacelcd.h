// The control-surface display: what a DAW sends to a control surface on one
// of the runtime's MIDI targets, shown as the two-line LCD, the ten-digit
// time code or the two-character assignment display. In the editor it
// shows fixed sample texts. It takes no touches.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/object.h"
#include "runtime/port_targets.h"
#include "widgets/widget.h"

enum {
  SURFACELCD_LCD = 0,
  SURFACELCD_TIMECODE = 1,
  SURFACELCD_ASSIGNMENT = 2,
};

constexpr int32_t SURFACELCD_LINE = 56;

class MACKIEDISPLAY : public OBJECT {
 public:
  int32_t colors[2] = {0x0D343F, 0x185A6D};
  uint32_t drawColors[2] = {0x0D343F, 0x185A6D};
  int32_t target = 0;
  int32_t display = SURFACELCD_LCD;
  cstring<256> shown;
  svPomelBridge::LabelView line1;
  svPomelBridge::LabelView line2;
  svPomelBridge::LabelView segments;
  // In the list of the shown target's display: a change of the display
  // wakes the step (see Widget_AtRest).
  class Watcher : public SurfaceDisplayWatcher {
   public:
    MACKIEDISPLAY* owner = nullptr;
    void onChange() override;
  };
  Watcher watcher;
  uint8_t resting = 0;

  MACKIEDISPLAY();
  ~MACKIEDISPLAY() override;
};

void SurfaceLCD_RegisterClass();
intptr_t SurfaceLCD_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void SurfaceLCD_Draw(WINDOW* window, int32_t width, int32_t height);
void SurfaceLCD_Process(WINDOW* window);
// Appends the characters of segment codes: above 0x40 the code less 0x40
// and a decimal point; codes below 0x20 show as 0x40..0x5F.
void SurfaceLCD_AppendSegments(string* out, const char* codes, int32_t count);
