/*
 * Checks how a field's appearance settings are read into a Look and how a LookPatch is written
 * back. Colours of frame and fill come from /MK, the border from /BS, font and text colour from
 * /DA, with defaults where an entry is absent or unusable. Writing is split the same way: patch_da
 * rewrites the /DA string, while patch_widget_look changes /MK and /BS in the widget and leaves
 * /DA settings alone.
 */
#include "quarn_forms/author/look.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_forms/read.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace quarn_forms::author::look;
using Form = quarn_testkit::FormBuilder;

// at(0) throws when the form has no field, so a broken fixture fails the test instead of reading
// past the end.
Field only_field(const quarn_cos::document::Document& doc) {
  return read::enumerate(doc).value().fields.at(0);
}

TEST(Look, ReadsTheFirstWidget) {
  struct Case {
    std::string entries;
    Look expected;
  };
  const Rgb black{0, 0, 0};
  // In a Look the border colour (/BC) comes first, then the fill (/BG). The count of numbers picks
  // the colour space: 1 is grey, 3 RGB, 4 CMYK, and 0 or 5 give no colour. [/x 0 0.5 1] has three
  // numbers once the name is skipped. An unknown border style such as /Dashed reads as solid, and
  // 1 0 0 0 k turns into RGB 0 1 1.
  const std::vector<Case> cases = {
      {"", {std::nullopt, std::nullopt, 1, BorderStyle::Solid, black, FieldFont::Helvetica}},
      {"/MK << /BG [] /BC [0.5] >>",
       {Rgb{0.5, 0.5, 0.5}, std::nullopt, 1, BorderStyle::Solid, black, FieldFont::Helvetica}},
      {"/MK << /BG [0 0 0 1] /BC [1 2 3 4 5] >>",
       {std::nullopt, black, 1, BorderStyle::Solid, black, FieldFont::Helvetica}},
      {"/MK << /BG [/x 0 0.5 1] >>",
       {std::nullopt, Rgb{0, 0.5, 1}, 1, BorderStyle::Solid, black, FieldFont::Helvetica}},
      {"/BS << /W 0 /S /Dashed >>",
       {std::nullopt, std::nullopt, 0, BorderStyle::Solid, black, FieldFont::Helvetica}},
      {"/BS << /W 2.5 /S /D >>",
       {std::nullopt, std::nullopt, 2.5, BorderStyle::Dashed, black, FieldFont::Helvetica}},
      {"/BS << /S /U >>",
       {std::nullopt, std::nullopt, 1, BorderStyle::Underline, black, FieldFont::Helvetica}},
      {"/DA (/TiRo 9 Tf 0 0 1 rg)",
       {std::nullopt, std::nullopt, 1, BorderStyle::Solid, Rgb{0, 0, 1}, FieldFont::TimesRoman}},
      {"/DA (/Courier 9 Tf 1 0 0 0 k)",
       {std::nullopt, std::nullopt, 1, BorderStyle::Solid, Rgb{0, 1, 1}, FieldFont::Courier}},
      {"/DA (/Times-Roman 9 Tf .5 g)",
       {std::nullopt, std::nullopt, 1, BorderStyle::Solid, Rgb{0.5, 0.5, 0.5}, FieldFont::TimesRoman}},
  };
  for (const auto& c : cases) {
    Form form;
    form.raw("/T (f) /FT /Tx " + c.entries);
    auto doc = form.open();
    EXPECT_EQ(look(doc, only_field(doc)), c.expected) << c.entries;
  }
}

TEST(Look, ColourArraysCountOnlyTheirDirectNumbers) {
  Form form;
  auto grey = form.pdf.add("0.5");
  // The reference is skipped, so the three numbers after it are RGB, not
  // the four of a CMYK colour.
  form.raw("/T (f) /FT /Tx /MK << /BG [" + Form::ref(grey) + " 0 0 1] >>");
  auto doc = form.open();
  EXPECT_EQ(look(doc, only_field(doc)).fill_color, (Rgb{0, 0, 1}));
}

TEST(Look, FieldWithoutWidgetsUsesItsDefaultAppearance) {
  auto doc = quarn_cos::document::Document::new_empty();
  Field field;
  field.da = "";
  // With no widget to read and an empty /DA, the result equals a default-constructed Look.
  EXPECT_EQ(look(doc, field), Look{});
  field.da = "/Cour 10 Tf 1 0 0 rg";
  auto l = look(doc, field);
  EXPECT_EQ(l.font, FieldFont::Courier);
  EXPECT_EQ(l.text_color, (Rgb{1, 0, 0}));
}

