#pragma once
// The error of every creation operation: a message, or a source file's name
// with a message. message() is the sentence shown to the user.

#include <optional>
#include <string>
#include <utility>

namespace quarn_create {

class CreateError {
 public:
  // A plain message.
  explicit CreateError(std::string message) : text_(std::move(message)) {}
  // A message about one source file, shown as "name: message".
  static CreateError file(std::string name, std::string message) {
    CreateError e(std::move(message));
    e.file_ = std::move(name);
    return e;
  }

  const std::optional<std::string>& file_name() const { return file_; }
  const std::string& text() const { return text_; }
  std::string message() const { return file_ ? *file_ + ": " + text_ : text_; }

  bool operator==(const CreateError&) const = default;

 private:
  std::optional<std::string> file_;
  std::string text_;
};

}  // namespace quarn_create
