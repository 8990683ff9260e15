#pragma once
// Script output collected for the user, and the document's JavaScript
// runner. Running document scripts is not part of this build: a runner runs
// nothing and collects no output.

#include <string>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_engine::js {

struct JsOutput {
  std::vector<std::string> messages;
  std::vector<std::string> console;
  std::vector<std::string> requests;
  std::vector<std::string> notes;
  std::vector<std::string> other;

  // Moves `source`'s entries to the end of each list; notes already present
  // are not repeated.
  void append(JsOutput source);
};

class JsRunner {
 public:
  JsRunner(const quarn_cos::document::Document& document, std::string name);
  // The output of the scripts run so far, taken out of the runner.
  JsOutput take_output();

 private:
  std::string name_;
  JsOutput output_;
};

}  // namespace quarn_engine::js
