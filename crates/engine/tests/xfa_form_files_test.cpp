// A dynamic XFA form opened, laid out and saved, then read by public tools:
// the pages a viewer sees are the ones this program wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/xfa.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

namespace txfa = quarn_testkit::xfa;

struct Temp : ScratchFolder {
  Temp() : ScratchFolder("quarn_xfa_files_") {}
};

// A table of rows repeated for its data, and a FormCalc total of the
// quantities below it.
constexpr std::string_view kTemplate = R"(<subform name="form1" layout="tb" w="190mm">
  <subform name="row" layout="lr-tb" w="190mm">
    <occur min="0" max="-1"/>
    <field name="name" w="90mm" h="10mm"><ui><textEdit/></ui></field>
    <field name="qty" w="40mm" h="10mm"><ui><numericEdit/></ui></field>
    <field name="price" w="40mm" h="10mm"><ui><numericEdit/></ui></field>
  </subform>
  <field name="total" w="60mm" h="8mm"><ui><numericEdit/></ui>
    <calculate><script contentType="application/x-formcalc">Sum(form1.row[*].qty)</script></calculate>
  </field>
</subform>)";

std::string rows(int n) {
  std::string data = "<form1>";
  for (int i = 1; i <= n; ++i)
    data += "<row><name>Item" + std::to_string(i) + "</name><qty>" + std::to_string(i) + "</qty><price>" +
            std::to_string(i) + ".50</price></row>";
  return data + "</form1>";
}

SharedBytes form_with_rows(int n) {
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(kTemplate)}, {"datasets", txfa::datasets_packet(rows(n))}};
  form.needs_rendering = true;
  return shared(txfa::build(form));
}

std::string squeezed(std::string text) {
  std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
  return text;
}

TEST(XfaFormFiles, ThirtyRowsAreLaidOutSavedAndReadByPublicTools) {
  if (!installed("pdfinfo") || !installed("pdftotext") || !installed("pdftoppm"))
    GTEST_SKIP() << "poppler-utils missing";
  Session s;
  auto id = s.open("rows.pdf", std::nullopt, form_with_rows(30));
  ASSERT_TRUE(id) << id.error().message();
  const auto* doc = s.get(*id);
  ASSERT_TRUE(doc->xfa_report().has_value()) << (doc->info().warnings.empty() ? "" : doc->info().warnings.front());
  const std::size_t pages = doc->info().pages.size();
  auto saved = s.save_bytes(*id);
  ASSERT_TRUE(saved) << saved.error().message();

  Temp temp;
  const auto file = temp.write("rows.pdf", *saved);
  // Thirty rows of 10 mm do not fit on one page.
  EXPECT_GE(pages, 2u);
  const std::string info = shell_output("pdfinfo '" + file.string() + "'");
  const auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(std::stoul(info.substr(at + 6)), pages) << info;
  for (std::size_t p = 1; p <= pages; ++p) {
    const std::string page = std::to_string(p);
    EXPECT_EQ(std::system(("pdftoppm -q -r 36 -f " + page + " -l " + page + " '" + file.string() + "' '" +
                           (temp.dir / "page").string() + "'")
                              .c_str()),
              0)
        << "page " << p;
  }
  const std::string text = squeezed(shell_output("pdftotext -q -layout '" + file.string() + "' -"));
  for (int i = 1; i <= 30; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_NE(text.find("Item" + n + n + n + ".50"), std::string::npos) << "row " << i;
  }
  // 1 + 2 + … + 30.
  EXPECT_NE(text.find("465"), std::string::npos) << text;
}

TEST(XfaFormFiles, RowsBeyondTheRepeatLimitAreLeftOutAndSaid) {
  Session s;
  auto id = s.open("rows.pdf", std::nullopt, form_with_rows(120));
  ASSERT_TRUE(id) << id.error().message();
  const auto& warnings = s.get(*id)->info().warnings;
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "row: the data holds 120 rows; only the first 50 are laid out (calculations see those)"),
            warnings.end())
      << ::testing::PrintToString(warnings);
}

// A dynamic form whose layout draws nothing is not turned into blank pages:
// the open says why it was not laid out, and there is no static form to
// keep.
TEST(XfaFormFiles, ALayoutThatDrawsNothingIsNotTheForm) {
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet("<subform name=\"form1\"/>")}};
  form.needs_rendering = true;
  Session s;
  auto id = s.open("blank.pdf", std::nullopt, shared(txfa::build(form)));
  ASSERT_TRUE(id) << id.error().message();
  const auto& warnings = s.get(*id)->info().warnings;
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "This dynamic XFA form could not be laid out: the XFA template could not be read: the "
                      "template laid out to 1 page with nothing drawn on it"),
            warnings.end())
      << ::testing::PrintToString(warnings);
  auto made = s.apply(*id, edit::MakeStaticForm{});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), "this dynamic XFA form was not laid out, so there is no static form to keep");
}

// Opening asks the XFA library whether the form must be laid out: it reads
// NeedsRendering from the form dictionary too, and a form whose packets
// cannot be read is refused with the reason they could not be read.
TEST(XfaFormFiles, OpeningLaysOutWhatTheXfaLibraryCallsDynamic) {
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(R"(<subform name="form1"><field name="a" w="40mm" h="10mm"/></subform>)")}};
  form.fields = {"a"};
  form.form_needs_rendering = true;
  Session s;
  auto id = s.open("nr.pdf", std::nullopt, shared(txfa::build(form)));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_TRUE(s.get(*id)->xfa_report().has_value()) << ::testing::PrintToString(s.get(*id)->info().warnings);

  quarn_testkit::FormBuilder broken;
  const auto packet = broken.pdf.add_stream("/Filter /NoSuchDecode", "data");
  auto opened = s.open("broken.pdf", std::nullopt,
                       shared(broken.bytes("/XFA [(template) " + quarn_testkit::FormBuilder::ref(packet) + "]")));
  ASSERT_TRUE(opened) << opened.error().message();
  const auto& warnings = s.get(*opened)->info().warnings;
  const auto refused = std::find_if(warnings.begin(), warnings.end(), [](const std::string& w) {
    return w.starts_with("This dynamic XFA form could not be laid out: ");
  });
  ASSERT_NE(refused, warnings.end()) << ::testing::PrintToString(warnings);
  EXPECT_NE(refused->find("NoSuchDecode"), std::string::npos) << *refused;
  EXPECT_EQ(refused->find("the document is not an XFA form"), std::string::npos) << *refused;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
