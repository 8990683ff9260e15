/*
 * Drives host::XHost directly, with no script engine or worker, to pin down how script changes are
 * recorded and limited. Changes enter through set_value, set_state and push and end up in the
 * ordered effects list, while print_line fills the console. Both paths charge text_bytes against
 * one shared budget. Whatever a cap refuses or cuts raises a counter, and notes() turns the
 * counters into sentences. Some tests write nodes, text_bytes or the counters themselves to reach
 * an edge without producing the data for it.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_js/xfa/host.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::xfa;
using model::NodeKind;
using model::XfaEffect;
using model::XfaNode;
namespace fx = model::effect;

// Effects name their target by this path and not by node index, so the nodes and the expected
// effects must build it the same way. Field 3 is form1[0].f3[0].
std::string field_som(std::size_t i) { return "form1[0].f" + std::to_string(i) + "[0]"; }

// A top subform "form1" with `fields` fields f0, f1, ... (node i + 2 is
// field i) and, after them, a subform, a draw and an exclusion group.
XfaNode form(std::size_t fields) {
  XfaNode top{.name = "form1", .som = "form1[0]"};
  for (std::size_t i = 0; i < fields; ++i) {
    top.children.push_back(
        XfaNode{.name = "f" + std::to_string(i), .som = field_som(i), .kind = NodeKind::Field});
  }
  // The order of these three matters, because tests reach them by counting on past the fields:
  // with n fields, field(n) is the subform, field(n + 1) the draw and field(n + 2) the exclusion
  // group.
  top.children.push_back(XfaNode{.name = "sub", .som = "form1[0].sub[0]", .kind = NodeKind::Subform});
  top.children.push_back(XfaNode{.name = "pic", .som = "form1[0].pic[0]", .kind = NodeKind::Draw});
  top.children.push_back(XfaNode{.name = "grp", .som = "form1[0].grp[0]", .kind = NodeKind::ExclGroup});
  return top;
}

// Node 0 is the root that the host puts above the form and node 1 is form1. Fields have no
// children, so their indexes follow one another from 2.
std::size_t field(std::size_t i) { return i + 2; }

XfaEffect value_of(std::size_t i, std::string v) { return fx::SetValue{field_som(i), std::move(v)}; }

TEST(XhostEffects, TenThousandOneFieldsKeepTenThousand) {
  host::XHost h(form(10'001), "", {});
  // The last call goes over the cap and still returns true: the result says whether the node can
  // take a value, not whether the change was recorded.
  for (std::size_t i = 0; i <= 10'000; ++i) EXPECT_TRUE(h.set_value(field(i), "v"));
  ASSERT_EQ(h.effects.size(), 10'000u);
  EXPECT_EQ(h.effects.back(), value_of(9'999, "v"));
  EXPECT_EQ(h.nodes[field(10'000)].value, "");  // the refused change is not made either
  EXPECT_EQ(h.notes(), std::vector<std::string>{"the script made more than 10000 changes; 1 more were left out"});
  // A full list still takes a change that merges into a kept effect.
  EXPECT_TRUE(h.set_value(field(0), "w"));
  EXPECT_EQ(h.effects[0], value_of(0, "w"));
  EXPECT_EQ(h.dropped_changes, 1u);
}

TEST(XhostEffects, RepeatedSetsCollapseToTheLast) {
  host::XHost h(form(1), "", {});
  // Twice as many sets as the cap on changes. They all merge into one effect, so the cap is not
  // reached and no note appears.
  for (int i = 0; i < 20'000; ++i) h.set_value(field(0), std::to_string(i));
  ASSERT_EQ(h.effects.size(), 1u);
  EXPECT_EQ(h.effects[0], value_of(0, "19999"));
  EXPECT_EQ(h.nodes[field(0)].value, "19999");
  EXPECT_TRUE(h.notes().empty());
}

TEST(XhostEffects, CollapseKeepsFirstPositionAndStopsAtBarriers) {
  host::XHost a(form(2), "", {});
  a.set_value(field(0), "1");
  a.set_value(field(1), "b");
  a.set_value(field(0), "2");
  // The second set of field 0 overwrites its first effect in place, so it stays ahead of field 1
  // although it was made later.
  EXPECT_EQ(a.effects, (std::vector<XfaEffect>{value_of(0, "2"), value_of(1, "b")}));

  // Each barrier kind starts a new effect for a later change of the same
  // field; kinds collapse separately.
  const XfaEffect barriers[] = {fx::AddInstance{"form1[0].row[1]"}, fx::RemoveInstance{"form1[0].row[1]"},
                                fx::ResetData{{"f0"}}};
  for (const auto& barrier : barriers) {
    // With each barrier, "2" opens a new effect because the barrier lies between it and "1", and
    // "3" then merges into "2". Presence does the same on its own, so "hidden" and "visible" both
    // remain. Merging across a barrier would put a later change ahead of, say, a reset that came
    // before it.
    host::XHost h(form(1), "", {});
    h.set_value(field(0), "1");
    h.set_state(field(0), fx::SetPresence{field_som(0), "hidden"});
    h.push(barrier);
    h.set_value(field(0), "2");
    h.set_value(field(0), "3");
    h.set_state(field(0), fx::SetPresence{field_som(0), "visible"});
    EXPECT_EQ(h.effects, (std::vector<XfaEffect>{value_of(0, "1"), fx::SetPresence{field_som(0), "hidden"},
                                                 barrier, value_of(0, "3"),
                                                 fx::SetPresence{field_som(0), "visible"}}));
  }
}


TEST(XhostEffects, OtherKindsDoNotBreakCollapse) {
  host::XHost h(form(1), "", {});
  h.set_value(field(0), "1");
  h.push(fx::Message{.text = "hi"});
  h.push(fx::Print{});
  h.set_value(field(0), "2");
  // The merged value keeps the first position, so "2" now stands before a message that was pushed
  // earlier than it.
  EXPECT_EQ(h.effects, (std::vector<XfaEffect>{value_of(0, "2"), fx::Message{.text = "hi"}, fx::Print{}}));
}

TEST(XhostEffects, SetValueOnlyOnLiveFieldsAndGroups) {
  host::XHost h(form(2), "", {});
  h.nodes[field(1)].removed = true;
  // With two fields these are nodes 4, 5 and 6.
  const std::size_t sub = field(2), pic = field(3), grp = field(4);
  EXPECT_FALSE(h.set_value(sub, "x"));
  EXPECT_FALSE(h.set_value(pic, "x"));
  EXPECT_FALSE(h.set_value(field(1), "x"));
  EXPECT_FALSE(h.set_value(0, "x"));
  // The size is one past the last index, so this checks the upper bound; index 0 above is a real
  // node, but the root takes no value.
  EXPECT_FALSE(h.set_value(h.nodes.size(), "x"));
  EXPECT_TRUE(h.effects.empty());
  // A refused target is turned away before any text is charged.
  EXPECT_EQ(h.text_bytes, 0u);
  EXPECT_EQ(h.nodes[pic].value, "");

  h.nodes[field(0)].formatted = "$1";
  EXPECT_TRUE(h.set_value(field(0), "1"));
  // The formatted text belonged to the old value, so a new value clears it.
  EXPECT_FALSE(h.nodes[field(0)].formatted);
  EXPECT_TRUE(h.set_value(grp, "on"));
  EXPECT_EQ(h.effects, (std::vector<XfaEffect>{value_of(0, "1"), fx::SetValue{"form1[0].grp[0]", "on"}}));
}

TEST(XhostEffects, SetStateChangesAnyNodeAndIgnoresOtherKinds) {
  host::XHost h(form(0), "", {});
  // With no fields, field(0) is the subform and field(1) the draw, a node that set_value refuses
  // but set_state accepts.
  const std::size_t pic = field(1);
  h.set_state(pic, fx::SetAccess{"form1[0].pic[0]", "readOnly"});
  h.set_state(pic, fx::SetPresence{"form1[0].pic[0]", "invisible"});
  h.set_state(pic, fx::Beep{});
  h.set_state(999, fx::SetPresence{"nowhere", "hidden"});  // recorded, no node to change
  EXPECT_EQ(h.nodes[pic].access, "readOnly");
  EXPECT_EQ(h.nodes[pic].presence, "invisible");
  // Four calls leave three effects: access, presence and the one for the missing node. The beep is
  // not recorded, as set_state takes only state changes.
  EXPECT_EQ(h.effects.size(), 3u);
}

TEST(XhostEffects, MessageCap) {
  host::XHost h(form(0), "", {});
  for (int i = 0; i < 101; ++i) h.push(fx::Message{.text = "m" + std::to_string(i)});
  EXPECT_EQ(h.effects.size(), 100u);
  EXPECT_EQ(h.notes(), std::vector<std::string>{"the script showed more than 100 messages; 1 more were left out"});
}

TEST(XhostEffects, LongValuesAreCut) {
  host::XHost h(form(1), "", {});
  EXPECT_TRUE(h.set_value(field(0), std::string(70'000, 'x')));
  EXPECT_EQ(h.nodes[field(0)].value, std::string(65'536, 'x'));
  EXPECT_EQ(h.effects, std::vector<XfaEffect>{value_of(0, std::string(65'536, 'x'))});
  // push cuts as set_value does, and its effect merges with the one already held for this field.
  // That makes two cuts but one effect.
  h.push(value_of(0, std::string(65'537, 'y')));
  EXPECT_EQ(h.effects, std::vector<XfaEffect>{value_of(0, std::string(65'536, 'y'))});
  EXPECT_EQ(h.notes(), std::vector<std::string>{"the script set 2 value(s) longer than 65536 characters; they were cut"});
}

TEST(XhostEffects, PushClipsShownTexts) {
  host::XHost h(form(0), "", {});
  const std::string long_text(5000, 'a');
  // The clip keeps 4096 characters and adds the ellipsis after them, so a clipped text is longer
  // than the limit: 4099 bytes in UTF-8.
  const std::string clipped = std::string(4096, 'a') + "\u2026";
  h.push(fx::Message{.text = long_text, .title = long_text, .icon = 1, .type = 2});
  h.push(fx::ResetData{{long_text, "b"}});
  h.push(fx::GotoUrl{long_text});
  h.push(fx::SetFocus{long_text});
  h.push(fx::AddInstance{long_text});  // a path the host made: not a shown text
  EXPECT_EQ(h.effects, (std::vector<XfaEffect>{fx::Message{.text = clipped, .title = clipped, .icon = 1, .type = 2},
                                               fx::ResetData{{clipped, "b"}}, fx::GotoUrl{clipped},
                                               fx::SetFocus{clipped}, fx::AddInstance{long_text}}));
}

TEST(XhostEffects, TextSizes) {
  const std::string path(20, 'p');
  const std::string value(10, 'v');
  host::XHost direct(form(1), "", {});
  // A path of known length keeps the sum simple: 20 for the path, 10 for the value in the effect
  // and 10 for the copy in the node.
  direct.nodes[field(0)].som = path;
  direct.set_value(field(0), value);
  EXPECT_EQ(direct.text_bytes, 40u);  // the value is held by the node and by the effect

  host::XHost pushed(form(0), "", {});
  pushed.push(fx::SetValue{path, value});
  // push charges the effect alone, 20 + 10, with no second copy for a node.
  EXPECT_EQ(pushed.text_bytes, 30u);

  struct Case {
    XfaEffect effect;
    std::uint64_t size;
  };
  // Sizes add up the texts of an effect, so "ab" and "hidden" make 2 + 6 = 8, and numbers are
  // free. A list also pays for its entries: "a" and "bc" are 3 bytes, and the other 48 come from
  // the two entries. An empty list costs nothing.
  const Case cases[] = {
      {fx::SetPresence{"ab", "hidden"}, 8},
      {fx::Message{.text = "abc"}, 3},
      {fx::Message{.text = "abc", .title = "de"}, 5},
      {fx::ResetData{{"a", "bc"}}, 51},
      {fx::ResetData{}, 0},
      {fx::ShowPanel{3}, 0},
      {fx::GotoUrl{"http://x"}, 8},
      {fx::Relayout{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(model::text_size(c.effect), c.size) << c.effect.index();
}

TEST(XhostEffects, TextBudgetEdge) {
  host::XHost h(form(0), "", {});
  // Starts two bytes below the budget. Two bytes land exactly on it and are accepted; three would
  // pass it by one and are dropped.
  h.text_bytes = host::kTextBudget - 2;
  h.push(fx::GotoUrl{"ab"});
  EXPECT_EQ(h.text_bytes, host::kTextBudget);
  EXPECT_EQ(h.effects.size(), 1u);
  h.text_bytes = host::kTextBudget - 2;
  h.push(fx::GotoUrl{"abc"});
  EXPECT_EQ(h.effects.size(), 1u);
  EXPECT_EQ(h.dropped_text, 1u);
  EXPECT_EQ(h.notes(), std::vector<std::string>{
                           "the script's changes and output passed 32 MiB of text; 1 more were left out"});
}

TEST(XhostEffects, BudgetRefusedValueLeavesNodeAlone) {
  host::XHost h(form(1), "", {});
  // The path alone is longer than the 10 bytes left, so the change is dropped. The budget is
  // checked before the node is written, which keeps node and effects in step.
  h.text_bytes = host::kTextBudget - 10;
  EXPECT_TRUE(h.set_value(field(0), "12345"));  // 15-byte path + 10
  EXPECT_EQ(h.nodes[field(0)].value, "");
  EXPECT_TRUE(h.effects.empty());
  EXPECT_EQ(h.dropped_text, 1u);
}

TEST(XhostEffects, BytesStayChargedWhenCountCapsDrop) {
  host::XHost h(form(0), "", {});
  // Equal messages do not merge, so these hundred fill the message cap. The next one is charged
  // its 5 bytes first and only then dropped.
  for (int i = 0; i < 100; ++i) h.push(fx::Message{.text = "m"});
  const auto before = h.text_bytes;
  h.push(fx::Message{.text = "12345"});
  EXPECT_EQ(h.text_bytes, before + 5);
  EXPECT_EQ(h.dropped_messages, 1u);
}

TEST(XhostConsole, LineCapAndClip) {
  host::XHost h(form(0), "", {});
  h.print_line(std::string(5000, 'c'));
  EXPECT_EQ(h.console[0], std::string(4096, 'c') + "\u2026");
  // Makes 1001 more calls, 1002 in all, so two lines are dropped. The bytes cover kept lines only:
  // 4099 for the clipped one and 4 for each of the other 999. Unlike a dropped message, a dropped
  // line costs nothing.
  for (int i = 1; i < 1'002; ++i) h.print_line("line");
  EXPECT_EQ(h.console.size(), 1'000u);
  EXPECT_EQ(h.dropped_lines, 2u);
  EXPECT_EQ(h.text_bytes, 4099u + 999u * 4u);
  EXPECT_EQ(h.notes(), std::vector<std::string>{"the script printed more than 1000 console lines; 2 more were left out"});
}

TEST(XhostNotes, AllCountersInOrder) {
  host::XHost h(form(0), "", {});
  // Each counter gets a different number, so a swapped counter or a changed order of notes would
  // show.
  h.dropped_changes = 3;
  h.dropped_messages = 4;
  h.dropped_lines = 5;
  h.dropped_text = 6;
  h.cut_values = 7;
  EXPECT_EQ(h.notes(), (std::vector<std::string>{
                           "the script made more than 10000 changes; 3 more were left out",
                           "the script showed more than 100 messages; 4 more were left out",
                           "the script printed more than 1000 console lines; 5 more were left out",
                           "the script's changes and output passed 32 MiB of text; 6 more were left out",
                           "the script set 7 value(s) longer than 65536 characters; they were cut",
                       }));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
