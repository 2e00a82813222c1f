// Test support for the controls: a headless desktop with the resource
// manager's fonts and the built-in images, every control class registered,
// a recording parent class, real pointer records, and drawing of one
// control through the Direct3D back end over SoftDevice into a render
// target read back as 0xAARRGGBB words.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "window/window.h"

struct Bitmap;

namespace ctltest {

// One notification received by a recording parent.
struct Note {
  WINDOW* parent;
  uint32_t message;
  intptr_t a, b, c;
};
std::vector<Note>& Notes();
// Notes with that message.
std::vector<Note> NotesOf(uint32_t message);
void ClearNotes();

// A behaviour run by the recording parent for every message it records; its
// answer is returned (null: 0).
using ParentBehaviour = std::function<intptr_t(WINDOW*, uint32_t, intptr_t, intptr_t, intptr_t)>;
void SetParentBehaviour(ParentBehaviour behaviour);

// Frame actions the modal loops run, one a frame, in order; once they are
// used up frames just go on (a loop that runs 10000 idle frames fails the
// test and ends).
void SetFrameActions(std::vector<std::function<int32_t()>> actions);

// The answer queue of modal dialogs: each dialog that runs takes the next
// answer inside its modal loop: a button id is pushed through the real
// button (Space down and up), a key is sent to the dialog's frame. A dialog
// with no answer queued fails the test and ends with 0. Every queued
// answer must be used by the end of the test.
void QueueButton(int32_t id);
void QueueKey(int32_t key);
size_t PendingAnswers();
// Kinds of the dialogs answered so far.
std::vector<std::string>& AnsweredDialogs();

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A top-level recording parent at the desktop's (0, 0).
  WINDOW* Parent(int32_t w = 300, int32_t h = 200);
  // A control of the class under parent (default: a new parent).
  WINDOW* Make(const char* className, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
               uint32_t id = 7, WINDOW* parent = nullptr);

  // Pointer sequences at desktop positions; kind 0 mouse, 1 touch.
  PointerRecord* Press(int32_t x, int32_t y, int32_t kind = 0);
  void Move(PointerRecord* pointer, int32_t x, int32_t y);
  void Release(PointerRecord* pointer);

  // Paints the window's class procedure into a w x h render target, after
  // filling it with background; answers the pixels.
  std::vector<uint32_t> Paint(WINDOW* window, int32_t w, int32_t h, uint32_t background = 0xFF000000u);

  WINDOW* parent_ = nullptr;
};

// True when each colour channel of got is within tolerance of want's.
bool Near(uint32_t want, uint32_t got, int tolerance = 3);

}  // namespace ctltest
