// Changes to the datasets text made as byte edits: values, new nodes,
// removals, imports and pictures, with everything else kept as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/merge.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace merge = quarn_xfa::data::merge;
namespace change = quarn_xfa::data::change;
using quarn_xfa::data::DataPath;
using quarn_xfa::data::DatasetsChange;
using quarn_xfa::data::values::Want;

const std::string kNs = std::string(quarn_testkit::xfa::kDataNs);

std::string packet(std::string_view data) {
  return quarn_testkit::xfa::datasets_packet(data);
}

// Each want made here carries the same key, so a test that looks for a field's name in a warning
// builds its Want by hand. With structure set, the node only has to exist: a missing one is
// created empty and an existing one keeps its text.
Want want(DataPath path, std::string value, bool structure = false) {
  return Want{"key", std::move(path), std::move(value), structure};
}

struct ValuesCase {
  const char* name;
  std::string data;
  std::vector<Want> wants;
  std::optional<std::string> result;  // none: unchanged
};

TEST(XfaMerge, ValuesEditTheTextInPlace) {
  // The cases share this path, the first value element in the first form1, unless they need
  // another name or index.
  const DataPath v = {{"form1", 0}, {"value", 0}};
  // Edits touch as few bytes as possible: opening a self-closed tag even keeps the space before
  // its slash. In the appended rows case the data holds row 0 and the want names row 3, so empty
  // rows 1 and 2 are added ahead of the one holding d, all at the end of the parent after its line
  // break.
  const std::vector<ValuesCase> cases = {
      {"self-closed", "<form1><value/></form1>", {want(v, "abc")}, "<form1><value>abc</value></form1>"},
      {"self-closed spaced",
       "<form1><value /></form1>",
       {want(v, "abc")},
       "<form1><value >abc</value></form1>"},
      {"replaced",
       "<form1><value>old</value></form1>",
       {want(v, "abc")},
       "<form1><value>abc</value></form1>"},
      {"escaped",
       "<form1><value>old</value></form1>",
       {want(v, "a<&b")},
       "<form1><value>a&lt;&amp;b</value></form1>"},
      {"same value", "<form1><value>abc</value></form1>", {want(v, "abc")}, std::nullopt},
      {"empty for missing", "<form1/>", {want(v, "")}, std::nullopt},
      {"structure for missing", "<form1></form1>", {want(v, "", true)}, "<form1><value></value></form1>"},
      {"structure for existing", "<form1><value>x</value></form1>", {want(v, "", true)}, std::nullopt},
      {"rows appended",
       "<form1><row>a</row>\n</form1>",
       {want({{"form1", 0}, {"row", 3}}, "d")},
       "<form1><row>a</row>\n<row></row><row></row><row>d</row></form1>"},
      {"structured kept", "<form1><value><a>1</a></value></form1>", {want(v, "x")}, std::nullopt},
      {"first of two wins",
       "<form1><value>o</value></form1>",
       {want(v, "a"), want(v, "b")},
       "<form1><value>a</value></form1>"},
      {"Имя", "<form1/>", {want({{"form1", 0}, {"Имя", 0}}, "Анна")}, "<form1><Имя>Анна</Имя></form1>"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    // Both sides go through the same packet wrapper, so the comparison also proves that the text
    // around the data is unchanged.
    const auto out = merge::merge(packet(c.data), false, change::Values{c.wants}, warnings);
    if (c.result) {
      EXPECT_EQ(out, packet(*c.result)) << c.name;
    } else {
      // A merge that changes nothing returns no text at all instead of a copy of its input, which
      // lets callers skip the write.
      EXPECT_FALSE(out.has_value()) << c.name << ": " << out.value_or("");
    }
  }
}

TEST(XfaMerge, NotesFieldsThatCouldNotBeWritten) {
  const DataPath v = {{"form1", 0}, {"value", 0}};
  std::vector<std::string> warnings;
  // The value node holds a child element, so writing text would destroy structure. The merge
  // leaves it alone and names the field's key in the warning.
  EXPECT_FALSE(merge::merge(packet("<form1><value><a>1</a></value></form1>"), false,
                            change::Values{{Want{"form1[0].value[0]", v, "x", false}}}, warnings));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("structured content"), std::string::npos);
  EXPECT_NE(warnings[0].find("form1[0].value[0]"), std::string::npos);

  warnings.clear();
  // Three wants share one path: a is written, b and c are dropped. The exact comparison below
  // shows that two dropped fields still give a single warning.
  EXPECT_TRUE(merge::merge(packet("<form1><value>o</value></form1>"), false,
                           change::Values{{want(v, "a"), want(v, "b"), want(v, "c")}}, warnings));
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "XFA data not written for fields bound to the same data node as another field"});
}

