#pragma once
// The font a rewritten paragraph is shown in: its own font when that can show
// the new text, otherwise Type 3 fallback fonts when the driver built them,
// otherwise a standard font of the paragraph's family, weight and slant.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_edit::text::fallback {
struct Type3Fallback;
}

namespace quarn_edit::text::rewrite {

struct SourceFont {
  // Absent when the resource is missing or is not a font dictionary.
  std::optional<quarn_fonts::pdf::Metrics> metrics;
  // Space advance in em.
  double space = 0.33;
  // The new text may be shown in the source font.
  bool usable = false;
};

// Reads the paragraph's own font under `resource` and decides whether `text`
// may stay in it. `visual` is the first line's visual-order flag; a style or
// bold choice of the user's own always moves the text out of the font;
// `shown` holds the characters the page already shows in it
// (fallback::shown_in), all a subset font is trusted with.
// Never fails: an unreadable font gives no metrics and is not usable.
SourceFont source_font(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& fonts,
                       std::string_view resource, bool visual, std::string_view text,
                       const std::optional<blocks::Face>& style_choice, std::optional<bool> bold_choice,
                       std::u32string_view shown);

// Borrowed from the rewrite driver for one choose_font call.
struct FontRequest {
  std::string_view resource;   // the source font's resource name
  std::string_view text;       // the paragraph's new text
  std::string_view base_font;  // the source font's base font name
  // Present when the text stays in the source font.
  const quarn_fonts::pdf::Metrics* source = nullptr;
  // Present when Type 3 fallback fonts were built for the text.
  const fallback::Type3Fallback* fallback = nullptr;
  std::uint8_t family = 0;  // 0 Helvetica, 1 Times, 2 Courier
  bool bold = false;
  bool italic = false;
  // The user chose the font style: no substitute name is reported.
  bool style_chosen = false;
};

// One encoded run: the font resource name and the bytes it shows.
using EncodedRun = std::pair<std::string, std::vector<std::uint8_t>>;
// Encodes a piece of text for showing, or nothing when it cannot.
using Encoder = std::function<std::optional<std::vector<EncodedRun>>(std::string_view)>;

struct FontChoice {
  std::string resource;                   // used in the Tf operators
  std::optional<std::string> substitute;  // the font reported instead of the text's own
  Encoder encoder;                        // owns copies of what it reads
};

// The font the new text is shown in. A standard font is set into `fonts`
// (the page's font resource dictionary), which the caller writes back; the
// document resolves the entries already there, so that a different font
// under the standard font's private name is never replaced.
std::expected<FontChoice, EditError> choose_font(const quarn_cos::document::Document& document,
                                                 const FontRequest& request, quarn_cos::object::Dict& fonts);

}  // namespace quarn_edit::text::rewrite
