// Installing generated appearances and drawing display copies.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixture.hpp"
#include "quarn_annot/annot.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace draw = quarn_annot::draw;
using annot_test::content;
using annot_test::dict;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

// Looks the annotation up by object number at generation 0, the generation these tests use
// throughout. The dictionary comes back by value, so changing it does not change the document
// until it is stored again with doc.set.
Dict annotation(const Document& doc, std::uint32_t num) {
  return quarn_annot::lookup::annot_dict(doc, {num, 0});
}

// The normal appearance stream the annotation points at, if any.
std::optional<Stream> normal(const Document& doc, std::uint32_t num) {
  // This copy has to stay in a named local: the pointer taken from it for /AP points into it and
  // would dangle if the dictionary were a temporary.
  auto d = annotation(doc, num);
  const Object* ap = d.get("AP");
  if (!ap) return std::nullopt;
  // Either step may be an indirect reference, so both /AP and /N are resolved before their type is
  // looked at.
  auto ap_object = doc.resolve(*ap);
  const Dict* ap_dict = ap_object->dict_or_stream_dict();
  const Object* n = ap_dict ? ap_dict->get("N") : nullptr;
  if (!n) return std::nullopt;
  auto stream = doc.resolve(*n);
  // An /N that resolves to something other than a stream counts as no appearance.
  // ForeignTextIsNotRedrawnOverItsAppearance relies on this, as its /N leads to a plain
  // dictionary.
  if (!stream->as_stream()) return std::nullopt;
  return *stream->as_stream();
}

// The character recorded as undrawn, as text; empty when none is.
std::string undrawn(const Document& doc, std::uint32_t num) {
  // A missing mark, a mark that is not a string and an empty string all give the same empty
  // result, so a test that must tell them apart checks the key itself.
  auto d = annotation(doc, num);
  const Object* mark = d.get("TQUndrawn");
  return mark && mark->as_string() ? mark->as_string()->to_text() : std::string();
}

// The "(none)" text keeps a missing stream distinct from a stream whose content is empty.
std::string normal_content(const Document& doc, std::uint32_t num) {
  auto s = normal(doc, num);
  return s ? content(*s) : std::string("(none)");
}

// A stamp of another program with a name this program has no look for:
// drawn by the fallback alone, whatever the drawers do.
const std::string kForeign = "<< /Type /Annot /Subtype /Stamp /Name /Custom /Rect [10 20 110 70] >>";
// Worked from kForeign's /Rect [10 20 110 70]: the 1-wide line is inset by half its width, so the
// box starts at 10.5 20.5 and measures 100 - 1 = 99 by 50 - 1 = 49. The diagonals end at 10.5 + 99
// = 109.5 and 20.5 + 49 = 69.5. The numbers are page coordinates, so changing the rectangle
// changes this string.
const std::string kCrossedBox =
    "0.45 0.45 0.45 RG\n1 w\n10.5 20.5 99 49 re\n10.5 20.5 m 109.5 69.5 l\n10.5 69.5 m 109.5 20.5 l\nS\n";

