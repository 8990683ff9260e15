#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/page_pointer.hpp"
#include "quarn_desktop/canvas/page_router.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/camera_ui/corners.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace {

namespace tk = weft_ui::tk;
namespace canvas = quarn_desktop::canvas;
namespace pr = canvas::page_router;
namespace pi = canvas::page_input;
namespace pl = quarn_desktop::tools::page_layer;
namespace model = quarn_render::inspect::model;
namespace tool = quarn_desktop::state::tool;
using quarn_render::raster::pool::RenderPool;
using pr::Hit;
using pr::Owner;

model::PageInfo letter(std::uint16_t rotation) {
  model::PageInfo p;
  p.label = "1";
  p.bbox = {0, 0, 600, 800};
  p.rotation = rotation;
  p.size = rotation == 90 || rotation == 270 ? std::array<float, 2>{800, 600} : std::array<float, 2>{600, 800};
  return p;
}

// The screen rectangle of a page shown at 1:1 with the view rotation.
canvas::xform::PageXform shown(const model::PageInfo& page, std::uint16_t view) {
  tk::Vec2 size{page.size[0], page.size[1]};
  if (view == 90 || view == 270) std::swap(size.x, size.y);
  return canvas::xform::PageXform::of(tk::Rect::from_min_size({100, 50}, size), page, view);
}

TEST(PageInputChain, ScreenViewAndUserSpaceRoundTripInEveryRotation) {
  // Where the page's top-left user corner (0, 800) of an upright page lands.
  struct Case {
    std::uint16_t page;
    std::uint16_t view;
  };
  std::vector<Case> cases;
  for (std::uint16_t page : {0, 90, 180, 270})
    for (std::uint16_t view : {0, 90, 180, 270}) cases.push_back({page, view});
  const std::vector<std::pair<double, double>> points = {{0, 0}, {600, 800}, {150, 620}, {599, 1}};
  for (const Case& c : cases) {
    const model::PageInfo page = letter(c.page);
    canvas::xform::DocInfo info;
    info.pages = {page};
    const auto xf = shown(page, c.view);
    const pi::PageGeom geom{0, xf};
    for (const auto& [x, y] : points) {
      const tk::Vec2 s = xf.user_to_screen(page, x, y);
      ASSERT_TRUE(xf.screen.expand(0.01f).contains(s)) << c.page << "/" << c.view;
      const auto back = pi::to_user(geom, info, s);
      ASSERT_TRUE(back);
      EXPECT_NEAR(back->first, x, 0.01) << c.page << "/" << c.view;
      EXPECT_NEAR(back->second, y, 0.01) << c.page << "/" << c.view;
      const tk::Vec2 v = xf.screen_to_view(s);
      const tk::Vec2 again = xf.view_to_screen(v);
      EXPECT_NEAR(again.x, s.x, 0.01);
      EXPECT_NEAR(again.y, s.y, 0.01);
    }
  }
  // Fixed points: the user origin (bottom-left of an upright page) on screen.
  struct Corner {
    std::uint16_t page, view;
    tk::Vec2 at;
  };
  for (const Corner& c : {Corner{0, 0, {100, 850}}, Corner{0, 90, {100, 50}}, Corner{0, 180, {700, 50}},
                          Corner{0, 270, {900, 650}}, Corner{90, 0, {100, 50}}, Corner{270, 0, {900, 650}}}) {
    const model::PageInfo page = letter(c.page);
    const tk::Vec2 s = shown(page, c.view).user_to_screen(page, 0, 0);
    EXPECT_NEAR(s.x, c.at.x, 0.01) << c.page << "/" << c.view;
    EXPECT_NEAR(s.y, c.at.y, 0.01) << c.page << "/" << c.view;
  }
  canvas::xform::DocInfo none;
  EXPECT_FALSE(pi::to_user({3, shown(letter(0), 0)}, none, {200, 200})) << "a page the summary does not list";
}

Hit hit(std::uint8_t priority, std::size_t link) {
  Hit h;
  h.priority = priority;
  h.owner.value = Owner::Link{link};
  return h;
}

TEST(PageImages, AClickSelectsTheImageThePageRouterGaveThePressTo) {
  namespace image = quarn_desktop::tools::edit_text_ui::image;
  canvas::xform::DocInfo info;
  info.pages = {letter(0)};
  const canvas::xform::PageXform xf = shown(info.pages[0], 0);
  canvas::DocView view = canvas::DocView::create({1}, info.pages, {});
  // Two images over the same place; the second is drawn on top.
  quarn_edit::images::PageImage picture;
  picture.matrix = {100, 0, 0, 100, 100, 100};
  picture.bbox = {100, 100, 200, 200};
  picture.visible = picture.bbox;
  picture.width = picture.height = 10;
  const std::vector<quarn_edit::images::PageImage> images{picture, picture};
  const tk::Vec2 middle = xf.user_to_screen(info.pages[0], 150, 150);

  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  auto click = [&](std::optional<std::size_t> router) {
    view.requests.image_selection.reset();
    h.move(middle);
    h.frame([&](tk::Ui& ui) {
      tk::Response clicked;
      clicked.clicked = true;
      image::ImageInput in;
      in.response = &clicked;
      in.xf = xf;
      in.info = &info;
      in.pointer = middle;
      in.interact = true;
      in.router_image = router;
      EXPECT_TRUE(image::image_input(ui.ctx(), ui.painter(), in, images, view)) << "the pointer is over an image";
    });
    return view.requests.image_selection;
  };
  EXPECT_EQ(click(std::nullopt), (canvas::ImageSelection{0, 1, false})) << "the topmost image under the pointer";
  EXPECT_EQ(click(0), (canvas::ImageSelection{0, 0, false})) << "the router's image";
  EXPECT_EQ(click(5), (canvas::ImageSelection{0, 1, false})) << "an index the page does not have is no target";
}

TEST(PageImages, AMoveReleasedBeforeThePageCaughtUpKeepsTheOldPlaceOfTheImage) {
  namespace image = quarn_desktop::tools::edit_text_ui::image;
  canvas::xform::DocInfo info;
  info.pages = {letter(0)};
  const canvas::xform::PageXform xf = shown(info.pages[0], 0);
  canvas::DocView view = canvas::DocView::create({1}, info.pages, {});
  quarn_edit::images::PageImage picture;
  picture.matrix = {100, 0, 0, 100, 100, 100};
  picture.bbox = {100, 100, 200, 200};
  picture.visible = picture.bbox;
  const std::vector<quarn_edit::images::PageImage> images{picture};
  const tk::Vec2 middle = xf.user_to_screen(info.pages[0], 150, 150);
  const tk::Rect on_screen = canvas::image_screen_rect(picture, xf, info, 0);
  // A page of 600 x 800 shown at 1:1 from (100, 50).
  auto fractions = [&](tk::Rect r) {
    return tk::Rect::from_min_max({(r.min.x - 100) / 600, (r.min.y - 50) / 800},
                                  {(r.max.x - 100) / 600, (r.max.y - 50) / 800});
  };

  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  auto move_by = [&](float dx) {
    view.requests.image_selection = canvas::ImageSelection{0, 0, false};
    auto& st = view.image_tool;
    st.drag = image::kDragMove;
    st.press = middle;
    st.start_rect = on_screen;
    const tk::Vec2 to{middle.x + dx, middle.y};
    h.move(to);
    h.frame([&](tk::Ui& ui) {
      tk::Response stopped;
      stopped.drag_stopped = true;
      image::ImageInput in;
      in.response = &stopped;
      in.xf = xf;
      in.info = &info;
      in.pointer = to;
      in.interact = true;
      image::image_input(ui.ctx(), ui.painter(), in, images, view);
    });
  };
  const tk::Rect earlier = tk::Rect::from_min_max({0.5f, 0.5f}, {0.6f, 0.6f});
  view.image_tool.preview = true;
  view.image_tool.preview_old = earlier;
  move_by(30);
  EXPECT_TRUE(view.image_tool.preview);
  EXPECT_EQ(view.image_tool.preview_old, fractions(on_screen)) << "no page picture waits: the image is where it is";
  EXPECT_EQ(view.image_tool.preview_new, fractions(on_screen.translate({30, 0})));
  ASSERT_TRUE(view.requests.pending_edit);
  EXPECT_EQ(view.requests.pending_edit->label().text, "Move image");

  // The page's picture is out of date: it still shows the image at the earlier place.
  view.cache.page_rasters[0] = canvas::cache::PageTex{7, canvas::cache::kOutOfDate, 600, 800};
  view.image_tool.preview_old = earlier;
  move_by(-20);
  EXPECT_EQ(view.image_tool.preview_old, earlier);
  EXPECT_EQ(view.image_tool.preview_new, fractions(on_screen.translate({-20, 0})));
}

