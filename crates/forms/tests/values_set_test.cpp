/*
 * Follows a value from `set_value` or `set_values` into the document and on to whatever depends on
 * it: calculated fields, other fields of the same name, and the form's font resources.
 * Calculations run either natively, from recognised script text, or through a scripting host such
 * as `FakeScripts`. Tests read the raw entries back by object number, because fields sharing a
 * name can't be told apart by it. Refusals are checked by kind or message, and some also by the
 * document staying unmodified.
 */
#include <gtest/gtest.h>

#include "quarn_forms/values.hpp"
#include "quarn_testkit/form.hpp"
#include "values_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace values_test;
using Form = quarn_testkit::FormBuilder;
using quarn_testkit::hex_string;

// The argument is pasted inside the quotes, so "a, b" gives AFSimple_Calculate("SUM", "a, b"); and
// a quote in the list would end the string early.
std::string sum(const std::string& list) { return "AFSimple_Calculate(\"SUM\", \"" + list + "\");"; }
// The expression sits in a comment and the live statement sets 0. A calculated result other than 0
// therefore shows that the expression in the comment was used, not the script body.
std::string notation(const std::string& text) { return "/** BVCALC " + text + " EVCALC **/ event.value = 0;"; }

TEST(ValuesSet, SettingValuesRecalculatesTheChainNatively) {
  Form form;
  auto a = form.field("a");
  auto b = form.field("b");
  auto total = form.field("Total", sum("a, b"));
  auto twice = form.field("Twice", notation("Total * 2"));
  auto doc = form.open();
  // Each write runs the calculations again. After both, Total is 2 + 3.5 = 5.5 and Twice is 5.5 *
  // 2 = 11, which needs Total to be stored before Twice is worked out.
  ASSERT_TRUE(values::set_value(doc, "a", text("2")));
  ASSERT_TRUE(values::set_value(doc, "b", text("3.5")));
  EXPECT_EQ(entry(doc, a, "V"), "2");
  EXPECT_EQ(entry(doc, b, "V"), "3.5");
  EXPECT_EQ(entry(doc, total, "V"), "5.5");
  EXPECT_EQ(entry(doc, twice, "V"), "11") << "a later calculation reads the value written earlier in the pass";
  EXPECT_EQ(values::recalculate(doc).value(), 0u) << "nothing left to change";
}

TEST(ValuesSet, ScriptedCalculationsRunThroughTheHost) {
  Form form;
  form.text("a", "2");
  form.text("b", "3.5");
  auto total = form.field("Total", "sum(a, b)");
  auto twice = form.field("Twice", "double(Total)");
  auto doc = form.open();
  FakeScripts host;
  host.on_run = [](FieldEvent event, std::string_view script, const Field&, std::string_view value,
                   const std::vector<Field>& fields) {
    // Looks the name up in the field list handed to the host, not in the document, so the list
    // must already carry values written earlier in the same pass. Missing or empty fields count as
    // 0.
    auto number = [&](const std::string& name) {
      for (const auto& f : fields) {
        if (f.name == name && !f.values.empty()) return std::stod(f.values.front());
      }
      return 0.0;
    };
    // Starting from an echo of the value keeps events other than Calculate neutral, so the results
    // below come from the two calculations alone.
    ScriptResult r{std::string(value), {}, std::nullopt, true};
    if (event != FieldEvent::Calculate) return r;
    // Two decimals turn 2 + 3.5 into "5.50". The next script reads that text back as 5.5 and
    // returns "11", so both the stored form and the chain are checked.
    if (script == "sum(a, b)") r.value = fmt::format("{:.2f}", number("a") + number("b"));
    if (script == "double(Total)") r.value = fmt::format("{}", number("Total") * 2);
    return r;
  };
  EXPECT_EQ(values::recalculate_with(doc, host).value(), 2u);
  EXPECT_EQ(entry(doc, total, "V"), "5.50");
  EXPECT_EQ(entry(doc, twice, "V"), "11");
  EXPECT_EQ(values::recalculate(doc).value(), 0u) << "without a host a custom calculation keeps its value";
}