TEST(DisplayCopy, DrawsOnlyAnnotationsWithoutNormalAppearance) {
  quarn_testkit::PdfBuilder b;
  auto ap = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f");
  auto square = b.add("<< /Type /Annot /Subtype /Square /Rect [100 100 200 150] /C [1 0 0] >>");
  // Flag value 2 is the Hidden bit. The annotation still gets an appearance and counts towards the
  // three drawn below.
  auto hidden = b.add("<< /Type /Annot /Subtype /Square /F 2 /Rect [100 100 200 150] >>");
  auto drawn = b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N " + std::to_string(ap) +
                     " 0 R >> >>");
  auto stamp = b.add(kForeign);
  auto link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 1] >>");
  auto popup = b.add("<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>");
  auto widget = b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] >>");
  auto r = [](std::uint32_t n) { return std::to_string(n) + " 0 R "; };
  // The stamp is listed twice on the first page and again on the second;
  // a direct annotation cannot be addressed and is left alone.
  b.add_page("", 612, 792,
             "/Annots [" + r(square) + r(hidden) + r(drawn) + r(stamp) + r(stamp) + r(link) + r(popup) +
                 r(widget) + "<< /Subtype /Square /Rect [0 0 50 50] >>]");
  b.add_page("", 612, 792, "/Annots [" + r(stamp) + "]");
  auto doc = annot_test::open(b);

  draw::AppearanceCache cache;
  auto copy = draw::with_missing_appearances_cached(doc, cache);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(doc.modified_objects().empty());  // the document itself is never changed

  // The expected content is built from the untouched original, so the test follows changes to the
  // square's look and only checks that the copy carries the same drawing.
  auto expected = quarn_annot::appearance::build(annotation(doc, square));
  ASSERT_TRUE(expected);
  EXPECT_EQ(normal_content(*copy, square), content(*expected));
  EXPECT_TRUE(normal(*copy, hidden));  // the renderer decides what is shown
  EXPECT_EQ(normal_content(*copy, drawn), "0 g 0 0 10 10 re f");
  EXPECT_EQ(normal_content(*copy, stamp), kCrossedBox);
  for (auto never : {link, popup, widget}) EXPECT_EQ(annotation(*copy, never), annotation(doc, never));
  // Square, hidden and stamp make three. The stamp is listed three times over two pages but is
  // drawn once, and its repeats do not count as cache hits either.
  EXPECT_EQ(cache.generated(), 3u);
  EXPECT_EQ(cache.hits(), 0u);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_GT(cache.bytes(), 0u);

  // Shown again unchanged: everything comes from the cache.
  auto again = draw::with_missing_appearances_cached(doc, cache);
  ASSERT_TRUE(again);
  EXPECT_EQ(normal_content(*again, stamp), kCrossedBox);
  // The counters add up over passes: the second pass brings 3 hits and leaves the drawn count at
  // 3.
  EXPECT_EQ(cache.hits(), 3u);
  EXPECT_EQ(cache.generated(), 3u);
}

// The whole-document pass reads only the pages the opening found with
// /Annots of their own; what it draws is what a walk of every page draws
// once an edit has made the opening's page list stale.
TEST(DisplayCopy, PagesWithoutAnnotationsAreSkippedWithTheSameResult) {
  quarn_testkit::PdfBuilder b;
  auto stamp = b.add(kForeign);
  auto square = b.add("<< /Type /Annot /Subtype /Square /Rect [100 100 200 150] /C [1 0 0] >>");
  b.add_page("", 612, 792);
  b.add_page("", 612, 792, "/Annots [" + std::to_string(stamp) + " 0 R]");
  b.add_page("", 612, 792);
  b.add_page("", 612, 792, "/Annots [" + std::to_string(square) + " 0 R]");
  auto opened = annot_test::open(b);
  const auto* list = opened.pages_as_opened();
  ASSERT_NE(list, nullptr);
  namespace tree = quarn_cos::document::page_tree;
  // Guards the premise of the test: the opening's list must rule out the first page and keep the
  // second, or no page would be skipped and the comparison would prove nothing.
  ASSERT_FALSE(tree::may_hold(*list, 0, tree::kAnnots));
  ASSERT_TRUE(tree::may_hold(*list, 1, tree::kAnnots));
  auto edited = opened;
  // The added integer belongs to no page or annotation. It is enough to drop the page list of the
  // edited copy while the drawing must stay the same, and the opened document keeps its list.
  edited.add(Object(std::int64_t{1}));
  ASSERT_EQ(edited.pages_as_opened(), nullptr);

  auto expected = quarn_annot::appearance::build(annotation(opened, square));
  ASSERT_TRUE(expected);
  for (const Document* doc : {&opened, &edited}) {
    SCOPED_TRACE(doc == &opened ? "the opening's list" : "a walk");
    // A new cache for each document, so the second pass cannot be served drawings made by the
    // first and must draw both annotations itself.
    draw::AppearanceCache cache;
    auto copy = draw::with_missing_appearances_cached(*doc, cache);
    ASSERT_TRUE(copy);
    EXPECT_EQ(normal_content(*copy, stamp), kCrossedBox);
    EXPECT_EQ(normal_content(*copy, square), content(*expected));
    EXPECT_EQ(cache.generated(), 2u);
  }
}

