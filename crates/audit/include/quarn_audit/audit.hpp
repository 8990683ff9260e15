#pragma once
// The redaction audit: text that a document still holds under something that
// only looks like a redaction. Two kinds of finding: text under an opaque
// box of a similar colour painted after it (or under an opaque Square
// annotation), and Redact annotations that were marked but never applied
// and still have text beneath them. A properly applied redaction removed the
// text, so it is never reported. The audit reads only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_audit/error.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_audit {

// Per page: covers times line weight, plus the text of the lines that count.
inline constexpr std::uint64_t kMaxCompareCost = 50000000;
// For the whole audit: the findings' text plus 72 bytes each.
inline constexpr std::uint64_t kMaxReportSize = 67108864;

enum class FindingKind : std::uint8_t {
  CoveredText,    // under a painted box or a Square annotation
  UnappliedMark,  // under a Redact annotation
};

// The kind as reports name it: "covered-text" or "unapplied-mark".
std::string_view kind_id(FindingKind kind);

struct AuditFinding {
  // The hidden text; its trimmed form is never empty.
  std::string text;
  std::size_t page = 0;  // counted from 0
  // In the page's default user space: the painted box, or the normalised
  // annotation rectangle.
  quarn_content::Rect rect;
  FindingKind kind = FindingKind::CoveredText;
  bool operator==(const AuditFinding&) const = default;
};

struct AnnotationCover {
  struct Redact {
    quarn_content::Rect rect;
  };
  struct Square {
    std::array<double, 3> fill{};
    quarn_content::Rect rect;
  };
  std::variant<Redact, Square> value;
};

// The findings in page order; within a page those of painted boxes first in
// paint order, then those of annotations in /Annots order; at most one per
// box or annotation. The first page that can't be read, or limit met, ends
// the audit with its error.
std::expected<std::vector<AuditFinding>, AuditError> audit_redactions(
    const quarn_cos::document::Document& document);

// Whether the rectangle hides the line: half of one glyph, 40% of all
// glyphs together, or 40% of the line's bounds with some glyph touched.
bool covers(const quarn_content::Rect& rect, const quarn_edit::text::TextLine& line);
// Appends the text the rectangle takes from the line, trimmed: the whole
// words one of whose glyphs it touches, or the line's whole text when the
// line has at most one word or the rectangle touches none.
void covered_words(const quarn_content::Rect& rect, const quarn_edit::text::TextLine& line, std::string& out);
// The contrast ratio of two RGB colours (relative luminance), 1 to 21.
double contrast_ratio(const std::array<double, 3>& a, const std::array<double, 3>& b);
// An annotation's interior colour (/IC: gray, RGB or CMYK) as RGB.
std::optional<std::array<double, 3>> annotation_color(const quarn_cos::document::Document& document,
                                                      const quarn_cos::object::Dict& annotation);

}  // namespace quarn_audit
