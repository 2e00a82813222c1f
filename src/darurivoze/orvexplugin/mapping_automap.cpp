// Automatic mapping: the search for a free run of note or controller
// numbers in the runtime's MIDI mapping table, and "AutoMap Expression".
#include <algorithm>

#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "runtime/expression.h"
#include "runtime/routing.h"
#include "runtime/runtime.h"

namespace {

// The slot of kind K (0x80..0xB0), channel c and number n in a table of
// 8192 flags: four kinds of 16 channels of 128 numbers.
inline int32_t Slot(int32_t kind, int32_t channel, int32_t number) {
  return ((kind - 0x80) >> 4) * 2048 + channel * 128 + number;
}

// Free: nobody listens, or the variable alone does (its own old mapping
// does not block it), and the run being built has not given it away.
bool Usable(ControllerRuntime* runtime, RuntimeExpression* v, int32_t kind, int32_t channel, int32_t number,
            const uint8_t* taken) {
  if (taken && taken[Slot(kind, channel, number)]) return false;
  const int32_t head = MidiIndex_Head(kind + channel, number);
  if (head < 0) return false;
  const MidiInputRecord* first = runtime->midiInputs[head].first;
  if (!first) return true;
  return first->listener == v && first->next == nullptr;
}

}  // namespace

int32_t Mapping_findFreeMidiRange(RuntimeExpression* v, int32_t kind, int32_t statusPair[2], int32_t numberPair[2],
                                  const uint8_t* taken) {
  if (!v || !statusPair || !numberPair) return 0;
  const int32_t k = kind & 0xF0;
  if (k != 0x90 && k != 0xB0) return 0;
  ControllerRuntime* runtime = mapping::Runtime();
  if (!runtime || !mapping::OwnerOfExpression(v)) return 0;
  // A variable without values still needs one number.
  const int32_t length = std::max(1, v->count());
  if (length > 128) return 0;
  for (int32_t c = 0; c < 16; c++) {
    int32_t start = 0;
    for (int32_t n = 0; n < 128; n++) {
      if (!Usable(runtime, v, k, c, n, taken)) {
        start = n + 1;
        continue;
      }
      if (n - start + 1 >= length) {
        statusPair[0] = statusPair[1] = k + c;
        numberPair[0] = start;
        numberPair[1] = n;
        return 1;
      }
    }
  }
  return 0;
}

int32_t Mapping_autoMapExpression(RuntimeExpression* v) {
  if (!v || !mapping::OwnerOfExpression(v)) return 0;
  const int32_t* words = OrvexPlugin_State().automap;
  mapping::ClearTexts();
  int32_t pair[2] = {0, 0};
  int32_t numbers[2] = {0, 0};
  if (!Mapping_findFreeMidiRange(v, words[2], pair, numbers, nullptr)) return 0;
  string* d = mapping::DoText();
  string* u = mapping::UndoText();
  Mapping_setExpressionMidiTarget(d, u, v, words[1]);
  Mapping_setExpressionMidiMessage(d, u, v, pair[0], pair[1], numbers, 2);
  if (d->length == 0) return 0;
  mapping::RunAction("AutoMap Expression");
  return 1;
}
