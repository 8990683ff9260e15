/*
 * Checks that the values of password fields can be listed, blanked and put back without touching
 * other fields. The usual course is to save the name and value pairs, clear them, and restore from
 * the saved pairs. The tests build forms in which a value sits on the field, on a parent shared
 * with other fields or on a separate widget, because the place decides how it can be removed.
 */
#include <gtest/gtest.h>

#include "quarn_forms/values.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "values_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace values_test;
using Form = quarn_testkit::FormBuilder;

TEST(ValuesPassword, ValuesAreListedBlankedAndRestored) {
  Form form;
  // 8192 is the password bit of a text field's flags. The same number written as 8192.0 counts
  // too, while 8192.5 is not a whole number and leaves the field a plain one.
  auto pin = form.raw("/T (pin) /FT /Tx /Ff 8192 /V (1234)");
  auto kept = form.raw("/T (kept) /FT /Tx /Ff 8192 /V (dflt) /DV (dflt)");
  auto real = form.raw("/T (real) /FT /Tx /Ff 8192.0 /V (s3cret)");
  form.raw("/T (half) /FT /Tx /Ff 8192.5 /V (shown)");
  auto doc = form.open();
  EXPECT_TRUE(values::has_password_values(doc));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Only pin and real are listed: kept has nothing beyond its default, and half is not a password
  // field.
  const Pairs saved{{"pin", "1234"}, {"real", "s3cret"}};
  EXPECT_EQ(values::password_values(doc), saved);

  EXPECT_EQ(values::clear_password_values(doc).value(), 2u);
  EXPECT_EQ(entry(doc, pin, "V"), "<absent>");
  EXPECT_EQ(entry(doc, real, "V"), "<absent>");
  EXPECT_EQ(entry(doc, kept, "V"), "dflt") << "a value equal to its default stays";
  EXPECT_FALSE(values::has_password_values(doc));
  // A second run finds nothing left to clear, because the count covers only the fields it blanked.
  EXPECT_EQ(values::clear_password_values(doc).value(), 0u);

  // No field is called gone; its pair is passed over and the others are still restored.
  ASSERT_TRUE(values::restore_password_values(doc, {{"pin", "1234"}, {"gone", "x"}, {"real", "s3cret"}}));
  EXPECT_EQ(values::password_values(doc), saved);
}

TEST(ValuesPassword, SharedParentsKeepTheirValue) {
  Form form;
  auto shared = form.pdf.reserve();
  auto secret = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /T (s) /FT /Tx /Ff 8192 /Parent " +
                             Form::ref(shared) + " >>");
  auto plain = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /T (t) /FT /Tx /Parent " +
                            Form::ref(shared) + " >>");
  // The value sits on the parent of a password field and a plain one. Removing it there would
  // blank the plain field as well.
  form.pdf.set(shared, "<< /T (p) /V (both) /Kids [" + Form::ref(secret) + " " + Form::ref(plain) + "] >>");
  form.fields.push_back(shared);
  auto own = form.pdf.reserve();
  auto only = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /T (s) /FT /Tx /Ff 8192 /Parent " +
                           Form::ref(own) + " >>");
  // Here the password field is the parent's only kid, so the inherited value can be removed from
  // the parent itself.
  form.pdf.set(own, "<< /T (q) /V (mine) /Kids [" + Form::ref(only) + "] >>");
  form.fields.push_back(own);
  form.annots = {secret, plain, only};
  auto doc = form.open();
  EXPECT_EQ(values::clear_password_values(doc).value(), 2u);
  EXPECT_EQ(entry(doc, shared, "V"), "both");
  EXPECT_EQ(entry(doc, secret, "V"), "") << "an empty value of its own hides the shared one";
  EXPECT_EQ(entry(doc, own, "V"), "<absent>");
  EXPECT_EQ(entry(doc, only, "V"), "<absent>");
}

TEST(ValuesPassword, RestoringSkipsPlainFieldsOfTheSameName) {
  Form form;
  auto plain = form.raw("/T (pin) /FT /Tx");
  auto secret = form.raw("/T (pin) /FT /Tx /Ff 8192");
  // 8193 is the password bit plus the read-only bit. The call below has to succeed with this field
  // in the list.
  form.raw("/T (locked) /FT /Tx /Ff 8193");
  auto doc = form.open();
  ASSERT_TRUE(values::restore_password_values(doc, {{"pin", "1234"}, {"locked", "x"}}));
  EXPECT_EQ(entry(doc, secret, "V"), "1234");
  EXPECT_EQ(entry(doc, plain, "V"), "<absent>");
}

// The field's own value is empty but its separate widget still carries the
// typed one: the field is listed and blanked, with nothing to restore.
TEST(ValuesPassword, AValueLeftOnASeparateWidgetIsBlanked) {
  Form form;
  auto field = form.pdf.reserve();
  // The widget is an object apart from its field, and /V stands only on the widget.
  auto widget = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + Form::ref(field) +
                             " /V (typed) >>");
  form.pdf.set(field, "<< /T (pin) /FT /Tx /Ff 8192 /Kids [" + Form::ref(widget) + "] >>");
  form.fields.push_back(field);
  form.annots = {widget};
  auto doc = form.open();
  ASSERT_EQ(values::password_fields(doc).size(), 1u);
  // The pairs come from the field's own value, so this list is empty although the field is found
  // and cleared.
  EXPECT_TRUE(values::password_values(doc).empty());
  EXPECT_EQ(values::clear_password_values(doc).value(), 1u);
  EXPECT_EQ(entry(doc, widget, "V"), "<absent>");
  EXPECT_TRUE(values::password_fields(doc).empty());
}

TEST(ValuesPassword, FieldChainStopsAtLoopsAndAfter64) {
  quarn_testkit::PdfBuilder pdf;
  auto a = pdf.reserve();
  // a and b are each other's parent, so following /Parent without a check would never end; the
  // chain has to stop after these two.
  auto b = pdf.add("<< /Parent " + Form::ref(a) + " >>");
  pdf.set(a, "<< /Parent " + Form::ref(b) + " >>");
  std::uint32_t below = pdf.add("<< >>");
  // 70 dictionaries above the first make a chain of 71, longer than the 64 that are followed.
  for (int i = 0; i < 70; ++i) below = pdf.add("<< /Parent " + Form::ref(below) + " >>");
  pdf.add_page("");
  auto doc = quarn_testkit::open_document(pdf);
  EXPECT_EQ(values::field_chain(doc, {a, 0}).size(), 2u);
  EXPECT_EQ(values::field_chain(doc, {below, 0}).size(), 64u);
}

TEST(ValuesPassword, FormsWithoutThePasswordFlagHaveNone) {
  Form form;
  form.text("a", "x");
  auto doc = form.open();
  EXPECT_TRUE(values::password_fields(doc).empty());
  EXPECT_EQ(values::clear_password_values(doc).value(), 0u);
  // With nothing to clear, no object may be marked as changed.
  EXPECT_TRUE(doc.modified_objects().empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
