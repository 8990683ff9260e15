/*
 * Checks how new annotations are written into a document, from the dictionary keys to the saved
 * file. Most tests open a one-page document, pass a shape to add_annotation and read back the
 * dictionary it stored, which they compare as serialised text, so key order and number format
 * count too. Further tests cover refusals, the place in /Annots, the appearance and the rotation
 * of picture stamps. The last ones call the rectangle, bounds and default style helpers directly,
 * without a document.
 */
#include "quarn_annot/create.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "fixture.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/rect.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_cos/writer.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_annot::AnnotError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_geom::Point;
using quarn_geom::Rect;
using quarn_testkit::PdfBuilder;
namespace create = quarn_annot::create;
namespace lookup = quarn_annot::lookup;
namespace t = quarn_annot::types;
using Shape = t::Shape;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Gives the exact text the writer would put in a file. Numbers carry no type here: a real 10
// prints as "10", so a test that cares about integer or real has to ask for the kind.
std::string pdf(const Object& o) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(o, out);
  return std::string(out.begin(), out.end());
}

// One page (object 3 after the test kit's catalogue and page tree) with the
// extra page entries given.
Document one_page(const std::string& extra = "") {
  PdfBuilder b;
  b.add_page("", 612, 792, extra);
  return annot_test::open(b);
}

// Neither the page list nor the index is checked, so use this only on a document whose page is
// known to exist.
ObjRef page_ref(const Document& doc, std::size_t page = 0) {
  return (*lookup::page_refs(doc))[page];
}

// The red set here is the /C [1 0 0] and the "1 0 0 rg" in the expected texts below. The other
// style values stay at those of a new annotation unless a test changes them.
t::NewAnnotation with(Shape::Value shape) {
  t::NewAnnotation a;
  a.shape.value = std::move(shape);
  a.style.color = {1, 0, 0};
  return a;
}

// The annotation the last creation stored, found whether or not its
// appearance could be installed (a failure there leaves it in the file).
std::optional<Dict> stored_annotation(const Document& doc) {
  // The last match wins, so with several additions the result depends on the order of
  // modified_objects(). Pop-ups are also of /Type /Annot and would otherwise take the place of the
  // note they belong to. The dictionary is copied, so it outlives the object it was read from.
  std::optional<Dict> found;
  for (auto num : doc.modified_objects()) {
    auto object = doc.get(num, 0);
    const Dict* d = object->dict_or_stream_dict();
    if (d && d->name("Type") == std::optional<std::string_view>("Annot") &&
        d->name("Subtype") != std::optional<std::string_view>("Popup")) {
      found = *d;
    }
  }
  return found;
}

// The dictionary as written, without the keys every annotation shares and
// without what the appearance installer and the pop-up add.
std::string kind_keys(Dict d) {
  // Works on its own copy, so the caller's dictionary keeps these keys. AP and TQUndrawn depend on
  // whether an appearance could be drawn, which the dictionary tests leave open.
  for (const char* key : {"Type", "Contents", "P", "AP", "TQUndrawn", "Popup"}) d.remove(key);
  return pdf(Object(std::move(d)));
}

