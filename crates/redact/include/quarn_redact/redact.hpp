#pragma once
// Redaction marks: the Redact annotations a user placed and has not applied
// yet, read into the one description the rest of the component uses, and
// clearing them without applying. A Redact annotation whose area can't be
// read is never skipped silently: it is counted, by page, so that a caller
// can refuse rather than leave text under a mark it could not place.
//
// Also the small annotation lookups shared by the marks, the hidden
// information steps and clearing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page.hpp"
#include "quarn_redact/error.hpp"

namespace quarn_redact {

// x0, y0, x1, y1 with x0 <= x1 and y0 <= y1, in page space.
using Area = std::array<double, 4>;
using Rgb = std::array<double, 3>;

enum class OverlayFont : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

struct Mark {
  std::size_t page = 0;  // from 0, in page-tree order
  quarn_cos::object::ObjRef annot{};
  // Never empty; exactly as the annotation gives them (no crop, rotation or
  // UserUnit applied).
  std::vector<Area> areas;
  std::string overlay_text;
  std::optional<Rgb> fill;
  double font_size = 0;  // 0: the overlay chooses
  Rgb text_color{1, 0, 0};
  std::uint8_t align = 1;  // 0 left, 1 centred, 2 right
  OverlayFont font = OverlayFont::Helvetica;
  bool repeat = false;
};

// The marks in page order (Annots order within a page), and for every
// Redact annotation that yields no mark (no readable area, or written
// straight into Annots) its page index, once per annotation. Never fails.
std::pair<std::vector<Mark>, std::vector<std::size_t>> marks_checked(
    const quarn_cos::document::Document& document);
std::vector<Mark> marks(const quarn_cos::document::Document& document);

// Removes every mark (with its popups and replies, to any depth) from the
// pages' annotation lists without applying it. NoMarks when there is none;
// a failing page rewrite stops at that page (the caller discards the copy).
std::expected<void, RedactError> clear_marks(quarn_cos::document::Document& document);

// ---- Annotation lookups ----

// The entries of the page's Annots array as they stand (references stay
// references); empty when Annots is absent or does not resolve to an array.
std::vector<quarn_cos::object::Object> annots_of(const quarn_cos::document::Document& document,
                                                 const quarn_model::Page& page);
// The Subtype name, resolved.
std::optional<std::string> subtype(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& annotation);
// A Rect of exactly four finite numbers (each resolved), normalised.
std::optional<Area> rect_of(const quarn_cos::document::Document& document, const quarn_cos::object::Object* value);
// The annotation's Popup when it is a direct reference to a Popup annotation.
std::optional<quarn_cos::object::ObjRef> named_popup(const quarn_cos::document::Document& document,
                                                     const quarn_cos::object::Dict& annotation);
// Every reference that stands in some page's Annots.
std::unordered_set<quarn_cos::object::ObjRef> listed_annotations(const quarn_cos::document::Document& document);

inline constexpr std::size_t kMaxAppearanceRefs = 16384;
// The indirect objects of the annotation's appearance (AP and its N, R and D
// entries and states); none past kMaxAppearanceRefs.
std::optional<std::unordered_set<quarn_cos::object::ObjRef>> appearance_refs(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& annotation);

}  // namespace quarn_redact
