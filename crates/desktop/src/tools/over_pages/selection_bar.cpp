// The text-selection actions bar over the page area, and the text-markup
// tools that mark a selection as soon as it is made.

#include <optional>
#include <string>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/selection_bar.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::over_pages {

using namespace canvas;

bool selection_bar(DocView& view, const quarn_engine::document::Document& document, const state::QuickTool& tool,
                   weft_ui::tk::Ui& ui, Rect area, bool gesture_gate, const prefs::Preferences* prefs) {
  // Under a dialog or the command palette the bar waits.
  if (!gesture_gate) return false;
  const selection::Selection& sel = view.selection.text_selection;
  // A frame without a selection forgets the one "Copy" hid the bar for.
  if (sel.kind == selection::Kind::None) {
    view.selection.popup.reset();
    return false;
  }
  const auto* doc = &document;
  weft_ui::tk::Context& ctx = ui.ctx();
  selection::BarFacts facts;
  facts.tool = tool;
  facts.button_down = ctx.input().any_down();
  // A press and its release in one frame is a whole click: the bar stays
  // drawn for it, so a quick click on one of its buttons reaches the button
  // (an idle window can get both in one frame).
  const auto& in = ctx.input();
  const bool whole_click = in.pressed(weft_ui::tk::PointerButton::Primary) &&
                           in.released(weft_ui::tk::PointerButton::Primary) && !in.any_down();
  facts.pressed = in.any_pressed() && !whole_click;
  if (auto it = view.cache.page_text.find(sel.page); it != view.cache.page_text.end()) facts.text = it->second.get();
  const auto& pages = doc->info().pages;
  for (const PageOnScreen& shown : view.pages_on_screen)
    if (shown.page == sel.page && sel.page < pages.size())
      facts.page = xform::PageXform::of(shown.rect, pages[sel.page], shown.rotation);
  facts.viewport = area;
  facts.doc = view.doc;
  facts.object_layer = doc->has_object_layer();
  facts.comments_hidden = doc->render_config().hide_comments;
  const selection::TextLookup texts = [&view](std::size_t page) -> const quarn_render::text::PageText* {
    auto it = view.cache.page_text.find(page);
    return it == view.cache.page_text.end() ? nullptr : it->second.get();
  };
  namespace cm = tools::comments;
  const bool editable = doc->has_object_layer() && !doc->read_only_reason();
  // A text-markup tool marks the text as soon as its selection is made.
  const auto* comment = std::get_if<state::tool::Comment>(&tool);
  const bool marking = comment && cm::marks_text(comment->tool) && comment->tool != cm::CommentTool::ReplaceText;
  // The replace tool opens the replacement composer over the text it selected.
  const bool replacing = comment && comment->tool == cm::CommentTool::ReplaceText;
  std::optional<selection::BarAction> chosen;
  if ((marking || replacing) && editable && !facts.button_down && !facts.pressed && facts.text &&
      !sel.text(*facts.text).empty())
    chosen = replacing ? selection::BarAction::ReplaceText : selection::BarAction::Highlight;
  else
    chosen = selection::selection_actions(ctx, view.selection, facts);
  if (!chosen) return false;
  const std::string old_text = facts.text ? sel.text(*facts.text) : std::string();
  const selection::BarOutcome outcome = selection::carry_out(view.selection, *chosen, texts, pages);
  if (outcome.quads.empty() || !editable) return outcome.copy_text;
  if (outcome.markup) {
    cm::CommentTool t = cm::CommentTool::Highlight;
    if (marking) t = comment->tool;
    else if (*outcome.markup == selection::BarAction::Underline) t = cm::CommentTool::Underline;
    else if (*outcome.markup == selection::BarAction::Strikethrough) t = cm::CommentTool::StrikeOut;
    const std::uint8_t kind = t == cm::CommentTool::Underline   ? 1
                              : t == cm::CommentTool::StrikeOut ? 2
                              : t == cm::CommentTool::Squiggly  ? 3
                                                                : 0;
    view.requests.queue_edit(cm::paint::new_comment(
        outcome.page, prefs, t, cm::paint::Shape{quarn_annot::types::shapes::Markup{kind, outcome.quads}}));
  } else if (outcome.open_note || outcome.open_replace) {
    const cm::state::UserPoint at{outcome.anchor[0], outcome.anchor[1]};
    cm::state::ComposerKind kind = cm::state::composer::StickyNote{};
    if (outcome.open_replace) kind = cm::state::composer::ReplaceText{outcome.page, outcome.quads, old_text};
    view.comments.composer = cm::state::Composer{std::move(kind), {}, outcome.page, at, true};
  }
  return outcome.copy_text;
}

}  // namespace quarn_desktop::tools::over_pages
