// The hotbar's frame as the application hands it over: the application's
// tools, preferences and run state with the front view's selected comment,
// and what the bar asked for handed back to the application's queue, with
// its colour and property changes made on the selected comments as one
// undo step each frame.

#include <optional>
#include <utility>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::hotbar {

namespace {

namespace edit = quarn_engine::edit;
using state::comments::CommentTool;

// Line and Arrow are one tool to the controls: an arrow is a line with ends.
std::optional<CommentTool> as_line(std::optional<CommentTool> tool) {
  return tool == CommentTool::Arrow ? CommentTool::Line : tool;
}

canvas::DocView* front_view(QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.view_state.views.size()) return nullptr;
  return &app.view_state.views[*app.docs.active];
}

const quarn_render::inspect::model::Annotation* record_of(const quarn_engine::document::Document& doc,
                                                           std::size_t page, std::size_t index) {
  for (const auto& a : doc.info().annotations)
    if (a.page == page && a.index == index) return &a;
  return nullptr;
}

prefs::Color colour_of(const std::array<double, 3>& c) {
  return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

// The selected comment as the controls read it; a selection no longer in
// the document's summary is no selection.
std::optional<SelectedMark> selected_mark(QuarnApp& app) {
  const canvas::DocView* view = front_view(app);
  if (!view || !view->comments.selected) return std::nullopt;
  const auto* doc = app.docs.session.get(view->doc);
  if (!doc) return std::nullopt;
  const auto [page, index] = *view->comments.selected;
  const auto* record = record_of(*doc, page, index);
  if (!record) return std::nullopt;
  SelectedMark mark{page, index};
  mark.fill_text = record->subtype == "FreeText" && record->fill_sign && !record->locked;
  if (!record->locked) mark.tool = as_line(state::comments::tool_for(*record));
  if (auto props = doc->comment_props(page, index)) {
    mark.read = true;
    mark.font_size = props->font_size;
    mark.border.width = props->width ? static_cast<float>(*props->width) : 0.0f;
    if (props->border_color) mark.border.colour = colour_of(*props->border_color);
    if (props->border_shape) mark.border.shape = static_cast<prefs::BorderShape>(*props->border_shape);
    if (props->color) mark.colour = colour_of(*props->color);
  }
  return mark;
}

std::optional<edit::Colour> edit_colour(const std::optional<prefs::Color>& c) {
  if (!c) return std::nullopt;
  return prefs::decimal_color(*c);
}

edit::Edit edit_for(const PropertyChange& change, edit::Target target) {
  using K = PropertyChange::Kind;
  switch (change.kind) {
    case K::BorderWidth: {
      edit::SetCommentStyle style;
      style.width = change.number;
      style.target = target;
      return style;
    }
    case K::BorderColour: return edit::SetCommentBorderColour{edit_colour(change.colour), target};
    case K::BorderShape:
      return edit::SetCommentBorderShape{target, static_cast<quarn_annot::types::BorderShape>(change.shape)};
    case K::FontSize: return edit::SetCommentFontSize{target, change.number};
    case K::Colour: break;
  }
  edit::SetCommentStyle style;
  style.colour = edit_colour(change.colour);
  style.target = target;
  return style;
}

// Several edits of one frame are one undo step.
void queue(canvas::DocView& view, std::vector<edit::Edit> edits) {
  if (edits.empty()) return;
  if (edits.size() == 1)
    view.requests.queue_edit(std::move(edits.front()));
  else
    view.requests.queue_edit(edit::Batch{i18n::t("Change comment properties"), std::move(edits)});
}

// The colour just picked for the active comment tool goes to the selected
// comments that tool edits, leaving out replies, locked comments and those
// whose look the program cannot draw: one undo step.
void recolour_selected(QuarnApp& app, const prefs::Color& colour) {
  const auto tool = as_line(active_comment(app.tools.quick_tool));
  canvas::DocView* view = front_view(app);
  if (!tool || !view) return;
  const auto* doc = app.docs.session.get(view->doc);
  if (!doc) return;
  std::vector<edit::Edit> edits;
  for (const auto& key : view->comments.selection()) {
    const auto* a = record_of(*doc, key.first, key.second);
    if (!a || a->in_reply_to || a->locked || as_line(state::comments::tool_for(*a)) != tool) continue;
    const auto props = doc->comment_props(key.first, key.second);
    if (!props || !props->restylable || props->locked) continue;
    edit::SetCommentStyle change;
    change.colour = prefs::decimal_color(colour);
    change.target = {key.first, key.second};
    edits.emplace_back(std::move(change));
  }
  queue(*view, std::move(edits));
}

}  // namespace

Frame frame_of(QuarnApp& app) {
  Frame frame{app.tools, app.hotbar_tools, app.prefs, app.hotbar_run,
              [&app](std::string_view command) { return app.command_enabled(command); }, {}};
  frame.selected = selected_mark(app);
  return frame;
}

void ask(QuarnApp& app, Frame& frame) {
  // Carried out after the frame, once the bar's record is back in the
  // preferences, so a command that changes the hotbar keeps its change.
  for (const auto& command : std::exchange(frame.asked, {})) app.ask(command);
  if (auto colour = std::exchange(frame.comment_colour, std::nullopt)) recolour_selected(app, *colour);
  const std::vector<PropertyChange> changes = std::exchange(frame.selected_changes, {});
  canvas::DocView* view = front_view(app);
  if (changes.empty() || !frame.selected || !view) return;
  const edit::Target target{frame.selected->page, frame.selected->index};
  std::vector<edit::Edit> edits;
  for (const PropertyChange& change : changes) edits.push_back(edit_for(change, target));
  queue(*view, std::move(edits));
}

}  // namespace quarn_desktop::hotbar
