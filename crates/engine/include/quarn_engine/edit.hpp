#pragma once
// The one value that describes a document change: a closed catalogue of
// kinds, each with its own payload and undo label. The kind's number is its
// place in the catalogue; it is stable, and the runner and the labels
// dispatch on it.
//
// Building: every payload struct converts to an `Edit`, e.g.
//   edit::Edit e = edit::RotatePages{{0, 2}, 90};
// Matching: `std::get_if<edit::RotatePages>(&e.value)`, `std::visit` over
// `e.value`, or `e.kind() == edit::Kind::RotatePages`.
// An `Edit` copies deeply (large inputs are shared byte buffers, shared by
// the copy) and is never compared.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_annot/link_style.hpp"
#include "quarn_annot/links.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/threed.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/mark_settings.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/history.hpp"
#include "quarn_engine/image_edit.hpp"
#include "quarn_ocr/ocr.hpp"
#include "quarn_engine/pictures.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/field_value.hpp"
#include "quarn_forms/scripting/field_change.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"
#include "quarn_measure/annotation.hpp"
#include "quarn_measure/scale.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_organize/transition.hpp"
#include "quarn_organize/view.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::edit {

class Edit;

using doc_state::SharedBytes;
// Zero-based page indices.
using Pages = std::vector<std::size_t>;
// A bookmark named by its child index at each level, top level first.
using BookmarkPath = quarn_organize::outline::Path;
using Colour = std::array<double, 3>;
// x0, y0, x1, y1 in PDF user space.
using Rect = quarn_geom::Rect;
using Point = quarn_geom::Point;
using ObjRef = quarn_cos::object::ObjRef;
// A picture file, or a page of a PDF file, to place.
using PictureSource = pictures::MarkFile;

// What an annotation is, whatever its place in its page's list: its
// object, or, for one written straight into /Annots (it has no object of
// its own), the fingerprint of its dictionary.
struct Identity {
  std::optional<ObjRef> object;
  std::uint64_t fingerprint = 0;
};

// The comment or link being changed: its page and its position in that
// page's annotation list. With an identity, the comment edits find the
// comment by that instead, wherever it is on the page now, and refuse when
// it is no longer there: a list that changed after the comment was chosen
// can't make them reach another one.
struct Target {
  std::size_t page = 0;
  std::size_t index = 0;
  std::optional<Identity> identity;
};

// The target of a summary record, with its identity.
Target target_of(const quarn_render::inspect::model::Annotation& record);

// ---- Page organisation ----

struct RotatePages {
  Pages pages;
  std::int64_t degrees = 0;
};

struct DeletePages {
  Pages pages;
};

struct MovePages {
  Pages pages;
  std::size_t destination = 0;
};

struct ReversePages {
  Pages pages;
};

struct InsertBlankPage {
  std::size_t index = 0;
  double width = 0;
  double height = 0;
};

struct DuplicatePages {
  // Where the copies go; none puts each after its page.
  std::optional<std::size_t> index;
  Pages pages;
};

// The source file is named by its path and carried as its bytes, which is
// what the sources service opens it from.
struct ReplacePages {
  Pages pages;
  std::string path;
  SharedBytes bytes;
  Pages source_pages;
};

struct SetPageBox {
  quarn_organize::boxes::BoxChange geometry;
  Pages pages;
  quarn_organize::boxes::PageBox box = quarn_organize::boxes::PageBox::Crop;
};

struct SetPageTransitions {
  Pages pages;
  quarn_organize::transition::TransitionSpec spec;
};

// Sets one entry of the document information dictionary.
struct SetDocumentInfo {
  std::string key;
  std::string value;
};

struct InsertPagesFromFile {
  std::string path;
  // None inserts every page.
  std::optional<Pages> source_pages;
  SharedBytes bytes;
  std::size_t index = 0;
  // Passed unchanged to the page import (keep the fields' names).
  bool keep_field_names = false;
};

// ---- Bookmarks ----

struct AddBookmark {
  BookmarkPath parent;
  std::size_t index = 0;
  std::string title;
  std::size_t page = 0;
  std::optional<double> left;
  std::optional<double> top;
};

