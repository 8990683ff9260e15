/*
 * Exports small forms to FDF and checks the result both as raw bytes and by opening it again as a
 * document. Object 1 is the root; exported comments follow from object 2 in page order, and the
 * objects they refer to are copied along with them. Field values are read back through
 * data_values, comments through the PDF object layer. The last tests push the copier to its
 * limits, where it must return an error instead of a partial file.
 */
#include "quarn_xfdf/fdf.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_xfdf/data.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using Form = quarn_testkit::FormBuilder;
using quarn_testkit::r;
using quarn_cos::object::Object;

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(FdfExport, EmptyFormFileLayout) {
  Form form;
  auto doc = form.open();
  const auto out = fdf::export_fdf(doc, false, true, "name");
  ASSERT_TRUE(out) << out.error().message();
  const std::string file = text(*out);
  // The two header lines take 9 and 6 bytes, so object 1 starts at byte 15, the offset listed in
  // the cross-reference table below. The table follows the object directly, which is why startxref
  // equals the size of this head.
  const std::string head = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /FDF << /Fields [] /F (name) >> >>\nendobj\n";
  ASSERT_EQ(file.substr(0, head.size()), head);
  const std::string tail = "xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \ntrailer\n<< /Root 1 0 R >>\nstartxref\n" +
                           std::to_string(head.size()) + "\n%%EOF\n";
  EXPECT_EQ(file.substr(head.size()), tail);
  // With fields turned off the /Fields key is missing altogether, whereas the export above writes
  // it as an empty array.
  EXPECT_EQ(text(*fdf::export_fdf(doc, false, false, "n")).substr(15, 42), "1 0 obj\n<< /FDF << /F (n) >> >>\nendobj\nxre");
  // The file reads back, with nothing in it.
  auto values = data_values(*out);
  ASSERT_TRUE(values) << values.error().message();
  EXPECT_TRUE(values->empty());
}

TEST(FdfExport, FieldEntriesRoundTrip) {
  Form form;
  form.text("name.first", "Ann");
  form.text("Grüße", "x");
  form.check("agree", "Yes", "");
  form.raw("/T (pick) /FT /Ch /Ff 2097152 /Opt [(a) (b) (c)] /V [(a) (b) (c)]");
  form.raw("/T (one) /FT /Ch /Ff 2097152 /V [(a)]");
  form.raw("/T (combo) /FT /Ch /Ff 131072 /V (z)");
  form.raw("/T (go) /FT /Btn /Ff 65536");
  form.raw("/T (sig) /FT /Sig");
  auto doc = form.open();
  const auto out = fdf::export_fdf(doc, false, true, "form.pdf");
  ASSERT_TRUE(out) << out.error().message();
  const std::string file = text(*out);
  // Fields are written as a flat list under their full names with periods, unlike the nested
  // elements of XFDF.
  EXPECT_NE(file.find("<< /T (name.first) /V (Ann) >> "), std::string::npos);
  // The check box state is written as a name, not a string, but data_values returns it as the
  // plain text "Off".
  EXPECT_NE(file.find("/T (agree) /V /Off >> "), std::string::npos);
  // A list with a single selected item is written as a plain string instead of an array of one.
  EXPECT_NE(file.find("/T (one) /V (a) >> "), std::string::npos);
  EXPECT_EQ(file.find("(go)"), std::string::npos);
  EXPECT_EQ(file.find("(sig)"), std::string::npos);
  EXPECT_NE(file.find("/T (\xFE\xFF"), std::string::npos) << "non-ASCII names are UTF-16BE";
  auto values = data_values(*out);
  ASSERT_TRUE(values) << values.error().message();
  const std::vector<ValuePair> want{{"name.first", {"Ann"}}, {"Grüße", {"x"}}, {"agree", {"Off"}},
                                    {"pick", {"a", "b", "c"}}, {"one", {"a"}},  {"combo", {"z"}}};
  EXPECT_EQ(*values, want);
}

