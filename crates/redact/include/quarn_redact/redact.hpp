#pragma once
// Redaction marks as the engine reads them. Applying redactions is not part
// of this build; the marks are read so that an applied redaction can be
// proved against them.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_redact {

class RedactError {
 public:
  explicit RedactError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

struct Mark {
  std::size_t page = 0;
  // x0, y0, x1, y1 in page space, corners in any order.
  std::vector<std::array<double, 4>> rects;
};

// The document's /Redact annotations (one rectangle per quadrilateral, or
// the annotation's /Rect), and a second list the engine does not use.
std::pair<std::vector<Mark>, std::vector<Mark>> marks_checked(const quarn_cos::document::Document& document);

}  // namespace quarn_redact