struct RenameBookmark {
  BookmarkPath path;
  std::string title;
};

struct DeleteBookmark {
  BookmarkPath path;
};

struct MoveBookmark {
  BookmarkPath path;
  BookmarkPath new_parent;
  std::size_t position = 0;
};

struct SetBookmarkDestination {
  BookmarkPath path;
  std::size_t page = 0;
};

struct SetBookmarkColour {
  // None removes the colour.
  std::optional<Colour> colour;
  BookmarkPath path;
};

// Each of bold and italic: 0 clear, 1 set, 2 leave unchanged.
struct SetBookmarkStyle {
  BookmarkPath path;
  std::uint8_t bold = 2;
  std::uint8_t italic = 2;
};

struct ImportBookmarks {
  BookmarkPath path;
  std::vector<quarn_organize::outline_io::OutlineNode> tree;
  std::size_t position = 0;
  // Passed unchanged to the bookmark import.
  bool flag = false;
};

struct BookmarksFromStructure {};

// One style per bookmark level, level 1 first.
struct BookmarksFromTextStyles {
  std::vector<text_style_bookmarks::TextStyle> styles;
};

// Labels pages first to last (inclusive).
struct NumberPages {
  std::size_t first = 0;
  std::size_t last = 0;
  std::string prefix;
  std::uint32_t start = 1;
  // quarn_organize::labels::LabelStyle's value.
  std::uint8_t style = 0;
};

// ---- Measurement and comments ----

struct AddMeasurement {
  quarn_measure::NewMeasurement measurement;
};

struct SetMeasurementScale {
  std::string text;
  quarn_measure::Scale scale;
  std::size_t page = 0;
  Rect viewport;
};

struct AddComment {
  quarn_annot::types::NewAnnotation annotation;
};

// A rect of zero size is a point to centre the picture on.
struct AddPictureStamp {
  std::string name;
  PictureSource picture;
  std::string author;
  std::size_t page = 0;
  Rect rect;
};

struct Add3DModel {
  // Shown as the annotation's description.
  std::string file_name;
  SharedBytes bytes;
  std::optional<PictureSource> poster;
  std::size_t page = 0;
  Rect rect;
  quarn_annot::threed::Activation activation = quarn_annot::threed::Activation::Click;
};

struct DeleteComment {
  Target target;
};

// Several comments deleted in one step, each with its pop-up and replies.
// Each is found by its identity before anything is removed, so the order
// given doesn't matter, and one no longer there refuses the whole edit.
struct DeleteComments {
  std::vector<Target> comments;
};

struct EditComment {
  std::string contents;
  Target target;
};

struct ReplyToComment {
  std::string text;
  std::string author;
  Target target;
};

struct SetReviewStatus {
  std::string author;
  Target target;
  quarn_annot::types::ReviewState status = quarn_annot::types::ReviewState::None;
};

struct EraseInk {
  std::vector<Point> path;
  Target target;
  double width = 0;
};

// A strike-out over the replaced text with an inserted-text comment that
// holds the new text.
struct AddTextReplacement {
  std::size_t page = 0;
  std::vector<std::array<Point, 4>> quads;
  // The strike-out's look: colour, opacity and line width as asked.
  quarn_annot::types::Style strike{.color = {0, 0, 1}};
  // The struck-out text and the text put in its place.
  std::string old_text;
  std::string new_text;
  std::string author;
  quarn_annot::types::NewAnnotation inserted;
};

struct SetCheckmark {
  std::string author;
  Target target;
  bool marked = false;
};

struct SetCommentLock {
  Target target;
  bool locked = false;
};

struct MoveComment {
  Target target;
  Point offset;
};

struct ReshapeComment {
  std::vector<Point> points;
  Target target;
};

struct ResizeComment {
  Rect rect;
  Target target;
};

// Absent colour, opacity, width or endings are left as they are.
struct SetCommentStyle {
  std::optional<Colour> colour;
  std::optional<double> opacity;
  std::optional<double> width;
  std::vector<double> dash;
  double cloud_intensity = 0;
  std::optional<std::vector<quarn_annot::types::LineEnding>> line_endings;
  Target target;
};