TEST(FdfExport, CommentsAreSelfContained) {
  Form form;
  auto shared = form.pdf.add("<< /Shared true >>");
  auto rich = form.pdf.add_flate_stream("", "<body>rich</body>");
  // The popup and its comment refer to each other, so the popup's number is reserved before the
  // comment is written.
  auto popup = form.pdf.reserve();
  auto appearance = form.pdf.add_stream("/BBox [0 0 1 1]", "q Q");
  // Page reference patched in below through the custom entry.
  auto parent = form.pdf.add("<< /Type /Annot /Subtype /Text /Rect [1 2 3 4] /Contents (hi) /Popup " + r(popup) +
                             " /AP << /N " + r(appearance) + " >> /X " + r(shared) + " /RC " + r(rich) + " >>");
  form.pdf.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [0 0 5 5] /Parent " + r(parent) + " >>");
  auto reply = form.pdf.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT " + r(parent) + " /Y " +
                            r(shared) + " /Peer " + r(parent) + " >>");
  auto link = form.pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>");
  auto orphan = form.pdf.add("<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /IRT " + r(link) + " >>");
  form.annots = {parent, popup, reply, link, orphan};
  auto doc = form.open();

  const auto out = fdf::export_fdf(doc, true, false, "c.pdf");
  ASSERT_TRUE(out) << out.error().message();
  const std::string file = text(*out);
  // Popups and links are not exported as comments, so of the five annotations only parent, reply
  // and orphan remain, numbered 2, 3 and 4. The references checked below rely on this numbering.
  EXPECT_NE(file.find("/Annots [2 0 R 3 0 R 4 0 R ] /F (c.pdf) >> >>"), std::string::npos) << file;

  auto fdf = quarn_testkit::open_document(*out);
  // The link to the page object is replaced by the zero-based page index.
  ASSERT_EQ(fdf.try_get(2).value()->as_dict()->integer("Page"), std::optional<std::int64_t>(0));
  const auto first = quarn_cos::held::dict_of(fdf.get(2, 0));
  ASSERT_TRUE(first);
  for (const char* gone : {"Popup", "AP", "P", "Parent"}) EXPECT_FALSE(first->contains(gone)) << gone;
  const auto second = quarn_cos::held::dict_of(fdf.get(3, 0));
  ASSERT_TRUE(second);
  // References between exported comments are renumbered to the new objects, so the reply points to
  // object 2 whichever key holds the reference.
  EXPECT_EQ(second->reference("IRT"), (quarn_cos::object::ObjRef{2, 0}));
  EXPECT_EQ(second->reference("Peer"), (quarn_cos::object::ObjRef{2, 0})) << "comments are never copied twice";
  EXPECT_EQ(first->reference("X"), second->reference("Y")) << "a shared dictionary is copied once";
  EXPECT_FALSE(fdf.get(4, 0)->as_dict()->contains("IRT")) << "its parent is no comment";
  const auto rc = fdf.get(*first->reference("RC"));
  ASSERT_TRUE(rc->is_stream());
  // The rich text stream is still compressed under its filter, so its dictionary and data must be
  // copied together to decode to the same bytes.
  EXPECT_EQ(rc->as_stream()->dict.name("Filter"), std::optional<std::string_view>("FlateDecode"));
  EXPECT_EQ(rc->as_stream()->decoded().value(), quarn_cos::Buffer(std::string_view("<body>rich</body>").begin(),
                                                                   std::string_view("<body>rich</body>").end()));
  EXPECT_EQ(file.find("q Q"), std::string::npos) << "appearance streams stay behind";
}

TEST(FdfExport, PagesBecomeNull) {
  Form form;
  auto pages_ref = form.pdf.reserve();
  // The two entries cover both ways to reach a page node, by reference and as a direct dictionary.
  // Following either one could pull the document's page tree into the export.
  auto note = form.pdf.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Where " + r(pages_ref) +
                           " /Inline << /Type /Page >> >>");
  form.pdf.set(pages_ref, "<< /Type /Pages /Kids [] /Count 0 >>");
  form.annots = {note};
  auto doc = form.open();
  const auto out = fdf::export_fdf(doc, true, false, "p");
  ASSERT_TRUE(out) << out.error().message();
  auto fdf = quarn_testkit::open_document(*out);
  const auto copied = quarn_cos::held::dict_of(fdf.get(2, 0));
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->get("Inline")->is_null());
  // The reference itself stays in the copied comment, but the object it leads to is null, while
  // the direct dictionary is replaced on the spot.
  EXPECT_TRUE(fdf.get(*copied->reference("Where"))->is_null());
}

