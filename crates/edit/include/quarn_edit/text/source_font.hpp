#pragma once
// Questions the rewrite asks about a paragraph's own font before it keeps
// that font for new text: whether it can show a text, the operators that
// show it, how wide it is, how wide its space is, whether its whole embedded
// program can be reused, and which standard family its name resembles.
// Everything here only reads; nothing changes the document.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_edit::text::fallback {

// The metrics of the source font, built from its font dictionary.
using SourceMetrics = quarn_fonts::pdf::Metrics;

// The page's font resources as (resource name, font object) pairs in
// resource order: a font resource dictionary's entries() serve as is.
using PageFonts = std::span<const quarn_cos::object::Dict::Entry>;

// The space advance, in em, assumed when no font says otherwise.
inline constexpr double kDefaultSpace = 0.33;

inline constexpr char kInvalidSpaceAdvance[] = "the source font's space advance is invalid";
inline constexpr char kCannotShowReplacement[] = "the source font cannot show the replacement text";

// The text-showing operators for `text` in the source font. A text the font
// encodes whole is one Tj; otherwise every U+0020 becomes a TJ displacement
// of the space advance (size, spacings in text-space units; space in em), so
// a font whose encoding lacks a space can still show words.
std::expected<std::vector<quarn_content::Op>, EditError> source_show(const SourceMetrics& metrics,
                                                                     std::string_view text, double size,
                                                                     double space, double char_spacing,
                                                                     double word_spacing);

// The advance of `text` in the source font as source_show would show it
// (horizontal scaling not included).
double source_width(const SourceMetrics& metrics, std::string_view text, double size, double space,
                    double char_spacing, double word_spacing);

// The font's space advance in em: its own space, else the space of a page
// font with the same name after any subset prefix, else kDefaultSpace.
double source_space(const quarn_cos::document::Document& document, PageFonts fonts, const SourceMetrics& metrics);

// Whether the source font can show `text` (spaces need no code of their own).
bool source_encodes(const SourceMetrics& metrics, std::string_view text);

// The characters the page's lines already show in the font under
// `resource`: the glyphs a subset of that font is known to hold.
std::u32string shown_in(std::span<const TextLine> lines, std::string_view resource);

// Whether the font holds a glyph for every character of `text` that is not
// white space. A subset font of one-byte codes (its name carries a subset
// tag) keeps only the glyphs its document used, whatever its encoding
// maps: a new text is trusted to it only with the characters the page
// already shows in it (`shown`, from shown_in). Every other font is taken
// at its encoding's word (source_encodes).
bool source_holds(const SourceMetrics& metrics, std::string_view text, std::u32string_view shown);

// The whole embedded TrueType or OpenType program of the font under
// `resource`, when there is one that is not a subset and can be embedded
// again.
std::optional<std::vector<std::uint8_t>> source_program(const quarn_cos::document::Document& document,
                                                        const quarn_cos::object::Dict& fonts,
                                                        std::string_view resource);

// The standard family a font name resembles.
added::types::Family source_family(std::string_view name);

// The name without a leading subset tag ("ABCDEF+"); a view into `name`.
std::string_view strip_subset_tag(std::string_view name);

}  // namespace quarn_edit::text::fallback