struct SetCommentFill {
  std::optional<Colour> fill;
  Target target;
};

// The opacities of the comment's two parts (its drawing and its text).
struct SetCommentOpacity {
  std::optional<double> opacity;
  std::optional<double> text_opacity;
  Target target;
};

struct SetCommentFontSize {
  Target target;
  double size = 0;
};

struct SetCommentBorderColour {
  std::optional<Colour> colour;
  Target target;
};

struct SetCommentBorderShape {
  Target target;
  quarn_annot::types::BorderShape shape = quarn_annot::types::BorderShape::Rectangle;
};

// The icon a sticky note is drawn as (its /Name).
struct SetNoteIcon {
  Target target;
  quarn_annot::types::NoteIcon icon = quarn_annot::types::NoteIcon::Note;
};

struct SetCommentInfo {
  std::optional<std::string> author;
  std::optional<std::string> subject;
  Target target;
  // Passed unchanged to the info operation.
  bool flag = false;
};

// ---- Forms ----

struct FillField {
  std::string name;
  quarn_forms::FieldValue value;
};

// None clears every field.
struct ClearForm {
  std::optional<std::vector<std::string>> names;
};

struct AddField {
  std::optional<std::string> name;
  quarn_forms::author::NewField field;
  std::size_t page = 0;
  Rect rect;
};

struct SetFieldProps {
  std::string name;
  quarn_forms::author::FieldProps props;
};

struct SetButtonImage {
  std::string name;
  SharedBytes picture;
};

struct DuplicateField {
  std::string name;
  Pages pages;
};

struct DeleteField {
  std::string name;
};

struct DeleteWidget {
  std::string name;
  std::size_t widget = 0;
};

// Sets the tab-order rule of the listed pages; none removes it.
struct SetTabOrder {
  Pages pages;
  std::optional<quarn_forms::tab_order::TabOrder> order;
};

// ---- Document ----

// Replaces the settings a viewer opens the document with.
struct SetInitialView {
  quarn_organize::view::InitialView view;
};

struct AddAttachment {
  std::string file_name;
  SharedBytes bytes;
  std::optional<std::string> description;
  std::optional<std::string> media_type;
};

struct DeleteAttachment {
  std::string key;
};

// ---- Accessibility ----

struct AutoTagText {};

// None removes the alternate text.
struct SetAltText {
  std::optional<std::string> text;
  std::uint32_t figure = 0;
};

struct TagFormFields {};

struct SetTagProperty {
  std::optional<std::string> value;
  ObjRef element;
  std::uint8_t property = 0;
};

struct MoveTag {
  ObjRef element;
  ObjRef reference;
  // Where the element goes relative to the reference.
  std::uint8_t placement = 0;
};

struct MarkDecorative {
  std::uint32_t figure = 0;
};

struct MarkArtifact {
  ObjRef element;
};

// ---- Scripts and standards ----

// None deletes the script.
struct SetDocumentScript {
  std::string name;
  std::optional<std::string> source;
};

// None removes the script.
struct SetFieldScript {
  std::string name;
  std::string trigger;
  std::optional<std::string> source;
};

// 0 PDF/A-2b, otherwise PDF/A-3b.
struct ConvertToPdfA {
  std::uint8_t level = 0;
};

// 0 PDF/A, otherwise PDF/X.
struct RemoveStandardId {
  std::uint8_t standard = 0;
};

// The outcome of a script run.
struct ApplyScriptChanges {
  std::vector<quarn_forms::scripting::FieldChange> changes;
};

struct RunFormScript {
  // A SOM expression.
  std::string object;
  std::string event;
};

// ---- Recognised text and scans ----

struct AddTextLayer {
  std::vector<quarn_ocr::PlacedWord> words;
  std::size_t page = 0;
  // Passed unchanged to the text-layer operation.
  bool flag = false;
};

// An image object and the picture that takes its place.
struct CleanedImage {
  ObjRef image;
  SharedBytes bytes;
};