TEST(Look, CheckStyleFromTheMarkCharacter) {
  struct Case {
    std::string entries;
    CheckStyle expected;
  };
  // Only a single mark character counts: (88) is treated like a missing /CA and gives the default.
  // That default depends on the /Ff flag: a check without it, a circle with 32768 set.
  const std::vector<Case> cases = {
      {"/FT /Btn /MK << /CA (8) >>", CheckStyle::Cross},
      {"/FT /Btn /MK << /CA (H) >>", CheckStyle::Star},
      {"/FT /Btn /MK << /CA (88) >>", CheckStyle::Check},
      {"/FT /Btn", CheckStyle::Check},
      {"/FT /Btn /Ff 32768 /MK << /CA (88) >>", CheckStyle::Circle},
      {"/FT /Btn /Ff 32768 /MK << /CA (n) >>", CheckStyle::Square},
  };
  for (const auto& c : cases) {
    Form form;
    form.raw("/T (c) " + c.entries);
    auto doc = form.open();
    EXPECT_EQ(check_style(doc, only_field(doc)), c.expected) << c.entries;
  }
}

TEST(Look, PatchDefaultAppearance) {
  struct Case {
    std::string da;
    std::optional<double> size;
    LookPatch patch;
    std::string expected;
  };
  LookPatch red;
  red.text_color = Rgb{1, 0, 0};
  LookPatch courier;
  courier.font = FieldFont::Courier;
  LookPatch blue;
  blue.text_color = Rgb{0, 0, 1};
  // Sizes are capped at 300, and 0.0004 comes out as 0. A missing operator is appended, a new font
  // getting size 0. An empty patch returns the string untouched, double spaces included. Only the
  // fill colour is replaced: in the last row rg changes and the stroke colour RG stays.
  const std::vector<Case> cases = {
      {"/Helv 12 Tf 0 g", 10, {}, "/Helv 10 Tf 0 g"},
      {"/Helv 12 Tf 0 g", std::nullopt, red, "/Helv 12 Tf 1 0 0 rg"},
      {"0 g", std::nullopt, courier, "0 g /Cour 0 Tf"},
      {"", std::nullopt, blue, "0 0 1 rg"},
      {"/Helv 12 Tf 0 g", 500, {}, "/Helv 300 Tf 0 g"},
      {"/Helv 12 Tf 0 g", 0.0004, {}, "/Helv 0 Tf 0 g"},
      {"/Helv  12 Tf   0 g", std::nullopt, {}, "/Helv  12 Tf   0 g"},
      {"0.2 0.3 0.4 rg /F1 8 Tf 1 0 0 RG", std::nullopt, red, "1 0 0 rg /F1 8 Tf 1 0 0 RG"},
  };
  for (const auto& c : cases) EXPECT_EQ(patch_da(c.da, c.size, c.patch), c.expected) << c.da;
  EXPECT_EQ(da_string(FieldFont::TimesRoman, 12, {0, 0, 0}), "/TiRo 12 Tf 0 0 0 rg");
  // A new string caps the size at 100, not at the 300 that patch_da allows.
  EXPECT_EQ(da_string(FieldFont::Helvetica, 500, {1, 0.5, 0.25}), "/Helv 100 Tf 1 0.5 0.25 rg");
}

