// The OSC mapping inspector (the one child of the "OSC" dock frame) and the
// "OSC" settings page. User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/orvexplugin/mapping.h"
#include "window/window.h"

class CUSTOMMIDI;
class RuntimeExpression;

class OSCMappingInspector : public MappingInspectorWindow {
 public:
  void onCreate() override;
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;
  void showRecord(RuntimeExpression* variable, CUSTOMMIDI* output) override;
  void refreshDefaultTarget() override;

  void refresh(RuntimeExpression* variable);

  WINDOW* stack = nullptr;
};

// The "OSC" dock frame's procedure.
intptr_t Mapping_buildOscInspector(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
// Refreshes the OSC inspector (when it exists) with the variable.
void OSCMapping_showExpression(RuntimeExpression* variable);
// The "OSC" settings page's procedure.
intptr_t OrvexPlugin_oscSettingsProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

namespace mapping {
// The "OSC" dock frame's inspector, or null.
OSCMappingInspector* FindOscInspector();
}  // namespace mapping
