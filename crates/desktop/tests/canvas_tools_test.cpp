/*
 * Pins down how the page canvas's tools and menus act on shared per-view state, without opening a
 * window. Several tests build a document with no file behind it, write its pages, links and change
 * counter through TestHook, call one canvas function and then read the slots of the view's
 * requests (selected link, pending edit, link properties). A change to the pages or links there
 * goes with a new counter value before the next upkeep call. Other tests check plain results from
 * their arguments alone: menu lines, overlay text, render scales and the hole left for an edited
 * picture. One test drives a real render through an inline pool and reads back the texture's size.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/canvas/background_renders.hpp"
#include "quarn_desktop/canvas/field_link_menus.hpp"
#include "quarn_desktop/canvas/launch_raster.hpp"
#include "quarn_desktop/canvas/previews.hpp"
#include "quarn_desktop/canvas/tool_inputs.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/link_ui_canvas.hpp"
#include "quarn_desktop/tools/calc_order_ui/calc_order_ui.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace canvas = quarn_desktop::canvas;
namespace edit = quarn_engine::edit;
namespace tool = quarn_desktop::state::tool;
using quarn_render::raster::pool::RenderPool;

namespace {

// A document with the given number of default pages and no contents in its pool, so it serves
// tests of state and not of rendering. Tests that need a page's geometry fill it in afterwards.
std::unique_ptr<quarn_engine::document::Document> document(std::size_t pages) {
  auto doc = std::make_unique<quarn_engine::document::Document>(RenderPool::new_inline(nullptr, {}));
  TestHook::info(*doc).pages.resize(pages);
  // The list is set to an empty one and not left unset: the tests reach through it with -> and *,
  // which needs a value to be there.
  TestHook::link_items(*doc) = std::vector<quarn_annot::links::LinkItem>{};
  return doc;
}

// The index is the link's own number on its page and need not match its position among the page's
// links. A canvas::LinkRef holds the position, so the tests give the two different values to catch
// a mix-up.
quarn_annot::links::LinkItem link(std::size_t page, std::size_t index) {
  quarn_annot::links::LinkItem item;
  item.page = page;
  item.index = index;
  return item;
}

}  // namespace

// Selecting text depends on more than the tool's type: Select loses it while a form is being
// prepared, and a comment tool has it for Highlight and ReplaceText but not for Note.
TEST(ToolInputs, WhichToolsSelectText) {
  struct Case {
    quarn_desktop::state::QuickTool tool;
    bool preparing;
    bool selects;
  };
  const std::vector<Case> cases = {
      {tool::Select{}, false, true},           {tool::Select{}, true, false},
      {tool::Comment{quarn_desktop::state::comments::CommentTool::Highlight}, false, true}, {tool::Comment{quarn_desktop::state::comments::CommentTool::ReplaceText}, false, true},
      {tool::Comment{quarn_desktop::state::comments::CommentTool::Note}, false, false},   {tool::Redact{}, false, true},
      {tool::ColumnSelect{}, false, true},     {tool::Hand{}, false, false},
      {tool::Link{}, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(canvas::tool_inputs::text_selecting(c.tool, c.preparing), c.selects);
}

// While a paste is being placed, the frame sees Select whatever tool is active. Text selection
// then follows Select's own rule, so the Redact row, which is also preparing, sees Select but
// selects no text.
TEST(ToolInputs, PlacingPastedCommentsShowsThePagesSelect) {
  namespace cm = quarn_desktop::tools::comments;
  struct Case {
    quarn_desktop::state::QuickTool active;
    bool placing;
    bool preparing;
    bool select_seen;
    bool selects;
  };
  const std::vector<Case> cases = {
      // The armed custom stamp is not handed on while the paste is placed.
      {tool::CustomStamp{0}, true, false, true, true},
      {tool::Comment{cm::CommentTool::Note}, true, false, true, true},
      {tool::Redact{}, true, true, true, false},
      // Without a paste waiting the tool is the active one.
      {tool::CustomStamp{0}, false, false, false, false},
      {tool::Comment{cm::CommentTool::Highlight}, false, false, false, true},
  };
  for (const Case& c : cases) {
    const auto seen = canvas::tool_inputs::frame_tool(c.active, c.placing, c.preparing);
    EXPECT_EQ(std::holds_alternative<tool::Select>(seen.tool), c.select_seen);
    // Comparing the variant index checks the kind of tool only, not its contents. That a Highlight
    // comment tool still counts as Highlight shows in the text_selecting check below.
    if (!c.placing) EXPECT_EQ(seen.tool.index(), c.active.index());
    EXPECT_EQ(seen.text_selecting, c.selects);
  }
}

// The upkeep object carries what it saw from one call to the next, so the same one has to be
// passed each time for a change to be noticed.
TEST(SelectionUpkeep, APageDeleteDropsWhatPointedIntoThePages) {
  auto doc = document(3);
  TestHook::link_items(*doc)->push_back(link(2, 7));
  canvas::selection::SelectionState selection;
  canvas::ViewRequests requests;
  canvas::tool_inputs::SelectionUpkeep upkeep;
  // One selection of each sort: text on page 2, the first link of page 2 and a picture on page 0.
  // The picture lies before the deleted page, which makes it the one that shows whether everything
  // is dropped.
  selection.text_selection = canvas::selection::Selection::characters(2, 0, 4);
  requests.selected_link = canvas::LinkRef{2, 0};
  requests.image_selection = canvas::ImageSelection{0, 1, false};

  // The first check and an unchanged document keep everything.
  canvas::tool_inputs::keep_selections(upkeep, selection, requests, *doc);
  canvas::tool_inputs::keep_selections(upkeep, selection, requests, *doc);
  EXPECT_FALSE(selection.text_selection.is_none());
  EXPECT_TRUE(requests.selected_link && requests.image_selection);

  // Page 2 deleted: the pages were renumbered, so even the selection on page
  // 0 no longer names what it did.
  TestHook::info(*doc).pages.resize(2);
  TestHook::link_items(*doc)->clear();
  // Page count and change counter both differ from the last check now. The next test moves the
  // counter while the page count stays, and there the text selection survives, so it is the
  // changed page count that costs it here.
  TestHook::changes(*doc) = 1;
  canvas::tool_inputs::keep_selections(upkeep, selection, requests, *doc);
  EXPECT_TRUE(selection.text_selection.is_none());
  EXPECT_FALSE(requests.selected_link);
  EXPECT_FALSE(requests.image_selection);
}

TEST(SelectionUpkeep, AnEditKeepingThePagesDropsOnlyAVanishedLink) {
  auto doc = document(2);
  TestHook::link_items(*doc)->push_back(link(1, 3));
  canvas::selection::SelectionState selection;
  canvas::ViewRequests requests;
  canvas::tool_inputs::SelectionUpkeep upkeep;
  // This call comes before anything is selected, to give the upkeep a state of two pages to
  // compare the later ones with.
  canvas::tool_inputs::keep_selections(upkeep, selection, requests, *doc);
  selection.text_selection = canvas::selection::Selection::characters(1, 2, 5);
  requests.selected_link = canvas::LinkRef{1, 0};
  requests.pressed_link = canvas::LinkRef{1, 0};
  requests.context_link = canvas::LinkRef{1, 0};

  // The counter moves but the link list does not, so the reference to the first link of page 1
  // still finds its link.
  TestHook::changes(*doc) = 4;
  canvas::tool_inputs::keep_selections(upkeep, selection, requests, *doc);
  EXPECT_TRUE(requests.selected_link);  // the link is still there

  // With the list empty, position 0 on page 1 names nothing. The selected, pressed and context
  // slots are cleared independently of the text selection, which must come through with the same
  // page and range.
  TestHook::link_items(*doc)->clear();
  TestHook::changes(*doc) = 5;
  canvas::tool_inputs::keep_selections(upkeep, selection, requests, *doc);
  EXPECT_FALSE(requests.selected_link);
  EXPECT_FALSE(requests.pressed_link);
  EXPECT_FALSE(requests.context_link);
  EXPECT_EQ(selection.text_selection, canvas::selection::Selection::characters(1, 2, 5));
}

// The overlay is a sentence in up to three parts: what the field reads, what is missing, and who
// reads it.
TEST(CalcOrderOverlay, SaysWhatTheFieldReadsMissesAndWhoReadsIt) {
  namespace co = quarn_desktop::tools::calc_order_ui;
  namespace fc = quarn_forms::calc_order;
  co::Listed listed;
  // In each pair the first field is read by the second. A is listed twice as read by Total, to
  // show that a repeated link is named once.
  listed.links = {{"A", "Total", {}, 0}, {"B", "Total", {}, 0}, {"A", "Total", {}, 0}, {"Total", "Tax", {}, 0},
                  {"Total", "Sum", {}, 0}};
  fc::CalculatedField total;
  total.name = "Total";
  // A missing field has no link of its own. Its name comes from the issue, and shows up twice in
  // the text: at the end of the fields read and again as missing.
  total.issues = {{fc::CalculationIssue::MissingField{"Gone"}}};
  fc::CalculatedField built;
  built.name = "Built";
  // Names put together while the script runs can't be listed beforehand, so this issue takes the
  // place of the list of fields read.
  built.issues = {{fc::CalculationIssue::BuiltNames{}}};
  listed.order.fields = {total, built};
  EXPECT_EQ(co::overlay_text(listed, {"Total", std::nullopt}),
            "Total reads A, B and Gone \u00B7 Gone is missing \u00B7 Tax and Sum read it");
  EXPECT_EQ(co::overlay_text(listed, {"Built", std::nullopt}),
            "Built reads fields named as it runs \u00B7 No field reads it");
  // A is not among the calculated fields and no link has it as the reader, so it reads nothing;
  // the two equal links still give Total once.
  EXPECT_EQ(co::overlay_text(listed, {"A", std::nullopt}), "A reads no other field \u00B7 Total reads it");
}

TEST(LinkMenu, DeleteRaisesOneEditForTheSelectedLink) {
  auto doc = document(2);
  *TestHook::link_items(*doc) = {link(0, 1), link(1, 4), link(1, 9)};
  canvas::ViewRequests view;
  // Position 1 among the links of page 1, which is the one with index 9. Counted over the whole
  // list, position 1 would be the link with index 4, so the check on the index below tells the two
  // apart.
  view.selected_link = canvas::LinkRef{1, 1};
  view.pressed_link = canvas::LinkRef{1, 1};
  view.queue_edit(edit::RemoveAllLinks{});  // an older edit waiting is replaced

  ASSERT_TRUE(canvas::field_link_menus::choose_link(view, *doc, canvas::field_link_menus::LinkChoice::Delete));
  ASSERT_TRUE(view.pending_edit);
  EXPECT_EQ(view.pending_edit->key(), "Delete link");
  const auto& removed = std::get<edit::DeleteLinks>(view.pending_edit->value).links;
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].page, 1u);
  EXPECT_EQ(removed[0].index, 9u);
  // Both slots are emptied as the edit is queued, since a position kept past the deletion could
  // name another link or none.
  EXPECT_FALSE(view.selected_link || view.pressed_link);

  // "Properties…" leaves the link in the view's slot for after the frame.
  view.selected_link = canvas::LinkRef{1, 1};
  // The delete edit is taken out first, so that the check below shows that Properties queues no
  // edit of its own.
  view.pending_edit.reset();
  ASSERT_TRUE(canvas::field_link_menus::choose_link(view, *doc, canvas::field_link_menus::LinkChoice::Properties));
  EXPECT_EQ(view.link_properties, (canvas::LinkRef{1, 1}));
  EXPECT_FALSE(view.pending_edit);
  view.selected_link.reset();

  // Nothing selected any more: the menu records nothing.
  view.pending_edit.reset();
  // Even RemoveAll, which needs no particular link, does nothing unless one is selected.
  EXPECT_FALSE(canvas::field_link_menus::choose_link(view, *doc, canvas::field_link_menus::LinkChoice::RemoveAll));
  EXPECT_FALSE(view.pending_edit);

  // A selected link the document no longer has is dropped, not removed.
  view.selected_link = canvas::LinkRef{0, 5};
  // Page 0 has a single link, so position 5 is past its end. The call returns false and also
  // clears the stale selection.
  EXPECT_FALSE(canvas::field_link_menus::choose_link(view, *doc, canvas::field_link_menus::LinkChoice::Delete));
  EXPECT_FALSE(view.pending_edit || view.selected_link);

  // A valid selection is needed again, as the call before cleared it; RemoveAll then queues an
  // edit that carries no pages.
  view.selected_link = canvas::LinkRef{0, 0};
  ASSERT_TRUE(canvas::field_link_menus::choose_link(view, *doc, canvas::field_link_menus::LinkChoice::RemoveAll));
  EXPECT_EQ(view.pending_edit->key(), "Remove all links");
  EXPECT_FALSE(std::get<edit::RemoveAllLinks>(view.pending_edit->value).pages);
}

// Feeds the link tool one frame per click, with the time and the gesture's owner set by hand, so
// that double clicks and hits on other things can be checked without real input.
TEST(LinkTool, AClickSelectsALinkAndASecondOneOpensIt) {
  namespace tk = weft_ui::tk;
  auto doc = document(1);
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  TestHook::info(*doc).pages = {page};
  auto item = link(0, 3);
  // Page coordinates count up from the bottom. On this page of 792 points, drawn at one screen
  // point per page point, the link spans 792 - 750 = 42 to 792 - 700 = 92 down the screen.
  item.left = 100, item.bottom = 700, item.right = 200, item.top = 750;
  TestHook::link_items(*doc) = std::vector<quarn_annot::links::LinkItem>{item};
  auto view = canvas::DocView::create(quarn_desktop::DocId{1}, TestHook::info(*doc).pages, {});
  canvas::page_input::PageGeom geom;
  geom.xf = canvas::xform::PageXform::of(tk::Rect::from_min_size({0, 0}, {612, 792}), page, 0);
  tk::Context ctx;
  using Owner = canvas::page_input::Owner;
  // The owner names the link by its index, 3, while the view stores its position on the page, 0.
  // The tool has to turn one into the other.
  const std::optional<Owner> on_the_link = Owner{Owner::Link{3}};
  // One frame with a click (primary or secondary) at a screen point, whose
  // gesture the router gave to `owner`.
  auto click = [&](double time, tk::Vec2 at, bool secondary, std::vector<tk::Event> events = {},
                   std::optional<std::optional<Owner>> owner = std::nullopt) {
    tk::RawInput raw;
    // The clock is the test's own and has to run forward from click to click, because the gap
    // between two clicks decides between selecting and opening.
    raw.time = time;
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Response response;
    response.clicked = !secondary;
    response.secondary_clicked = secondary;
    canvas::page_input::PageToolCx cx;
    cx.tool = tool::Link{};
    cx.document = doc.get();
    cx.edit_enabled = true;
    cx.response = &response;
    cx.pointer.pointer = at;
    // With no owner given, a point left of x = 300 belongs to the link and any other to nothing.
    // An owner that is given but empty means that nothing took the click, whatever the point; this
    // is why there are two optionals, one inside the other.
    const std::optional<Owner> took = owner ? *owner : (at.x < 300 ? on_the_link : std::nullopt);
    // The owner goes in as the primary or the secondary claim, and the other one stays empty.
    quarn_desktop::tools::link_ui::link_drag(ctx, view, cx, geom, secondary ? std::nullopt : took,
                                             secondary ? took : std::nullopt);
    ctx.end_frame();
  };
  // Screen y is 67, the middle of the link's 42 to 92.
  const tk::Vec2 on_link{150, 792 - 725};
  click(1.0, on_link, false);
  EXPECT_EQ(view.requests.selected_link, (canvas::LinkRef{0, 0}));
  EXPECT_FALSE(view.requests.link_properties);
  click(1.3, on_link, false);
  EXPECT_EQ(view.requests.link_properties, (canvas::LinkRef{0, 0})) << "a second click within half a second";
  // Cleared by hand, so that a value seen further down can only come from a later click.
  view.requests.link_properties.reset();
  click(5.0, on_link, false);
  click(5.6, on_link, false);
  EXPECT_FALSE(view.requests.link_properties) << "0.6 seconds apart only selects";
  // A click another hit owns (a comment beside the link) leaves the link
  // selected; one nothing owns lets go, even right beside the link.
  click(6.0, {400, 400}, false, {}, Owner{Owner::Comment{0, {}}});
  EXPECT_EQ(view.requests.selected_link, (canvas::LinkRef{0, 0})) << "a click on a comment keeps the link";
  // Screen y is 41, one point above the link's top edge. The empty owner is spelled out, since the
  // default rule would give x = 150 to the link.
  click(6.5, {150, 792 - 751}, false, {}, std::optional<Owner>{});
  EXPECT_FALSE(view.requests.selected_link) << "a click nothing owns lets go";
  // Selects the link once more, so that the click beside it has something to let go of.
  click(6.7, on_link, false);
  click(7.0, {400, 400}, false);
  EXPECT_FALSE(view.requests.selected_link) << "a click beside every link lets go";
  // The toolkit's own double click opens the link without a click of this
  // tool before it.
  const auto press = [&](bool down) { return tk::Event{tk::event::PointerButton{on_link, tk::PointerButton::Primary, down, {}}}; };
  // The last click on the link was at 6.7, 1.3 seconds ago, too long for the tool's own count of
  // half a second. Only the two presses and releases in this frame can make it a double click.
  click(8.0, on_link, false, {press(true), press(false), press(true), press(false)});
  EXPECT_EQ(view.requests.link_properties, (canvas::LinkRef{0, 0})) << "a double click the toolkit counted";
  view.requests.link_properties.reset();
  click(9.0, on_link, true);
  EXPECT_EQ(view.requests.selected_link, (canvas::LinkRef{0, 0})) << "a right click selects for the menu";
  EXPECT_EQ(view.requests.context_link, (canvas::LinkRef{0, 0})) << "and makes it the context link";
}

TEST(LinkMenu, EntriesAndTheirReasons) {
  using canvas::field_link_menus::link_lines;
  // Both states give the same four lines, so an entry that can't be used is greyed out with a
  // reason and not left out.
  for (bool editable : {true, false}) {
    const auto lines = link_lines(editable);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "Properties…");
    EXPECT_TRUE(lines[0].enabled) << "also in a document that can't be changed";
    EXPECT_EQ(lines[0].choice, canvas::field_link_menus::LinkChoice::Properties);
    EXPECT_TRUE(lines[2].separator);
    for (std::size_t i : {1u, 3u}) {
      EXPECT_EQ(lines[i].enabled, editable);
      EXPECT_EQ(lines[i].reason.empty(), editable);
    }
    EXPECT_EQ(lines[3].text, "Remove all links");
  }
}

TEST(FieldMenu, EntriesSubmenusAndReasons) {
  quarn_desktop::tools::prepare::PrepareView prepare;
  prepare.primary = {{"name", 0}};
  // Separators have no text, so they appear as empty strings in the lists compared below.
  auto texts = [](const std::vector<canvas::field_link_menus::MenuLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
  };
  for (bool editable : {true, false}) {
    // The second pass of the loop would otherwise start with the other field added at the end of
    // the first.
    prepare.others.clear();
    auto lines = canvas::field_link_menus::field_lines(prepare, editable);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"Properties…", "Duplicate…", "", "Delete"}));
    // "Duplicate…" asks for the primary field's dialog when the document
    // can be changed.
    EXPECT_EQ(lines[1].enabled, editable);
    EXPECT_TRUE(lines[1].duplicate);
    EXPECT_EQ(lines[3].enabled, editable);
    EXPECT_TRUE(lines[3].delete_selection);
    prepare.others = {{"other", 1}};
    lines = canvas::field_link_menus::field_lines(prepare, editable);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"Align", "Distribute", "Set Fields to Same Size", "",
                                                      "Properties…", "Duplicate…", "", "Delete selected fields"}));
    EXPECT_EQ(texts(lines[0].submenu), (std::vector<std::string>{"Left", "Right", "Top", "Bottom", "Center vertically",
                                                                 "Center horizontally"}));
    EXPECT_EQ(texts(lines[1].submenu), (std::vector<std::string>{"Horizontally", "Vertically"}));
    EXPECT_EQ(texts(lines[2].submenu), (std::vector<std::string>{"Height", "Width", "Both"}));
    EXPECT_EQ(lines[2].submenu[0].arrange, quarn_desktop::tools::prepare::Arrange::SameHeight);
    for (const auto& group : {lines[0], lines[1], lines[2]})
      for (const auto& entry : group.submenu) EXPECT_EQ(entry.enabled, editable) << entry.text;
  }
}

TEST(BackgroundRenders, ScaleIsCappedAndKeyed) {
  quarn_render::inspect::model::PageInfo page;
  page.size = {600, 8000};
  // The longer side decides: 8000 points at scale 2 would be 16000 pixels, over the text cap,
  // which gives 4096 / 8000 = 0.512.
  EXPECT_FLOAT_EQ(canvas::background::capped_scale(2.0f, 16384, canvas::background::kTextCap, page), 4096.0f / 8000);
  // Here the limit passed in is lower than the cap, and the smaller of the two wins.
  EXPECT_FLOAT_EQ(canvas::background::capped_scale(2.0f, 1024, canvas::background::kMoveCap, page), 1024.0f / 8000);
  // 8000 × 0.25 = 2000 pixels fit, so the wanted scale comes back as it is; the caps only ever
  // lower it.
  EXPECT_FLOAT_EQ(canvas::background::capped_scale(0.25f, 16384, canvas::background::kMoveCap, page), 0.25f);
  // On a display of two pixels per point a small page is rendered at the
  // page cache's density, zoom × 4/3 × 2, not at the screen points' one.
  quarn_render::inspect::model::PageInfo small;
  // At 8/3 the longer side is about 1067 pixels, below both caps, so neither may change the scale.
  small.size = {300, 400};
  for (const std::uint32_t cap : {canvas::background::kTextCap, canvas::background::kMoveCap})
    EXPECT_FLOAT_EQ(canvas::background::capped_scale(canvas::page_render_scale(1.0f, 2.0f), 16384, cap, small),
                    8.0f / 3.0f);
  // The key is the scale times 1000 with the rest cut off, 1234.5 to 1234. A negative scale gives
  // 0 and does not wrap round to a huge unsigned number.
  EXPECT_EQ(canvas::background::scale_key(1.2345f), 1234u);
  EXPECT_EQ(canvas::background::scale_key(-1.0f), 0u);
}

// Follows one preview from request to texture, then a repeated request and a failed one. The order
// matters: the failure takes away the pool, so nothing can be rendered after it.
TEST(BackgroundRenders, ARequestIsAnsweredWithATexture) {
  weft_ui::tk::Context ctx;
  quarn_testkit::PdfBuilder b;
  b.add_page("1 0 0 rg 0 0 100 100 re f", 100, 200);
  canvas::background::PreviewRender render{"text-editor-background"};
  render.pool = RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {});

  canvas::background::request(render, 0, 0.5f);
  EXPECT_EQ(render.requested_key, 500u);
  // The inline pool has its answer ready at the first call, so no waiting loop is needed.
  ASSERT_EQ(canvas::background::receive(render, ctx), canvas::background::Received::Shown);
  ASSERT_TRUE(render.texture);
  const auto* pixels = ctx.texture_pixels(*render.texture);
  ASSERT_NE(pixels, nullptr);
  // The page of 100 x 200 points at scale 0.5.
  EXPECT_EQ(pixels->width, 50u);
  EXPECT_EQ(pixels->height, 100u);
  EXPECT_EQ(render.received_key, 500u);

  // The same key is not asked again.
  canvas::background::request(render, 0, 0.5f);
  // Waiting here means that there was no new answer to take, which shows that the repeated request
  // did not reach the pool.
  EXPECT_EQ(canvas::background::receive(render, ctx), canvas::background::Received::Waiting);

  // A failed render ends the preview: no pool, no texture, nothing asked.
  canvas::background::request(render, 9, 1.0f);
  // The document has one page, so page 9 can't be rendered. The new scale gives key 1000, which
  // differs from 500, so this request is not skipped as a repeat.
  EXPECT_EQ(canvas::background::receive(render, ctx), canvas::background::Received::Failed);
  EXPECT_FALSE(render.pool || render.texture);
  EXPECT_TRUE(render.failure);
}

// The hole is given in fractions of the page, widened outwards to whole device pixels.
TEST(ImageHole, LeavesOutThePictureBeingEdited) {
  quarn_render::inspect::DocInfo info;
  info.pages.resize(1);
  info.pages[0].bbox = {0, 0, 100, 200};
  info.pages[0].size = {100, 200};
  canvas::PageImage image;
  // The matrix takes the unit square to x 25..75 and y 50..150, the same box as bbox. On a page of
  // 100 x 200 that is 0.25 to 0.75 both ways.
  image.matrix.a = 50;
  image.matrix.d = 100;
  image.matrix.e = 25;
  image.matrix.f = 50;
  image.bbox = {25, 50, 75, 150};
  const std::vector<canvas::PageImage> images{image};
  const weft_ui::tk::Rect r = weft_ui::tk::Rect::from_min_max({0, 0}, {100, 200});
  // The picture is centred, so the same fractions hold at both turns, though the screen rectangle
  // swaps its sides at 90.
  for (std::uint16_t rotation : {0, 90}) {
    const weft_ui::tk::Rect screen =
        rotation ? weft_ui::tk::Rect::from_min_max({0, 0}, {200, 100}) : r;
    const auto xform = canvas::xform::PageXform::of(screen, info.pages[0], rotation);
    const auto hole = canvas::previews::image_hole(canvas::ImageSelection{0, 0, true}, 0, images, xform, info, 1.0f);
    ASSERT_TRUE(hole) << rotation;
    EXPECT_NEAR(hole->min.x, 0.25f, 1e-4) << rotation;
    EXPECT_NEAR(hole->min.y, 0.25f, 1e-4) << rotation;
    EXPECT_NEAR(hole->max.x, 0.75f, 1e-4) << rotation;
    EXPECT_NEAR(hole->max.y, 0.75f, 1e-4) << rotation;
  }
  const auto xform = canvas::xform::PageXform::of(r, info.pages[0], 0);
  // A picture off the pixel grid: the hole takes in every device pixel it
  // touches, at two device pixels a point (x 25.2..75.2 → 25..75.5).
  canvas::PageImage shifted = image;
  // Matrix and box are shifted together, so that both describe the same place.
  shifted.matrix.e = 25.2;
  shifted.bbox = {25.2, 50, 75.2, 150};
  const std::vector<canvas::PageImage> off_grid{shifted};
  const auto wide = canvas::previews::image_hole(canvas::ImageSelection{0, 0, true}, 0, off_grid, xform, info, 2.0f);
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->min.x, 0.25f, 1e-4);
  // The right edge is 75.2 × 2 = 150.4 device pixels, taken up to 151, which is 75.5 points. The
  // left edge, 50.4, goes down to 50.
  EXPECT_NEAR(wide->max.x, 0.755f, 1e-4);
  // Top and bottom fall on whole device pixels, 100 and 300, so they are not widened.
  EXPECT_NEAR(wide->min.y, 0.25f, 1e-4);
  EXPECT_NEAR(wide->max.y, 0.75f, 1e-4);
  // A plain selection, another page, or an index past the list: no hole.
  EXPECT_FALSE(canvas::previews::image_hole(canvas::ImageSelection{0, 0, false}, 0, images, xform, info, 1.0f));
  EXPECT_FALSE(canvas::previews::image_hole(canvas::ImageSelection{0, 0, true}, 1, images, xform, info, 1.0f));
  // The list holds one picture, so index 1 is the first one past its end.
  EXPECT_FALSE(canvas::previews::image_hole(canvas::ImageSelection{0, 1, true}, 0, images, xform, info, 1.0f));
}

}  // namespace QUARN_TEST_FILE
