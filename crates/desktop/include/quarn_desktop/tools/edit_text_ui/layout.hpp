#pragma once
// The paragraph editor's text on screen: the page font's look as an added-
// text style, the page's embedded fonts registered with the toolkit, and
// the editor's layout, whose rows sit on the page's own baselines so that
// an unchanged paragraph lies exactly over the page.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::tools::edit_text_ui::layout {

inline constexpr std::string_view kSourcePrefix = "pdf-source-";

AddedText source_look(std::string_view font_name, double size, std::array<double, 3> color, bool bold, bool italic);

// Registers the fonts (resource name, face name, program bytes) under
// "pdf-source-N" families and answers resource -> family. Faces the font
// engine refuses are left out of the map. An empty list leaves the
// toolkit's fonts alone.
struct SourceFont {
  std::string resource;
  std::string face;
  std::shared_ptr<const std::vector<std::uint8_t>> program;
};
std::map<std::string, std::string> install_fonts(tk::Context& ctx, std::span<const SourceFont> fonts);
std::map<std::string, std::string> install_source_fonts(tk::Context& ctx,
                                                        const quarn_engine::document::Document* document,
                                                        std::size_t page);
// Whether a page font the editor lays its text out in is registered but
// not in the toolkit's fonts yet: they take it from the next frame on, and
// until then would draw the paragraph in the interface font. A family the
// fonts lost for good (the interface faces replaced) is not waited for.
bool fonts_pending(const tk::Context& ctx, const LineEditor& editor);

tk::LayoutJob editor_job(const tk::Context& ctx, const LineEditor& editor, std::string_view text, float scale,
                         float wrap_width);
// The job laid out one line (between line breaks) at a time, each line
// through the toolkit's cache, and joined: the same galley as laying out the
// whole job, for a left-aligned job without a row limit (any other is laid
// out whole).
std::shared_ptr<const tk::Galley> lay_out_by_line(const tk::Context& ctx, tk::LayoutJob job);
std::shared_ptr<const tk::Galley> editor_galley(const tk::Context& ctx, const LineEditor& editor,
                                                std::string_view text, float scale, float box_width);

}  // namespace quarn_desktop::tools::edit_text_ui::layout
