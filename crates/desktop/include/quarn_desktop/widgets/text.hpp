#pragma once
// Text pieces and small widgets every screen shares: wrapped labels,
// measured and shortened text, section titles, themed radio buttons and
// toggles, and the themed modal frame.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

tk::Response wrapped_text(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                          bool truncate);
float text_width(const tk::Context& ctx, std::string_view text, const tk::FontId& font);
// Left edge at x, centred on y, shortened to `max_width`.
void paint_left(tk::Ui& ui, tk::Vec2 at, std::string_view text, const tk::FontId& font, tk::Color32 colour,
                float max_width);
// One line of a row the caller already allocated: left edge x, centred on y.
void row_text(tk::Ui& ui, float x, float y, std::string_view text, const tk::FontId& font, tk::Color32 colour,
              float max_width);
void section_title(tk::Ui& ui, std::string_view title);
// Whether the widget holds the keyboard focus.
bool typing_into(const tk::Response& response);

// Whether the text has a right-to-left character (Hebrew, Arabic, Syriac,
// Thaana, N'Ko and the other scripts of those blocks), which sends it down
// the line-by-line wrapping path.
bool has_rtl(std::string_view text);
// How many wrapped texts the context's cache holds.
std::size_t wrapped_cache_size(const tk::Context& ctx);
// What paint_left shows of `text` in `max_width`: the text, a prefix of at
// most 160 characters with "…", "…" alone, or nothing.
std::string fit_left(const tk::Context& ctx, std::string_view text, const tk::FontId& font, float max_width);

}  // namespace quarn_desktop::widgets
