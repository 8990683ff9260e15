/*
 * Small PDFs are built in memory, opened, and handed to the code that reads redaction marks,
 * clears them and looks up the objects tied to an annotation. The builder gives out object
 * numbers, the page entries name them through ref, and the expectations compare the same numbers
 * as ObjRef values of generation 0. A number must exist before a page can list it, so annotations
 * are added or reserved first, pages next, and build comes last. Error sentences are compared word
 * for word, so any change of wording fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_model/page_tree.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_redact;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;

// The generation is fixed at 0, which is why the expectations below write ObjRef{number, 0}.
std::string ref(std::uint32_t num) { return std::to_string(num) + " 0 R"; }

// The number given to a RedactError is printed as it stands: unreadable_content(3) says "page 3",
// so callers pass pages counted from 1. For marks_without_area and shared_jbig2 the number is a
// count of marks or images instead.
TEST(RedactErrors, Sentences) {
  struct Case {
    RedactError error;
    std::string text;
  } cases[] = {
      {RedactError::no_marks(), "there are no redaction marks to apply"},
      {RedactError::unreadable_content(3), "page 3 has content that can't be read, so it can't be redacted safely"},
      {RedactError::marks_without_area(1),
       "1 redaction mark(s) have no readable area (neither usable QuadPoints nor a usable Rect), so the text under "
       "them can't be known; nothing was redacted. Remove those marks or mark the text again, then apply again"},
      {RedactError::unsafe_pattern(2, pattern_guard::PatternProblem::Unreadable),
       "page 2 cannot be redacted safely: pattern resources or content cannot be read completely; nothing was "
       "changed"},
      {RedactError::vertical_text(4),
       "page 4 has vertical-writing text while a redaction mark is pending, and QUARN cannot tell whether that text "
       "lies under the mark yet, so nothing was changed"},
      {RedactError::shared_jbig2(2),
       "2 JBIG2 image(s) share their symbol data with a redacted image and can't be decoded to be stored without "
       "it, so that data, which can show what is under the marks, would stay in the file; nothing was redacted"},
      {RedactError("as the raiser wrote it"), "as the raiser wrote it"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);

  // Wrapped errors show exactly their own sentence and stay whole.
  auto cos = RedactError::cos(quarn_cos::CosError::not_dictionary(ObjRef{7, 0}));
  EXPECT_EQ(cos.kind(), RedactError::Kind::Cos);
  EXPECT_EQ(cos.message(), quarn_cos::CosError::not_dictionary(ObjRef{7, 0}).message());
  // The wrapped error can be fetched back by its type. Asking for a type that was not wrapped
  // gives null, as the edit error shows below.
  ASSERT_NE(cos.component<quarn_cos::CosError>(), nullptr);
  auto edit = RedactError::edit(quarn_edit::EditError::no_page(4));
  // EditError counts pages from 0, unlike RedactError, so no_page(4) speaks of page 5.
  EXPECT_EQ(edit.message(), "page 5 does not exist");
  EXPECT_EQ(edit.component<quarn_cos::CosError>(), nullptr);
  EXPECT_EQ(RedactError::unreadable_content(3).number(), 3u);
}

// Marks on three pages: areas from QuadPoints or Rect, and the annotations
// that give none.
TEST(Marks, AreasAndUnusableMarks) {
  PdfBuilder b;
  // Eight numbers make one quad, and its area is the box around the four corners: 0 10 20 10 0 0
  // 20 0 becomes {0, 0, 20, 10}. Two quads give two areas, and the Rect is ignored because the
  // QuadPoints are usable.
  auto two_quads = b.add(
      "<< /Subtype /Redact /QuadPoints [0 10 20 10 0 0 20 0  30 40 50 40 30 30 50 30] /Rect [0 0 1 1] >>");
  // Seven numbers do not make a quad, so the area comes from the Rect.
  auto short_quads = b.add("<< /Subtype /Redact /QuadPoints [1 2 3 4 5 6 7] /Rect [5 6 7 8] >>");
  // The corners are given in reverse order; the area comes out with the lower values first, as
  // {10, 20, 100, 200}.
  auto swapped = b.add("<< /Subtype /Redact /Rect [100 200 10 20] >>");
  auto five = b.add("<< /Subtype /Redact /Rect [1 2 3 4 5] >>");
  auto no_area = b.add("<< /Subtype /Redact >>");
  // Names are case-sensitive, so this annotation is no redaction mark. It appears neither among
  // the marks nor among the unusable ones.
  auto lower = b.add("<< /Subtype /redact /Rect [0 0 1 1] >>");
  b.add_page("", 612, 792, "/Annots [" + ref(two_quads) + " " + ref(short_quads) + " " + ref(lower) + " 99 0 R]");
  // Here the Annots entry is a reference to an array rather than the array itself, and the mark
  // must still be found.
  b.add_page("", 612, 792, "/Annots " + ref(b.add("[" + ref(swapped) + "]")));
  // The last entry has a usable Rect but is written straight into the array, so it has no object
  // reference that a mark's annot could hold. It counts as unusable together with the other two.
  b.add_page("", 612, 792,
             "/Annots [" + ref(five) + " " + ref(no_area) + " << /Subtype /Redact /Rect [0 0 5 5] >>]");
  auto doc = open_document(b.build());

  auto [marks, unusable] = marks_checked(doc);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].annot, (ObjRef{two_quads, 0}));
  ASSERT_EQ(marks[0].areas.size(), 2u);
  EXPECT_EQ(marks[0].areas[0], (Area{0, 0, 20, 10}));
  EXPECT_EQ(marks[0].areas[1], (Area{30, 30, 50, 40}));
  EXPECT_EQ(marks[1].areas, (std::vector<Area>{{5, 6, 7, 8}}));
  EXPECT_EQ(marks[2].page, 1u);
  EXPECT_EQ(marks[2].areas, (std::vector<Area>{{10, 20, 100, 200}}));
  // One entry stands for each unusable mark, holding its page index from 0, so three on the third
  // page give 2, 2, 2.
  EXPECT_EQ(unusable, (std::vector<std::size_t>{2, 2, 2}));
}

TEST(Marks, OverlaySettings) {
  struct Case {
    std::string entries;
    Rgb text_color;
    OverlayFont font;
    double size;
    std::optional<Rgb> fill;
    std::uint8_t align;
  } cases[] = {
      {"/DA (0 0 1 rg /TiRo 14 Tf) /IC [0.2] /Q 5", {0, 0, 1}, OverlayFont::Times, 14, Rgb{0.2, 0.2, 0.2}, 2},
      {"/DA (/Helv 0 Tf 0.5 g) /IC [0 1 1 0] /Q -1", {0.5, 0.5, 0.5}, OverlayFont::Helvetica, 0, Rgb{1, 0, 0}, 0},
      {"/DA (//Courier -3 Tf) /IC [1 0] /Q 1.0", {1, 0, 0}, OverlayFont::Courier, 0, std::nullopt, 1},
      {"/Q 1.5", {1, 0, 0}, OverlayFont::Helvetica, 0, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    auto mark = b.add("<< /Subtype /Redact /Rect [0 0 5 5] /OverlayText (Gone) /Repeat true " + c.entries + " >>");
    b.add_page("", 612, 792, "/Annots [" + ref(mark) + "]");
    auto doc = open_document(b.build());
    auto found = marks(doc);
    ASSERT_EQ(found.size(), 1u) << c.entries;
    EXPECT_EQ(found[0].text_color, c.text_color) << c.entries;
    EXPECT_EQ(found[0].font, c.font) << c.entries;
    EXPECT_EQ(found[0].font_size, c.size) << c.entries;
    EXPECT_EQ(found[0].fill, c.fill) << c.entries;
    EXPECT_EQ(found[0].align, c.align) << c.entries;
    EXPECT_EQ(found[0].overlay_text, "Gone");
    EXPECT_TRUE(found[0].repeat);
  }
}

// The page list is read anew on each call, so the result shows edits made since the document was
// opened. The page index counts from 0.
std::vector<Object> page_annots(const quarn_cos::document::Document& doc, std::size_t page) {
  return annots_of(doc, quarn_model::pages(doc)[page]);
}

// Removal spreads from a mark to its popup, to the reply naming it in IRT, to that reply's popup,
// and on to the reply to the reply. On the first page only the unrelated note stays.
TEST(ClearMarks, MarksLeaveWithTheirPopupsAndReplies) {
  PdfBuilder b;
  // The mark and its popup name each other, so the mark's number is reserved before its content
  // can be written.
  auto mark = b.reserve();
  auto popup = b.add("<< /Subtype /Popup /Parent " + ref(mark) + " >>");
  b.set(mark, "<< /Subtype /Redact /Rect [0 0 5 5] /Popup " + ref(popup) + " >>");
  auto reply = b.add("<< /Subtype /Text /IRT " + ref(mark) + " >>");
  auto reply_popup = b.add("<< /Subtype /Popup /Parent " + ref(reply) + " >>");
  auto reply2 = b.add("<< /Subtype /Text /IRT " + ref(reply) + " >>");
  auto other = b.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
  // Named by a mark's Popup, with no Parent back to it.
  auto orphan_popup = b.add("<< /Subtype /Popup >>");
  auto mark2 = b.add("<< /Subtype /Redact /Rect [0 0 5 5] /Popup " + ref(orphan_popup) + " /IRT " + ref(reply2) +
                     " >>");
  auto unrelated = b.add("<< /Subtype /Square >>");
  b.add_page("", 612, 792,
             "/Annots [" + ref(mark) + " " + ref(popup) + " " + ref(reply) + " " + ref(other) + " " +
                 ref(reply_popup) + " " + ref(reply2) + "]");
  b.add_page("", 612, 792, "/Annots [" + ref(mark2) + " " + ref(orphan_popup) + "]");
  b.add_page("", 612, 792, "/Annots [" + ref(unrelated) + "]");
  auto doc = open_document(b.build());
  auto third = quarn_model::pages(doc)[2].id;

  ASSERT_TRUE(clear_marks(doc));
  EXPECT_EQ(page_annots(doc, 0), (std::vector<Object>{Object(ObjRef{other, 0})}));
  // When no annotation is left the Annots key goes too, rather than staying as an empty array.
  EXPECT_FALSE(quarn_model::pages(doc)[1].dict.contains("Annots"));
  // A page that loses nothing must not be marked as edited.
  EXPECT_FALSE(doc.is_edited(third.num));
  EXPECT_TRUE(marks(doc).empty());
}

TEST(ClearMarks, AMarkWithoutAreaIsNoMark) {
  PdfBuilder b;
  auto mark = b.add("<< /Subtype /Redact >>");
  b.add_page("", 612, 792, "/Annots [" + ref(mark) + "]");
  auto doc = open_document(b.build());
  auto cleared = clear_marks(doc);
  ASSERT_FALSE(cleared);
  // An unusable mark does not count, so clearing reports NoMarks and leaves both the annotation
  // and the document untouched.
  EXPECT_EQ(cleared.error().kind(), RedactError::Kind::NoMarks);
  EXPECT_EQ(page_annots(doc, 0).size(), 1u);
  EXPECT_TRUE(doc.modified_objects().empty());
}

}  // namespace

namespace {

TEST(AnnotationLookups, AppearancePopupAndListed) {
  PdfBuilder b;
  auto on = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  auto off = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  auto states = b.add("<< /On " + ref(on) + " /Off " + ref(off) + " >>");
  auto popup = b.add("<< /Subtype /Popup >>");
  auto note = b.add("<< /Subtype /Text /Popup " + ref(popup) + " /AP << /N " + ref(states) + " /D " + ref(on) +
                    " >> >>");
  auto not_popup = b.add("<< /Subtype /Text /Popup " + ref(note) + " >>");
  b.add_page("", 612, 792, "/Annots [" + ref(note) + " << /Subtype /Square >> " + ref(not_popup) + "]");
  auto doc = open_document(b.build());
  const auto* dict = doc.get(ObjRef{note, 0})->as_dict();
  auto refs = appearance_refs(doc, *dict);
  ASSERT_TRUE(refs);
  // The state dictionary counts as well as the streams it names. The On stream is reached through
  // both N and D but appears once.
  EXPECT_EQ(*refs, (std::unordered_set<ObjRef>{{states, 0}, {on, 0}, {off, 0}}));
  EXPECT_EQ(named_popup(doc, *dict), (ObjRef{popup, 0}));
  // The Popup entry leads to a Text annotation here, so it is not accepted as a popup.
  EXPECT_EQ(named_popup(doc, *doc.get(ObjRef{not_popup, 0})->as_dict()), std::nullopt);
  // Only references in an Annots array are collected: the Square written in place has none, and
  // the popup is not listed on the page.
  EXPECT_EQ(listed_annotations(doc), (std::unordered_set<ObjRef>{{note, 0}, {not_popup, 0}}));
  EXPECT_EQ(subtype(doc, *dict), "Text");

  // Past 16,384 appearance objects the set is not given.
  quarn_cos::object::Dict huge;
  quarn_cos::object::Dict n;
  // The loop runs through the limit itself, which makes one reference more than allowed. All are
  // distinct, since repeats would collapse in the set and stay under the limit.
  for (std::size_t i = 0; i <= kMaxAppearanceRefs; ++i)
    n.set("S" + std::to_string(i), Object(ObjRef{static_cast<std::uint32_t>(1000 + i), 0}));
  quarn_cos::object::Dict ap;
  ap.set("N", Object(std::move(n)));
  huge.set("AP", Object(std::move(ap)));
  EXPECT_EQ(appearance_refs(doc, huge), std::nullopt);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
