/*
 * Gives each kind of edit its name, its label in the undo history and its way into the Edit
 * variant. The list of kinds is a macro expanded twice, once into the name table and once into a
 * constructor for each kind, so the two can't drift apart. Edit::label visits the held payload
 * with LabelOf, which returns either fixed wording or a template with one value filled in. LabelOf
 * passes counts to labels::plural, new comments to labels::add_annotation, and image and
 * document-info edits to helpers of their own.
 */
#include "quarn_engine/edit.hpp"

#include <array>

#include <fmt/format.h>


namespace quarn_engine::edit {

namespace {

// Turns a kind's identifier into a string literal. The list takes two macros, and the same one is
// passed for both because a name is made the same way whichever of them an entry uses.
#define QUARN_ENGINE_EDIT_NAME(kind) #kind,
// The position in the list is the index into this table, so the Kind values must run in the list's
// order. More entries than kKindCount don't compile; fewer would leave empty names at the end.
constexpr std::array<std::string_view, kKindCount> kKindNames{
    QUARN_ENGINE_EDIT_KINDS(QUARN_ENGINE_EDIT_NAME, QUARN_ENGINE_EDIT_NAME)};
#undef QUARN_ENGINE_EDIT_NAME

}  // namespace

// Carries both the annotation's place and its identity. Page and index alone would name a
// different annotation once an earlier one on the page is removed.
Target target_of(const quarn_render::inspect::model::Annotation& record) {
  return Target{record.page, record.index, Identity{record.object, record.fingerprint}};
}

std::string_view kind_name(Kind kind) {
  auto i = static_cast<std::size_t>(kind);
  // The bound check covers a Kind cast from a number outside the list, which gets "unknown"
  // instead of a read past the table.
  return i < kKindNames.size() ? kKindNames[i] : std::string_view("unknown");
}

namespace labels {

// Only a count of exactly 1 takes the singular, so an empty list reads as plural, "Rotate pages"
// for instance.
history::Label plural(std::string_view singular, std::string_view plural, std::size_t count) {
  return history::Label::of(count == 1 ? singular : plural);
}

// Words the addition of a comment by its shape. The overloads return string literals, so the view
// stays valid after the call. Of has no catch-all, so a new shape doesn't compile until it is
// given wording here.
std::string_view add_annotation(const quarn_annot::types::Shape& shape) {
  namespace t = quarn_annot::types;
  using S = t::Shape;
  struct Of {
    std::string_view operator()(const S::Note&) const { return "Add sticky note"; }
    std::string_view operator()(const S::Markup& m) const {
      // The kinds are plain numbers, and any value other than 0, 1 or 2 reads as squiggly.
      switch (m.kind) {
        case 0: return "Add highlight";
        case 1: return "Add underline";
        case 2: return "Add strikethrough";
        default: return "Add squiggly underline";
      }
    }
    std::string_view operator()(const S::Square&) const { return "Add rectangle"; }
    std::string_view operator()(const S::Circle&) const { return "Add oval"; }
    std::string_view operator()(const S::Line& l) const {
      // Only a plain start with an open arrow at the end is called an arrow. Any other pair, such
      // as open arrows at both ends or one at the start alone, reads "Add line".
      if (l.start == t::LineEnding::None && l.end == t::LineEnding::OpenArrow) return "Add arrow";
      return "Add line";
    }
    std::string_view operator()(const S::FreehandHighlight&) const { return "Add freehand highlight"; }
    std::string_view operator()(const S::Pencil&) const { return "Add drawing"; }
    std::string_view operator()(const S::TextBox&) const { return "Add text box"; }
    std::string_view operator()(const S::Typewriter&) const { return "Add text"; }
    std::string_view operator()(const S::FillMark& m) const {
      switch (m.mark) {
        case t::FillMark::Check: return "Add checkmark";
        case t::FillMark::Cross: return "Add cross";
        case t::FillMark::Dot: return "Add dot";
        // Marks other than check, cross and dot share the wording of a line shape.
        default: return "Add line";
      }
    }
    std::string_view operator()(const S::InkSignature&) const { return "Add signature"; }
    std::string_view operator()(const S::TypedSignature&) const { return "Add signature"; }
    std::string_view operator()(const S::Stamp&) const { return "Add stamp"; }
    // A picture reads the same as a stamp, and the same as the separate AddPictureStamp edit
    // below.
    std::string_view operator()(const S::Picture&) const { return "Add stamp"; }
    std::string_view operator()(const S::Redact&) const { return "Add redaction mark"; }
    // Both come as one shape, told apart only by the cloud flag.
    std::string_view operator()(const S::Polygon& p) const { return p.cloud ? "Add cloud" : "Add polygon"; }
    std::string_view operator()(const S::PolyLine&) const { return "Add connected lines"; }
    std::string_view operator()(const S::Callout&) const { return "Add callout"; }
    std::string_view operator()(const S::Caret&) const { return "Add inserted text"; }
    std::string_view operator()(const S::FileAttachment&) const { return "Add file attachment"; }
  };
  return std::visit(Of{}, shape.value);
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
  // Any other key is shown as it was given. Because the match is exact, "title" ends up here and
  // not at "Change Title".
  return Label::with("Change {key}", info.key);
}

// The seven comment-property kinds share one label.
constexpr std::string_view kCommentProperties = "Change comment properties";

// Words an edit to an image already on the page. Turn and Rotate are separate edits but read the
// same in the history.
history::Label image_label(const doc_state::ImageEdit& edit) {
  using E = doc_state::ImageEdit;
  struct Of {
    std::string_view operator()(const E::Move&) const { return "Move image"; }
    std::string_view operator()(const E::Turn&) const { return "Rotate image"; }
    std::string_view operator()(const E::Rotate&) const { return "Rotate image"; }
    std::string_view operator()(const E::Flip&) const { return "Flip image"; }
    std::string_view operator()(const E::Crop&) const { return "Crop image"; }
    std::string_view operator()(const E::Replace&) const { return "Replace image"; }
    std::string_view operator()(const E::Delete&) const { return "Delete image"; }
    std::string_view operator()(const E::Transform&) const { return "Transform image"; }
    std::string_view operator()(const E::Arrange& a) const {
      // The directions are plain numbers: 0 to 2 are named, and any other value reads as "Send
      // backward".
      switch (a.direction) {
        case 0: return "Bring to front";
        case 1: return "Send to back";
        case 2: return "Bring forward";
        default: return "Send backward";
      }
    }
    std::string_view operator()(const E::RemoveCrop&) const { return "Remove crop"; }
  };
  return Label::of(std::visit(Of{}, edit.value));
}

// One overload for each kind of edit, chosen by std::visit from the payload's type. A kind without
// an overload stops the build, so a new entry in the list needs a line here too. Most overloads
// ignore the payload; the rest read a count, a flag or a name from it.
struct LabelOf {
  // The number is the length of the edit's page list: one entry gives "Rotate page", three give
  // "Rotate pages". A page listed twice counts twice.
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
    // Cropping has wording of its own that follows the page count. The other boxes share one label
    // however many pages are changed.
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
  Label operator()(const AddMeasurement& e) const {
    switch (e.measurement.kind) {
      case quarn_measure::MeasureKind::Distance: return Label::of("Measure distance");
      case quarn_measure::MeasureKind::Perimeter: return Label::of("Measure perimeter");
      // Whatever is neither a distance nor a perimeter is labelled as an area.
      default: return Label::of("Measure area");
    }
  }
  Label operator()(const SetMeasurementScale&) const { return Label::of("Set measurement scale"); }
  // Named after the shape, so the history says "Add arrow" or "Add highlight" where a general
  // label would hide which comment it was.
  Label operator()(const AddComment& e) const { return Label::of(labels::add_annotation(e.annotation.shape)); }
  Label operator()(const AddPictureStamp&) const { return Label::of("Add stamp"); }
  Label operator()(const Add3DModel&) const { return Label::of("Add 3D model"); }
  Label operator()(const DeleteComment&) const { return Label::of("Delete comment"); }
  Label operator()(const EditComment&) const { return Label::of("Edit comment"); }
  Label operator()(const ReplyToComment&) const { return Label::of("Reply"); }
  Label operator()(const SetReviewStatus& e) const {
    using quarn_annot::types::ReviewState;
    switch (e.status) {
      case ReviewState::None: return Label::of("Set status None");
      case ReviewState::Accepted: return Label::of("Set status Accepted");
      case ReviewState::Rejected: return Label::of("Set status Rejected");
      case ReviewState::Cancelled: return Label::of("Set status Cancelled");
      // Completed has no case of its own, so a state added later would read as Completed until it
      // gets one.
      default: return Label::of("Set status Completed");
    }
  }
  Label operator()(const EraseInk&) const { return Label::of("Erase"); }
  Label operator()(const AddTextReplacement&) const { return Label::of("Replace text"); }
  Label operator()(const SetCheckmark& e) const {
    // One kind covers both directions: the flag holds the state being set, so true marks and false
    // removes.
    return Label::of(e.marked ? "Mark with checkmark" : "Remove checkmark");
  }
  Label operator()(const SetCommentLock& e) const { return Label::of(e.locked ? "Lock comment" : "Unlock comment"); }
  Label operator()(const MoveComment&) const { return Label::of("Move comment"); }
  Label operator()(const ReshapeComment&) const { return Label::of("Reshape comment"); }
  Label operator()(const ResizeComment&) const { return Label::of("Resize comment"); }
  Label operator()(const SetCommentStyle&) const { return Label::of(kCommentProperties); }
  Label operator()(const SetCommentFill&) const { return Label::of(kCommentProperties); }
  Label operator()(const SetCommentOpacity&) const { return Label::of(kCommentProperties); }
  Label operator()(const SetCommentFontSize&) const { return Label::of(kCommentProperties); }
  Label operator()(const SetCommentBorderColour&) const { return Label::of(kCommentProperties); }
  Label operator()(const SetCommentBorderShape&) const { return Label::of(kCommentProperties); }
  Label operator()(const SetCommentInfo&) const { return Label::of(kCommentProperties); }
  // The field's name goes into the label, which tells apart several fills in a row.
  Label operator()(const FillField& e) const { return Label::with("Fill in {name}", e.name); }
  Label operator()(const ClearForm&) const { return Label::of("Clear form"); }
  Label operator()(const AddField&) const { return Label::of("Add field"); }
  Label operator()(const SetFieldProps&) const { return Label::of("Change field properties"); }
  Label operator()(const SetButtonImage& e) const { return Label::with("Set the image of {name}", e.name); }
  Label operator()(const DuplicateField&) const { return Label::of("Duplicate field"); }
  Label operator()(const DeleteField&) const { return Label::of("Delete field"); }
  // Reads the same as deleting a whole field, so the history doesn't show which of the two was
  // done.
  Label operator()(const DeleteWidget&) const { return Label::of("Delete field"); }
  Label operator()(const SetTabOrder&) const { return Label::of("Set tab order"); }
  Label operator()(const SetInitialView&) const { return Label::of("Change initial view"); }
  Label operator()(const AddAttachment& e) const { return Label::with("Attach {name}", e.file_name); }
  Label operator()(const DeleteAttachment& e) const { return Label::with("Delete attachment {key}", e.key); }
  Label operator()(const AutoTagText&) const { return Label::of("Automatically tag text"); }
  Label operator()(const SetAltText&) const { return Label::of("Set alternate text"); }
  Label operator()(const TagFormFields&) const { return Label::of("Tag form fields"); }
  Label operator()(const SetTagProperty&) const { return Label::of("Change tag properties"); }
  Label operator()(const MoveTag&) const { return Label::of("Move object"); }
  Label operator()(const MarkDecorative&) const { return Label::of("Mark figure as decorative"); }
  Label operator()(const MarkArtifact&) const { return Label::of("Mark content as artifact"); }
  Label operator()(const SetDocumentScript& e) const {
    // Tests whether there is a source at all, not whether it has text: no source means the script
    // is deleted, while an empty one still counts as an edit.
    return Label::of(e.source ? "Edit document JavaScript" : "Delete document JavaScript");
  }
  Label operator()(const SetFieldScript& e) const { return Label::with("Edit script of {name}", e.name); }
  Label operator()(const ConvertToPdfA& e) const {
    // Level 0 is PDF/A-2b, and any other value reads as PDF/A-3b.
    return Label::with("Save as {level}", e.level == 0 ? "PDF/A-2b" : "PDF/A-3b");
  }
  Label operator()(const RemoveStandardId& e) const {
    // Standard 0 is PDF/A, and any other value reads as PDF/X.
    return Label::with("Remove {standard} identification", e.standard == 0 ? "PDF/A" : "PDF/X");
  }
  Label operator()(const ApplyScriptChanges&) const { return Label::of("Run JavaScript"); }
  Label operator()(const RunFormScript&) const { return Label::of("Run form script"); }
  Label operator()(const AddTextLayer&) const { return Label::of("Recognize text"); }
  Label operator()(const CleanScans&) const { return Label::of("Enhance scanned file"); }
  Label operator()(const ReplaceLine&) const { return Label::of("Edit text"); }
  // The payload wraps an image edit with a variant of its own, so a second visit in image_label
  // finds the wording.
  Label operator()(const PageImage& e) const { return image_label(e.edit); }
  Label operator()(const MoveObjects& e) const {
    return labels::plural("Move object", "Move objects", e.objects.size());
  }
  Label operator()(const RewriteParagraph&) const { return Label::of("Edit text"); }
  Label operator()(const LoadDocumentFont&) const { return Label::of("Load document font"); }
  // Moving within the tab order and setting it outright share this label.
  Label operator()(const MoveInTabOrder&) const { return Label::of("Set tab order"); }
  Label operator()(const SetCalculationOrder&) const { return Label::of("Set calculation order"); }
  Label operator()(const SetHeaderFooter& e) const {
    // Adding and updating are the same kind of edit; the flag changes the wording, here and for
    // watermarks and backgrounds.
    return Label::of(e.update ? "Update header & footer" : "Add header & footer");
  }
  Label operator()(const SetWatermark& e) const { return Label::of(e.update ? "Update watermark" : "Add watermark"); }
  Label operator()(const SetBackground& e) const {
    return Label::of(e.update ? "Update background" : "Add background");
  }
  Label operator()(const RemoveMarks& e) const {
    // Takes 0 for the header and footer and 1 for the watermark; any other value reads as the
    // background.
    switch (e.which) {
      case 0: return Label::of("Remove header & footer");
      case 1: return Label::of("Remove watermark");
      default: return Label::of("Remove background");
    }
  }
  Label operator()(const AddText&) const { return Label::of("Add text"); }
  Label operator()(const AddImage&) const { return Label::of("Add image"); }
  Label operator()(const EditAdded&) const { return Label::of("Edit content"); }
  Label operator()(const DeleteAdded&) const { return Label::of("Delete content"); }
  Label operator()(const ReplaceAddedImage&) const { return Label::of("Replace image"); }
  Label operator()(const Paste&) const { return Label::of("Paste"); }
  Label operator()(const ApplyRedactions&) const { return Label::of("Apply redactions"); }
  Label operator()(const RemoveRedactionMarks&) const { return Label::of("Remove redaction marks"); }
  Label operator()(const AddLink&) const { return Label::of("Add link"); }
  Label operator()(const EditLink&) const { return Label::of("Change link properties"); }
  Label operator()(const DeleteLinks&) const { return Label::of("Delete link"); }
  Label operator()(const RemoveAllLinks&) const { return Label::of("Remove all links"); }
  Label operator()(const CreateLinksFromUrls& e) const {
    // Counts the addresses in the request, not the links that come of them: one address gives
    // "Create link" even if it occurs on several pages.
    return labels::plural("Create link", "Create links", e.urls.size());
  }
  Label operator()(const ImportData& e) const { return Label::with("Import {name}", e.file_name); }
  Label operator()(const PasteComments&) const { return Label::of("Paste comments"); }
  Label operator()(const RemoveHidden&) const { return Label::of("Remove hidden information"); }
  Label operator()(const Sanitize&) const { return Label::of("Sanitize document"); }
  Label operator()(const MakeStaticForm&) const { return Label::of("Convert to a static form"); }
  Label operator()(const Flatten& e) const {
    // Flattening one sort alone is named for it. With both flags set, or neither, the label is
    // plain "Flatten".
    if (e.comments && !e.fields) return Label::of("Flatten comments");
    if (e.fields && !e.comments) return Label::of("Flatten form fields");
    return Label::of("Flatten");
  }
  Label operator()(const FlattenFillSign&) const { return Label::of("Flatten Fill & Sign"); }
  // A batch brings its own wording, which fills the whole label; the edits inside it don't show.
  Label operator()(const Batch& e) const { return Label::with("{batch}", e.label); }
  Label operator()(const DeleteComments& e) const {
    return labels::plural("Delete comment", "Delete comments", e.comments.size());
  }
  // The icon of a note counts as a comment property too, so it takes the shared wording.
  Label operator()(const SetNoteIcon&) const { return Label::of(kCommentProperties); }
};

}  // namespace

// Defines a constructor that takes the payload by value and moves it in. Naming the alternative
// with in_place_type settles which one is built, so the variant doesn't have to choose by
// conversion.
#define QUARN_ENGINE_EDIT_CONSTRUCTOR(kind) \
  Edit::Edit(kind payload) : value(std::in_place_type<kind>, std::move(payload)) {}
QUARN_ENGINE_EDIT_KINDS(QUARN_ENGINE_EDIT_CONSTRUCTOR, QUARN_ENGINE_EDIT_CONSTRUCTOR)
#undef QUARN_ENGINE_EDIT_CONSTRUCTOR

Edit::Edit(const Edit& other) = default;
// Being noexcept lets a std::vector of edits move its elements when it grows; without it they
// would be copied, payloads and all.
Edit::Edit(Edit&& other) noexcept = default;
Edit& Edit::operator=(const Edit& other) = default;
Edit& Edit::operator=(Edit&& other) noexcept = default;
Edit::~Edit() = default;
// Goes through the copy constructor, so how deep the copy reaches is up to each payload's own
// copying.
Edit Edit::clone() const { return *this; }

// Worked out from the payload on each call and not stored, so it follows any change to value.
// std::visit throws std::bad_variant_access if a failed assignment has left the variant without a
// value.
history::Label Edit::label() const { return std::visit(LabelOf{}, value); }

}  // namespace quarn_engine::edit