TEST(FdfExport, Caps) {
  Form form;
  std::string nest_ok, nest_bad;
  // The annotation's own dictionary is level 1, so 63 arrays inside it reach level 64. The extra
  // pair of brackets in nest_bad makes 65.
  for (int i = 0; i < 63; ++i) nest_ok += "[";
  nest_ok += "1";
  for (int i = 0; i < 63; ++i) nest_ok += "]";
  nest_bad = "[" + nest_ok + "]";
  auto ok = form.pdf.add("<< /Type /Annot /Subtype /Ink /Rect [0 0 1 1] /Deep " + nest_ok + " >>");
  form.annots = {ok};
  auto doc = form.open();
  EXPECT_TRUE(fdf::export_fdf(doc, true, false, "n")) << "level 64 passes";

  Form deep_form;
  auto bad = deep_form.pdf.add("<< /Type /Annot /Subtype /Ink /Rect [0 0 1 1] /Deep " + nest_bad + " >>");
  deep_form.annots = {bad};
  auto deep = deep_form.open();
  const auto failed = fdf::export_fdf(deep, true, false, "n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "FDF export exceeds the 64 direct nesting levels limit; no data was exported");

  // The name is just over 8 MiB long and already exceeds the limit, so the 64 MiB budget is not a
  // plain count of its characters. 8,388,608 characters, exactly 8 MiB, still pass when comments
  // and fields are off.
  const auto long_name = fdf::export_fdf(doc, true, true, std::string(8'388'609, 'a'));
  ASSERT_FALSE(long_name);
  EXPECT_EQ(long_name.error(), DataError::too_large("64 MiB data"));
  EXPECT_TRUE(fdf::export_fdf(doc, false, false, std::string(8'388'608, 'a')));

  // Type reached through a chain of more than 64 references.
  Form typed;
  std::uint32_t link = typed.pdf.add("/Page");
  // The exporter must resolve /Type to tell whether a dictionary is a page. These 65 extra
  // references make the chain longer than 64 steps, and the export must fail instead of guessing
  // the type.
  for (int i = 0; i < 65; ++i) link = typed.pdf.add(r(link));
  auto note = typed.pdf.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Odd << /Type " + r(link) + " >> >>");
  typed.annots = {note};
  auto typed_doc = typed.open();
  const auto chain = fdf::export_fdf(typed_doc, true, false, "n");
  ASSERT_FALSE(chain);
  EXPECT_EQ(chain.error(), DataError::too_large("64 Type reference levels"));
}

TEST(FdfExport, CopyBudgets) {
  Form form;
  auto doc = form.open();
  fdf::FdfCopy copy(doc);
  // The remaining budgets are lowered by hand, so each limit is reached without building huge
  // input. They are set again before the next cases because a copy uses them up.
  copy.values_left = 2;
  quarn_cos::object::Array three(3, Object(1));
  EXPECT_EQ(copy.copy(Object(three), 0).error(), DataError::too_large("100,000 values"));
  copy.values_left = 10;
  // One byte less than 330 + 3 * 4 = 342, the amount the test expects a four-character name to be
  // charged.
  copy.data_left = 330 + 3 * 4 - 1;
  EXPECT_EQ(copy.copy(Object::name("abcd"), 0).error(), DataError::too_large("64 MiB data"));
  copy.values_left = 10;
  copy.data_left = 1000;
  // With the object table already full, a reference to something not yet copied cannot be given a
  // new number.
  copy.objects.resize(fdf::kExportObjects);
  EXPECT_EQ(copy.copy(Object(quarn_cos::object::ObjRef{1, 0}), 0).error(), DataError::too_large("100,000 objects"));
  // PDF allows streams only as indirect objects, so one met directly as a value is reported as
  // unreadable input, not as an exceeded limit.
  quarn_cos::object::Stream direct;
  EXPECT_EQ(copy.copy(Object(direct), 0).error().message(),
            "the file can't be read: FDF export encountered a direct stream");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