TEST(PageRouter, TheGreatestCountingPriorityWinsAndTheLaterOnTies) {
  struct Case {
    std::vector<Hit> hits;
    quarn_desktop::state::QuickTool tool;
    std::optional<std::size_t> winner;  // the link index of the winner
  };
  const std::vector<Case> cases = {
      {{hit(2, 0), hit(3, 1)}, tool::Hand{}, std::nullopt},
      {{hit(2, 0), hit(3, 1)}, tool::Link{}, 0},
      {{hit(2, 0), hit(3, 1)}, tool::Select{}, 1},
      {{hit(9, 0), hit(4, 1)}, tool::Hand{}, 1},
      {{hit(9, 0), hit(4, 1)}, tool::Select{}, 0},
      {{hit(5, 0), hit(5, 1)}, tool::Hand{}, 1},
      {{hit(6, 0), hit(1, 1)}, tool::EditText{}, 0},
      {{hit(0, 0)}, tool::Fill{}, 0},
      {{}, tool::Select{}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto won = pr::top(std::span<const Hit>(c.hits), c.tool);
    ASSERT_EQ(won.has_value(), c.winner.has_value()) << i;
    if (won) {
      EXPECT_EQ(std::get<Owner::Link>(won->owner.value).index, *c.winner) << i;
    }
    auto owned = c.hits;
    EXPECT_EQ(pr::top(std::move(owned), c.tool), won) << i;
  }
}

TEST(PageRouter, OwnersCompareWithTheirParts) {
  Owner body{Owner::Added{7, std::nullopt}};
  Owner corner{Owner::Added{7, std::pair{true, true}}};
  EXPECT_FALSE(body.eq(corner));
  EXPECT_TRUE((corner.eq(Owner{Owner::Added{7, std::pair{true, true}}})));
  Owner three{Owner::Picture{1, pr::PicturePart{pr::PicturePart::Corner{3}}}};
  Owner five{Owner::Picture{1, pr::PicturePart{pr::PicturePart::Corner{5}}}};
  EXPECT_FALSE(three.eq(five));
  Owner handle{Owner::Comment{2, pr::CommentPart{pr::CommentPart::Handle{-1, 1}}}};
  EXPECT_TRUE((handle.eq(Owner{Owner::Comment{2, pr::CommentPart{pr::CommentPart::Handle{-1, 1}}}})));
  EXPECT_FALSE((handle.eq(Owner{Owner::Comment{2, pr::CommentPart{pr::CommentPart::Handle{1, -1}}}})));
  EXPECT_FALSE((Owner{Owner::Field{1, 0}}.eq(Owner{Owner::PrepareField{1, 0}})));
}

// A page of 400 × 400 at the top left with a handle drawn on its own layer
// inside it, a slider beside it, a floating panel over part of it, and a
// widget that is only drawn while `ghost` is set. Each case ends with the
// pointer resting on the page; the claim is taken as the page widget
// containing the pointer, so only the ownership rules decide.
TEST(PagePointerClaim, OnlyThePageAndWhatIsDrawnOnItTakeThePointer) {
  struct Case {
    const char* what;
    std::optional<tk::Vec2> press;  // held from here while the pointer moves to `at`
    tk::Vec2 at;
    bool suppressed = false;
    bool ghost_leaves = false;
    bool want = false;
  };
  const Case cases[] = {
      {"resting on the page", std::nullopt, {50, 50}, false, false, true},
      {"held off by the canvas", std::nullopt, {50, 50}, true, false, false},
      {"under the floating panel", std::nullopt, {250, 250}, false, false, false},
      {"a slider beside the page dragged across it", tk::Vec2{550, 110}, {50, 50}, false, false, false},
      {"a handle on the page dragged", tk::Vec2{110, 110}, {50, 50}, false, false, true},
      {"the page itself dragged", tk::Vec2{30, 300}, {50, 50}, false, false, true},
      {"a dragged widget that is no longer drawn", tk::Vec2{510, 300}, {50, 50}, false, true, false},
  };
  for (const Case& c : cases) {
    weft_ui::testing::Harness h;
    bool ghost = true;
    std::optional<bool> claimed;
    const auto draw = [&](tk::Ui& ui) {
      const tk::Response page = ui.allocate_exact({400, 400}, tk::Sense::click_and_drag(), ui.make_id("page"));
      ui.interact(tk::Rect::from_min_size({100, 100}, {20, 20}), ui.make_id("handle"), tk::Sense::drags());
      ui.interact(tk::Rect::from_min_size({500, 100}, {100, 20}), ui.make_id("slider"), tk::Sense::drags());
      if (ghost) ui.interact(tk::Rect::from_min_size({500, 290}, {20, 20}), ui.make_id("ghost"), tk::Sense::drags());
      tk::Area(tk::Id::from("panel"), tk::Order::Foreground)
          .fixed_pos({200, 200})
          .min_size({150, 150})
          .show(ui.ctx(), [](tk::Ui&) {});
      const canvas::page_pointer::PageClaim claim{c.suppressed, page.id, page.layer, page.rect, true};
      claimed = canvas::page_pointer::claims(ui.ctx(), claim, c.at);
    };
    h.move(c.at);
    h.frames(2, draw);
    if (c.press) {
      h.press(*c.press);
      h.frame(draw);
      h.move({c.press->x + 10, c.press->y + 10});
      h.frame(draw);
      if (c.ghost_leaves) {
        ghost = false;
        h.frame(draw);
      }
      h.move(c.at);
      h.frame(draw);
    } else {
      h.move(c.at);
      h.frame(draw);
    }
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(*claimed, c.want) << c.what;
  }
}

// A one-page document of 600 × 800 points shown at (100, 50): a link over
// user (100..200, 700..750), a highlight over the same place, a note at
// (300..350, 700..750), a Fill & Sign mark, a text field and a read-only
// check box.
struct PageHitTargets : ::testing::Test {
  std::unique_ptr<quarn_engine::document::Document> doc =
      std::make_unique<quarn_engine::document::Document>(RenderPool::new_inline(nullptr, {}));
  canvas::DocView view;
  canvas::xform::PageXform xf;

  void SetUp() override {
    TestHook::info(*doc).pages = {letter(0)};
    TestHook::info(*doc).pages[0].label = "i";
    model::Link link;
    link.page = 0;
    link.index = 4;
    link.rect = {100, 700, 200, 750};
    link.target.value = model::LinkTarget::GoTo{model::Destination{5, {}}};
    TestHook::info(*doc).links = {link};
    auto annot = [](std::string subtype, std::size_t index, model::Rect4 rect) {
      model::Annotation a;
      a.subtype = std::move(subtype);
      a.page = 0;
      a.index = index;
      a.rect = rect;
      return a;
    };
    TestHook::info(*doc).annotations = {annot("Highlight", 1, {100, 700, 200, 750}), annot("Text", 2, {300, 700, 350, 750}),
                             annot("Square", 3, {300, 500, 350, 550})};
    TestHook::info(*doc).annotations[1].contents = "  Check this  ";
    TestHook::info(*doc).annotations[1].author = "Ann";
    TestHook::info(*doc).annotations[2].fill_sign = true;
    auto fields = std::make_shared<std::vector<quarn_forms::Field>>();
    quarn_forms::Field name;
    name.name = "name";
    name.kind = quarn_forms::FieldKind::Text;
    name.tooltip = "Your name";
    quarn_forms::Widget w;
    w.page = 0;
    w.rect = {100, 100, 300, 120};
    name.widgets = {w};
    quarn_forms::Field agree;
    agree.name = "agree";
    agree.kind = quarn_forms::FieldKind::CheckBox;
    agree.flags = quarn_forms::kFlagReadOnly;
    w.rect = {400, 100, 420, 120};
    agree.widgets = {w};
    fields->push_back(name);
    fields->push_back(agree);
    TestHook::fields(*doc) = fields;
    view = canvas::DocView::create({1}, doc->info().pages, {});
    xf = shown(doc->info().pages[0], 0);
  }

  // Screen point of a user point.
  tk::Vec2 at(double x, double y) const { return xf.user_to_screen(doc->info().pages[0], x, y); }

  pi::PageToolCx context(quarn_desktop::state::QuickTool t = tool::Select{}, bool preparing = false) const {
    pi::PageToolCx cx;
    cx.tool = std::move(t);
    cx.preparing = preparing;
    cx.document = doc.get();
    cx.fields = *doc->fields();
    cx.comment_layer = tk::Rect::from_min_size({0, 0}, {2000, 2000});
    cx.edit_enabled = true;
    cx.comments_editable = true;
    return cx;
  }
  std::vector<Hit> hits(quarn_desktop::state::QuickTool t, tk::Vec2 p, bool context_query = false,
                        bool preparing = false) const {
    return pl::PageHits::of(context(std::move(t), preparing), {0, xf}).hits(view, p, context_query);
  }
};

TEST_F(PageHitTargets, HitsComeInTheirOrderWithTheirPriorities) {
  struct Case {
    const char* what;
    quarn_desktop::state::QuickTool tool;
    tk::Vec2 point;
    std::vector<std::pair<std::size_t, std::uint8_t>> kinds;  // owner variant, priority
    bool preparing = false;
  };
  constexpr std::size_t kComment = 0, kLink = 1, kField = 2, kPrepareField = 3;
  const std::vector<Case> cases = {
      {"a highlight over a link lets the link win", tool::Select{}, at(150, 725), {{kLink, 2}}},
      {"a note under Select", tool::Select{}, at(320, 720), {{kComment, 5}}},
      {"a note is not a Fill & Sign mark", tool::Fill{{"text"}}, at(320, 720), {}},
      {"a Fill & Sign mark under Fill", tool::Fill{{"text"}}, at(320, 520), {{kComment, 5}}},
      {"the link under Hand, no comment", tool::Hand{}, at(150, 725), {{kLink, 2}}},
      {"a text field", tool::Select{}, at(200, 110), {{kField, 4}}},
      {"fields answer only under Select", tool::Hand{}, at(200, 110), {}},
      {"empty page space", tool::Select{}, at(500, 400), {}},
      {"outside the page", tool::Select{}, {50, 50}, {}},
      {"a widget while preparing", tool::Select{}, at(200, 110), {{kPrepareField, 5}}, true},
      {"a widget while preparing, no field kind armed", tool::Field{""}, at(200, 110), {{kPrepareField, 5}}, true},
      {"no widget while a field kind is armed", tool::Field{"text"}, at(200, 110), {}, true},
  };
  for (const Case& c : cases) {
    const auto found = hits(c.tool, c.point, false, c.preparing);
    ASSERT_EQ(found.size(), c.kinds.size()) << c.what;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].owner.value.index(), c.kinds[i].first) << c.what;
      EXPECT_EQ(found[i].priority, c.kinds[i].second) << c.what;
    }
  }
  // The Link tool hits its own list, 2 points around each link, letting the
  // press through; the summary's label goes with it.
  quarn_annot::links::LinkItem item;
  item.page = 0;
  item.index = 4;
  item.left = 100, item.bottom = 700, item.right = 200, item.top = 750;
  TestHook::link_items(*doc) = std::vector<quarn_annot::links::LinkItem>{item};
  const tk::Vec2 beside = at(150, 750) + tk::Vec2{0, -1.5f};  // 1.5 points above the top edge
  const auto linked = hits(tool::Link{}, beside);
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_TRUE(linked[0].owner.eq(pr::Owner{pr::Owner::Link{4}}));
  EXPECT_TRUE(linked[0].pass_through);
  EXPECT_EQ(linked[0].priority, 2);
  EXPECT_EQ(linked[0].label, std::optional<std::string>("Go to page ?"));
  EXPECT_TRUE(hits(tool::Link{}, at(150, 750) + tk::Vec2{0, -3}).empty()) << "3 points off is beside it";
  TestHook::link_items(*doc) = std::vector<quarn_annot::links::LinkItem>{};
  EXPECT_TRUE(hits(tool::Link{}, at(150, 725)).empty()) << "a link the tool's list lacks is no hit for it";
  // Away from links a highlight is a pass-through hit of priority 3.
  TestHook::info(*doc).links.clear();
  const auto markup = hits(tool::Select{}, at(150, 725));
  ASSERT_EQ(markup.size(), 1u);
  EXPECT_EQ(markup[0].priority, 3);
  EXPECT_TRUE(markup[0].pass_through);
  EXPECT_EQ(markup[0].cursor, pr::Cursor::PointingHand);
  // A comment reaching beyond the page is still hit there.
  TestHook::info(*doc).annotations[1].rect = {550, 700, 700, 750};
  EXPECT_EQ(hits(tool::Select{}, at(650, 720)).size(), 1u);

  // While preparing, a widget under a comment (hidden ones too) comes after
  // it with the same priority, and so takes the press.
  auto fields = std::make_shared<std::vector<quarn_forms::Field>>(*doc->fields());
  quarn_forms::Widget under;
  under.page = 0;
  under.rect = {310, 510, 340, 540};
  under.hidden = true;
  (*fields)[0].widgets.push_back(under);
  TestHook::fields(*doc) = fields;
  TestHook::info(*doc).annotations[2].fill_sign = false;
  const auto covered = hits(tool::Select{}, at(320, 520), false, true);
  ASSERT_EQ(covered.size(), 2u);
  EXPECT_EQ(covered[0].owner.value.index(), kComment);
  EXPECT_TRUE(covered[1].owner.eq(pr::Owner{pr::Owner::PrepareField{0, 1}}));
  EXPECT_TRUE(pr::top(covered, tool::Select{})->owner.eq(covered[1].owner));
  // The primary widget's corners answer first, within 6 points.
  view.prepare.primary = std::pair<std::string, std::size_t>{"name", 0};
  const auto corner = hits(tool::Select{}, at(100, 120) + tk::Vec2{-5.9f, 0}, false, true);
  ASSERT_EQ(corner.size(), 1u);
  EXPECT_TRUE(corner[0].owner.eq(pr::Owner{pr::Owner::PrepareCorner{true, true}}));
  EXPECT_EQ(corner[0].priority, 6);
  EXPECT_TRUE(hits(tool::Select{}, at(100, 120) + tk::Vec2{-6.5f, 0}, false, true).empty());
  EXPECT_TRUE(hits(tool::Field{"text"}, at(100, 120) + tk::Vec2{-5.9f, 0}, false, true).empty())
      << "an armed field kind takes every press";
}

