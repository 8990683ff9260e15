#pragma once
// What the engine asks of annotations: page references in page order,
// Fill & Sign marks, links and the appearances drawn for display. The
// appearance generator is not part of this build: annotations are shown
// with the appearances they carry.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_annot {

class AnnotError {
 public:
  explicit AnnotError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

namespace draw {
class AppearanceCache {
 public:
  void clear() {}
};
// A copy with the missing annotation appearances drawn, or none when none
// was missing.
std::optional<quarn_cos::document::Document> with_missing_appearances_cached(
    const quarn_cos::document::Document& document, AppearanceCache& cache);
}  // namespace draw

namespace lookup {
std::expected<std::vector<quarn_cos::object::ObjRef>, AnnotError> page_refs(
    const quarn_cos::document::Document& document);
// Whether a page carries a visible Fill & Sign annotation (marked /TQFillSign).
bool has_visible_fill_sign(const quarn_cos::document::Document& document);
}  // namespace lookup

namespace links {
struct LinkItem {
  std::size_t page = 0;
  double left = 0, bottom = 0, right = 0, top = 0;
};
std::vector<LinkItem> list(const quarn_cos::document::Document& document);
}  // namespace links

}  // namespace quarn_annot
