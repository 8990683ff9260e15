/*
 * Builds small forms, opens them as documents, redraws their fields or calls the drawing functions
 * directly, and compares the resulting dictionaries and content streams as text. Redrawing changes
 * the document in place, so a test reads the widget's dictionary again after a call instead of
 * holding an old copy. The helpers near the top do this reading by object number or from the
 * enumerated form, and turn a missing entry into "(none)", so absence is checked by the same
 * string comparison as a value.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_forms/appearances.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::author::look;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using quarn_testkit::compact_text;
using Form = quarn_testkit::FormBuilder;

// A copy of the object's dictionary; read it within one expression or keep
// the pointer.
std::shared_ptr<const Dict> dict_at(const Document& doc, std::uint32_t num) {
  // Generation 0 is assumed. An object that is neither a dictionary nor a stream gives an empty
  // dictionary, so a lookup on it finds nothing instead of following a null pointer.
  auto o = doc.get(ObjRef{num, 0});
  return std::make_shared<const Dict>(o->dict_or_stream_dict() ? *o->dict_or_stream_dict() : Dict());
}

// An entry of a stream's dictionary as compact text.
std::string stream_entry(const Stream& stream, std::string_view key) {
  const Object* v = stream.dict.get(key);
  return v ? compact_text(*v) : std::string("(none)");
}

// The local d has to outlive v, which points into the copied dictionary. An object without a
// dictionary and a dictionary without the key both give "(none)".
std::string entry(const Document& doc, std::uint32_t num, std::string_view key) {
  auto d = dict_at(doc, num);
  const Object* v = d->get(key);
  return v ? compact_text(*v) : std::string("(none)");
}

std::string decoded(const Stream& stream) {
  auto bytes = stream.decoded().value();
  return std::string(bytes.begin(), bytes.end());
}

// Both AP and N are resolved because either may be a reference. The widget must already have been
// drawn and N must be a single stream, so this doesn't suit check boxes, whose N is a dictionary
// of states. The stream is returned by value and doesn't depend on the temporaries.
Stream normal_stream(const Document& doc, std::uint32_t widget) {
  auto ap = doc.resolve(*dict_at(doc, widget)->get("AP"));
  return *doc.resolve(*ap->as_dict()->get("N"))->as_stream();
}

quarn_forms::Widget widget_of(const Document& doc, std::size_t field = 0) {
  return quarn_forms::read::enumerate(doc).value().fields.at(field).widgets.at(0);
}

// A document with no form dictionary and a form without the key both read as "(none)".
std::string form_entry(const Document& doc, std::string_view key) {
  auto form = quarn_forms::read::acroform(doc);
  const Object* v = form ? form->get(key) : nullptr;
  return v ? compact_text(*v) : std::string("(none)");
}

// Field b has no appearance to take a state name from and gets Yes, while a keeps its own name On.
// The keys are compared as a vector, so their order counts too: the on state comes before Off.
// Redrawing adds no AS to a.
TEST(RedrawWidgets, GivesCheckBoxesFreshStates) {
  Form form;
  auto on = form.check("a", "On", "On");
  auto bare = form.raw("/T (b) /FT /Btn");
  auto doc = form.open();
  ASSERT_TRUE(redraw_field(doc, "a"));
  ASSERT_TRUE(redraw_field(doc, "b"));
  auto states = [&](std::uint32_t w) {
    auto ap = doc.resolve(*dict_at(doc, w)->get("AP"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : *ap->as_dict()->get("N")->as_dict()) keys.push_back(k);
    return keys;
  };
  EXPECT_EQ(states(on), (std::vector<std::string>{"On", "Off"}));
  EXPECT_EQ(states(bare), (std::vector<std::string>{"Yes", "Off"}));
  EXPECT_EQ(entry(doc, on, "AS"), "(none)");
}

// Text that can't be drawn is recorded on the widget, and that record goes away once a later
// redraw succeeds. NeedAppearances behaves differently: once set it stays, and with PDF/A metadata
// it isn't set at all.
TEST(RedrawWidgets, KeepsTheUndrawnMarkInStepAndAsksViewersOnce) {
  for (bool pdfa : {false, true}) {
    Form form;
    auto t = form.text("t", "\xe4\xb8\xad");  // a character Helvetica can't draw
    if (pdfa) {
      auto m = form.pdf.add_stream("/Type /Metadata /Subtype /XML", "<pdfaid:part>2</pdfaid:part>");
      form.pdf.add_catalog_entry("/Metadata " + Form::ref(m));
    }
    auto doc = form.open();
    ASSERT_TRUE(redraw_field(doc, "t"));
    // The mark holds the text as UTF-16BE after a byte order mark: the three UTF-8 bytes are
    // U+4E2D, giving FEFF then 4E2D.
    EXPECT_EQ(entry(doc, t, "TQUndrawn"), "<FEFF4E2D>") << pdfa;
    EXPECT_EQ(form_entry(doc, "NeedAppearances"), pdfa ? "(none)" : "true");

    // V is written straight into the dictionary, so the mark from the first redraw is still there
    // until the next one.
    doc.update_dict(t, 0, [](Dict& d) { d.set("V", Object(quarn_cos::object::PdfString::text("ok"))); }).value();
    ASSERT_TRUE(redraw_field(doc, "t"));
    EXPECT_EQ(entry(doc, t, "TQUndrawn"), "(none)");
    EXPECT_EQ(form_entry(doc, "NeedAppearances"), pdfa ? "(none)" : "true");
  }
}

// Widget positions count from zero, so 1 is just past this field's single widget. That call
// succeeds without drawing, and position 0 then shows that the same field can be drawn.
TEST(RedrawWidgets, APositionPastTheEndChangesNothing) {
  Form form;
  auto t = form.text("t", "v");
  auto doc = form.open();
  ASSERT_TRUE(redraw_widgets(doc, "t", 1));
  EXPECT_EQ(entry(doc, t, "AP"), "(none)");
  EXPECT_TRUE(redraw_widgets(doc, "t", 0));
  EXPECT_NE(entry(doc, t, "AP"), "(none)");
}

TEST(RedrawWidgets, NamesAMissingField) {
  Form form;
  form.text("t", "v");
  auto doc = form.open();
  auto failed = redraw_field(doc, "nope");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "there is no field named \"nope\"");
}

// For the 100 by 20 rectangle, the fill covers the full box, while the 1 point border is inset by
// half its width: it starts at 0.5 and measures 99 by 19, so the stroke stays inside. A one-number
// BG is skipped without losing the border, and an MK given as a reference yields no content.
TEST(FrameOnly, DrawsDirectRgbColoursOnly) {
  struct Case {
    std::string mk;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/MK << /BG [1 1 0] /BC [0 0 1] >>", "1 1 0 rg 0 0 100.000 20.000 re f\n0 0 1 RG 1 w 0.5 0.5 99.000 19.000 re S\n"},
      {"/MK << /BG [0.5] /BC [0 0 1] >>", "0 0 1 RG 1 w 0.5 0.5 99.000 19.000 re S\n"},
      {"/MK 1 0 R", ""},
  };
  for (const auto& c : cases) {
    Form form;
    form.pdf.add("<< /BG [1 1 0] /BC [0 0 1] >>");
    auto s = form.raw("/T (s) /FT /Sig /Rect [0 0 100 20] " + c.mk);
    auto doc = form.open();
    EXPECT_EQ(frame_only(doc, widget_of(doc)).content, c.expected) << c.mk;
    // Redrawing the signature field must produce the same content as calling frame_only directly.
    ASSERT_TRUE(redraw_field(doc, "s"));
    EXPECT_EQ(decoded(normal_stream(doc, s)), c.expected) << c.mk;
  }
}

// The icon is fitted inside a 1 point margin: 52 by 27 leaves 50 by 25, and a 100 by 50 icon needs
// a scale of 0.5 in both directions, placed at 1, 1. The icon is expected in all three cases; the
// caption is left out just for TP 1.
TEST(ButtonAppearance, PlacesTheIconThenTheCaption) {
  struct Case {
    std::string tp;
    bool caption;
  };
  for (const auto& c : std::vector<Case>{{"/TP 1", false}, {"/TP 0", true}, {"", true}}) {
    Form form;
    auto icon = form.pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "");
    form.raw("/T (b) /FT /Btn /Ff 65536 /Rect [0 0 52 27] /MK << /BG [1 1 1] /CA (Go) /I " + Form::ref(icon) + " " +
             c.tp + " >>");
    auto doc = form.open();
    auto drawn = button_appearance(doc, widget_of(doc), "/Helv 0 Tf 0 g");
    const std::string text = decoded(drawn.stream);
    const auto frame = text.find("re f\n");
    const auto placed = text.find("q 0.500000 0 0 0.500000 1.000 1.000 cm /Icon Do Q\n");
    // Both positions must be found before they are compared, since npos is the largest value and a
    // missing icon would pass the order check.
    ASSERT_NE(frame, std::string::npos) << text;
    ASSERT_NE(placed, std::string::npos) << text;
    EXPECT_LT(frame, placed);
    const auto caption = text.find("(Go) Tj");
    EXPECT_EQ(caption != std::string::npos, c.caption) << c.tp;
    if (c.caption) {
      EXPECT_LT(placed, caption);
    }
    const Object* resources = drawn.stream.dict.get("Resources");
    EXPECT_EQ(compact_text(*resources->as_dict()->get("XObject")),
              "<</Icon " + Form::ref(icon) + ">>");
  }
}

// A box of zero width can't be scaled, three numbers don't make a box, and 1e400 is beyond the
// range of a double. The icon must also stay out of Resources, which keeps just an empty Font
// dictionary.
TEST(ButtonAppearance, UnusableIconsDrawNothing) {
  for (std::string bbox : {"[0 0 0 50]", "[0 0 100]", "[0 0 1e400 50]"}) {
    Form form;
    auto icon = form.pdf.add_stream("/Subtype /Form /BBox " + bbox, "");
    form.raw("/T (b) /FT /Btn /Ff 65536 /MK << /TP 1 /I " + Form::ref(icon) + " >>");
    auto doc = form.open();
    auto drawn = button_appearance(doc, widget_of(doc), "");
    EXPECT_EQ(decoded(drawn.stream), "") << bbox;
    EXPECT_EQ(stream_entry(drawn.stream, "Resources"), "<</Font<<>>>>") << bbox;
  }
}

TEST(SetButtonIcon, MakesTheImageEveryWidgetsIcon) {
  Form form;
  auto image = form.pdf.add_stream("/Type /XObject /Subtype /Image /Width 120 /Height 80", "");
  // The parent's number is reserved first because the widgets and the parent refer to each other.
  auto parent = form.pdf.reserve();
  auto a = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 52 27] /Parent " + Form::ref(parent) + " >>");
  auto b = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 52 27] /MK << /TP 2 >> /Parent " +
                        Form::ref(parent) + " >>");
  form.pdf.set(parent, "<< /T (p) /FT /Btn /Ff 65536 /Kids [" + Form::ref(a) + " " + Form::ref(b) + "] >>");
  form.fields.push_back(parent);
  form.annots = {a, b};
  auto doc = form.open();
  // The image is wrapped in a form XObject whose box is the given size and whose matrix stretches
  // the unit square to 120 by 80. Widget a has no TP and gets 1; b keeps its own 2.
  ASSERT_TRUE(set_button_icon(doc, "p", {image, 0}, 120, 80));

  auto widget_a = dict_at(doc, a);
  auto mk_a = widget_a->get("MK")->as_dict();
  ASSERT_TRUE(mk_a);
  EXPECT_EQ(compact_text(*mk_a->get("TP")), "1");
  auto icon = doc.get(*mk_a->get("I")->as_ref());
  EXPECT_EQ(compact_text(*icon->as_stream()->dict.get("BBox")), "[0 0 120 80]");
  EXPECT_EQ(decoded(*icon->as_stream()), "q 120 0 0 80 0 0 cm /Im0 Do Q");
  EXPECT_EQ(compact_text(*dict_at(doc, b)->get("MK")->as_dict()->get("TP")), "2");
  EXPECT_NE(decoded(normal_stream(doc, a)).find("/Icon Do"), std::string::npos);

  // Setting an icon again replaces the first one. A width of 0 is raised to 1, so the box doesn't
  // collapse.
  ASSERT_TRUE(set_button_icon(doc, "p", {image, 0}, 0, 80));
  auto narrow = doc.get(*dict_at(doc, a)->get("MK")->as_dict()->get("I")->as_ref());
  EXPECT_EQ(compact_text(*narrow->as_stream()->dict.get("BBox")), "[0 0 1 80]");
}

TEST(SetButtonIcon, RefusesOtherKinds) {
  Form form;
  form.check("Agree", "Yes", "");
  auto doc = form.open();
  auto failed = set_button_icon(doc, "Agree", {1, 0}, 10, 10);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Agree is not a button or image field");
}

// A quarter turn swaps the sides, and the matrix moves the result back to the origin. At 270
// degrees a 30 by 10 widget is drawn as 10 by 30, and the matrix sends (x, y) to (y, 10 - x), so
// the corner (10, 30) lands on (30, 0). An unturned box has no matrix, and an empty rectangle
// becomes 1 by 1.
TEST(FormBox, TurnsWithTheWidget) {
  EXPECT_EQ(form_box({0, 0, 30, 10}, 270), (FormBox{10, 30, std::array<double, 6>{0, -1, 1, 0, 0, 10}}));
  EXPECT_EQ(form_box({0, 0, 20, 10}, 90), (FormBox{10, 20, std::array<double, 6>{0, 1, -1, 0, 20, 0}}));
  EXPECT_EQ(form_box({0, 0, 20, 10}, 180), (FormBox{20, 10, std::array<double, 6>{-1, 0, 0, -1, 20, 10}}));
  EXPECT_EQ(form_box({5, 5, 5, 5}, 0), (FormBox{1, 1, std::nullopt}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
