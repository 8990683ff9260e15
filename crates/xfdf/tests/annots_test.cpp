/*
 * Checks the annotation writer by building small documents and comparing the XFDF text it produces
 * exactly. Most tests add raw PDF dictionaries to a form builder, open it as a document and pass
 * that to xfdf_annots, varying the selection and the private-key switch. The helpers portable and
 * pairs are tested directly, and one test runs the full export to check where the annotations
 * land.
 */
#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/xfdf.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using Form = quarn_testkit::FormBuilder;
using quarn_testkit::r;
using quarn_cos::object::Object;

// Opens the form itself, so all objects and annotations must be added before the call.
std::string annots(Form& form, const std::optional<xfdf::Selection>& selection = std::nullopt, bool keys = false) {
  auto doc = form.open();
  std::string out;
  xfdf::xfdf_annots(doc, out, selection, keys);
  return out;
}

// Wraps the entries in a single annotation, which is why the expected texts all say page 0.
std::string one(const std::string& entries) {
  Form form;
  form.annots = {form.pdf.add("<< /Type /Annot " + entries + " >>")};
  return annots(form);
}

// The cases pair dictionary entries with the exact element expected. Link, Widget and the
// lower-case name text write nothing. A rect is written with its corners sorted, but the popup's
// rect keeps its order. Flags that are no whole number, such as 4.5, count as none.
TEST(XfdfAnnots, Attributes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Subtype /Square /Rect [100 200 50 20]", "<square page=\"0\" rect=\"50,20,100,200\" flags=\"\"></square>\n"},
      {"/Subtype /Link /Rect [0 0 1 1]", ""},
      {"/Subtype /Widget", ""},
      {"/Subtype /text", ""},
      {"/Subtype /Circle /F 4", "<circle page=\"0\" flags=\"print\"></circle>\n"},
      {"/Subtype /Circle /F 6", "<circle page=\"0\" flags=\"hidden,print\"></circle>\n"},
      {"/Subtype /Circle /F 4.5", "<circle page=\"0\" flags=\"\"></circle>\n"},
      {"/Subtype /Circle /C [1 0 0]", "<circle page=\"0\" flags=\"\" color=\"#FF0000\"></circle>\n"},
      {"/Subtype /Circle /C [0.5]", "<circle page=\"0\" flags=\"\" color=\"#808080\"></circle>\n"},
      {"/Subtype /Circle /C [0 0 0 1]", "<circle page=\"0\" flags=\"\" color=\"#000000\"></circle>\n"},
      {"/Subtype /Circle /C [2 0 0] /IC [1 0]", "<circle page=\"0\" flags=\"\" color=\"#FF0000\"></circle>\n"},
      {"/Subtype /Line /L [1 2 3.25 4] /LE [/OpenArrow 5] /IT /LineArrow",
       "<line page=\"0\" flags=\"\" start=\"1,2\" end=\"3.25,4\" head=\"OpenArrow\" tail=\"None\" "
       "intent=\"LineArrow\"></line>\n"},
      {"/Subtype /FreeText /LE /Circle /CL [1 2 3 4] /RD [0 0 1 1] /BE << /S /C /I 2 >> /BS << /W 3 >> /CA 0.5",
       "<freetext page=\"0\" flags=\"\" opacity=\"0.5\" width=\"3\" callout=\"1,2,3,4\" fringe=\"0,0,1,1\" "
       "head=\"Circle\" style=\"cloudy\" intensity=\"2\"></freetext>\n"},
      {"/Subtype /Text /NM (n&1) /T (Ann) /Subj (S) /M (D:2020) /Name /Comment /Contents (a<b) /DA (0 g)",
       "<text page=\"0\" name=\"n&amp;1\" title=\"Ann\" subject=\"S\" date=\"D:2020\" icon=\"Comment\" flags=\"\">"
       "<contents>a&lt;b</contents><defaultappearance>0 g</defaultappearance></text>\n"},
      {"/Subtype /Ink /InkList [[10 10 20 20 30] []]",
       "<ink page=\"0\" flags=\"\"><inklist><gesture>10,10;20,20</gesture><gesture></gesture></inklist></ink>\n"},
      {"/Subtype /Polygon /Vertices [1 2 3 4 5] /QuadPoints [1 2]",
       "<polygon page=\"0\" flags=\"\" coords=\"1,2\"><vertices>1,2;3,4</vertices></polygon>\n"},
      {"/Subtype /Highlight /Popup << /Rect [5 6 1 2] >>",
       "<highlight page=\"0\" flags=\"\"><popup page=\"0\" rect=\"5,6,1,2\" open=\"no\"/></highlight>\n"},
  };
  // The colour cases cover gray, RGB and CMYK: 0.5 gives 128 of 255, or 80 in hex, and a component
  // of 2 is held at FF. An interior colour of two numbers is left out. Odd numbers at the end of
  // strokes and vertices are dropped.
  for (const auto& [entries, want] : cases) EXPECT_EQ(one(entries), want) << entries;
}

