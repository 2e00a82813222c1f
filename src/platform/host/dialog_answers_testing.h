// Test-only control of the dialog answer queue (host/dialog_answers.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/dialog_answers.h"

// Switches the queue on (or off) and empties it and its records.
void DialogAnswers_Enable(int32_t on);

// Queues the answer to the next dialog of that kind.
void DialogAnswers_Push(int32_t kind, int32_t result, const std::vector<std::string>& texts = {});

// Dialogs that found no answer for their kind since DialogAnswers_Enable.
int32_t DialogAnswers_Unexpected();
// Answers still queued.
int32_t DialogAnswers_Pending();

// The requests seen, in order (texts copied; a null text becomes "").
struct DialogSeen {
  int32_t kind;
  std::string title;
  std::string text;
  std::string filter;
  int32_t multiple;
};
const std::vector<DialogSeen>& DialogAnswers_Seen();
