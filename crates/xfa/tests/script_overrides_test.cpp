// Presence and access overrides: stored in the interactive-form dictionary,
// read back, and applied to a copy of the template.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_xfa/script/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace script = quarn_xfa::script;
namespace model = quarn_xfa::model;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;

// A document whose AcroForm is `acroform`, held indirectly or in the catalog.
Document with_acroform(const std::string& acroform, bool indirect) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  // Held indirectly, the form dictionary is an object of its own and the catalog has only a
  // reference to it. Held directly, it is part of the catalog, so a change to it is a change to
  // the catalog.
  if (indirect) {
    b.add_catalog_entry("/AcroForm " + quarn_testkit::r(b.add(acroform)));
  } else {
    b.add_catalog_entry("/AcroForm " + acroform);
  }
  return quarn_testkit::open_document(b);
}

// Finds the raw entry without going through script::overrides. The result points into holder,
// which takes a copy of the form dictionary because the local one ends with this call, so holder
// must outlive the pointer. Null means no form, no entry, or an entry that is not a dictionary.
const Dict* stored(const Document& doc, Dict& holder) {
  auto form = script::acroform(doc);
  if (!form) return nullptr;
  holder = form->dict;
  const auto* entry = holder.get("TQXfaOverrides");
  return entry ? entry->dict_or_stream_dict() : nullptr;
}

TEST(ScriptOverrides, StoreAndReadBack) {
  for (bool indirect : {true, false}) {
    auto doc = with_acroform("<< /Fields [] /DA (keep) >>", indirect);
    const auto catalog_before = doc.get(*doc.root());
    script::Overrides o;
    o.presence["form1[0].sub[0].note[0]"] = "hidden";
    ASSERT_TRUE(script::set_overrides(doc, o).has_value());
    EXPECT_EQ(script::overrides(doc), o);
    Dict holder;
    const Dict* s = stored(doc, holder);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->get("Presence"));
    // Only presence was set, and the empty access map writes no key.
    EXPECT_FALSE(s->get("Access"));
    // An indirect form dictionary is replaced in place; the catalog stays.
    EXPECT_EQ(*doc.get(*doc.root()) == *catalog_before, indirect);

    // Two empty maps remove the entry and leave the rest alone.
    ASSERT_TRUE(script::set_overrides(doc, {}).has_value());
    auto form = script::acroform(doc);
    ASSERT_TRUE(form.has_value());
    EXPECT_FALSE(form->dict.get("TQXfaOverrides"));
    // An unrelated key must survive both the write and the removal.
    ASSERT_TRUE(form->dict.get("DA"));
    EXPECT_EQ(script::overrides(doc), script::Overrides{});
  }
}

TEST(ScriptOverrides, ReadingSkipsWhatIsNotAString) {
  // In a PDF name, #5B and #5D stand for the square brackets, so the keys read a[0] and b[0]. The
  // number under a[0] and the number in place of the Access dictionary are skipped one by one, and
  // b[0] is still read.
  auto doc = with_acroform("<< /TQXfaOverrides << /Presence << /a#5B0#5D 5 /b#5B0#5D (hidden) >> /Access 7 >> >>", true);
  script::Overrides want;
  want.presence["b[0]"] = "hidden";
  EXPECT_EQ(script::overrides(doc), want);
  EXPECT_EQ(script::overrides(with_acroform("<< /TQXfaOverrides 3 >>", true)), script::Overrides{});
}

TEST(ScriptOverrides, TenThousandEntriesEachWay) {
  auto doc = with_acroform("<< >>", true);
  script::Overrides o;
  // Padding to five digits makes text order equal number order, so f10000[0] sorts last and is the
  // one entry that does not come back.
  for (int i = 0; i < 10001; ++i) o.presence[fmt::format("f{:05}[0]", i)] = "hidden";
  ASSERT_TRUE(script::set_overrides(doc, o).has_value());
  auto back = script::overrides(doc);
  EXPECT_EQ(back.presence.size(), 10000u);
  EXPECT_FALSE(back.presence.contains("f10000[0]"));

  // On reading, entries past the first 10000 are ignored whatever the earlier ones hold.
  std::string presence;
  // These entries hold numbers and give no override, yet they use up the whole count, so the valid
  // /late entry after them is not reached.
  for (int i = 0; i < 10000; ++i) presence += fmt::format("/n{} 1 ", i);
  auto many = with_acroform("<< /TQXfaOverrides << /Presence << " + presence + "/late (hidden) >> >> >>", true);
  EXPECT_TRUE(script::overrides(many).presence.empty());
}

TEST(ScriptOverrides, AppliedToATemplateCopy) {
  auto parsed = xfa_test::parse_root(R"(
    <field name="a"/><field name="b"/><field name="c" access="protected"/><field name="d"/>
    <exclGroup name="g"><field name="r"/></exclGroup>)");
  script::Overrides o;
  // The overrides mix accepted and unaccepted spellings: spaces around "hidden" are trimmed, but
  // "Hidden" and "readonly" differ in case from the known words.
  o.presence["form1[0].a[0]"] = " hidden ";
  o.presence["form1[0].b[0]"] = "Hidden";
  o.access["form1[0].c[0]"] = "readonly";
  o.access["form1[0].d[0]"] = "readOnly";
  o.presence["form1[0].g[0].r[0]"] = "invisible";
  o.access["form1[0].g[0].r[0]"] = "readOnly";
  const model::Template copy = script::apply_overrides(parsed.form, o);
  const auto& kids = copy.root.children;
  ASSERT_EQ(kids.size(), 5u);
  EXPECT_EQ(xfa_test::as<model::Field>(kids[0]).common.presence, model::Presence::Hidden);
  EXPECT_EQ(xfa_test::as<model::Field>(kids[1]).common.presence, model::Presence::Visible);
  // An unknown access word does not leave the template's value in place: c was protected and
  // becomes open.
  EXPECT_EQ(xfa_test::as<model::Field>(kids[2]).access, model::Access::Open);
  EXPECT_EQ(xfa_test::as<model::Field>(kids[3]).access, model::Access::ReadOnly);
  // The members of an exclusion group are in its fields list, not among the root's children. The
  // presence override reaches such a member, but the access override does not.
  const auto& r = xfa_test::as<model::ExclGroup>(kids[4]).fields.at(0);
  EXPECT_EQ(r.common.presence, model::Presence::Invisible);
  EXPECT_EQ(r.access, model::Access::Open);
  // The original is untouched.
  EXPECT_EQ(xfa_test::as<model::Field>(parsed.form.root.children[0]).common.presence, model::Presence::Visible);
}

TEST(ScriptOverrides, FieldGrowsWithText) {
  auto parsed = xfa_test::parse_root(R"(
    <field name="m"><ui><textEdit multiLine="1"/></ui></field>
    <field name="fixed" h="20pt"><ui><textEdit multiLine="1"/></ui></field>
    <field name="one"><ui><textEdit/></ui></field>)");
  // Only the multi-line field without a set height grows. A height of 20pt, a single-line edit, or
  // a path that finds no field each give false.
  EXPECT_TRUE(script::field_grows_with_text(parsed.form, "form1[0].m[0]"));
  EXPECT_FALSE(script::field_grows_with_text(parsed.form, "form1[0].fixed[0]"));
  EXPECT_FALSE(script::field_grows_with_text(parsed.form, "form1[0].one[0]"));
  EXPECT_FALSE(script::field_grows_with_text(parsed.form, "form1[0].none[0]"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
