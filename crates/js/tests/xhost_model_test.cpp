/*
 * Tests the text limits of the model and the way XHost turns a nested tree into its flat node
 * list. The clipping tests count characters rather than bytes and probe both sides of each limit.
 * The flattening tests build trees with chain or by hand, pass them to XHost and check indexes,
 * parent links, defaults and the choice of the current node.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_js/clip.hpp"
#include "quarn_js/xfa/host.hpp"
#include "quarn_js/xfa/model.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::xfa;
using model::NodeKind;
using model::XfaNode;

// The count is in pieces, not bytes: 4096 times "é" is 8192 bytes but still 4096 characters.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string kEllipsis = "\u2026";

TEST(XhostClip, CutsAtCharactersNotBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {repeat("a", 4096), repeat("a", 4096)},
      {repeat("a", 4097), repeat("a", 4096) + kEllipsis},
      {repeat("é", 4096), repeat("é", 4096)},
      {repeat("é", 4097), repeat("é", 4096) + kEllipsis},
      {repeat("a", 4095) + "😀😀", repeat("a", 4095) + "😀" + kEllipsis},
      // Bytes that are no character count one each and are never split from
      // a character that follows.
      {repeat("\xff", 4096) + "é", repeat("\xff", 4096) + kEllipsis},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(model::clip(c.in), c.out) << c.in.size();
}

TEST(XhostClip, ValueCutHasNoMark) {
  // The second member of the pair tells whether anything was cut, as the text itself carries no
  // mark.
  auto [same, cut0] = model::clip_value(repeat("ж", 65536));
  EXPECT_FALSE(cut0);
  EXPECT_EQ(same, repeat("ж", 65536));
  auto [cut_text, cut1] = model::clip_value(repeat("ж", 65537));
  EXPECT_TRUE(cut1);
  EXPECT_EQ(cut_text, repeat("ж", 65536));
  // No value means that the text fits. Otherwise the result is a byte offset: two characters of
  // "a€c" take 1 + 3 bytes, so the cut falls at 4.
  EXPECT_EQ(quarn_js::cut_point("abc", 3), std::nullopt);
  EXPECT_EQ(quarn_js::cut_point("a€c", 2), 4u);
}

TEST(XhostClip, ResultCutAddsNoteLast) {
  model::XfaOutcome whole;
  whole.value = repeat("x", 65536);
  whole.notes = {"earlier"};
  model::clip_result(whole);
  EXPECT_EQ(whole.value->size(), 65536u);
  EXPECT_EQ(whole.notes, std::vector<std::string>{"earlier"});

  model::XfaOutcome longer;
  longer.value = repeat("x", 70000);
  longer.notes = {"earlier"};
  model::clip_result(longer);
  EXPECT_EQ(*longer.value, repeat("x", 65536));
  EXPECT_EQ(longer.notes, (std::vector<std::string>{
                              "earlier", "the script's result was longer than 65536 characters; it was cut"}));

  // An outcome without a value stays without one and gets no note.
  model::XfaOutcome none;
  model::clip_result(none);
  EXPECT_FALSE(none.value);
  EXPECT_TRUE(none.notes.empty());
}

TEST(XhostResetNames, SplitsTrimsAndDropsRepeats) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  };
  // Trimming also covers the ideographic and the no-break space, while a space inside a name
  // stays. In the last case both names clip to the same 4096 characters plus ellipsis, so repeats
  // are dropped after clipping, not before.
  const Case cases[] = {
      {" , ,,  ,", {}},
      {"", {}},
      {"a, a ,a", {"a"}},
      {"b,a,b", {"b", "a"}},
      {"\u3000name\u00a0,\tx y\n", {"name", "x y"}},
      {repeat("n", 5000) + "," + repeat("n", 4096) + "zz", {repeat("n", 4096) + kEllipsis}},
  };
  for (const auto& c : cases) EXPECT_EQ(model::reset_names(c.in), c.out) << c.in.substr(0, 40);
}

TEST(XhostResetNames, StopsAt200000Names) {
  std::string text;
  // The names are all different, so dropping repeats cannot lower the count and just the limit
  // applies.
  for (int i = 0; i < 200'005; ++i) text += std::to_string(i) + ",";
  const auto names = model::reset_names(text);
  ASSERT_EQ(names.size(), 200'000u);
  EXPECT_EQ(names.back(), "199999");
}

XfaNode chain(int depth) {
  XfaNode top;
  top.name = "n0";
  // The pointer stays valid because each children vector receives exactly one element, and the
  // next push goes into that new element's own vector.
  XfaNode* at = &top;
  for (int i = 1; i < depth; ++i) {
    at->children.push_back(XfaNode{.name = "n" + std::to_string(i)});
    at = &at->children.back();
  }
  return top;
}

TEST(XhostFlatten, DepthAndCountLimits) {
  // 70 levels under the root: the root is depth 0, so objects down to depth
  // 64 are kept, 64 of the chain.
  const host::XHost deep(chain(70), "", {});
  ASSERT_EQ(deep.nodes.size(), 65u);
  EXPECT_EQ(deep.nodes.back().name, "n63");
  // The dropped n64 leaves no dangling index in its parent.
  EXPECT_TRUE(deep.nodes.back().children.empty());

  XfaNode wide{.name = "top"};
  // Root, top and 249,999 children would make 250,001 nodes. The first two leave room for 199,998
  // children, at indexes 2 to 199,999, and the parent lists just those.
  wide.children.resize(249'999);
  const host::XHost big(std::move(wide), "", {});
  ASSERT_EQ(big.nodes.size(), 200'000u);
  EXPECT_EQ(big.nodes[1].children.size(), 199'998u);
  EXPECT_EQ(big.nodes[1].children.back(), 199'999u);
}

TEST(XhostFlatten, RecordsAndDefaults) {
  XfaNode top{.name = "form1", .som = "form1[0]", .kind = NodeKind::Subform};
  top.children.push_back(XfaNode{.name = "a",
                                 .som = "form1[0].a[0]",
                                 .value = "12",
                                 .formatted = "$12",
                                 .presence = "hidden",
                                 .occur_max = 3,
                                 .occur_min = 1,
                                 .numeric = true,
                                 .repeatable = true,
                                 .kind = NodeKind::Field});
  // Sets nothing but the name, so that the defaults can be read off it below.
  top.children.push_back(XfaNode{.name = "b"});
  // The second argument is the path of the node to make current, here that of a, which lands at
  // index 2.
  const host::XHost h(std::move(top), "form1[0].a[0]", {"T", 2, 5});

  ASSERT_EQ(h.nodes.size(), 4u);
  const auto& root = h.nodes[0];
  EXPECT_EQ(root.name, "form");
  EXPECT_EQ(root.kind, NodeKind::Form);
  EXPECT_FALSE(root.parent);
  EXPECT_EQ(root.children, std::vector<std::size_t>{1});
  EXPECT_EQ(h.nodes[1].children, (std::vector<std::size_t>{2, 3}));
  const auto& a = h.nodes[2];
  EXPECT_EQ(a.parent, 1u);
  EXPECT_EQ(a.value, "12");
  EXPECT_EQ(a.formatted, "$12");
  EXPECT_EQ(a.presence, "hidden");
  EXPECT_EQ(a.access, "open");
  EXPECT_EQ(a.occur_max, 3u);
  EXPECT_TRUE(a.numeric && a.repeatable && !a.removed);
  const auto& b = h.nodes[3];
  EXPECT_EQ(b.kind, NodeKind::Subform);
  EXPECT_EQ(b.presence, "visible");
  EXPECT_EQ(b.access, "open");
  EXPECT_EQ(h.current, 2u);
  EXPECT_EQ(h.info, (model::HostInfo{"T", 2, 5}));
}

TEST(XhostNew, CurrentNode) {
  // Builds a new tree on each call, as every XHost takes one of its own.
  auto tree = [] {
    XfaNode top{.name = "f", .som = "f[0]"};
    top.children.push_back(XfaNode{.name = "x", .som = "f[0].x[0]", .kind = NodeKind::Field});
    return top;
  };
  EXPECT_EQ(host::XHost(tree(), "f[0].x[0]", {}).current, 2u);
  // A path that matches no node falls back to the top subform at index 1.
  EXPECT_EQ(host::XHost(tree(), "f[0].nothing[0]", {}).current, 1u);
  // The root has an empty path but is the form itself, never the target.
  EXPECT_EQ(host::XHost(XfaNode{.name = "f", .som = "f[0]"}, "", {}).current, 1u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