TEST(ValuesSet, NamesMatchExactlyAndReadOnlyFieldsRefuse) {
  Form form;
  form.field("Total");
  form.field("Sum", {}, "/Ff 1");
  auto doc = form.open();
  // The name differs from "Total" in the case of one letter alone, which is enough to be a miss.
  auto missing = values::set_value(doc, "total", text("1"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "there is no field named \"total\"");
  auto locked = values::set_value(doc, "Sum", text("1"));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message(), "\"Sum\" is read-only");
  // Covers both refusals above: neither the unknown name nor the read-only field may leave a
  // modified object behind.
  EXPECT_TRUE(doc.modified_objects().empty());

  auto empty = quarn_testkit::FormBuilder().open();
  EXPECT_EQ(values::set_value(empty, "x", text("1")).error().message(), "the document has no form fields");
}

TEST(ValuesSet, TextNamesakesTakeTheWrittenValue) {
  Form form;
  auto first = form.field("n", {}, "/MaxLen 3");
  auto second = form.raw("/T (n) /FT /Tx /RV (<b>old</b>) /V (old)");
  auto doc = form.open();
  // "abc" exactly fills the /MaxLen of 3 on the first field, so the limit is inclusive. The
  // namesake has rich text saying "old"; /RV has to go, or it would contradict the new /V.
  ASSERT_TRUE(values::set_value(doc, "n", text("abc")));
  EXPECT_EQ(entry(doc, first, "V"), "abc");
  EXPECT_EQ(entry(doc, second, "V"), "abc");
  EXPECT_EQ(entry(doc, second, "RV"), "<absent>");
  EXPECT_NE(entry(doc, second, "AP"), "<absent>") << "the namesake is redrawn";
}

TEST(ValuesSet, APasswordNeverReachesAPlainNamesake) {
  Form form;
  auto secret = form.field("pin", {}, "/Ff 8192");
  auto plain = form.field("pin");
  auto twin = form.field("pin", {}, "/Ff 8192");
  auto doc = form.open();
  // The plain field stands between the two password fields, so the value must skip it and still
  // reach the third. Copying by name alone would put 1234 in a field that shows its text.
  auto results = values::set_values(doc, {{"pin", text("1234")}}).value();
  ASSERT_TRUE(results.at(0));
  EXPECT_EQ(entry(doc, secret, "V"), "1234");
  EXPECT_EQ(entry(doc, twin, "V"), "1234");
  EXPECT_EQ(entry(doc, plain, "V"), "<absent>");
}

// The namesake takes the on state of its first widget that has one, even
// when a later widget of it carries the state just written.
TEST(ValuesSet, CheckBoxNamesakeTurnsOnItsFirstOnState) {
  Form form;
  auto target = form.check("c", "B", "");
  auto other = form.pdf.reserve();
  auto w1 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(other) +
                         " /AP << /N << /A 1 0 R /Off 1 0 R >> >> >>");
  auto w2 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(other) +
                         " /AP << /N << /B 1 0 R /Off 1 0 R >> >> >>");
  form.pdf.set(other, "<< /T (c) /FT /Btn /Kids [" + Form::ref(w1) + " " + Form::ref(w2) + "] >>");
  form.fields.push_back(other);
  form.annots = {w1, w2};
  auto doc = form.open();
  // The target is written as B. The other field then picks A from w1, its own first on state, and
  // w2 ends up off although its state is called B.
  ASSERT_TRUE(values::set_value(doc, "c", check(true)));
  EXPECT_EQ(entry(doc, target, "V"), "/B");
  EXPECT_EQ(entry(doc, other, "V"), "/A");
  EXPECT_EQ(entry(doc, w1, "AS"), "/A");
  EXPECT_EQ(entry(doc, w2, "AS"), "/Off");
}

TEST(ValuesSet, NamesakesFollowOnlyWithinTheirKind) {
  // A check-box namesake that names no on state of its own is switched on
  // under Yes.
  Form boxes;
  auto target = boxes.check("c", "B", "");
  auto bare = boxes.raw("/T (c) /FT /Btn");
  auto doc = boxes.open();
  ASSERT_TRUE(values::set_value(doc, "c", check(true)));
  EXPECT_EQ(entry(doc, target, "V"), "/B");
  EXPECT_EQ(entry(doc, bare, "V"), "/Yes");

  // Only the first record of a name is written; a namesake of another kind
  // is left as it was.
  Form mixed;
  auto text_field = mixed.field("m");
  auto box = mixed.check("m", "On", "");
  auto mixed_doc = mixed.open();
  // Text can't be carried over to the check box, so neither /V nor /AS is created on it; an /Off
  // there would already be a change.
  ASSERT_TRUE(values::set_value(mixed_doc, "m", text("hi")));
  EXPECT_EQ(entry(mixed_doc, text_field, "V"), "hi");
  EXPECT_EQ(entry(mixed_doc, box, "V"), "<absent>");
  EXPECT_EQ(entry(mixed_doc, box, "AS"), "<absent>");
}

