#include <gtest/gtest.h>

#include <algorithm>

#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/content_ui/move_background.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/object_ui/nudge.hpp"
#include "quarn_desktop/tools/object_ui/object_input.hpp"
#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "quarn_desktop/tools/edit_text_ui/background.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"
#include "weft_ui/tk/context.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace cu = quarn_desktop::tools::content_ui;
namespace ou = quarn_desktop::tools::object_ui;
namespace edit = quarn_engine::edit;
using quarn_edit::added::types::Added;
using quarn_edit::added::types::AddedImage;
using quarn_edit::added::types::AddedText;
using quarn_edit::objects::ObjectKind;
using quarn_edit::objects::ObjectTarget;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

quarn_desktop::canvas::xform::PageXform canvas_xform(const quarn_desktop::canvas::xform::PageInfo& page,
                                                     std::uint16_t turn) {
  const Vec2 size = turn % 180 == 0 ? Vec2{page.size[0], page.size[1]} : Vec2{page.size[1], page.size[0]};
  return quarn_desktop::canvas::xform::PageXform::of(Rect::from_min_size({0, 0}, size), page, turn);
}

// ---- Deleting and moving objects ----

// What a step deletes: kind and index.
std::pair<ObjectKind, std::size_t> deleted(const edit::Edit& e) {
  if (const auto* a = std::get_if<edit::DeleteAdded>(&e.value)) return {ObjectKind::Added, a->item};
  if (const auto* t = std::get_if<edit::RewriteParagraph>(&e.value)) {
    EXPECT_TRUE(t->text.empty());
    return {ObjectKind::Text, t->block};
  }
  const auto& i = std::get<edit::PageImage>(e.value);
  EXPECT_TRUE(std::holds_alternative<quarn_engine::doc_state::ImageEdit::Delete>(i.edit.value));
  return {ObjectKind::Image, i.image};
}

TEST(ObjectTool, DeleteTakesPageObjectsHighestFirstThenAddedItemsEachOnce) {
  using K = ObjectKind;
  struct Case {
    std::vector<ObjectTarget> targets;
    std::vector<std::pair<K, std::size_t>> steps;
  };
  const Case cases[] = {
      {{{K::Image, 2}, {K::Text, 5}, {K::Added, 1}, {K::Added, 3}, {K::Image, 2}},
       {{K::Text, 5}, {K::Image, 2}, {K::Added, 3}, {K::Added, 1}}},
      // A repeat that is not next to its twin goes all the same.
      {{{K::Image, 5}, {K::Text, 5}, {K::Image, 5}}, {{K::Image, 5}, {K::Text, 5}}},
      {{{K::Added, 0}, {K::Added, 0}}, {{K::Added, 0}}},
  };
  for (const Case& c : cases) {
    const auto got = ou::delete_edit(3, c.targets);
    ASSERT_TRUE(got);
    std::vector<std::pair<K, std::size_t>> steps;
    if (const auto* batch = std::get_if<edit::Batch>(&got->value)) {
      EXPECT_EQ(batch->label, "Delete content");
      for (const auto& step : batch->edits) steps.push_back(deleted(step));
    } else {
      steps.push_back(deleted(*got));
    }
    EXPECT_EQ(steps, c.steps);
  }
  EXPECT_FALSE(ou::delete_edit(0, {}));
  // One target is its own edit, not a batch of one.
  const ObjectTarget one[] = {{K::Image, 4}};
  EXPECT_EQ(ou::delete_edit(0, one)->key(), "Delete image");
}

// Leaving single-object editing closes the paragraph editor: an unchanged
// one without an edit, a changed one with its "Edit text" edit, so the
// typing is kept.
TEST(ObjectTool, LeavingSingleEditingClosesTheParagraphEditorKeepingItsTyping) {
  struct Case {
    const char* text;
    bool edit;
  };
  for (const Case c : {Case{"Old words", false}, Case{"New words", true}}) {
    SCOPED_TRACE(c.text);
    weft_ui::tk::Context ctx;
    quarn_render::inspect::model::PageInfo page;
    page.bbox = {0, 0, 612, 792};
    page.size = {612, 792};
    const quarn_render::inspect::model::PageInfo pages[] = {page};
    auto view = quarn_desktop::canvas::DocView::create({7}, pages, {});
    quarn_desktop::tool_states::edit_text::LineEditor e;
    e.applied_text = "Old words";
    e.text = c.text;
    e.page = 0;
    e.block = 2;
    view.line_editor = e;
    view.requests.image_selection = quarn_desktop::canvas::ImageSelection{};
    ou::leave_single(ctx, view);
    EXPECT_FALSE(view.line_editor);
    EXPECT_FALSE(view.requests.image_selection);
    ASSERT_EQ(view.requests.pending_edit.has_value(), c.edit);
    if (!c.edit) continue;
    const auto* rewrite = std::get_if<edit::RewriteParagraph>(&view.requests.pending_edit->value);
    ASSERT_TRUE(rewrite);
    EXPECT_EQ(rewrite->text, "New words");
    EXPECT_EQ(rewrite->block, 2u);
    EXPECT_EQ(view.requests.pending_edit->key(), "Edit text");
  }
}