// The selected comment's resize handles answer under Select, under the
// comment tools that draw shapes, and under Fill for a Fill & Sign mark;
// Select leaves Fill & Sign marks to Fill, and Fill answers only for them.
TEST_F(PageHitTargets, TheSelectedCommentsHandlesAnswerForTheToolsThatCountIt) {
  using quarn_desktop::state::comments::CommentTool;
  model::Annotation box;
  box.subtype = "Square";
  box.page = 0;
  box.index = 5;
  box.rect = {100, 300, 200, 400};
  TestHook::info(*doc).annotations.push_back(box);
  struct Case {
    const char* what;
    quarn_desktop::state::QuickTool tool;
    std::size_t selected;
    tk::Vec2 corner;  // the top-left corner of the selected comment
    bool handle;
    bool others = false;  // another comment is selected as well
  };
  const std::vector<Case> cases = {
      {"Select", tool::Select{}, 5, at(100, 400), true},
      {"the ink tool", tool::Comment{CommentTool::Ink}, 5, at(100, 400), true},
      {"the rectangle tool", tool::Comment{CommentTool::Rectangle}, 5, at(100, 400), true},
      {"the highlight tool", tool::Comment{CommentTool::Highlight}, 5, at(100, 400), false},
      {"Fill, an ordinary comment", tool::Fill{{"text"}}, 5, at(100, 400), false},
      {"Fill, its own mark", tool::Fill{{"text"}}, 3, at(300, 550), true},
      {"Select, a Fill & Sign mark", tool::Select{}, 3, at(300, 550), true},
      {"Hand", tool::Hand{}, 5, at(100, 400), false},
      {"another comment selected as well", tool::Select{}, 5, at(100, 400), true, true},
      {"7 px off the corner", tool::Select{}, 5, at(100, 400) + tk::Vec2{-7, 0}, true},
      {"8 px off the corner", tool::Select{}, 5, at(100, 400) + tk::Vec2{-8, 0}, false},
  };
  for (const Case& c : cases) {
    view.comments.selected = quarn_desktop::tools::comments::state::CommentKey{0, c.selected};
    view.comments.also_selected.clear();
    if (c.others) view.comments.also_selected = {quarn_desktop::tools::comments::state::CommentKey{0, 2}};
    const auto found = hits(c.tool, c.corner);
    const bool handle = std::any_of(found.begin(), found.end(), [&](const Hit& h) {
      const auto* comment = std::get_if<Owner::Comment>(&h.owner.value);
      return comment && comment->index == c.selected &&
             std::holds_alternative<pr::CommentPart::Handle>(comment->part.value);
    });
    EXPECT_EQ(handle, c.handle) << c.what;
  }
}

