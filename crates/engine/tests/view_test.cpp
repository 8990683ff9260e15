/*
 * Drives a Session through its view settings and through the edits that decide how a PDF opens. A
 * document is opened first, and the id that open returns addresses it in the later calls. Hiding
 * text and switching layers go through setters that report whether something changed and leave the
 * document unmodified. The initial view and the tab order go through apply, which can refuse them,
 * and are then read back. TestHook reaches the inner state where layers are put in by hand or the
 * stored /OpenAction is needed.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::LayerAction;
using session::Session;

namespace {

TEST(View, SwitchesRebuildOnceAndNeverModify) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  const auto* doc = s.get(id);
  EXPECT_TRUE(s.set_hide_text(id, true));
  // Setting the value it already has reports no change, so the count below stays at 1.
  EXPECT_FALSE(s.set_hide_text(id, true));
  EXPECT_EQ(doc->changes(), 1u);
  EXPECT_FALSE(doc->is_modified());
  // No reading colours are set at the start, so clearing them changes nothing.
  EXPECT_FALSE(s.set_reading_colors(id, std::nullopt));
  EXPECT_FALSE(s.reading_colors(id));
  // An id that was not opened gives false and not a failure.
  EXPECT_FALSE(s.set_hide_images(doc_state::DocId{9}, true));
  // Rebuilt pools keep the first pool's configuration, installed fonts included.
  ASSERT_TRUE(s.apply(id, set_info("Title", "x")));
  EXPECT_TRUE(doc->render_config().system_fonts);
  EXPECT_TRUE(doc->render_config().hide_text);
}

TEST(View, LayerGroupsAndResets) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto* doc = s.get_mut(id);
  using quarn_cos::object::ObjRef;
  ObjRef a{10, 0}, b{11, 0}, c{12, 0};
  // Three layers are put straight into the document's info, with A alone visible, and all three
  // form one radio group.
  TestHook::info(*doc).layers = {{"A", a, true, true}, {"B", b, false, false}, {"C", c, false, false}};
  TestHook::info(*doc).layer_radio_groups = {{a, b, c}};
  auto visible = [&] {
    std::string v;
    for (const auto& l : doc->info().layers) v += l.visible ? '1' : '0';
    return v;
  };
  // With the last argument false the radio group is ignored: C comes on and A stays on, giving
  // 101.
  EXPECT_TRUE(s.set_layer_state(id, {{LayerAction::On, c}}, false));
  EXPECT_EQ(visible(), "101");
  // With it true, turning B on turns the others in its group off, giving 010.
  EXPECT_TRUE(s.set_layer_state(id, {{LayerAction::On, b}}, true));
  EXPECT_EQ(visible(), "010");
  // The actions run in order and the end state is what counts: C is off, goes on and goes off
  // again, so nothing changed.
  EXPECT_FALSE(s.set_layer_state(id, {{LayerAction::On, c}, {LayerAction::Off, c}}, false));
  EXPECT_FALSE(s.set_layer_state(id, {{LayerAction::Toggle, ObjRef{99, 0}}}, true));
  // Switching off the visible member leaves the group with none visible; no other layer steps in.
  EXPECT_TRUE(s.set_layer_state(id, {{LayerAction::Toggle, b}}, true));
  EXPECT_EQ(visible(), "000");
  EXPECT_EQ(doc->render_config().layers->size(), 3u);
  // Layers are addressed by index here, and 3 is one past the last.
  EXPECT_FALSE(s.set_layer_visible(id, 3, true));
  // A reset goes back to the state the layers started with, 100. The second reset finds it already
  // there and reports no change.
  EXPECT_TRUE(s.reset_layers(id));
  EXPECT_EQ(visible(), "100");
  EXPECT_FALSE(s.reset_layers(id));
  EXPECT_EQ(doc->changes(), 0u) << "layer choices do not count as changes";
}

TEST(View, StampByLine) {
  Session s;
  // Replacing the clock fixes the time, so the text can be compared exactly.
  s.clock = [] { return std::int64_t{1741187220}; };  // 2025-03-05 15:07 UTC
  // The name is trimmed, and without a name the "By" falls away too.
  EXPECT_EQ(s.stamp_by_line("  Anna "), "By Anna at 3:07 pm, Mar 05, 2025");
  EXPECT_EQ(s.stamp_by_line(""), "at 3:07 pm, Mar 05, 2025");
  s.clock = [] { return std::int64_t{1741134600}; };  // 2025-03-05 00:30 UTC
  // Half past midnight is written as 12:30 am, not 0:30.
  EXPECT_EQ(s.stamp_by_line("x"), "By x at 12:30 am, Mar 05, 2025");
  // The offset is in seconds: 3600 moves 00:30 to 1:30.
  s.utc_offset = [] { return std::int64_t{3600}; };
  EXPECT_EQ(s.stamp_by_line(""), "at 1:30 am, Mar 05, 2025");
}

}  // namespace

namespace {

TEST(View, OutlineTreeAtAPath) {
  quarn_testkit::PdfBuilder b;
  auto p1 = b.add_page("");
  auto p2 = b.add_page("");
  // The outline items name one another as parent, child and neighbour, so their numbers are
  // reserved before the first one is written.
  auto outlines = b.reserve();
  auto a = b.reserve();
  auto a1 = b.reserve();
  auto c = b.reserve();
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  b.set(outlines, "<< /Type /Outlines /First " + ref(a) + " /Last " + ref(c) + " /Count 3 >>");
  b.set(a, "<< /Title (Intro) /Parent " + ref(outlines) + " /Next " + ref(c) + " /First " + ref(a1) + " /Last " +
               ref(a1) + " /Count 1 /Dest [" + ref(p1) + " /Fit] >>");
  b.set(a1, "<< /Title (Scope) /Parent " + ref(a) + " /Dest [" + ref(p2) + " /Fit] >>");
  b.set(c, "<< /Title (End) /Parent " + ref(outlines) + " /Prev " + ref(a) + " >>");
  b.add_catalog_entry("/Outlines " + ref(outlines));
  Session s;
  auto id = s.open("b.pdf", std::nullopt, shared(b.build())).value();

  auto whole = s.outline_tree(id, {});
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->nodes.size(), 2u);
  EXPECT_EQ(whole->nodes[0].title, "Intro");
  ASSERT_EQ(whole->nodes[0].children.size(), 1u);
  // The destination is the second page, given as index 1.
  EXPECT_EQ(whole->nodes[0].children[0].page, 1u);

  // The path goes down by index: the first top-level item, then its first child. The result holds
  // the item itself as its single node, not that item's children.
  auto branch = s.outline_tree(id, {0, 0});
  ASSERT_TRUE(branch);
  ASSERT_EQ(branch->nodes.size(), 1u);
  EXPECT_EQ(branch->nodes[0].title, "Scope");

  // There are two top-level items, so index 5 leads nowhere, and the result is empty just as for
  // an unknown id.
  EXPECT_FALSE(s.outline_tree(id, {5}));
  EXPECT_FALSE(s.outline_tree(doc_state::DocId{99}, {}));
}

}  // namespace

namespace {

using quarn_organize::view::InitialView;
using Kind = quarn_organize::view::Magnification::Kind;

struct OpenActionCase {
  std::string open_action;  // catalog entry, empty for none
  InitialView view;
  std::string expect;  // serialised /OpenAction after the edit; empty when removed
};

// Opens a two-page document with the given action, applies the view and returns the stored action
// as text. An empty string means that no action is left.
std::string open_action_after(const std::string& existing, const InitialView& view) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_page("");
  if (!existing.empty()) b.add_catalog_entry("/OpenAction " + existing);
  Session s;
  auto id = s.open("v.pdf", std::nullopt, shared(b.build())).value();
  auto applied = s.apply(id, edit::SetInitialView{view});
  // An ASSERT can't be used here, since it returns without a value and this function returns a
  // string. The error is read only on failure, when there is one.
  EXPECT_TRUE(applied) << (applied ? "" : applied.error().message());
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  auto catalog = doc.get(*doc.root());
  const auto* action = catalog->dict_or_stream_dict()->get("OpenAction");
  if (!action) return {};
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(*action, out);
  return std::string(out.begin(), out.end());
}

TEST(InitialViewEdit, DestinationsFollowTheMagnificationAndKeepScripts) {
  auto with = [](std::uint64_t page, Kind kind, double percent = 0) {
    InitialView v;
    v.page = page;
    v.magnification = {kind, percent};
    return v;
  };
  const std::string script = "<< /S /JavaScript /JS (app.alert(1)) >>";
  // Percentages are written as factors within bounds: 10000 percent would be 100 and is held at
  // 64, and 0.5 percent would be 0.005 and is raised to 0.01. A script survives a request for the
  // default view of the first page, but an explicit fit replaces it.
  const OpenActionCase cases[] = {
      {"", with(0, Kind::Percent, 10000), "XYZ null null 64"},
      {"", with(0, Kind::Percent, 0.5), "XYZ null null 0.01"},
      {"", with(1, Kind::Default), "XYZ null null null"},
      {"", with(1, Kind::FitWidth), "FitH null"},
      {"[1 /Fit]", with(0, Kind::Default), ""},  // opens page 1 today: the default view of page 0 needs no action
      {script, with(0, Kind::Default), "JavaScript"},
      {script, with(0, Kind::FitPage), "/Fit]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open_action + " -> " + c.expect);
    auto after = open_action_after(c.open_action, c.view);
    if (c.expect.empty()) {
      EXPECT_EQ(after, "");
    } else {
      // The expected text is a fragment, so a case need not spell out the rest of the action.
      EXPECT_NE(after.find(c.expect), std::string::npos) << after;
    }
  }
}

TEST(InitialViewEdit, PreferencesLanguageAndLayoutAreWrittenAndReadBack) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(2)).value();
  InitialView v;
  // The spaces around the language are trimmed, as the value read back shows.
  v.lang = "  en-US ";
  v.display_doc_title = true;
  v.right_to_left = true;
  v.layout = quarn_organize::view::Layout::TwoUp;
  v.navigation = quarn_organize::view::Navigation::Bookmarks;
  ASSERT_TRUE(s.apply(id, edit::SetInitialView{v}));
  EXPECT_EQ(*s.get(id)->undo_label(), "Change initial view");
  auto read = s.get(id)->initial_view().value();
  EXPECT_EQ(read.lang, "en-US");
  EXPECT_TRUE(read.display_doc_title);
  EXPECT_TRUE(read.right_to_left);
  EXPECT_EQ(read.layout, quarn_organize::view::Layout::TwoUp);
  EXPECT_EQ(read.navigation, quarn_organize::view::Navigation::Bookmarks);

  // Turning everything off removes the keys again.
  ASSERT_TRUE(s.apply(id, edit::SetInitialView{InitialView{}}));
  // Comparing with a default InitialView covers the fields together, so a setting left behind
  // would show.
  EXPECT_EQ(s.get(id)->initial_view().value(), InitialView{});

  InitialView far;
  // Pages count from 0 here but from 1 in the message, so 7 is reported as page 8; the document
  // has two.
  far.page = 7;
  auto refused = s.apply(id, edit::SetInitialView{far});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("page 8 does not exist"), std::string::npos);
}

TEST(TabOrderEdit, SetsAndClearsTheRuleOfListedPages) {
  using quarn_forms::tab_order::TabOrder;
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(3)).value();
  ASSERT_TRUE(s.apply(id, edit::SetTabOrder{{0, 2}, TabOrder::Structure}));
  EXPECT_EQ(*s.get(id)->undo_label(), "Set tab order");
  auto orders = s.get(id)->tab_orders().value();
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[0], TabOrder::Structure);
  // The page between the two listed ones must stay without a rule.
  EXPECT_EQ(orders[1], std::nullopt);
  EXPECT_EQ(orders[2], TabOrder::Structure);
  // An empty rule clears the entry of the listed page.
  ASSERT_TRUE(s.apply(id, edit::SetTabOrder{{2}, std::nullopt}));
  EXPECT_EQ(s.get(id)->tab_orders().value()[2], std::nullopt);
  // A page past the end refuses the whole edit; earlier pages stay as they were.
  auto refused = s.apply(id, edit::SetTabOrder{{1, 3}, TabOrder::Rows});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("page 4 does not exist"), std::string::npos);
  // Page 1 exists and comes first in the refused list, so a rule on it would mean the edit was
  // carried out in part.
  EXPECT_EQ(s.get(id)->tab_orders().value()[1], std::nullopt);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
