// Document queries answered by the components that own each kind of
// content. None changes the document. Without an editor a query answers
// that the document is read-only (or the can't-read text); a component's
// failure is answered as that failure, never as an empty result.

#include <fmt/format.h>

#include "quarn_annot/lookup.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_render/inspect/navigation.hpp"
#include "document_access.hpp"
#include "quarn_engine/document.hpp"
#include "text_util.hpp"

namespace quarn_engine::document {

// Prefers the reason stored when the document became read-only and falls back to the general
// can't-read text.
error::EditError Document::no_editor() const {
  return error::EditError::read_only(read_only_reason_.value_or(std::string(kCantRead)));
}

// Dereferences fields_ after checking only the editor, so a document with an editor must also hold
// a field list.
Answer<quarn_forms::calc_order::CalculationOrder> Document::calculation_order() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_forms::calc_order::calculation_order(editor_->doc, *fields_);
}

namespace {
// Returns the first field with exactly this name. A result also proves that there is an editor,
// which is why the callers use editor_ without checking it. The pointer leads into the document's
// own list, so it must not be kept across a refresh, which puts a new list in place.
const quarn_forms::Field* field_named(const Document& doc, std::string_view name) {
  if (!DocumentAccess::editor(doc)) return nullptr;
  for (const auto& f : *doc.fields()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}
}  // namespace

// An empty answer covers both a missing editor and an unknown name; the caller can't tell them
// apart.
std::optional<quarn_forms::author::look::Look> Document::field_look(std::string_view name) const {
  const auto* field = field_named(*this, name);
  if (!field) return std::nullopt;
  return quarn_forms::author::look::look(editor_->doc, *field);
}

// The widget index counts from 0 within the field, so a field with two widgets accepts 0 and 1 and
// gives no box for 2.
std::optional<quarn_forms::appearance::TextBox> Document::field_text_box(std::string_view name,
                                                                         std::size_t widget) const {
  const auto* field = field_named(*this, name);
  if (!field || widget >= field->widgets.size()) return std::nullopt;
  return quarn_forms::appearance::text_box(editor_->doc, *field, widget);
}

std::optional<quarn_forms::author::look::CheckStyle> Document::field_check_style(std::string_view name) const {
  const auto* field = field_named(*this, name);
  if (!field) return std::nullopt;
  // Check styles are read for check boxes and radio buttons only; a text field gets no answer even
  // though it was found.
  if (field->kind != quarn_forms::FieldKind::CheckBox && field->kind != quarn_forms::FieldKind::Radio) {
    return std::nullopt;
  }
  return quarn_forms::author::look::check_style(editor_->doc, *field);
}

// Tries the widgets in their stored order and answers with the page of the first whose value
// doesn't fit. No answer means that none overflows, but also that the field or the editor is
// missing.
std::optional<Document::FieldOverflow> Document::field_overflow(std::string_view name) const {
  const auto* field = field_named(*this, name);
  if (!field) return std::nullopt;
  // Later widgets are not measured once one overflows.
  for (const auto& widget : field->widgets)
    if (auto overflow = quarn_forms::appearance::value_overflow(editor_->doc, *field, widget))
      return FieldOverflow{widget.page, std::move(*overflow)};
  return std::nullopt;
}

std::optional<quarn_annot::info::Props> Document::comment_props(std::size_t page, std::size_t annotation) const {
  if (!editor_) return std::nullopt;
  return quarn_annot::info::props(editor_->doc, page, annotation);
}

// Follows an annotation to its action and on to the file specification, resolving references at
// each step. Anything missing or of another kind along the way ends in no answer, so callers can
// ask about any annotation, link or not.
std::optional<std::string> Document::remote_link_file(std::size_t page, std::size_t annotation) const {
  if (!editor_) return std::nullopt;
  const auto& doc = editor_->doc;
  auto pages = quarn_annot::lookup::page_refs(doc);
  if (!pages || page >= pages->size()) return std::nullopt;
  auto entries = quarn_annot::lookup::annots(doc, (*pages)[page]);
  if (annotation >= entries.size()) return std::nullopt;
  auto link = doc.resolve(entries[annotation]);
  const auto* d = link->dict_or_stream_dict();
  const auto* a = d ? d->get("A") : nullptr;
  if (!a) return std::nullopt;
  auto action_object = doc.resolve(*a);
  const auto* action = action_object->dict_or_stream_dict();
  // GoToR is the action that opens another PDF file. A file system of URL means the F entry is a
  // web address and not a file name, so it is refused here and again on the specification itself.
  if (!action || action->name("S") != "GoToR" || action->name("FS") == "URL") return std::nullopt;
  const auto* f = action->get("F");
  if (!f) return std::nullopt;
  auto spec = doc.resolve(*f);
  // A file specification may be a bare string instead of a dictionary, and then the string is the
  // name.
  if (const auto* s = spec->as_string()) return quarn_render::inspect::navigation::text_string(s->bytes);
  const auto* fs = spec->is_stream() ? nullptr : spec->as_dict();
  if (!fs || fs->name("FS") == "URL") return std::nullopt;
  // UF, the Unicode name, is preferred to the older F. A UF that is present but not a string falls
  // through to F as well.
  for (std::string_view key : {"UF", "F"}) {
    const auto* v = fs->get(key);
    if (!v) continue;
    auto text = doc.resolve(*v);
    if (const auto* s = text->as_string()) return quarn_render::inspect::navigation::text_string(s->bytes);
  }
  return std::nullopt;
}

Answer<std::vector<quarn_xfdf::xfdf::annots_with_replies::Entry>> Document::comment_entries() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_xfdf::xfdf::annots_with_replies::entries(editor_->doc);
}

