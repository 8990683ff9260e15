// The Bookmarks view: the search row above the scroll area, and the tree
// with its empty, no-match and cut-short texts inside it.

#include <limits>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/bookmarks.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::panels::bookmarks {

// Draws the bookmark search field and the tree below it, which share one query kept in the
// toolkit's memory. search_row loads the query, lets the field edit it and writes it back; body
// reads the same entry, folds it, asks filter for the visible paths and draws one outline_item per
// top-level bookmark. If search_row runs first in a frame, the rows follow the typing without
// delay.
void search_row(tk::Ui& ui, InspectorContext& ctx) {
  if (ctx.info.outline.empty()) return;
  tk::Context& c = ui.ctx();
  std::string query = stored_query(c);
  ui.horizontal([&](tk::Ui& row) {
    row.set_min_height(row.spacing().interact_size.y);
    const tk::Response label = row.label(i18n::t("Search"));
    // Leaves room for the 26-point Clear button and the gap before it.
    const float width = row.available_size().x - 26.0f - row.spacing().item_spacing.x;
    tk::TextEditOutput field = tk::TextEdit::single_line(query)
                                   .id(ui.id().with("bookmark-search-field"))
                                   .desired_width(std::max(width, 40.0f))
                                   .label(i18n::t("Search"))
                                   .show(row);
    c.access().node(field.response.id).labelled_by = label.id;
    if (widgets::icons::button(row, "x", 26.0f, false, i18n::t("Clear")).clicked) query.clear();
  });
  // Stored after both the field and the Clear button have run, so either change is kept.
  c.memory().insert(query_id(), std::move(query));
  ui.add_space(6.0f);
}

void body(tk::Ui& ui, InspectorContext& ctx) {
  const auto& outline = ctx.info.outline;
  if (outline.empty()) {
    right::empty(ui, ctx.tokens, "bookmark", i18n::t("This document has no bookmarks."));
    return;
  }
  const std::string folded = folded_query(stored_query(ui.ctx()));
  const std::set<Path> visible = filter(outline, folded, ctx.renaming);
  // Tested on the folded query and not on visible, which can hold the path of a running rename
  // when there is no search at all.
  const bool filtering = !folded.empty();
  if (filtering && visible.empty()) {
    widgets::wrapped_text(ui, i18n::t("No matches."), tk::FontId::proportional(13.0f), ctx.tokens.text_muted,
                          false);
    return;
  }
  BmContext bm{.expand_to = std::nullopt,
               .jump = ctx.out.jump,
               .action = ctx.out.bookmark,
               .rename = ctx.renaming,
               .visible = visible,
               .current_page = ctx.view.current_page,
               .can_edit = ctx.editable,
               .has_clipboard = ctx.bookmark_clipboard,
               .filtering = filtering};
  // expand_to is an exclusive depth: the maximum opens each level reached, 0 closes the top level.
  // expand_bookmarks wins when both requests are set.
  if (ctx.out.expand_bookmarks)
    bm.expand_to = *ctx.out.expand_bookmarks ? std::numeric_limits<std::size_t>::max() : 0;
  else if (ctx.out.expand_top_level)
    bm.expand_to = 1;  // the top level open, everything below it folded
  for (std::size_t i = 0; i < outline.size(); ++i)
    outline_item(ui, ctx.tokens, ctx.info, outline[i], Path{i}, outline.size(), bm);
  // Has to follow the loop, since the rows set cut_short while they are drawn.
  if (ctx.info.outline_truncated || bm.cut_short) {
    ui.add_space(6.0f);
    widgets::wrapped_text(
        ui,
        i18n::t("Some bookmarks are not shown here: the panel lists a limited number, nested a "
                "limited depth."),
        tk::FontId::proportional(12.0f), ctx.tokens.text_muted, false);
  }
}

}  // namespace quarn_desktop::panels::bookmarks