TEST_F(PageHitTargets, LinkLabelsAndFieldCursors) {
  const auto link = hits(tool::Select{}, at(150, 725));
  ASSERT_EQ(link.size(), 1u);
  EXPECT_EQ(link[0].label, "Go to page ?") << "page 5 is not in the page list";
  EXPECT_EQ(link[0].cursor, pr::Cursor::PointingHand);
  EXPECT_FALSE(link[0].pass_through);
  using T = model::LinkTarget;
  const auto& info = doc->info();
  EXPECT_EQ(pl::link_label(info, T{T::GoTo{model::Destination{0, {}}}}), "Go to page i");
  EXPECT_EQ(pl::link_label(info, T{T::Uri{"https://example.org/a"}}), "https://example.org/a");
  EXPECT_EQ(pl::link_label(info, T{T::Layers{}}), "Set layer visibility");
  EXPECT_EQ(pl::link_label(info, T{T::Remote{.file = "other.pdf"}}), "other.pdf");
  EXPECT_EQ(pl::link_label(info, T{T::Action{"JavaScript"}}), "JavaScript action");

  EXPECT_EQ(hits(tool::Select{}, at(200, 110))[0].cursor, pr::Cursor::Text);
  EXPECT_EQ(hits(tool::Select{}, at(410, 110))[0].cursor, pr::Cursor::NotAllowed) << "read-only";
  auto off = context();
  off.form_filling = false;
  EXPECT_EQ(pl::PageHits::of(off, {0, xf}).hits(view, at(200, 110), false)[0].cursor, pr::Cursor::NotAllowed);
}

TEST(PageGestureOwner, DecidedAtThePressKeptUntilEverythingIsUp) {
  pr::GestureOwner g;
  Hit field;
  field.owner.value = Owner::Field{0, 0};
  field.priority = 4;
  g.frame_start(true, false, true);
  EXPECT_EQ(g.state, pr::GestureOwner::State::Undecided);
  EXPECT_TRUE(g.press_free());
  g.decide(1, field);
  g.decide(2, std::nullopt);  // a later page holding the same press
  EXPECT_EQ(g.owner_on(1), field.owner);
  EXPECT_FALSE(g.owner_on(2));
  EXPECT_FALSE(g.press_free());
  g.frame_start(false, false, true);  // held
  EXPECT_EQ(g.owner_on(1), field.owner);
  g.frame_start(false, true, false);  // the release frame
  EXPECT_EQ(g.owner_on(1), field.owner);
  g.frame_start(false, false, false);
  EXPECT_EQ(g.state, pr::GestureOwner::State::None);
  EXPECT_FALSE(g.owner_on(1));
  // A press on empty space: decided, but no owner, and free for the text.
  g.frame_start(true, false, true);
  g.decide(0, std::nullopt);
  EXPECT_FALSE(g.owner_on(0));
  EXPECT_TRUE(g.press_free());
  // A pass-through hit leaves the press to the text too.
  g.frame_start(true, false, true);
  field.pass_through = true;
  g.decide(0, field);
  EXPECT_TRUE(g.press_free());
}

// Frames of page input driven through a harness: the canvas's frame start,
// the page pointer and the page tool input, then the overlays.
struct PageInputFrames : PageHitTargets {
  weft_ui::testing::Harness h;
  std::optional<pi::PageToolResult> last;
  std::optional<model::LinkTarget> followed;
  std::optional<tk::Rect> accent_box;
  double shaded_area = 0;  // of the triangles the overlays painted in the camera shade
  bool suppressed = false;
  quarn_desktop::prefs::Preferences prefs;
  quarn_desktop::state::QuickTool tool_in_use = tool::Select{};
  bool reviewing = false;  // a straightened camera page is under review
  std::optional<tk::Vec2> right_click;  // the secondary click the page takes this frame

  void frame(bool clicked = false) {
    h.frame([&](tk::Ui& ui) {
      const tk::Response r = ui.allocate_exact({900, 900}, tk::Sense::click_and_drag(), ui.make_id("pages"));
      const auto& input = ui.ctx().input();
      bool press = false, release = false;
      for (const auto& e : input.events)
        if (const auto* b = std::get_if<tk::event::PointerButton>(&e)) (b->pressed ? press : release) = true;
      view.gesture_owner.frame_start(press, release, input.any_down());
      pi::PageToolCx cx = context(tool_in_use);
      cx.camera_review = reviewing;
      cx.right_click = right_click;
      cx.prefs = &prefs;
      tk::Response shown = r;
      shown.clicked = shown.clicked || clicked;
      cx.response = &shown;
      canvas::page_pointer::PageClaim claim{suppressed, r.id, r.layer, r.rect, r.contains_pointer};
      cx.pointer = canvas::page_pointer::PagePointer::read(ui.ctx(), claim, std::nullopt);
      last = pl::page_tool_input(ui.ctx(), view, cx, {0, xf});
      const int before = ui.ctx().draw_list(ui.layer())->VtxBuffer.Size;
      const int indices_before = ui.ctx().draw_list(ui.layer())->IdxBuffer.Size;
      pl::page_overlays(ui.ctx(), ui.painter(), view, cx, {0, xf}, *last);
      followed = cx.link_to_follow;
      // Where the overlays painted in the accent blue, opaque.
      accent_box.reset();
      const auto& verts = ui.ctx().draw_list(ui.layer())->VtxBuffer;
      const tk::Color32 blue = tk::Color32::rgb(20, 115, 230);
      const ImU32 want = IM_COL32(blue.r, blue.g, blue.b, blue.a);
      for (int i = before; i < verts.Size; ++i) {
        if (verts[i].col != want) continue;
        const tk::Rect p = tk::Rect::from_min_max({verts[i].pos.x, verts[i].pos.y}, {verts[i].pos.x, verts[i].pos.y});
        accent_box = accent_box ? accent_box->unite(p) : p;
      }
      shaded_area = 0;
      const auto& indices = ui.ctx().draw_list(ui.layer())->IdxBuffer;
      const ImU32 shade = IM_COL32(0, 0, 0, 70);
      for (int i = indices_before; i + 2 < indices.Size; i += 3) {
        const ImDrawVert &a = verts[indices[i]], &b = verts[indices[i + 1]], &c = verts[indices[i + 2]];
        if (a.col != shade || b.col != shade || c.col != shade) continue;
        shaded_area += std::abs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y)) / 2;
      }
    });
  }
  void press(tk::Vec2 p) {
    h.press(p);
    frame();
  }
  void release(tk::Vec2 p) {
    h.release(p);
    frame(true);
  }
};

TEST_F(PageInputFrames, APressInATextFieldFocusesItAndKeepsTheGesture) {
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  frame();
  const tk::Vec2 p = at(200, 110);
  press(p);
  EXPECT_EQ(view.gesture_owner.owner_on(0), (Owner{Owner::Field{0, 0}}));
  EXPECT_FALSE(view.gesture_owner.press_free()) << "text selection keeps out";
  ASSERT_TRUE(view.field_editors.focus);
  EXPECT_EQ(view.field_editors.focus->field_name, "name");
  EXPECT_EQ(view.field_editors.focus->pending_click, p);
  EXPECT_TRUE(last->claimed);
  // Dragged over the link while held: the field still owns the gesture.
  h.move(at(150, 725));
  frame();
  EXPECT_EQ(view.gesture_owner.owner_on(0), (Owner{Owner::Field{0, 0}}));
  release(at(150, 725));
  EXPECT_FALSE(followed) << "the press was not on the link";
  frame();
  EXPECT_EQ(view.gesture_owner.state, pr::GestureOwner::State::None);
}

// The field being filled is ringed 2 wide in the accent blue just outside
// its widget (grown by 1); nothing is ringed without a focus.
TEST_F(PageInputFrames, TheFocusedFieldIsRingedOutsideItsWidget) {
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  h.move(at(600, 400));
  frame();
  EXPECT_FALSE(accent_box) << "no focus, no ring";
  press(at(200, 110));
  release(at(200, 110));
  ASSERT_TRUE(view.field_editors.focus);
  h.move(at(600, 400));
  frame();
  const tk::Rect widget = tk::Rect::from_min_max(at(100, 120), at(300, 100));
  ASSERT_TRUE(accent_box);
  EXPECT_NEAR(accent_box->min.x, widget.min.x - 3, 0.6);
  EXPECT_NEAR(accent_box->max.x, widget.max.x + 3, 0.6);
  EXPECT_NEAR(accent_box->min.y, widget.min.y - 3, 0.6);
  EXPECT_NEAR(accent_box->max.y, widget.max.y + 3, 0.6);
}

TEST_F(PageInputFrames, AClickOnALinkFollowsItAndAReadOnlyFieldSaysSo) {
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  TestHook::info(*doc).links[0].target.value = model::LinkTarget::Uri{"https://example.org"};
  frame();
  press(at(150, 725));
  EXPECT_EQ(view.gesture_owner.owner_on(0), (Owner{Owner::Link{4}}));
  release(at(150, 725));
  ASSERT_TRUE(last && last->pressed_own);
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->value.index(), 1u);
  // The hover hints carry the link's label and hand.
  EXPECT_EQ(view.hit_hints.slots[2]->text, "https://example.org");
  EXPECT_EQ(view.hit_hints.slots[2]->cursor, tk::CursorIcon::PointingHand);

  frame();
  press(at(410, 110));
  release(at(410, 110));
  ASSERT_TRUE(view.requests.field_notice);
  EXPECT_EQ(view.requests.field_notice->field, "agree");
  EXPECT_FALSE(view.requests.field_notice->no_action);
  EXPECT_FALSE(view.field_editors.focus);
}

