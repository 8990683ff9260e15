#pragma once
// The private names this program writes into PDF files, in one place.
//
// Other readers ignore keys they do not know, so the program keeps what it
// needs to edit its own additions again (which content it added, what a
// comment was drawn from, how a form was laid out) in dictionary keys and
// marked-content tags of its own. Every one begins with "TQ" so that its
// readers, and exports that carry private data along (XFDF), can tell them
// from the format's own names. A few older spellings are still read.

#include <string_view>

namespace quarn_cos::private_keys {

// The prefix of every private name below, and of the fresh names the
// program gives new objects (resource names, annotation names).
inline constexpr std::string_view kPrefix = "TQ";

// ---- Marked-content tags in page content ----

// A line break inside a paragraph the text editor laid out: soft where the
// line wrapped, hard where the paragraph ends.
inline constexpr std::string_view kSoftBreak = "TQSoft";
inline constexpr std::string_view kHardBreak = "TQHard";
// Around the clip an image crop adds, so that removing the crop finds it.
inline constexpr std::string_view kImageCrop = "QUARNImageCrop";
// The same tag as an earlier release wrote it; read, never written.
inline constexpr std::string_view kImageCropOld = "TessaryImageCrop";

// ---- Content and form XObjects ----

// On the properties of content the program added (text, images), the
// dictionary that lets it be selected and edited again.
inline constexpr std::string_view kAdded = "TQAdded";
// On the content stream of page dressing (header and footer, watermark,
// background): which kind it is, as a name (/Background ...).
inline constexpr std::string_view kMark = "TQMark";
// On a content stream whose white page backdrop was turned off when the
// document's background was removed.
inline constexpr std::string_view kBackdrop = "TQBackdrop";
// The /Name of the Type 3 fallback fonts the text editor adds for scripts
// the page's fonts lack.
inline constexpr std::string_view kFallbackLatin = "TQLatin";
inline constexpr std::string_view kFallbackHebrew = "TQHebrew";
inline constexpr std::string_view kFallbackJapanese = "TQJapanese";

// ---- Fonts ----

// On an embedded font program kept whole (not subset), so that later edits
// can draw any of its glyphs.
inline constexpr std::string_view kFullFont = "TQFullFont";
// The prefix of the resource names such fonts take ("TQFull1", ...).
inline constexpr std::string_view kFullFontResource = "TQFull";
// On added text's dictionary: the first character typed that its font could
// not draw, kept so that the notice can name it.
inline constexpr std::string_view kUndrawn = "TQUndrawn";

// ---- Annotations ----

// A fill-and-sign mark, and the shapes it is drawn as (the /Name of the
// annotation).
inline constexpr std::string_view kFillSign = "TQFillSign";
inline constexpr std::string_view kDot = "TQDot";
inline constexpr std::string_view kLine = "TQLine";
inline constexpr std::string_view kCheck = "TQCheck";
inline constexpr std::string_view kCross = "TQCross";
inline constexpr std::string_view kTypedSignature = "TQTypedSignature";
inline constexpr std::string_view kCustomInitials = "TQCustomInitials";
inline constexpr std::string_view kCustomSignature = "TQCustomSignature";
// The /Name of a picture stamp: this prefix and the picture's name.
inline constexpr std::string_view kCustomPrefix = "TQCustom";
// A stamp made from a picture: the image, whether it is one, and the turn it
// was placed with.
inline constexpr std::string_view kPicture = "TQPicture";
inline constexpr std::string_view kPictureImage = "TQPictureImage";
inline constexpr std::string_view kPictureRotate = "TQPictureRotate";
// The natural width and height of a picture drawn from a form.
inline constexpr std::string_view kPictureSize = "TQPictureSize";
// The strokes a hand-drawn stamp (signature, initials) was drawn from.
inline constexpr std::string_view kOutline = "TQOutline";
// True on a stamp comment drawn from the program's own stamp set; its /Name
// then names the stamp (some of them private names, such as /TQCompleted).
inline constexpr std::string_view kStamp = "TQStamp";
// The quarter turn a stamp or mark was placed with, in degrees.
inline constexpr std::string_view kStampRotate = "TQStampRotate";
// The line printed under a stamp's label (who stamped it, and when).
inline constexpr std::string_view kByLine = "TQByLine";
// The opacity of a comment's text, where it differs from its fill.
inline constexpr std::string_view kTextOpacity = "TQTextOpacity";
// The quarter turn of a text box's text, in degrees, on a rotated page.
inline constexpr std::string_view kTextRotate = "TQTextRotate";
// The outline drawn around a text-box comment (/Oval or /Rectangle).
inline constexpr std::string_view kBorderShape = "TQBorderShape";
// A measurement comment's label and its reading as shown.
inline constexpr std::string_view kMeasureLabel = "TQMeasureLabel";
inline constexpr std::string_view kMeasureValue = "TQMeasureValue";

// ---- Forms ----

// On a field's first widget: the field's path in the XFA form.
inline constexpr std::string_view kSom = "TQSom";
// In /AcroForm: the record of the last layout of an XFA form.
inline constexpr std::string_view kXfaLayout = "TQXfaLayout";
// On a laid-out radio button: its on value.
inline constexpr std::string_view kXfaOn = "TQOn";
// On a laid-out check box: its checked and unchecked values.
inline constexpr std::string_view kXfaItems = "TQItems";
// On a parent field made for a dotted signature name.
inline constexpr std::string_view kXfaNode = "TQXfaNode";
// On a laid-out image field.
inline constexpr std::string_view kXfaImage = "TQXfaImage";
// On a push button whose click runs XFA scripts.
inline constexpr std::string_view kXfaClick = "TQXfaClick";
// On a round check box or radio button.
inline constexpr std::string_view kXfaRound = "TQXfaRound";

// ---- Optimising ----

// The prefix of the resource names merged fragments take ("TQMerged1", ...).
inline constexpr std::string_view kMergedResource = "TQMerged";

}  // namespace quarn_cos::private_keys
