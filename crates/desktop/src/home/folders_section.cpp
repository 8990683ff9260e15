// The "Folders" section of the home screen.

#include <algorithm>

#include "quarn_desktop/workflows/combine_ui/parts.hpp"
#include "draw.hpp"
#include "parts.hpp"
#include "quarn_desktop/home/folders_ui.hpp"
#include "quarn_desktop/home/home.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_platform/folders.hpp"

namespace quarn_desktop::home::folders_ui {

namespace {

namespace tk = weft_ui::tk;

// Draws the pinned folders with their newest PDFs and reports clicks without changing the model.
// section() draws the header and calls folder() for each pinned path, which in turn draws a
// file_row() per listed file and a footer link where needed. Clicks are written into one
// SectionRequests that is passed down by reference and returned, and the caller acts on it after
// drawing. Each request holds a single path, so a later click in the same frame replaces an
// earlier one.
constexpr std::size_t kCollapsedRows = 8;
constexpr float kFileRow = 38.0f;

using Requests = SectionRequests;

// Without a home folder, location_in() falls back to showing the full parent path.
std::optional<std::string> home_folder() {
  if (auto home = quarn_platform::folders::home()) return home->string();
  return std::nullopt;
}

void muted(tk::Ui& ui, std::string_view text, const theme::Tokens& tokens) {
  ui.add_space(2);
  widgets::wrapped_text(ui, text, draw::body(ui), tokens.text_muted, false);
}

// Lays the row out from both ends: the details take their full width at the right, and the name
// gets what is left. In a row 600 wide at x = 0 with details 100 wide, details start at 488 and
// the name may use 488 - 16 - 62 = 410.
void file_row(tk::Ui& ui, const FolderFile& file, const theme::Tokens& tokens, Requests& requests) {
  const tk::Response row = ui.allocate_exact({ui.available_size().x, kFileRow}, tk::Sense::clicks(),
                                             ui.id().with("folder-file").with(file.path));
  draw::announce(ui, row, tk::Role::Button, file.name);
  const tk::Rect r = row.rect;
  const float x = r.min.x, y = r.min.y;
  // Rows far outside the visible part are registered but not painted.
  if (!r.intersects(ui.clip_rect())) {
    // The early return would otherwise lose a click reported for a row that is not painted.
    if (row.clicked) requests.open = file.path;
    return;
  }
  tk::Painter painter = ui.painter();
  if (row.hovered) painter.rect_filled(r, 8, tokens.hover);
  widgets::icons::paint(ui, draw::centred({x + 42, y + 19}, {18, 18}), "file-text", 18, draw::kFileRed);

  std::string details = size_text(file.size);
  // The time goes in front of the size, and a file without one shows the size alone.
  if (file.modified) details = workflows::combine_ui::parts::ago(*file.modified) + "  \u00B7  " + details;
  const tk::FontId details_font = tk::FontId::proportional(12);
  const float details_width = widgets::text_width(ui.ctx(), details, details_font);
  const float details_left = r.max.x - 12 - details_width;
  // `details_width` is both the measured width and the limit, so the details are not cut; only the
  // name gives way in a narrow window.
  widgets::row_text(ui, details_left, r.center().y, details, details_font, tokens.text_muted, details_width);
  widgets::row_text(ui, x + 62, y + 19, file.name, draw::font(ui.ctx(), 13, "medium"), tokens.text,
                    std::max(0.0f, details_left - 16 - (x + 62)));
  draw::tooltip(ui, row, file.path);
  draw::hand(ui, row);
  if (row.clicked) requests.open = file.path;
}

// A clickable text in the accent colour.
bool link(tk::Ui& ui, std::string_view text, const theme::Tokens& tokens, tk::Id id) {
  // Laid out before the space is allocated, because the clickable area is exactly the size of the
  // text.
  auto galley = draw::line(ui.ctx(), text, tk::FontId::proportional(13), tokens.accent_text);
  const tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::clicks(), id);
  draw::announce(ui, r, tk::Role::Button, std::string(text));
  ui.painter().galley(r.rect.min, *galley);
  if (r.hovered)
    ui.painter().line_segment({r.rect.min.x, r.rect.max.y}, {r.rect.max.x, r.rect.max.y},
                              {1.0f, tokens.accent_text});
  draw::hand(ui, r);
  return r.clicked;
}

// Draws the folder's title line, then either one message or its files and footer. The path is the
// key into both `listings` and `expanded`, so it has to match the stored text exactly.
void folder(tk::Ui& ui, const PinnedFolders& model, const std::string& path,
            const std::optional<std::string>& home, const theme::Tokens& tokens, Requests& requests) {
  const std::string name = folder_name(path);
  ui.add_space(6);
  ui.horizontal([&](tk::Ui& row) {
    const tk::Rect icon = row.allocate_space({22, 22});
    widgets::icons::paint(row, icon, "folder", 20, tokens.icon);
    // A long name wraps, leaving room for the location and the button.
    tk::TextFormat title_format{draw::font(row.ctx(), 14, "semibold"), tokens.text};
    // The 220 points held back are shared by the location and the button. max() keeps the width
    // from going negative in a narrow window.
    auto title = row.ctx().fonts().layout(
        tk::LayoutJob::simple(name, title_format, std::max(0.0f, row.available_size().x - 220)));
    const tk::Response t = row.allocate_exact(title->size(), tk::Sense::hover());
    row.painter().galley(t.rect.min, *title);
    draw::announce(row, t, tk::Role::Label, name);
    draw::tooltip(row, t, path);
    row.add_space(4);
    const std::string where = location_in(path, home);
    // Measured after the title has taken its place, so a short title leaves more room here; 110
    // points stay free for the button.
    auto place = draw::line(row.ctx(), where, tk::FontId::proportional(12), tokens.text_faint,
                            std::max(0.0f, row.available_size().x - 110));
    const tk::Response w = row.allocate_exact(place->size(), tk::Sense::hover());
    row.painter().galley(w.rect.min, *place);
    draw::announce(row, w, tk::Role::Label, where);
    draw::tooltip(row, w, path);
    tk::Response unpin = widgets::ghost_button_sized(row, "x", i18n::t("Unpin"), 30);
    // Announced with the folder's name, since the visible "Unpin" is the same for every folder.
    draw::announce(row, unpin, tk::Role::Button, i18n::fmt(i18n::t("Unpin {folder}"), {{"folder", name}}));
    if (unpin.clicked) requests.remove = path;
  });

  const auto listing = std::ranges::find(model.listings, path, &FolderListing::folder);
  // No listing means that no scan has delivered this folder yet, as right after pinning; it is not
  // the same as an empty folder.
  if (listing == model.listings.end()) return muted(ui, i18n::t("Looking for PDFs\u2026"), tokens);
  // Has to come before the empty test: an unavailable listing has no files either and would be
  // reported as a folder without PDFs.
  if (listing->unavailable)
    return muted(
        ui,
        i18n::t("This folder isn't available right now. It may have moved, or its drive or cloud sync is "
                "offline."),
        tokens);
  if (listing->files.empty()) return muted(ui, i18n::t("No PDFs in this folder yet"), tokens);

  const bool expanded = std::ranges::find(model.expanded, path) != model.expanded.end();
  const std::size_t listed = listing->files.size();
  // With 20 listed files, the collapsed folder shows 8 and offers "Show 12 more"; expanded it
  // shows all 20 and offers "Show less".
  const std::size_t shown = expanded ? listed : std::min(listed, kCollapsedRows);
  for (std::size_t i = 0; i < shown; ++i) file_row(ui, listing->files[i], tokens, requests);

  const bool more_listed = listed > kCollapsedRows;
  // True when the scan found more PDFs than it kept. Expanding cannot reveal those, so the footer
  // states both numbers instead.
  const bool more_on_disk = listing->total > listed;
  // A collapsed folder needs the footer only for hidden rows. An expanded one needs it to collapse
  // again or to state the total. With 8 files or fewer, all of them kept, there is no footer in
  // either state.
  if (!(listed > shown || (expanded && (more_listed || more_on_disk)))) return;
  ui.horizontal([&](tk::Ui& row) {
    row.add_space(30);
    if (more_listed) {
      const std::string text =
          expanded ? i18n::t("Show less")
                   : i18n::fmt(i18n::t("Show {n} more"), {{"n", std::to_string(listed - kCollapsedRows)}});
      // The path is part of the id because every folder draws a toggle of its own, often with the
      // same text.
      if (link(row, text, tokens, row.id().with("folder-toggle").with(path))) requests.toggle = path;
    }
    if (expanded && more_on_disk) {
      row.add_space(12);
      draw::label(row,
                  i18n::fmt(i18n::t("The newest {n} of {total} PDFs"),
                            {{"n", std::to_string(listed)}, {"total", std::to_string(listing->total)}}),
                  tk::FontId::proportional(13), tokens.text_faint);
    }
  });
}

}  // namespace

// Draws the whole section from a read-only model and hands back what the user asked for, so the
// list cannot change while it is being walked.
SectionRequests section(tk::Ui& ui, const PinnedFolders& model, const theme::Tokens& tokens) {
  Requests requests;
  auto pin = draw::header_row(ui, "folders", i18n::t("Folders"), 17, tokens,
                              draw::HeaderButton{"folder-plus", i18n::t("Pin a folder\u2026")});
  requests.pin = pin && pin->clicked;
  ui.add_space(4);
  if (model.pinned.empty()) {
    widgets::wrapped_text(
        ui,
        i18n::t("Pin a folder to list its newest PDFs here, such as where your scanner or a synced "
                "cloud drive saves them."),
        draw::body(ui), tokens.text_muted, false);
  } else {
    // Looked up once for all folders rather than once per folder in each frame.
    const std::optional<std::string> home = home_folder();
    for (const auto& path : model.pinned) folder(ui, model, path, home, tokens, requests);
  }
  return requests;
}

}  // namespace quarn_desktop::home::folders_ui
