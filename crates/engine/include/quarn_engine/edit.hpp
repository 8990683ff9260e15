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

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/history.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_organize/transition.hpp"
#include "quarn_organize/view.hpp"

namespace quarn_engine::edit {

class Edit;

using doc_state::SharedBytes;
// Zero-based page indices.
using Pages = std::vector<std::size_t>;
// A bookmark named by its child index at each level, top level first.
using BookmarkPath = quarn_organize::outline::Path;
using Colour = std::array<double, 3>;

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

// ---- Forms ----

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

// Edits run in order as one step under the batch's own label; the first
// failure fails the batch.
struct Batch {
  std::string label;
  std::vector<Edit> edits;
};

// Every kind by its number.
enum class Kind : std::uint8_t {
  RotatePages,
  DeletePages,
  MovePages,
  ReversePages,
  InsertBlankPage,
  DuplicatePages,
  ReplacePages,
  SetPageBox,
  SetPageTransitions,
  SetDocumentInfo,
  InsertPagesFromFile,
  AddBookmark,
  RenameBookmark,
  DeleteBookmark,
  MoveBookmark,
  SetBookmarkDestination,
  SetBookmarkColour,
  SetBookmarkStyle,
  ImportBookmarks,
  BookmarksFromStructure,
  BookmarksFromTextStyles,
  NumberPages,
  AddMeasurement,
  SetMeasurementScale,
  AddComment,
  AddPictureStamp,
  Add3DModel,
  DeleteComment,
  EditComment,
  ReplyToComment,
  SetReviewStatus,
  EraseInk,
  AddTextReplacement,
  SetCheckmark,
  SetCommentLock,
  MoveComment,
  ReshapeComment,
  ResizeComment,
  SetCommentStyle,
  SetCommentFill,
  SetCommentOpacity,
  SetCommentFontSize,
  SetCommentBorderColour,
  SetCommentBorderShape,
  SetCommentInfo,
  FillField,
  ClearForm,
  AddField,
  SetFieldProps,
  SetButtonImage,
  DuplicateField,
  DeleteField,
  DeleteWidget,
  SetTabOrder,
  SetInitialView,
  AddAttachment,
  DeleteAttachment,
  AutoTagText,
  SetAltText,
  TagFormFields,
  SetTagProperty,
  MoveTag,
  MarkDecorative,
  MarkArtifact,
  SetDocumentScript,
  SetFieldScript,
  ConvertToPdfA,
  RemoveStandardId,
  ApplyScriptChanges,
  RunFormScript,
  AddTextLayer,
  CleanScans,
  ReplaceLine,
  PageImage,
  MoveObjects,
  RewriteParagraph,
  LoadDocumentFont,
  MoveInTabOrder,
  SetCalculationOrder,
  SetHeaderFooter,
  SetWatermark,
  SetBackground,
  RemoveMarks,
  AddText,
  AddImage,
  EditAdded,
  DeleteAdded,
  ReplaceAddedImage,
  Paste,
  ApplyRedactions,
  RemoveRedactionMarks,
  AddLink,
  EditLink,
  DeleteLinks,
  RemoveAllLinks,
  CreateLinksFromUrls,
  ImportData,
  PasteComments,
  RemoveHidden,
  Sanitize,
  MakeStaticForm,
  Flatten,
  FlattenFillSign,
  Batch,
};

inline constexpr std::size_t kKindCount = 104;

// The kind's name as written above ("RotatePages").
std::string_view kind_name(Kind kind);

class Edit {
 public:
  using Value = std::variant<RotatePages, DeletePages, MovePages, ReversePages, InsertBlankPage, DuplicatePages,
                             ReplacePages, SetPageBox, SetPageTransitions, SetDocumentInfo, InsertPagesFromFile,
                             AddBookmark, RenameBookmark, DeleteBookmark, MoveBookmark, SetBookmarkDestination,
                             SetBookmarkColour, SetBookmarkStyle, ImportBookmarks, BookmarksFromStructure,
                             BookmarksFromTextStyles, NumberPages, SetTabOrder, SetInitialView, Batch>;

  template <typename K>
    requires(!std::same_as<std::remove_cvref_t<K>, Edit> && std::constructible_from<Value, K &&>)
  Edit(K&& kind) : value(std::forward<K>(kind)) {}

  Kind kind() const;
  // The kind's number: its place in the catalogue.
  std::size_t number() const { return static_cast<std::size_t>(kind()); }

  history::Label label() const;
  // The label key: the English template the label was made from.
  std::string_view key() const { return label().key; }

  // A deep copy; shared byte buffers are shared.
  Edit clone() const { return *this; }

  Value value;
};

namespace labels {

// A label of the singular text when the count is exactly 1, else of the
// plural text.
history::Label plural(std::string_view singular, std::string_view plural, std::size_t count);

}  // namespace labels

}  // namespace quarn_engine::edit