// One exact text per shape fixes both the keys and their order. A new key in the writer has to be
// added here in the right place.
TEST(CreateDictionary, EveryShapeWritesItsKeys) {
  struct Case {
    const char* what;
    Shape::Value shape;
    std::string expected;
  };
  // Shared by several cases. The square instead passes the same corners in reverse, to show that
  // /Rect is written in order.
  const Rect box{100, 100, 200, 150};
  // A note hangs from its point: (100, 700) is the top left of a 20 by 20 icon, hence [100 680 120
  // 700]. Its /F 28 is 4 + 8 + 16: print, no zoom, no rotate. The empty second stroke of the
  // freehand highlight leaves no trace in /InkList. The typed signature loses its two-point
  // outline and stores the other as fractions of the box: (150, 125) is halfway across 100 and
  // halfway up 50, so 0.5 0.5. The picture has no /C, even though a colour is set.
  const std::vector<Case> cases = {
      {"note", Shape::Note{t::NoteIcon::Help, {100, 700}},
       "<</Subtype /Text/Rect [100 680 120 700]/F 28/Subj (Sticky Note)/C [1 0 0]/Name /Help/Open false>>"},
      {"underline", Shape::Markup{1, {{10, 30, 50, 30, 10, 20, 50, 20}}},
       "<</Subtype /Underline/Rect [10 20 50 30]/F 4/Subj (Underline)/C [1 0 0]"
       "/QuadPoints [10 30 50 30 10 20 50 20]>>"},
      {"square", Shape::Square{{200, 150, 100, 100}},
       "<</Subtype /Square/Rect [100 100 200 150]/F 4/Subj (Rectangle)/C [1 0 0]/BS <</W 2/S /S>>>>"},
      {"circle", Shape::Circle{box},
       "<</Subtype /Circle/Rect [100 100 200 150]/F 4/Subj (Oval)/C [1 0 0]/BS <</W 2/S /S>>>>"},
      {"arrow", Shape::Line{t::LineEnding::None, t::LineEnding::OpenArrow, {0, 0}, {100, 0}},
       "<</Subtype /Line/Rect [-14 -14 114 14]/F 4/Subj (Arrow)/C [1 0 0]/L [0 0 100 0]"
       "/LE [/None /OpenArrow]/BS <</W 2/S /S>>>>"},
      {"freehand highlight", Shape::FreehandHighlight{{{{10, 10}, {20, 10}}, {}}},
       "<</Subtype /Ink/Rect [8 8 22 12]/F 4/Subj (Freehand Highlight)/C [1 0 0]/InkList [[10 10 20 10]]"
       "/IT /FreehandHighlight/BS <</W 2/S /S>>>>"},
      {"pencil", Shape::Pencil{{{{10, 10}}}},
       "<</Subtype /Ink/Rect [8 8 12 12]/F 4/Subj (Pencil)/C [1 0 0]/InkList [[10 10]]/BS <</W 2/S /S>>>>"},
      {"fill mark", Shape::FillMark{t::FillMark::Cross, box},
       "<</Subtype /Stamp/Rect [100 100 200 150]/F 4/Subj (Cross)/C [1 0 0]/Name /TQCross"
       "/BS <</W 2/S /S>>/TQFillSign true>>"},
      {"ink signature", Shape::InkSignature{{{{10, 10}, {30, 20}}}},
       "<</Subtype /Ink/Rect [8 8 32 22]/F 4/Subj (Signature)/C [1 0 0]/InkList [[10 10 30 20]]"
       "/BS <</W 2/S /S>>/TQFillSign true>>"},
      {"stamp", Shape::Stamp{t::StampKind::SignHere, box, std::string("by me")},
       "<</Subtype /Stamp/Rect [100 100 200 150]/F 4/Subj (Sign Here)/C [1 0 0]/Name /TQSignHere"
       "/TQStamp true/TQByLine (by me)>>"},
      {"typed signature", Shape::TypedSignature{box, {{{100, 100}, {150, 125}}, {{100, 100}, {150, 125}, {200, 100}}}},
       "<</Subtype /Stamp/Rect [100 100 200 150]/F 4/Subj (Signature)/C [1 0 0]/Name /TQTypedSignature"
       "/TQOutline [[0 0 0.5 0.5 1 0]]/TQFillSign true>>"},
      {"picture", Shape::Picture{true, box, ObjRef{9, 0}, {640, 480}, "Signature"},
       "<</Subtype /Stamp/Rect [100 100 200 150]/F 4/Subj (Stamp)/Name /TQCustomSignature/TQPicture 9 0 R"
       "/TQPictureImage true/TQPictureSize [640 480]/TQFillSign true>>"},
      {"redaction", Shape::Redact{10, {0, 0, 1}, 1, 2, true, {{10, 30, 50, 30, 10, 20, 50, 20}}, "gone"},
       "<</Subtype /Redact/Rect [9 19 51 31]/F 4/Subj (Redact)/C [1 0 0]/IC [0 0 0]"
       "/QuadPoints [10 30 50 30 10 20 50 20]/OverlayText (gone)/DA (0 0 1 rg /Cour 10 Tf)/Q 1/Repeat "
       "true>>"},
      {"cloud", Shape::Polygon{true, {{0, 0}, {100, 0}, {50, 50}}},
       "<</Subtype /Polygon/Rect [-15.5 -15.5 115.5 65.5]/F 4/Subj (Cloud)/C [1 0 0]/Vertices [0 0 100 0 50 "
       "50]"
       "/IT /PolygonCloud/BE <</S /C/I 1>>/BS <</W 2/S /S>>>>"},
      {"polyline", Shape::PolyLine{t::LineEnding::Square, t::LineEnding::None, {{0, 0}, {100, 0}}},
       "<</Subtype /PolyLine/Rect [-14 -14 114 14]/F 4/Subj (Polygonal Line)/C [1 0 0]/Vertices [0 0 100 0]"
       "/LE [/Square /None]/BS <</W 2/S /S>>>>"},
      {"caret", Shape::Caret{{10, 10, 20, 25}},
       "<</Subtype /Caret/Rect [10 10 20 25]/F 4/Subj (Inserted Text)/C [1 0 0]/Sy /None>>"},
  };
  for (const auto& c : cases) {
    auto doc = one_page();
    auto a = with(c.shape);
    // The width of 2 enters the expected rectangles: a pencil point at (10, 10) gives [8 8 12 12],
    // and the arrow needs 14 on each side.
    a.style.width = 2;
    (void)create::add_annotation(doc, a, {});
    // The result of the creation is ignored because an appearance can fail, as for the picture
    // whose object 9 isn't in the document. The dictionary is stored all the same and is what
    // counts here.
    auto d = stored_annotation(doc);
    ASSERT_TRUE(d.has_value()) << c.what;
    EXPECT_EQ(kind_keys(*d), c.expected) << c.what;
  }
}

TEST(CreateDictionary, CommonKeysFollowAuthorAndMeta) {
  auto doc = one_page();
  auto a = with(Shape::Square{{0, 0, 10, 10}});
  a.contents = "hello";
  a.author = "Ann";
  (void)create::add_annotation(doc, a, {"0f0e0d0c-0000-4000-8000-000000000000", "D:20240102030405Z"});
  auto d = stored_annotation(doc);
  ASSERT_TRUE(d.has_value());
  std::string text = pdf(Object(*d));
  // Cutting at /Subj leaves the keys shared between kinds. The one date given fills both /M and
  // /CreationDate, and 3 0 R is the page.
  EXPECT_EQ(text.substr(0, text.find("/Subj")),
            "<</Type /Annot/Subtype /Square/Rect [0 0 10 10]/Contents (hello)/T (Ann)/M (D:20240102030405Z)"
            "/CreationDate (D:20240102030405Z)/NM (0f0e0d0c-0000-4000-8000-000000000000)/P 3 0 R/F 4");

  // Without author, identifier and date, their keys are left out instead of being written empty.
  // Only /Contents is written as an empty string.
  auto bare = create::base_dict("Square", {0, 0, 10, 10}, ObjRef{3, 0}, "", "", {});
  EXPECT_EQ(pdf(Object(bare)), "<</Type /Annot/Subtype /Square/Rect [0 0 10 10]/Contents ()/P 3 0 R/F 4>>");
  // The text comparison can't tell an integer 4 from a real one, and flags must be an integer.
  EXPECT_EQ(bare.get("F")->kind(), Object::Kind::Integer);
}

