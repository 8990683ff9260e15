/*
 * Builds small PDF documents in memory and compares what read::enumerate reports about their form
 * fields with hand-worked answers. Test objects go into a FormBuilder or a PdfBuilder, opening it
 * gives a document, and enumerate turns that into a list of fields with their widgets. A parent
 * and its kids refer to each other, so one id is reserved first, the other objects are written
 * with it, and set() fills in the reserved object last. Many checks go by index and rely on the
 * result order: fields reached through /Fields come first, in that order, and widgets adopted from
 * pages follow.
 */
#include "quarn_forms/read.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quarn_cos/document/page_tree.hpp"
#include "quarn_forms/field_value.hpp"

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using Form = quarn_testkit::FormBuilder;
using quarn_testkit::hex_string;

TEST(Read, InheritedAppearanceFlagsAndLimits) {
  Form form;
  auto parent = form.pdf.reserve();
  // Two values that must not act like plain overrides: /Ff 32768.5 is dropped, so the parent's
  // 8192 shows through, while /MaxLen 0 does count and cancels the parent's 10 instead of falling
  // back to it.
  auto kid = form.pdf.add("<< /Type /Annot /Subtype /Widget /T (k) /Parent " + Form::ref(parent) +
                          " /Rect [0 0 10 10] /MaxLen 0 /Ff 32768.5 >>");
  // Here /DA is a name rather than a string. #23 is the escape for "#", so the name's bytes are
  // F#1, but the field reports the escaped spelling F#231. The whole real 4096.0 is accepted and
  // replaces the inherited 8192.
  auto own = form.pdf.add("<< /Type /Annot /Subtype /Widget /T (o) /Parent " + Form::ref(parent) +
                          " /Rect [0 0 10 10] /DA /F#231 /Ff 4096.0 /Q 2 >>");
  form.pdf.set(parent, "<< /T (p) /FT /Tx /Ff 8192 /MaxLen 10 /Kids [" + Form::ref(kid) + " " +
                           Form::ref(own) + "] >>");
  form.fields.push_back(parent);
  form.raw("/T (top) /FT /Tx /TU (Tip)");
  // These form-wide defaults reach the first kid because neither it nor its parent has a /DA or
  // /Q. The second kid has both and keeps its own.
  auto doc = form.open("/DA (/Cour 9 Tf 0 g) /Q 1");
  auto fields = read::enumerate(doc).value().fields;
  // The parent itself is not a field, as its kids have names of their own: p.k, p.o and top make
  // three.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "p.k");
  EXPECT_EQ(fields[0].flags, 8192u) << "a real with a fraction is no flag word";
  EXPECT_EQ(fields[0].max_len, std::nullopt) << "0 removes the inherited limit";
  EXPECT_EQ(fields[0].da, "/Cour 9 Tf 0 g");
  EXPECT_EQ(fields[0].quadding, 1);
  EXPECT_EQ(fields[1].flags, 4096u);
  EXPECT_EQ(fields[1].max_len, std::optional<std::int64_t>(10));
  EXPECT_EQ(fields[1].da, "F#231");
  EXPECT_EQ(fields[1].quadding, 2);
  EXPECT_EQ(fields[2].tooltip, std::optional<std::string>("Tip"));

  Form bare;
  bare.raw("/T (x) /FT /Tx");
  auto plain = bare.open();
  // With no /DA on the field or the form, a built-in default applies. Size 0 is the PDF way to ask
  // for automatic sizing.
  EXPECT_EQ(read::enumerate(plain).value().fields.at(0).da, "/Helv 0 Tf 0 g");
}