struct CleanScans {
  std::vector<CleanedImage> images;
};

// ---- Page content ----

// A line of a page's text: its block and its line within the block.
struct LineSelector {
  std::size_t block = 0;
  std::size_t line = 0;
};

struct ReplaceLine {
  std::string text;
  std::size_t page = 0;
  LineSelector line;
};

struct PageImage {
  doc_state::ImageEdit edit;
  std::size_t page = 0;
  std::size_t image = 0;
};

struct MoveObjects {
  std::vector<quarn_edit::objects::ObjectTarget> objects;
  std::size_t page = 0;
  Point offset;
};

// The paragraph's style carries its runs (the styled ranges of the text).
struct RewriteParagraph {
  quarn_edit::text::blocks::BlockStyle style;
  std::string text;
  std::size_t page = 0;
  // The paragraph's block on the page.
  std::size_t block = 0;
};

struct LoadDocumentFont {
  SharedBytes bytes;
  std::size_t page = 0;
};

enum class TabDirection : std::uint8_t { Earlier, Later };

struct MoveInTabOrder {
  std::string widget;
  TabDirection direction = TabDirection::Later;
};

struct SetCalculationOrder {
  std::vector<std::string> names;
};

struct SetHeaderFooter {
  Pages pages;
  quarn_edit::marks::HeaderFooter settings;
  bool update = false;
};

struct SetWatermark {
  Pages pages;
  quarn_edit::marks::Watermark settings;
  std::optional<PictureSource> picture;
  bool update = false;
};

struct SetBackground {
  Pages pages;
  std::optional<PictureSource> picture;
  quarn_edit::marks::Background settings;
  bool update = false;
};

// 0 header and footer, 1 watermark, 2 background.
struct RemoveMarks {
  std::uint8_t which = 0;
};

struct AddText {
  quarn_edit::added::types::AddedText text;
  std::size_t page = 0;
};

// None places the picture at its own size in the middle of the page.
struct AddImage {
  std::optional<Rect> rect;
  std::string file_name;
  SharedBytes bytes;
  std::size_t page = 0;
};

// The item's new settings: a text box stays a text box and a picture a
// picture (the store refuses a change of kind).
struct EditAdded {
  quarn_edit::added::Content content;
  std::size_t page = 0;
  std::size_t item = 0;
};

struct DeleteAdded {
  std::size_t page = 0;
  std::size_t item = 0;
};

struct ReplaceAddedImage {
  std::string file_name;
  SharedBytes bytes;
  std::size_t page = 0;
  std::size_t item = 0;
};

// A copied picture: where it goes, its crop, quarter turns and flips, the
// object it was copied from, and the picture file when there is one.
struct PastedPicture {
  Rect rect;
  std::optional<Rect> crop;
  std::uint32_t quarter_turns = 0;
  bool flip_horizontal = false;
  bool flip_vertical = false;
  std::optional<ObjRef> source;
  std::optional<std::string> file_name;
  SharedBytes bytes;
};

struct Paste {
  std::variant<quarn_edit::added::types::AddedText, PastedPicture> content;
  std::size_t page = 0;
};

// ---- Redaction and links ----

// None applies every mark.
struct ApplyRedactions {
  std::optional<std::vector<Target>> marks;
};

struct RemoveRedactionMarks {};

struct AddLink {
  quarn_render::inspect::model::LinkTarget target;
  quarn_annot::links::LinkStyle style;
  std::size_t page = 0;
  Rect rect;
};

// What is none is written back as the file has it.
struct EditLink {
  std::optional<Rect> rect;
  std::optional<quarn_render::inspect::model::LinkTarget> target;
  std::optional<quarn_annot::links::LinkStyle> style;
  std::size_t page = 0;
  std::size_t index = 0;
};

struct DeleteLinks {
  std::vector<quarn_annot::links::LinkItem> links;
};

// None removes the links of every page.
struct RemoveAllLinks {
  std::optional<Pages> pages;
};

struct CreateLinksFromUrls {
  std::vector<quarn_annot::links::PageUrl> urls;
  quarn_annot::links::LinkStyle style;
};

