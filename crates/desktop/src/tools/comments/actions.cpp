// The comment tools' commands on the application: the comment
// clipboard (copy, paste, placing a paste), flattening, attaching a file as
// a comment, and taking a comment's look as its tool's default.

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"

#include "quarn_desktop/tools/tool_rows.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/tools/comments/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"
#include "quarn_xfdf/comments.hpp"
#include "quarn_xfdf/paste.hpp"
#include "quarn_xfdf/previews.hpp"

namespace quarn_desktop::tools::comments {

namespace cm = tools::comments;
namespace edit = quarn_engine::edit;
namespace pk = platform::pickers;
using commands::Executed;
using commands::Outcome;

namespace {

// A file attached as a comment is read whole; this is as much as is read,
// the same as the automation's attachment reads.
constexpr std::uint64_t kMaxAttachmentBytes = 512ull << 20;


}  // namespace

bool Comments::copy() {
  open::AppState& docs = services_.documents();
  canvas::DocView* view = services_.front_view();
  if (!view) return false;
  const auto* doc = docs.session.get(view->doc);
  const std::vector<cm::state::CommentKey> keys = view->comments.selection();
  if (!doc || keys.empty()) return false;
  // The export names comments by their objects. A comment written inline in
  // the page's annotation list has none: left out, the copy would report
  // success with that comment missing, so the whole copy is refused.
  const auto entries = doc->comment_entries();
  if (!entries) {
    docs.notices.notify_error(entries.error());
    return false;
  }
  std::vector<quarn_cos::object::ObjRef> refs;
  for (const auto& [page, index] : keys) {
    const auto it = std::find_if(entries->begin(), entries->end(),
                                 [&](const auto& e) { return e.page == page && e.index == index; });
    if (it == entries->end() || !it->own) {
      services_.notify_tr("This comment can't be copied: it is not stored as an object of its own");
      return false;
    }
    refs.push_back(*it->own);
  }
  auto text = docs.session.export_comments(view->doc, refs);
  if (!text) {
    docs.notices.notify_error(text.error());
    return false;
  }
  if (weft_ui::tk::Context* ctx = services_.frame_context()) ctx->copy_text(*text);
  clipboard = clipboard::CommentClipboard{std::move(*text), refs.size()};
  return true;
}

bool Comments::paste(std::optional<canvas::PagePoint> at, std::optional<std::string> pasted) {
  // Comments the system clipboard gave in this frame's paste go first.
  if (!pasted && pasted_xfdf_) pasted = std::move(pasted_xfdf_);
  pasted_xfdf_.reset();
  if (!pasted && !clipboard) {
    services_.notify_tr("Copy comments first");
    return false;
  }
  canvas::DocView* view = services_.front_view();
  if (!view) return false;
  const auto* doc = services_.documents().session.get(view->doc);
  if (!doc) return false;
  if (!doc->has_object_layer() || doc->read_only_reason()) {
    services_.notify_tr("The document's security settings don't allow this change");
    return false;
  }
  const std::string& xfdf = pasted ? *pasted : clipboard->xfdf;
  // Replies go with the comments they answer; a text of replies alone has
  // nothing to place.
  const std::size_t count = quarn_xfdf::xfdf::comment_count(xfdf);
  const auto bounds = quarn_xfdf::xfdf::comments_bounds(xfdf);
  if (count == 0 || !bounds) {
    services_.notify_tr("The clipboard holds no comments");
    return false;
  }
  const cm::state::UserPoint centre{((*bounds)[0] + (*bounds)[2]) / 2, ((*bounds)[1] + (*bounds)[3]) / 2};
  if (at) {
    if (at->page >= doc->info().pages.size()) return false;
    return services_.apply_edit(edit::PasteComments{{at->x - centre.x, at->y - centre.y}, xfdf, at->page});
  }
  // Without a point the copies follow the pointer until a click places them.
  cm::state::gesture::Paste placing;
  placing.xfdf = xfdf;
  placing.bounds = {cm::state::UserPoint{(*bounds)[0], (*bounds)[1]}, cm::state::UserPoint{(*bounds)[2], (*bounds)[3]}};
  placing.count = count;
  placing.outlines = quarn_xfdf::xfdf::comment_outlines(xfdf);
  view->comments.selected.reset();
  view->comments.also_selected.clear();
  view->comments.gesture = std::move(placing);
  services_.notify_tr("Click where the copied comments go; Escape lets them go");
  return true;
}

void Comments::attach_file(std::size_t page, quarn_geom::Point at) {
  const open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId doc = docs.tabs[*docs.active].doc;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = i18n::t("Attach a file");
  // The answer is dropped when another tab is in front by then.
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), doc,
              [this, page, at](pk::Host&, std::filesystem::path path) {
    auto read = quarn_platform::files::read_file(path, {kMaxAttachmentBytes, true});
    if (!read) {
      services_.notify_fmt("Couldn't read {name}: {e}", {{"name", path.string()}, {"e", read.error().message()}});
      return;
    }
    add_attachment(page, at, quarn_platform::utf8::lossy(path.filename().string()), std::move(*read));
  });
}

