// The calling thread's last-error text for a test's checks and messages:
// "" when none is set, so a check that expected a reason fails with what it
// saw instead of the test crashing on a null text.
#pragma once

#include "platform/error.h"
#include "platform/strings.h"

inline const char* LastErrorText() {
  const string* text = Error_Get();
  return text ? text->c_str() : "";
}