// ---- Data, hidden information and flattening ----

struct ImportData {
  std::string file_name;
  SharedBytes bytes;
};

struct PasteComments {
  // Moves the pasted comments by this much.
  Point placement;
  // XFDF text.
  std::string comments;
  std::size_t page = 0;
};

struct RemoveHidden {
  std::vector<quarn_redact::sanitize::Hidden> kinds;
};

struct Sanitize {};

struct MakeStaticForm {};

struct Flatten {
  bool comments = false;
  bool fields = false;
};

struct FlattenFillSign {};

// Edits run in order as one step under the batch's own label; the first
// failure fails the batch.
struct Batch {
  std::string label;
  std::vector<Edit> edits;
};

// Every kind, in catalogue order (its number is its place here). The enum,
// the variant, the names and the constructors are all made from this one
// list: FIRST names the first kind, NEXT each of the others.
#define QUARN_ENGINE_EDIT_KINDS(FIRST, NEXT) \
  FIRST(RotatePages) \
  NEXT(DeletePages) \
  NEXT(MovePages) \
  NEXT(ReversePages) \
  NEXT(InsertBlankPage) \
  NEXT(DuplicatePages) \
  NEXT(ReplacePages) \
  NEXT(SetPageBox) \
  NEXT(SetPageTransitions) \
  NEXT(SetDocumentInfo) \
  NEXT(InsertPagesFromFile) \
  NEXT(AddBookmark) \
  NEXT(RenameBookmark) \
  NEXT(DeleteBookmark) \
  NEXT(MoveBookmark) \
  NEXT(SetBookmarkDestination) \
  NEXT(SetBookmarkColour) \
  NEXT(SetBookmarkStyle) \
  NEXT(ImportBookmarks) \
  NEXT(BookmarksFromStructure) \
  NEXT(BookmarksFromTextStyles) \
  NEXT(NumberPages) \
  NEXT(AddMeasurement) \
  NEXT(SetMeasurementScale) \
  NEXT(AddComment) \
  NEXT(AddPictureStamp) \
  NEXT(Add3DModel) \
  NEXT(DeleteComment) \
  NEXT(EditComment) \
  NEXT(ReplyToComment) \
  NEXT(SetReviewStatus) \
  NEXT(EraseInk) \
  NEXT(AddTextReplacement) \
  NEXT(SetCheckmark) \
  NEXT(SetCommentLock) \
  NEXT(MoveComment) \
  NEXT(ReshapeComment) \
  NEXT(ResizeComment) \
  NEXT(SetCommentStyle) \
  NEXT(SetCommentFill) \
  NEXT(SetCommentOpacity) \
  NEXT(SetCommentFontSize) \
  NEXT(SetCommentBorderColour) \
  NEXT(SetCommentBorderShape) \
  NEXT(SetCommentInfo) \
  NEXT(FillField) \
  NEXT(ClearForm) \
  NEXT(AddField) \
  NEXT(SetFieldProps) \
  NEXT(SetButtonImage) \
  NEXT(DuplicateField) \
  NEXT(DeleteField) \
  NEXT(DeleteWidget) \
  NEXT(SetTabOrder) \
  NEXT(SetInitialView) \
  NEXT(AddAttachment) \
  NEXT(DeleteAttachment) \
  NEXT(AutoTagText) \
  NEXT(SetAltText) \
  NEXT(TagFormFields) \
  NEXT(SetTagProperty) \
  NEXT(MoveTag) \
  NEXT(MarkDecorative) \
  NEXT(MarkArtifact) \
  NEXT(SetDocumentScript) \
  NEXT(SetFieldScript) \
  NEXT(ConvertToPdfA) \
  NEXT(RemoveStandardId) \
  NEXT(ApplyScriptChanges) \
  NEXT(RunFormScript) \
  NEXT(AddTextLayer) \
  NEXT(CleanScans) \
  NEXT(ReplaceLine) \
  NEXT(PageImage) \
  NEXT(MoveObjects) \
  NEXT(RewriteParagraph) \
  NEXT(LoadDocumentFont) \
  NEXT(MoveInTabOrder) \
  NEXT(SetCalculationOrder) \
  NEXT(SetHeaderFooter) \
  NEXT(SetWatermark) \
  NEXT(SetBackground) \
  NEXT(RemoveMarks) \
  NEXT(AddText) \
  NEXT(AddImage) \
  NEXT(EditAdded) \
  NEXT(DeleteAdded) \
  NEXT(ReplaceAddedImage) \
  NEXT(Paste) \
  NEXT(ApplyRedactions) \
  NEXT(RemoveRedactionMarks) \
  NEXT(AddLink) \
  NEXT(EditLink) \
  NEXT(DeleteLinks) \
  NEXT(RemoveAllLinks) \
  NEXT(CreateLinksFromUrls) \
  NEXT(ImportData) \
  NEXT(PasteComments) \
  NEXT(RemoveHidden) \
  NEXT(Sanitize) \
  NEXT(MakeStaticForm) \
  NEXT(Flatten) \
  NEXT(FlattenFillSign) \
  NEXT(Batch) \
  NEXT(DeleteComments) \
  NEXT(SetNoteIcon)

