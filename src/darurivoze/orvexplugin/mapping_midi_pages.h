// The two pages of the MIDI mapping inspector: the variable's and the MIDI
// output's. User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/orvexplugin/mapping.h"
#include "window/window.h"

class CUSTOMMIDI;
class RuntimeExpression;

class ExpressionMIDIMappingInspector : public MappingInspectorWindow {
 public:
  void onCreate() override;
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;

  void refresh(RuntimeExpression* variable);

  int32_t rowsHeight = 0;
};

class CustomMIDIMappingInspector : public MappingInspectorWindow {
 public:
  void onCreate() override;
  intptr_t onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) override;

  void refresh(CUSTOMMIDI* output);

  int32_t rowsHeight = 0;
};

// The automatic-mapping control of the variable's page (a button pushed
// with this identifier runs "AutoMap Expression").
constexpr uint32_t MIDIMAP_AUTOMAP = 0x6175746Du;  // 'autm'

// Scale of a message's width: a stored 14-bit value shown, a typed value
// stored.
int32_t Mapping_scaleShift(int32_t status);
int32_t Mapping_scaleShown(int32_t status, int32_t stored);
int32_t Mapping_scaleStored(int32_t status, int32_t typed);