TEST(CreateDictionary, LineEndingsAndSubjects) {
  using E = t::LineEnding;
  struct Case {
    E start, end;
    const char* subject;
    const char* endings;  // nullptr: no /LE
  };
  // The ending at the far end makes it an arrow; the same ending at the start leaves the subject
  // "Line". With no ending on either side /LE is left out, not written as two /None names.
  const std::vector<Case> cases = {
      {E::None, E::OpenArrow, "Arrow", "[/None /OpenArrow]"},
      {E::OpenArrow, E::None, "Line", "[/OpenArrow /None]"},
      {E::None, E::None, "Line", nullptr},
  };
  for (const auto& c : cases) {
    auto doc = one_page();
    (void)create::add_annotation(doc, with(Shape::Line{c.start, c.end, {0, 0}, {50, 50}}), {});
    auto d = stored_annotation(doc);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->get("Subj")->as_string()->to_text(), c.subject);
    const Object* le = d->get("LE");
    if (c.endings) {
      ASSERT_NE(le, nullptr);
      EXPECT_EQ(pdf(*le), c.endings);
    } else {
      EXPECT_EQ(le, nullptr);
    }
  }

  // The kinds sit at the edges of the enum ranges: Void is the last before the sign kinds,
  // Accepted and Witness enclose those, and DynApproved and DynRevised enclose the dynamic ones. A
  // range that is off by one shows up here.
  const std::vector<std::pair<t::StampKind, const char*>> stamps = {
      {t::StampKind::Void, "Stamp"},
      {t::StampKind::Accepted, "Sign Here"},
      {t::StampKind::Witness, "Sign Here"},
      {t::StampKind::DynApproved, "Dynamic stamp"},
      {t::StampKind::DynRevised, "Dynamic stamp"}};
  for (const auto& [kind, subject] : stamps) {
    auto doc = one_page();
    (void)create::add_annotation(doc, with(Shape::Stamp{kind, {0, 0, 80, 30}, std::nullopt}), {});
    auto d = stored_annotation(doc);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->get("Subj")->as_string()->to_text(), subject) << static_cast<int>(kind);
    // No by-line was given, so the key is absent. An empty by-line is a different case and is
    // written as ().
    EXPECT_FALSE(d->contains("TQByLine"));
  }
}

TEST(CreateDictionary, OpacityKeys) {
  struct Case {
    double opacity;
    std::optional<double> fill, text;
    const char* keys;
  };
  // Full opacity writes nothing. A fill opacity equal to the general one adds no /ca, while a
  // different one does. Values outside 0 to 1 are clamped: -3 becomes 0 and a text opacity of 2
  // becomes 1.
  const std::vector<Case> cases = {
      {1, {}, {}, ""},
      {0.5, 0.5, {}, "/CA 0.5"},
      {0.5, {}, 2, "/CA 0.5/TQTextOpacity 1"},
      {-3, 0.25, {}, "/CA 0/ca 0.25"},
  };
  for (const auto& c : cases) {
    auto doc = one_page();
    auto a = with(Shape::Square{{0, 0, 10, 10}});
    a.style.opacity = c.opacity;
    a.style.fill_opacity = c.fill;
    a.style.text_opacity = c.text;
    (void)create::add_annotation(doc, a, {});
    auto d = stored_annotation(doc);
    ASSERT_TRUE(d.has_value());
    std::string got;
    // Reading the keys in this fixed order makes the expected text independent of their order in
    // the dictionary.
    for (const char* key : {"CA", "ca", "TQTextOpacity"}) {
      if (const Object* v = d->get(key)) got += "/" + std::string(key) + " " + pdf(*v);
    }
    EXPECT_EQ(got, c.keys) << c.opacity;
  }
}

TEST(CreateDictionary, TextBoxes) {
  // The default appearance carries the clamped font size.
  const std::vector<std::pair<double, const char*>> sizes = {
      {0, "12"}, {-4, "12"}, {kInf, "12"}, {kNaN, "12"}, {1000, "400"}, {0.5, "1"}, {9.5, "9.5"}};
  // Zero, negative and non-finite sizes fall back to 12, whereas usable ones are limited to 1 to
  // 400: 0.5 rises to 1 and 1000 drops to 400.
  for (const auto& [size, written] : sizes) {
    auto doc = one_page();
    (void)create::add_annotation(doc, with(Shape::TextBox{size, {100, 100, 200, 150}}), {});
    auto d = stored_annotation(doc);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->get("DA")->as_string()->to_text(), "1 0 0 rg /Helv " + std::string(written) + " Tf") << size;
  }

  // A typewriter on a page turned a quarter: its keys in order, the box's
  // background in /C and the border colour in /DA.
  auto doc = one_page("/Rotate 90");
  // The corners are given in reverse and must come out ordered in /Rect. The blue of 1.5 set below
  // must appear as 1 in /DA.
  auto a = with(Shape::Typewriter{12, {200, 150, 100, 100}});
  a.style.fill = t::Colour{0, 1, 0};
  a.style.border_color = t::Colour{0, 0, 1.5};
  a.contents = "a<b";
  (void)create::add_annotation(doc, a, {});
  auto d = stored_annotation(doc);
  ASSERT_TRUE(d.has_value());
  std::vector<std::string> keys;
  for (const auto& [key, value] : *d) keys.push_back(key);
  // The rich text (/RC with its /DS, in the order the rich-text writer
  // keeps) comes after the border.
  const std::vector<std::string> want = {"Type", "Subtype", "Rect",      "Contents",     "P",
                                         "F",    "Subj",    "IT",        "DA",           "Q",
                                         "C",    "BS",      "rich text", "TQTextRotate", "TQFillSign"};
  std::vector<std::string> listed;
  for (const auto& k : keys) {
    if (k == "RC" || k == "DS") {
      // RC and DS are folded into one entry, so either order passes as long as they are
      // neighbours. back() needs a non-empty list, which holds because /Type and others come
      // before them.
      if (listed.back() != "rich text") listed.push_back("rich text");
    } else if (k != "AP" && k != "TQUndrawn") {
      listed.push_back(k);
    }
  }
  EXPECT_EQ(listed, want);
  EXPECT_TRUE(d->contains("RC") && d->contains("DS"));
  EXPECT_EQ(pdf(*d->get("Rect")), "[100 100 200 150]");
  EXPECT_EQ(pdf(*d->get("IT")), "/FreeTextTypeWriter");
  EXPECT_EQ(d->get("DA")->as_string()->to_text(), "1 0 0 rg 0 0 1 RG /Helv 12 Tf");
  EXPECT_EQ(pdf(*d->get("C")), "[0 1 0]");
  EXPECT_EQ(d->get("TQTextRotate")->as_int(), 90);
  // The contents go into markup, so the "<" has to be escaped; written raw, it would open a tag.
  EXPECT_NE(d->get("RC")->as_string()->to_text().find("a&lt;b"), std::string::npos);

  // An oval outline grows the rectangle around the text and records the
  // shape; the text keeps its place inside /RD.
  auto oval_doc = one_page();
  auto oval = with(Shape::TextBox{12, {100, 100, 200, 150}});
  oval.border_shape = t::BorderShape::Oval;
  oval.style.width = 0;
  (void)create::add_annotation(oval_doc, oval, {});
  auto od = stored_annotation(oval_doc);
  ASSERT_TRUE(od.has_value());
  EXPECT_EQ(od->name("TQBorderShape"), std::optional<std::string_view>("Oval"));
  auto rd = quarn_annot::appearance::nums(*od, "RD");
  ASSERT_TRUE(rd.has_value());
  ASSERT_EQ(rd->size(), 4u);
  // With width 0 the margin is 1. Half the box is 50 by 25, so the oval reaches 1 + 50 * sqrt 2 =
  // 71.71 and 1 + 25 * sqrt 2 = 36.36 from the centre. Less the half box, that leaves 21.71 and
  // 11.36 for /RD.
  EXPECT_NEAR((*rd)[0], 21.71, 0.01);
  EXPECT_NEAR((*rd)[1], 11.36, 0.01);
}

