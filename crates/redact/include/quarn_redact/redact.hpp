#pragma once
// Redaction marks as the engine reads them. Applying redactions is not part
// of this build; the marks are read so that an applied redaction can be
// proved against them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page.hpp"

namespace quarn_redact {

class RedactError {
 public:
  // Message: a sentence built by the raiser. The other kinds carry their
  // fixed sentence, so callers can branch on the kind and show message().
  enum class Kind : std::uint8_t { Message, NestingTooDeep };

  explicit RedactError(std::string message) : message_(std::move(message)) {}
  static RedactError nesting_too_deep() {
    return RedactError(Kind::NestingTooDeep,
                       "the document's objects nest too deeply to remove hidden information completely; "
                       "the operation was refused");
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  RedactError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_ = Kind::Message;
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

// The entries of the page's Annots array as they stand (references stay
// references); empty when Annots is absent or does not resolve to an array.
std::vector<quarn_cos::object::Object> annots_of(const quarn_cos::document::Document& document,
                                                 const quarn_model::Page& page);

}  // namespace quarn_redact