// There are two layers of failure: the outer one says that there is no editor, the inner one
// carries the outline's own error. Callers have to check both.
Answer<std::expected<quarn_organize::outline_io::OutlineTree, quarn_organize::outline::OutlineError>>
Document::outline_tree(const std::vector<std::size_t>& path) const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_organize::outline_io::outline_tree(editor_->doc, path);
}

Answer<quarn_forms::scripting::DocumentScripts> Document::document_scripts() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_forms::scripting::document_scripts_named(editor_->doc);
}

std::expected<copy_image::PictureFile, std::string> Document::picture_file(
    quarn_cos::object::ObjRef image) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  return copy_image::picture_file(editor_->doc, image);
}

// The item number counts added content of every kind on the page from 0, not images alone. With a
// text and then an image on page 0, item 1 finds the image, while item 0 stops at the text and
// answers "item 1 on page 1 is not an added image". A number past the end gets the same kind of
// answer.
std::expected<copy_image::PictureFile, std::string> Document::added_image_file(std::size_t page,
                                                                              std::size_t item) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  std::size_t seen = 0;
  for (const auto& added : this->added().items) {
    if (added.page != page) continue;
    // Counts the item whether or not it is the one wanted, so seen is the position among this
    // page's items only.
    if (seen++ != item) continue;
    if (const auto* picture = std::get_if<quarn_edit::added::types::AddedImage>(&added.content))
      return copy_image::picture_file(editor_->doc, picture->image);
    break;
  }
  return std::unexpected(fmt::format("item {} on page {} is not an added image", item + 1, page + 1));
}

// Keeps a failed audit apart from an empty list of findings, so that a failure can't pass for a
// clean result.
std::expected<std::vector<quarn_audit::AuditFinding>, std::string> Document::audit_redactions() const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  auto findings = quarn_audit::audit_redactions(editor_->doc);
  if (!findings) return std::unexpected(findings.error().message());
  return std::move(*findings);
}

Answer<std::vector<quarn_edit::text::TextLine>> Document::text_lines(std::size_t page) const {
  if (!editor_) return std::unexpected(no_editor());
  auto lines = quarn_edit::text::lines::text_lines(editor_->doc, page);
  // Keeps the component's error inside the EditError, where the queries that answer with plain
  // strings reduce it to its message.
  if (!lines) return std::unexpected(error::EditError::edit(std::move(lines.error())));
  return std::move(*lines);
}

Answer<std::vector<text_style_bookmarks::TextStyleUse>> Document::text_styles() const {
  if (!editor_) return std::unexpected(no_editor());
  return text_style_bookmarks::styles(editor_->doc);
}

Answer<std::vector<std::uint8_t>> Document::page_backdrops(const std::vector<std::size_t>& pages) const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_edit::backdrop::page_backdrops(editor_->doc, pages);
}

std::expected<std::vector<quarn_edit::objects::EditableObject>, std::string> Document::editable_objects(
    std::size_t page) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  auto objects = quarn_edit::objects::editable_objects(editor_->doc, page);
  if (!objects) return std::unexpected(objects.error().message());
  return std::move(*objects);
}

// The return type has no room for an error, so a document without an editor gets a report marked
// as not checked, with the reason in it. An empty stored reason counts as none and gives the
// general text.
quarn_redact::sanitize::ScanReport Document::hidden_info() const {
  if (!editor_) {
    const auto& reason = read_only_reason_;
    return quarn_redact::sanitize::ScanReport::not_checked(
        reason && !reason->empty() ? fmt::format("the document could not be read: {}", *reason)
                                   : std::string(kCantRead));
  }
  return quarn_redact::sanitize::scan(editor_->doc);
}

Answer<std::vector<quarn_optimize::audit::SpaceUse>> Document::audit_space() const {
  if (!editor_) return std::unexpected(no_editor());
  // The size of the current bytes goes along with the document; 0 stands in when no bytes are
  // held.
  auto rows = quarn_optimize::audit::audit_space(editor_->doc, current_bytes_ ? current_bytes_->size() : 0);
  if (!rows) return std::unexpected(error::EditError::optimize(std::move(rows.error())));
  return std::move(*rows);
}

std::expected<quarn_measure::Listing, std::string> Document::measurements() const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  return quarn_measure::list(editor_->doc);
}