// The third point of /CL is the middle of the side the line attaches to, so a knee left of the box
// at (50, 120) ends at (100, 125). A knee exactly on the top edge, at (150, 150), is not above the
// box and goes to the bottom side.
TEST(CreateDictionary, CalloutAttachesToTheSideFacingTheKnee) {
  struct Case {
    Point knee;
    const char* cl;
  };
  // Box [100 100 200 150]; the tip is always at (0, 0).
  const std::vector<Case> cases = {
      {{50, 120}, "[0 0 50 120 100 125]"},
      {{250, 120}, "[0 0 250 120 200 125]"},
      {{150, 180}, "[0 0 150 180 150 150]"},
      {{150, 150}, "[0 0 150 150 150 100]"},
  };
  for (const auto& c : cases) {
    auto doc = one_page();
    // The box corners are passed upper right first, so the case also shows that they are put in
    // order before the side is chosen.
    auto a = with(Shape::Callout{t::LineEnding::OpenArrow, {200, 150}, {100, 100}, c.knee, {0, 0}, 12});
    a.style.width = 2;
    (void)create::add_annotation(doc, a, {});
    auto d = stored_annotation(doc);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(pdf(*d->get("CL")), c.cl);
    EXPECT_EQ(pdf(*d->get("IT")), "/FreeTextCallout");
    EXPECT_EQ(pdf(*d->get("LE")), "/OpenArrow");
    EXPECT_FALSE(d->contains("TQBorderShape"));
    // O = 1 + 6 + 6 + 1 = 14 around knee and tip: the rectangle reaches
    // (-14, -14), so the box sits 114 in from its lower left.
    auto rect = quarn_annot::appearance::nums(*d, "Rect");
    auto rd = quarn_annot::appearance::nums(*d, "RD");
    ASSERT_TRUE(rect && rd);
    EXPECT_EQ((*rect)[0], -14);
    EXPECT_EQ((*rd)[0], 114);
    EXPECT_EQ((*rd)[1], 114);
    // /RD holds distances inwards from /Rect, so taking it off the right and top edges must give
    // back the box corner (200, 150), wherever the knee has pushed the rectangle.
    EXPECT_EQ((*rect)[2] - (*rd)[2], 200);
    EXPECT_EQ((*rect)[3] - (*rd)[3], 150);
  }
}

TEST(CreateDictionary, PicturesAndMarksOnRotatedPages) {
  // Object 9 doesn't exist in this document, which doesn't matter because only the stored
  // dictionary is read. It is returned by value, as the document ends with the lambda.
  auto picture = [](std::string name, bool image) {
    auto doc = one_page("/Rotate 270");
    (void)create::add_annotation(doc, with(Shape::Picture{image, {0, 0, 50, 20}, ObjRef{9, 0}, {5, 2}, name}),
                                 {});
    return *stored_annotation(doc);
  };
  // Characters that don't fit are dropped from the name, so "Sig nature!" is stored like
  // "Signature" and also gets the page rotation. The Fill & Sign flag is not set for it;
  // "Initials", spelled exactly, does get it.
  auto spaced = picture("Sig nature!", true);
  EXPECT_EQ(spaced.name("Name"), std::optional<std::string_view>("TQCustomSignature"));
  EXPECT_EQ(spaced.get("TQPictureRotate")->as_int(), 270);
  EXPECT_FALSE(spaced.contains("TQFillSign"));
  EXPECT_FALSE(spaced.contains("C"));
  auto exact = picture("Initials", true);
  EXPECT_TRUE(exact.contains("TQFillSign"));
  // The right name is not enough: a picture that isn't an image gets neither the rotation nor the
  // flag. "Logo" below shows the reverse, an image whose name brings no rotation.
  auto not_image = picture("Signature", false);
  EXPECT_FALSE(not_image.contains("TQPictureRotate"));
  EXPECT_FALSE(not_image.contains("TQFillSign"));
  EXPECT_EQ(pdf(*not_image.get("TQPictureImage")), "false");
  auto logo = picture("Logo", true);
  EXPECT_FALSE(logo.contains("TQPictureRotate"));

  auto doc = one_page("/Rotate 180");
  (void)create::add_annotation(doc, with(Shape::FillMark{t::FillMark::Dot, {0, 0, 12, 12}}), {});
  EXPECT_EQ(stored_annotation(doc)->get("TQStampRotate")->as_int(), 180);
  auto upright = one_page();
  (void)create::add_annotation(upright, with(Shape::Stamp{t::StampKind::Draft, {0, 0, 80, 30}, ""}), {});
  auto stamp = *stored_annotation(upright);
  // A rotation of 0 is not written, so a missing key means upright.
  EXPECT_FALSE(stamp.contains("TQStampRotate"));
  EXPECT_EQ(pdf(*stamp.get("TQByLine")), "()");
}

TEST(CreateDictionary, RedactionOverlay) {
  struct Case {
    double size;
    std::uint8_t alignment, font;
    std::string overlay;
    const char* keys;  // what follows /QuadPoints
  };
  // Without overlay text the font keys are left out entirely. A size of NaN becomes 0 here, not
  // the 12 of a text box, and 900 is limited to 400. Alignment 7 is clamped to 2, and the unknown
  // font number 9 falls back to Helv.
  const std::vector<Case> cases = {
      {10, 0, 0, "", ""},
      {kNaN, 7, 1, "x", "/OverlayText (x)/DA (0.5 0 1 rg /TiRo 0 Tf)/Q 2"},
      {900, 0, 9, "x", "/OverlayText (x)/DA (0.5 0 1 rg /Helv 400 Tf)/Q 0"},
  };
  for (const auto& c : cases) {
    Dict d;
    t::Style style;
    // Components are clamped singly: 2, -1, 0.25 becomes 1 0 0.25 in /IC, just as the text colour
    // 0.5, -1, 3 becomes 0.5 0 1 in /DA.
    style.fill = t::Colour{2, -1, 0.25};
    const std::vector<t::Quad> quads = {{1, 2, 3, 4, 5, 6, 7, 8}};
    create::set_redaction_properties(d, style, quads, c.overlay,
                                     {c.size, {0.5, -1, 3}, c.alignment, c.font, false});
    std::string text = pdf(Object(d));
    EXPECT_EQ(text, "<</C [0 0 0]/IC [1 0 0.25]/QuadPoints [1 2 3 4 5 6 7 8]" + std::string(c.keys) + ">>");
  }
}