// Widgets are found on the pages that list them, in and outside /Fields,
// whether the pages come from the opening's list (which skips the pages
// without /Annots) or, once an edit has made that list stale, from a walk.
TEST(Read, WidgetPagesFromTheOpeningsListAndFromAWalk) {
  quarn_testkit::PdfBuilder pdf;
  auto a = pdf.add("<< /Type /Annot /Subtype /Widget /T (a) /FT /Tx /Rect [0 0 10 10] >>");
  auto b = pdf.add("<< /Type /Annot /Subtype /Widget /T (b) /FT /Tx /Rect [0 0 10 10] >>");
  auto c = pdf.add("<< /Type /Annot /Subtype /Widget /T (c) /FT /Tx /Rect [0 0 10 10] >>");
  // b is left out on purpose, so it can be found only through the page that lists it.
  auto form = pdf.add("<< /Fields [" + Form::ref(a) + " " + Form::ref(c) + "] >>");
  pdf.add_catalog_entry("/AcroForm " + Form::ref(form));
  pdf.add_page("", 612, 792);
  pdf.add_page("", 612, 792, "/Annots [" + Form::ref(a) + " " + Form::ref(b) + "]");
  pdf.add_page("", 612, 792);
  // Pages 0 and 2 have no /Annots. Skipping them must not shift the numbering: c has to be
  // reported on page 3, its index among the four pages, not on page 1 as the second page with
  // annotations.
  pdf.add_page("", 612, 792, "/Annots [" + Form::ref(c) + "]");
  auto opened = quarn_testkit::open_document(pdf);
  const auto* list = opened.pages_as_opened();
  ASSERT_NE(list, nullptr);
  namespace tree = quarn_cos::document::page_tree;
  // Guards the set-up: if the list did not rule out page 2, the first pass would not exercise the
  // skipping at all.
  ASSERT_FALSE(tree::may_hold(*list, 2, tree::kAnnots));
  auto edited = opened;
  // The added integer has nothing to do with pages, yet it is enough to make the copy lose its
  // list. opened is not edited, so the loop below can compare both ways of finding pages.
  edited.add(quarn_cos::object::Object(std::int64_t{1}));
  ASSERT_EQ(edited.pages_as_opened(), nullptr);

  for (const auto* doc : {&opened, &edited}) {
    SCOPED_TRACE(doc == &opened ? "the opening's list" : "a walk");
    auto fields = read::enumerate(*doc).value().fields;
    std::vector<std::pair<std::string, std::optional<std::size_t>>> seen;
    for (const auto& f : fields)
      for (const auto& w : f.widgets) seen.emplace_back(f.name, w.page);
    // c comes before b although its page is later, because a and c are reached through /Fields and
    // b is adopted afterwards.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::optional<std::size_t>>>{
                        {"a", 1}, {"c", 3}, {"b", 1}}));
  }
}

// Pages copied from one source list the same annotations: a widget that
// /Fields never reaches is adopted once, on the first page listing it, and
// a widget whose parent was adopted through an earlier page adds nothing.
TEST(Read, SharedAnnotationsAreAdoptedOnce) {
  quarn_testkit::PdfBuilder pdf;
  auto link = pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
  auto d = pdf.add("<< /Type /Annot /Subtype /Widget /T (d) /FT /Tx /Rect [0 0 10 10] >>");
  auto p = pdf.reserve();
  auto k = pdf.add("<< /Type /Annot /Subtype /Widget /Parent " + Form::ref(p) + " /Rect [0 0 10 10] >>");
  auto j = pdf.add("<< /Type /Annot /Subtype /Widget /Parent " + Form::ref(p) + " /Rect [0 0 10 10] >>");
  // j names p as its parent, but p lists only k. Meeting j on a page therefore leads to p, yet j
  // never becomes one of p's widgets.
  pdf.set(p, "<< /T (p) /FT /Tx /Kids [" + Form::ref(k) + "] >>");
  const auto list = [&](std::initializer_list<std::uint32_t> refs) {
    std::string s = "/Annots [";
    for (auto r : refs) s += Form::ref(r) + " ";
    return s + "]";
  };
  // Page 0 lists j, which brings in p. Page 1 brings in d. On page 2, k belongs to p and d is
  // known, so nothing is added, and page 3 only repeats them. The link is on every page to show
  // that other annotations are passed over.
  pdf.add_page("", 612, 792, list({link, j}));
  pdf.add_page("", 612, 792, list({link, d}));
  pdf.add_page("", 612, 792, list({link, k, d}));
  pdf.add_page("", 612, 792, list({d, link, j, k}));
  auto opened = quarn_testkit::open_document(pdf);
  ASSERT_NE(opened.pages_as_opened(), nullptr);
  auto edited = opened;
  edited.add(quarn_cos::object::Object(std::int64_t{1}));
  for (const auto* doc : {&opened, &edited}) {
    SCOPED_TRACE(doc == &opened ? "the opening's list" : "a walk");
    auto read = read::enumerate(*doc).value();
    std::vector<std::pair<std::string, std::optional<std::size_t>>> seen;
    for (const auto& f : read.fields)
      for (const auto& w : f.widgets) seen.emplace_back(f.name, w.page);
    // p was discovered through page 0, but its one widget k first appears on page 2, and that is
    // the page reported. d first appears on page 1.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::optional<std::size_t>>>{{"p", 2}, {"d", 1}}));
    // Counts fields, not page entries: p and d, however often their widgets are listed.
    EXPECT_EQ(read.adopted, 2u);
  }
}