std::expected<quarn_measure::snap::Geometry, std::string> Document::measurement_paths(std::size_t page) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  auto geometry = quarn_measure::snap::geometry(editor_->doc, page);
  if (!geometry) return std::unexpected(geometry.error().message());
  return std::move(*geometry);
}

// The counterpart of measurement_to_view: this one takes a point from the page as viewed to the
// page's user space, the other takes it back.
std::expected<quarn_measure::Point, std::string> Document::measurement_to_user(std::size_t page,
                                                                               quarn_measure::Point view) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  auto point = quarn_measure::view_to_user(editor_->doc, page, view);
  if (!point) return std::unexpected(point.error().message());
  return *point;
}

std::expected<quarn_measure::Point, std::string> Document::measurement_to_view(std::size_t page,
                                                                               quarn_measure::Point user) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  auto point = quarn_measure::user_to_view(editor_->doc, page, user);
  if (!point) return std::unexpected(point.error().message());
  return *point;
}

// Takes the point in user space, so a point picked in the view has to go through
// measurement_to_user first.
std::expected<quarn_measure::Scale, std::string> Document::measurement_scale_or(std::size_t page,
                                                                                quarn_measure::Point user,
                                                                                double default_factor,
                                                                                std::string_view default_unit) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  auto scale = quarn_measure::scale_at_or(editor_->doc, page, user, default_factor, default_unit);
  if (!scale) return std::unexpected(scale.error().message());
  return std::move(*scale);
}

Answer<quarn_a11y::Report> Document::accessibility_check(const quarn_a11y::Options& options) const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_a11y::check(editor_->doc, options);
}

Answer<std::vector<quarn_a11y::tags::TagInfo>> Document::tags() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_a11y::tags::tags(editor_->doc);
}

// A tag is addressed by its object number and generation, not by its position in the list that
// tags() returns.
Answer<std::vector<quarn_a11y::tags::TagContentItem>> Document::tag_content(std::uint32_t num,
                                                                            std::uint16_t generation) const {
  if (!editor_) return std::unexpected(no_editor());
  auto content = quarn_a11y::tags::tag_content(editor_->doc, num, generation);
  if (!content) return std::unexpected(error::EditError::failed(content.error().message()));
  return std::move(*content);
}

Answer<std::vector<quarn_a11y::alt::Figure>> Document::figures() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_a11y::alt::figures(editor_->doc);
}

// Only builds the edit that would fix the rule; nothing changes until the caller applies it. The
// text is used for the language and the title and ignored for the other rules.
std::expected<edit::Edit, std::string> Document::accessibility_fix(quarn_a11y::Rule rule,
                                                                   std::optional<std::string_view> text) const {
  using quarn_a11y::Rule;
  // Trimmed first, so text made of spaces alone counts as not given.
  auto given = text ? detail::trim(*text) : std::string();
  switch (rule) {
    case Rule::PrimaryLanguage: {
      // Unlike the title, the language has no fallback to derive it from, so it must be given.
      if (given.empty()) return std::unexpected(std::string("give the document language (for example en-US)"));
      // A document that can't be read starts from the default view.
      auto view = initial_view().value_or(quarn_organize::view::InitialView{});
      // Only this field is replaced, because the edit carries a whole view and the other settings
      // have to travel with it.
      view.lang = given;
      return edit::Edit(edit::SetInitialView{std::move(view)});
    }
    case Rule::Title: {
      // Takes the given text, else the stored title, else the file name. The stored title is
      // trimmed only to see whether it is blank and is otherwise kept as it is.
      std::string title = given;
      if (title.empty()) {
        auto stored = info_value("Title");
        if (stored && !detail::trim(*stored).empty()) title = *stored;
      }
      if (title.empty()) {
        // Loops because an extension may be repeated: "report.pdf.pdf" becomes "report".
        std::string_view base = name_;
        while (base.ends_with(".pdf")) base.remove_suffix(4);
        while (base.ends_with(".PDF")) base.remove_suffix(4);
        title = std::string(base);
      }
      auto view = initial_view().value_or(quarn_organize::view::InitialView{});
      // Asks the viewer to show the title in its window instead of the file name.
      view.display_doc_title = true;
      // One batch holds both changes, so the title is not set without also being shown.
      return edit::Edit(edit::Batch{"Set document title",
                                    {edit::SetDocumentInfo{"Title", std::move(title)}, edit::SetInitialView{std::move(view)}}});
    }
    case Rule::TabOrder: {
      // Lists every page by its index from 0, so three pages give 0, 1, 2, and all of them are set
      // to follow the structure order.
      std::vector<std::size_t> pages(info_.pages.size());
      for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
      return edit::Edit(edit::SetTabOrder{std::move(pages), quarn_forms::tab_order::TabOrder::Structure});
    }
    default:
      return std::unexpected(fmt::format("\"{}\" has no automatic fix", quarn_a11y::name(rule)));
  }
}

}  // namespace quarn_engine::document
