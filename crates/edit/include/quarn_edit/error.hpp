#pragma once
// The editing component's error: message() is the sentence shown to the user.

#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "quarn_cos/error.hpp"

namespace quarn_edit {

class EditError {
 public:
  explicit EditError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

  // An object-layer error, shown as its own sentence.
  static EditError cos(const quarn_cos::CosError& error) { return EditError(error.message()); }
  // A zero-based page index that does not exist, shown counted from 1 (the
  // largest index cannot be counted on and stays as it is).
  static EditError no_page(std::size_t index) {
    auto shown = index == std::numeric_limits<std::size_t>::max() ? index : index + 1;
    return EditError("page " + std::to_string(shown) + " does not exist");
  }

 private:
  std::string message_;
};

}  // namespace quarn_edit