// Follows the references from the annotation over the file specification to the stream. The spaces
// and the tab around the name must be gone in each place that stores it.
TEST(CreateDictionary, FileAttachmentEmbedsTheFile) {
  auto doc = one_page();
  auto a = with(Shape::FileAttachment{t::AttachIcon::Paperclip, {50, 60}, "  notes.txt \t", {'h', 'i', '!'}});
  auto position = create::add_annotation(doc, a, {"", "D:20240101"});
  auto d = stored_annotation(doc);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->get("Contents")->as_string()->to_text(), "notes.txt");
  EXPECT_EQ(pdf(*d->get("Name")), "/Paperclip");
  EXPECT_EQ(d->get("F")->as_int(), 28);
  // As with a note, the given point is the top left corner of a 20 by 20 icon: (50, 60) gives [50
  // 40 70 60].
  EXPECT_EQ(pdf(*d->get("Rect")), "[50 40 70 60]");
  auto filespec_ref = d->reference("FS");
  ASSERT_TRUE(filespec_ref.has_value());
  auto filespec = doc.get(*filespec_ref);
  const Dict* s = filespec->as_dict();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name("Type"), std::optional<std::string_view>("Filespec"));
  EXPECT_EQ(s->get("F")->as_string()->to_text(), "notes.txt");
  EXPECT_EQ(s->get("UF")->as_string()->to_text(), "notes.txt");
  const Dict* ef = s->get("EF")->as_dict();
  ASSERT_NE(ef, nullptr);
  auto file_ref = ef->reference("F");
  ASSERT_TRUE(file_ref.has_value());
  // Both keys must name the same object, so the file is embedded only once.
  EXPECT_EQ(ef->reference("UF"), file_ref);
  auto file = doc.get(*file_ref);
  ASSERT_TRUE(file->is_stream());
  // /Size is the length of the data before compression, 3 for "hi!", and /ModDate is the date
  // passed in with the annotation.
  EXPECT_EQ(pdf(Object(file->as_stream()->dict)),
            "<</Type /EmbeddedFile/Params <</Size 3/ModDate (D:20240101)>>/Filter /FlateDecode>>");
  EXPECT_EQ(annot_test::content(*file->as_stream()), "hi!");

  // Given contents stay.
  auto named = one_page();
  // The name stands in for the contents only where they are empty; text that was given must not be
  // replaced.
  a.contents = "see this";
  (void)create::add_annotation(named, a, {});
  EXPECT_EQ(stored_annotation(named)->get("Contents")->as_string()->to_text(), "see this");
  (void)position;
}

TEST(CreateAnnotation, RefusesBadInputAndAddsNothing) {
  struct Case {
    const char* what;
    t::NewAnnotation annotation;
    const char* message;
  };
  // Starts from a valid square and changes one thing, so a refusal can only come from that change.
  auto square = [](auto&& change) {
    auto a = with(Shape::Square{{0, 0, 10, 10}});
    change(a);
    return a;
  };
  // Page numbers count from 0 in the call and from 1 in messages, so page 2 is reported as page 3.
  // The file name consists of two spaces and an ideographic space, which shows that trimming isn't
  // limited to ASCII. A colour component or a coordinate of 1e7 is refused just like NaN.
  const std::vector<Case> cases = {
      {"page", square([](auto& a) { a.page = 2; }), "page 3 does not exist"},
      {"colour", square([](auto& a) { a.style.color[1] = 1e7; }), "invalid style"},
      {"border colour", square([](auto& a) {
         a.style.border_color = t::Colour{0, kNaN, 0};
       }),
       "invalid style"},
      {"opacity", square([](auto& a) { a.style.opacity = kNaN; }), "invalid style"},
      {"width", square([](auto& a) { a.style.width = kInf; }), "invalid style"},
      {"fill opacity", square([](auto& a) { a.style.fill_opacity = kInf; }), "invalid opacity"},
      {"text opacity", square([](auto& a) { a.style.text_opacity = kNaN; }), "invalid opacity"},
      {"rectangle", square([](auto& a) {
         a.shape.value = Shape::Square{{0, 0, 0.5, 100}};
       }),
       "invalid rectangle (too small)"},
      {"coordinate", square([](auto& a) {
         a.shape.value = Shape::Note{t::NoteIcon::Note, {-1e7, 0}};
       }),
       "invalid position"},
      {"file name", with(Shape::FileAttachment{t::AttachIcon::Tag, {0, 100}, " \u3000 ", {1}}),
       "the attached file needs a name"},
  };
  for (const auto& c : cases) {
    auto doc = one_page();
    auto result = create::add_annotation(doc, c.annotation, {});
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().message(), c.message) << c.what;
    // A refusal must come before the first change. An object left behind would be saved with the
    // file even though the call failed.
    EXPECT_TRUE(doc.modified_objects().empty()) << c.what;
  }

  // The fill colour is not checked; it is written clamped.
  auto doc = one_page();
  auto a = with(Shape::Square{{0, 0, 10, 10}});
  a.style.fill = t::Colour{1e7, 0.5, -2};
  (void)create::add_annotation(doc, a, {});
  EXPECT_EQ(pdf(*stored_annotation(doc)->get("IC")), "[1 0.5 0]");
}

