// The messages that wait for their script's turn.
#include "runtime/script_messages.h"

#include <utility>

namespace {

void ReleaseAll(std::vector<Parser_Value>* values) {
  for (Parser_Value& v : *values) v.release();
  values->clear();
}

// Drops the script's oldest message and counts it.
void DropOldest(ScriptMessages* messages, std::deque<ScriptWaitingMessage>* queue, int32_t kind) {
  queue->pop_front();
  messages->waiting--;
  messages->dropped[kind]++;
}

void AppendCount(std::string* text, int64_t count, const char* one, const char* many) {
  if (count <= 0) return;
  if (!text->empty()) text->append(" ");
  text->append(std::to_string(count));
  text->append(count == 1 ? one : many);
}

}  // namespace

ScriptWaitingMessage& ScriptWaitingMessage::operator=(ScriptWaitingMessage&& other) noexcept {
  if (this != &other) {
    ReleaseAll(&values);
    values = std::move(other.values);
    counts = std::move(other.counts);
    other.values.clear();
    other.counts.clear();
  }
  return *this;
}

ScriptWaitingMessage::~ScriptWaitingMessage() { ReleaseAll(&values); }

int32_t ScriptMessages_Add(ScriptMessages* messages, const void* script, int32_t kind, const Parser_Value* values,
                           const int32_t* counts, int32_t count) {
  if (!messages || !script) return 0;
  if (kind < SCRIPT_MESSAGE_OSC || kind > SCRIPT_MESSAGE_NOTIFICATION) kind = SCRIPT_MESSAGE_NOTIFICATION;
  if (count < 0) count = 0;
  std::deque<ScriptWaitingMessage>& queue = messages->queues[script];
  // Past the bound the script's oldest goes; a script with none waiting
  // while all queues together are full drops the new one itself.
  while (!queue.empty() &&
         (int32_t(queue.size()) >= SCRIPT_MESSAGES_PER_RECORD || messages->waiting >= SCRIPT_MESSAGES_WAITING)) {
    DropOldest(messages, &queue, kind);
  }
  if (messages->waiting >= SCRIPT_MESSAGES_WAITING) {
    messages->dropped[kind]++;
    messages->queues.erase(script);
    return 0;
  }
  ScriptWaitingMessage m;
  m.counts.resize(size_t(count));
  int32_t total = 0;
  for (int32_t k = 0; k < count; k++) {
    const int32_t d = counts && counts[k] > 0 ? counts[k] : 0;
    m.counts[size_t(k)] = d;
    total += d;
  }
  if (!values) total = 0;
  m.values.resize(size_t(total));
  // A copy is no work of a running script (a notification fired from one
  // is kept whole, whatever that run has left).
  Parser_WorkMeter* meter = Parser_SetWorkMeter(nullptr);
  for (int32_t k = 0; k < total; k++) {
    m.values[size_t(k)].init();
    m.values[size_t(k)].assign(&values[k]);
  }
  Parser_SetWorkMeter(meter);
  queue.push_back(std::move(m));
  messages->waiting++;
  return int32_t(queue.size());
}

bool ScriptMessages_Take(ScriptMessages* messages, const void* script, ScriptWaitingMessage* out) {
  if (!messages || !out) return false;
  auto found = messages->queues.find(script);
  if (found == messages->queues.end() || found->second.empty()) return false;
  *out = std::move(found->second.front());
  found->second.pop_front();
  messages->waiting--;
  if (found->second.empty()) messages->queues.erase(found);
  return true;
}

void ScriptMessages_PutBack(ScriptMessages* messages, const void* script, ScriptWaitingMessage&& message) {
  if (!messages || !script) return;
  messages->queues[script].push_front(std::move(message));
  messages->waiting++;
}

int32_t ScriptMessages_Count(const ScriptMessages* messages, const void* script) {
  if (!messages) return 0;
  auto found = messages->queues.find(script);
  return found == messages->queues.end() ? 0 : int32_t(found->second.size());
}

void ScriptMessages_Forget(ScriptMessages* messages, const void* script) {
  if (!messages) return;
  auto found = messages->queues.find(script);
  if (found == messages->queues.end()) return;
  messages->waiting -= int32_t(found->second.size());
  messages->queues.erase(found);
}

void ScriptMessages_Clear(ScriptMessages* messages) {
  messages->queues.clear();
  messages->waiting = 0;
  for (int64_t& d : messages->dropped) d = 0;
}

bool ScriptMessages_TakeDropReport(ScriptMessages* messages, std::string* text) {
  if (!messages || !text) return false;
  const int64_t* d = messages->dropped;
  if (d[SCRIPT_MESSAGE_OSC] <= 0 && d[SCRIPT_MESSAGE_MIDI] <= 0 && d[SCRIPT_MESSAGE_NOTIFICATION] <= 0) return false;
  text->clear();
  AppendCount(text, d[SCRIPT_MESSAGE_OSC], " OSC message that waited for its script's turn was dropped.",
              " OSC messages that waited for their script's turn were dropped.");
  AppendCount(text, d[SCRIPT_MESSAGE_MIDI], " MIDI message that waited for its script's turn was dropped.",
              " MIDI messages that waited for their script's turn were dropped.");
  AppendCount(text, d[SCRIPT_MESSAGE_NOTIFICATION], " notification that waited for its script's turn was dropped.",
              " notifications that waited for their script's turn were dropped.");
  for (int64_t& count : messages->dropped) count = 0;
  return true;
}
