#pragma once
// The page organisation error: message() is the sentence shown to the user.

#include <string>
#include <utility>

namespace quarn_organize {

class OrganizeError {
 public:
  explicit OrganizeError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace quarn_organize
