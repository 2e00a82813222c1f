// The messages that wait for their script's turn. A script started by a
// message (an OSC message, MIDI bytes, a notification) whose run the
// frame's bound keeps from starting (the share is spent, or a marked run
// that waited longer goes first) keeps the message here, in the order the
// messages came; the script's frame step runs them, oldest first, as soon
// as its runs start again. The queue of each script is bounded, and so are
// all queues of a runtime together; past the bound the script's oldest
// message goes, and how many went is told once.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/value.h"

// The most messages one script keeps waiting, and all scripts of a runtime
// together.
constexpr int32_t SCRIPT_MESSAGES_PER_RECORD = 64;
constexpr int32_t SCRIPT_MESSAGES_WAITING = 4096;

// What started the run (the drop report names it).
enum ScriptMessageKind : int32_t {
  SCRIPT_MESSAGE_OSC = 0,
  SCRIPT_MESSAGE_MIDI = 1,
  SCRIPT_MESSAGE_NOTIFICATION = 2
};

// One message as the run takes it: count argument items, item k made of
// counts[k] values, the values one after another.
struct ScriptWaitingMessage {
  std::vector<Parser_Value> values;  // owned copies
  std::vector<int32_t> counts;

  ScriptWaitingMessage() = default;
  ScriptWaitingMessage(ScriptWaitingMessage&& other) noexcept = default;
  ScriptWaitingMessage& operator=(ScriptWaitingMessage&& other) noexcept;
  ScriptWaitingMessage(const ScriptWaitingMessage&) = delete;
  ScriptWaitingMessage& operator=(const ScriptWaitingMessage&) = delete;
  ~ScriptWaitingMessage();
  int32_t count() const { return int32_t(counts.size()); }
};

struct ScriptMessages {
  // The waiting messages of each script (keyed by the record; a script's
  // queue goes with it).
  std::unordered_map<const void*, std::deque<ScriptWaitingMessage>> queues;
  int32_t waiting = 0;  // in all queues
  // Messages dropped past the bound since the host last told of them, by
  // ScriptMessageKind.
  int64_t dropped[3] = {0, 0, 0};
};

// Keeps a copy of a message at the end of the script's queue (the oldest of
// the script's messages goes, and is counted, while the queue is past its
// bound). Answers how many messages of the script wait now.
int32_t ScriptMessages_Add(ScriptMessages* messages, const void* script, int32_t kind, const Parser_Value* values,
                           const int32_t* counts, int32_t count);
// Takes the script's oldest message out (false when none waits).
bool ScriptMessages_Take(ScriptMessages* messages, const void* script, ScriptWaitingMessage* out);
// Puts a message taken out back in front of the script's queue (its run
// did not start).
void ScriptMessages_PutBack(ScriptMessages* messages, const void* script, ScriptWaitingMessage&& message);
// How many messages of the script wait.
int32_t ScriptMessages_Count(const ScriptMessages* messages, const void* script);
// Forgets the script's messages (it goes, or takes other messages now).
void ScriptMessages_Forget(ScriptMessages* messages, const void* script);
// Forgets every message and the counts.
void ScriptMessages_Clear(ScriptMessages* messages);
// The text that tells of the messages dropped since the last call ("N OSC
// messages that waited for their script's turn were dropped.", and the same
// for MIDI and notifications); false when none was dropped. The counts
// start again.
bool ScriptMessages_TakeDropReport(ScriptMessages* messages, std::string* text);