// Each entry fails for its own reason: a rectangle of three numbers, a subtype with no drawing, no
// subtype, an unknown name on a stamp marked /TQStamp, and a rectangle 0.5 wide, which the crossed
// box's inset would turn into 0.5 - 1 = -0.5. With nothing drawn the result is empty rather than
// an unchanged copy, so callers must test it before use.
TEST(DisplayCopy, NoCopyWhenNothingIsMissingOrDrawable) {
  auto doc = annot_test::doc_with({{"<< /Subtype /Square /Rect [0 0 10] >>",
                                    "<< /Subtype /Sound /Rect [0 0 9 9] >>", "<< /Rect [0 0 9 9] >>",
                                    "<< /Subtype /Stamp /TQStamp true /Name /Nope "
                                    "/Rect [0 0 50 50] >>",
                                    "<< /Subtype /Stamp /Name /Custom /Rect [0 0 0.5 50] >>"}});
  draw::AppearanceCache cache;
  EXPECT_FALSE(draw::with_missing_appearances_cached(doc, cache));
  // Attempts that yield no drawing are not counted as generated.
  EXPECT_EQ(cache.generated(), 0u);

  auto no_tree = Document::new_empty();
  EXPECT_FALSE(draw::with_missing_appearances(no_tree));
}

TEST(DisplayCopy, ClearedCacheRedrawsAChangedAnnotation) {
  auto doc = annot_test::doc_with({{"<< /Subtype /Stamp /Name /Custom /Rect [10 20 110 70] >>"}});
  const std::uint32_t stamp = 1;
  // Confirms that object 1 is the annotation, since the number above is assumed from doc_with's
  // order rather than returned by it.
  ASSERT_TRUE(annotation(doc, stamp).contains("Subtype"));
  draw::AppearanceCache cache;
  ASSERT_TRUE(draw::with_missing_appearances_cached(doc, cache));

  auto changed = annotation(doc, stamp);
  changed.set("Rect", Object(quarn_cos::object::Array{Object(0), Object(0), Object(30), Object(30)}));
  doc.set(stamp, 0, Object(changed));

  // Entries are keyed by reference alone: until the owner clears the cache
  // the old drawing is served.
  auto stale = draw::with_missing_appearances_cached(doc, cache);
  ASSERT_TRUE(stale);
  EXPECT_EQ(normal_content(*stale, stamp), kCrossedBox);
  EXPECT_EQ(cache.hits(), 1u);

  // Clearing resets the counters along with the entries, which is why the next pass reports 1
  // drawn and 0 hits instead of running totals.
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cache.hits(), 0u);
  EXPECT_EQ(cache.generated(), 0u);
  auto fresh = draw::with_missing_appearances_cached(doc, cache);
  ASSERT_TRUE(fresh);
  // The same inset on the new 30 by 30 rectangle: start 0.5, size 30 - 1 = 29, far corner 0.5 + 29
  // = 29.5.
  EXPECT_EQ(normal_content(*fresh, stamp),
            "0.45 0.45 0.45 RG\n1 w\n0.5 0.5 29 29 re\n0.5 0.5 m 29.5 29.5 l\n0.5 29.5 m 29.5 0.5 l\nS\n");
  EXPECT_EQ(cache.generated(), 1u);
  EXPECT_EQ(cache.hits(), 0u);
}