// Made-up names have the form quarn-page-index. The first annotation already bears quarn-0-1, the
// name due to the one at index 1, so that one must get an added x.
TEST(XfdfAnnots, NamesAndReplies) {
  Form form;
  auto named = form.pdf.add("<< /Type /Annot /Subtype /Text /NM (quarn-0-1) >>");
  auto a = form.pdf.add("<< /Type /Annot /Subtype /Text >>");
  auto b = form.pdf.add("<< /Type /Annot /Subtype /Text /IRT " + r(a) + " >>");
  auto direct_irt = form.pdf.add("<< /Type /Annot /Subtype /Text /IRT << /NM (x) >> >>");
  // The order here sets the indexes that the selection and the made-up names use.
  form.annots = {named, a, b, direct_irt};
  auto doc = form.open();

  std::string full;
  xfdf::xfdf_annots(doc, full, std::nullopt, false);
  EXPECT_EQ(full.find("quarn-0-1x"), std::string::npos) << "the full export makes up no names";
  EXPECT_EQ(full.find("inreplyto"), std::string::npos);

  std::string chosen;
  // Index 0 is not selected, yet its name still counts as taken.
  xfdf::xfdf_annots(doc, chosen, xfdf::Selection{{0, 1}, {0, 2}, {0, 3}}, false);
  EXPECT_EQ(chosen,
            "<text page=\"0\" name=\"quarn-0-1x\" flags=\"\"></text>\n"
            "<text page=\"0\" name=\"quarn-0-2\" flags=\"\" inreplyto=\"quarn-0-1x\"></text>\n"
            "<text page=\"0\" name=\"quarn-0-3\" flags=\"\"></text>\n")
      << "a reply to a direct dictionary has no inreplyto";
  // An empty selection writes nothing, while std::nullopt above writes everything.
  std::string none;
  xfdf::xfdf_annots(doc, none, xfdf::Selection{}, false);
  EXPECT_EQ(none, "");
}

// TQa and the four nested arrays of TQb are kept. The references TQc and TQd, the five levels of
// TQe and the unprefixed Q are left out. The second annotation has no key that qualifies, so it
// gets no attribute at all.
TEST(XfdfAnnots, PrivateKeys) {
  Form form;
  auto target = form.pdf.add("1");
  auto stream = form.pdf.add_stream("", "x");
  form.annots = {form.pdf.add("<< /Type /Annot /Subtype /Square /TQa 5 /TQb [[[[1]]]] /TQc " + r(target) +
                              " /TQd " + r(stream) + " /TQe [[[[[1]]]]] /Q (no) /T (t) >>"),
                 form.pdf.add("<< /Type /Annot /Subtype /Square /TQr " + r(target) + " >>")};
  auto doc = form.open();
  std::string out;
  xfdf::xfdf_annots(doc, out, std::nullopt, true);
  EXPECT_EQ(out,
            "<square page=\"0\" title=\"t\" flags=\"\" quarn:keys=\"&lt;&lt;/TQa 5/TQb [[[[1]]]]&gt;&gt;\"></square>\n"
            "<square page=\"0\" flags=\"\"></square>\n");
}

// The second argument is the depth already reached. Arrays pass up to depth 3, which matches the
// four levels allowed above, while a plain number passes at any depth tried here.
TEST(XfdfAnnots, PortableAndPairs) {
  EXPECT_TRUE(xfdf::portable(Object(1), 9));
  EXPECT_FALSE(xfdf::portable(Object(quarn_cos::object::ObjRef{1, 0}), 0));
  EXPECT_TRUE(xfdf::portable(Object(quarn_cos::object::Array{}), 3));
  EXPECT_FALSE(xfdf::portable(Object(quarn_cos::object::Array{}), 4));
  // The pieces with one number, three numbers or none are skipped without ending the scan.
  EXPECT_EQ(xfdf::pairs("1,2;3 4;5;6,7,8;;9,10"),
            (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}, {9, 10}}));
}

// The expected text spans both sections, so it also fixes that the annotations come before the
// fields.
TEST(XfdfAnnots, InsideTheExport) {
  Form form;
  form.text("f", "v");
  form.annots = {form.pdf.add("<< /Type /Annot /Subtype /Caret /Rect [0 0 1 1] >>")};
  auto doc = form.open();
  const std::string out = xfdf::export_xfdf(doc, true, true, "x.pdf");
  EXPECT_NE(out.find("\"preserve\">\n<annots>\n<caret page=\"0\" rect=\"0,0,1,1\" flags=\"\"></caret>\n</annots>\n"
                     "<fields>\n<field name=\"f\"><value>v</value></field>\n</fields>\n"),
            std::string::npos)
      << out;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
