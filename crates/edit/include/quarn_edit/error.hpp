#pragma once
// The editing component's error: message() is the sentence shown to the user.

#include <string>
#include <utility>

namespace quarn_edit {

class EditError {
 public:
  explicit EditError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace quarn_edit