TEST(ValuesSet, SetValuesAnswersEachEntryAndSeesEarlierWrites) {
  auto empty = Form().open();
  // A document without a form doesn't fail the call as a whole: the outer result holds a value,
  // with one error per entry, so callers can match answers to entries by position.
  auto none = values::set_values(empty, {{"a", text("1")}, {"b", text("2")}}).value();
  ASSERT_EQ(none.size(), 2u);
  for (const auto& r : none) EXPECT_EQ(r.error().kind(), FormErrorKind::NoForm);

  Form form;
  auto a = form.field("a");
  form.field("Total", sum("a"));
  auto doc = form.open();
  // The unknown name in the middle fails on its own and doesn't stop the third entry. With a
  // written twice, the later value wins, and Total follows from 1 to 7.
  auto results = values::set_values(doc, {{"a", text("1")}, {"zz", text("2")}, {"a", text("7")}}).value();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0]);
  EXPECT_EQ(results[1].error().kind(), FormErrorKind::NoField);
  EXPECT_TRUE(results[2]);
  EXPECT_EQ(entry(doc, a, "V"), "7");
  EXPECT_EQ(field_named(doc, "Total").values, std::vector<std::string>{"7"});
}

TEST(ValuesSet, InlineFormFontsBecomeObjectsUnlessAFieldIsSigned) {
  const std::string dr = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  // /DR and /Font are looked up through the document, but Helv's own kind is taken as stored.
  // Resolving it too would hide the difference between a reference and an inline dictionary.
  auto helv = [](const quarn_cos::document::Document& doc) {
    auto form = read::acroform(doc).value();
    auto resources = doc.dict(*form.get("DR")).value();
    auto fonts = doc.dict(*resources.get("Font")).value();
    return fonts.get("Helv")->kind();
  };
  using Kind = quarn_cos::object::Object::Kind;
  Form form;
  form.field("a");
  auto doc = form.open(dr);
  ASSERT_TRUE(values::set_value(doc, "a", text("x")));
  EXPECT_EQ(helv(doc), Kind::Reference);

  Form signed_form;
  signed_form.field("a");
  auto parent = signed_form.pdf.reserve();
  auto sig = signed_form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /T (s) /Parent " +
                                 Form::ref(parent) + " >>");
  // The signature value sits on the parent, and the widget below has its own /T but no /V. The
  // form must still count as signed, even though the dictionary in /V is empty.
  signed_form.pdf.set(parent, "<< /T (p) /FT /Sig /V << >> /Kids [" + Form::ref(sig) + "] >>");
  signed_form.fields.push_back(parent);
  signed_form.annots = {sig};
  auto signed_doc = signed_form.open(dr);
  ASSERT_TRUE(values::set_value(signed_doc, "a", text("x")));
  EXPECT_EQ(helv(signed_doc), Kind::Dictionary) << "a signed form keeps its resources as they are";
}

TEST(ValuesSet, CalculationsChangedListsFieldsWhoseCalculationDiffers) {
  Form form;
  form.field("Total", sum("a"));
  form.field("Other", sum("a"));
  auto doc = form.open();
  auto before = fields_of(doc);
  auto after = before;
  // Each of the two fields differs in one way: Total in its parsed calculation (a sum becomes an
  // average), Other in its script text. Either difference is enough to be listed.
  after[0].actions.calculate = af::Calculate{af::Calculate::Simple{af::SimpleOp::Average, {"a"}}};
  after[1].actions.calculate_script = "event.value = 1;";
  Field added = before[0];
  // Object 999 has no counterpart in `before`, so it isn't listed: a new field is not a changed
  // one. By the same rule an empty `before` gives an empty answer below.
  added.object = {999, 0};
  after.push_back(added);
  EXPECT_EQ(values::calculations_changed(before, after), (std::vector<std::string>{"Total", "Other"}));
  EXPECT_TRUE(values::calculations_changed({}, after).empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
