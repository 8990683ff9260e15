/*
 * Compares whole exports of small in-memory forms with their expected text, first the flat formats
 * from export_data and then the XFDF field tree. The flat formats write one record, with names and
 * values in form order, and differ in how they protect special characters. XFDF instead splits
 * field names at their periods and nests the parts. Push buttons and signature fields carry no
 * data and must be absent from the output.
 */
#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xfdf/xfdf.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using Form = quarn_testkit::FormBuilder;
using quarn_testkit::hex_string;

// Text with an ampersand and a line break, a check box on and one off, a
// radio group whose state maps to an option, a two-item list and a button.
quarn_cos::document::Document sample() {
  Form form;
  form.text("name", "A & B\nC");
  form.check("agree", "Yes", "Yes");
  form.check("spam", "Yes", "");
  // Radio kids: on-states 0 and 1 map to the options "red" and "blue".
  auto group = form.pdf.reserve();
  // Each kid points to the group and the group lists its kids, so the group's object number is
  // reserved first and its content set once both kids exist.
  auto k0 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + quarn_testkit::r(group) +
                         " /AP << /N << /0 1 0 R /Off 1 0 R >> >> >>");
  auto k1 = form.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /Parent " + quarn_testkit::r(group) +
                         " /AP << /N << /1 1 0 R /Off 1 0 R >> >> >>");
  // The value /1 is an on-state, not the answer itself: used as an index into /Opt it selects the
  // second entry, so the exports show "blue".
  form.pdf.set(group, "<< /T (colour) /FT /Btn /Ff 49152 /V /1 /Opt [(red) (blue)] /Kids [" + quarn_testkit::r(k0) +
                          " " + quarn_testkit::r(k1) + "] >>");
  form.fields.push_back(group);
  form.raw("/T (pick) /FT /Ch /Ff 2097152 /Opt [(x) (y)] /V [(x) (y)]");
  form.raw("/T (go) /FT /Btn /Ff 65536");
  form.raw("/T (Address Line 1) /FT /Tx /V (=SUM\\(A1\\))");
  return form.open();
}

TEST(PlainExport, AllThreeForms) {
  auto doc = sample();
  // A line break or comma puts a CSV cell in quotes, and a cell that would run as a formula gets a
  // leading apostrophe. The text format has no quoting: it turns the line break into a space and
  // leaves the formula as it is.
  EXPECT_EQ(export_data(doc, Format::Csv),
            "name,agree,spam,colour,pick,Address Line 1\n"
            "\"A & B\nC\",Yes,Off,blue,\"x, y\",'=SUM(A1)\n");
  EXPECT_EQ(export_data(doc, Format::Text),
            "name\tagree\tspam\tcolour\tpick\tAddress Line 1\n"
            "A & B C\tYes\tOff\tblue\tx, y\t=SUM(A1)\n");
  EXPECT_EQ(export_data(doc, Format::Fdf), export_data(doc, Format::Text)) << "other formats fall back to text";
  const std::string xml = export_data(doc, Format::Xml);
  // Spaces are not allowed in element names, so the last field is renamed with underscores and
  // keeps its real name in xfdf:original. Names that are already valid carry no such attribute.
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<fields xmlns:xfdf=\"http://ns.adobe.com/xfdf-transition/\">\n"
            "<name>A &amp; B&#10;C</name>\n<agree>Yes</agree>\n<spam>Off</spam>\n<colour>blue</colour>\n"
            "<pick>x, y</pick>\n"
            "<Address_Line_1 xfdf:original=\"Address Line 1\">=SUM(A1)</Address_Line_1>\n</fields>\n");
  EXPECT_EQ(export_data(doc, Format::Xdp), xml);
}

TEST(PlainExport, EmptyForm) {
  Form form;
  auto doc = form.open();
  // The names row and the values row are both written even when they are empty, which leaves two
  // bare line breaks.
  EXPECT_EQ(export_data(doc, Format::Csv), "\n\n");
  EXPECT_EQ(export_data(doc, Format::Text), "\n\n");
  EXPECT_EQ(export_data(doc, Format::Xml),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<fields xmlns:xfdf=\"http://ns.adobe.com/xfdf-transition/\">\n</fields>\n");
}