TEST(Read, CalculateActions) {
  Form form;
  // /JS may be a stream as well as a string. This one is compressed, so the reader has to decode
  // it before it can recognise the call.
  auto script = form.pdf.add_flate_stream("", "AFSimple_Calculate(\"SUM\", \"a, b\");");
  form.raw("/T (s) /FT /Tx /AA << /C << /S /JavaScript /JS " + Form::ref(script) + " >> >>");
  // There is no /S entry here, and the script is still picked up.
  form.raw("/T (c) /FT /Tx /AA << /C << /JS (event.value = 1;) >> >>");
  // Written as a hex string so that the newline and tab reach the reader as exact bytes.
  form.raw("/T (blank) /FT /Tx /AA << /C << /JS " + hex_string(" \n\t") + " >> >>");
  auto doc = form.open();
  auto fields = read::enumerate(doc).value().fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].actions.calculate,
            (af::Calculate{af::Calculate::Simple{af::SimpleOp::Sum, {"a", "b"}}}));
  EXPECT_TRUE(fields[0].actions.custom.empty());
  // A script that is no known calculation leaves calculate empty; it is recorded under custom by
  // its event name, and its text is kept in calculate_script.
  EXPECT_TRUE(fields[1].actions.calculate.is_none());
  EXPECT_EQ(fields[1].actions.custom, std::vector<std::string>{"calculate"});
  EXPECT_EQ(fields[1].actions.calculate_script, std::optional<std::string>("event.value = 1;"));
  EXPECT_EQ(fields[2].actions, af::Actions{}) << "a blank script leaves no trace";
}

TEST(Read, NamesAndMessages) {
  // "#" starts an escape in a PDF name, so a literal one has to be written as #23, or reading the
  // name back would give different bytes.
  EXPECT_EQ(name_text("A#B"), "A#23B");
  EXPECT_EQ(name_bytes("A#23B"), "A#B");
  EXPECT_EQ(name_text("A\xE9 "), "A#E9#20");
  EXPECT_EQ(name_bytes("A#E9#20"), "A\xE9 ");
  // An escape needs two hex digits. "#4g" has one and "x#4" ends after one, so both stay as they
  // are instead of failing.
  EXPECT_EQ(name_bytes("#4g"), "#4g");
  EXPECT_EQ(name_bytes("x#4"), "x#4");
  EXPECT_EQ(name_bytes("#41#42"), "AB");
  EXPECT_EQ(name_text(""), "");

  EXPECT_EQ(FormError::no_field("Total").message(), "there is no field named \"Total\"");
  EXPECT_EQ(FormError::read_only("Sum").message(), "\"Sum\" is read-only");
  EXPECT_EQ(FormError::no_field("a\"b\\c\td\x01").message(),
            "there is no field named \"a\\\"b\\\\c\\td\\u{1}\"");
  // Characters that would not show are written as escapes; others stay.
  EXPECT_EQ(FormError::no_field("a\u200Bb\u2028c\u00ADd\u00E9").message(),
            "there is no field named \"a\\u{200b}b\\u{2028}c\\u{ad}d\u00E9\"");
  EXPECT_EQ(FormError::no_form().message(), "the document has no form fields");
  EXPECT_EQ(FormError::cos(quarn_cos::CosError::missing(4)).message(),
            quarn_cos::CosError::missing(4).message());
  EXPECT_EQ(FormError("plain sentence").kind(), FormError::Kind::Invalid);
}