TEST(CreateAnnotation, RefusesOverlayTextTheStandardFontsCannotDraw) {
  auto doc = one_page();
  auto a = with(Shape::Redact{10, {0, 0, 0}, 0, 0, false, {{10, 30, 50, 30, 10, 20, 50, 20}}, "\u03B1"});
  auto result = create::add_annotation(doc, a, {});
  ASSERT_FALSE(result.has_value());
  // rfind with position 0 tests for a prefix, so the end of the message, after "in ", stays open.
  // The character appears both as itself and by its code point.
  EXPECT_EQ(result.error().message().rfind("the standard fonts can't draw \"\u03B1\" (U+03B1) in ", 0), 0u)
      << result.error().message();
  EXPECT_TRUE(doc.modified_objects().empty());
}

// An appended note lands after the entries already listed, with its pop-up
// right after it, whether /Annots is written in the page or is an object of
// its own.
TEST(CreateAnnotation, AppendsToAnnots) {
  // In the first round the array stands in the page itself, in the second it is an object that the
  // page refers to. The results must be the same apart from that.
  for (bool referenced : {false, true}) {
    PdfBuilder b;
    auto old = b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] >>");
    std::string list = "[" + std::to_string(old) + " 0 R]";
    std::uint32_t array = referenced ? b.add(list) : 0;
    b.add_page("", 612, 792, "/Annots " + (referenced ? std::to_string(array) + " 0 R" : list));
    auto doc = annot_test::open(b);
    auto page = page_ref(doc);

    auto position = create::add_annotation(doc, with(Shape::Note{t::NoteIcon::Comment, {100, 700}}), {});
    ASSERT_TRUE(position.has_value()) << position.error().message();
    // The result is the index in /Annots: the old square is 0 and the note is 1.
    EXPECT_EQ(*position, 1u);
    auto entries = lookup::annots(doc, page);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].as_ref(), (ObjRef{old, 0}));
    auto note = lookup::annot_dict(doc, *entries[1].as_ref());
    auto popup = lookup::annot_dict(doc, *entries[2].as_ref());
    EXPECT_EQ(pdf(*note.get("Rect")), "[100 680 120 700]");
    EXPECT_TRUE(note.contains("AP"));
    // Note and pop-up must point at each other: /Popup here, /Parent in the text below. The pop-up
    // starts 10 to the right of the note, level with its top, and measures 200 by 120.
    EXPECT_EQ(note.reference("Popup"), entries[2].as_ref());
    EXPECT_EQ(pdf(Object(popup)), "<</Type /Annot/Subtype /Popup/Rect [130 580 330 700]/Parent " +
                                      pdf(entries[1]) + "/Open false/F 28>>");

    auto page_object = doc.get(page);
    const Object* annots = page_object->as_dict()->get("Annots");
    ASSERT_NE(annots, nullptr);
    // A referenced array has to stay an object of its own. Written into the page instead, it would
    // leave the old object behind unused.
    EXPECT_EQ(annots->is_ref(), referenced);

    // The next comment goes after the pop-up.
    auto next = create::add_annotation(doc, with(Shape::Square{{0, 0, 10, 10}}), {});
    ASSERT_TRUE(next.has_value()) << next.error().message();
    // Pop-ups count in the index, so the entries 0 to 2 are taken and the square gets 3.
    EXPECT_EQ(*next, 3u);
  }
}

TEST(CreateAnnotation, EveryShapeGetsAnAppearance) {
  // Picture isn't in the list, since it draws an object that must already be in the document. The
  // values are chosen to be valid, for example the stamp's box and the three-point outline of the
  // typed signature.
  const std::vector<Shape::Value> shapes = {
      Shape::Note{},
      Shape::Markup{0, {{10, 30, 50, 30, 10, 20, 50, 20}}},
      Shape::Square{{0, 0, 10, 10}},
      Shape::Circle{{0, 0, 10, 10}},
      Shape::Line{t::LineEnding::None, t::LineEnding::OpenArrow, {0, 0}, {50, 50}},
      Shape::FreehandHighlight{{{{1, 1}, {20, 5}, {40, 1}}}},
      Shape::Pencil{{{{1, 1}, {20, 5}}}},
      Shape::TextBox{12, {0, 0, 100, 50}},
      Shape::Typewriter{12, {0, 0, 100, 50}},
      Shape::FillMark{t::FillMark::Check, {0, 0, 12, 12}},
      Shape::InkSignature{{{{1, 1}, {20, 5}, {40, 1}}}},
      Shape::Stamp{t::StampKind::Approved, {0, 0, 124, 30}, std::nullopt},
      Shape::TypedSignature{{0, 0, 100, 30}, {{{1, 1}, {5, 9}, {9, 1}}}},
      Shape::Redact{0, {0, 0, 0}, 0, 0, false, {{10, 30, 50, 30, 10, 20, 50, 20}}, ""},
      Shape::Polygon{false, {{0, 0}, {100, 0}, {50, 50}}},
      Shape::PolyLine{t::LineEnding::None, t::LineEnding::None, {{0, 0}, {100, 0}}},
      Shape::Callout{t::LineEnding::OpenArrow, {100, 100}, {200, 150}, {50, 50}, {0, 0}, 12},
      Shape::Caret{{0, 0, 10, 10}},
      Shape::FileAttachment{t::AttachIcon::Graph, {0, 100}, "a.bin", {0, 1}},
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    auto doc = one_page();
    auto a = with(shapes[i]);
    a.contents = "x";
    auto position = create::add_annotation(doc, a, {});
    ASSERT_TRUE(position.has_value()) << "shape " << shapes[i].index() << ": " << position.error().message();
    // Uses the returned position as an index into the page's list, which checks the position along
    // with the appearance.
    auto ref = lookup::annots(doc, page_ref(doc))[*position].as_ref();
    ASSERT_TRUE(ref.has_value());
    EXPECT_TRUE(lookup::annot_dict(doc, *ref).contains("AP")) << "shape " << shapes[i].index();
  }
}

TEST(CreateAnnotation, SavedFilePassesQpdfCheck) {
  auto doc = one_page();
  auto note = with(Shape::Note{t::NoteIcon::Key, {100, 700}});
  // The accented letter brings a string that isn't ASCII into the saved file.
  note.contents = "caf\u00e9";
  auto attachment = with(Shape::FileAttachment{t::AttachIcon::PushPin, {300, 700}, "data.txt", {'1', '2'}});
  for (const auto& a : {note, attachment, with(Shape::Square{{50, 50, 150, 100}})}) {
    auto added = create::add_annotation(doc, a, {"n", "D:20240101000000Z"});
    ASSERT_TRUE(added.has_value()) << added.error().message();
  }
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value());
  std::string path = ::testing::TempDir() + "create_check.pdf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
  // stream still open would let qpdf read an incomplete file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  std::string command = "qpdf --check '" + path + "' > /dev/null 2>&1";
  // Needs qpdf on the path; if the command can't be found, the shell returns a non-zero status and
  // the test fails. As this is EXPECT and not ASSERT, the file is still removed afterwards.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