bool Comments::add_attachment(std::size_t page, quarn_geom::Point at, std::string name,
                              std::vector<std::uint8_t> bytes) {
  quarn_annot::types::shapes::FileAttachment shape;
  shape.icon = quarn_annot::types::AttachIcon::PushPin;
  shape.at = at;
  shape.file_name = std::move(name);
  shape.data = std::move(bytes);
  // The attach tool's look; the same way as a comment the tool drew, the
  // tool gives way to Select afterwards unless it is kept.
  return services_.apply_edit(cm::paint::new_comment(page, &services_.preferences(), cm::CommentTool::Attach,
                                           cm::paint::Shape{std::move(shape)}));
}

namespace {

bool finite_colour(const quarn_annot::info::Colour& c) {
  return std::ranges::all_of(c, [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; });
}

prefs::Color narrowed(const quarn_annot::info::Colour& c, bool clamp = false) {
  auto ch = [clamp](double v) { return static_cast<float>(clamp ? std::clamp(v, 0.0, 1.0) : v); };
  return {ch(c[0]), ch(c[1]), ch(c[2])};
}

bool takes_fill(cm::CommentTool tool) {
  using C = cm::CommentTool;
  return tool == C::TextBox || tool == C::Rectangle || tool == C::Oval || tool == C::Polygon || tool == C::Cloud ||
         tool == C::Callout;
}

// The Fill & Sign text settings from a typewriter text; a value out of
// range leaves the setting as it was.
void take_typewriter_look(prefs::Preferences& p, const quarn_annot::info::Props& props) {
  if (props.font_size && std::isfinite(*props.font_size) && *props.font_size >= 4 && *props.font_size <= 300)
    p.fill_text_size = static_cast<float>(*props.font_size);
  if (props.color && finite_colour(*props.color)) p.fill_text_color = narrowed(*props.color);
  const bool bordered = props.width && std::isfinite(*props.width) && *props.width >= 0 && *props.width <= 12;
  p.fill_text_border = bordered ? static_cast<float>(*props.width) : 0;
  p.fill_text_border_shape = !props.border_shape || (props.width && !(*props.width > 0))
                                 ? prefs::BorderShape::Rectangle
                                 : static_cast<prefs::BorderShape>(*props.border_shape);
  p.fill_text_border_color = props.border_color ? std::optional(narrowed(*props.border_color)) : std::nullopt;
}

// The comment's look as the tool's style, every field it has no say in kept.
void take_look(prefs::CommentStyle& style, cm::CommentTool tool, const quarn_annot::info::Props& props) {
  const bool text_tool = tool == cm::CommentTool::TextBox || tool == cm::CommentTool::Callout;
  const bool border_visible = props.width && *props.width > 0;
  // The text's opacity stands on its own beside a fill's or a visible border's.
  const bool text_apart = (props.fill_opacity && props.fill) || (props.font_size && border_visible);
  if (props.color) style.color = narrowed(*props.color);
  if (props.fillable && takes_fill(tool)) style.fill = props.fill ? std::optional(narrowed(*props.fill)) : std::nullopt;
  style.border_color = text_tool && props.border_color &&
                               std::ranges::all_of(*props.border_color, [](double v) { return std::isfinite(v); })
                           ? std::optional(narrowed(*props.border_color, true))
                           : std::nullopt;
  if (props.border_shape)
    style.border_shape = tool == cm::CommentTool::TextBox && !(props.width && !(*props.width > 0))
                             ? static_cast<prefs::BorderShape>(*props.border_shape)
                             : prefs::BorderShape::Rectangle;
  const double opacity = props.text_opacity && !text_apart ? *props.text_opacity : props.opacity;
  style.opacity = std::isfinite(opacity) ? static_cast<float>(std::clamp(opacity, 0.1, 1.0)) : 1.0f;
  style.fill_opacity = props.fill_opacity && props.fill && takes_fill(tool) && std::isfinite(*props.fill_opacity)
                           ? std::optional(static_cast<float>(std::clamp(*props.fill_opacity, 0.0, 1.0)))
                           : std::nullopt;
  style.text_opacity = text_tool && props.text_opacity && text_apart && std::isfinite(*props.text_opacity)
                           ? std::optional(static_cast<float>(std::clamp(*props.text_opacity, 0.1, 1.0)))
                           : std::nullopt;
  if (props.width && std::isfinite(*props.width))
    style.width = static_cast<float>(std::clamp(*props.width, text_tool ? 0.0 : 0.5, 100.0));
}

}  // namespace

void Comments::make_default(std::size_t page, std::size_t index) {
  canvas::DocView* view = services_.front_view();
  const auto* doc = view ? services_.documents().session.get(view->doc) : nullptr;
  if (!doc || !doc->has_object_layer()) return;
  if (auto props = doc->comment_props(page, index)) make_props_default(page, index, *props);
}

