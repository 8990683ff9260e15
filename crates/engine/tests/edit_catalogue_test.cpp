/*
 * Holds a table of sample edits, each with the kind, name, label text and label key it must
 * report, and checks the edit types against it. cases() builds the table anew on each call; one
 * test compares every row with what the edit returns, and another uses the same rows to prove that
 * no kind is left out. The remaining tests pin some kind numbers, the choice between singular and
 * plural, and what a clone shares with its source. A new kind therefore needs a row in cases() as
 * well as an update to the check on the last number.
 */
#include "quarn_engine/edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using edit::Edit;
using edit::Kind;

namespace {

// One row of the table. The three strings are views that own nothing, so they must point at string
// literals or other storage that outlives the returned vector.
struct Case {
  Edit edit;
  Kind kind;
  std::string_view name;
  std::string_view text;
  // Equals the text when the label is fixed. When the label includes a value from the edit, the
  // key keeps a placeholder instead: the text "Fill in Name.First" goes with the key "Fill in
  // {name}".
  std::string_view key;
};

// Gives the page indexes 0 to n - 1, so pages(3) is 0, 1, 2 and pages(0) is an empty list. Mostly
// the length matters here, since it selects the singular or plural label.
edit::Pages pages(std::size_t n) {
  edit::Pages out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(i);
  return out;
}

std::vector<Case> cases() {
  using quarn_organize::boxes::PageBox;
  std::vector<Case> out;
  // Leaving out the key means that it must equal the text. A row cannot ask for an empty key,
  // because that is replaced by the text too.
  auto add = [&](Edit e, Kind k, std::string_view name, std::string_view text, std::string_view key = {}) {
    out.push_back(Case{std::move(e), k, name, text, key.empty() ? text : key});
  };
  // Page organisation.
  add(edit::RotatePages{pages(0), 90}, Kind::RotatePages, "RotatePages", "Rotate pages");
  // Only a count of exactly one gives the singular. The rows with no pages and with two pages both
  // expect the plural, which would catch a test written as "more than one".
  add(edit::RotatePages{pages(1), 90}, Kind::RotatePages, "RotatePages", "Rotate page");
  add(edit::RotatePages{pages(2), -90}, Kind::RotatePages, "RotatePages", "Rotate pages");
  add(edit::DeletePages{pages(0)}, Kind::DeletePages, "DeletePages", "Delete pages");
  add(edit::DeletePages{pages(1)}, Kind::DeletePages, "DeletePages", "Delete page");
  add(edit::DeletePages{pages(2)}, Kind::DeletePages, "DeletePages", "Delete pages");
  add(edit::MovePages{pages(0), 0}, Kind::MovePages, "MovePages", "Move pages");
  add(edit::MovePages{pages(1), 3}, Kind::MovePages, "MovePages", "Move page");
  add(edit::MovePages{pages(2), 3}, Kind::MovePages, "MovePages", "Move pages");
  // This label does not follow the count: a single page still reads "Reverse pages".
  add(edit::ReversePages{pages(1)}, Kind::ReversePages, "ReversePages", "Reverse pages");
  add(edit::InsertBlankPage{0, 612, 792}, Kind::InsertBlankPage, "InsertBlankPage", "Insert blank page");
  add(edit::DuplicatePages{std::nullopt, pages(0)}, Kind::DuplicatePages, "DuplicatePages", "Duplicate pages");
  add(edit::DuplicatePages{2, pages(1)}, Kind::DuplicatePages, "DuplicatePages", "Duplicate page");
  add(edit::DuplicatePages{2, pages(2)}, Kind::DuplicatePages, "DuplicatePages", "Duplicate pages");
  add(edit::ReplacePages{pages(0), "a.pdf", nullptr, {}}, Kind::ReplacePages, "ReplacePages", "Replace pages");
  // The first page list decides the wording, not the last one. One page replaced by three reads
  // "Replace page", while two replaced by one, in the next row, reads "Replace pages".
  add(edit::ReplacePages{pages(1), "a.pdf", nullptr, pages(3)}, Kind::ReplacePages, "ReplacePages",
      "Replace page");
  add(edit::ReplacePages{pages(2), "a.pdf", nullptr, pages(1)}, Kind::ReplacePages, "ReplacePages",
      "Replace pages");
  // Crop has its own wording and follows the page count. The Media and Trim rows expect the same
  // general text for one page and for three.
  add(edit::SetPageBox{{}, pages(1), PageBox::Crop}, Kind::SetPageBox, "SetPageBox", "Crop page");
  add(edit::SetPageBox{{}, pages(3), PageBox::Crop}, Kind::SetPageBox, "SetPageBox", "Crop pages");
  add(edit::SetPageBox{{}, pages(0), PageBox::Crop}, Kind::SetPageBox, "SetPageBox", "Crop pages");
  add(edit::SetPageBox{{}, pages(1), PageBox::Media}, Kind::SetPageBox, "SetPageBox", "Set page boxes");
  add(edit::SetPageBox{{}, pages(3), PageBox::Trim}, Kind::SetPageBox, "SetPageBox", "Set page boxes");
  add(edit::SetPageTransitions{pages(2), {}}, Kind::SetPageTransitions, "SetPageTransitions",
      "Set page transitions");
  // These four names are part of fixed labels, so the key is the complete text. The match is
  // case-sensitive: "title" and "Creator" below fall through to the general "Change {key}" form,
  // although their text is built the same way.
  add(edit::SetDocumentInfo{"Title", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Title");
  add(edit::SetDocumentInfo{"Author", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Author");
  add(edit::SetDocumentInfo{"Subject", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Subject");
  add(edit::SetDocumentInfo{"Keywords", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Keywords");
  add(edit::SetDocumentInfo{"title", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change title",
      "Change {key}");
  add(edit::SetDocumentInfo{"Creator", "x"}, Kind::SetDocumentInfo, "SetDocumentInfo", "Change Creator",
      "Change {key}");
  // The braces in the file name must survive into the text as they are. A label that filled its
  // placeholders repeatedly, or treated the name as a pattern, could damage "{1}".
  add(edit::InsertPagesFromFile{"in/scan {1}.pdf", std::nullopt, nullptr, 0, false}, Kind::InsertPagesFromFile,
      "InsertPagesFromFile", "Insert pages from in/scan {1}.pdf", "Insert pages from {name}");
  // Bookmarks.
  add(edit::AddBookmark{{}, 0, "Intro", 0, std::nullopt, 700.0}, Kind::AddBookmark, "AddBookmark",
      "Add bookmark");
  add(edit::RenameBookmark{{0}, "x"}, Kind::RenameBookmark, "RenameBookmark", "Rename bookmark");
  add(edit::DeleteBookmark{{0, 1}}, Kind::DeleteBookmark, "DeleteBookmark", "Delete bookmark");
  add(edit::MoveBookmark{{0}, {1}, 0}, Kind::MoveBookmark, "MoveBookmark", "Move bookmark");
  add(edit::SetBookmarkDestination{{0}, 3}, Kind::SetBookmarkDestination, "SetBookmarkDestination",
      "Set bookmark destination");
  // The labels for bookmark colour and style are bare nouns that do not mention bookmarks, so the
  // kind and name columns are what tie these rows to the right edit.
  add(edit::SetBookmarkColour{edit::Colour{1, 0, 0}, {0}}, Kind::SetBookmarkColour, "SetBookmarkColour", "Colour");
  add(edit::SetBookmarkStyle{{0}, 1, 2}, Kind::SetBookmarkStyle, "SetBookmarkStyle", "Style");
  add(edit::ImportBookmarks{{}, {}, 0, false}, Kind::ImportBookmarks, "ImportBookmarks", "Import bookmarks");
  add(edit::BookmarksFromStructure{}, Kind::BookmarksFromStructure, "BookmarksFromStructure",
      "New bookmarks from structure");
  add(edit::BookmarksFromTextStyles{{{"Helvetica-Bold", 18, true, false}}}, Kind::BookmarksFromTextStyles,
      "BookmarksFromTextStyles", "New bookmarks from text styles");
  add(edit::NumberPages{0, 3, "A-", 1, 0}, Kind::NumberPages, "NumberPages", "Number pages");
  // Measurement and comments.
  namespace t = quarn_annot::types;
  using quarn_measure::MeasureKind;
  // Sets only the measurement kind and leaves the rest at its defaults, as the label depends on
  // nothing else in these rows.
  auto measure = [](MeasureKind k) {
    quarn_measure::NewMeasurement m;
    m.kind = k;
    return edit::AddMeasurement{m};
  };
  // Wraps a shape in an otherwise default annotation. All the rows built this way share the
  // AddComment kind, so it is the shape alone that selects the label.
  auto comment = [](t::Shape shape) {
    t::NewAnnotation a;
    a.shape = std::move(shape);
    return edit::AddComment{a};
  };
  add(measure(MeasureKind::Distance), Kind::AddMeasurement, "AddMeasurement", "Measure distance");
  add(measure(MeasureKind::Perimeter), Kind::AddMeasurement, "AddMeasurement", "Measure perimeter");
  add(measure(MeasureKind::Area), Kind::AddMeasurement, "AddMeasurement", "Measure area");
  add(edit::SetMeasurementScale{}, Kind::SetMeasurementScale, "SetMeasurementScale", "Set measurement scale");
  add(comment({t::Shape::Note{}}), Kind::AddComment, "AddComment", "Add sticky note");
  // The number chooses the markup style: 0 is highlight, 1 underline, 2 strikethrough and 3
  // squiggly underline. Reordering those values would swap the labels without changing the kind.
  add(comment({t::Shape::Markup{0, {}}}), Kind::AddComment, "AddComment", "Add highlight");
  add(comment({t::Shape::Markup{1, {}}}), Kind::AddComment, "AddComment", "Add underline");
  add(comment({t::Shape::Markup{2, {}}}), Kind::AddComment, "AddComment", "Add strikethrough");
  add(comment({t::Shape::Markup{3, {}}}), Kind::AddComment, "AddComment", "Add squiggly underline");
  add(comment({t::Shape::Square{}}), Kind::AddComment, "AddComment", "Add rectangle");
  add(comment({t::Shape::Circle{}}), Kind::AddComment, "AddComment", "Add oval");
  // Only this pair of endings, nothing at the start and an open arrow at the end, is called an
  // arrow. Changing either one, as the next two rows do with a circle at the start and a closed
  // arrow at the end, gives "Add line".
  add(comment({t::Shape::Line{t::LineEnding::None, t::LineEnding::OpenArrow}}), Kind::AddComment, "AddComment",
      "Add arrow");
  add(comment({t::Shape::Line{t::LineEnding::Circle, t::LineEnding::OpenArrow}}), Kind::AddComment, "AddComment",
      "Add line");
  add(comment({t::Shape::Line{t::LineEnding::None, t::LineEnding::ClosedArrow}}), Kind::AddComment, "AddComment",
      "Add line");
  add(comment({t::Shape::FreehandHighlight{}}), Kind::AddComment, "AddComment", "Add freehand highlight");
  add(comment({t::Shape::Pencil{}}), Kind::AddComment, "AddComment", "Add drawing");
  add(comment({t::Shape::TextBox{}}), Kind::AddComment, "AddComment", "Add text box");
  add(comment({t::Shape::Typewriter{}}), Kind::AddComment, "AddComment", "Add text");
  add(comment({t::Shape::FillMark{t::FillMark::Check}}), Kind::AddComment, "AddComment", "Add checkmark");
  add(comment({t::Shape::FillMark{t::FillMark::Cross}}), Kind::AddComment, "AddComment", "Add cross");
  add(comment({t::Shape::FillMark{t::FillMark::Dot}}), Kind::AddComment, "AddComment", "Add dot");
  // A line used as a fill mark gets the same label as a line shape, so label text does not
  // identify a shape uniquely.
  add(comment({t::Shape::FillMark{t::FillMark::Line}}), Kind::AddComment, "AddComment", "Add line");
  add(comment({t::Shape::InkSignature{}}), Kind::AddComment, "AddComment", "Add signature");
  add(comment({t::Shape::Stamp{}}), Kind::AddComment, "AddComment", "Add stamp");
  // Typed and inked signatures share one label, and a picture below is called a stamp just like
  // the Stamp shape.
  add(comment({t::Shape::TypedSignature{}}), Kind::AddComment, "AddComment", "Add signature");
  add(comment({t::Shape::Picture{}}), Kind::AddComment, "AddComment", "Add stamp");
  add(comment({t::Shape::Redact{}}), Kind::AddComment, "AddComment", "Add redaction mark");
  // The flag turns the same shape from a polygon into a cloud, in the label only; both rows stay
  // AddComment edits.
  add(comment({t::Shape::Polygon{false, {}}}), Kind::AddComment, "AddComment", "Add polygon");
  add(comment({t::Shape::Polygon{true, {}}}), Kind::AddComment, "AddComment", "Add cloud");
  add(comment({t::Shape::PolyLine{}}), Kind::AddComment, "AddComment", "Add connected lines");
  add(comment({t::Shape::Callout{}}), Kind::AddComment, "AddComment", "Add callout");
  add(comment({t::Shape::Caret{}}), Kind::AddComment, "AddComment", "Add inserted text");
  add(comment({t::Shape::FileAttachment{}}), Kind::AddComment, "AddComment", "Add file attachment");
  add(edit::AddPictureStamp{}, Kind::AddPictureStamp, "AddPictureStamp", "Add stamp");
  add(edit::Add3DModel{}, Kind::Add3DModel, "Add3DModel", "Add 3D model");
  add(edit::DeleteComment{}, Kind::DeleteComment, "DeleteComment", "Delete comment");
  add(edit::EditComment{}, Kind::EditComment, "EditComment", "Edit comment");
  add(edit::ReplyToComment{}, Kind::ReplyToComment, "ReplyToComment", "Reply");
  // One entry for each state whose label is checked. They all produce the same kind, and the state
  // supplies the last word of the text.
  const std::pair<t::ReviewState, std::string_view> statuses[] = {
      {t::ReviewState::None, "Set status None"},           {t::ReviewState::Accepted, "Set status Accepted"},
      {t::ReviewState::Rejected, "Set status Rejected"},   {t::ReviewState::Cancelled, "Set status Cancelled"},
      {t::ReviewState::Completed, "Set status Completed"}};
  for (auto [status, text] : statuses) {
    add(edit::SetReviewStatus{"me", {}, status}, Kind::SetReviewStatus, "SetReviewStatus", text);
  }
  add(edit::EraseInk{}, Kind::EraseInk, "EraseInk", "Erase");
  add(edit::AddTextReplacement{}, Kind::AddTextReplacement, "AddTextReplacement", "Replace text");
  // The flag gives the direction of the change: true adds the checkmark and false removes it. The
  // lock rows below work the same way.
  add(edit::SetCheckmark{"me", {}, true}, Kind::SetCheckmark, "SetCheckmark", "Mark with checkmark");
  add(edit::SetCheckmark{"me", {}, false}, Kind::SetCheckmark, "SetCheckmark", "Remove checkmark");
  add(edit::SetCommentLock{{}, true}, Kind::SetCommentLock, "SetCommentLock", "Lock comment");
  add(edit::SetCommentLock{{}, false}, Kind::SetCommentLock, "SetCommentLock", "Unlock comment");
  add(edit::MoveComment{}, Kind::MoveComment, "MoveComment", "Move comment");
  add(edit::ReshapeComment{}, Kind::ReshapeComment, "ReshapeComment", "Reshape comment");
  add(edit::ResizeComment{}, Kind::ResizeComment, "ResizeComment", "Resize comment");
  // Several property edits from here on share one label, yet each remains a separate kind with its
  // own number and name. Comparing the text alone would not notice if two of them were mixed up.
  add(edit::SetCommentStyle{}, Kind::SetCommentStyle, "SetCommentStyle", "Change comment properties");
  add(edit::SetCommentFill{}, Kind::SetCommentFill, "SetCommentFill", "Change comment properties");
  add(edit::SetCommentOpacity{}, Kind::SetCommentOpacity, "SetCommentOpacity", "Change comment properties");
  add(edit::SetCommentFontSize{}, Kind::SetCommentFontSize, "SetCommentFontSize", "Change comment properties");
  add(edit::SetCommentBorderColour{}, Kind::SetCommentBorderColour, "SetCommentBorderColour",
      "Change comment properties");
  add(edit::SetCommentBorderShape{}, Kind::SetCommentBorderShape, "SetCommentBorderShape",
      "Change comment properties");
  add(edit::SetCommentInfo{}, Kind::SetCommentInfo, "SetCommentInfo", "Change comment properties");
  // Forms.
  add(edit::FillField{"Name.First", quarn_forms::FieldValue::text("Ann")}, Kind::FillField, "FillField", "Fill in Name.First",
      "Fill in {name}");
  add(edit::ClearForm{}, Kind::ClearForm, "ClearForm", "Clear form");
  add(edit::AddField{}, Kind::AddField, "AddField", "Add field");
  add(edit::SetFieldProps{}, Kind::SetFieldProps, "SetFieldProps", "Change field properties");
  add(edit::SetButtonImage{"Logo", nullptr}, Kind::SetButtonImage, "SetButtonImage", "Set the image of Logo",
      "Set the image of {name}");
  add(edit::DuplicateField{}, Kind::DuplicateField, "DuplicateField", "Duplicate field");
  add(edit::DeleteField{}, Kind::DeleteField, "DeleteField", "Delete field");
  // Deleting a widget is presented as deleting a field, so this row and the one above differ only
  // in kind and name.
  add(edit::DeleteWidget{}, Kind::DeleteWidget, "DeleteWidget", "Delete field");
  add(edit::SetTabOrder{pages(1), quarn_forms::tab_order::TabOrder::Rows}, Kind::SetTabOrder, "SetTabOrder",
      "Set tab order");
  // The document, accessibility, scripts and standards.
  add(edit::SetInitialView{{}}, Kind::SetInitialView, "SetInitialView", "Change initial view");
  add(edit::AddAttachment{"data.csv", nullptr, std::nullopt, std::nullopt}, Kind::AddAttachment, "AddAttachment",
      "Attach data.csv", "Attach {name}");
  // The placeholder here is {key}, while attaching a file uses {name}. Placeholder names belong to
  // the key and are compared exactly, so they cannot be unified without changing these rows.
  add(edit::DeleteAttachment{"data.csv"}, Kind::DeleteAttachment, "DeleteAttachment",
      "Delete attachment data.csv", "Delete attachment {key}");
  add(edit::AutoTagText{}, Kind::AutoTagText, "AutoTagText", "Automatically tag text");
  add(edit::SetAltText{}, Kind::SetAltText, "SetAltText", "Set alternate text");
  add(edit::TagFormFields{}, Kind::TagFormFields, "TagFormFields", "Tag form fields");
  add(edit::SetTagProperty{}, Kind::SetTagProperty, "SetTagProperty", "Change tag properties");
  add(edit::MoveTag{}, Kind::MoveTag, "MoveTag", "Move object");
  add(edit::MarkDecorative{}, Kind::MarkDecorative, "MarkDecorative", "Mark figure as decorative");
  add(edit::MarkArtifact{}, Kind::MarkArtifact, "MarkArtifact", "Mark content as artifact");
  // Having no script at all means deletion. The next row does hold a script value and so counts as
  // an edit, which means the label has to test for presence and not for content.
  add(edit::SetDocumentScript{"init", std::nullopt}, Kind::SetDocumentScript, "SetDocumentScript",
      "Delete document JavaScript");
  add(edit::SetDocumentScript{"init", ""}, Kind::SetDocumentScript, "SetDocumentScript",
      "Edit document JavaScript");
  // Only the field name enters the label; the other two values leave no trace in the text or the
  // key.
  add(edit::SetFieldScript{"Total", "C", "x"}, Kind::SetFieldScript, "SetFieldScript", "Edit script of Total",
      "Edit script of {name}");
  // The number selects the level name shown in the text, 0 for PDF/A-2b and 7 for PDF/A-3b, while
  // the key stays the same for both.
  add(edit::ConvertToPdfA{0}, Kind::ConvertToPdfA, "ConvertToPdfA", "Save as PDF/A-2b", "Save as {level}");
  add(edit::ConvertToPdfA{7}, Kind::ConvertToPdfA, "ConvertToPdfA", "Save as PDF/A-3b", "Save as {level}");
  add(edit::RemoveStandardId{0}, Kind::RemoveStandardId, "RemoveStandardId", "Remove PDF/A identification",
      "Remove {standard} identification");
  add(edit::RemoveStandardId{1}, Kind::RemoveStandardId, "RemoveStandardId", "Remove PDF/X identification",
      "Remove {standard} identification");
  add(edit::ApplyScriptChanges{}, Kind::ApplyScriptChanges, "ApplyScriptChanges", "Run JavaScript");
  add(edit::RunFormScript{}, Kind::RunFormScript, "RunFormScript", "Run form script");
  add(edit::AddTextLayer{}, Kind::AddTextLayer, "AddTextLayer", "Recognize text");
  add(edit::CleanScans{}, Kind::CleanScans, "CleanScans", "Enhance scanned file");
  // Page content.
  add(edit::ReplaceLine{}, Kind::ReplaceLine, "ReplaceLine", "Edit text");
  using E = doc_state::ImageEdit;
  // Operations on an image and their labels. Turn and Rotate are different alternatives with the
  // same text, and Arrange uses its number to choose among four: 0 to front, 1 to back, 2 forward,
  // 3 backward.
  const std::pair<E, std::string_view> images[] = {
      {E{E::Move{}}, "Move image"},          {E{E::Turn{1}}, "Rotate image"},     {E{E::Rotate{15}}, "Rotate image"},
      {E{E::Flip{}}, "Flip image"},          {E{E::Crop{}}, "Crop image"},        {E{E::Replace{}}, "Replace image"},
      {E{E::Delete{}}, "Delete image"},      {E{E::Transform{}}, "Transform image"},
      {E{E::Arrange{0}}, "Bring to front"},  {E{E::Arrange{1}}, "Send to back"},  {E{E::Arrange{2}}, "Bring forward"},
      {E{E::Arrange{3}}, "Send backward"},   {E{E::RemoveCrop{}}, "Remove crop"}};
  // All of these are one kind, PageImage, so a new image operation needs its own entry in the
  // array: the coverage test is already satisfied by any single one.
  for (const auto& [image, text] : images) add(edit::PageImage{image, 0, 0}, Kind::PageImage, "PageImage", text);
  using quarn_edit::objects::ObjectTarget;
  // The count comes from the target list, with the same rule as for pages: none and two are
  // plural, exactly one is singular.
  add(edit::MoveObjects{{}, 0, {}}, Kind::MoveObjects, "MoveObjects", "Move objects");
  add(edit::MoveObjects{{ObjectTarget{}}, 0, {}}, Kind::MoveObjects, "MoveObjects", "Move object");
  add(edit::MoveObjects{{ObjectTarget{}, ObjectTarget{}}, 0, {}}, Kind::MoveObjects, "MoveObjects", "Move objects");
  add(edit::RewriteParagraph{}, Kind::RewriteParagraph, "RewriteParagraph", "Edit text");
  add(edit::LoadDocumentFont{}, Kind::LoadDocumentFont, "LoadDocumentFont", "Load document font");
  // Moving an entry within the tab order reads the same as setting the order, though the kinds
  // differ.
  add(edit::MoveInTabOrder{}, Kind::MoveInTabOrder, "MoveInTabOrder", "Set tab order");
  add(edit::SetCalculationOrder{}, Kind::SetCalculationOrder, "SetCalculationOrder", "Set calculation order");
  // The last flag separates a first insertion from a change to an existing one, "Add" against
  // "Update". Watermark and background follow the same pattern.
  add(edit::SetHeaderFooter{{}, {}, false}, Kind::SetHeaderFooter, "SetHeaderFooter", "Add header & footer");
  add(edit::SetHeaderFooter{{}, {}, true}, Kind::SetHeaderFooter, "SetHeaderFooter", "Update header & footer");
  add(edit::SetWatermark{{}, {}, std::nullopt, false}, Kind::SetWatermark, "SetWatermark", "Add watermark");
  add(edit::SetWatermark{{}, {}, std::nullopt, true}, Kind::SetWatermark, "SetWatermark", "Update watermark");
  add(edit::SetBackground{{}, std::nullopt, {}, false}, Kind::SetBackground, "SetBackground", "Add background");
  add(edit::SetBackground{{}, std::nullopt, {}, true}, Kind::SetBackground, "SetBackground", "Update background");
  // The number chooses which marks are named: 0 header and footer, 1 watermark, 2 background.
  add(edit::RemoveMarks{0}, Kind::RemoveMarks, "RemoveMarks", "Remove header & footer");
  add(edit::RemoveMarks{1}, Kind::RemoveMarks, "RemoveMarks", "Remove watermark");
  add(edit::RemoveMarks{2}, Kind::RemoveMarks, "RemoveMarks", "Remove background");
  add(edit::AddText{}, Kind::AddText, "AddText", "Add text");
  add(edit::AddImage{}, Kind::AddImage, "AddImage", "Add image");
  add(edit::EditAdded{}, Kind::EditAdded, "EditAdded", "Edit content");
  add(edit::DeleteAdded{}, Kind::DeleteAdded, "DeleteAdded", "Delete content");
  add(edit::ReplaceAddedImage{}, Kind::ReplaceAddedImage, "ReplaceAddedImage", "Replace image");
  add(edit::Paste{edit::PastedPicture{}, 0}, Kind::Paste, "Paste", "Paste");
  // Redaction, links, data and flattening.
  add(edit::ApplyRedactions{}, Kind::ApplyRedactions, "ApplyRedactions", "Apply redactions");
  add(edit::RemoveRedactionMarks{}, Kind::RemoveRedactionMarks, "RemoveRedactionMarks", "Remove redaction marks");
  add(edit::AddLink{}, Kind::AddLink, "AddLink", "Add link");
  add(edit::EditLink{}, Kind::EditLink, "EditLink", "Change link properties");
  add(edit::DeleteLinks{}, Kind::DeleteLinks, "DeleteLinks", "Delete link");
  add(edit::RemoveAllLinks{}, Kind::RemoveAllLinks, "RemoveAllLinks", "Remove all links");
  using quarn_annot::links::PageUrl;
  add(edit::CreateLinksFromUrls{{}, {}}, Kind::CreateLinksFromUrls, "CreateLinksFromUrls", "Create links");
  // One found address gives the singular. The empty list above must still have a label, and it
  // takes the plural.
  add(edit::CreateLinksFromUrls{{PageUrl{}}, {}}, Kind::CreateLinksFromUrls, "CreateLinksFromUrls", "Create link");
  add(edit::CreateLinksFromUrls{{PageUrl{}, PageUrl{}}, {}}, Kind::CreateLinksFromUrls, "CreateLinksFromUrls",
      "Create links");
  add(edit::ImportData{"form.xml", nullptr}, Kind::ImportData, "ImportData", "Import form.xml", "Import {name}");
  add(edit::PasteComments{}, Kind::PasteComments, "PasteComments", "Paste comments");
  add(edit::RemoveHidden{}, Kind::RemoveHidden, "RemoveHidden", "Remove hidden information");
  add(edit::Sanitize{}, Kind::Sanitize, "Sanitize", "Sanitize document");
  add(edit::MakeStaticForm{}, Kind::MakeStaticForm, "MakeStaticForm", "Convert to a static form");
  // The first flag stands for comments and the second for form fields. A label names its target
  // only when exactly one flag is set; both set and neither set give the plain "Flatten".
  add(edit::Flatten{true, false}, Kind::Flatten, "Flatten", "Flatten comments");
  add(edit::Flatten{false, true}, Kind::Flatten, "Flatten", "Flatten form fields");
  add(edit::Flatten{true, true}, Kind::Flatten, "Flatten", "Flatten");
  add(edit::Flatten{false, false}, Kind::Flatten, "Flatten", "Flatten");
  add(edit::FlattenFillSign{}, Kind::FlattenFillSign, "FlattenFillSign", "Flatten Fill & Sign");
  // A batch shows the title it was given and not the labels of the edits inside it. The key is the
  // bare placeholder, so it is the same for every title.
  add(edit::Batch{"Add initials", {}}, Kind::Batch, "Batch", "Add initials", "{batch}");
  // Each inner pair is one comment, so this list has one entry and the next row has two.
  add(edit::DeleteComments{{{0, 1}}}, Kind::DeleteComments, "DeleteComments", "Delete comment");
  add(edit::DeleteComments{{{0, 1}, {0, 2}}}, Kind::DeleteComments, "DeleteComments", "Delete comments");
  add(edit::SetNoteIcon{}, Kind::SetNoteIcon, "SetNoteIcon", "Change comment properties");
  return out;
}

// Expectations are used rather than assertions, so a wrong row does not stop the ones after it.
TEST(EditCatalogue, EveryKindHasItsNumberNameAndLabel) {
  for (const auto& c : cases()) {
    // Many rows share a name or a text, so failures print both to identify the row.
    SCOPED_TRACE(std::string(c.name) + " → " + std::string(c.text));
    EXPECT_EQ(c.edit.kind(), c.kind);
    // The number must be the position of the active alternative in the variant. The Kind
    // enumerators and the variant's alternatives therefore have to keep the same order; moving one
    // without the other fails here.
    EXPECT_EQ(c.edit.number(), c.edit.value.index());
    EXPECT_EQ(edit::kind_name(c.edit.kind()), c.name);
    auto label = c.edit.label();
    EXPECT_EQ(label.text, c.text);
    EXPECT_EQ(label.key, c.key);
    // The key can also be asked for directly, and it must agree with the one carried by the full
    // label.
    EXPECT_EQ(c.edit.key(), c.key);
  }
}

// Marks the number of each sample edit and then looks for gaps. Several rows may mark the same
// kind, which does no harm. A gap is reported by the name of the kind, found by turning the index
// back into a Kind.
TEST(EditCatalogue, TheTableCoversEveryKind) {
  std::vector<bool> seen(edit::kKindCount, false);
  // Indexing does no range check, so every number must be below kKindCount.
  for (const auto& c : cases()) seen[c.edit.number()] = true;
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << edit::kind_name(static_cast<Kind>(i));
}

// Pins chosen numbers across the list so that a kind inserted in the middle is noticed. Adding one
// before AddBookmark, for example, would move it from 11 to 12 and shift every later entry as
// well.
TEST(EditCatalogue, KindNumbersFollowTheCatalogueOrder) {
  const std::pair<Kind, std::size_t> numbers[] = {
      {Kind::RotatePages, 0},     {Kind::SetDocumentInfo, 9}, {Kind::InsertPagesFromFile, 10},
      {Kind::AddBookmark, 11},    {Kind::NumberPages, 21},    {Kind::AddMeasurement, 22},
      {Kind::AddComment, 24},     {Kind::FillField, 45},      {Kind::SetTabOrder, 53},
      {Kind::SetInitialView, 54}, {Kind::PageImage, 73},      {Kind::AddText, 83},
      {Kind::ApplyRedactions, 89}, {Kind::Flatten, 101},      {Kind::Batch, 103},
      {Kind::DeleteComments, 104}, {Kind::SetNoteIcon, 105},
  };
  for (auto [kind, number] : numbers) EXPECT_EQ(static_cast<std::size_t>(kind), number) << edit::kind_name(kind);
  // SetNoteIcon is the last kind, with number 105, so the count must be 106. Appending a kind
  // leaves the numbers above alone but breaks this line, which then has to name the new last kind.
  EXPECT_EQ(static_cast<std::size_t>(Kind::SetNoteIcon) + 1, edit::kKindCount);
}

TEST(EditCatalogue, PluralPicksTheSingularOnlyForOne) {
  EXPECT_EQ(edit::labels::plural("Create link", "Create links", 0).text, "Create links");
  EXPECT_EQ(edit::labels::plural("Create link", "Create links", 1).text, "Create link");
  EXPECT_EQ(edit::labels::plural("Create link", "Create links", 2).text, "Create links");
  // A label made by plural carries no detail, even when the singular was chosen.
  EXPECT_FALSE(edit::labels::plural("Create link", "Create links", 1).detail.has_value());
}

// A clone must be independent all the way down, including edits nested in a batch, while file
// contents stay shared instead of being duplicated. The test changes the clone in two ways and
// then looks at the source.
TEST(EditCatalogue, CopiesAreDeepAndShareBytes) {
  // The contents are const, which is what allows several edits to hold the same buffer without one
  // altering it for another.
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>{'%', 'P'});
  Edit inner = edit::InsertPagesFromFile{"a.pdf", edit::Pages{0}, bytes, 1, true};
  Edit outer = edit::Batch{"Both", {inner, edit::SetDocumentInfo{"Title", "T"}}};
  Edit copy = outer.clone();
  auto& copied = std::get<edit::Batch>(copy.value);
  // Changes a value inside a nested edit. A clone that shared its nested edits would show
  // "changed" in the source too.
  std::get<edit::SetDocumentInfo>(copied.edits[1].value).value = "changed";
  // Grows only the clone's list, so the source must still hold two edits.
  copied.edits.push_back(edit::ReversePages{});
  const auto& original = std::get<edit::Batch>(outer.value);
  EXPECT_EQ(original.edits.size(), 2u);
  EXPECT_EQ(std::get<edit::SetDocumentInfo>(original.edits[1].value).value, "T");
  // Compares addresses, not contents: the buffer has passed from inner to outer and on to the
  // clone, and must still be the very same object.
  EXPECT_EQ(std::get<edit::InsertPagesFromFile>(copied.edits[0].value).bytes.get(), bytes.get());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
