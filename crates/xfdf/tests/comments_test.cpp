/*
 * Exports hand-picked comments from small PDFs built in memory and checks the XFDF text that comes
 * back. The choice is a list of pairs, zero-based page index first and annotation index second, so
 * the order of form.annots decides which comment a pair selects. Tests then search the exported
 * text or hand it to comment_count, which has to agree with what the exporter wrote.
 */
#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/comments.hpp"
#include "quarn_xfdf/xfdf.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;
using Form = quarn_testkit::FormBuilder;
using quarn_testkit::r;
using Chosen = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xmlns:quarn=\"urn:quarn:xfdf:keys\" xml:space=\"preserve\">\n"
    "<annots>\n";

// The space after the tag name keeps closing tags and longer element names out of the count. The
// next search starts at at + 1, because starting at the same hit would loop forever.
std::size_t elements(const std::string& text) {
  std::size_t n = 0;
  for (auto at = text.find("<text "); at != std::string::npos; at = text.find("<text ", at + 1)) ++n;
  return n;
}

// A comment (index 0, named "top"), its reply (1, no name), a reply to the
// reply (2), an unrelated comment (3) and a reply whose /IRT is a direct
// dictionary (4).
Form thread() {
  Form form;
  auto top = form.pdf.add("<< /Type /Annot /Subtype /Text /NM (top) >>");
  auto middle = form.pdf.add("<< /Type /Annot /Subtype /Text /IRT " + r(top) + " >>");
  auto last = form.pdf.add("<< /Type /Annot /Subtype /Text /NM (last) /IRT " + r(middle) + " >>");
  auto other = form.pdf.add("<< /Type /Annot /Subtype /Text /NM (other) >>");
  auto direct = form.pdf.add("<< /Type /Annot /Subtype /Text /NM (direct) /IRT << /NM (top) >> >>");
  // This order fixes the indexes 0 to 4 that the tests choose by, and with them the generated name
  // quarn-0-1: page 0, annotation 1.
  form.annots = {top, middle, last, other, direct};
  return form;
}

TEST(XfdfComments, RepliesFollowTheirChosenParent) {
  auto form = thread();
  auto doc = form.open();

  auto all = xfdf::export_xfdf_comments(doc, Chosen{{0, 0}}, "a.pdf");
  EXPECT_EQ(elements(all), 3u) << all;
  EXPECT_NE(all.find("name=\"quarn-0-1\""), std::string::npos) << "an unnamed chosen reply gets a made-up name";
  EXPECT_NE(all.find("inreplyto=\"quarn-0-1\""), std::string::npos) << all;
  EXPECT_EQ(all.find("other"), std::string::npos);
  EXPECT_EQ(all.find("direct"), std::string::npos) << "a direct /IRT is not drawn in";

  // Only {0, 1} selects a comment, and it is given twice; there is no page 7 and no index 99. One
  // copy of middle plus its reply last makes two elements.
  auto middle = xfdf::export_xfdf_comments(doc, Chosen{{0, 1}, {0, 1}, {7, 0}, {0, 99}}, "a.pdf");
  EXPECT_EQ(elements(middle), 2u) << "the parent is never added, stale pairs are dropped: " << middle;
  EXPECT_NE(middle.find("inreplyto=\"top\""), std::string::npos) << "the absent parent is still named";
}

TEST(XfdfComments, CountsTopLevelComments) {
  auto form = thread();
  auto doc = form.open();
  EXPECT_EQ(xfdf::comment_count(xfdf::export_xfdf_comments(doc, Chosen{{0, 0}}, "a.pdf")), 1u)
      << "a comment and its two replies count once";
  EXPECT_EQ(xfdf::comment_count(xfdf::export_xfdf_comments(doc, Chosen{{0, 0}, {0, 3}}, "a.pdf")), 2u);
  EXPECT_EQ(xfdf::comment_count(xfdf::export_xfdf_comments(doc, {}, "a.pdf")), 0u);
  // The first three texts are empty, not XML or cut off before their end tags, and count as zero
  // instead of failing. The last one is well formed but has the wrong root element.
  for (const char* text : {"", "plain words", "<xfdf><annots><text rect=\"0,0,1,1\">", "<other><annots><text/></annots></other>"})
    EXPECT_EQ(xfdf::comment_count(text), 0u) << text;
}

TEST(XfdfComments, Frame) {
  Form form;
  form.annots = {form.pdf.add("<< /Type /Annot /Subtype /Square /TQa 5 /NM (s) >>")};
  auto doc = form.open();
  EXPECT_EQ(xfdf::export_xfdf_comments(doc, {}, "R&D \"x\".pdf"),
            std::string(kHead) + "</annots>\n<f href=\"R&amp;D &quot;x&quot;.pdf\"/>\n</xfdf>\n");

  auto chosen = xfdf::export_xfdf_comments(doc, Chosen{{0, 0}}, "a.pdf");
  // The custom entry travels as a PDF dictionary holding just /TQa 5, since /NM is not repeated in
  // it. Its angle brackets must be escaped to fit in an attribute.
  EXPECT_NE(chosen.find("quarn:keys=\"&lt;&lt;/TQa 5&gt;&gt;\""), std::string::npos) << chosen;
  EXPECT_EQ(xfdf::export_xfdf(doc, true, false, "a.pdf").find("quarn:keys"), std::string::npos)
      << "the full export keeps private keys to itself";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