void Comments::make_props_default(std::size_t page, std::size_t index, const quarn_annot::info::Props& props) {
  canvas::DocView* view = services_.front_view();
  const auto* doc = view ? services_.documents().session.get(view->doc) : nullptr;
  if (!doc) return;
  const auto& records = doc->info().annotations;
  const auto record = std::ranges::find_if(
      records, [&](const auto& a) { return a.page == page && a.index == index && !a.in_reply_to; });
  if (record == records.end()) return;
  std::string name;
  if (record->subtype == "FreeText" && record->intent == std::optional<std::string>("FreeTextTypeWriter")) {
    take_typewriter_look(services_.preferences(), props);
    name = i18n::in_sentence(i18n::t(labels::kind_label(*record)));
  } else {
    std::optional<cm::CommentTool> tool = cm::tool_for(*record);
    if (!tool) return;
    using E = quarn_annot::types::LineEnding;
    if (*tool == cm::CommentTool::Line && props.line_endings &&
        std::ranges::any_of(*props.line_endings, [](E e) {
          return e == E::OpenArrow || e == E::ClosedArrow || e == E::ROpenArrow || e == E::RClosedArrow;
        }))
      tool = cm::CommentTool::Arrow;
    take_look(services_.preferences().comment_styles[static_cast<std::size_t>(*tool)], *tool, props);
    name = i18n::in_sentence(i18n::t(tool_rows::row(*tool).label));
  }
  services_.notify_fmt("New {tool} comments will look like this one", {{"tool", name}});
}

std::optional<std::string_view> Comments::clipboard_keys(weft_ui::tk::Context& ctx) {
  namespace tk = weft_ui::tk;
  // The application's tools, not the comment view's state.
  namespace tool = ::quarn_desktop::state::tool;
  if (ctx.wants_keyboard_input() || std::holds_alternative<tool::EditText>(services_.tool_state().quick_tool))
    return std::nullopt;
  canvas::DocView* view = services_.front_view();
  if (!view || view->organize) return std::nullopt;
  auto chord = [&](tk::Key key) {
    return std::ranges::any_of(ctx.input().events, [key](const tk::Event& e) {
      const auto* k = std::get_if<tk::event::Key>(&e);
      return k && k->key == key && k->pressed && (k->modifiers.ctrl || k->modifiers.command) && !k->modifiers.shift &&
             !k->modifiers.alt;
    });
  };
  const bool copy = chord(tk::Key::C) || std::ranges::any_of(ctx.input().events, [](const tk::Event& e) {
                      return std::holds_alternative<tk::event::Copy>(e);
                    });
  if (copy && view->comments.selected && view->selection.text_selection.is_none() &&
      !view->selection.all_pages_selected)
    return "comment.copy";
  // A paste of copied comments: those the system clipboard holds, else the
  // program's own when the system's holds no text.
  std::optional<std::string> pasted;
  for (const tk::Event& e : ctx.input().events)
    if (const auto* p = std::get_if<tk::event::Paste>(&e)) pasted = p->text;
  pasted_xfdf_.reset();
  if (pasted && quarn_xfdf::xfdf::is_xfdf_comments(*pasted)) {
    // Pasted for this once: the program's own copied comments stay as the
    // last copy left them.
    pasted_xfdf_ = std::move(*pasted);
    return "comment.paste";
  }
  if (!clipboard) return std::nullopt;
  // Blank in any script: no-break and ideographic spaces too.
  if (pasted) {
    if (!quarn_platform::utf8::trim_white_space(*pasted).empty()) return std::nullopt;
    return "comment.paste";
  }
  // Ctrl+V brings no text when the clipboard is empty, and none when it
  // holds a picture: a picture is no blank text, so the copied comments
  // stay where they are. The clipboard is read only for this key.
  if (!chord(tk::Key::V)) return std::nullopt;
  const auto offered = quarn_platform::os_clipboard::read_png(image_clipboard);
  const bool picture = offered || offered.error() == "the clipboard image is too large";
  if (picture) return std::nullopt;
  return "comment.paste";
}

Executed Comments::command(Command command) {
  auto said = [this](Outcome outcome) { return Executed{outcome, services_.toast_text()}; };
  switch (command) {
    case Command::Copy:
      return copy() ? Executed{Outcome::Done, {}} : said(Outcome::Declined);
    case Command::Paste:
      return paste(std::nullopt) ? said(Outcome::Done) : said(Outcome::Declined);
    case Command::Flatten: {
      canvas::DocView* view = services_.front_view();
      if (!view) return {Outcome::Declined, {}};
      view->comments.selected.reset();
      view->comments.also_selected.clear();
      return services_.apply_edit(edit::Flatten{.comments = true, .fields = false})
                 ? Executed{Outcome::Done, {}}
                 : said(Outcome::Failed);
    }
  }
  return {Outcome::Unknown, {}};
}

}  // namespace quarn_desktop::tools::comments
