// Form edits through the session: each is one undo step, survives a save
// and a reopen, and a refused value changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_xfdf/error.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using session::Session;
using quarn_forms::FieldValue;
using quarn_forms::author::NewField;

namespace {

std::vector<quarn_forms::Field> fields_of(const SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes->copy()));
  EXPECT_TRUE(doc.has_value());
  return doc ? quarn_forms::read::fields(*doc) : std::vector<quarn_forms::Field>{};
}

const quarn_forms::Field* named(const std::vector<quarn_forms::Field>& fields, std::string_view name) {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

edit::Edit add(NewField::Text kind, double y) { return edit::AddField{std::nullopt, {kind}, 0, {72, y, 272, y + 20}}; }

TEST(EditRunForms, NineKindsAddedSavedAndFilled) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  const std::vector<NewField> kinds{{NewField::Text{}},     {NewField::Date{}},   {NewField::CheckBox{}},
                                    {NewField::Radio{}},    {NewField::Combo{{"a", "b"}}},
                                    {NewField::List{{"a", "b", "c"}, true}}, {NewField::Button{"Go"}},
                                    {NewField::Image{}},    {NewField::Signature{}}};
  double y = 40;
  for (const auto& k : kinds) {
    ASSERT_TRUE(s.apply(id, edit::AddField{std::nullopt, k, 0, {72, y, 272, y + 20}})) << base_name(k);
    y += 30;
  }
  auto saved = s.save_full_bytes(id).value();
  auto fields = fields_of(saved);
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Text1", "Date1", "Check Box1", "Group1", "Dropdown1", "List Box1",
                                             "Button1", "Image1", "Signature1"}));
  ASSERT_NE(named(fields, "Group1"), nullptr);
  EXPECT_EQ(named(fields, "Group1")->flags & 49152u, 49152u);
  EXPECT_EQ(named(fields, "Dropdown1")->flags & 131072u, 131072u);

  // Reopened, the new text field takes a value and shows it.
  auto again = s.open("b.pdf", std::nullopt, saved).value();
  ASSERT_TRUE(s.apply(again, edit::FillField{"Text1", FieldValue::text("Hello")}));
  ASSERT_TRUE(s.apply(again, edit::FillField{"List Box1", FieldValue::choice({"b", "c"})}));
  auto filled = fields_of(s.save_full_bytes(again).value());
  EXPECT_EQ(named(filled, "Text1")->values, std::vector<std::string>{"Hello"});
  EXPECT_EQ(named(filled, "List Box1")->values, (std::vector<std::string>{"b", "c"}));
}

TEST(EditRunForms, RefusedValueChangesNothingAndClearFormUndoes) {
  Session s;
  // Two saves are compared byte for byte; each stamps the modification date,
  // so the clock must not cross a second between them.
  s.clock = [] { return std::int64_t{1'700'000'000}; };
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(id, add(NewField::Text{}, 40)));
  ASSERT_TRUE(s.apply(id, edit::FillField{"Text1", FieldValue::text("kept")}));
  const auto before = s.save_full_bytes(id).value();
  auto refused = s.apply(id, edit::FillField{"Nope", FieldValue::text("x")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "there is no field named \"Nope\"");
  EXPECT_EQ(*s.save_full_bytes(id).value(), *before);
  ASSERT_TRUE(s.apply(id, edit::ClearForm{}));
  EXPECT_TRUE(named(fields_of(s.save_full_bytes(id).value()), "Text1")->values.empty());
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(named(fields_of(s.save_full_bytes(id).value()), "Text1")->values, std::vector<std::string>{"kept"});
}

// A copy onto pages that already show the field is refused as a form error
// naming the field; a copy onto another page is made.
TEST(EditRunForms, DuplicatingOntoPagesThatHoldTheFieldIsRefused) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(2)).value();
  ASSERT_TRUE(s.apply(id, add(NewField::Text{}, 40)));
  auto refused = s.apply(id, edit::DuplicateField{"Text1", {0}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), error::EditError::Kind::Form);
  EXPECT_EQ(refused.error().message(), "Text1 is already on those pages");
  ASSERT_TRUE(s.apply(id, edit::DuplicateField{"Text1", {0, 1}}));
  EXPECT_EQ(named(fields_of(s.save_full_bytes(id).value()), "Text1")->widgets.size(), 2u);
}

TEST(EditRunForms, ImportedDataFillsAndUnmatchedDataIsRefused) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(id, add(NewField::Text{}, 40)));
  auto bytes = [](std::string_view text) {
    return std::make_shared<const quarn_cos::Contents>(text.begin(), text.end());
  };
  ASSERT_TRUE(s.apply(id, edit::ImportData{"d.csv", bytes("Text1\nfrom data\n")}));
  EXPECT_EQ(named(fields_of(s.save_full_bytes(id).value()), "Text1")->values,
            std::vector<std::string>{"from data"});
  auto none = s.apply(id, edit::ImportData{"e.csv", bytes("Other\nx\n")});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "nothing in the file matches this document");
  auto doctype = s.apply(id, edit::ImportData{"f.xfdf", bytes("<!DOCTYPE x><xfdf/>")});
  EXPECT_FALSE(doctype);
  // A PDF without comments matches nothing either: the data component's
  // refusal, as for form data.
  auto no_comments = s.apply(id, edit::ImportData{"g.pdf", simple_pdf()});
  ASSERT_FALSE(no_comments);
  EXPECT_EQ(no_comments.error().kind(), error::EditError::Kind::Data);
  EXPECT_EQ(no_comments.error().message(), "nothing in the file matches this document");
}

// A PDF of comments that cannot be opened is named with the file; one that is
// encrypted is password-protected, whether it is taken as a PDF at once or
// only after the data import refused it. A file that merely mentions the PDF
// header keeps the data import's own error.
TEST(EditRunForms, ImportedPdfThatCannotBeOpenedNamesTheFile) {
  auto encrypted = [] {
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    return quarn_testkit::to_string(
        b.build({.trailer_extra = "/Encrypt << /Filter /Standard /V 1 /R 2 /O (o) /U (u) /P -4 >>"}));
  }();
  const std::string not_data = quarn_xfdf::DataError::not_form_data().message();
  const struct {
    std::string name, bytes, message;
  } cases[] = {
      {"locked.pdf", encrypted, "couldn't use locked.pdf: it is password-protected"},
      {"late.pdf", "\n" + encrypted, "couldn't use late.pdf: it is password-protected"},
      {"broken.pdf", "%PDF-1.7\nnothing else", "couldn't use broken.pdf: "},
      {"mention.txt", "notes about %PDF- files\n", not_data},
  };
  for (const auto& c : cases) {
    Session s;
    auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
    auto done = s.apply(id, edit::ImportData{c.name, shared(quarn_testkit::to_bytes(c.bytes))});
    ASSERT_FALSE(done) << c.name;
    EXPECT_TRUE(done.error().message().starts_with(c.message)) << c.name << ": " << done.error().message();
    EXPECT_EQ(done.error().kind() == error::EditError::Kind::CouldntUse, c.name.ends_with(".pdf")) << c.name;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