TEST(Read, TreeShapesAndAdoption) {
  Form form;
  // A widget on the page that /Fields never lists.
  auto orphan = form.pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [30 40 10 20] >>");
  form.annots.push_back(orphan);
  // p with two named kids: two fields, the parent none.
  auto p = form.pdf.reserve();
  auto x = form.pdf.add("<< /T (x) /FT /Tx /Parent " + Form::ref(p) + " /Rect [0 0 1 1] >>");
  auto y = form.pdf.add("<< /T (y) /FT /Tx /Parent " + Form::ref(p) + " /Rect [0 0 1 1] >>");
  form.pdf.set(p, "<< /T (p) /FT /Tx /Rect [0 0 9 9] /Kids [" + Form::ref(x) + " " + Form::ref(y) + "] >>");
  form.fields.push_back(p);
  // q with two unnamed widgets: one field with two widgets.
  auto q = form.pdf.reserve();
  // This rectangle has three numbers instead of four, which must give a zero rectangle without
  // losing the widget.
  auto w1 = form.pdf.add("<< /Subtype /Widget /Parent " + Form::ref(q) + " /Rect [10 20 5] >>");
  // 130 is 128 + 2, the Locked and Hidden annotation flags. The sibling has no /F, so it must show
  // neither.
  auto w2 = form.pdf.add("<< /Subtype /Widget /Parent " + Form::ref(q) + " /Rect [0 0 5 5] /F 130.0 >>");
  // 32768 is the radio bit of a button's /Ff. If the real were not accepted as flags, the kind
  // checked below would not be Radio.
  form.pdf.set(q, "<< /T (q) /FT /Btn /Ff 32768.0 /Kids [" + Form::ref(w1) + " " + Form::ref(w2) + "] >>");
  form.fields.push_back(q);
  form.fields.push_back(q);  // listed twice: read once
  auto doc = form.open();
  auto read = read::enumerate(doc).value();
  ASSERT_EQ(read.fields.size(), 4u);
  EXPECT_EQ(read.fields[0].name, "p.x");
  EXPECT_EQ(read.fields[1].name, "p.y");
  EXPECT_EQ(read.fields[2].name, "q");
  EXPECT_EQ(read.fields[2].kind, FieldKind::Radio) << "a whole real counts as flags";
  ASSERT_EQ(read.fields[2].widgets.size(), 2u);
  EXPECT_EQ(read.fields[2].widgets[0].rect, (std::array<double, 4>{0, 0, 0, 0})) << "three numbers are no rect";
  EXPECT_TRUE(read.fields[2].widgets[1].locked) << "a whole real counts as annotation flags";
  EXPECT_TRUE(read.fields[2].widgets[1].hidden);
  EXPECT_FALSE(read.fields[2].widgets[0].hidden);
  // One locked widget out of two is enough for the field to count as locked.
  EXPECT_TRUE(read.fields[2].locked());
  EXPECT_TRUE(read.fields[2].widgets[0].circular);
  // The orphan was created first but comes last, as adoption follows the walk through /Fields.
  EXPECT_EQ(read.fields[3].name, "a");
  // The file has [30 40 10 20]; sorting each axis gives x from 10 to 30 and y from 20 to 40.
  EXPECT_EQ(read.fields[3].widgets.at(0).rect, (std::array<double, 4>{10, 20, 30, 40}));
  EXPECT_EQ(read.fields[3].widgets.at(0).page, std::optional<std::size_t>(0));
  EXPECT_EQ(read.adopted, 1u);
}

