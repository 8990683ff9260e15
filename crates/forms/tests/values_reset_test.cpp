/*
 * Covers putting fields back to /DV, or to no value when they have none, and the count of changed
 * fields that `values::reset` returns. Passing no list resets the whole form, while a list limits
 * it to the named fields. Results are read from the raw entries, since /V, /I and the /AS of
 * button widgets must agree afterwards. The failing cases check the message and, for an unknown
 * name, that nothing was written.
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

TEST(ValuesReset, FieldsGoBackToTheirDefaults) {
  Form form;
  auto a = form.raw("/T (a) /FT /Tx /V (typed) /DV (start)");
  auto b = form.raw("/T (b) /FT /Tx /V (same) /DV (same)");
  auto c = form.raw("/T (c) /FT /Tx /V (x)");
  auto list = form.raw("/T (l) /FT /Ch /Ff 2097152 /Opt [(p) (q)] /V (p) /DV [(p) (q)]");
  auto doc = form.open();
  // The three are a (typed to start), c (no default, so /V is removed) and l (one option to two).
  EXPECT_EQ(values::reset(doc, std::nullopt).value(), 3u) << "b already holds its default";
  EXPECT_EQ(entry(doc, a, "V"), "start");
  EXPECT_EQ(entry(doc, b, "V"), "same");
  EXPECT_EQ(entry(doc, c, "V"), "<absent>");
  EXPECT_EQ(entry(doc, list, "V"), "[p q]");
  EXPECT_EQ(entry(doc, list, "I"), "[0 1]");
  // A second pass finds each field at its default and counts none, so the count means changes, not
  // fields visited.
  EXPECT_EQ(values::reset(doc, std::nullopt).value(), 0u);
}

TEST(ValuesReset, NamesAreCheckedBeforeAnythingIsWritten) {
  Form form;
  auto a = form.raw("/T (a) /FT /Tx /V (typed)");
  auto twin = form.raw("/T (a) /FT /Tx /V (other)");
  form.raw("/T (b) /FT /Tx /V (typed)");
  auto doc = form.open();
  // "a" is valid and comes first, yet the unknown second name fails the call before a is touched.
  auto r = values::reset(doc, std::vector<std::string>{"a", "nope"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "there is no field named \"nope\"");
  EXPECT_TRUE(doc.modified_objects().empty());
  // An empty list means no fields; it must not be mistaken for the missing list that means all of
  // them.
  EXPECT_EQ(values::reset(doc, std::vector<std::string>{}).value(), 0u);
  EXPECT_EQ(values::reset(doc, std::vector<std::string>{"a"}).value(), 2u) << "every field of the name";
  EXPECT_EQ(entry(doc, a, "V"), "<absent>");
  EXPECT_EQ(entry(doc, twin, "V"), "<absent>");
}

TEST(ValuesReset, ButtonsFollowTheirDefaults) {
  Form form;
  auto group = form.pdf.reserve();
  auto r1 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(group) +
                         " /AS /A /AP << /N << /A 1 0 R /Off 1 0 R >> >> >>");
  form.pdf.set(group, "<< /T (r) /FT /Btn /Ff 49152 /V /A /Kids [" + Form::ref(r1) + "] >>");
  form.fields.push_back(group);
  auto box = form.pdf.reserve();
  auto c1 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(box) +
                         " /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> >>");
  auto c2 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(box) +
                         " /AP << /N << /Two 1 0 R /Off 1 0 R >> >> >>");
  // The box has no /V and its default names c2's state. Since the first widget's state is what
  // gets written, c1 turns on and c2, whose state is Two, stays off.
  form.pdf.set(box, "<< /T (c) /FT /Btn /DV /Two /Kids [" + Form::ref(c1) + " " + Form::ref(c2) + "] >>");
  form.fields.push_back(box);
  form.annots = {r1, c1, c2};
  auto doc = form.open();
  // Both button fields count: the group loses its choice A although its flags (32768 + 16384)
  // forbid switching off by hand, and the box goes from no value to on.
  EXPECT_EQ(values::reset(doc, std::nullopt).value(), 2u);
  EXPECT_EQ(entry(doc, group, "V"), "/Off") << "a group that must keep a choice still resets to none";
  EXPECT_EQ(entry(doc, r1, "AS"), "/Off");
  EXPECT_EQ(entry(doc, box, "V"), "/Yes") << "a default naming the second widget's state turns on the first's";
  EXPECT_EQ(entry(doc, c1, "AS"), "/Yes");
  EXPECT_EQ(entry(doc, c2, "AS"), "/Off");
}

TEST(ValuesReset, StreamValuesTheReaderLeftEmpty) {
  Form form;
  // Streams the reader cannot decode: their texts read as empty.
  auto dv = form.pdf.add_stream("/Filter /NoSuchFilter", "kept");
  auto v = form.pdf.add_stream("/Filter /NoSuchFilter", "typed");
  auto left = form.raw("/T (left) /FT /Tx /V (x) /DV " + Form::ref(dv));
  auto emptied = form.raw("/T (emptied) /FT /Tx /V " + Form::ref(v));
  auto doc = form.open();
  // Just "emptied" counts. For "left", /DV is present but unreadable, so writing an empty text
  // would lose x; for "emptied" there is no default, and the unreadable /V can simply go.
  EXPECT_EQ(values::reset(doc, std::nullopt).value(), 1u);
  EXPECT_EQ(entry(doc, left, "V"), "x") << "an unread default is not guessed at";
  EXPECT_EQ(entry(doc, emptied, "V"), "<absent>") << "an unread value is reset";

  // Looking for an inherited default through a parent that is no dictionary.
  Form broken;
  // The parent is the number 7, so the search for an inherited /DV can't pass through it. The
  // reset reports that as an error instead of treating the field as having no default.
  auto number = broken.pdf.add("7");
  broken.raw("/T (t) /FT /Tx /V (x) /Parent " + Form::ref(number));
  auto doc2 = broken.open();
  auto r = values::reset(doc2, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "object " + Form::ref(number) + " is not a dictionary");
}

TEST(ValuesReset, ARefusedDefaultStopsTheReset) {
  Form form;
  // Two defaults on a combo without multiple selection: the default meets the same single-value
  // rule as a value set by hand, and its refusal becomes the error of the whole reset.
  form.raw("/T (combo) /FT /Ch /Ff 131072 /Opt [(p) (q)] /DV [(p) (q)]");
  auto doc = form.open();
  auto r = values::reset(doc, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "\"combo\" takes a single value");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
