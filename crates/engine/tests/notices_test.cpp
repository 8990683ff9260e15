/*
 * Checks which undrawn characters are reported after an edit, and how form fields are read,
 * blanked and restored. The notice tests build one small document, clone it and mark objects as
 * holding a character that could not be drawn, then compare the working copy with the earlier one.
 * The order of cloning and marking decides the outcome: a mark made before the clone is in both
 * copies and is not news. The form test builds its own document and works on a clone when it
 * clears passwords.
 */
#include "notices.hpp"

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::object::Object;

namespace {

// Two widgets of field "name" (objects 2 and 3 under field 1) and two
// comments (4 and 5) on one page.
quarn_cos::document::Document form_and_comments() {
  // Object numbers are reserved before any content is set because the field and its widgets refer
  // to each other. The reservation order fixes them as 1 to 5, and the tests pass these numbers to
  // mark().
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  auto w1 = b.reserve();
  auto w2 = b.reserve();
  auto c1 = b.reserve();
  auto c2 = b.reserve();
  auto refs = [](std::initializer_list<std::uint32_t> nums) {
    std::string s;
    for (auto n : nums) s += std::to_string(n) + " 0 R ";
    return s;
  };
  b.add_page("", 612, 792, "/Annots [" + refs({w1, w2, c1, c2}) + "]");
  b.set(field, "<< /FT /Tx /T (name) /Kids [" + refs({w1, w2}) + "] >>");
  b.set(w1, "<< /Type /Annot /Subtype /Widget /Parent " + refs({field}) + "/Rect [0 0 10 10] >>");
  b.set(w2, "<< /Type /Annot /Subtype /Widget /Parent " + refs({field}) + "/Rect [0 20 10 30] >>");
  b.set(c1, "<< /Type /Annot /Subtype /FreeText /Rect [0 40 10 50] >>");
  b.set(c2, "<< /Type /Annot /Subtype /FreeText /Rect [0 60 10 70] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + refs({field}) + "] /NeedAppearances true >>");
  return quarn_cos::document::Document::open_as(shared(b.build()), open::kDecodeLimit).value();
}

void mark(quarn_cos::document::Document& doc, std::uint32_t num, char32_t ch) {
  // Replacing the appearance with an empty dictionary makes the object differ from its earlier
  // copy, as a redraw would. A failed assertion leaves only this helper, not the calling test.
  ASSERT_TRUE(doc.update_dict(num, 0, [&](quarn_cos::object::Dict& d) {
    quarn_fonts::set_undrawn_mark(d, ch);
    d.set("AP", Object(quarn_cos::object::Dict{}));
  }));
}

TEST(Notices, OnePerFieldAndOnePerComment) {
  auto before = form_and_comments();
  auto working = before.clone();
  for (std::uint32_t n : {2u, 3u, 4u, 5u}) mark(working, n, U'\u4e2d');
  auto notices = detail::glyph_notices(working, before);
  // Four marked objects give three notices: widgets 2 and 3 share the field "name" and are
  // reported once, while comments 4 and 5 are reported separately.
  ASSERT_EQ(notices.size(), 3u);
  auto first = std::get<document::TextNotice>(notices[0].value);
  EXPECT_EQ(first.field, "name");
  EXPECT_TRUE(first.redrawn_elsewhere);
  EXPECT_EQ(first.ch, U'\u4e2d');
  EXPECT_FALSE(std::get<document::TextNotice>(notices[1].value).field);
  EXPECT_FALSE(std::get<document::TextNotice>(notices[2].value).field);
}

TEST(Notices, AnAppearanceTheEditDidNotChangeIsNotReported) {
  auto before = form_and_comments();
  mark(before, 4, U'\u4e2d');
  // Cloning after the mark puts the same mark and appearance in both copies, so there is nothing
  // to report.
  auto working = before.clone();
  EXPECT_TRUE(detail::glyph_notices(working, before).empty());
  mark(working, 5, U'\u00e9');
  auto notices = detail::glyph_notices(working, before);
  ASSERT_EQ(notices.size(), 1u);
  // The two marks use different characters, so this shows that the notice comes from object 5 and
  // not from the old mark on object 4.
  EXPECT_EQ(std::get<document::TextNotice>(notices[0].value).ch, U'\u00e9');
}

}  // namespace

namespace {

TEST(Forms, FieldTreeNamesValuesAndOmittedWidgets) {
  quarn_testkit::PdfBuilder b;
  auto parent = b.reserve();
  auto child = b.reserve();
  auto stray = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(child) + " 0 R " + std::to_string(stray) + " 0 R]");
  b.set(parent, "<< /T (person) /FT /Tx /Kids [" + std::to_string(child) + " 0 R] >>");
  // The child has its own password flag in /Ff but no /FT, so it is a password field only if the
  // text type is inherited from its parent.
  b.set(child, "<< /T (pin) /Ff 8192 /V (1234) /Parent " + std::to_string(parent) +
                   " 0 R /Subtype /Widget /Rect [0 0 1 1] >>");
  b.set(stray, "<< /T (agree) /FT /Btn /V /Yes /Subtype /Widget /Rect [0 0 1 1] >>");
  // Only the parent is listed, so the "agree" widget can be found only through the page's
  // annotations. It is the one counted as adopted.
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(parent) + " 0 R] >>");
  auto doc = quarn_cos::document::Document::open_as(shared(b.build()), open::kDecodeLimit).value();
  auto fields = quarn_forms::read::enumerate(doc).value();
  ASSERT_EQ(fields.fields.size(), 2u);
  EXPECT_EQ(fields.adopted, 1u);
  // A full name joins the partial names from the root down with a period.
  EXPECT_EQ(fields.fields[0].name, "person.pin");
  EXPECT_TRUE(fields.fields[0].password()) << "type inherited from the parent, flags its own";
  EXPECT_EQ(fields.fields[1].name, "agree");
  EXPECT_EQ(fields.fields[1].kind, quarn_forms::FieldKind::CheckBox);
  EXPECT_EQ(fields.fields[1].values, std::vector<std::string>{"Yes"});

  auto blank = doc.clone();
  ASSERT_TRUE(quarn_forms::values::clear_password_values(blank));
  EXPECT_TRUE(quarn_forms::values::password_values(blank).empty());
  // Restoring matches fields by full name. The entry "nobody" matches none and is passed over
  // without making the call fail.
  ASSERT_TRUE(quarn_forms::values::restore_password_values(blank, {{"person.pin", "1234"}, {"nobody", "x"}}));
  EXPECT_EQ(quarn_forms::values::password_values(blank),
            (std::vector<std::pair<std::string, std::string>>{{"person.pin", "1234"}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