TEST(ObjectTool, MovesNameTheObjectsWhereTheyWereAndShowThemMoved) {
  ou::ObjectSelection s;
  s.objects = {{ObjectKind::Text, 5, "text", {10, 10, 50, 20}, std::nullopt}};
  EXPECT_EQ(s.move_by(1, 5, -2).key(), "Move object");
  s.objects.push_back({ObjectKind::Image, 2, "image", {0, 0, 4, 4}, std::nullopt});
  const edit::Edit e = s.move_by(1, 5, -2);
  EXPECT_EQ(e.key(), "Move objects");
  const auto& move = std::get<edit::MoveObjects>(e.value);
  EXPECT_EQ(move.objects, (std::vector<ObjectTarget>{{ObjectKind::Text, 5}, {ObjectKind::Image, 2}}));
  EXPECT_EQ(move.page, 1u);
  EXPECT_EQ(s.objects[0].rect.x0, 10) << "the selection keeps its place until it is rebuilt";
  ASSERT_TRUE(s.moved);
  EXPECT_EQ((*s.moved)[0].rect.x0, 15);
  EXPECT_EQ((*s.moved)[0].rect.y1, 18);
  s.gesture = 0;
  s.message = "kept";
  s.clear();
  EXPECT_TRUE(s.objects.empty());
  EXPECT_FALSE(s.moved);
  EXPECT_EQ(s.gesture, ou::kNoGesture);
  EXPECT_EQ(s.message, "kept");
}

TEST(ObjectTool, ANinthPageEmptiesTheListings) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 9; ++i) b.add_page("");
  quarn_engine::session::Session session;
  const auto id =
      session.open("nine.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  auto& doc = *session.get_mut(*id);
  ou::ObjectSelection s;
  for (std::size_t p = 0; p < 8; ++p) ASSERT_TRUE(s.inventory(doc, p)) << p;
  // Listings now fail; the eight pages kept still answer from the list.
  quarn_engine::document::TestHook::editor(doc).reset();
  EXPECT_TRUE(s.inventory(doc, 0));
  EXPECT_FALSE(s.inventory(doc, 8));
  EXPECT_FALSE(s.inventory(doc, 0)) << "page 1 was listed again after the ninth";
}

// Objects laid out in screen points for the marquee and the press: the
// rectangle is taken as it stands.
Rect screen_of(const quarn_edit::objects::EditableObject& o) {
  return Rect::from_min_max({static_cast<float>(o.rect.x0), static_cast<float>(o.rect.y0)},
                            {static_cast<float>(o.rect.x1), static_cast<float>(o.rect.y1)});
}

quarn_edit::objects::EditableObject object(ObjectKind kind, std::uint64_t index, double x0, double y0, double x1,
                                           double y1) {
  return {kind, index, kind == ObjectKind::Image ? "image" : "text", {x0, y0, x1, y1}, std::nullopt};
}

TEST(ObjectTool, AMarqueeTakesWhatItTouchesOnceAndNeverMoreThanAThousand) {
  const std::vector listed = {object(ObjectKind::Added, 0, 0, 0, 10, 10), object(ObjectKind::Text, 0, 20, 0, 30, 10),
                              object(ObjectKind::Image, 1, 40, 0, 50, 10)};
  struct Case {
    const char* what;
    Rect marquee;
    std::vector<quarn_edit::objects::EditableObject> before;
    std::vector<ObjectTarget> after;  // none: refused
  };
  const std::vector<Case> cases = {
      {"nothing under it", Rect::from_min_max({11, 0}, {19, 10}), {}, {}},
      {"an edge touched counts", Rect::from_min_max({10, 0}, {20, 10}), {},
       {{ObjectKind::Added, 0}, {ObjectKind::Text, 0}}},
      {"in listing order", Rect::from_min_max({0, 0}, {50, 10}), {},
       {{ObjectKind::Added, 0}, {ObjectKind::Text, 0}, {ObjectKind::Image, 1}}},
      {"the selection is kept and not repeated", Rect::from_min_max({25, 5}, {45, 6}), {listed[2]},
       {{ObjectKind::Image, 1}, {ObjectKind::Text, 0}}},
  };
  for (const Case& c : cases) {
    const auto picked = ou::marquee_pick(c.before, listed, c.marquee, screen_of);
    ASSERT_TRUE(picked) << c.what;
    std::vector<ObjectTarget> got;
    for (const auto& o : *picked) got.push_back({o.kind, o.index});
    EXPECT_EQ(got, c.after) << c.what;
  }
  std::vector<quarn_edit::objects::EditableObject> full;
  for (std::uint64_t i = 0; i < ou::kMostObjects; ++i) full.push_back(object(ObjectKind::Text, 100 + i, 0, 90, 1, 91));
  EXPECT_FALSE(ou::marquee_pick(full, listed, Rect::from_min_max({0, 0}, {5, 5}), screen_of))
      << "a thousand and one are refused";
  EXPECT_TRUE(ou::marquee_pick(full, listed, Rect::from_min_max({0, 85}, {5, 95}), screen_of))
      << "touching only the selected ones adds nothing";
}

