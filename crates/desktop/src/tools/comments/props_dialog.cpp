// The comment properties dialog: opening it on a comment
// of the front document (with the other selected comments when it is one of
// them), drawing it with what the document says about the comment, and
// turning a confirmed draft into one undo step; colouring the selected
// comments together.

#include <algorithm>
#include <memory>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"

#include "dialogs/comment_props.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/comments/labels.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::tools::comments {

namespace edit = quarn_engine::edit;
namespace cp = dialogs::comment_props;
// The application's dialog kinds, not the comment view's state.
using Dialog = ::quarn_desktop::state::Dialog;
using ::quarn_desktop::state::DialogKind;
using quarn_render::inspect::model::Annotation;

namespace {

constexpr std::string_view kLabel = "Change comment properties";
constexpr std::string_view kGone = "The document is no longer open.";
constexpr std::string_view kChanged = "The document changed while you were editing comment properties.";

// The comment itself (never a reply) at that address.
const Annotation* record_at(const std::vector<Annotation>& records, std::size_t page, std::size_t index) {
  const auto found = std::ranges::find_if(
      records, [&](const Annotation& a) { return a.page == page && a.index == index && !a.in_reply_to; });
  return found == records.end() ? nullptr : &*found;
}

// One edit stands alone; several are one step under the dialog's label.
std::optional<edit::Edit> one_step(std::vector<edit::Edit> edits) {
  if (edits.empty()) return std::nullopt;
  if (edits.size() == 1) return std::move(edits.front());
  return edit::Edit(edit::Batch{i18n::t(kLabel), std::move(edits)});
}

}  // namespace

void Comments::register_dialogs(dialogs::Registry& registry) {
  dialogs::Entry entry;
  entry.body = [this](weft_ui::tk::Ui& ui, Dialog, dialogs::Pending& pending) { draw_props(ui, pending); };
  entry.results = [this](Dialog, dialogs::Pending&) {
    if (std::exchange(props_confirmed_, false)) finish_props();
  };
  entry.closed = [this] { props_draft.reset(); };
  registry.add(kDialogs, entry);
}

void Comments::open_props(std::size_t page, std::size_t index) {
  canvas::DocView* view = services_.front_view();
  const auto* doc = view ? services_.documents().session.get(view->doc) : nullptr;
  if (!doc || !doc->has_object_layer()) return;
  auto props = doc->comment_props(page, index);
  if (!props) return;
  auto draft = std::make_shared<cp::PropsDraft>();
  draft->initial = *props;
  draft->props = std::move(*props);
  draft->address = {page, index};
  draft->document = view->doc.value;
  draft->revision = doc->changes();
  const auto selection = view->comments.selection();
  if (std::ranges::find(selection, cp::Address{page, index}) != selection.end()) {
    for (const auto& key : selection) {
      if (key == draft->address) continue;
      // A comment whose properties can't be read is left out.
      if (auto other = doc->comment_props(key.first, key.second)) draft->others.emplace_back(key, std::move(*other));
    }
  }
  props_draft = std::move(draft);
  services_.open_dialog(Dialog::of(DialogKind::CommentProps));
}

void Comments::draw_props(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!props_draft) {
    pending.close = true;
    return;
  }
  cp::PropsDraft& draft = *props_draft;
  cp::Shown shown;
  shown.kind = std::string(labels::subtype_label(draft.props.subtype));
  canvas::DocView* view = services_.front_view();
  const auto* doc = view && view->doc.value == draft.document ? services_.documents().session.get(view->doc) : nullptr;
  // A comment deleted meanwhile shows no history and offers no default.
  if (const Annotation* record =
          doc ? record_at(doc->info().annotations, draft.address.first, draft.address.second) : nullptr) {
    for (const Annotation& a : doc->info().annotations)
      if (a.in_reply_to == std::optional(draft.address) && a.state)
        shown.history.push_back({*a.state, a.author.value_or(""), a.modified.value_or("")});
    shown.can_default = tools::comments::tool_for(*record).has_value() ||
                        (record->subtype == "FreeText" && record->intent == std::optional<std::string>("FreeTextTypeWriter"));
  }
  const cp::Pressed pressed = cp::body(ui, draft, shown);
  props_confirmed_ = pressed.ok;
  if (pressed.ok || pressed.cancel) pending.close = true;
}

void Comments::finish_props() {
  const std::shared_ptr<cp::PropsDraft> draft = std::exchange(props_draft, nullptr);
  if (!draft) return;
  canvas::DocView* view = services_.front_view();
  const auto* doc = view && view->doc.value == draft->document ? services_.documents().session.get(view->doc) : nullptr;
  if (!doc) {
    services_.notify_tr(kGone);
    return;
  }
  if (doc->changes() != draft->revision) {
    services_.notify_tr(kChanged);
    return;
  }
  // A failed edit is reported by apply_edit; the defaults asked for are
  // still made from what the dialog holds.
  if (auto step = one_step(cp::edits(*draft))) services_.apply_edit(std::move(*step));
  if (draft->make_default) make_props_default(draft->address.first, draft->address.second, draft->props);
}

void Comments::colour_selected(std::array<double, 3> rgb) {
  canvas::DocView* view = services_.front_view();
  const auto* doc = view ? services_.documents().session.get(view->doc) : nullptr;
  if (!doc) return;
  std::vector<edit::Edit> edits;
  for (const auto& key : view->comments.selection()) {
    if (!record_at(doc->info().annotations, key.first, key.second)) continue;
    const auto props = doc->comment_props(key.first, key.second);
    if (!props || !props->restylable || props->locked) continue;
    edit::SetCommentStyle change;
    change.colour = rgb;
    change.target = {key.first, key.second};
    edits.emplace_back(std::move(change));
  }
  if (auto step = one_step(std::move(edits))) services_.apply_edit(std::move(*step));
}

}  // namespace quarn_desktop::tools::comments
