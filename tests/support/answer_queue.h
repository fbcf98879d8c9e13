#pragma once

#include <deque>

namespace kallowen::testing {

// The next scripted answer of a fake dialog or question. An empty queue gives
// `none` (the user cancelling, or answering "No") and counts as a question the
// test did not expect.
template <typename Answer>
Answer NextAnswer(std::deque<Answer>& queue, int& unexpected, Answer none = {}) {
  if (queue.empty()) {
    ++unexpected;
    return none;
  }
  Answer answer = queue.front();
  queue.pop_front();
  return answer;
}

}  // namespace kallowen::testing
