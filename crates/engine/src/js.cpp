#include "quarn_engine/js.hpp"

#include <algorithm>

namespace quarn_engine::js {

void JsOutput::append(JsOutput source) {
  auto move_all = [](std::vector<std::string>& to, std::vector<std::string>& from) {
    for (auto& s : from) to.push_back(std::move(s));
  };
  move_all(messages, source.messages);
  move_all(console, source.console);
  move_all(requests, source.requests);
  for (auto& n : source.notes) {
    if (std::find(notes.begin(), notes.end(), n) == notes.end()) notes.push_back(std::move(n));
  }
  move_all(other, source.other);
}

JsRunner::JsRunner(const quarn_cos::document::Document&, std::string name) : name_(std::move(name)) {}

JsOutput JsRunner::take_output() { return std::move(output_); }

}  // namespace quarn_engine::js