TEST(ObjectTool, APressFindsAddedItemsFirstThenTextThenImagesTopmostFirst) {
  // All three kinds overlap at (5, 5); two images overlap at (35, 5).
  const std::vector listed = {object(ObjectKind::Added, 0, 0, 0, 10, 10), object(ObjectKind::Text, 3, 0, 0, 40, 10),
                              object(ObjectKind::Image, 0, 0, 0, 40, 10), object(ObjectKind::Image, 1, 30, 0, 60, 10)};
  struct Case {
    Vec2 at;
    std::optional<ObjectTarget> hit;
  };
  const std::vector<Case> cases = {
      {{5, 5}, ObjectTarget{ObjectKind::Added, 0}},
      {{11.5f, 5}, ObjectTarget{ObjectKind::Added, 0}},  // within the 2 points around it
      {{12.5f, 5}, ObjectTarget{ObjectKind::Text, 3}},
      {{50, 5}, ObjectTarget{ObjectKind::Image, 1}},
      {{63, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = ou::object_at(listed, c.at, screen_of);
    EXPECT_EQ(found ? std::optional(ObjectTarget{found->kind, found->index}) : std::nullopt, c.hit) << c.at.x;
  }
  // Among text blocks and images alike the last listed lies on top.
  const std::vector images = {listed[2], listed[3]};
  EXPECT_EQ(ou::object_at(images, {35, 5}, screen_of)->index, 1u);
}

// The arrows move the selected objects by screen points at the zoom shown:
// Shift+Right ten, Down one, at twice the page's size five and a half page
// points; a press with Ctrl stays for the page view, and nothing moves while
// an edit waits or a text field has the keys.
TEST(ObjectTool, ArrowsNudgeTheSelectionByScreenPoints) {
  namespace tk = weft_ui::tk;
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  quarn_engine::session::Session session;
  const auto id = session.open("one.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  const auto& doc = *session.get(*id);
  auto view = quarn_desktop::canvas::DocView::create(*id, doc.info().pages, {});
  view.pages_on_screen = {{0, Rect::from_min_size({100, 50}, {1224, 1584}), {612, 792}, 0}};
  view.objects.page = 0;
  view.objects.objects = {{ObjectKind::Text, 3, "text", {100, 600, 300, 640}, std::nullopt},
                          {ObjectKind::Image, 0, "image", {50, 50, 150, 100}, std::nullopt}};
  auto frame = [](tk::Context& ctx, std::vector<tk::Event> events) {
    tk::RawInput raw;
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
  };
  const tk::Modifiers shift{.shift = true};
  const tk::Modifiers ctrl{.ctrl = true};
  tk::Context ctx;
  frame(ctx, {tk::event::Key{tk::Key::ArrowRight, true, false, shift}, tk::event::Key{tk::Key::ArrowDown, true, false, {}},
              tk::event::Key{tk::Key::ArrowLeft, true, false, ctrl}});
  ASSERT_TRUE(ou::nudge_keys(ctx, view, doc));
  ASSERT_EQ(ctx.input().events.size(), 1u) << "the Ctrl press is left";
  ASSERT_TRUE(view.requests.pending_edit);
  const auto& move = std::get<edit::MoveObjects>(view.requests.pending_edit->value);
  EXPECT_EQ(move.objects, (std::vector<ObjectTarget>{{ObjectKind::Text, 3}, {ObjectKind::Image, 0}}));
  EXPECT_NEAR(move.offset.x, 5.0, 1e-4);
  EXPECT_NEAR(move.offset.y, -0.5, 1e-4);
  EXPECT_NEAR(view.objects.objects[0].rect.x0, 105, 1e-4) << "the next press starts from the moved place";
  ctx.end_frame();

  // A waiting edit keeps the arrows for the page view.
  frame(ctx, {tk::event::Key{tk::Key::ArrowRight, true, false, {}}});
  EXPECT_FALSE(ou::nudge_keys(ctx, view, doc));
  EXPECT_EQ(ctx.input().events.size(), 1u);
  ctx.end_frame();

  // No selection: nothing taken.
  view.requests.pending_edit.reset();
  view.objects.clear();
  frame(ctx, {tk::event::Key{tk::Key::ArrowRight, true, false, {}}});
  EXPECT_FALSE(ou::nudge_keys(ctx, view, doc));
  EXPECT_FALSE(view.requests.pending_edit);
  ctx.end_frame();
}

TEST(ObjectTool, TheSelectionFollowsTheDocumentOrGoes) {
  namespace tk = weft_ui::tk;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (Alpha) Tj ET BT /F1 12 Tf 72 500 Td (Beta) Tj ET");
  quarn_engine::session::Session session;
  const auto id = session.open("two.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  const auto listed = session.get(*id)->editable_objects(0);
  ASSERT_TRUE(listed);
  ASSERT_GE(listed->size(), 2u);
  tk::InputState input;
  ou::ObjectSelection s;
  auto select_both = [&] {
    s.page = 0;
    s.objects = {(*listed)[0], (*listed)[1]};
  };

  // Unchanged: kept; away from the Edit tool: gone. (The frame before the
  // selection was made brought it up to date with the document.)
  s.prepare(*session.get(*id), true, input, false);
  select_both();
  s.prepare(*session.get(*id), true, input, false);
  EXPECT_EQ(s.objects.size(), 2u);
  s.prepare(*session.get(*id), false, input, false);
  EXPECT_TRUE(s.objects.empty());
  EXPECT_FALSE(s.page);

  // Moved by the tool: found again where the move took them.
  select_both();
  s.prepare(*session.get(*id), true, input, false);
  ASSERT_TRUE(session.apply(*id, s.move_by(0, 10, -20)));
  s.prepare(*session.get(*id), true, input, false);
  ASSERT_EQ(s.objects.size(), 2u);
  EXPECT_NEAR(s.objects[0].rect.x0, (*listed)[0].rect.x0 + 10, 0.01);
  EXPECT_FALSE(s.moved);

  // Moved by another step (an undo): the remembered boxes match nothing,
  // so nothing stays selected for a Delete to reach.
  ASSERT_TRUE(session.undo(*id));
  s.prepare(*session.get(*id), true, input, false);
  EXPECT_TRUE(s.objects.empty());
  EXPECT_FALSE(s.page);

  // Escape without modifiers empties it; with a text field focused it is left.
  select_both();
  s.prepare(*session.get(*id), true, input, false);
  input.events = {tk::event::Key{tk::Key::Escape, true, false, {}}};
  s.prepare(*session.get(*id), true, input, true);
  EXPECT_EQ(s.objects.size(), 2u);
  s.prepare(*session.get(*id), true, input, false);
  EXPECT_TRUE(s.objects.empty());
  EXPECT_EQ(input.count_presses(tk::Key::Escape), 0);
}

// A plain press on the ring just outside the paragraph open untouched in
// its editor picks that paragraph up alone and moves it as an object; a
// press inside its box stays the editor's, and a still click moves nothing.
TEST(ObjectTool, APressOnTheFrameOfTheParagraphBeingEditedMovesIt) {
  namespace tk = weft_ui::tk;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (Alpha) Tj ET BT /F1 12 Tf 72 500 Td (Beta) Tj ET", 612, 792);
  quarn_engine::session::Session session;
  const auto id = session.open("two.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  const auto& doc = *session.get(*id);
  auto view = quarn_desktop::canvas::DocView::create(*id, doc.info().pages, {});
  const auto listed = view.objects.inventory(doc, 0);
  ASSERT_TRUE(listed);
  const auto text = std::find_if(listed->begin(), listed->end(), [](const auto& o) { return o.kind == ObjectKind::Text; });
  ASSERT_NE(text, listed->end());

  ou::ObjectInput in;
  in.document = &doc;
  in.page = 0;
  in.xf = canvas_xform(doc.info().pages[0], 0);
  in.interact = true;
  const Rect box = in.xf.user_rect(doc.info(), 0,
                                   {static_cast<float>(text->rect.x0), static_cast<float>(text->rect.y0),
                                    static_cast<float>(text->rect.x1), static_cast<float>(text->rect.y1)});
  in.editing = ObjectTarget{ObjectKind::Text, text->index};
  in.paragraph_frame = box;

  tk::Context ctx;
  const tk::Painter painter(ctx, tk::LayerId::background(), Rect::from_min_size({0, 0}, {2000, 2000}));
  // One frame: a press, the pointer held and moved, or the release.
  auto frame = [&](std::optional<Vec2> press, Vec2 pointer, bool down) {
    tk::RawInput raw;
    raw.events = {tk::event::PointerMoved{pointer}};
    if (press) raw.events.push_back(tk::event::PointerButton{*press, tk::PointerButton::Primary, true, {}});
    if (!down) raw.events.push_back(tk::event::PointerButton{pointer, tk::PointerButton::Primary, false, {}});
    ctx.begin_frame(std::move(raw));
    in.press = press;
    in.pointer = pointer;
    in.primary_down = down;
    const bool claimed = ou::object_input(ctx, painter, in, view);
    ctx.end_frame();
    return claimed;
  };

  // Inside the paragraph's box the editor keeps the press.
  EXPECT_FALSE(frame(box.center(), box.center(), true));
  EXPECT_TRUE(view.objects.objects.empty());
  frame(std::nullopt, box.center(), false);

  // The ring reaches 8 points out: nine points left of the box is past it.
  const Vec2 beyond{box.min.x - 9, box.center().y};
  frame(beyond, beyond, true);
  EXPECT_TRUE(view.objects.objects.empty());
  frame(std::nullopt, beyond, false);
  view.objects.clear();

  // Five points left of the box: the paragraph alone is picked up.
  const Vec2 ring{box.min.x - 5, box.center().y};
  ASSERT_TRUE(frame(ring, ring, true));
  ASSERT_EQ(view.objects.objects.size(), 1u);
  EXPECT_EQ(view.objects.objects[0].index, text->index);
  EXPECT_EQ(view.objects.objects[0].kind, ObjectKind::Text);
  EXPECT_TRUE(frame(std::nullopt, ring + Vec2{20, 10}, true));
  EXPECT_FALSE(view.requests.pending_edit) << "nothing moves before the release";
  EXPECT_TRUE(frame(std::nullopt, ring + Vec2{30, 20}, false));
  ASSERT_TRUE(view.requests.pending_edit);
  const auto& move = std::get<edit::MoveObjects>(view.requests.pending_edit->value);
  EXPECT_EQ(move.objects, (std::vector<ObjectTarget>{{ObjectKind::Text, text->index}}));
  EXPECT_NEAR(move.offset.x, 30, 0.5);
  EXPECT_NEAR(move.offset.y, -20, 0.5);

  // A still click on the ring selects the paragraph and queues nothing.
  view.requests.pending_edit.reset();
  view.objects.clear();
  ASSERT_TRUE(frame(ring, ring, true));
  frame(std::nullopt, ring, false);
  EXPECT_EQ(view.objects.objects.size(), 1u);
  EXPECT_FALSE(view.requests.pending_edit);
}

// ---- The content tool ----

AddedText box(std::string text, cu::PageRect rect) {
  AddedText t;
  t.text = std::move(text);
  t.rect = rect;
  return t;
}
Added item(std::size_t page, AddedText t) {
  return Added{quarn_edit::added::Content(std::move(t)), page, {}};
}
Added picture(std::size_t page) {
  return Added{quarn_edit::added::Content(AddedImage{}), page, {}};
}

TEST(ContentTool, ANewBoxStopsAtThePageEdge) {
  AddedText style;
  style.size = 10;
  const cu::TextDraft d = cu::TextDraft::at(0, 500, 700, style, 595);
  EXPECT_EQ(d.rect, (cu::PageRect{500, 688, 595, 700}));
  EXPECT_TRUE(std::holds_alternative<cu::NewBox>(d.target));
}

TEST(ContentTool, ABoxGrowsToItsTextUpToThePageEdgeAndNeverShrinks) {
  AddedText style;
  style.size = 10;
  cu::TextDraft d = cu::TextDraft::at(0, 100, 700, style, 595);  // 100 .. 300 wide
  // Text narrower than the box: the box keeps its width and one line.
  d.text = "ab";
  EXPECT_EQ(cu::fitted_box(d, 20, 595), (cu::PageRect{100, 688, 300, 700}));
  // Wider text: the box takes the text's width plus 2 points.
  EXPECT_EQ(cu::fitted_box(d, 350, 595), (cu::PageRect{100, 688, 452, 700}));
  // Never past the page's right edge.
  EXPECT_EQ(cu::fitted_box(d, 900, 595), (cu::PageRect{100, 688, 595, 700}));
  // A box starting within a point of the right edge is still one point wide.
  cu::TextDraft edge = cu::TextDraft::at(0, 594.5, 700, style, 595);
  edge.text = "abc";
  EXPECT_EQ(cu::fitted_box(edge, 50, 595)[2] - cu::fitted_box(edge, 50, 595)[0], 1.0);
  // Two lines take two line heights down from the top.
  d.text = "a\nb";
  EXPECT_EQ(cu::fitted_box(d, 20, 595), (cu::PageRect{100, 676, 300, 700}));

  // Reopened and not changed: its rectangle exactly, however it measures.
  AddedText stored = style;
  stored.text = "kept";
  stored.rect = {50, 500, 60, 520};
  const cu::TextDraft reopened = cu::TextDraft::of(0, 3, stored);
  EXPECT_EQ(cu::fitted_box(reopened, 400, 595), stored.rect);
}

TEST(ContentTool, TheEditorAnchorsAtTheSharedAlignmentOfTheLines) {
  using quarn_edit::added::types::Align;
  AddedText style;
  cu::TextDraft d = cu::TextDraft::at(0, 100, 700, style, 595);
  d.text = "one\ntwo";
  const struct {
    Align box;
    std::vector<std::optional<Align>> lines;
    float anchor;
  } cases[] = {
      {Align::Left, {}, 0.0f},
      {Align::Center, {}, 0.5f},
      {Align::Right, {}, 1.0f},
      {Align::Center, {std::nullopt, Align::Center}, 0.5f},
      {Align::Center, {std::nullopt, Align::Right}, 0.0f},  // mixed: the left edge
  };
  for (const auto& c : cases) {
    d.style.align = c.box;
    d.style.aligns = c.lines;
    EXPECT_EQ(cu::editor_anchor(d), c.anchor);
  }
}

TEST(ContentTool, TextBoxesAreHitWithinTwoPointsAndPicturesNever) {
  cu::Pages pages(1);
  pages[0].size = {200, 100};
  const auto xf = canvas_xform(pages[0], 0);
  const std::vector<Added> items{item(0, box("a", {10, 60, 50, 90})), picture(0)};
  // On screen the box spans x 10..50, y 10..40.
  EXPECT_TRUE(cu::hits_added(xf, pages, 0, items, {52, 20}));
  EXPECT_FALSE(cu::hits_added(xf, pages, 0, items, {53.5f, 20}));
  EXPECT_FALSE(cu::hits_added(xf, pages, 1, items, {20, 20})) << "another page";
  const std::vector<Added> only_picture{picture(0)};
  EXPECT_FALSE(cu::hits_added(xf, pages, 0, only_picture, {20, 20}));
}

TEST(ContentTool, PageCornersComeBackAtEveryViewRotation) {
  cu::Pages pages(1);
  pages[0].size = {200, 100};
  for (std::uint16_t turn : {0, 90, 180, 270}) {
    const auto xf = canvas_xform(pages[0], turn);
    const Rect r = cu::screen_rect(xf, pages, 0, {0, 0, 20, 10}).value();
    // The corner of (0, 0) is whichever screen corner maps back to it.
    bool found = false;
    for (Vec2 c : {r.min, Vec2{r.max.x, r.min.y}, r.max, Vec2{r.min.x, r.max.y}}) {
      const auto [x, y] = cu::to_display(xf, pages, 0, c).value();
      if (std::abs(x) < 1e-3 && std::abs(y) < 1e-3) found = true;
    }
    EXPECT_TRUE(found) << turn;
    EXPECT_NEAR(r.width() * r.height(), 200, 1e-2) << turn;
    // A page the document doesn't have maps nowhere.
    EXPECT_FALSE(cu::screen_rect(xf, pages, 1, {0, 0, 20, 10}));
    EXPECT_FALSE(cu::to_display(xf, pages, 1, r.min));
  }
}

TEST(ContentTool, DraggingKeepsProportionsAndNeverShrinksPastFivePerCent) {
  const Rect r{{0, 0}, {100, 50}};
  EXPECT_EQ(cu::dragged(r, 0, 0, {10, 0}, true), (Rect{{0, 0}, {110, 55}}));
  EXPECT_EQ(cu::dragged(r, 0, 0, {-1000, -1000}, true), (Rect{{0, 0}, {5, 2.5f}}));
  EXPECT_EQ(cu::dragged(r, 2, 0, {3, 4}, false), (Rect{{3, 4}, {103, 54}}));
  EXPECT_EQ(cu::dragged(r, 1, 1, {10, 10}, false), (Rect{{10, 10}, {100, 50}}));
  // Past the opposite edge the rectangle turns round, never inside out.
  EXPECT_EQ(cu::dragged(r, 0, 0, {-150, 0}, false), (Rect{{-50, 0}, {0, 50}}));
}

// Let go, the item shows where it was placed: whole when the drag kept its
// proportions, otherwise at that position in the size it had.
TEST(ContentTool, AnItemLetGoShowsAtItsPlaceInItsOwnSizeUnlessScaled) {
  const Rect from{{10, 10}, {110, 60}};
  const Rect placed{{40, 20}, {200, 100}};
  EXPECT_EQ(cu::placed_target(from, placed, true), placed);
  EXPECT_EQ(cu::placed_target(from, placed, false), (Rect{{40, 20}, {140, 70}}));
}

TEST(ContentTool, ACornerIsTakenWithinSixPointsTopLeftFirst) {
  using Corner = std::optional<std::pair<std::uint8_t, std::uint8_t>>;
  const Rect box{{100, 100}, {200, 150}};
  const struct {
    Vec2 press;
    Corner corner;
  } cases[] = {
      {{100, 100}, Corner{{1, 1}}},  // top-left
      {{206, 100}, Corner{{0, 1}}},  // top-right, 6 points off
      {{100, 156}, Corner{{1, 0}}},  // bottom-left
      {{200, 150}, Corner{{0, 0}}},  // bottom-right
      {{207, 150}, std::nullopt},    // 7 points off: the body, not a corner
      {{150, 125}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cu::corner_at(box, c.press), c.corner) << c.press.x << "," << c.press.y;

  // A box smaller than the reach: the earlier corner in the order wins.
  const Rect tiny{{0, 0}, {4, 4}};
  EXPECT_EQ(cu::corner_at(tiny, {2, 2}), (Corner{{1, 1}}));
  EXPECT_EQ(cu::corner_at(tiny, {8, 0}), (Corner{{0, 1}}));  // top-right before bottom-right
  EXPECT_EQ(cu::corner_at(tiny, {2, 9}), (Corner{{1, 0}}));  // bottom-left before bottom-right
}

TEST(ContentTool, TheUndrawableCheckAsksOncePerStyle) {
  cu::ContentView view;
  cu::TextDraft d = cu::TextDraft::at(0, 10, 100, AddedText{}, 595);
  d.text = "Ж  ";
  int asked = 0;
  const cu::UndrawableCheck check = [&](const AddedText& t) -> std::optional<char32_t> {
    ++asked;
    EXPECT_EQ(t.text, "Ж") << "trailing white space is not checked";
    return U'Ж';
  };
  EXPECT_EQ(cu::undrawable(d, view, check), U'Ж');
  EXPECT_EQ(cu::undrawable(d, view, check), U'Ж');
  EXPECT_EQ(asked, 1);
  d.rect[0] = 11;
  cu::undrawable(d, view, check);
  EXPECT_EQ(asked, 2);
  // A standard font can't draw Cyrillic: finishing waits.
  view.draft = d;
  EXPECT_TRUE(cu::hold_blocked(view));
  EXPECT_TRUE(view.draft->blocked);
  EXPECT_EQ(cu::undrawable_message(U'Ж'),
            "The PDF text fonts can't draw \u201c\u0416\u201d (U+0416). Choose supported text.");
  EXPECT_NE(cu::undrawable_message(U'\u00e9').find("(U+00E9)"), std::string::npos);
  EXPECT_NE(cu::undrawable_message(U'\U0001F600').find("(U+1F600)"), std::string::npos);
}

TEST(ContentTool, FinishingMakesAtMostOneEdit) {
  const AddedText a = box("one", {10, 10, 100, 30});
  const std::vector<Added> items{item(0, box("zero", {0, 0, 5, 5})), picture(0), item(0, a), item(1, a)};
  struct Case {
    const char* what;
    std::function<cu::TextDraft()> draft;
    std::optional<std::string> label;
  };
  auto existing = [&](std::string text, cu::PageRect rect) {
    cu::TextDraft d = cu::TextDraft::of(0, 2, a);
    d.text = std::move(text);
    d.rect = rect;
    return d;
  };
  const Case cases[] = {
      {"blank new box",
       [] {
         auto d = cu::TextDraft::at(0, 1, 50, AddedText{}, 595);
         d.text = " \n ";
         return d;
       },
       std::nullopt},
      {"existing emptied", [&] { return existing(" \n", a.rect); }, "Delete content"},
      {"trailing spaces only", [&] { return existing("one  ", a.rect); }, std::nullopt},
      {"unchanged", [&] { return existing("one", a.rect); }, std::nullopt},
      {"moved",
       [&] {
         return existing("one", {20, 10, 110, 30});
       },
       "Edit content"},
      {"retyped", [&] { return existing("two", a.rect); }, "Edit content"},
      {"a picture's index",
       [&] {
         auto d = existing("x", a.rect);
         d.target = cu::ExistingBox{1};
         return d;
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    cu::ContentView view;
    const auto got = cu::finish(view, c.draft(), items);
    EXPECT_EQ(got ? std::optional(std::string(got->key())) : std::nullopt, c.label) << c.what;
    EXPECT_FALSE(view.pending_selection) << c.what;
  }
  // A new box on a page with three items becomes its fourth.
  cu::ContentView view;
  view.draft = cu::TextDraft::at(0, 1, 50, AddedText{}, 595);
  view.draft->text = "hello \n";
  const auto added = cu::finish_draft(view, items);
  ASSERT_TRUE(added);
  EXPECT_FALSE(view.draft);
  const auto& text = std::get<edit::AddText>(added->value);
  EXPECT_EQ(text.text.text, "hello");
  EXPECT_EQ(text.page, 0u);
  EXPECT_EQ(view.pending_selection, (std::pair<std::size_t, std::size_t>{0, 3}));
  EXPECT_FALSE(cu::finish_draft(view, items)) << "no draft, no edit";
}

TEST(ContentTool, TheMoveBackgroundGoesWithItsPagesFreshRendering) {
  cu::MoveBackground bg;
  bg.active = bg.waiting = true;
  bg.page = 3;
  bg.shown = true;
  bg.page_received(2);
  EXPECT_TRUE(bg.active);
  bg.page_received(3);
  EXPECT_FALSE(bg.active);
  EXPECT_FALSE(bg.shown);
  EXPECT_EQ(bg.background.label, "added-content-move-background");
}

// The render cache's fresh rendering of the page lets the item placed over
// the page without it go, once its move is applied and only on its page.
TEST(ContentTool, AFreshRenderingOfItsPageLetsAPlacedItemGoOnceItsMoveIsApplied) {
  weft_ui::tk::Context ctx;
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  const quarn_render::inspect::model::PageInfo pages[] = {page, page};
  auto view = quarn_desktop::canvas::DocView::create({7}, pages, {});
  auto placed = std::make_shared<cu::MoveBackground>();
  placed->prepared = placed->shown = placed->active = placed->waiting = true;
  placed->page = 1;
  view.content_move = placed;
  struct Case {
    const char* what;
    bool move_waiting;
    std::size_t page;
    bool stays;
  };
  for (const Case c : {Case{"the move not applied yet", true, 1, true}, Case{"another page", false, 0, true},
                       Case{"its page, the move applied", false, 1, false}}) {
    SCOPED_TRACE(c.what);
    view.requests.pending_edit.reset();
    if (c.move_waiting) view.requests.pending_edit = edit::Edit(edit::DeletePages{{0}});
    cu::page_received(ctx, view, c.page);
    EXPECT_EQ(placed->prepared, c.stays);
    EXPECT_EQ(placed->shown, c.stays);
  }
}

// What the render step stored reaches the previews over the pages: a
// placed item goes with its page's new raster, a committed paragraph's text
// once nothing of its page is out of date and its edit is applied.
TEST(ContentTool, TheStoredPicturesOfAStepReachThePreviewsWaitingOnThem) {
  namespace cache = quarn_desktop::canvas::cache;
  namespace etb = quarn_desktop::tools::edit_text_ui::background;
  weft_ui::tk::Context ctx;
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  const quarn_render::inspect::model::PageInfo pages[] = {page, page};
  struct Case {
    const char* what;
    cache::PageReceipt receipt;
    bool edit_waiting;
    bool item_stays;
    bool text_stays;
  };
  for (const Case c : {
           Case{"a raster with stale tiles left", {.page = 1, .raster = true}, false, false, true},
           Case{"the last stale tile, the raster out of date", {.page = 1, .tiles = true}, false, true, true},
           Case{"the last stale tile, nothing out of date", {.page = 1, .tiles = true, .up_to_date = true}, false,
                true, false},
           Case{"a fresh raster", {.page = 1, .raster = true, .up_to_date = true}, false, false, false},
           Case{"a fresh raster, the edit still waiting", {.page = 1, .raster = true, .up_to_date = true}, true,
                true, true},
           Case{"another page", {.page = 0, .raster = true, .up_to_date = true}, false, true, true},
       }) {
    SCOPED_TRACE(c.what);
    auto view = quarn_desktop::canvas::DocView::create({7}, pages, {});
    auto placed = std::make_shared<cu::MoveBackground>();
    placed->prepared = placed->shown = placed->active = placed->waiting = true;
    placed->page = 1;
    view.content_move = placed;
    auto text = std::make_shared<etb::TextBackground>();
    text->waiting_galley = std::make_shared<const weft_ui::tk::Galley>();
    text->waiting_page = 1;
    text->target = etb::Target{1, 1, 0, 0};
    view.edit_text_background = text;
    if (c.edit_waiting) view.requests.pending_edit = edit::Edit(edit::DeletePages{{0}});
    const cache::PageReceipt receipts[] = {c.receipt};
    quarn_desktop::tools::over_pages::pages_received(ctx, view, receipts);
    EXPECT_EQ(placed->shown, c.item_stays);
    EXPECT_EQ(text->waiting_galley != nullptr, c.text_stays);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