// Any number counts as a coordinate, one too long for a double (read as
// infinite) too; the corners are put in order.
TEST(Read, RectanglesTakeAnyNumber) {
  // 400 nines are far beyond the largest double, about 1.8e308.
  const std::string huge(400, '9');
  Form form;
  form.raw("/T (wide) /FT /Tx /Rect [10 20 " + huge + " 40]");
  // Both axes are reversed: x runs from infinity to 10 and y from 40 to 20.5, so sorting them
  // gives [10 20.5 inf 40].
  form.raw("/T (turned) /FT /Tx /Rect [" + huge + " 40 10 20.5]");
  // A single entry that is not a number voids the whole rectangle; the three good ones are not
  // kept.
  form.raw("/T (named) /FT /Tx /Rect [10 20 /x 40]");
  auto doc = form.open();
  auto read = read::enumerate(doc).value();
  ASSERT_EQ(read.fields.size(), 3u);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(read.fields[0].widgets.at(0).rect, (std::array<double, 4>{10, 20, inf, 40}));
  EXPECT_EQ(read.fields[1].widgets.at(0).rect, (std::array<double, 4>{10, 20.5, inf, 40}));
  EXPECT_EQ(read.fields[2].widgets.at(0).rect, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(Read, ButtonStatesOptionsAndValues) {
  Form form;
  // A button's state names are the keys under /AP /N, and its on state is the key other than /Off.
  // Both keys point at the same object because these checks only look at the names.
  auto ap = [](const std::string& on) { return "/AP << /N << /Off 1 0 R /" + on + " 1 0 R >> >>"; };
  auto cb = form.pdf.reserve();
  auto k1 = form.pdf.add("<< /Subtype /Widget /Parent " + Form::ref(cb) + " /Rect [0 0 9 9] " + ap("Yes") + " >>");
  auto k2 = form.pdf.add("<< /Subtype /Widget /Parent " + Form::ref(cb) + " /Rect [0 0 9 9] /AS /No2 " +
                         ap("No2") + " >>");
  // /Opt pairs with /Kids by position: Apple belongs to the first widget (Yes) and Pear to the
  // second (No2). The value /No2 therefore exports as Pear.
  form.pdf.set(cb, "<< /T (cb) /FT /Btn /V /No2 /Opt [(Apple) (Pear)] /Kids [" + Form::ref(k1) + " " +
                       Form::ref(k2) + "] >>");
  form.fields.push_back(cb);
  form.raw("/T (off) /FT /Btn /V /Off /Rect [0 0 9 9]");
  // The name /Off alone means nothing is chosen, but the same name inside an array is kept as a
  // value.
  form.raw("/T (offs) /FT /Btn /V [/Off] /Rect [0 0 9 9]");
  form.raw("/T (list) /FT /Ch /V [(b) (z)] /DV (a) /Opt [[(a) (Alpha)] [(b) (Beta)] 7] /Rect [0 0 9 9]");
  auto doc = form.open();
  auto fields = read::enumerate(doc).value().fields;
  ASSERT_EQ(fields.size(), 4u);
  const Field& box = fields[0];
  EXPECT_EQ(box.widgets[0].on_state, std::optional<std::string>("Yes"));
  EXPECT_EQ(box.widgets[1].state, std::optional<std::string>("No2"));
  EXPECT_EQ(box.export_values(), std::vector<std::string>{"Pear"});
  EXPECT_EQ(box.export_of(0), std::optional<std::string>("Apple"));
  EXPECT_EQ(box.state_for("Pear"), std::optional<std::string>("No2"));
  // state_for takes an export value or a state name, so Pear and No2 both lead to No2.
  EXPECT_EQ(box.state_for("No2"), std::optional<std::string>("No2"));
  // Three options against two widgets break the pairing by position, so the copy falls back to
  // state names. box itself stays as read for the checks further down.
  Field three = box;
  three.options.emplace_back("Plum", "Plum");
  EXPECT_EQ(three.export_values(), std::vector<std::string>{"No2"}) << "options no longer pair with widgets";
  EXPECT_EQ(three.export_of(1), std::optional<std::string>("No2"));
  // A state stands for the export value of the first widget that has it;
  // a state no widget has stands for itself.
  EXPECT_EQ(box.export_for_state("No2"), "Pear");
  EXPECT_EQ(box.export_for_state("Yes"), "Apple");
  EXPECT_EQ(box.export_for_state("Maybe"), "Maybe");
  EXPECT_EQ(three.export_for_state("No2"), "No2") << "options that don't pair give the state name";
  EXPECT_TRUE(fields[1].values.empty()) << "/V /Off is no value";
  EXPECT_EQ(fields[2].values, std::vector<std::string>{"Off"});
  EXPECT_EQ(fields[3].options.size(), 2u) << "an entry that is neither text nor pair is skipped";
  // b is shown by its label Beta; z matches no option and stands for itself.
  EXPECT_EQ(fields[3].display_value(), "Beta, z");
  EXPECT_EQ(fields[3].defaults, std::vector<std::string>{"a"});
  // The field has no /Ff, hence no combo bit, so it is a list box and has a row layout.
  EXPECT_TRUE(fields[3].widgets[0].list_rows.has_value());
  EXPECT_EQ(FieldValue::choice({"a", "b"}).debug(), "Choice([\"a\", \"b\"])");
  EXPECT_EQ(FieldValue::radio(std::nullopt).debug(), "Radio(None)");
  EXPECT_EQ(FieldValue::radio("B").debug(), "Radio(Some(\"B\"))");
}

TEST(Read, DeepAndCyclicTreesEnd) {
  Form form;
  // 70 nested levels: what lies below 65 levels is not read.
  std::uint32_t below = form.pdf.add("<< /T (leaf) /FT /Tx /Rect [0 0 1 1] >>");
  for (int i = 0; i < 70; ++i) below = form.pdf.add("<< /T (n) /Kids [" + Form::ref(below) + "] >>");
  form.fields.push_back(below);
  // A kid pointing back at its parent.
  auto c = form.pdf.reserve();
  // k has a type and a rectangle, but its /Kids leads back to c, so a walk that did not remember
  // visited nodes would go round forever.
  auto kid = form.pdf.add("<< /T (k) /FT /Tx /Rect [0 0 1 1] /Kids [" + Form::ref(c) + "] >>");
  form.pdf.set(c, "<< /T (c) /Kids [" + Form::ref(kid) + "] >>");
  form.fields.push_back(c);
  auto doc = form.open();
  auto fields = read::enumerate(doc).value().fields;
  // The leaf lies too deep, and k's only kid is its own parent: k is a
  // non-terminal node met again, so the walk ends with nothing to show.
  EXPECT_TRUE(fields.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
