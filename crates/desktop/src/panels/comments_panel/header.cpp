// The More options and Filter menus of the Comments pane header.

#include <algorithm>
#include <cmath>

#include "card.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::panels::comments_panel {

namespace {

// Menu order of the sort choices. The names are English keys: the menu passes them through i18n::t
// when it draws them.
constexpr std::array<std::pair<CommentSort, std::string_view>, 5> kSorts{{
    {CommentSort::Page, "Page"},
    {CommentSort::Author, "Author"},
    {CommentSort::Date, "Date"},
    {CommentSort::Type, "Type"},
    {CommentSort::Colour, "Colour"},
}};
// Compared letter for letter with the state text that `review_status` gives, so the spelling must
// match the stored one; just the label is translated. "None" is what `listed` puts in for a thread
// without a status.
constexpr std::array<std::string_view, 5> kStatuses{"None", "Accepted", "Rejected", "Cancelled", "Completed"};
// The same two words that `listed` builds from `marked`; changing one side alone would make the
// filter hide nothing.
constexpr std::array<std::string_view, 2> kCheckmarks{"Checked", "Unchecked"};

tk::Color32 swatch(const std::array<float, 3>& c) {
  auto ch = [](float v) {
    return static_cast<std::uint8_t>(std::clamp(std::isfinite(v) ? v * 255.0f : 0.0f, 0.0f, 255.0f));
  };
  return tk::Color32::rgb(ch(c[0]), ch(c[1]), ch(c[2]));
}

// A checkbox that is ticked while `value` is not hidden; unticking appends
// it to the hidden list, ticking removes every occurrence.
void shown_toggle(tk::Ui& ui, std::vector<std::string>& hidden, const std::string& value, std::string_view label) {
  bool shown = std::find(hidden.begin(), hidden.end(), value) == hidden.end();
  // `toggle` flips `shown` in place, so below it holds the new state, not the one looked up above.
  tk::Response r = widgets::toggle(ui, shown, label);
  if (!r.changed) return;
  if (shown) std::erase(hidden, value);
  else hidden.push_back(value);
}

// The disabled state is confined to the scope, so the entries that follow the label stay
// clickable.
void section_label(tk::Ui& m, std::string_view english) {
  m.scope([&](tk::Ui& s) {
    s.set_enabled(false);
    s.label(i18n::t(english));
  });
}

}  // namespace

