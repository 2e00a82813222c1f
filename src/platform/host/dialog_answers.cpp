#include "platform/host/dialog_answers.h"

#include <deque>

#include "platform/host/dialog_answers_testing.h"

namespace {

struct Queued {
  int32_t kind;
  int32_t result;
  std::vector<std::string> texts;
};

struct AnswerQueue {
  bool on = false;
  std::deque<Queued> queue;
  int32_t unexpected = 0;
  std::vector<DialogSeen> seen;
  // The answer handed out last, kept alive for its caller.
  std::vector<std::string> current;
  std::vector<const char*> currentTexts;
};

AnswerQueue& Queue() {
  static AnswerQueue queue;
  return queue;
}

}  // namespace

int32_t DialogAnswers_Take(const DialogRequest* request, DialogAnswer* answer) {
  AnswerQueue& q = Queue();
  if (!q.on) return -1;
  *answer = DialogAnswer{0, 0, nullptr};
  if (!request) return 0;
  DialogSeen seen{request->kind, request->title ? request->title : "", request->text ? request->text : "",
                  request->filter && request->filterSize > 0 ? std::string(request->filter, size_t(request->filterSize))
                                                             : std::string(),
                  request->multiple};
  q.seen.push_back(seen);
  if (q.queue.empty() || q.queue.front().kind != request->kind) {
    ++q.unexpected;
    return 0;
  }
  Queued next = std::move(q.queue.front());
  q.queue.pop_front();
  q.current = std::move(next.texts);
  q.currentTexts.clear();
  for (const std::string& text : q.current) q.currentTexts.push_back(text.c_str());
  answer->result = next.result;
  answer->count = int32_t(q.currentTexts.size());
  answer->texts = q.currentTexts.data();
  return 1;
}

void DialogAnswers_Enable(int32_t on) {
  AnswerQueue& q = Queue();
  q = AnswerQueue{};
  q.on = on != 0;
}

void DialogAnswers_Push(int32_t kind, int32_t result, const std::vector<std::string>& texts) {
  Queue().queue.push_back(Queued{kind, result, texts});
}

int32_t DialogAnswers_Unexpected() { return Queue().unexpected; }

int32_t DialogAnswers_Pending() { return int32_t(Queue().queue.size()); }

const std::vector<DialogSeen>& DialogAnswers_Seen() { return Queue().seen; }
