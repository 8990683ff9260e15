#pragma once
// The Combine tab on screen: its header with the Combine button, the
// toolbar, the file table, the footer and the prompt about files that
// can't be read. Drawing only collects what was asked; the frame's one
// action and the Combine request are carried out once everything is drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/workflows/combine_ui/thumbs.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::combine_ui::view {

// What the screen keeps with the application's preferences rather than in
// the tab, so that closing the tab keeps it: the table's columns, whether
// the grid or the table shows, and the grid's page size.
struct Settings {
  prefs::CombineColumns& columns;
  bool& grid;
  float& zoom;
};

// Draws the tab into `ui` and applies what it asked for; the page preview
// is left out while the command palette is open.
void page(weft_ui::tk::Ui& ui, Workflow& workflow, CombineHost& host, const Settings& settings,
          combine_grid::Thumbs& thumbs, bool palette_open = false);

// The grid's page-size controls, left to right: smaller, the "Page size"
// slider, the percentage (back to 100 %) and larger. They only ask, in
// `request`; `slider_id` gets the slider's widget id.
void zoom_controls(weft_ui::tk::Ui& ui, float zoom, std::optional<float>& request,
                   std::optional<std::uint64_t>& slider_id);
// The width the page-size controls take at the toolkit's spacing `gap`.
float zoom_controls_width(float gap);

// The columns' automatic widths (by column: name, pages, size, modified,
// warnings) for a table whose content is `content_width` wide.
std::array<float, 5> automatic_widths(float content_width);
// The minimum width of each column, by column.
inline constexpr std::array<float, 5> kColumnMinimum = prefs::CombineColumns::kMinimumWidths;
// The column order with `column` put in front of `target` (behind it with
// `after`); none unless the result still holds the five columns once each.
std::optional<std::array<std::string, 5>> moved_order(const std::array<std::string, 5>& order, std::string_view column,
                                                      std::string_view target, bool after);
// A file size: "{n} bytes" under 1 KB, then one decimal and " KB" or " MB".
std::string size_text(std::uint64_t n);
// One menu entry: a 15-point icon in the menu's text colour, then the text,
// announced as a menu item.
weft_ui::tk::Response icon_entry(weft_ui::tk::Ui& menu, std::string_view icon, const std::string& text);
// The footer's summary: distinct files, pages taken, size of each source once.
std::string summary(Workflow& workflow);
// The label beside a row's page field: "{k} of {n}", "? of {n}" or "—".
std::string pages_label(CombineFile& file);

}  // namespace quarn_desktop::workflows::combine_ui::view