// A right click on a link with Select makes it the context link, named as
// the page's link list counts it; the selected link stays, and without
// editing nothing is recorded.
TEST_F(PageInputFrames, ARightClickedLinkBecomesTheContextLink) {
  // A link of its own, away from the highlight over the fixture's link.
  model::Link bare;
  bare.page = 0;
  bare.index = 6;
  bare.rect = {400, 300, 450, 350};
  bare.target.value = model::LinkTarget::GoTo{model::Destination{0, {}}};
  TestHook::info(*doc).links.push_back(bare);
  quarn_annot::links::LinkItem first, second;
  first.page = 0, first.index = 4;
  second.page = 0, second.index = 6;
  TestHook::link_items(*doc) = std::vector<quarn_annot::links::LinkItem>{first, second};
  view.requests.selected_link = canvas::LinkRef{0, 0};
  right_click = at(420, 320);
  frame();
  EXPECT_EQ(view.requests.context_link, (canvas::LinkRef{0, 1}));
  EXPECT_EQ(view.requests.selected_link, (canvas::LinkRef{0, 0})) << "the selected link stays";

  view.requests.context_link.reset();
  right_click = at(500, 400);
  frame();
  EXPECT_FALSE(view.requests.context_link) << "empty page space names no link";
  tool_in_use = tool::Hand{};
  right_click = at(420, 320);
  frame();
  EXPECT_FALSE(view.requests.context_link) << "only Select records it";
}

TEST_F(PageInputFrames, CommentHoverTextAndTheFieldTooltip) {
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  h.move(at(320, 720));
  frame();
  EXPECT_EQ(view.hit_hints.hover_text, "Ann\n  Check this  ");
  view.hit_hints = {};
  h.move(at(200, 110));
  frame();
  EXPECT_EQ(view.hit_hints.hover_text, "Your name");
  // A highlight without text names its kind, unless the preference hides it.
  view.hit_hints = {};
  h.move(at(150, 725));
  frame();
  EXPECT_EQ(view.hit_hints.hover_text, "Highlight");
  view.hit_hints = {};
  prefs.hide_empty_highlight_hover = true;
  frame();
  EXPECT_FALSE(view.hit_hints.hover_text);
  // A Fill & Sign mark has no description.
  h.move(at(320, 520));
  frame();
  EXPECT_FALSE(view.hit_hints.hover_text);
}

TEST_F(PageInputFrames, BlockedInputDoesNothing) {
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  suppressed = true;
  frame();
  press(at(200, 110));
  EXPECT_EQ(view.gesture_owner.state, pr::GestureOwner::State::Undecided) << "no page decided";
  EXPECT_FALSE(view.gesture_owner.owner_on(0));
  EXPECT_FALSE(view.field_editors.focus);
  EXPECT_FALSE(last->pointer_hit);
  release(at(200, 110));
  EXPECT_FALSE(view.requests.field_notice);
  EXPECT_FALSE(followed);
}

// A right click moves the selected comment to the comment under it, and
// clears it over empty page space, except under tools that keep it.
TEST_F(PageInputFrames, ARightClickSelectsTheCommentUnderItOrClearsTheSelection) {
  using Key = quarn_desktop::tools::comments::state::CommentKey;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  auto right_click = [&](tk::Vec2 p, quarn_desktop::state::QuickTool t) {
    h.frame([&](tk::Ui& ui) {
      pi::PageToolCx cx = context(std::move(t));
      cx.right_click = p;
      last = pl::page_tool_input(ui.ctx(), view, cx, {0, xf});
    });
  };
  view.comments.selected = Key{0, 3};
  view.comments.also_selected = {Key{0, 5}};
  right_click(at(320, 720), tool::Select{});
  EXPECT_EQ(view.comments.selected, (Key{0, 2})) << "the note under the click";
  EXPECT_EQ(view.comments.also_selected, (std::vector<Key>{{0, 5}})) << "the further selection stays as it was";
  view.comments.selected = Key{0, 3};
  view.comments.also_selected = {Key{0, 2}, Key{0, 5}};
  right_click(at(320, 720), tool::Select{});
  EXPECT_EQ(view.comments.selected, (Key{0, 2})) << "a further selected comment becomes the primary";
  EXPECT_EQ(view.comments.also_selected, (std::vector<Key>{{0, 5}, {0, 3}}))
      << "the old primary joins the further selection; none is dropped or named twice";
  ASSERT_TRUE(view.requests.context_point);
  EXPECT_NEAR(view.requests.context_point->x, 320, 0.01);
  right_click(at(320, 720), tool::AddText{});
  right_click(at(500, 300), tool::AddText{});
  EXPECT_EQ(view.comments.selected, (Key{0, 2})) << "adding text keeps the selection";
  right_click(at(500, 300), tool::Hand{});
  EXPECT_FALSE(view.comments.selected) << "empty space clears it";
}

// A right click while preparing the form: a widget of the further
// selection becomes the primary one, the primary stays, any other replaces
// the selection.
TEST_F(PageInputFrames, ARightClickWhilePreparingPromotesOrReplacesTheSelection) {
  using W = std::pair<std::string, std::size_t>;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  auto right_click = [&](tk::Vec2 p) {
    h.frame([&](tk::Ui& ui) {
      pi::PageToolCx cx = context();
      cx.preparing = true;
      cx.right_click = p;
      last = pl::page_tool_input(ui.ctx(), view, cx, {0, xf});
    });
  };
  view.prepare.primary = W{"agree", 0};
  view.prepare.others = {W{"name", 0}};
  right_click(at(200, 110));
  EXPECT_EQ(view.prepare.primary, (W{"name", 0}));
  EXPECT_EQ(view.prepare.others, (std::vector<W>{{"agree", 0}}));
  right_click(at(200, 110));
  EXPECT_EQ(view.prepare.primary, (W{"name", 0})) << "the primary stays";
  EXPECT_EQ(view.prepare.others.size(), 1u);
  view.prepare.others.clear();
  right_click(at(410, 110));
  EXPECT_EQ(view.prepare.primary, (W{"agree", 0}));
  EXPECT_TRUE(view.prepare.others.empty());
}

