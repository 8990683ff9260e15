// What a comment copy text shows before it is pasted.

#include <gtest/gtest.h>

#include <string>

#include "quarn_xfdf/paste.hpp"
#include "quarn_xfdf/previews.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf::xfdf;

// Takes raw markup for the inside of annots; nothing is escaped.
std::string doc(const std::string& annots) {
  return "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + annots + "</annots></xfdf>";
}

TEST(ImportPreviews, NodesAndBounds) {
  const std::string text = doc(
      "<FreeText rect=\"10,10,20,20\" name=\"a\"/><square rect=\"50,5,40,30\"/>"
      "<text rect=\"0,0,1000,1000\" inreplyto=\"a\"/><link rect=\"0,0,1,1\"/><ink/>");
  // Nodes keep the element's name as spelled and the rectangle as written, even with its corners
  // reversed. The link is left out, while the ink without a rectangle still gets a node.
  const auto nodes = comment_nodes(text);
  const std::vector<CommentNode> want{{"FreeText", std::nullopt, {10, 10, 20, 20}},
                                      {"square", std::nullopt, {50, 5, 40, 30}},
                                      {"text", "a", {0, 0, 1000, 1000}},
                                      {"ink", std::nullopt, {}}};
  EXPECT_EQ(nodes, want);
  // The reply's 1000 by 1000 rectangle is not counted, or it would swallow the rest. The square's
  // 50,5,40,30 is sorted to 40,5,50,30 and joined with 10,10,20,20, which gives 10,5,50,30.
  EXPECT_EQ(comments_bounds(text), (std::array<double, 4>{10, 5, 50, 30}));
  std::string deep;
  // These elements are nested 1,030 deep and never closed. The preview answers text it can't read
  // with an empty list, not an error.
  for (int i = 0; i < 1030; ++i) deep += "<a>";
  EXPECT_TRUE(comment_nodes(doc("<square rect=\"0,0,1,1\">" + deep + "</square>")).empty());
  EXPECT_TRUE(comment_outlines("<!DOCTYPE x><xfdf><annots><square rect=\"0,0,1,1\"/></annots></xfdf>").empty());
}

TEST(ImportPreviews, Outlines) {
  using namespace outline;
  const Colour red{1, 0, 0};
  struct Case {
    std::string element;
    std::vector<Outline> want;
  };
  // Incomplete geometry is dropped: a gesture or polygon with a single point gives nothing, and
  // twelve coords make one quad, with four numbers left over. With only seven, the sorted
  // rectangle stands in. The dot stamp is a 30 by 30 frame around the centre (50,25), hence 35,10
  // to 65,40.
  const std::vector<Case> cases{
      {"<ink color=\"#FF0000\"><inklist><gesture>1,2;3,4</gesture><gesture>5</gesture></inklist></ink>",
       {Ink{red, {{{1, 2}, {3, 4}}}}}},
      {"<line start=\"1,2\" end=\"3,4\"/>", {Line{std::nullopt, {{1, 2}, {3, 4}}}}},
      {"<polygon><vertices>1,2</vertices></polygon>", {}},
      {"<polyline><vertices>1,2;3,4</vertices></polyline>", {Path{std::nullopt, {{1, 2}, {3, 4}}, false}}},
      {"<highlight rect=\"0,0,5,5\" coords=\"1,2,3,4,5,6,7,8,9,10,11,12\"/>",
       {Quads{std::nullopt, {{1, 2, 3, 4, 5, 6, 7, 8}}}}},
      {"<strikeout rect=\"5,5,0,0\" coords=\"1,2,3,4,5,6,7\"/>", {Frame{std::nullopt, {0, 0}, {5, 5}, false}}},
      {"<stamp icon=\"TQDot\" rect=\"0,0,100,50\"/>", {Frame{std::nullopt, {35, 10}, {65, 40}, true}}},
      {"<stamp icon=\"Other\" rect=\"0,0,100,50\"/>", {Frame{std::nullopt, {0, 0}, {100, 50}, false}}},
      {"<stamp icon=\"TQLine\" rect=\"0,0,100,50\"/>", {Line{std::nullopt, {{0, 25}, {100, 25}}}}},
      {"<stamp icon=\"TQDot\"/>", {}},
      {"<circle rect=\"0,0,4,4\"/>", {Frame{std::nullopt, {0, 0}, {4, 4}, true}}},
      {"<freetext rect=\"0,0,200,100\" callout=\"10,10,50,50,0,100\" fringe=\"5,5,5,5\">"
       "<contents>a\r\nb\rc</contents><defaultappearance>1 0 0 rg /Helv 9 Tf</defaultappearance></freetext>",
       {Frame{std::nullopt, {0, 0}, {200, 100}, false}, Line{std::nullopt, {{10, 10}, {50, 50}, {0, 100}}},
        Text{red, "a\nb\nc", {5, 5, 195, 95}, 9}}},
      {"<freetext rect=\"0,0,200,100\" fringe=\"5,5,5,5\"><contents>x</contents></freetext>",
       {Frame{std::nullopt, {0, 0}, {200, 100}, false}, Text{{0, 0, 0}, "x", {0, 0, 200, 100}, 12}}},
      {"<freetext rect=\"0,0,2,1\"><contents>   </contents></freetext>", {Frame{std::nullopt, {0, 0}, {2, 1}, false}}},
      {"<freetext callout=\"1,2,3,4\"><contents>x</contents></freetext>", {Line{std::nullopt, {{1, 2}, {3, 4}}}}},
      {"<square rect=\"0,0,1,1\" inreplyto=\"x\"/>", {}},
  };
  // Order counts when several outlines come from one element: frame, callout line, then text. In
  // these cases the fringe insets the text only where there is a callout, blank contents give no
  // text, and colour and size fall back to black and 12.
  for (const Case& c : cases) EXPECT_EQ(comment_outlines(doc(c.element)), c.want) << c.element;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
