// The XML tree that knows where each node stands in its text.

#include <gtest/gtest.h>

#include <string>

#include "quarn_xfa/data/located.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace located = quarn_xfa::data::located;
using Kind = located::Node::Kind;

// One text packs in every node kind checked here, so byte ranges, names and namespaces are all
// compared with positions found in that same string.
TEST(XfaLocated, NodesKnowTheirBytesNamesAndNamespaces) {
  const std::string text =
      "<?xml version=\"1.0\"?><p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" k='x&gt;\"'>"
      "<!--c--><b p:q=\"1\" r=\"2\">t&amp;<![CDATA[<raw>]]></b><c/><?pi x?></p:a>";
  auto tree = located::parse(text, 1000);
  ASSERT_TRUE(tree) << tree.error();
  const auto& root = tree->at(tree->root);
  EXPECT_EQ(root.local, "a");
  EXPECT_EQ(root.ns, "urn:p");
  // The root's range starts at its own tag, past the XML declaration, and runs to the end of the
  // text because its end tag comes last.
  EXPECT_EQ(text.substr(root.start, root.end - root.start), text.substr(text.find("<p:a")));
  const auto kids = tree->children(tree->root);
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(tree->at(kids[0]).kind, Kind::Comment);
  EXPECT_EQ(tree->at(kids[0]).text, "c");
  const auto& b = tree->at(kids[1]);
  EXPECT_EQ(b.ns, "urn:d");
  EXPECT_EQ(text.substr(b.start, b.end - b.start), "<b p:q=\"1\" r=\"2\">t&amp;<![CDATA[<raw>]]></b>");
  EXPECT_EQ(tree->own_text(kids[1]), "t&<raw>");
  const auto attrs = tree->attributes(kids[1]);
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0].ns, "urn:p");
  // An attribute without a prefix has no namespace, although the default urn:d is in scope and
  // does apply to the element b itself.
  EXPECT_EQ(attrs[1].ns, "");
  // Index 2 is k, so the two xmlns declarations before it count as attributes. Its entity is
  // decoded while the raw double quote stays.
  EXPECT_EQ(tree->attributes(tree->root)[2].value, "x>\"");
  EXPECT_EQ(tree->at(kids[2]).end - tree->at(kids[2]).start, 4u);
  EXPECT_EQ(tree->at(kids[3]).kind, Kind::Instruction);
  EXPECT_EQ(tree->in_scope(kids[1]),
            (std::vector<std::pair<std::string, std::string>>{{"p", "urn:p"}, {"", "urn:d"}}));
  EXPECT_EQ(tree->find(tree->root, "c"), kids[2]);
  EXPECT_EQ(tree->find(kids[1], "c"), located::Node::npos);  // only inside the subtree
}

TEST(XfaLocated, LineEndsReadAsLineFeeds) {
  // Typed CR LF pairs become one line feed, inside CDATA too, but a carriage return written as a
  // character reference survives.
  auto lines = located::parse("<a>x\r\ny<![CDATA[\r\n]]>&#13;</a>", 10);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->own_text(lines->root), "x\ny\n\r");
}

TEST(XfaLocated, RefusesWhatTheReaderRefuses) {
  EXPECT_FALSE(located::parse("<a><b></a>", 1000));
  EXPECT_FALSE(located::parse("<!DOCTYPE a><a/>", 1000));
  EXPECT_FALSE(located::parse("<x:a/>", 1000));  // an undeclared prefix
  // The three elements a, b and c are one more than the limit of 2.
  EXPECT_EQ(located::parse("<a><b/><c/></a>", 2).error(), "the file holds more than 2 XML nodes");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