// Dragging a selected comment under Select: the other movable comments
// selected on its page go with it in one step; a drag shorter than two
// pixels moves nothing; a highlight stays with its text.
// Values applied to the form whose page still shows its old render are
// drawn over the widget: a pale box, then the value by the field's kind. A
// list scrolls so that its selected rows show.
TEST_F(PageHitTargets, NewValuesShowOverTheStalePageUntilItsRender) {
  namespace forms = quarn_forms;
  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  const auto field = [](std::string name, forms::FieldKind kind, std::vector<std::string> values,
                        std::array<double, 4> rect) {
    forms::Field f;
    f.name = std::move(name);
    f.kind = kind;
    f.values = std::move(values);
    forms::Widget w;
    w.page = 0;
    w.rect = rect;
    f.widgets = {w};
    return f;
  };
  std::vector<std::pair<std::string, std::string>> twelve;
  for (int i = 0; i < 12; ++i) twelve.emplace_back("v" + std::to_string(i), "Row " + std::to_string(i));
  // Lists 45 points high hold 3 rows of 13.8 below a margin of 2.
  forms::Field rows_7_and_9 = field("list", forms::FieldKind::List, {"v7", "v9"}, {100, 500, 300, 545});
  rows_7_and_9.options = twelve;
  forms::Field rows_2_to_8 = rows_7_and_9;
  rows_2_to_8.values = {"v8", "v2"};
  struct Case {
    const char* what;
    forms::Field field;
    bool awaiting;
    bool black;                       // a value mark in black
    std::optional<std::pair<float, float>> rows;  // top and bottom of the filled rows, from the widget's top
  };
  const Case cases[] = {
      {"text", field("t", forms::FieldKind::Text, {"Ann"}, {100, 500, 300, 520}), true, true, std::nullopt},
      {"text not awaiting", field("t", forms::FieldKind::Text, {"Ann"}, {100, 500, 300, 520}), false, false,
       std::nullopt},
      {"check box off", field("c", forms::FieldKind::CheckBox, {"Off"}, {100, 500, 120, 520}), true, false,
       std::nullopt},
      {"check box on", field("c", forms::FieldKind::CheckBox, {"Yes"}, {100, 500, 120, 520}), true, true,
       std::nullopt},
      {"radio without an on state", field("r", forms::FieldKind::Radio, {"x"}, {100, 500, 120, 520}), true, true,
       std::nullopt},
      {"list scrolled to row 7", rows_7_and_9, true, true, std::pair{2.0f, 2.0f + 3 * 13.8f}},
      {"list from its first selected row", rows_2_to_8, true, true, std::pair{2.0f, 2.0f + 13.8f}},
  };
  const auto painted = [&](tk::Color32 c) {
    std::optional<tk::Rect> box;
    for (const ImDrawVert& v : h.ctx.draw_list(h.ctx.root_ui().layer())->VtxBuffer) {
      if (v.col != c.to_imgui()) continue;
      const tk::Rect p = tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y});
      box = box ? box->unite(p) : p;
    }
    return box;
  };
  for (const Case& c : cases) {
    view.cache.pending_form_overlays.clear();
    if (c.awaiting) view.cache.pending_form_overlays.insert({c.field.name, 0});
    const std::vector<forms::Field> fields{c.field};
    std::optional<tk::Rect> pale, black, selected;
    h.frame([&](tk::Ui& ui) {
      pi::PageToolCx cx = context();
      cx.fields = fields;
      pl::page_overlays(ui.ctx(), ui.painter(), view, cx, {0, xf}, pi::PageToolResult{});
      pale = painted(tk::Color32::rgb(255, 255, 244));
      black = painted(tk::Color32::black());
      selected = painted(tk::Color32::rgb(153, 192, 220));
    });
    const auto& b = c.field.widgets[0].rect;
    const tk::Rect widget = tk::Rect::from_min_max(at(b[0], b[3]), at(b[2], b[1]));
    EXPECT_EQ(pale.has_value(), c.awaiting) << c.what;
    if (pale) {
      EXPECT_NEAR(pale->min.x, widget.min.x, 0.6) << c.what;
      EXPECT_NEAR(pale->max.y, widget.max.y, 0.6) << c.what;
    }
    EXPECT_EQ(black.has_value(), c.black) << c.what;
    EXPECT_EQ(selected.has_value(), c.rows.has_value()) << c.what;
    if (selected && c.rows) {
      EXPECT_NEAR(selected->min.y - widget.min.y, c.rows->first, 0.6) << c.what;
      EXPECT_NEAR(selected->max.y - widget.min.y, c.rows->second, 0.6) << c.what;
    }
  }
}

// The fields' highlight lies over the selected comment and its handles: a
// comment moved onto a field is seen through the field's tint.
TEST_F(PageInputFrames, FieldHighlightsCoverTheSelectedComment) {
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  view.comments.selected = quarn_desktop::tools::comments::state::CommentKey{0, 3};
  view.highlight_fields = true;
  const ImU32 accent = tk::Color32::rgb(20, 115, 230).to_imgui();
  const ImU32 tint = tk::Color32::premultiplied(21, 27, 46, 48).to_imgui();
  int last_accent = -1, first_tint = -1;
  h.frame([&](tk::Ui& ui) {
    pi::PageToolCx cx = context();
    const int before = ui.ctx().draw_list(ui.layer())->VtxBuffer.Size;
    pl::page_overlays(ui.ctx(), ui.painter(), view, cx, {0, xf}, pi::PageToolResult{});
    const auto& verts = ui.ctx().draw_list(ui.layer())->VtxBuffer;
    for (int i = before; i < verts.Size; ++i) {
      if (verts[i].col == accent) last_accent = i;
      if (verts[i].col == tint && first_tint < 0) first_tint = i;
    }
  });
  ASSERT_GE(last_accent, 0) << "the selected comment's outline and handles";
  ASSERT_GE(first_tint, 0) << "the highlighted fields";
  EXPECT_LT(last_accent, first_tint);
}

// Highlighting marks every widget the user may reach: a hidden or locked
// (non-interactive) widget is left untinted, a read-only field still shows.
TEST_F(PageInputFrames, FieldHighlightsSkipHiddenAndLockedWidgets) {
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  view.highlight_fields = true;
  const ImU32 tint = tk::Color32::premultiplied(21, 27, 46, 48).to_imgui();
  struct Case {
    const char* what;
    void (*set)(quarn_forms::Field&, quarn_forms::Widget&);
    bool tinted;
  } cases[] = {
      {"plain", [](quarn_forms::Field&, quarn_forms::Widget&) {}, true},
      {"read-only",
       [](quarn_forms::Field& f, quarn_forms::Widget& w) {
         f.flags |= quarn_forms::kFlagReadOnly;
         w.read_only = true;
       },
       true},
      {"locked", [](quarn_forms::Field&, quarn_forms::Widget& w) { w.locked = true; }, false},
      {"hidden", [](quarn_forms::Field&, quarn_forms::Widget& w) { w.hidden = true; }, false},
  };
  for (const Case& c : cases) {
    quarn_forms::Field field;
    field.name = "f";
    quarn_forms::Widget widget;
    widget.page = 0;
    widget.rect = {100, 500, 300, 520};
    c.set(field, widget);
    field.widgets = {widget};
    const std::vector<quarn_forms::Field> fields{field};
    bool tinted = false;
    h.frame([&](tk::Ui& ui) {
      pi::PageToolCx cx = context();
      cx.fields = fields;
      const int before = ui.ctx().draw_list(ui.layer())->VtxBuffer.Size;
      pl::page_overlays(ui.ctx(), ui.painter(), view, cx, {0, xf}, pi::PageToolResult{});
      const auto& verts = ui.ctx().draw_list(ui.layer())->VtxBuffer;
      for (int i = before; i < verts.Size; ++i) tinted |= verts[i].col == tint;
    });
    EXPECT_EQ(tinted, c.tinted) << c.what;
  }
}

TEST_F(PageInputFrames, DraggedCommentsMoveTogetherOnlyWhenTheyTravel) {
  using Key = quarn_desktop::tools::comments::state::CommentKey;
  namespace edit = quarn_engine::edit;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  model::Annotation other = TestHook::info(*doc).annotations[2];
  other.fill_sign = false;
  other.subtype = "Circle";
  other.index = 5;
  other.rect = {400, 500, 450, 550};
  TestHook::info(*doc).annotations.push_back(other);
  auto drag = [&](tk::Vec2 from, tk::Vec2 via, tk::Vec2 to) {
    view.requests.pending_edit.reset();
    frame();
    press(from);
    h.move(via);
    frame();
    h.move(to);
    frame();
    h.release(to);  // a drag's release is no click
    frame();
  };
  view.comments.selected = Key{0, 2};
  view.comments.also_selected = {Key{0, 5}, Key{1, 9}};
  drag(at(320, 720), at(330, 710), at(340, 700));
  ASSERT_TRUE(view.requests.pending_edit);
  const auto* batch = std::get_if<edit::Batch>(&view.requests.pending_edit->value);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->label, "Move comments");
  EXPECT_EQ(batch->edits.size(), 2u) << "the comment of page 2 stays";
  EXPECT_EQ(view.comments.selected, (Key{0, 2}));

  // Out and back to a pixel from where it began.
  drag(at(320, 720), at(340, 700), at(320, 720) + tk::Vec2{1, 0});
  EXPECT_FALSE(view.requests.pending_edit) << "one pixel is no move";
  EXPECT_FALSE(view.comments.gesture);

  // A plain click on empty page space clears the selection.
  frame();
  press(at(500, 300));
  release(at(500, 300));
  EXPECT_FALSE(view.comments.selected);
  EXPECT_TRUE(view.comments.also_selected.empty());
}