TEST(Look, PatchWidgetWritesIntoTheWidget) {
  Form form;
  auto mk = form.pdf.add("<< /BC [0] /CA (4) >>");
  auto dashed = form.raw("/T (a) /FT /Tx /MK " + Form::ref(mk) + " /BS << /D [2 1] >>");
  // Shares the appearance characteristics of the first widget.
  form.raw("/T (c) /FT /Tx /MK " + Form::ref(mk));
  auto plain = form.raw("/T (b) /FT /Tx");
  auto doc = form.open();

  LookPatch patch;
  patch.fill_color = Rgb{1, 1, 0};
  patch.border_color = Remove{};
  patch.border_width = 2;
  patch.border_style = BorderStyle::Dashed;
  ASSERT_TRUE(patch_widget_look(doc, {dashed, 0}, patch));
  auto widget_object = doc.get({dashed, 0});
  auto widget = widget_object->as_dict();
  // as_dict gives null for a reference, so this also tells an inline /MK from one still pointing
  // at the shared object.
  auto mk_dict = widget->get("MK")->as_dict();
  ASSERT_TRUE(mk_dict) << "the widget gets its own copy of a shared /MK";
  EXPECT_FALSE(mk_dict->contains("BC"));
  EXPECT_TRUE(mk_dict->contains("BG"));
  EXPECT_TRUE(mk_dict->contains("CA"));
  auto shared = doc.get({mk, 0});
  EXPECT_EQ(quarn_testkit::compact_text(*shared), "<</BC[0]/CA(4)>>") << "the other widget keeps its look";
  auto bs = widget->get("BS")->as_dict();
  // The widget's own dash pattern [2 1] survives, although the patch sets the dashed style.
  EXPECT_EQ(*bs->get("D"), quarn_cos::object::Object(quarn_cos::object::Array{2, 1}));

  patch.border_color = Rgb{0, 0, 1};
  // This widget starts without /MK and /BS, so both are created, and the dashed style brings a /D
  // of its own.
  ASSERT_TRUE(patch_widget_look(doc, {plain, 0}, patch));
  widget_object = doc.get({plain, 0});
  widget = widget_object->as_dict();
  std::vector<std::string> mk_keys, bs_keys;
  for (const auto& [k, v] : *widget->get("MK")->as_dict()) mk_keys.push_back(k);
  for (const auto& [k, v] : *widget->get("BS")->as_dict()) bs_keys.push_back(k);
  EXPECT_EQ(mk_keys, (std::vector<std::string>{"BC", "BG"}));
  EXPECT_EQ(bs_keys, (std::vector<std::string>{"W", "S", "D"}));
  // Fields come in the order of the raw calls, a, c, b, so index 2 is the widget just patched.
  EXPECT_EQ(look(doc, read::enumerate(doc).value().fields.at(2)).border_style, BorderStyle::Dashed);
}

TEST(Look, PatchWidgetRefusals) {
  Form form;
  auto text_only = form.raw("/T (a) /FT /Tx");
  auto not_dict = form.pdf.add("[1 2 3]");
  auto doc = form.open();

  LookPatch colour_only;
  colour_only.text_color = Rgb{1, 0, 0};
  colour_only.font = FieldFont::Courier;
  ASSERT_TRUE(patch_widget_look(doc, {text_only, 0}, colour_only));
  EXPECT_FALSE(doc.is_edited(text_only)) << "text colour and font live in /DA, not in the widget";

  LookPatch width;
  width.border_width = 1;
  auto r = patch_widget_look(doc, {not_dict, 0}, width);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the widget is not a dictionary");

  // There is no object 9999. That failure comes from the document layer and has kind Cos, unlike
  // the bad value below, which is Invalid.
  r = patch_widget_look(doc, {9999, 0}, width);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), FormError::Kind::Cos);

  // NaN has to be refused before anything is written. The last check can show this because no
  // earlier call in this test has edited text_only.
  width.border_width = std::nan("");
  r = patch_widget_look(doc, {text_only, 0}, width);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), FormError::Kind::Invalid);
  EXPECT_FALSE(doc.is_edited(text_only));
}

TEST(Look, FrameColorTextTakesRgbArraysOnly) {
  using quarn_cos::object::Array;
  using quarn_cos::object::Object;
  quarn_cos::object::Dict mk;
  mk.set("BG", Object(Array{Object(1), Object::real(0.5), Object(0)}));
  mk.set("BC", Object(Array{Object::real(0.5)}));
  mk.set("K", Object(Array{Object(0), Object(0), Object(0), Object(1)}));
  mk.set("R", Object(quarn_cos::object::ObjRef{2, 0}));
  // The numbers are written as plain text separated by spaces, 1 0.5 0. Grey (BC), four numbers
  // (K), a reference (R) and a missing key all give nothing; the function gets no document with
  // which to follow R.
  EXPECT_EQ(frame_color_text(mk, "BG"), std::optional<std::string>("1 0.5 0"));
  for (std::string_view key : {"BC", "K", "R", "none"}) EXPECT_FALSE(frame_color_text(mk, key)) << key;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