TEST(DisplayCopy, ForeignStampLooks) {
  struct Case {
    std::string keys;
    std::string expect;  // a piece of the content
  };
  // A known /Name decides the look, even beside a foreign /IT. With no /Name, an absent /IT or /IT
  // /Stamp falls back to DRAFT, while another /IT gets the crossed box. /C replaces the name's own
  // colour, and /CA puts a graphics state operator in front of the content.
  const Case cases[] = {
      {"/Name /Approved", "APPROVED"},
      {"/Name /Approved", "0.13 0.55 0.13 RG"},
      {"/Name /Approved /C [1 0 1]", "1 0 1 RG"},
      {"", "DRAFT"},
      {"/IT /Stamp", "DRAFT"},
      {"/IT /Other /Name /TopSecret", "TOP SECRET"},
      {"/Name /Custom", kCrossedBox},
      {"/IT /Other", kCrossedBox},
      {"/Name /Custom /CA 0.5", "/GS0 gs\n" + kCrossedBox},
  };
  for (const auto& c : cases) {
    // The corners are given in reverse order. They must be sorted into 10 20 110 70 before
    // drawing, or the crossed box cases would not match kCrossedBox.
    auto doc = annot_test::doc_with({{"<< /Subtype /Stamp /Rect [110 70 10 20] " + c.keys + " >>"}});
    auto copy = draw::with_missing_appearances(doc);
    ASSERT_TRUE(copy) << c.keys;
    auto text = normal_content(*copy, 1);
    EXPECT_NE(text.find(c.expect), std::string::npos) << c.keys << "\n" << text;
  }

  auto doc = annot_test::doc_with({{"<< /Subtype /Stamp /Name /Custom /CA 0.5 /Rect [10 20 110 70] >>"}});
  auto copy = draw::with_missing_appearances(doc);
  ASSERT_TRUE(copy);
  auto s = normal(*copy, 1);
  ASSERT_TRUE(s);
  // The form's box equals the annotation's rectangle, in line with content written in page
  // coordinates.
  EXPECT_EQ(quarn_annot::appearance::nums(s->dict, "BBox"), (std::vector<double>{10, 20, 110, 70}));
  const Object* resources = s->dict.get("Resources");
  ASSERT_TRUE(resources && resources->as_dict());
  // The /GS0 gs operator in the content needs an ExtGState resource to refer to; without it the
  // opacity would have no effect.
  EXPECT_TRUE(resources->as_dict()->contains("ExtGState"));
}

TEST(Install, ApplyAppearanceReplacesNormalAndFitsIcons) {
  struct Case {
    std::string body;
    std::vector<double> rect;
  };
  // The two icon types shrink to 20 by 20 at the top left corner of the sorted rectangle: left
  // 100, top 300, giving 100, 300 - 20 = 280, 120, 300. The third is only 10 high and keeps its
  // rectangle, as does the square, which is no icon.
  const Case cases[] = {
      {"/Subtype /Text /Rect [100 100 300 300]", {100, 280, 120, 300}},
      {"/Subtype /FileAttachment /Rect [300 300 100 100]", {100, 280, 120, 300}},
      {"/Subtype /Text /Rect [0 0 100000000 10]", {0, 0, 100000000, 10}},
      {"/Subtype /Square /Rect [100 100 300 300]", {100, 100, 300, 300}},
  };
  for (const auto& c : cases) {
    auto doc =
        annot_test::doc_with({{"<< " + c.body + " /AS /On /AP << /N 2 0 R /D 2 0 R /R 2 0 R /Extra 1 >> >>",
                               "<< /Subtype /Form >>"}});
    auto before = annotation(doc, 1);
    auto stream = quarn_annot::appearance::form({0, 0, 1, 1}, "0 g\n", {});
    auto applied = draw::apply_appearance(doc, 1, 0, before, stream, false);
    ASSERT_TRUE(applied) << applied.error().message();
    auto after = annotation(doc, 1);
    EXPECT_EQ(quarn_annot::appearance::nums(after, "Rect"), c.rect) << c.body;
    // /AS picks one state out of several appearances, so it has nothing to select once /N is a
    // single stream.
    EXPECT_FALSE(after.contains("AS"));
    const Dict* ap = after.get("AP")->as_dict();
    ASSERT_TRUE(ap);
    // Two entries are the new /N and the unknown /Extra. /D and /R are dropped, since they would
    // still show the old look.
    EXPECT_EQ(ap->size(), 2u);
    EXPECT_TRUE(ap->contains("Extra"));
    auto n = ap->reference("N");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->generation, 0);
    EXPECT_EQ(normal_content(doc, 1), "0 g\n");
    EXPECT_TRUE(doc.get(2, 0)->as_dict());  // the old appearance object stays
  }
}

