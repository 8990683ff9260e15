#pragma once
// A file dialog for tests: answers each question with the next scripted
// paths (none once the script runs out, as a cancelled dialog) and keeps
// what it was asked. Dialogs are shown on the picker's own thread.

#include <cstddef>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/platform/pickers/pickers.hpp"

namespace desktop_test {

struct ScriptedDialogs : quarn_desktop::platform::pickers::NativeDialogs {
  using Paths = quarn_desktop::platform::pickers::Paths;
  using Ask = quarn_desktop::platform::pickers::Ask;
  std::mutex mutex;
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  quarn_desktop::platform::pickers::Shown show(const Ask& ask) override {
    std::lock_guard lock(mutex);
    asked.push_back(ask);
    if (answers.empty()) return Paths{};
    Paths next = std::move(answers.front());
    answers.pop_front();
    return next;
  }
  std::size_t asks() {
    std::lock_guard lock(mutex);
    return asked.size();
  }
};

}  // namespace desktop_test
