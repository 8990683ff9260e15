#pragma once
// Form fields found on flat pages and added as one undoable step. Each page
// is read by the route that fits it: a born-digital page by its vector rules
// and its own text, a scanned page (pictures covering half of it or more, no
// vector rules) by the rules in its rendered image and its text layer or
// recognised words. A page that could not be examined is reported as such,
// never as a page without fields.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_forms/detect.hpp"
#include "quarn_render/inspect/model.hpp"
#include "quarn_render/text.hpp"

namespace quarn_ocr {
class Recognizer;
}

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::detect_fields {

using error::EditError;

// A field found on a page: the candidate in the page's own user space, and
// the turn its widget gets (the page's rotation for fields found on a
// scanned page, where the field reads as the page is shown; 0 otherwise).
struct DetectedField {
  std::size_t page = 0;
  quarn_forms::detect::Candidate candidate;
  std::uint32_t turn = 0;
  bool operator==(const DetectedField&) const = default;
};

// A page that could not be examined, and why (a complete clause).
struct Unexamined {
  std::size_t page = 0;
  std::string reason;
  // "page {n} couldn't be examined: {reason}", n counted from 1.
  std::string message() const;
  bool operator==(const Unexamined&) const = default;
};

struct Detection {
  std::vector<DetectedField> fields;
  std::vector<Unexamined> unexamined;
  // Pages examined with less than they show: a scanned page whose words
  // couldn't be recognised has its fields named without labels.
  std::vector<std::string> warnings;
};

// The names of the fields added, in order, and the pages that could not be
// examined. No names and no such pages: nothing was found and nothing
// changed.
struct Added {
  std::vector<std::string> names;
  std::vector<Unexamined> unexamined;
  std::vector<std::string> warnings;
};

// The page's words in its own user space: text items joined into words on
// one line, a run of underscores always a word of its own. The page text's
// boxes are in the page as shown (origin top left).
std::vector<quarn_forms::detect::Word> page_words(const quarn_render::text::PageText& text,
                                                  const quarn_render::inspect::model::PageInfo& page);

// Points of a page's user space as their bounding box in the page as shown
// (points, origin at its bottom left, the page's rotation applied), where
// detection on a scanned page places its words and boxes. A coordinate
// that is not a number is passed over; none when the box is then not finite
// (an infinite coordinate, or nothing left to bound).
std::optional<quarn_forms::detect::Rect> points_to_display(const quarn_render::inspect::model::PageInfo& page,
                                                           std::span<const std::pair<double, double>> points);

// The fields that detection finds on the listed zero-based pages (all pages
// when empty; a page listed twice is examined once), without changing the
// document. Names avoid the document's fields and each other. An unknown
// document, a document that can't be edited and a page past the last are
// errors. Scanned pages' words are read with `recognizer`, or with the
// process's own recogniser when none is given.
std::expected<Detection, EditError> detect_fields_turned(session::Session& session, doc_state::DocId id,
                                                         const std::vector<std::size_t>& pages,
                                                         const quarn_ocr::Recognizer* recognizer = nullptr);

// detect_fields_turned, then every field found added in one step labelled
// "Detect form fields". When no field is found and some page could not be
// examined, that is the error.
std::expected<Added, EditError> auto_detect_fields(session::Session& session, doc_state::DocId id,
                                                   const std::vector<std::size_t>& pages);

// The add-field edit and the field-properties edit that make one detected
// field.
std::vector<edit::Edit> field_edits(const DetectedField& field);

// Every detected field's edits as the one step "Detect form fields".
edit::Batch detection_batch(const Detection& found);

// When nothing was found: the error the pages that couldn't be examined
// make, or none when every page was examined.
std::optional<std::string> nothing_found_error(const Detection& found);

}  // namespace quarn_engine::detect_fields
