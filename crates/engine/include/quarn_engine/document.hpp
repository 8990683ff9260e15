#pragma once
// One open document of the session: the object-layer document with its
// history (when it could be read for editing) and everything the screens
// and tools ask of it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/check.hpp"
#include "quarn_a11y/tags.hpp"
#include "quarn_annot/annot.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_audit/audit.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_engine/autotag.hpp"
#include "quarn_engine/copy_image.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/history.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_engine/signature_image.hpp"
#include "quarn_engine/stamp_preview.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_engine/text_preview.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/author/look.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/scripts.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_measure/measure.hpp"
#include "quarn_optimize/audit.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_preflight/declared.hpp"
#include "quarn_preflight/verify.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_render/inspect.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_xfa/xfa.hpp"
#include "quarn_xfdf/comments.hpp"

namespace quarn_engine::document {

struct TextNotice {
  std::optional<std::string> field;
  std::size_t page = 0;
  char32_t ch = 0;
  bool redrawn_elsewhere = false;
  std::string message() const;
  bool operator==(const TextNotice&) const = default;
};

struct BackdropsLeftOff {
  std::vector<std::size_t> pages;
  std::string message() const;
  bool operator==(const BackdropsLeftOff&) const = default;
};

struct EditNotice {
  std::variant<TextNotice, BackdropsLeftOff> value;
  std::string message() const;
  bool operator==(const EditNotice&) const = default;
};

// The text every text-answering query gives for a read-only document.
inline constexpr std::string_view kCantRead = "the document can't be read";

// What a query reads, or why it could not be read: a read-only document
// answers EditError::ReadOnly with its reason, a component's failure keeps
// the component's error and kind. Nothing that could not be read is
// answered as an empty list.
template <typename T>
using Answer = std::expected<T, error::EditError>;

// A picture decoded to 8-bit RGBA, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace quarn_engine::document

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::document {

// The engine's own hold on a document's state (private to the engine), and
// the one tests use to set up a state no edit makes (quarn_engine/testing.hpp).
struct DocumentAccess;
struct TestHook;

class Document {
 public:
  Document(quarn_render::raster::pool::RenderPool pool) : render_pool_(std::move(pool)) {}
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  // ---- The document's state (changed by the session only) ----
  doc_state::DocId id() const { return id_; }
  // The name shown for the document, and the file it was opened from or
  // last saved to (none for a document made in the program).
  const std::string& name() const { return name_; }
  const std::optional<std::string>& path() const { return path_; }
  // The bytes of the document as it stands, and the bytes the render pool
  // draws (the current bytes with missing appearances drawn).
  const doc_state::SharedBytes& current_bytes() const { return current_bytes_; }
  const doc_state::SharedBytes& display_bytes() const { return display_bytes_; }
  const quarn_render::inspect::DocInfo& info() const { return info_; }
  // The workers that draw the document's pages.
  quarn_render::raster::pool::RenderPool& render_pool() { return render_pool_; }
  const quarn_render::raster::pool::RenderPool& render_pool() const { return render_pool_; }
  const quarn_render::raster::RenderConfig& render_config() const { return render_config_; }
  // Why the document can't be edited; none when it can.
  const std::optional<std::string>& read_only_reason() const { return read_only_reason_; }
  // The form fields, shared so that a reader can hold them across an edit.
  const std::shared_ptr<const std::vector<quarn_forms::Field>>& fields() const { return fields_; }
  // The undo steps held, and the labels of the steps undo and redo would
  // take back (none when there is none or no editor).
  std::size_t undo_steps() const;
  std::optional<std::string> undo_label() const;
  std::optional<std::string> redo_label() const;
  // Whether there are changes since the document was last saved, whether
  // the file carries a digital signature.
  bool is_modified() const { return modified_; }
  bool is_signed() const { return is_signed_; }
  // The count of changes made, and that count when the last recovery
  // snapshot was taken.
  std::uint64_t changes() const { return changes_; }
  std::uint64_t autosaved_changes() const { return autosaved_changes_; }
  // What scripts said and asked for since the output was last taken.
  const js::JsOutput& js_output() const { return js_output_; }
  // Whether the form's scripts were stopped, and whether the font list of
  // `info()` waits to be read: from opening until first asked for
  // (Session::refresh_fonts), and again after a content edit.
  bool scripts_stopped() const { return scripts_stopped_; }
  bool fonts_stale() const { return fonts_stale_; }
  // The laid-out XFA form, its template, and what laying it out noted.
  const std::optional<quarn_xfa::Report>& xfa_report() const { return xfa_report_; }
  const std::shared_ptr<const quarn_xfa::model::Template>& xfa_template() const { return xfa_template_; }
  const std::vector<std::string>& xfa_warnings() const { return xfa_warnings_; }
  // What the last edit left to tell about appearances.
  const std::vector<EditNotice>& notices() const { return notices_; }

  // ---- Taking what was collected for the screens ----
  // The script messages collected, taken out; the rest of the output stays.
  std::vector<quarn_js::model::Message> take_script_messages();
  // The engine's notes on the form's scripts, taken out.
  std::vector<std::string> take_script_notes();
  // A recovery snapshot of the document could not be written: it is due
  // again at the next round.
  void snapshot_failed();

  // ---- Queries (never change the content) ----
  // The answer of a query that needs the editor on a read-only document:
  // EditError::ReadOnly with the reason.
  error::EditError no_editor() const;
  // Whether the object-layer document could be read; a read-only document
  // is shown from its bytes alone.
  bool has_object_layer() const { return editor_.has_value(); }
  std::string display_name() const;
  doc_state::SharedBytes saved_bytes() const;
  std::vector<std::string> repair_log() const;
  bool has_info(std::string_view key) const;
  std::optional<std::string> info_value(std::string_view key) const;
  Answer<std::vector<std::pair<std::string, std::string>>> custom_info() const;
  // The byte offset where each revision of the file ends; ReadOnly without the editor.
  Answer<std::vector<std::uint64_t>> revision_ends() const;
  // The five effective boxes of every page.
  Answer<std::vector<quarn_organize::boxes::EffectiveBoxes>> page_boxes() const;
  // The view the document asks for on opening; ReadOnly without the editor.
  Answer<quarn_organize::view::InitialView> initial_view() const;
  // The tab-order rule of every page.
  Answer<std::vector<std::optional<quarn_forms::tab_order::TabOrder>>> tab_orders() const;
  // The order in which the form's calculated fields run, with its problems.
  Answer<quarn_forms::calc_order::CalculationOrder> calculation_order() const;
  // Appearance settings, one widget's text box, and the check style of the
  // first field with exactly this full name.
  std::optional<quarn_forms::author::look::Look> field_look(std::string_view name) const;
  std::optional<quarn_forms::appearance::TextBox> field_text_box(std::string_view name, std::size_t widget) const;
  std::optional<quarn_forms::author::look::CheckStyle> field_check_style(std::string_view name) const;
  // The first widget of the first field with exactly this full name whose
  // current value does not fit its box: the widget's page and by how much.
  // Nothing when every widget fits, the field is not there or the document
  // is read-only.
  struct FieldOverflow {
    std::optional<std::size_t> page;
    quarn_forms::appearance::Overflow overflow;
  };
  std::optional<FieldOverflow> field_overflow(std::string_view name) const;
  // The properties of one comment (page and index in its /Annots).
  std::optional<quarn_annot::info::Props> comment_props(std::size_t page, std::size_t annotation) const;
  // Every comment with its page, its index in the page's /Annots and its
  // object, when it is stored as one.
  Answer<std::vector<quarn_xfdf::xfdf::annots_with_replies::Entry>> comment_entries() const;
  // Whether the annotation at that index of the page's /Annots may be deleted.
  bool annotation_deletable(std::size_t page, std::size_t annotation) const;
  std::size_t redaction_marks() const;
  Answer<std::vector<quarn_edit::text::blocks::TextBlock>> text_blocks(std::size_t page) const;
  const quarn_edit::added::types::MarkerScan& added() const;
  const std::vector<quarn_annot::links::LinkItem>& links() const;
  // The file a GoToR link on the page names (the annotation by its index in
  // the page's /Annots), as text and as stored, even when it is empty or too
  // long to follow; none for any other annotation, a file given by web
  // address, or no object layer.
  std::optional<std::string> remote_link_file(std::size_t page, std::size_t annotation) const;
  // The bookmarks at that place of the bookmark tree as plain data (the
  // whole tree for an empty path), or the outline's own error (NotFound
  // for a path that leads nowhere).
  Answer<std::expected<quarn_organize::outline_io::OutlineTree, quarn_organize::outline::OutlineError>>
  outline_tree(const std::vector<std::size_t>& path) const;
  // The document-level scripts with their names, sorted by name.
  Answer<quarn_forms::scripting::DocumentScripts> document_scripts() const;
  // A drag distance in view units as a distance in user units.
  std::expected<std::pair<double, double>, std::string> object_move_offset(std::size_t page, double dx,
                                                                          double dy) const;

  // The images drawn on the page.
  Answer<std::vector<quarn_edit::images::PageImage>> page_images(std::size_t page) const;
  // The index of the topmost image under the point that can be picked;
  // none when no such image is there.
  Answer<std::optional<std::size_t>> page_image_at(std::size_t page, double x, double y) const;
  // The picture file of one page image, as saved or as copied (a picture
  // held in grouped artwork is copied too); a failure text otherwise.
  std::expected<copy_image::PictureFile, std::string> page_image_file(std::size_t page, std::size_t image) const;
  std::expected<copy_image::PictureFile, std::string> page_image_copy_file(std::size_t page,
                                                                          std::size_t image) const;
  // The picture file of an image object of the document, as copied.
  std::expected<copy_image::PictureFile, std::string> picture_file(quarn_cos::object::ObjRef image) const;
  // The picture file of an added picture, the item-th added item of the
  // page in scan order (both from 0); a text box or a missing item is named
  // in the failure, counted from 1.
  std::expected<copy_image::PictureFile, std::string> added_image_file(std::size_t page, std::size_t item) const;
  // The copied picture as pixels, for the clipboard.
  std::expected<RgbaImage, std::string> page_image_rgba(std::size_t page, std::size_t image) const;

  // The page's text lines in content order.
  Answer<std::vector<quarn_edit::text::TextLine>> text_lines(std::size_t page) const;
  // The text styles in use, largest first.
  Answer<std::vector<quarn_engine::text_style_bookmarks::TextStyleUse>> text_styles() const;
  // One backdrop kind per listed page.
  Answer<std::vector<std::uint8_t>> page_backdrops(const std::vector<std::size_t>& pages) const;
  // The objects of the page that can be selected and moved.
  std::expected<std::vector<quarn_edit::objects::EditableObject>, std::string> editable_objects(
      std::size_t page) const;
  // How much of each kind of hidden information the document holds, and
  // what of each kind could not be checked. A read-only document, which has
  // no object-layer document to scan, reports every kind as not checked.
  quarn_redact::sanitize::ScanReport hidden_info() const;
  // Text left readable under the document's redaction marks and boxes.
  std::expected<std::vector<quarn_audit::AuditFinding>, std::string> audit_redactions() const;
  // Where the file's bytes go.
  Answer<std::vector<quarn_optimize::audit::SpaceUse>> audit_space() const;
  // The standards the document claims (nothing without the object layer).
  quarn_preflight::Declared standards() const;
  // The PDF/A rules broken at `level`; none without the object layer, so
  // ask has_object_layer() before taking an empty list as a clean bill.
  std::vector<quarn_preflight::Issue> pdfa_verify(quarn_preflight::Level level) const;

  Answer<quarn_a11y::Report> accessibility_check(const quarn_a11y::Options& options) const;
  Answer<std::vector<quarn_a11y::tags::TagInfo>> tags() const;
  // The marked content of one structure tag; a tag that can't be reached is
  // the Tags error of kind NotReachable.
  Answer<std::vector<quarn_a11y::tags::TagContentItem>> tag_content(std::uint32_t num,
                                                                    std::uint16_t generation) const;
  Answer<std::vector<quarn_a11y::alt::Figure>> figures() const;
  // The edit that fixes an accessibility rule's finding, given the text the
  // fix needs (a language, a title), or why there is none.
  std::expected<edit::Edit, std::string> accessibility_fix(quarn_a11y::Rule rule,
                                                           std::optional<std::string_view> text) const;
  // The roles automatic tagging would propose for one page's text blocks.
  std::expected<autotag::AutotagPreview, std::string> autotag_preview(std::size_t page) const;

  // Measurements and their unit conversions; failures as text.
  std::expected<quarn_measure::Listing, std::string> measurements() const;
  std::expected<quarn_measure::snap::Geometry, std::string> measurement_paths(std::size_t page) const;
  std::expected<quarn_measure::Point, std::string> measurement_to_user(std::size_t page,
                                                                       quarn_measure::Point view) const;
  std::expected<quarn_measure::Point, std::string> measurement_to_view(std::size_t page,
                                                                       quarn_measure::Point user) const;
  std::expected<quarn_measure::Scale, std::string> measurement_scale_or(std::size_t page, quarn_measure::Point user,
                                                                        double default_factor,
                                                                        std::string_view default_unit) const;
  // The same with the default of one PDF point to 1/72 inch.
  std::expected<quarn_measure::Scale, std::string> measurement_scale(std::size_t page, quarn_measure::Point user) const;

  // ---- Previews: a changed copy's bytes, the document itself untouched ----
  // A failure is a text to show; none means there is nothing to preview.
  // Page, item and annotation indices count from 0; an item index counts
  // the page's added items in scan order.
  std::expected<std::optional<text_preview::UnmarkedPages>, std::string> without_marks(
      quarn_edit::marks::MarkKind kind) const;
  // The page without the paragraph (as text_blocks lists them).
  std::expected<text_preview::TextEditPreview, std::string> text_edit_preview(std::size_t page,
                                                                             std::size_t paragraph) const;
  // The page without an added text box, without an added item, and the
  // item alone.
  std::expected<text_preview::TextEditPreview, std::string> added_text_preview(std::size_t page,
                                                                              std::size_t item) const;
  std::expected<text_preview::TextEditPreview, std::string> added_content_preview(std::size_t page,
                                                                                 std::size_t item) const;
  std::expected<text_preview::TextEditPreview, std::string> added_content_alone(std::size_t page,
                                                                               std::size_t item) const;
  // The chosen comments alone, with appearances drawn for those that lack one.
  std::expected<std::optional<stamp_preview::CommentLayer>, std::string> comment_layer(
      std::size_t page, const std::vector<std::size_t>& annotations) const;
  // The page without one comment, its pop-up and its replies, the other
  // comments' missing appearances drawn: what a moved comment leaves behind.
  std::expected<text_preview::TextEditPreview, std::string> without_comment(std::size_t page,
                                                                           std::size_t annotation) const;
  std::expected<std::optional<stamp_preview::StampPreview>, std::string> stamp_preview(std::size_t page,
                                                                                      std::size_t annotation) const;
  std::expected<std::optional<signature_image::ImageSignaturePreview>, std::string> image_signature_preview(
      std::size_t page, std::size_t annotation) const;

  // ---- Page text ----
  // The text of pages as every reader is given it (find, copy, the text
  // tools, redaction's search), read from the bytes the document is shown
  // from with its render settings and kept until those change. Each page
  // listed (0-based, in order, repeats kept) answers its text or why it
  // could not be read; `stop` cuts the reading short.
  std::vector<page_text::Result> page_texts(const std::vector<std::size_t>& pages,
                                            const page_text::Flag& stop = nullptr) const;
  // The same from the document as it stands (its current bytes, not the
  // copy with missing appearances drawn in for showing) with the default
  // render settings, so no view choice (hidden layers or comments) hides
  // text from the automation tools that search, mark and redact by it.
  // The texts are kept in `store` under the document's id, beside those of
  // the other documents that share it.
  std::vector<page_text::Result> stored_page_texts(const std::vector<std::size_t>& pages,
                                                   const page_text::Store& store,
                                                   const page_text::Flag& stop = nullptr) const;
  // A reader of the document's page text as it is now, for another thread.
  page_text::Reader page_text_reader() const;
  // The text of one page with exclusions (word counts), not kept.
  page_text::Result filtered_page_text(std::size_t page, quarn_render::text::TextFilter filter,
                                       const page_text::Flag& stop = nullptr) const;
  // The page's text lines as the paragraph editor reads them, each run with
  // its glyphs' boxes: where the editor's walk of the content puts each
  // glyph, to hold against where page text puts it.
  Answer<std::vector<quarn_edit::text::TextLine>> text_line_glyphs(std::size_t page) const;

 private:
  friend class session::Session;
  friend struct DocumentAccess;
  friend struct TestHook;

  std::string name_;
  std::optional<std::string> path_;
  doc_state::SharedBytes current_bytes_;
  doc_state::SharedBytes display_bytes_;
  quarn_render::inspect::DocInfo info_;
  quarn_render::raster::pool::RenderPool render_pool_;
  std::optional<std::string> read_only_reason_;
  std::shared_ptr<const std::vector<quarn_forms::Field>> fields_ =
      std::make_shared<const std::vector<quarn_forms::Field>>();
  mutable std::optional<quarn_edit::added::types::MarkerScan> added_scan_;
  mutable std::optional<std::vector<quarn_annot::links::LinkItem>> link_items_;
  std::optional<history::Editor> editor_;
  quarn_render::raster::RenderConfig render_config_;
  js::JsOutput js_output_;
  std::optional<quarn_xfa::Report> xfa_report_;
  std::shared_ptr<const quarn_xfa::model::Template> xfa_template_;
  std::vector<std::string> xfa_warnings_;
  std::vector<EditNotice> notices_;
  doc_state::DocId id_;
  std::uint64_t changes_ = 0;
  std::uint64_t autosaved_changes_ = 0;
  bool modified_ = false;
  bool is_signed_ = false;  // the file carries a digital signature
  bool scripts_stopped_ = false;
  bool fonts_stale_ = false;
  // While the font list waits for its first reading: the bytes it is read
  // from (those the summary was read from on opening, whatever was edited
  // since without touching the fonts); none once a reading of the current
  // bytes is due instead, or nothing waits.
  doc_state::SharedBytes fonts_from_;
  page_text::Store page_text_;
};

// The Info entries Title, Author, Subject, Keywords, Creator and Producer
// as the editor reads them (trimmed; empty counts as absent; a value that is
// not text reads from the metadata packet), set over the summary's own.
void read_info_fields(quarn_render::inspect::DocInfo& info, const quarn_cos::document::Document& document);

// The bytes the render pool draws: the current bytes with missing
// annotation and field appearances drawn. With `fields`, the editor's
// document's fields as read::enumerate has just read them, not read again.
doc_state::SharedBytes display_bytes(std::optional<history::Editor>& editor, const doc_state::SharedBytes& current,
                                     const quarn_forms::read::Fields* fields = nullptr);

// The bytes of a PDF file as they are shown: missing comment appearances
// drawn, then missing or stale field appearances, with caches of this call
// only; the same buffer when nothing needed drawing, the bytes do not open,
// the copy cannot be written or a pass fails.
doc_state::SharedBytes display_bytes_for(const doc_state::SharedBytes& bytes);

}  // namespace quarn_engine::document
