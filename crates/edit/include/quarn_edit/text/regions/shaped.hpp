#pragma once
// What a mixed-style paragraph rewrite reads before it lays out: the page's
// fonts with their metrics, the paragraph's move and wrap width; and, for
// text whose glyphs depend on their neighbours (Arabic, Hebrew, Thai, the
// Indic scripts, combining marks, direction controls), shaping with the
// complete source face, the check that such text stays in one look per row,
// and the fonts that show the shaped glyphs.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/regions/prepare.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_fonts/source_shaping.hpp"
#include "quarn_model/page.hpp"

namespace quarn_edit::text::regions::styled {

// The page's font resource dictionary (a copy the rewrite writes back) and
// the metrics of its fonts.
struct PageFonts {
  quarn_cos::object::Dict fonts;
  FontMetrics metrics;
};

// At most this many font entries of a page are read wholesale; beyond them
// only the paragraph's own fonts are read.
inline constexpr std::size_t kPageFontsRead = 256;

// Never fails: entries that do not read as font dictionaries are left out
// of the metrics. Restyled lines whose resource begins with "TQRange" get a
// standard Type 1 font of their base font name.
PageFonts page_font_metrics(const quarn_cos::document::Document& document,
                            const quarn_cos::object::Dict& resources,
                            std::span<const std::size_t> source_lines, std::span<const TextLine> lines);

struct ParagraphGeometry {
  double dx = 0;
  double dy = 0;
  // Page units, 1 to 14400.
  double width = 1;
};

std::expected<ParagraphGeometry, EditError> paragraph_geometry(const quarn_cos::document::Document& document,
                                                               const quarn_model::Page& page,
                                                               const blocks::TextBlock& block,
                                                               const blocks::BlockStyle& style);

// Whether the character or text needs shaping or carries direction
// controls, and so must be written with the complete source face.
bool is_contextual(char32_t ch);
bool is_contextual(std::string_view text);

// A text shaped with the program of its font resource (or of a page font of
// the same face).
struct ShapedSource {
  std::vector<std::uint8_t> program;
  quarn_fonts::source_shaping::ShapedRun shaped;
  // The base font name of the resource that was asked for.
  std::string base_font;
};

// Nothing when the text needs no shaping; an error when it does and no page
// font of its face has a complete program that shapes it.
std::expected<std::optional<ShapedSource>, EditError> shape_source(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& fonts,
    std::string_view resource, std::string_view text);

// Refuses a row (other than one kept as it is) whose contextual text mixes
// slots or font resources. A row without a flag is checked like a row
// that is written anew.
std::expected<void, EditError> validate_contextual_rows(std::span<const std::vector<PreparedChar>> rows,
                                                        const std::vector<bool>& keep);

// (row index, index of the run's first character within the row).
using RunKey = std::pair<std::size_t, std::size_t>;

struct RunKeyHash {
  std::size_t operator()(const RunKey& key) const noexcept {
    return std::hash<std::size_t>{}(key.first) * 1000003u ^ std::hash<std::size_t>{}(key.second);
  }
};

using ShapedRuns = std::unordered_map<RunKey, ShapedSource, RunKeyHash>;
using ShapedResources = std::unordered_map<RunKey, std::string, RunKeyHash>;

// Embeds, for every shaped run, its face as a font whose codes 1, 2, ...
// stand for the run's glyphs in order and map back to their cluster texts;
// gives each run's resource name. Faces embedded before a failure stay.
std::expected<ShapedResources, EditError> embed_shaped_resources(quarn_cos::document::Document& document,
                                                                 quarn_cos::object::Dict& fonts,
                                                                 const ShapedRuns& runs);

}  // namespace quarn_edit::text::regions::styled