// A stamp whose rendered preview is on screen keeps the preview's
// proportions when a corner is dragged, and so does a signature drawn in
// ink; without the preview, or any other drawing, it follows the pointer,
// unless Shift was held at some point of the drag: the box drawn from then
// on keeps its proportions, and so does the drop, even with Shift let go
// before it.
TEST_F(PageInputFrames, AStampShownByItsPreviewOrAnInkSignatureKeepsItsProportionsWhenResized) {
  namespace edit = quarn_engine::edit;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  model::Annotation stamp;
  stamp.subtype = "Stamp";
  stamp.page = 0;
  stamp.index = 6;
  stamp.rect = {100, 300, 200, 350};  // twice as wide as high
  TestHook::info(*doc).annotations.push_back(stamp);
  struct Case {
    const char* what;
    bool preview;
    bool shift_midway;  // Shift held during the drag, let go before the drop
    std::array<double, 4> rect;
    const char* subtype = "Stamp";
    bool signature = false;  // a Fill & Sign mark
  };
  for (const Case& c : {Case{"with its preview", true, false, {100, 280, 240, 350}},
                        Case{"without", false, false, {100, 300, 240, 350}},
                        Case{"without, Shift seen during the drag", false, true, {100, 280, 240, 350}},
                        Case{"an ink signature", false, false, {100, 280, 240, 350}, "Ink", true},
                        Case{"an ink drawing", false, false, {100, 300, 240, 350}, "Ink", false}}) {
    TestHook::info(*doc).annotations.back().subtype = c.subtype;
    TestHook::info(*doc).annotations.back().fill_sign = c.signature;
    view.comments.selected = quarn_desktop::tools::comments::state::CommentKey{0, 6};
    view.comments.gesture.reset();
    view.requests.pending_edit.reset();
    view.signature_drag.comment.reset();
    if (c.preview) {
      canvas::signature_drag::CommentLayer layer;
      layer.page = 0;
      layer.comment = 6;
      layer.layer.item = {100, 300, 200, 350};
      layer.layer.texture = canvas::signature_drag::StampLayer::Texture{1, 0, {}};
      view.signature_drag.comment = std::move(layer);
    }
    // The bottom-right handle, dragged 40 to the right.
    const tk::Vec2 handle = at(200, 300) + tk::Vec2{2, 2};
    frame();
    press(handle);
    if (c.shift_midway) h.pending.push_back(tk::event::HeldModifiers{tk::Modifiers::SHIFT()});
    h.move(handle + tk::Vec2{20, 0});
    frame();
    if (c.shift_midway) h.pending.push_back(tk::event::HeldModifiers{tk::Modifiers::none()});
    h.move(handle + tk::Vec2{40, 0});
    frame();
    h.release(handle + tk::Vec2{40, 0});
    frame();
    EXPECT_FALSE(h.ctx.input().modifiers.shift) << c.what;
    ASSERT_TRUE(view.requests.pending_edit) << c.what;
    const auto* resize = std::get_if<edit::ResizeComment>(&view.requests.pending_edit->value);
    ASSERT_NE(resize, nullptr) << c.what;
    EXPECT_EQ(resize->target.index, 6u);
    const std::array<double, 4> got{resize->rect.x0, resize->rect.y0, resize->rect.x1, resize->rect.y1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.rect[i], 0.01) << c.what << " " << i;
  }
  view.signature_drag.comment.reset();
}

// A standard stamp is laid out upright on the page as its rotation shows
// it, centred on the click: sideways in user space on a page turned a
// quarter, lower-left corner first. The user's own view rotation turns
// the screen, not the page, and leaves the stamp as the page shows it.
TEST_F(PageInputFrames, AStampIsCentredOnTheClickUprightOnThePageAsShown) {
  namespace types = quarn_annot::types;
  namespace edit = quarn_engine::edit;
  h.screen = tk::Rect::from_min_size({0, 0}, {2000, 2000});
  const auto [wide, high] = types::size(types::StampKind::Final);
  ASSERT_NE(wide, high);
  struct Case {
    const char* what;
    std::uint16_t page_rotation, view_rotation;
    bool sideways;  // its width runs up the user-space y axis
  };
  const Case cases[] = {
      {"an upright page", 0, 0, false},
      {"a page turned a quarter", 90, 0, true},
      {"a page turned three quarters", 270, 0, true},
      {"a page turned upside down", 180, 0, false},
      {"an upright page in a view turned a quarter", 0, 90, false},
  };
  tool_in_use = tool::Stamp{"Final"};
  for (const Case& c : cases) {
    TestHook::info(*doc).pages = {letter(c.page_rotation)};
    view = canvas::DocView::create({1}, doc->info().pages, {});
    xf = shown(doc->info().pages[0], c.view_rotation);
    const tk::Vec2 click = at(450, 300);
    frame();
    press(click);
    release(click);
    ASSERT_TRUE(view.requests.pending_edit) << c.what;
    const auto* add = std::get_if<edit::AddComment>(&view.requests.pending_edit->value);
    ASSERT_NE(add, nullptr) << c.what;
    const auto* stamp = std::get_if<types::Shape::Stamp>(&add->annotation.shape.value);
    ASSERT_NE(stamp, nullptr) << c.what;
    const double across = c.sideways ? high : wide, up = c.sideways ? wide : high;
    EXPECT_NEAR(stamp->rect.x0, 450 - across / 2, 0.01) << c.what;
    EXPECT_NEAR(stamp->rect.y0, 300 - up / 2, 0.01) << c.what;
    EXPECT_NEAR(stamp->rect.x1, 450 + across / 2, 0.01) << c.what;
    EXPECT_NEAR(stamp->rect.y1, 300 + up / 2, 0.01) << c.what;
    view.requests.pending_edit.reset();
  }
}

// The camera tool brings its corners onto the page in view, set in by a
// twentieth; a corner is grabbed within its radius and dragged no further
// than the page edge; a click on a page without the corners brings them
// there; during the review the corners neither answer nor show.
TEST_F(PageInputFrames, CameraCornersAreMadeDraggedToThePageEdgeAndRestDuringTheReview) {
  using Corner = quarn_desktop::tools::camera_ui::Corner;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  tool_in_use = tool::EnhanceCamera{};
  h.move({900, 900});
  frame();
  ASSERT_TRUE(view.camera_corners);
  EXPECT_EQ(view.camera_corners->page, 0u);
  EXPECT_EQ(view.camera_corners->corners[0], (Corner{30, 40}));
  EXPECT_EQ(view.camera_corners->corners[2], (Corner{570, 760}));
  // The outline and the handles (radius 6, ringed 2 wide) in the accent.
  ASSERT_TRUE(accent_box);
  EXPECT_NEAR(accent_box->min.x, 100 + 30 - 7, 1.0);
  EXPECT_NEAR(accent_box->min.y, 50 + 40 - 7, 1.0);
  EXPECT_NEAR(accent_box->max.x, 100 + 570 + 7, 1.0);
  EXPECT_NEAR(accent_box->max.y, 50 + 760 + 7, 1.0);

  // Grabbed 10 points off the corner and dragged out of the page.
  press({138, 84});
  EXPECT_EQ(view.gesture_owner.owner_on(0), (Owner{Owner::CameraCorner{0}}));
  h.move({110, 70});
  frame();
  EXPECT_EQ(view.camera_corners->dragging, std::optional<std::uint8_t>(0));
  h.move({20, 10});
  frame();
  EXPECT_EQ(view.camera_corners->corners[0], (Corner{0, 0}));
  EXPECT_TRUE(last->claimed);
  h.release({20, 10});
  frame();
  EXPECT_FALSE(view.camera_corners->dragging);
  EXPECT_EQ(view.camera_corners->corners[0], (Corner{0, 0}));
  EXPECT_EQ(view.camera_corners->corners[1], (Corner{570, 40})) << "the other corners stay";

  // Corners left on another page come to this one with a click on it.
  view.camera_corners->page = 1;
  frame();
  press({400, 400});
  release({400, 400});
  ASSERT_TRUE(view.camera_corners);
  EXPECT_EQ(view.camera_corners->page, 0u);
  EXPECT_EQ(view.camera_corners->corners[0], (Corner{30, 40}));

  // Under review a press on a corner owns nothing and moves nothing.
  reviewing = true;
  const auto before = *view.camera_corners;
  frame();
  EXPECT_FALSE(accent_box) << "no corners shown";
  press({130, 90});
  EXPECT_FALSE(view.gesture_owner.owner_on(0));
  h.move({300, 300});
  frame();
  h.release({300, 300});
  frame();
  EXPECT_EQ(*view.camera_corners, before);
}

// Whichever page corner the first quad corner lies nearest to, the shade
// covers the page outside the quad exactly once: its area is the page's
// less the quad's.
TEST_F(PageInputFrames, TheCameraShadeCoversExactlyThePageOutsideTheQuad) {
  using Corner = quarn_desktop::tools::camera_ui::Corner;
  h.screen = tk::Rect::from_min_size({0, 0}, {1000, 1000});
  tool_in_use = tool::EnhanceCamera{};
  const std::array<Corner, 4> sheet{Corner{80, 60}, Corner{540, 20}, Corner{580, 780}, Corner{10, 700}};
  for (std::size_t start = 0; start < 4; ++start) {
    quarn_desktop::tools::camera_ui::CornerEditor e;
    for (std::size_t i = 0; i < 4; ++i) e.corners[i] = sheet[(start + i) % 4];
    view.camera_corners = e;
    frame();
    double quad = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const Corner &a = e.corners[i], &b = e.corners[(i + 1) % 4];
      quad += a[0] * b[1] - b[0] * a[1];
    }
    EXPECT_NEAR(shaded_area, 600.0 * 800.0 - std::abs(quad) / 2, 1.0) << "first corner " << start;
  }
}

