#include "quarn_engine/edit.hpp"

#include <array>

#include <fmt/format.h>


namespace quarn_engine::edit {

namespace {

constexpr std::array<std::string_view, kKindCount> kKindNames{
    "RotatePages",
    "DeletePages",
    "MovePages",
    "ReversePages",
    "InsertBlankPage",
    "DuplicatePages",
    "ReplacePages",
    "SetPageBox",
    "SetPageTransitions",
    "SetDocumentInfo",
    "InsertPagesFromFile",
    "AddBookmark",
    "RenameBookmark",
    "DeleteBookmark",
    "MoveBookmark",
    "SetBookmarkDestination",
    "SetBookmarkColour",
    "SetBookmarkStyle",
    "ImportBookmarks",
    "BookmarksFromStructure",
    "BookmarksFromTextStyles",
    "NumberPages",
    "AddMeasurement",
    "SetMeasurementScale",
    "AddComment",
    "AddPictureStamp",
    "Add3DModel",
    "DeleteComment",
    "EditComment",
    "ReplyToComment",
    "SetReviewStatus",
    "EraseInk",
    "AddTextReplacement",
    "SetCheckmark",
    "SetCommentLock",
    "MoveComment",
    "ReshapeComment",
    "ResizeComment",
    "SetCommentStyle",
    "SetCommentFill",
    "SetCommentOpacity",
    "SetCommentFontSize",
    "SetCommentBorderColour",
    "SetCommentBorderShape",
    "SetCommentInfo",
    "FillField",
    "ClearForm",
    "AddField",
    "SetFieldProps",
    "SetButtonImage",
    "DuplicateField",
    "DeleteField",
    "DeleteWidget",
    "SetTabOrder",
    "SetInitialView",
    "AddAttachment",
    "DeleteAttachment",
    "AutoTagText",
    "SetAltText",
    "TagFormFields",
    "SetTagProperty",
    "MoveTag",
    "MarkDecorative",
    "MarkArtifact",
    "SetDocumentScript",
    "SetFieldScript",
    "ConvertToPdfA",
    "RemoveStandardId",
    "ApplyScriptChanges",
    "RunFormScript",
    "AddTextLayer",
    "CleanScans",
    "ReplaceLine",
    "PageImage",
    "MoveObjects",
    "RewriteParagraph",
    "LoadDocumentFont",
    "MoveInTabOrder",
    "SetCalculationOrder",
    "SetHeaderFooter",
    "SetWatermark",
    "SetBackground",
    "RemoveMarks",
    "AddText",
    "AddImage",
    "EditAdded",
    "DeleteAdded",
    "ReplaceAddedImage",
    "Paste",
    "ApplyRedactions",
    "RemoveRedactionMarks",
    "AddLink",
    "EditLink",
    "DeleteLinks",
    "RemoveAllLinks",
    "CreateLinksFromUrls",
    "ImportData",
    "PasteComments",
    "RemoveHidden",
    "Sanitize",
    "MakeStaticForm",
    "Flatten",
    "FlattenFillSign",
    "Batch",
};

}  // namespace

std::string_view kind_name(Kind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kKindNames.size() ? kKindNames[i] : std::string_view("unknown");
}

Kind Edit::kind() const {
  // The variant's alternatives in order; the index is the kind's number.
  static constexpr std::array<Kind, std::variant_size_v<Value>> kByIndex{
      Kind::RotatePages,     Kind::DeletePages,      Kind::MovePages,        Kind::ReversePages,
      Kind::InsertBlankPage, Kind::DuplicatePages,   Kind::ReplacePages,     Kind::SetPageBox,
      Kind::SetPageTransitions, Kind::SetDocumentInfo, Kind::InsertPagesFromFile, Kind::AddBookmark,
      Kind::RenameBookmark,  Kind::DeleteBookmark,   Kind::MoveBookmark,     Kind::SetBookmarkDestination,
      Kind::SetBookmarkColour, Kind::SetBookmarkStyle, Kind::ImportBookmarks, Kind::BookmarksFromStructure,
      Kind::BookmarksFromTextStyles, Kind::NumberPages, Kind::SetTabOrder, Kind::SetInitialView,
      Kind::Batch};
  return kByIndex[value.index()];
}

namespace labels {

history::Label plural(std::string_view singular, std::string_view plural, std::size_t count) {
  return history::Label::of(count == 1 ? singular : plural);
}

}  // namespace labels

namespace {

using history::Label;

// The four standard entries have labels of their own; the match is exact,
// case included.
history::Label info_label(const SetDocumentInfo& info) {
  if (info.key == "Title") return Label::of("Change Title");
  if (info.key == "Author") return Label::of("Change Author");
  if (info.key == "Subject") return Label::of("Change Subject");
  if (info.key == "Keywords") return Label::of("Change Keywords");
  return Label::with("Change {key}", info.key);
}

struct LabelOf {
  Label operator()(const RotatePages& e) const { return labels::plural("Rotate page", "Rotate pages", e.pages.size()); }
  Label operator()(const DeletePages& e) const { return labels::plural("Delete page", "Delete pages", e.pages.size()); }
  Label operator()(const MovePages& e) const { return labels::plural("Move page", "Move pages", e.pages.size()); }
  Label operator()(const ReversePages&) const { return Label::of("Reverse pages"); }
  Label operator()(const InsertBlankPage&) const { return Label::of("Insert blank page"); }
  Label operator()(const DuplicatePages& e) const {
    return labels::plural("Duplicate page", "Duplicate pages", e.pages.size());
  }
  Label operator()(const ReplacePages& e) const {
    return labels::plural("Replace page", "Replace pages", e.pages.size());
  }
  Label operator()(const SetPageBox& e) const {
    if (e.box == quarn_organize::boxes::PageBox::Crop) {
      return labels::plural("Crop page", "Crop pages", e.pages.size());
    }
    return Label::of("Set page boxes");
  }
  Label operator()(const SetPageTransitions&) const { return Label::of("Set page transitions"); }
  Label operator()(const SetDocumentInfo& e) const { return info_label(e); }
  Label operator()(const InsertPagesFromFile& e) const { return Label::with("Insert pages from {name}", e.path); }
  Label operator()(const AddBookmark&) const { return Label::of("Add bookmark"); }
  Label operator()(const RenameBookmark&) const { return Label::of("Rename bookmark"); }
  Label operator()(const DeleteBookmark&) const { return Label::of("Delete bookmark"); }
  Label operator()(const MoveBookmark&) const { return Label::of("Move bookmark"); }
  Label operator()(const SetBookmarkDestination&) const { return Label::of("Set bookmark destination"); }
  Label operator()(const SetBookmarkColour&) const { return Label::of("Colour"); }
  Label operator()(const SetBookmarkStyle&) const { return Label::of("Style"); }
  Label operator()(const ImportBookmarks&) const { return Label::of("Import bookmarks"); }
  Label operator()(const BookmarksFromStructure&) const { return Label::of("New bookmarks from structure"); }
  Label operator()(const BookmarksFromTextStyles&) const { return Label::of("New bookmarks from text styles"); }
  Label operator()(const NumberPages&) const { return Label::of("Number pages"); }
  Label operator()(const SetTabOrder&) const { return Label::of("Set tab order"); }
  Label operator()(const SetInitialView&) const { return Label::of("Change initial view"); }
  Label operator()(const Batch& e) const { return Label::with("{batch}", e.label); }
};

}  // namespace

history::Label Edit::label() const { return std::visit(LabelOf{}, value); }

}  // namespace quarn_engine::edit