// Sorting, folding and filters are written straight into the view's CommentView. Actions on the
// document are not run here: the chosen entry's command id is returned for the caller, and nullopt
// means none was chosen this frame.
std::optional<std::string> header_controls(tk::Ui& ui, const quarn_render::inspect::DocInfo& info,
                                           canvas::DocView& view, bool comments_hidden) {
  tk::Context& ctx = ui.ctx();
  CommentView& cv = view.comments;
  const Threads all = threads(info.annotations);
  const FilterValues values = filter_values(all);
  // Read before the menus run, so a filter changed below shows on the button in the next frame.
  const bool filtering = cv.any_filter();
  std::optional<std::string> command;

  // "More options" stands right of "Filter comments": drawn first in a row
  // laid out from the right, second in one laid out from the left.
  tk::Response more, filter;
  auto draw_more = [&] { more = widgets::icons::button(ui, "ellipsis", 26.0f, false, i18n::t("More options")); };
  auto draw_filter = [&] {
    filter = widgets::icons::button(ui, "filter", 26.0f, filtering, i18n::t("Filter comments"));
  };
  if (ui.direction() == tk::Direction::RightToLeft) {
    draw_more();
    draw_filter();
  } else {
    draw_filter();
    draw_more();
  }

  tk::Popup more_menu;
  more_menu.id = more.id.with("comments-more");
  if (more.clicked) ctx.toggle_popup(more_menu.id);
  more_menu.anchor = more.rect;
  more_menu.min_width = 220.0f;
  more_menu.close = tk::PopupClose::CloseOnClickOutside;
  more_menu.show(ctx, [&](tk::Ui& m) {
    // The popup closes by itself on a click outside, so a choice made inside has to set this to
    // close it.
    bool done = false;
    section_label(m, "Sort by");
    for (const auto& [sort, name] : kSorts) {
      tk::Response r = m.selectable(cv.sort == sort, i18n::t(name));
      ctx.access().node(r.id).role = tk::Role::MenuItemRadio;
      if (r.clicked) {
        cv.sort = sort;
        done = true;
      }
    }
    // Folding applies in Page order alone; the panel ignores `collapsed_pages` in the other
    // orders.
    if (cv.sort == CommentSort::Page) {
      m.separator();
      if (menu_entry(m, i18n::t("Collapse all pages"), true)) {
        std::vector<std::size_t> pages;
        for (const Annotation& a : info.annotations) pages.push_back(a.page);
        std::sort(pages.begin(), pages.end());
        // `unique` drops just neighbouring duplicates, hence the sort first: pages 3, 1, 3 become
        // 1, 3.
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        cv.collapsed_pages = std::move(pages);
        done = true;
      }
      if (menu_entry(m, i18n::t("Expand all pages"), true)) {
        cv.collapsed_pages.clear();
        done = true;
      }
    }
    m.separator();
    auto run = [&](std::string_view english, std::string_view id) {
      if (menu_entry(m, i18n::t(english), true)) {
        command = std::string(id);
        done = true;
      }
    };
    // Both labels send the same id; `comments_hidden` changes the wording, not the command.
    run(comments_hidden ? "Show all comments" : "Hide all comments", "comment.hide_all");
    run("Create PDF comment summary…", "comment.summarize");
    run("Export all to data file…", "comment.export");
    run("Import comments…", "comment.import");
    m.separator();
    run("Flatten comments", "comment.flatten");
    if (done) ctx.close_popup(more_menu.id);
  });

  tk::Popup filter_menu;
  filter_menu.id = filter.id.with("comments-filter");
  if (filter.clicked) ctx.toggle_popup(filter_menu.id);
  filter_menu.anchor = filter.rect;
  filter_menu.min_width = 210.0f;
  filter_menu.close = tk::PopupClose::CloseOnClickOutside;
  // No entry closes this menu, so several values can be ticked in one visit.
  filter_menu.show(ctx, [&](tk::Ui& m) {
    section_label(m, "Type");
    for (const std::string& kind : values.kinds) shown_toggle(m, cv.hidden_kinds, kind, i18n::t(kind));
    m.separator();
    section_label(m, "Author");
    // An empty string stands for a comment without an author, here and in `listed`; it gets a
    // readable label but is stored in the hidden list as it is.
    for (const std::string& author : values.authors)
      shown_toggle(m, cv.hidden_authors, author, author.empty() ? i18n::t("Unknown author") : author);
    m.separator();
    section_label(m, "Status");
    for (std::string_view s : kStatuses) shown_toggle(m, cv.hidden_statuses, std::string(s), i18n::t(s));
    m.separator();
    section_label(m, "Colour");
    for (const auto& [key, colour] : values.colours) {
      m.horizontal([&](tk::Ui& row) {
        // The hidden list holds the hex key, while the label is a name where one is close enough.
        // A label starting with "#" is a hex value and is not translated.
        const std::string name = colour_name(colour);
        shown_toggle(row, cv.hidden_colours, key, colour ? (name.starts_with("#") ? name : i18n::t(name))
                                                         : i18n::t("No colour"));
        if (colour) {
          tk::Rect r = row.allocate_space({12.0f, 12.0f});
          row.painter().rect_filled(r, 2.0f, swatch(*colour));
        }
      });
    }
    m.separator();
    section_label(m, "Checkmark");
    for (std::string_view s : kCheckmarks) shown_toggle(m, cv.hidden_checkmarks, std::string(s), i18n::t(s));
    // Clears the lists whole, which also removes hidden values that no longer have a row because
    // their last comment is gone.
    if (filtering) {
      if (menu_entry(m, i18n::t("Show all"), true)) {
        cv.hidden_kinds.clear();
        cv.hidden_authors.clear();
        cv.hidden_statuses.clear();
        cv.hidden_colours.clear();
        cv.hidden_checkmarks.clear();
      }
    }
  });
  return command;
}

}  // namespace quarn_desktop::panels::comments_panel