TEST(OrientImageStamp, SetsTheMatrixOfAPictureStamp) {
  // The order of the calls fixes the object numbers: the form is 1 and the stamp is 2, as the
  // stamp texts and /Annots below assume.
  auto make = [](const std::string& stamp) {
    PdfBuilder b;
    b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "");  // 1
    b.add(stamp);                                                         // 2
    b.add_page("", 612, 792, "/Annots [2 0 R]");
    return annot_test::open(b);
  };
  const std::string picture = "<< /Type /Annot /Subtype /Stamp /TQPicture 9 0 R /AP << /N 1 0 R >> >>";
  struct Case {
    int rotation;
    const char* matrix;  // nullptr: unchanged
  };
  // The first four numbers are cos, sin, -sin and cos of the angle, so 90 degrees gives 0 1 -1 0.
  // Both 0 and 45 succeed without touching the document; only quarter turns set a matrix.
  for (const auto& c : std::vector<Case>{{90, "[0 1 -1 0 0 0]"},
                                         {180, "[-1 0 0 -1 0 0]"},
                                         {270, "[0 -1 1 0 0 0]"},
                                         {0, nullptr},
                                         {45, nullptr}}) {
    auto doc = make(picture);
    ASSERT_TRUE(create::orient_image_stamp(doc, 0, 0, c.rotation).has_value()) << c.rotation;
    const Object* m = doc.get(1, 0)->as_stream()->dict.get("Matrix");
    if (c.matrix) {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(pdf(*m), c.matrix);
    } else {
      EXPECT_TRUE(doc.modified_objects().empty()) << c.rotation;
    }
  }

  // The two checks for a picture stamp look at /TQPicture and at the subtype. /N may be missing,
  // be a dictionary of states, or lead to something that isn't a stream; in the last case it
  // points at the stamp itself, object 2.
  const std::vector<std::pair<std::string, const char*>> refusals = {
      {"<< /Subtype /Stamp /AP << /N 1 0 R >> >>", "only a picture stamp can be oriented"},
      {"<< /Subtype /Square /TQPicture 9 0 R /AP << /N 1 0 R >> >>", "only a picture stamp can be oriented"},
      {"<< /Subtype /Stamp /TQPicture 9 0 R >>", "the stamp has no normal appearance"},
      {"<< /Subtype /Stamp /TQPicture 9 0 R /AP << /N << /On 1 0 R >> >> >>",
       "the stamp has no normal appearance"},
      {"<< /Subtype /Stamp /TQPicture 9 0 R /AP << /N 2 0 R >> >>",
       "the stamp's normal appearance is not a stream"},
  };
  for (const auto& [stamp, message] : refusals) {
    auto doc = make(stamp);
    auto result = create::orient_image_stamp(doc, 0, 0, 90);
    ASSERT_FALSE(result.has_value()) << stamp;
    EXPECT_EQ(result.error().message(), message);
  }
  auto doc = make(picture);
  // Entry 5 of page 0 is reported as comment 6 on page 1, since messages count from 1.
  EXPECT_EQ(create::orient_image_stamp(doc, 0, 5, 90).error().message(), "there is no comment 6 on page 1");
}

// ---- Rectangles ----

std::string rect_text(const Shape::Value& shape, double width) {
  // Errors and rectangles come back as one string, so the table below needs a single column for
  // both.
  auto r = create::rect_for(Shape{shape}, width);
  if (!r) return r.error().message();
  return pdf(create::num_array(std::array<double, 4>(*r)));
}

TEST(RectFor, RulesPerShape) {
  struct Case {
    Shape::Value shape;
    double width;
    const char* rect;
  };
  using E = t::LineEnding;
  // With an ending the margin fits 7 times the width, counted as at least 1: width 2 gives 14,
  // width 0 gives 7. A plain line gets just the width, and NaN counts as 1. The line to (0.6, 0.6)
  // is only 0.85 long and is refused. Three points in a row make no polygon but do make connected
  // lines. A picture may be 0.5 wide where a square may not, and one infinite point rejects a
  // whole signature.
  const std::vector<Case> cases = {
      {Shape::Note{t::NoteIcon::Note, {0, 0}}, 1, "[0 -20 20 0]"},
      {Shape::Note{t::NoteIcon::Note, {1e7, 0}}, 1, "invalid position"},
      {Shape::FileAttachment{t::AttachIcon::Tag, {0, kNaN}, "a", {}}, 1, "invalid position"},
      {Shape::Markup{0, {{0, 10, 30, 10, 0, 0, 30, 0}, {5, 40, 60, 40, 5, 30, 60, 30}}}, 5, "[0 0 60 40]"},
      {Shape::Markup{0, {}}, 1, "invalid text area (no quadrilaterals)"},
      {Shape::Markup{0, {{0, 10, 30, 10, 0, 0, 30, kNaN}}}, 1, "invalid text area (no quadrilaterals)"},
      {Shape::Square{{100, 100, 50, 50}}, 3, "[50 50 100 100]"},
      {Shape::Square{{0, 0, 0.5, 100}}, 1, "invalid rectangle (too small)"},
      {Shape::Stamp{t::StampKind::Draft, {0, 0, 100, -1e7}, {}}, 1, "invalid rectangle (too small)"},
      {Shape::Picture{false, {0, 0, 0.5, 100}, {}, {}, ""}, 1, "[0 0 0.5 100]"},
      {Shape::Picture{false, {0, 0, 0, 100}, {}, {}, ""}, 1, "invalid rectangle (empty)"},
      {Shape::Caret{{0, 0, 0.9, 5}}, 1, "invalid caret"},
      {Shape::Line{E::None, E::None, {0, 0}, {0.6, 0.6}}, 1, "invalid line (too short)"},
      {Shape::Line{E::None, E::None, {0, 0}, {100, 0}}, 2, "[-2 -2 102 2]"},
      {Shape::Line{E::None, E::OpenArrow, {0, 0}, {100, 0}}, 2, "[-14 -14 114 14]"},
      {Shape::Line{E::None, E::None, {0, 0}, {100, 0}}, kNaN, "[-1 -1 101 1]"},
      {Shape::Pencil{{{}, {}}}, 1, "invalid drawing (no points)"},
      {Shape::Pencil{{{{10, 10}}}}, 0, "[9 9 11 11]"},
      {Shape::InkSignature{{{{10, 10}}, {{kInf, 0}}}}, 0, "invalid drawing (no points)"},
      {Shape::Polygon{false, {{0, 5}, {50, 5}, {100, 5}}}, 1, "invalid polygon (it needs three points)"},
      {Shape::Polygon{false, {{0, 0}, {100, 0}}}, 1, "invalid polygon (it needs three points)"},
      {Shape::PolyLine{E::None, E::None, {{0, 5}, {50, 5}, {100, 5}}}, 0, "[-1 4 101 6]"},
      {Shape::PolyLine{E::None, E::None, {{0, 5}}}, 0, "invalid connected lines (they need two points)"},
      {Shape::PolyLine{E::None, E::None, {{0, 5}, {0.5, 5.5}}}, 0,
       "invalid connected lines (they need two points)"},
      {Shape::PolyLine{E::Circle, E::None, {{0, 0}, {10, 0}}}, 0, "[-7 -7 17 7]"},
      {Shape::Polygon{true, {{0, 0}, {100, 0}, {50, 50}}}, 0, "[-10 -10 110 60]"},
      {Shape::Polygon{true, {{0, 0}, {100, 0}, {50, 50}}}, 2, "[-15.5 -15.5 115.5 65.5]"},
      // Knee and tip inside the box still take the margin 6 + 1 around them.
      {Shape::Callout{E::None, {0, 0}, {100, 50}, {95, 25}, {50, 45}, 12}, 0, "[0 0 102 52]"},
      {Shape::Callout{E::None, {0, 0}, {100, 0.5}, {95, 25}, {50, 45}, 12}, 0, "invalid callout"},
      {Shape::Callout{E::None, {0, 0}, {100, 50}, {95, 25}, {50, kNaN}, 12}, 0, "invalid callout"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rect_text(c.shape, c.width), c.rect) << "shape " << c.shape.index();
  }
}