TEST(Install, UndrawnMarkAndNonDictionaryTarget) {
  auto doc =
      annot_test::doc_with({{"<< /Subtype /FreeText /Rect [0 0 50 50] /Contents <FEFF041F0438> >>", "42"}});
  auto before = annotation(doc, 1);
  auto stream = quarn_annot::appearance::form({0, 0, 50, 50}, "", {});
  ASSERT_TRUE(draw::apply_appearance(doc, 1, 0, before, stream, false));
  // /Contents holds two characters, U+041F and U+0438, and only the first is recorded.
  EXPECT_EQ(undrawn(doc, 1), "\u041F");
  // Drawn with an embedded face: nothing is left undrawn.
  ASSERT_TRUE(draw::apply_appearance(doc, 1, 0, annotation(doc, 1), stream, true));
  EXPECT_FALSE(annotation(doc, 1).contains("TQUndrawn"));

  // The dictionary passed in is valid, but object 2 itself is the number 42. The refusal therefore
  // depends on what is stored under the reference, not on the argument.
  auto refused = draw::apply_appearance(doc, 2, 0, before, stream, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), quarn_cos::CosError::not_dictionary(ObjRef{2, 0}).message());
}

TEST(Install, SetAppearanceDrawsAndRedrawOrRestoreUndoes) {
  auto doc = annot_test::doc_with({{"<< /Subtype /Square /Rect [100 200 50 150] /C [0 0 1] /AS /Off >>",
                                    "<< /Subtype /Sound /Rect [0 0 10 10] >>"}});
  auto drawn = draw::set_appearance(doc, 1, 0);
  ASSERT_TRUE(drawn) << drawn.error().message();
  auto expected = quarn_annot::appearance::build(annotation(doc, 1));
  ASSERT_TRUE(expected);
  EXPECT_EQ(normal_content(doc, 1), content(*expected));
  EXPECT_FALSE(annotation(doc, 1).contains("AS"));

  auto before = annotation(doc, 2);
  auto changed = before;
  changed.set("Contents", Object(quarn_cos::object::PdfString::text("changed")));
  doc.set(2, 0, Object(changed));
  // Sound has no drawing, so the redraw fails and the whole dictionary goes back to the state
  // before the edit, including the changed /Contents. The error is still returned, so a caller
  // learns that its edit did not stay.
  auto restored = draw::redraw_or_restore(doc, 2, 0, before);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().message(),
            "Sound comments can't be restyled yet (their appearance can't be regenerated)");
  EXPECT_EQ(annotation(doc, 2), before);
}

TEST(Install, ForeignTextIsNotRedrawnOverItsAppearance) {
  // A character neither WinAnsi nor the built-in face can draw.
  const std::string body =
      "/Subtype /FreeText /Rect [0 0 100 50] /DA (/Helv 12 Tf 0 g) /Contents <FEFFD83DDE00>";
  auto doc = annot_test::doc_with({{"<< " + body + " /AP << /N 2 0 R >> >>", "<< /Subtype /Form >>"}});
  auto refused = draw::set_appearance(doc, 1, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), quarn_annot::AnnotErrorKind::CannotRedraw);
  EXPECT_EQ(normal_content(doc, 1), "(none)");  // the old appearance (not a stream here) is untouched

  // Without the refusal it is drawn with "?" and the character recorded.
  auto forced = draw::draw_appearance(doc, 1, 0);
  ASSERT_TRUE(forced) << forced.error().message();
  EXPECT_EQ(undrawn(doc, 1), "\U0001F600");
  // Now marked as drawn here, it may be redrawn.
  EXPECT_TRUE(draw::set_appearance(doc, 1, 0));
}

TEST(Install, PictureStampKeepsItsTurn) {
  quarn_testkit::PdfBuilder b;
  auto picture = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      "\x80");
  // This matrix is a quarter turn counterclockwise, taking (1, 0) to (0, 1). The stamp's own
  // dictionary has no rotation entry, so the turn can only be read from the old form, and that
  // must happen before /N is replaced.
  auto old = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [0 1 -1 0 0 0]", "");
  auto stamp =
      b.add("<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 50] /TQPicture " + std::to_string(picture) +
            " 0 R /TQPictureImage true /AP << /N " + std::to_string(old) + " 0 R >> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(stamp) + " 0 R]");
  auto doc = annot_test::open(b);
  auto built = draw::build_standard(doc, annotation(doc, stamp));
  ASSERT_TRUE(built);
  EXPECT_EQ(quarn_annot::appearance::nums(built->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 0, 0}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
