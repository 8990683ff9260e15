#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"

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
  EXPECT_FALSE(s.set_hide_text(id, true));
  EXPECT_EQ(doc->changes, 1u);
  EXPECT_FALSE(doc->modified);
  EXPECT_FALSE(s.set_reading_colors(id, std::nullopt));
  EXPECT_FALSE(s.reading_colors(id));
  EXPECT_FALSE(s.set_hide_images(doc_state::DocId{9}, true));
  // Rebuilt pools keep the first pool's configuration, installed fonts included.
  ASSERT_TRUE(s.apply(id, set_info("Title", "x")));
  EXPECT_TRUE(doc->render_config.system_fonts);
  EXPECT_TRUE(doc->render_config.hide_text);
}

TEST(View, LayerGroupsAndResets) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto* doc = s.get_mut(id);
  using quarn_cos::object::ObjRef;
  ObjRef a{10, 0}, b{11, 0}, c{12, 0};
  doc->info.layers = {{"A", a, true, true}, {"B", b, false, false}, {"C", c, false, false}};
  doc->info.layer_radio_groups = {{a, b, c}};
  auto visible = [&] {
    std::string v;
    for (const auto& l : doc->info.layers) v += l.visible ? '1' : '0';
    return v;
  };
  EXPECT_TRUE(s.set_layer_state(id, {{LayerAction::On, c}}, false));
  EXPECT_EQ(visible(), "101");
  EXPECT_TRUE(s.set_layer_state(id, {{LayerAction::On, b}}, true));
  EXPECT_EQ(visible(), "010");
  EXPECT_FALSE(s.set_layer_state(id, {{LayerAction::On, c}, {LayerAction::Off, c}}, false));
  EXPECT_FALSE(s.set_layer_state(id, {{LayerAction::Toggle, ObjRef{99, 0}}}, true));
  EXPECT_TRUE(s.set_layer_state(id, {{LayerAction::Toggle, b}}, true));
  EXPECT_EQ(visible(), "000");
  EXPECT_EQ(doc->render_config.layers->size(), 3u);
  EXPECT_FALSE(s.set_layer_visible(id, 3, true));
  EXPECT_TRUE(s.reset_layers(id));
  EXPECT_EQ(visible(), "100");
  EXPECT_FALSE(s.reset_layers(id));
  EXPECT_EQ(doc->changes, 0u) << "layer choices do not count as changes";
}

TEST(View, StampByLine) {
  Session s;
  s.clock = [] { return std::int64_t{1741187220}; };  // 2025-03-05 15:07 UTC
  EXPECT_EQ(s.stamp_by_line("  Anna "), "By Anna at 3:07 pm, Mar 05, 2025");
  EXPECT_EQ(s.stamp_by_line(""), "at 3:07 pm, Mar 05, 2025");
  s.clock = [] { return std::int64_t{1741134600}; };  // 2025-03-05 00:30 UTC
  EXPECT_EQ(s.stamp_by_line("x"), "By x at 12:30 am, Mar 05, 2025");
  s.utc_offset = [] { return std::int64_t{3600}; };
  EXPECT_EQ(s.stamp_by_line(""), "at 1:30 am, Mar 05, 2025");
}

}  // namespace
