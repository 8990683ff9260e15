#pragma once
// Giving every character of a mixed-style paragraph the font resource that
// will show it, before the paragraph is wrapped and written. The page's own
// fonts are preferred; what they cannot show is given a complete built-in
// face, the source font's own program embedded whole, a standard font, or
// Type 3 fallback fonts drawn from built-in outlines. Every font added to
// the page is also added to the metrics the later steps read.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_edit::text::regions::styled {

// The metrics of every font resource the rewrite may show text in, keyed by
// resource name in name order.
using FontMetrics = std::map<std::string, quarn_fonts::pdf::Metrics, std::less<>>;

// The range style that gives a slot its look, keyed by slot.
using SlotRanges = std::unordered_map<std::size_t, blocks::RangeStyle>;

// A stretch [start, end) of the new text (byte offsets) in the look of one
// slot: an index into the extended lines (the page's lines followed by the
// restyled ones).
struct Piece {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t slot = 0;
  bool operator==(const Piece&) const = default;
};

// One character of the new text with the look it takes and the font
// resource that shows it. Line breaks keep the look's own font.
struct PreparedChar {
  std::size_t slot = 0;
  char32_t ch = 0;
  std::string font;
  bool operator==(const PreparedChar&) const = default;
};

struct Prepared {
  std::vector<PreparedChar> chars;
  // The font the text was set in instead of its own: the last standard
  // font used, or the family of the last fallback face when fallback fonts
  // were written; absent when neither was needed.
  std::optional<std::string> substitute;
};

// Embeds faces for one preparation, each embedding key once, and registers
// the resources it adds in the fonts dictionary and the metrics.
class FontResolver {
 public:
  FontResolver(quarn_cos::document::Document& document, quarn_cos::object::Dict& fonts, FontMetrics& metrics)
      : document_(document), fonts_(fonts), metrics_(metrics) {}

  // The resource name of the face embedded under `key`, embedding it now
  // when it was not. `failure` is the message given when the embedded font
  // cannot be read back from the fonts dictionary.
  std::expected<std::string, EditError> embed_face(std::string key, std::span<const std::uint8_t> program,
                                                   std::string_view name, std::string_view failure);

  // The resource name already embedded under `key`, if any.
  const std::string* cached(std::string_view key) const;

 private:
  quarn_cos::document::Document& document_;
  quarn_cos::object::Dict& fonts_;
  FontMetrics& metrics_;
  std::unordered_map<std::string, std::string> embedded_;
};

// One preparation request. Everything is borrowed from the caller for the
// call; the document, `fonts` and `metrics` keep what was added even when
// the preparation fails.
struct CharacterPreparation {
  std::span<const Piece> pieces;
  quarn_cos::document::Document& document;
  // The look of a slot past the end of `lines`.
  const TextLine& default_line;
  std::span<const TextLine> lines;
  std::string_view text;
  // Its font resource, when set, shows every character.
  const blocks::BlockStyle& style;
  // A slot's range style font, when set, shows that slot's characters.
  const SlotRanges& ranges;
  // The page's font resource dictionary the rewrite writes back.
  quarn_cos::object::Dict& fonts;
  FontMetrics& metrics;
  // Glyphs in one Type 3 fallback font, held to 1 to 240; one preparation
  // makes at most 64 times as many fallback glyphs.
  std::size_t glyphs_per_font = 240;

  // One element per character of every piece, pieces in the given order;
  // a piece that is empty, reversed, past the text or off a character
  // boundary contributes nothing.
  std::expected<Prepared, EditError> prepare() const;
};

}  // namespace quarn_edit::text::regions::styled
