// Enabling rules of page controls (see pages_own.h). The rule is kept as
// the control's window property "ENABLEWHEN"; the control's message and
// paint procedures are wrapped so that the rule is applied before it is
// drawn and when input reaches it. The wrappers call the class procedures,
// which the controls of the pages use.
#include "darurivoze/orvexproperty/pages_own.h"

namespace {

const char* kRuleKey = "ENABLEWHEN";

const PagesEnableRule* RuleOf(WINDOW* control) {
  if (!Window_IsValid(control)) return nullptr;
  cstring<16> key;
  key.set(kRuleKey);
  return static_cast<const PagesEnableRule*>(Window_GetProperty(control, key));
}

bool IsInput(uint32_t message) {
  switch (message) {
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK:
    case MSG_RBUTTONDOWN:
    case MSG_MBUTTONDOWN:
    case MSG_KEYDOWN:
    case MSG_CHAR:
      return true;
    default:
      return false;
  }
}

intptr_t GuardProc(WINDOW* control, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (IsInput(message)) {
    PagesEnabling_Apply(control);
    if (!Window_IsValid(control)) return 0;
    // Input that reached a control its rule disables is dropped.
    if (!Window_IsEnabled(control)) return 1;
  }
  return Window_CallClassProc(control, message, a, b, c);
}

void GuardPaint(WINDOW* control, int32_t width, int32_t height) {
  PagesEnabling_Apply(control);
  if (!Window_IsValid(control)) return;
  Window_CallClassPaint(control, width, height);
}

}  // namespace

void PagesEnabling_Install(WINDOW* control, const PagesEnableRule* rule) {
  if (!Window_IsValid(control) || !rule || !rule->enabled) return;
  cstring<16> key;
  key.set(kRuleKey);
  Window_SetProperty(control, key, const_cast<PagesEnableRule*>(rule));
  // A bound control keeps the binding's procedure in front (it frees the
  // binding); the guard goes behind it.
  if (PropertyBinding* binding = Inspector_getBinding(control)) {
    binding->previousProc = GuardProc;
  } else if (control->messageProc != GuardProc) {
    Window_SetProc(control, GuardProc, 0);
  }
  if (control->paintProc != GuardPaint) Window_SetPaintProc(control, GuardPaint);
  PagesEnabling_Apply(control);
}

void PagesEnabling_Apply(WINDOW* control) {
  const PagesEnableRule* rule = RuleOf(control);
  if (!rule || !rule->enabled) return;
  const int32_t on = rule->enabled(control) ? 1 : 0;
  if (!Window_IsValid(control)) return;
  if ((Window_IsEnabled(control) != 0) != (on != 0)) Window_Enable(control, on);
}