TEST(XfaMerge, KeepsEverythingOutsideTheEdits) {
  // Single quotes, spaces around the equals sign, a comment, indentation and a character reference
  // would all be lost or altered if the tree were serialised again, so this text tells a byte edit
  // from a rewrite.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<xfa:datasets xmlns:xfa='" + kNs +
      "' a = 'q\"'>\n  <!-- note -->\n  <xfa:data><form1 x=\"1\">\n    <n>&#x41;B</n>\n  "
      "</form1></xfa:data></xfa:datasets>";
  std::vector<std::string> warnings;
  const auto out = merge::merge(text, false, change::Values{{want({{"form1", 0}, {"n", 0}}, "C")}}, warnings);
  std::string expected = text;
  // The reference and the B after it take 7 bytes, and they are the whole old value. Nothing else
  // may differ.
  expected.replace(expected.find("&#x41;B"), 7, "C");
  EXPECT_EQ(out, expected);
}

TEST(XfaMerge, PacketsWithoutTheirDeclarationGoThroughTheWrapper) {
  // The xfa prefix is not declared here, which a strict parse refuses. The merge has to read the
  // packet all the same and must not leave an added declaration in its result.
  const std::string text = "<xfa:datasets><xfa:data><form1><n>a</n></form1></xfa:data></xfa:datasets>";
  std::vector<std::string> warnings;
  const auto out = merge::merge(text, false, change::Values{{want({{"form1", 0}, {"n", 0}}, "b")}}, warnings);
  EXPECT_EQ(out, "<xfa:datasets><xfa:data><form1><n>b</n></form1></xfa:data></xfa:datasets>");
  // The result still lacks the declaration, so the check made after a change has to accept such
  // packets as well.
  EXPECT_TRUE(merge::readable(*out, false, warnings));
  EXPECT_TRUE(warnings.empty());
}

TEST(XfaMerge, MissingDataAndDatasetsElements) {
  std::vector<std::string> warnings;
  const std::string no_data = "<xfa:datasets xmlns:xfa=\"" + kNs + "\"></xfa:datasets>";
  // Even a batch with no wants creates the missing data element, so this counts as a change.
  EXPECT_EQ(merge::merge(no_data, false, change::Values{}, warnings),
            "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data></xfa:data></xfa:datasets>");
  // A removal has nothing to remove without a data element and does not create one. It also adds
  // no warning, as the empty list further down confirms.
  EXPECT_FALSE(merge::merge(no_data, false, change::Remove{{{"a", 0}}}, warnings));

  const std::string xdp = "<xdp:xdp xmlns:xdp=\"x\"><template/></xdp:xdp>";
  // With the flag set, a missing datasets element is added as the last child of the root. It
  // declares the xfa prefix itself, since the root does not.
  EXPECT_EQ(merge::merge(xdp, true, change::Values{{want({{"form1", 0}, {"a", 0}}, "1")}}, warnings),
            "<xdp:xdp xmlns:xdp=\"x\"><template/><xfa:datasets xmlns:xfa=\"" + kNs +
                "\"><xfa:data><form1><a>1</a></form1></xfa:data></xfa:datasets></xdp:xdp>");
  EXPECT_TRUE(warnings.empty());
  // Without the flag, a root that is not a datasets element gets nothing added and the loss is
  // reported.
  EXPECT_FALSE(merge::merge("<other/>", false, change::Values{{want({{"a", 0}}, "1")}}, warnings));
  EXPECT_EQ(
      warnings,
      std::vector<std::string>{
          "The XFA datasets packet holds no datasets element; the field values were not written to it"});
}