#define QUARN_ENGINE_EDIT_ENUMERATOR(kind) kind,
// Every kind by its number.
enum class Kind : std::uint8_t {
  QUARN_ENGINE_EDIT_KINDS(QUARN_ENGINE_EDIT_ENUMERATOR, QUARN_ENGINE_EDIT_ENUMERATOR)
};
#undef QUARN_ENGINE_EDIT_ENUMERATOR

#define QUARN_ENGINE_EDIT_COUNT(kind) +1
inline constexpr std::size_t kKindCount = 0 QUARN_ENGINE_EDIT_KINDS(QUARN_ENGINE_EDIT_COUNT, QUARN_ENGINE_EDIT_COUNT);
#undef QUARN_ENGINE_EDIT_COUNT

// The kind's name as written above ("RotatePages").
std::string_view kind_name(Kind kind);

class Edit {
 public:
#define QUARN_ENGINE_EDIT_FIRST_TYPE(kind) kind
#define QUARN_ENGINE_EDIT_NEXT_TYPE(kind) , kind
  using Value = std::variant<QUARN_ENGINE_EDIT_KINDS(QUARN_ENGINE_EDIT_FIRST_TYPE, QUARN_ENGINE_EDIT_NEXT_TYPE)>;
#undef QUARN_ENGINE_EDIT_FIRST_TYPE
#undef QUARN_ENGINE_EDIT_NEXT_TYPE

  // One plain constructor per kind, and the copy, move and destruction of
  // the variant, all compiled once in edit.cpp: a template constructor or
  // inline special members would make every file that names an `Edit`
  // instantiate the 106-way variant machinery again.
#define QUARN_ENGINE_EDIT_CONSTRUCTOR(kind) Edit(kind payload);
  QUARN_ENGINE_EDIT_KINDS(QUARN_ENGINE_EDIT_CONSTRUCTOR, QUARN_ENGINE_EDIT_CONSTRUCTOR)
#undef QUARN_ENGINE_EDIT_CONSTRUCTOR
  Edit(const Edit& other);
  Edit(Edit&& other) noexcept;
  Edit& operator=(const Edit& other);
  Edit& operator=(Edit&& other) noexcept;
  ~Edit();

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // The kind's number: its place in the catalogue.
  std::size_t number() const { return static_cast<std::size_t>(kind()); }

  history::Label label() const;
  // The label key: the English template the label was made from.
  std::string_view key() const { return label().key; }

  // A deep copy; shared byte buffers are shared.
  Edit clone() const;

  Value value;
};

namespace labels {

// A label of the singular text when the count is exactly 1, else of the
// plural text.
history::Label plural(std::string_view singular, std::string_view plural, std::size_t count);

// The undo label of a new comment, chosen by its shape.
std::string_view add_annotation(const quarn_annot::types::Shape& shape);

}  // namespace labels

static_assert(std::variant_size_v<Edit::Value> == kKindCount);

}  // namespace quarn_engine::edit
