/*
 * Compares the content streams that field_appearance_fit and button_caption generate with worked
 * examples, down to operators and coordinates. OneField builds a document with one field and runs
 * the fit on its first widget; content_of decodes the resulting stream, and stream_of adds the
 * fixed frame of operators around an expected body. Where only the shown text matters, runs_of
 * reduces the content to its text operators. Later tests cover the overflow report, the change to
 * Helvetica and the objects an appearance depends on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_cos/holding.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace quarn_forms::appearance;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using Form = quarn_testkit::FormBuilder;

// Each part gets its own newline, the last one included, so blocks can be joined directly and
// searched for as whole lines.
std::string lines(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p + "\n";
  return out;
}

// The stream is stored with a /Filter, so its raw bytes can't be compared; the text has to be
// decoded first.
std::string content_of(const FittedAppearance& fitted) {
  auto bytes = fitted.stream.decoded().value();
  return std::string(bytes.begin(), bytes.end());
}

// One field in a document; `form_entries` go into the form dictionary.
struct OneField {
  // The document is built in the initializer list, before the body enumerates it, so the field
  // always comes from the document that fit later passes along with it.
  explicit OneField(const std::string& entries, const std::string& form_entries = {})
      : document(make(entries, form_entries)) {
    field = read::enumerate(document).value().fields.at(0);
  }
  static quarn_cos::document::Document make(const std::string& entries, const std::string& form_entries) {
    Form form;
    form.raw("/T (f) " + entries);
    return form.open(form_entries);
  }
  FittedAppearance fit(const std::vector<std::string>& values, bool formatted = false) const {
    return field_appearance_fit(document, field, field.widgets.at(0), values, formatted);
  }
  quarn_cos::document::Document document;
  Field field;
};

// The body starts right after q, because borders and backgrounds are painted before BT; whoever
// calls this supplies the clip and the BT line as part of the body.
std::string stream_of(const std::string& body) {
  return lines({"/Tx BMC", "q"}) + body + lines({"ET", "Q", "EMC"});
}

// The baseline centres Helvetica's ascent of 0.718 and descent of 0.207 in the box: 10 - 12 *
// (0.718 - 0.207) / 2 = 6.934. Text starts at x 2, the padding.
TEST(AppearanceWidget, SingleLineWorkedExamples) {
  OneField fixed("/FT /Tx /Rect [0 0 200 20] /DA (/Helv 12 Tf 0 g)");
  auto fitted = fixed.fit({"Hello"});
  EXPECT_EQ(
      content_of(fitted),
      stream_of(lines({"0 0 200 20 re W n", "BT", "/Helv 12 Tf", "0 g", "1 0 0 1 2 6.934 Tm (Hello) Tj"})));
  EXPECT_FALSE(fitted.missing);
  EXPECT_FALSE(fitted.overflow);

  // A size of 0 asks for an automatic one. The box leaves 20 - 4 = 16 points of height, and 16 /
  // 1.15 = 13.913.
  OneField automatic("/FT /Tx /Rect [0 0 100 20] /DA (/Helv 0 Tf 0 g)");
  EXPECT_EQ(content_of(automatic.fit({"Hello"})),
            stream_of(lines(
                {"0 0 100 20 re W n", "BT", "/Helv 13.913 Tf", "0 g", "1 0 0 1 2 6.445 Tm (Hello) Tj"})));
}

// With /R 90 the 200 by 20 widget is laid out as 20 by 200, and /BBox has to agree with the clip
// in the content. The form has no /DR, so the name Helv from /DA is bound to the built-in
// Helvetica dictionary. The key order is part of the expectation.
TEST(AppearanceWidget, TheStreamDictionary) {
  OneField f("/FT /Tx /Rect [0 0 200 20] /DA (/Helv 12 Tf 0 g) /MK << /R 90 >>");
  auto fitted = f.fit({"x"});
  const Dict& d = fitted.stream.dict;
  std::vector<std::string> keys;
  for (const auto& [key, value] : d) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "BBox", "Matrix", "Resources", "Filter"}));
  EXPECT_EQ(*d.get("BBox"),
            Object(quarn_cos::object::Array{Object(0.0), Object(0.0), Object(20.0), Object(200.0)}));
  Dict fonts;
  fonts.set("Helv", Object(helvetica()));
  Dict resources;
  resources.set("Font", Object(fonts));
  EXPECT_EQ(*d.get("Resources"), Object(resources));
  // The text is laid out across the turned box: 20 wide, 200 high.
  EXPECT_NE(content_of(fitted).find("0 0 20 200 re W n"), std::string::npos);
}

// The first baseline lies 10.5 points below the top edge at 50, and the second a line step lower:
// 1.15 * 10 = 11.5, so 39.5 becomes 28.
TEST(AppearanceWidget, MultiLineWorkedExample) {
  OneField f("/FT /Tx /Ff 4096 /Rect [0 0 200 50] /DA (/Helv 10 Tf 0 g)");
  const std::string content = content_of(f.fit({"Line one\nLine two"}));
  EXPECT_NE(content.find(lines({"1 0 0 1 2 39.5 Tm (Line one) Tj", "1 0 0 1 2 28 Tm (Line two) Tj"})),
            std::string::npos)
      << content;
}

// Five cells share 100 points, so the dividers stand at 20, 40, 60 and 80 and run from 1 to 19,
// between the borders. The border rectangle is inset by half its line width, which keeps the
// stroke inside the box. A digit is 0.556 * 12 = 6.672 wide, so centring it in a 20 point cell
// starts it at (20 - 6.672) / 2 = 6.664, and each further digit adds 20.
TEST(AppearanceWidget, CombWorkedExample) {
  OneField f("/FT /Tx /Ff 16777216 /MaxLen 5 /Rect [0 0 100 20] /MK << /BC [0] >> /DA (/Helv 0 Tf 0 g)");
  EXPECT_EQ(content_of(f.fit({"12345"})), stream_of(lines({"0 G",
                                                           "1 w",
                                                           "0.5 0.5 99 19 re S",
                                                           "[] 0 d",
                                                           "0 G",
                                                           "1 w",
                                                           "20 1 m 20 19 l",
                                                           "40 1 m 40 19 l",
                                                           "60 1 m 60 19 l",
                                                           "80 1 m 80 19 l",
                                                           "S",
                                                           "1 1 98 18 re W n",
                                                           "BT",
                                                           "/Helv 12 Tf",
                                                           "0 g",
                                                           "1 0 0 1 6.664 6.934 Tm (1) Tj",
                                                           "1 0 0 1 26.664 6.934 Tm (2) Tj",
                                                           "1 0 0 1 46.664 6.934 Tm (3) Tj",
                                                           "1 0 0 1 66.664 6.934 Tm (4) Tj",
                                                           "1 0 0 1 86.664 6.934 Tm (5) Tj"})));
}

// The value b is an export value; it selects the second row, which shows Beta. Rows are 11.5 high
// and start 2 points below the top, so the second one reaches down to 60 - 2 - 23 = 35. The
// highlight is painted ahead of the text, as it would cover the letters otherwise.
TEST(AppearanceWidget, ListBoxWorkedExample) {
  OneField f(
      "/FT /Ch /Rect [0 0 100 60] /DA (/Helv 10 Tf 0 g) /Opt [[(a) (Alpha)] [(b) (Beta)] [(c) (Gamma)]]");
  EXPECT_EQ(content_of(f.fit({"b"})),
            stream_of(lines({"0.6 0.75 0.86 rg", "0 35 100 11.5 re f", "0 0 100 60 re W n", "BT",
                             "/Helv 10 Tf", "0 g", "1 0 0 1 2 49 Tm (Alpha) Tj",
                             "1 0 0 1 2 37.5 Tm (Beta) Tj", "1 0 0 1 2 26 Tm (Gamma) Tj"})));
}

// The last argument is the size used when /DA gives 0. OK is 1.445 * 9.6 = 13.872 wide, so it
// starts at (60 - 13.872) / 2 = 23.064. Captions print a fixed number of decimals, unlike the
// trimmed numbers in field content.
TEST(AppearanceWidget, ButtonCaptionWorkedExample) {
  Form form;
  auto doc = form.open();
  auto caption = button_caption(doc, "/Helv 0 Tf 0 g", "OK", 60, 20, 9.6);
  EXPECT_EQ(caption.ops, "BT /Helv 9.60 Tf 0 g 1 0 0 1 23.064 6.640 Tm (OK) Tj ET\n");
  EXPECT_EQ(caption.font, "Helv");
  EXPECT_EQ(caption.font_object, Object(helvetica()));
  EXPECT_FALSE(caption.missing);
  // A caption of zero width starts at 60 / 2, which shows that the empty string goes through the
  // same centring.
  EXPECT_NE(button_caption(doc, "/Helv 10 Tf 0 g", "", 60, 20, 9.6).ops.find(" 30.000 "), std::string::npos)
      << "an empty caption stands at the middle";
}

// The text runs of an appearance, one a line.
std::vector<std::string> runs_of(const FittedAppearance& fitted) {
  std::vector<std::string> out;
  const std::string content = content_of(fitted);
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find('\n', start);
    std::string line = content.substr(start, end - start);
    // Skipping past the Tm operator drops the coordinates, so the cases compare the string and its
    // Tj alone.
    if (line.ends_with(" Tj")) out.push_back(line.substr(line.find(" Tm ") + 4));
    start = end + 1;
  }
  return out;
}

// A text field without a value still draws one empty run, and line breaks in a single-line field
// turn into spaces. Comb text stops after /MaxLen characters; without /MaxLen, or together with
// multiline, the field is drawn as ordinary text. A combo box shows the label of an export value,
// the value itself when no option matches, and several labels joined by a comma and a space. /TI
// skips rows of a list, so a start beyond the last option draws nothing.
TEST(AppearanceWidget, WhatIsDrawn) {
  struct Case {
    std::string entries;
    std::vector<std::string> values;
    std::vector<std::string> runs;
  };
  const std::string list = "/FT /Ch /Rect [0 0 100 60] /DA (/Helv 10 Tf 0 g) /Opt [(a) (b) (c) (d)] ";
  const std::vector<Case> cases = {
      {"/FT /Tx /DA (/Helv 10 Tf 0 g)", {}, {"() Tj"}},
      {"/FT /Tx /DA (/Helv 10 Tf 0 g)", {"one\ntwo\rthree"}, {"(one two three) Tj"}},
      {"/FT /Tx /Ff 8192 /DA (/Helv 10 Tf 0 g)", {"secret"}, {"(******) Tj"}},
      {"/FT /Tx /Ff 16777216 /MaxLen 5", {"1234567"}, {"(1) Tj", "(2) Tj", "(3) Tj", "(4) Tj", "(5) Tj"}},
      {"/FT /Tx /Ff 16781312 /MaxLen 5 /DA (/Helv 10 Tf 0 g)", {"12 34"}, {"(12 34) Tj"}},
      {"/FT /Tx /Ff 16777216 /DA (/Helv 10 Tf 0 g)", {"12 34"}, {"(12 34) Tj"}},
      {"/FT /Ch /Ff 131072 /Opt [[(a) (Alpha)] [(b) (Beta)]]", {"b"}, {"(Beta) Tj"}},
      {"/FT /Ch /Ff 131072 /Opt [[(a) (Alpha)] [(b) (Beta)]]", {"z"}, {"(z) Tj"}},
      {"/FT /Ch /Ff 131072 /Opt [[(a) (Alpha)] [(b) (Beta)]]", {"a", "b"}, {"(Alpha, Beta) Tj"}},
      {list + "/TI 2", {}, {"(c) Tj", "(d) Tj"}},
      {list + "/TI 10", {}, {}},
      {"/FT /Tx /DA (/Helv 10 Tf 0 g)", {"a\u4E2Db"}, {"(a?b) Tj"}},
  };
  for (const auto& c : cases) {
    OneField f(c.entries);
    EXPECT_EQ(runs_of(f.fit(c.values)), c.runs) << c.entries;
  }
}

// Dividers are drawn between cells only, so a single cell has none, and above 500 cells they are
// left out while the text is still drawn.
TEST(AppearanceWidget, CombDividers) {
  const std::string entries = "/FT /Tx /Ff 16777216 /Rect [0 0 100 20] /MK << /BC [0] >> /MaxLen ";
  OneField one(entries + "1");
  EXPECT_EQ(content_of(one.fit({"1"})).find(" l\n"), std::string::npos) << "one cell has no dividers";
  OneField many(entries + "501");
  auto content = content_of(many.fit({"1"}));
  // The border's own stroke is followed by a dash reset, so an S directly before the clip
  // rectangle can only be the one that ends the dividers.
  EXPECT_EQ(content.find("S\n1 1 98"), std::string::npos) << "no dividers past 500 cells";
  EXPECT_EQ(runs_of(many.fit({"1"})).size(), 1u);
}

// With /TI 2 the view starts at c. Selecting a must not paint a bar above the box, whereas d is in
// view and gets one.
TEST(AppearanceWidget, SelectedRowsOutOfViewAreNotHighlighted) {
  OneField f("/FT /Ch /Rect [0 0 100 60] /DA (/Helv 10 Tf 0 g) /Opt [(a) (b) (c) (d)] /TI 2");
  EXPECT_EQ(content_of(f.fit({"a"})).find("0.6 0.75 0.86 rg"), std::string::npos);
  EXPECT_NE(content_of(f.fit({"d"})).find("0.6 0.75 0.86 rg"), std::string::npos);
}

// Width is checked against the padded box: ten W at 12 points take 10 * 0.944 * 12 = 113.28, with
// 96 available. Height is checked against the full 20 points, using 0.925 * 30 = 27.75. Multiline
// text is counted in lines after wrapping: ten W at 10 points take 94.4 and stay on one line,
// while eleven take 103.84 and wrap to a second that has no room. Comb and list box cases report
// no overflow.
TEST(AppearanceWidget, Overflow) {
  struct Case {
    std::string entries;
    std::string value;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {"/FT /Tx /DA (/Helv 12 Tf 0 g)", "", std::nullopt},
      {"/FT /Tx /DA (/Helv 12 Tf 0 g)", "Hello", std::nullopt},
      {"/FT /Tx /DA (/Helv 12 Tf 0 g)", "WWWWWWWWWW",
       "the value does not fit: 113.28 pt wide at 12 pt, room for 96 pt"},
      {"/FT /Tx /DA (/Helv 30 Tf 0 g)", "x",
       "the value does not fit: 27.75 pt high at 30 pt, room for 20 pt"},
      {"/FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g)", "a\nb\nc\nd\ne\nf",
       "the value does not fit: 6 lines at 4 pt, room for 3"},
      {"/FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g)", "WWWWWWWWWW", std::nullopt},
      {"/FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g)", "WWWWWWWWWWW",
       "the value does not fit: 2 lines at 10 pt, room for 1"},
      {"/FT /Tx /Ff 16777216 /MaxLen 3 /DA (/Helv 12 Tf 0 g)", "WWWWWWWWWWWW", std::nullopt},
      {"/FT /Ch /Rect [0 0 100 10] /DA (/Helv 10 Tf 0 g) /Opt [(a) (b) (c) (d)]", "a", std::nullopt},
  };
  for (const auto& c : cases) {
    OneField f(c.entries);
    auto overflow = f.fit({c.value}).overflow;
    EXPECT_EQ(overflow ? std::optional(overflow->message()) : std::nullopt, c.message) << c.entries;
  }
  // The sentences print their numbers with the forms' three-decimal writer.
  using O = quarn_forms::appearance::Overflow;
  // The size is the last member but is printed in the middle of the sentence, so swapping members
  // would give a plausible but wrong message.
  EXPECT_EQ((O{O::Wide{152.25, 120, 12}}).message(), "the value does not fit: 152.25 pt wide at 12 pt, room for 120 pt");
  EXPECT_EQ((O{O::Lines{7, 5, 10.5}}).message(), "the value does not fit: 7 lines at 10.5 pt, room for 5");
  EXPECT_EQ((O{O::High{30.0004, 24, 9.25}}).message(), "the value does not fit: 30 pt high at 9.25 pt, room for 24 pt");
}

// The choice of font is made for the whole value. Courier with StandardEncoding can show 10 and
// stays in use, by reference to the form's object. The euro sign isn't in that encoding, so the
// entire text moves to Helvetica, and both the resources and the Tf operator must name Helv.
TEST(AppearanceWidget, FallsBackToHelveticaForTextTheFontCannotShow) {
  Form form;
  auto font =
      form.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /StandardEncoding >>");
  form.raw("/T (f) /FT /Tx /DA (/Cour 10 Tf 0 g)");
  auto doc = form.open("/DR << /Font << /Cour " + Form::ref(font) + " >> >>");
  auto field = read::enumerate(doc).value().fields.at(0);
  // The lookups are dereferenced without a check, so this works only for an appearance that has a
  // direct /Resources dictionary with a direct /Font inside.
  auto fonts_of = [&](const FittedAppearance& fitted) {
    const Dict& resources = *fitted.stream.dict.get("Resources")->as_dict();
    return *resources.get("Font")->as_dict();
  };
  Dict courier;
  courier.set("Cour", Object(quarn_cos::object::ObjRef{font, 0}));
  EXPECT_EQ(fonts_of(field_appearance_fit(doc, field, field.widgets.at(0), {"10"}, false)), courier);
  Dict helv;
  helv.set("Helv", Object(helvetica()));
  auto euro = field_appearance_fit(doc, field, field.widgets.at(0), {"\u20AC10"}, false);
  EXPECT_EQ(fonts_of(euro), helv);
  EXPECT_NE(content_of(euro).find("/Helv 10 Tf"), std::string::npos);
  EXPECT_FALSE(euro.missing) << "WinAnsi has the euro sign";
}

}  // namespace

namespace {

// Only entries that point to other objects are collected, here /TU and /Font in dictionary order.
// A direct value such as /Q 1 is part of the widget itself, and the references under /P and /AP
// add nothing to the list.
TEST(AppearanceWidget, InputsAreTheReferencedEntries) {
  Form form;
  const auto font = form.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  const auto tu = form.pdf.add("(tip)");
  const auto num = form.raw("/T (f) /FT /Tx /P 99 0 R /TU " + Form::ref(tu) + " /AP << /N 98 0 R >> /Font " +
                            Form::ref(font) + " /Q 1");
  auto doc = form.open();
  auto widget = quarn_cos::held::dict_of(doc.get({num, 0}));
  std::vector<quarn_cos::object::ObjectPtr> inputs;
  appearance_inputs(doc, *widget, inputs);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(*inputs[0], Object::string("tip"));
  EXPECT_TRUE(inputs[1]->is_dict());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
