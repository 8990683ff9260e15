/*
 * Adds fields of each kind to a one-page document and checks the returned names, the dictionaries
 * written, and the requests that must be refused. The tests share no document, but within a test
 * the additions build on one another, because generated names and radio groups depend on the
 * fields already there. Results are read back through a fresh enumeration, and one test also
 * writes the whole file and has the external qpdf tool check it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_forms/author/lifecycle.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using author::NewField;
using author::lifecycle::add_field;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;

Document one_page() {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  return quarn_testkit::open_document(b);
}

// The pointer leads into the caller's vector, so it is stale once that vector is reassigned. It is
// null when no field has the name, which the tests below don't check before using it.
const Field* named(const std::vector<Field>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

// The variable held keeps the object alive while d and value point into it.
std::string entry(const Document& doc, ObjRef ref, std::string_view key) {
  auto held = doc.get(ref);
  const Dict* d = held->dict_or_stream_dict();
  const Object* value = d ? d->get(key) : nullptr;
  return value ? compact_text(*value) : "absent";
}

const std::array<double, 4> kBox{100, 700, 200, 720};

// With no name given, the name is built from the kind and a number. The numbers run separately for
// each kind, so all nine end in 1.
TEST(AddField, TheNineKindsGetTheirNamesAndASoundFile) {
  auto doc = one_page();
  const std::vector<NewField> kinds = {
      {NewField::Text{}},
      {NewField::Date{}},
      {NewField::CheckBox{}},
      {NewField::Radio{"Choice1", std::nullopt}},
      {NewField::Combo{{"a", "b"}, false}},
      {NewField::List{{"x", "y"}, false}},
      {NewField::Button{"Press"}},
      {NewField::Image{}},
      {NewField::Signature{}},
  };
  std::vector<std::string> got;
  for (const auto& k : kinds) {
    auto name = add_field(doc, 0, kBox, k, std::nullopt);
    ASSERT_TRUE(name.has_value()) << name.error().message();
    got.push_back(*name);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Text1", "Date1", "Check Box1", "Group1", "Dropdown1", "List Box1",
                                           "Button1", "Image1", "Signature1"}));
  auto fields = read::enumerate(doc).value().fields;
  ASSERT_EQ(fields.size(), 9u);
  // 49152 is 32768 + 16384, so two flag bits are set on the new radio group.
  EXPECT_EQ(named(fields, "Group1")->flags, 49152u);
  EXPECT_EQ(named(fields, "Group1")->kind, FieldKind::Radio);
  EXPECT_EQ(named(fields, "Dropdown1")->flags, 131072u);
  EXPECT_EQ(named(fields, "List Box1")->kind, FieldKind::List);
  EXPECT_EQ(named(fields, "Button1")->kind, FieldKind::PushButton);
  EXPECT_EQ(named(fields, "Signature1")->kind, FieldKind::Signature);
  const ObjRef button = named(fields, "Button1")->object;
  EXPECT_EQ(entry(doc, button, "MK"), "<</BC[0.55 0.55 0.55]/BG[0.86 0.86 0.86]/CA(Press)>>");
  const ObjRef image = named(fields, "Image1")->object;
  EXPECT_EQ(entry(doc, image, "MK"), "<</TP 1>>");
  // The backslashes come from the compact text, which escapes parentheses inside a string; the
  // script itself has a plain pair.
  EXPECT_EQ(entry(doc, image, "A"), "<</S/JavaScript/JS(event.target.buttonImportIcon\\(\\);)>>");
  const auto& radio = *named(fields, "Group1");
  // A radio button becomes two objects: the group holds the name, and its widget points back
  // through Parent. The widget starts in state Off and is already drawn.
  ASSERT_EQ(radio.widgets.size(), 1u);
  EXPECT_EQ(entry(doc, radio.widgets[0].object, "AS"), "/Off");
  EXPECT_EQ(entry(doc, radio.widgets[0].object, "Parent"), quarn_testkit::r(radio.object));
  EXPECT_NE(entry(doc, radio.widgets[0].object, "AP"), "absent");
  EXPECT_EQ(entry(doc, named(fields, "Text1")->object, "Rect"), "[100 700 200 720]");

  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value());
  std::string path = ::testing::TempDir() + "author_add_check.pdf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // qpdf opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  std::string command = "qpdf --check '" + path + "' > /dev/null 2>&1";
  // This needs qpdf on the search path; without it the shell returns a nonzero status and the test
  // fails.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

// The page argument counts from zero and the message from one, so page 1 is reported as page 2. A
// NaN compares false with every limit, so the size check has to be written in a way that still
// rejects it.
TEST(AddField, PageAndSizeChecksComeFirst) {
  auto doc = one_page();
  struct Case {
    std::size_t page;
    std::array<double, 4> rect;
    std::string message;
  } cases[] = {
      {1, {0, 0, 1, 1}, "page 2 does not exist"},
      {0, {0, 0, 3.9, 10}, "the field is too small"},
      {0, {0, 0, 10, std::nan("")}, "the field is too small"},
  };
  for (const auto& c : cases) {
    auto refused = add_field(doc, c.page, c.rect, {NewField::Text{}}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), c.message);
  }
  // A refused request must leave no modified object behind.
  EXPECT_TRUE(doc.modified_objects().empty());
  // The corners are given in reverse and come back sorted. The sides are 300 - 296 = 4, which is
  // accepted where 3.9 was not.
  auto added = add_field(doc, 0, {300, 700, 296, 696}, {NewField::Text{}}, std::nullopt);
  ASSERT_TRUE(added);
  auto fields = read::enumerate(doc).value().fields;
  EXPECT_EQ(entry(doc, fields.at(0).object, "Rect"), "[296 696 300 700]");
}

// Adding Text1.a makes Text1 a parent, so the first generated name is Text2. A name of blanks
// counts as no name and gives Text3. Asking for Text1 outright is refused, because it would be
// both a field and the parent of another.
TEST(AddField, NamesTrimmedTakenAndGenerated) {
  auto doc = one_page();
  ASSERT_EQ(add_field(doc, 0, kBox, {NewField::Text{}}, std::string("  Text1.a ")).value(), "Text1.a");
  EXPECT_EQ(add_field(doc, 0, kBox, {NewField::Text{}}, std::nullopt).value(), "Text2");
  EXPECT_EQ(add_field(doc, 0, kBox, {NewField::Text{}}, std::string("   ")).value(), "Text3");
  auto refused = add_field(doc, 0, kBox, {NewField::Text{}}, std::string("Text1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "\"Text1\" can't be used beside the field \"Text1.a\"");
  auto list = add_field(doc, 0, kBox, {NewField::List{{"caf\u00e9"}, false}}, std::nullopt);
  ASSERT_TRUE(list);
  auto fields = read::enumerate(doc).value().fields;
  const ObjRef l = named(fields, "List Box1")->object;
  // The flags are written even when they are zero.
  EXPECT_EQ(entry(doc, l, "Ff"), "0");
  {
    auto held = doc.get(l);
    const auto* opt = held->as_dict()->get("Opt")->as_array();
    ASSERT_TRUE(opt && opt->size() == 1);
    EXPECT_TRUE(opt->front().as_string()->bytes.starts_with("\xFE\xFF")) << "text outside ASCII is UTF-16BE";
  }
  auto combo = add_field(doc, 0, kBox, {NewField::Combo{{"a"}, true}}, std::nullopt);
  ASSERT_TRUE(combo);
  // The fields are enumerated again because the earlier list was taken before the combo box
  // existed. 393216 is the plain combo box's 131072 plus 262144 for the true argument.
  fields = read::enumerate(doc).value().fields;
  EXPECT_EQ(entry(doc, named(fields, "Dropdown1")->object, "Ff"), "393216");
}

// An export value of Off would clash with the name of the unselected state. The comparison is made
// on the value as given, so " Off" with its leading space passes, while blanks alone count as
// empty.
TEST(AddField, RadioButtonsCreateAndJoinAGroup) {
  auto doc = one_page();
  for (std::string bad : {"Off", "  "}) {
    auto refused = add_field(doc, 0, kBox, {NewField::Radio{bad, std::string("g")}}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "a radio button needs an export value other than Off");
  }
  doc = one_page();
  ASSERT_EQ(add_field(doc, 0, kBox, {NewField::Radio{"A", std::string("g")}}, std::nullopt).value(), "g");
  ASSERT_EQ(add_field(doc, 0, kBox, {NewField::Radio{" Off", std::string("g")}}, std::string("other")).value(), "g")
      << "a button given a group that exists joins it whatever its name";
  auto fields = read::enumerate(doc).value().fields;
  // Joining adds a widget to the existing field instead of creating a second one, and neither
  // button is selected.
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].widgets.size(), 2u);
  EXPECT_EQ(entry(doc, fields[0].object, "V"), "/Off");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