// A list box of ten options, 50 points high (100 screen points at twice
// the size), its rows as its appearance lays them out.
quarn_forms::Field list_box(std::int64_t rotation = 0, std::optional<quarn_forms::appearance::ListRows> rows = {}) {
  quarn_forms::Field f;
  f.name = "Choice";
  f.kind = quarn_forms::FieldKind::List;
  for (int i = 0; i < 10; ++i) f.options.push_back({"o" + std::to_string(i), "Option " + std::to_string(i)});
  quarn_forms::Widget w;
  w.rect = rotation ? std::array<double, 4>{100, 100, 150, 300} : std::array<double, 4>{100, 100, 300, 150};
  w.rotation = rotation;
  w.list_rows = rows;
  f.widgets.push_back(w);
  return f;
}

TEST(ListBoxRows, TheClickedRowCountsFromTheTopRowShown) {
  quarn_forms::appearance::ListRows scrolled;
  scrolled.top = 4;  // inset 2, rows 13.8: three rows show
  struct Case {
    const char* what;
    quarn_forms::Field field;
    std::vector<std::string> values;
    float below;  // points below the top edge
    std::optional<std::size_t> row;
  };
  const std::vector<Case> cases = {
      {"the fifth row down from the fourth", list_box(0, scrolled), {}, 20, 5},
      {"within the inset", list_box(0, scrolled), {}, 1, std::nullopt},
      {"turned: the width is the height", list_box(90, scrolled), {}, 20, 5},
      {"without metrics: inset 2, rows 13.8", list_box(), {}, 30, 2},
      {"a value below the rows shown leaves them where they are drawn", list_box(), {"o8"}, 3, 0},
      {"a value above the top row leaves it", list_box(0, scrolled), {"o0"}, 20, 5},
      {"under the last whole row", list_box(0, scrolled), {}, 45, std::nullopt},
      {"below the last option", list_box(), {}, 48 + 13.8f * 10, std::nullopt},
  };
  for (const Case& c : cases) {
    quarn_forms::Field field = c.field;
    field.values = c.values;
    const tk::Rect screen = tk::Rect::from_min_size({10, 20}, {400, 100});
    EXPECT_EQ(pl::list_row(field, 0, screen, {50, 20 + c.below * 2}), c.row) << c.what;
  }
}

// The rows a list box widget's normal appearance draws, top to bottom: the
// distance of each row's middle below the widget's top edge, and its text.
struct DrawnRow {
  double below;
  std::string text;
  bool operator==(const DrawnRow&) const = default;
};
void PrintTo(const DrawnRow& row, std::ostream* os) { *os << row.text << " at " << row.below; }
std::vector<DrawnRow> drawn_rows(const quarn_cos::document::Document& doc, std::uint32_t widget,
                                 const quarn_forms::appearance::ListRows& rows, double height) {
  const auto dict = quarn_cos::held::dict_of(doc.get({widget, 0}));
  const auto ap = quarn_cos::held::dict_entry(doc, *dict, "AP");
  if (!ap) return {};
  const auto normal = quarn_cos::held::stream_entry(doc, *ap, "N");
  if (!normal) return {};
  const auto bytes = normal->decoded().value();
  std::istringstream content(std::string(bytes.begin(), bytes.end()));
  std::vector<DrawnRow> out;
  for (std::string line; std::getline(content, line);) {
    // "1 0 0 1 {x} {y} Tm ({text}) Tj", the baseline a quarter of the size
    // above the row's foot.
    const auto tm = line.find(" Tm (");
    if (!line.starts_with("1 0 0 1 ") || tm == std::string::npos || !line.ends_with(") Tj")) continue;
    std::istringstream at(line.substr(8, tm - 8));
    double x = 0, y = 0;
    at >> x >> y;
    const double foot = y - 0.25 * rows.size;
    out.push_back({height - (foot + rows.row_height / 2), line.substr(tm + 5, line.size() - tm - 9)});
  }
  return out;
}

TEST(ListBoxRows, AClickPicksTheRowTheAppearanceDrawsUnderIt) {
  // A list of ten options with no appearance of its own, 130 x 50 points,
  // shown at twice its size: drawn for display and clicked row by row, then
  // filled with the second row drawn, drawn again and clicked again.
  struct Case {
    const char* what;
    std::string entries;
    std::string first;         // the option drawn in the first row
    std::string first_filled;  // and once the list is filled
  };
  const std::vector<Case> cases = {
      {"a value below the rows drawn", "/V (o6)", "o0", "o0"},
      {"a framed list: four rows of 11.5 under a 3-point inset", "/V (o6) /MK << /BC [0] >>", "o0", "o0"},
      {"a top row past the value", "/V (o0) /TI 3", "o3", "o3"},
      {"a top row near the end: two rows drawn, then the last four", "/TI 8", "o8", "o6"},
  };
  const tk::Rect screen = tk::Rect::from_min_size({10, 20}, {260, 100});
  const double height = 50;
  const auto point = [&](double below) {
    return tk::Vec2{50, screen.min.y + static_cast<float>(below * screen.height() / height)};
  };
  // Every row drawn picks its own option, and nothing under the last one.
  const auto clicks_agree = [&](const quarn_forms::Field& field, const std::vector<DrawnRow>& drawn,
                                const std::string& what) {
    ASSERT_FALSE(drawn.empty()) << what;
    for (const DrawnRow& row : drawn) {
      const auto picked = pl::list_row(field, 0, screen, point(row.below));
      ASSERT_TRUE(picked) << what << ": " << row.text;
      EXPECT_EQ(field.options.at(*picked).first, row.text) << what;
    }
    const double last_foot = drawn.back().below + field.widgets.at(0).list_rows->row_height / 2;
    EXPECT_EQ(pl::list_row(field, 0, screen, point((last_foot + height) / 2)), std::nullopt)
        << what << ": under the last row drawn";
  };
  for (const Case& c : cases) {
    quarn_testkit::FormBuilder form;
    const std::uint32_t widget = form.raw(
        "/T (lst) /FT /Ch /DA (/Helv 10 Tf 0 g) /Rect [20 300 150 350] "
        "/Opt [(o0) (o1) (o2) (o3) (o4) (o5) (o6) (o7) (o8) (o9)] " +
        c.entries);
    quarn_cos::document::Document doc = form.open();
    const auto shown = quarn_forms::appearances::with_field_appearances(doc);
    ASSERT_TRUE(shown) << c.what << ": a list without an appearance is drawn for display";
    const quarn_forms::Field field = quarn_forms::read::fields(doc).at(0);
    ASSERT_TRUE(field.widgets.at(0).list_rows) << c.what;
    const std::vector<DrawnRow> drawn = drawn_rows(*shown, widget, *field.widgets.at(0).list_rows, height);
    ASSERT_FALSE(drawn.empty()) << c.what;
    EXPECT_EQ(drawn.front().text, c.first) << c.what;
    clicks_agree(field, drawn, c.what);

    const DrawnRow& chosen = drawn.size() > 1 ? drawn[1] : drawn[0];
    const auto picked = pl::list_row(field, 0, screen, point(chosen.below));
    ASSERT_TRUE(picked) << c.what;
    const std::string value = field.options.at(*picked).first;
    ASSERT_TRUE(quarn_forms::values::set_value(doc, "lst", quarn_forms::FieldValue::choice({value})))
        << c.what;
    const quarn_forms::Field filled = quarn_forms::read::fields(doc).at(0);
    EXPECT_EQ(filled.values, std::vector<std::string>{value}) << c.what;
    const std::vector<DrawnRow> redrawn = drawn_rows(doc, widget, *filled.widgets.at(0).list_rows, height);
    ASSERT_FALSE(redrawn.empty()) << c.what;
    EXPECT_EQ(redrawn.front().text, c.first_filled) << c.what;
    EXPECT_TRUE(std::ranges::any_of(redrawn, [&](const DrawnRow& r) { return r.text == value; }))
        << c.what << ": the value filled in is drawn";
    clicks_agree(filled, redrawn, std::string(c.what) + ", filled");
  }
}

TEST(ListBoxRows, CtrlTogglesShiftRunsFromTheLastValueOnlyWhereSeveralAreAllowed) {
  quarn_forms::Field several = list_box();
  several.flags = 2097152;
  several.values = {"o0", "o6"};
  quarn_forms::Field single = list_box();
  single.values = {"o6"};
  struct Case {
    const quarn_forms::Field* field;
    std::size_t row;
    bool toggle, range;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {&several, 2, false, true, {"o2", "o3", "o4", "o5", "o6"}},
      {&several, 8, false, true, {"o6", "o7", "o8"}},
      {&several, 6, true, false, {"o0"}},
      {&several, 3, true, false, {"o0", "o6", "o3"}},
      {&several, 3, false, false, {"o3"}},
      {&single, 2, true, true, {"o2"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pl::list_values(*c.field, c.row, c.toggle, c.range), c.after) << c.row << c.toggle << c.range;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