TEST(PlainExport, ElementNamesAndCells) {
  Form form;
  // The values are empty because the names are what is tested: they become XML element names and
  // also CSV header cells, which follow the same quoting and apostrophe rules as values.
  for (const char* name : {"Address.Line-1", "1st", "a:b", "", "Grüße", "=A", "'=1+1", "-5", "-12.50", "+7", "-", "-inf",
                           "@x", "-5 ", "q\"t"}) {
    form.text(name, "");
  }
  auto doc = form.open();
  const std::string xml = export_data(doc, Format::Xml);
  // A character that may not start an XML name gets an underscore before it, one not used inside a
  // name is replaced by an underscore, and an empty name becomes a single underscore. Letters
  // outside ASCII are valid and stay.
  for (const char* line : {"\n<Address.Line-1></Address.Line-1>\n", "\n<_1st xfdf:original=\"1st\"></_1st>\n",
                           "\n<a_b xfdf:original=\"a:b\"></a_b>\n", "\n<_ xfdf:original=\"\"></_>\n",
                           "\n<Grüße></Grüße>\n"}) {
    EXPECT_NE(xml.find(line), std::string::npos) << line;
  }
  const std::string csv = export_data(doc, Format::Csv);
  // A cell that already begins with an apostrophe before a formula gets a second one, although
  // runs_as_formula is false for such text. Signed plain numbers like -12.50 stay bare, but "-5 "
  // does not because of its trailing space.
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "Address.Line-1,1st,a:b,,Grüße,'=A,''=1+1,-5,-12.50,+7,'-,'-inf,'@x,'-5 ,\"q\"\"t\"");
}

// Leading spaces are skipped before the first character is judged. A sign is harmless only when a
// complete decimal number follows, so "-5." passes but "-1e+" has no exponent digits and counts as
// a formula. Size plays no part: +1e999 overflows a double and is still a number.
TEST(PlainExport, FormulaTest) {
  const std::pair<const char*, bool> cases[] = {
      {"=1", true},   {"  =1", true}, {"@a", true},   {"+", true},     {"-", true},    {"-A", true},
      {"-inf", true}, {"+1e999", false}, {"-5 ", true}, {"-5", false},  {"+1.5e3", false}, {"-.5", false},
      {"", false},    {"  ", false},  {"a=b", false}, {"'=1", false}, {"-1e-999", false}, {"-5.", false},
      {"-.", true},   {"-1e", true},  {"-1e+", true}, {"+nan", true},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(runs_as_formula(text), want) << '[' << text << ']';
}

TEST(XfdfExport, FieldTree) {
  Form form;
  form.text("name", "Ann");
  form.text("addr.city", "Oslo");
  form.text("addr.zip", "0150");
  // The child a.b is added before its parent a, yet both must end up in one element, with the
  // parent's own value written ahead of the nested field.
  form.text("a.b", "<b>");
  form.text("a", "\"top\"");
  form.check("off", "Yes", "");
  form.raw("/T (go) /FT /Btn /Ff 65536");
  form.raw("/T (sig) /FT /Sig");
  // The selected values must come out in the order of /V, which is r, p, q, and not in the order
  // of /Opt.
  form.raw("/T (many) /FT /Ch /Ff 2097152 /Opt [(p) (q) (r)] /V [(r) (p) (q)]");
  auto doc = form.open();
  // The first flag turns comments on and the second turns fields on; the closing f element is
  // written either way.
  EXPECT_EQ(xfdf::export_xfdf(doc, false, true, "form & co.pdf"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
            "<fields>\n"
            "<field name=\"name\"><value>Ann</value></field>\n"
            "<field name=\"addr\"><field name=\"city\"><value>Oslo</value></field>\n"
            "<field name=\"zip\"><value>0150</value></field>\n"
            "</field>\n"
            "<field name=\"a\"><value>&quot;top&quot;</value><field name=\"b\"><value>&lt;b&gt;</value></field>\n"
            "</field>\n"
            "<field name=\"off\"><value>Off</value></field>\n"
            "<field name=\"many\"><value>r</value><value>p</value><value>q</value></field>\n"
            "</fields>\n"
            "<f href=\"form &amp; co.pdf\"/>\n"
            "</xfdf>\n");
}

TEST(XfdfExport, FrameAndNameSplitting) {
  Form form;
  std::string long_name;
  // The name has 66 parts. After 63 single levels the remaining three, "n.n.end", share level 64,
  // which keeps the tree within the 64 levels that walk_xfdf accepts. Joining the levels with
  // periods gives back the full name.
  for (int i = 0; i < 65; ++i) long_name += "n.";
  long_name += "end";
  form.text(long_name, "v");
  form.text("x..y", "w");
  auto doc = form.open();
  EXPECT_EQ(xfdf::export_xfdf(doc, false, false, "f.pdf"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n<f href=\"f.pdf\"/>\n</xfdf>\n");
  const std::string both = xfdf::export_xfdf(doc, true, true, "f.pdf");
  EXPECT_LT(both.find("<annots>\n"), both.find("<fields>\n"));
  // 63 levels of "n", then the rest of the name with its periods.
  std::string deepest = "<field name=\"n.n.end\"><value>v</value></field>\n";
  EXPECT_NE(both.find(deepest), std::string::npos);
  // Two periods in a row produce a level with an empty name, so that joining the parts still gives
  // "x..y".
  EXPECT_NE(both.find("<field name=\"x\"><field name=\"\"><field name=\"y\"><value>w</value>"), std::string::npos);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
