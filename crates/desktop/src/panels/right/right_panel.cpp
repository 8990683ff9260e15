// The Inspector pane's content: header, the rows above the body, and the
// shown view's body in a scroll area.

#include "quarn_desktop/panels/right_panel.hpp"

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/tools/tags_ui.hpp"
#include "quarn_desktop/workflows/a11y_ui.hpp"
#include "quarn_desktop/workflows/compare_ui.hpp"
#include "weft_ui/tk/area.hpp"

namespace quarn_desktop::panels {

namespace right {

using state::RightPanel;

namespace {

// Takes the English text as the lookup key and translates it here, so callers pass the literal
// itself and not the result of i18n::t.
void note(tk::Ui& ui, const InspectorContext& ctx, std::string_view english) {
  widgets::wrapped_text(ui, i18n::t(english), tk::FontId::proportional(ui.style().body_size), ctx.tokens.text_muted,
                        false);
}

// In a PDF a Popup annotation is the window that belongs to another markup annotation. Counting it
// would count the same comment twice, so both counts below leave it out.
bool is_popup(const quarn_render::inspect::model::Annotation& a) { return a.subtype == "Popup"; }

// The structure tree of the shown document; its edits and page jumps go
// out as the pane's requests.
void tags_view(tk::Ui& ui, InspectorContext& ctx, ::quarn_desktop::tools::tags_ui::State& state) {
  namespace tags_ui = ::quarn_desktop::tools::tags_ui;
  // The cache's error is looked at only after this call, and the early return on it comes before
  // tags is dereferenced for the panel.
  const tags_ui::TagList tags = state.tags(ctx.document);
  if (state.tag_cache && state.tag_cache->error) {
    widgets::wrapped_text(
        ui, i18n::fmt(i18n::t("The structure tags could not be read: {e}"), {{"e", *state.tag_cache->error}}),
        tk::FontId::proportional(ui.style().body_size), ctx.tokens.text_muted, false);
    return;
  }
  std::vector<quarn_a11y::tags::TagContentItem> content;
  std::optional<std::string> content_error;
  // The selection is kept in state that can outlast a change of document. Without the id test, a
  // tag picked in one document would be looked up in another one's tree.
  if (state.selection && state.document == ctx.document.id()) {
    const tags_ui::ContentCache& cached = state.content(ctx.document, *state.selection);
    // Copied out of the cache, since the panel below receives these items together with the
    // mutable state that holds the cache.
    content = cached.items;
    content_error = cached.error;
  }
  const tags_ui::Colours colours{ctx.tokens.text_muted, ctx.tokens.text_faint, ctx.tokens.accent};
  const tags_ui::PanelResult result =
      tags_ui::panel(ui, colours, ctx.document.id(), *tags, content, state, ctx.document.has_object_layer() && ctx.editable);
  // Content that could not be read is said so, never shown as none.
  if (content_error)
    widgets::wrapped_text(
        ui, i18n::fmt(i18n::t("The tag's content could not be read: {e}"), {{"e", *content_error}}),
        tk::FontId::proportional(ui.style().body_size), ctx.tokens.text_muted, false);
  // Written only when the panel asked for something, so a frame without a request leaves the
  // fields as they were. The side panes' host passes the requests on after the whole body has
  // drawn.
  if (result.edit) ctx.out.edit = *result.edit;
  if (result.page) ctx.out.jump = jump::Page{*result.page};
}

}  // namespace

// Gives the English title, not a translated one. The switch has no default, so a compiler can warn
// when a new view lacks a case; a value outside the enumeration gives an empty string.
std::string_view title(RightPanel panel) {
  switch (panel) {
    case RightPanel::Comments: return "Comments";
    case RightPanel::Bookmarks: return "Bookmarks";
    case RightPanel::Pages: return "Pages";
    case RightPanel::Fields: return "Fields";
    case RightPanel::Layers: return "Layers";
    case RightPanel::Attachments: return "Attachments";
    case RightPanel::Signatures: return "Signatures";
    case RightPanel::Accessibility: return "Accessibility Checker";
    case RightPanel::Tags: return "Tags";
    case RightPanel::Search: return "Search";
    case RightPanel::Compare: return "Compare";
  }
  return "";
}

// The number for the view's title, where nullopt means that the view has no count and 0 is a real
// count. For Comments, two top-level comments, one popup and three replies give 2.
std::optional<std::size_t> title_count(RightPanel panel, const quarn_render::inspect::DocInfo& info,
                                       const workflows::compare_ui::CompareState* comparison) {
  switch (panel) {
    case RightPanel::Comments: {
      std::size_t n = 0;
      for (const auto& a : info.annotations)
        if (!a.in_reply_to && !is_popup(a)) ++n;
      return n;
    }
    case RightPanel::Pages: return info.pages.size();
    case RightPanel::Fields: return info.fields.size();
    case RightPanel::Layers: return info.layers.size();
    case RightPanel::Attachments: return info.attachments.size();
    // Without a comparison of this document there is nothing to count.
    case RightPanel::Compare:
      // A comparison with an empty change list gives 0; only a missing one gives nullopt.
      if (!comparison) return std::nullopt;
      return comparison->comparison.changes.size();
    default: return std::nullopt;
  }
}

// Narrower than the test in the side panes' host, which hands over a comparison when the document
// is on either side. Here the old document gets nullptr, and only the new one gets the comparison.
const workflows::compare_ui::CompareState* own_comparison(const workflows::compare_ui::CompareState* comparison,
                                                          quarn_engine::doc_state::DocId doc) {
  return comparison && comparison->new_doc == doc ? comparison : nullptr;
}

// Counts what title_count leaves out, apart from popups and status changes. Three comments, two
// written replies and one status change give 3 there and 2 here.
std::size_t reply_count(RightPanel panel, const quarn_render::inspect::DocInfo& info) {
  if (panel != RightPanel::Comments) return 0;
  std::size_t n = 0;
  // A reply that carries a review state records a status change, not a
  // reply anyone wrote.
  for (const auto& a : info.annotations)
    if (a.in_reply_to && !is_popup(a) && !a.state) ++n;
  return n;
}

// No replies means no line at all, not "0 replies". The count also picks the form: in English 1
// gives "1 reply" and 3 gives "3 replies".
std::optional<std::string> replies_line(std::size_t replies) {
  if (replies == 0) return std::nullopt;
  return i18n::trn(i18n::current(), replies, "{n} reply", "{n} replies");
}

// One selected page gets no line; the text starts at two, and only in the Pages view.
std::optional<std::string> selected_line(RightPanel panel, std::size_t selected) {
  if (panel != RightPanel::Pages || selected <= 1) return std::nullopt;
  return i18n::fmt(i18n::t("{n} pages selected"), {{"n", std::to_string(selected)}});
}

// Draws the view named by ctx.panel. Views do not act on the document here: what the user asked
// for is left in ctx.out.
void body(tk::Ui& ui, InspectorContext& ctx) {
  switch (ctx.panel) {
    case RightPanel::Comments:
      comments_panel::show(ui, ctx);
      break;
    case RightPanel::Bookmarks:
      // The same test in right_panel() decides on the search row, so an empty outline shows this
      // message without a search field above it.
      if (ctx.info.outline.empty())
        empty(ui, ctx.tokens, "bookmark", i18n::t("This document has no bookmarks."));
      else
        bookmarks::body(ui, ctx);
      break;
    // right_panel() draws the grid itself, outside the scroll area, and does not come through here
    // for Pages.
    case RightPanel::Pages:
      pages::pages(ui, ctx);
      break;
    case RightPanel::Fields:
      fields(ui, ctx);
      break;
    case RightPanel::Layers:
      layers(ui, ctx);
      break;
    case RightPanel::Attachments:
      attachments(ui, ctx);
      break;
    case RightPanel::Signatures:
      note(ui, ctx, "Digital signatures are not supported in this fork");
      break;
    case RightPanel::Accessibility:
      // Without its state this view, like Tags below, draws nothing.
      if (ctx.a11y) ctx.out.a11y = workflows::a11y_ui::panel(ui, ctx.tokens, *ctx.a11y, ctx.view.doc);
      break;
    case RightPanel::Tags:
      if (ctx.tags) tags_view(ui, ctx, *ctx.tags);
      break;
    case RightPanel::Search:
      search_ui::panel(ui, ctx);
      break;
    case RightPanel::Compare:
      // Without a comparison of this document the view invites one.
      if (auto asked = workflows::compare_ui::panel(ui, ctx.comparison, ctx.view.doc)) ctx.out.compare = *asked;
      break;
  }
}

// Draws from top to bottom: header, then the rows that stay in place, then the body. The rows must
// come before the remaining rectangle is measured, or the body would be laid over them.
void right_panel(tk::Ui& ui, InspectorContext& ctx) {
  header(ui, ctx);
  if (ctx.panel == RightPanel::Bookmarks && !ctx.info.outline.empty()) {
    bookmarks::search_row(ui, ctx);
  }
  // The thumbnail size row leaves its own gap of 6 below it.
  if (ctx.panel == RightPanel::Pages) pages::size_row(ui, ctx);
  // The body scrolls in what is left of the pane.
  const tk::Rect rest = ui.available_rect();
  tk::Ui area = ui.child_with_id(rest, ui.make_id("inspector-body"));
  // A grid inside the common scroll area would be scrolled twice. For the other views the scroll
  // id includes the panel number, so each view keeps its own scroll position.
  if (ctx.panel == RightPanel::Pages)
    pages::pages(area, ctx);  // the grid scrolls itself, drawing only the cells in sight
  else
    tk::vertical_scroll(area, ui.make_id("inspector-scroll").with(static_cast<std::uint64_t>(ctx.panel)),
                        rest.height(), std::nullopt, [&](tk::Ui& inner) { body(inner, ctx); });
  // The body was drawn in a child placed over this rectangle, so the outer ui is moved past it
  // here.
  ui.advance_past(rest);
}

}  // namespace right
}  // namespace quarn_desktop::panels