TEST(XfaMerge, RemovesANodeWithItsLine) {
  std::vector<std::string> warnings;
  // The line break and indent before row b go with it, otherwise a blank line would remain between
  // a and c.
  const auto out = merge::merge(packet("<form1>\n  <row>a</row>\n  <row>b</row>\n  <row>c</row>\n</form1>"),
                                false, change::Remove{{{"form1", 0}, {"row", 1}}}, warnings);
  EXPECT_EQ(out, packet("<form1>\n  <row>a</row>\n  <row>c</row>\n</form1>"));
  // Only index 0 could exist here at most, so removing row 1 changes nothing.
  EXPECT_FALSE(merge::merge(packet("<form1/>"), false, change::Remove{{{"form1", 0}, {"row", 1}}}, warnings));
  // Any Unicode white space before the node goes with it (here a no-break space).
  EXPECT_EQ(merge::merge(packet("<form1><row>a</row>\n\u00a0<row>b</row></form1>"), false,
                         change::Remove{{{"form1", 0}, {"row", 1}}}, warnings),
            packet("<form1><row>a</row></form1>"));
}

TEST(XfaMerge, ImportReplacesTheDataContent) {
  std::vector<std::string> warnings;
  // The node holds plain text. Escaping happens when it is written, so the ampersand must not be
  // escaped beforehand.
  quarn_xfa::data::import::ImportNode node{"form1", {}, "", {{"a", {}, "1 & 2", {}, {}}}, {}};
  const auto out = merge::merge(packet("<old/>"), false, change::Import{{node}}, warnings);
  EXPECT_EQ(out, packet("<form1><a>1 &amp; 2</a></form1>"));
}

TEST(XfaMerge, PicturesReplaceTheirNode) {
  std::vector<std::string> warnings;
  // The element is replaced as a whole: the old attribute a is gone along with the old text, and
  // the content type takes its place.
  const auto out = merge::merge(packet("<form1><pic a=\"1\">old</pic></form1>"), false,
                                change::Image{{{"form1", 0}, {"pic", 0}}, "image/png", "AAAA"}, warnings);
  EXPECT_EQ(out, packet("<form1><pic xfa:contentType=\"image/png\">AAAA</pic></form1>"));
  // A picture node with a child element is kept, like a value with structured content.
  EXPECT_FALSE(merge::merge(packet("<form1><pic><x/></pic></form1>"), false,
                            change::Image{{{"form1", 0}, {"pic", 0}}, "image/png", "AAAA"}, warnings));
  // The list was not cleared between the two merges, so a count of one also shows that the
  // successful one gave no warning.
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(XfaMerge, RefusesWhatItCannotRead) {
  std::vector<std::string> warnings;
  EXPECT_FALSE(merge::merge("<a><b></a>", false, change::Values{{want({{"a", 0}}, "1")}}, warnings));
  ASSERT_EQ(warnings.size(), 1u);
  // Only the start is compared, because the parser's own message follows in the brackets.
  EXPECT_TRUE(warnings[0].starts_with("The XFA data could not be read ("));
  warnings.clear();
  // This check looks at a text after a change, hence a message that differs from the one for
  // unreadable input.
  EXPECT_FALSE(merge::readable("<a>", false, warnings));
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "The XFA data would not be well-formed XML after this change; it was not written"});
}

TEST(XfaMerge, LaterBatchesRunOnWhatEarlierOnesLeft) {
  std::vector<std::string> warnings;
  // Indices count in the text left by the batch before. The first batch makes rows a and b, then
  // removing row 0 leaves b. In the reverse order row a would go first, and writing row 1 would
  // then have to create an empty row 0.
  const std::vector<DatasetsChange> batches = {
      change::Values{{want({{"form1", 0}, {"row", 1}}, "b")}},
      change::Remove{{{"form1", 0}, {"row", 0}}},
  };
  EXPECT_EQ(merge::merge_all(packet("<form1><row>a</row></form1>"), false, batches, warnings),
            packet("<form1><row>b</row></form1>"));
  // The data element is already there and no value is wanted, so the whole run reports no change.
  EXPECT_FALSE(merge::merge_all(packet("<form1/>"), false, {change::Values{}}, warnings));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
