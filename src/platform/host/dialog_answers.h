// The answer queue for dialogs: message boxes, built dialogs and file
// choosers ask it before they show anything. While tests have switched it
// on, every dialog takes its answer from the queue instead of the desktop,
// and a dialog with no answer queued for its kind is counted as unexpected
// (the test then fails) and answers as if cancelled. Switched off (the
// program's normal state) it answers nothing and the dialog is shown.
// User-interface thread only. Tests drive it through
// host/dialog_answers_testing.h.
#pragma once

#include <cstdint>

enum DialogKind : int32_t {
  DIALOG_MESSAGE_BOX = 1,
  DIALOG_BUILT = 2,
  DIALOG_FILE_OPEN = 3,  // one file or several
  DIALOG_FILE_SAVE = 4,
};

// A queued answer: the dialog's result and, for file dialogs, the chosen
// paths (count of them, each NUL-terminated; valid until the next call of
// DialogAnswers_Take).
struct DialogAnswer {
  int32_t result;
  int32_t count;
  const char* const* texts;
};

// What a dialog shows, recorded for the test to look at.
struct DialogRequest {
  int32_t kind;
  const char* title;
  const char* text;    // message text or initial path (null: none)
  const char* filter;  // file filter: description, NUL, pattern, NUL, NUL (null: none)
  int32_t filterSize;  // bytes of the filter, its NULs included
  int32_t multiple;    // 1 when several files may be chosen
};

// -1 when the queue is switched off (show the real dialog). Otherwise
// records the request and answers 1 with the next queued answer when it is
// for this kind, else 0 (an unexpected dialog, counted; the queued answer
// of another kind stays).
int32_t DialogAnswers_Take(const DialogRequest* request, DialogAnswer* answer);