TEST(InkBounds, TakeInSmoothedCurves) {
  // The curve through these points rises above y = 10 between the middle
  // two: Catmull-Rom control points at 10 + 10/6.
  auto box = create::ink_bounds({{{0, 0}, {10, 10}, {20, 10}, {30, 0}}});
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->x0, 0);
  EXPECT_EQ(box->y0, 0);
  EXPECT_EQ(box->x1, 30);
  // The control point is 10 + (10 - 0) / 6 = 11.67. The box takes in the control points and not
  // just the curve, which itself rises only to 11.25, so it can be slightly too large but doesn't
  // cut the curve off.
  EXPECT_NEAR(box->y1, 10 + 10.0 / 6, 1e-9);
  EXPECT_FALSE(create::ink_bounds({{}, {}}).has_value());

  // NaN is left out one coordinate at a time: (NaN, 9) still raises the top to 9, and (-1, NaN)
  // still moves the left edge to -1.
  auto plain = create::bounds({{{5, 5}}, {{kNaN, 9}, {-1, kNaN}}});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, (Rect{-1, 5, 5, 9}));
  EXPECT_FALSE(create::bounds({}).has_value());
}

// The start of each kind's look, before the caller's values: kind and
// sub-kind as the shapes number them.
TEST(DefaultStyle, EachKindStartsFromItsOwnLook) {
  using quarn_annot::types::Colour;
  using quarn_annot::types::Style;
  using quarn_annot::types::StampKind;
  struct Case {
    std::size_t kind, sub;
    Colour color;
    double width, opacity;
    std::optional<Colour> fill;
  };
  const Colour red{0.89, 0.13, 0.13}, black{0, 0, 0};
  // The stamp rows show that the colour depends on the sub-kind: DynReviewed is green, while its
  // neighbour DynRevised is blue like Draft. The redaction mark is the only row that starts with a
  // fill.
  const Case cases[] = {
      {0, 0, {1, 0.82, 0}, 1, 1, std::nullopt},                                      // sticky note
      {1, 0, {1, 0.94, 0}, 1, 1, std::nullopt},                                      // highlight
      {1, 3, {0.18, 0.62, 0.36}, 1, 1, std::nullopt},                                // squiggly
      {5, 0, {1, 0.94, 0}, 14, 0.35, std::nullopt},                                  // freehand highlight
      {7, 0, black, 0, 1, std::nullopt},                                             // text box
      {9, 0, black, 1.5, 1, std::nullopt},                                           // Fill & Sign mark
      {10, 0, black, 1.5, 1, std::nullopt},                                          // drawn signature
      {12, 0, black, 0, 1, std::nullopt},                                            // picture signature
      {11, std::size_t(StampKind::Draft), {0.1, 0.3, 0.7}, 2, 1, std::nullopt},      // stamp
      {11, std::size_t(StampKind::DynReviewed), {0.13, 0.55, 0.13}, 2, 1, std::nullopt},
      {11, std::size_t(StampKind::DynRevised), {0.1, 0.3, 0.7}, 2, 1, std::nullopt},
      {11, std::size_t(StampKind::Witness), {0.85, 0.35, 0.05}, 2, 1, std::nullopt},
      {14, 0, red, 1, 1, black},                                                     // redaction mark
      {15, 0, red, 2, 1, std::nullopt},                                              // polygon
      {17, 0, black, 1, 1, std::nullopt},                                            // callout
      {19, 0, {0, 0.47, 0.84}, 1, 1, std::nullopt},                                  // file attachment
  };
  for (const auto& c : cases) {
    const Style s = Style::default_for(c.kind, c.sub);
    EXPECT_EQ(s.color, c.color) << c.kind << "/" << c.sub;
    EXPECT_EQ(s.width, c.width) << c.kind;
    EXPECT_EQ(s.opacity, c.opacity) << c.kind;
    EXPECT_EQ(s.fill, c.fill) << c.kind;
    // The optional values must start unset, because a set one counts as the caller's choice; a
    // border colour, for instance, would add an RG operator to a text box's /DA.
    EXPECT_FALSE(s.border_color || s.fill_opacity || s.text_opacity) << c.kind;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
