#pragma once
// A page's own backdrop: an opaque white fill over the whole page, or a
// page-sized opaque picture such as a scan, painted before anything else. A
// background added beneath the page content stays hidden behind either; a
// white fill can be switched off, a picture cannot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_edit::backdrop {

// Where a white backdrop fill was found in the page's own content.
struct Found {
  // Per stream read, in order: its index in /Contents and its reference.
  std::vector<std::pair<std::size_t, quarn_cos::object::ObjRef>> streams;
  std::string joined;               // the decoded streams, one space after each
  std::vector<std::uint64_t> ends;  // each stream's end in joined, after its space
  std::vector<std::uint64_t> starts;
  std::uint64_t start = 0, end = 0;  // the fill operator in joined

  // The position in `streams` of the stream holding the fill's first byte,
  // and that byte's offset in the stream's decoded data.
  std::optional<std::pair<std::size_t, std::uint64_t>> place() const;
};

struct Backdrop {
  bool image = false;          // a page-sized picture; else a white fill
  std::optional<Found> found;  // for a white fill
};

// Per-page codes of page_backdrops.
inline constexpr std::uint8_t kWhiteFill = 0;
inline constexpr std::uint8_t kImage = 1;
inline constexpr std::uint8_t kNone = 2;

// The state of the walk up to the first painting operator.
struct WalkState {
  quarn_content::Matrix ctm;
  // None when the clip is not one known rectangle.
  std::optional<quarn_content::Rect> clip = quarn_content::Rect{
      -1.7976931348623157e308, -1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
  int components = 1;  // of the fill colour space
  bool alpha = true;   // fill alpha at least 0.999
  bool no_smask = true;
  bool blend = true;     // Normal or Compatible
  bool transfer = true;  // identity
  bool white = false;
};

// Reads the start of the page's own content up to its first painting
// operator. `override` reads the given bytes, unfiltered, in place of the
// stream with that reference.
std::optional<Backdrop> scan(
    const quarn_cos::document::Document& document, std::size_t page,
    std::optional<std::pair<quarn_cos::object::ObjRef, std::span<const std::uint8_t>>> override =
        std::nullopt);

// One code per requested page, in request order: kWhiteFill, kImage, or
// kNone (also for pages that can't be read or don't exist).
std::vector<std::uint8_t> page_backdrops(const quarn_cos::document::Document& document,
                                         const std::vector<std::size_t>& pages);

// 0-based pages whose own white backdrop stayed off after the document's
// background was removed: a content stream carries TQBackdrop and none is
// tagged as a background.
std::vector<std::size_t> backdrops_left_off(const quarn_cos::document::Document& document);

// Whether an image drawn now would cover the crop box.
bool covers_unit_square(const WalkState& state, const quarn_content::Rect& crop, bool opaque);

// resources[category][name], each step resolved; none when a step is
// missing or not a dictionary (a stream's dictionary counts).
quarn_cos::object::ObjectPtr sub(const quarn_cos::document::Document& document,
                                 const quarn_cos::object::Dict& resources, std::string_view category,
                                 std::string_view name);

// A SHA-256 fingerprint of a run of operators, so that a later operation can
// tell whether exactly these operators are still there. Integers and reals
// of equal value hash alike; reals are compared to five decimals.
std::array<std::uint8_t, 32> ops_hash(std::span<const quarn_content::Op> ops);

// The steps of ops_hash: a tagged, length-prefixed field; a number's text;
// an operand.
void bytes(std::string& out, char tag, std::string_view data);
void number(std::string& out, std::string text);
void canonical(std::string& out, const quarn_cos::object::Object& object, std::size_t depth);

}  // namespace quarn_edit::backdrop
