/*
 * Checks the navigation rail, the whole-document text copy and the revealing of a file in the
 * system file manager. The rail's rules for typed text, fit and rotation are tested directly on a
 * bare view; focus, selection and clicks go through RailFrames, which keeps one UI context alive
 * across simulated frames. The copy tests hold a page read open with promises, so that a cancel or
 * a replacement falls at a known moment on the worker thread. The reveal tests hand a scripted
 * process runner to the code, so nothing is really launched and the command lines can be compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "quarn_desktop/chrome/rail.hpp"
#include "quarn_desktop/menus/reveal.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_desktop/tools/text_copy/copy_worker.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace chrome = quarn_desktop::chrome;
namespace cw = quarn_desktop::tools::text_copy::copy_worker;
namespace raster = quarn_render::raster;
using quarn_desktop::canvas::DocView;
using quarn_desktop::canvas::Fit;

// Eight pages labelled i–iv, then 1–4.
const std::vector<std::string> kLabels = {"i", "ii", "iii", "iv", "1", "2", "3", "4"};

// Sets just the id, the page count and the viewport; the rest keeps its defaults. Tests rely on
// those defaults: page 0, fit to width, single-page layout and a zoom that shows as 100%.
DocView eight_pages() {
  DocView view;
  view.doc = quarn_engine::doc_state::DocId{7};
  view.page_count = kLabels.size();
  view.viewport = tk::Rect::from_min_size({0, 0}, {800, 600});
  return view;
}

// ---- The page field and count ----

TEST(RailPageField, ALabelTypedInAnyCaseGoesToItsPage) {
  DocView view = eight_pages();
  EXPECT_TRUE(chrome::enter_page_text(view, "IV", kLabels));
  // "IV" matches the label "iv" at index 3, and the field is rewritten in the label's own
  // spelling.
  EXPECT_EQ(view.current_page, 3u);
  EXPECT_EQ(view.page_input, "iv");
  EXPECT_EQ(chrome::page_count_text(view, kLabels), "iv/8");
  // Labels come before numbers: "3" is the page labelled 3.
  EXPECT_TRUE(chrome::enter_page_text(view, "3", kLabels));
  // The label "3" sits at index 6, whereas the third page by position would be index 2.
  EXPECT_EQ(view.current_page, 6u);
  EXPECT_EQ(chrome::page_count_text(view, kLabels), "3/8");
}

TEST(RailPageField, RefusedTextsLeaveThePageAndRestoreTheField) {
  for (const char* typed : {"0", "+", "-2", "9", "v", ""}) {
    DocView view = eight_pages();
    // Starting on page index 1 makes the restored text "ii", which differs from what the first
    // page would show.
    view.current_page = 1;
    view.page_input = typed;
    EXPECT_FALSE(chrome::enter_page_text(view, typed, kLabels)) << typed;
    EXPECT_EQ(view.current_page, 1u) << typed;
    EXPECT_EQ(view.page_input, "ii") << typed;
  }
}

TEST(RailPageCount, LabelsThatAreTheNumbersShowTheCountAlone) {
  DocView view = eight_pages();
  // On index 2 a label display would read "3/8". Labels equal to the page numbers add nothing, so
  // just the total is shown, and a document without labels gets the same.
  view.current_page = 2;
  const std::vector<std::string> numbers = {"1", "2", "3", "4", "5", "6", "7", "8"};
  EXPECT_EQ(chrome::page_count_text(view, numbers), "8");
  EXPECT_EQ(chrome::page_count_text(view, {}), "8");
}

// ---- The zoom field ----

TEST(RailZoomField, TypedPercentagesZoomAndRefusalsChangeNothing) {
  struct Case {
    const char* typed;
    std::optional<float> zoom;
  };
  // Percentages are divided by 100 and then held to a range: 10000 would be 100.0 and is cut to
  // 64, 1 would be 0.01 and is raised to 0.08. Cases with no zoom must be refused.
  const Case cases[] = {{"150 %", 1.5f}, {"150%%", 1.5f}, {"150", 1.5f}, {"10000", 64.0f}, {"1", 0.08f},
                        {"0", {}},       {"-20", {}},     {"abc", {}},   {"", {}},         {"%", {}}};
  for (const Case& c : cases) {
    DocView view = eight_pages();
    // No accepted case yields 1.25, so an unchanged zoom can be told from an entered one.
    view.zoom = 1.25f;
    EXPECT_EQ(chrome::enter_zoom_text(view, c.typed), c.zoom.has_value()) << c.typed;
    EXPECT_FLOAT_EQ(view.zoom, c.zoom.value_or(1.25f)) << c.typed;
    // An accepted zoom also switches the fit off; a refusal must leave the fit to width in place.
    EXPECT_EQ(view.fit, c.zoom ? Fit::None : Fit::Width) << c.typed;
  }
  DocView view = eight_pages();
  view.zoom = 1.25f;
  EXPECT_EQ(chrome::zoom_field_text(view), "125%");
}

// ---- The fields in frames ----

struct RailFrames {
  // Focus, text edit state and open popups live in this context, so it has to be the same one for
  // all frames of a test.
  tk::Context ctx;
  double time = 0;
  DocView view = eight_pages();
  bool right = true;
  // Written by the rail when a menu entry is chosen. It is not reset between frames, so a test
  // reads what was left by the latest choice.
  std::optional<std::string> command;

  // Runs one complete frame: the events go in, the rail is drawn once against the view, and the
  // frame is closed, after which the access tree can be read.
  void run(std::vector<tk::Event> events = {}) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1000, 700});
    // Time moves on by a sixtieth of a second before each frame, so no two frames share a time.
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    std::vector<quarn_desktop::canvas::PageInfo> pages(kLabels.size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i].label = kLabels[i];
    chrome::RailDocument doc;
    doc.pages = pages;
    doc.page_count = kLabels.size();
    chrome::right_rail(ui, view, quarn_desktop::theme::Tokens::light(), doc, right, command);
    ctx.end_frame();
  }
  // Replaces a field's text as a user would. Focus is requested and given two frames to settle
  // before typing, and Enter gets a frame of its own so that it acts on text already in the field.
  // The last frame lets the result show.
  void type_and_enter(tk::Id field, const std::string& text) {
    ctx.request_focus(field);
    run();
    run();
    // Ctrl+A comes before the text in the same frame, so the typed text replaces the old content
    // instead of being added to it.
    run({tk::event::Key{tk::Key::A, true, false, tk::Modifiers::CTRL()}, tk::event::Text{text}});
    run({tk::event::Key{tk::Key::Enter}});
    run();
  }
};

TEST(RailFields, EnterInThePageFieldJumpsAndLeavingWithoutEnterDoesNot) {
  RailFrames frames;
  frames.run();
  frames.type_and_enter(DocView::page_input_id(frames.view.doc), "IV");
  EXPECT_EQ(frames.view.current_page, 3u);
  EXPECT_EQ(frames.view.page_input, "iv");

  // Typed, then the focus goes elsewhere: nothing happens.
  const tk::Id field = DocView::page_input_id(frames.view.doc);
  frames.ctx.request_focus(field);
  frames.run();
  frames.run({tk::event::Key{tk::Key::A, true, false, tk::Modifiers::CTRL()}, tk::event::Text{"2"}});
  // Focus is given up with no Enter sent. The page must stay at index 3 and the typed "2" must
  // give way to the label "iv".
  frames.ctx.surrender_focus(field);
  frames.run();
  frames.run();
  EXPECT_EQ(frames.view.current_page, 3u);
  EXPECT_EQ(frames.view.page_input, "iv");
}

// Panning the pages drops a page number being typed: Enter afterwards goes
// nowhere and the field shows the current page again.
TEST(RailFields, AnAbandonedPageFieldShowsTheCurrentPageAndEntersNothing) {
  RailFrames frames;
  frames.run();
  const tk::Id field = DocView::page_input_id(frames.view.doc);
  frames.ctx.request_focus(field);
  frames.run();
  frames.run({tk::event::Key{tk::Key::A, true, false, tk::Modifiers::CTRL()}, tk::event::Text{"5"}});
  // Called between frames, after the "5" has reached the field and before Enter arrives, so the
  // Enter frame already finds the entry dropped.
  chrome::abandon_page_field(frames.ctx, frames.view.doc);
  frames.run({tk::event::Key{tk::Key::Enter}});
  frames.run();
  EXPECT_FALSE(frames.ctx.has_focus(field));
  EXPECT_EQ(frames.view.current_page, 0u);
  EXPECT_EQ(frames.view.page_input, "i");
}

TEST(RailFields, EnterInTheZoomFieldZooms) {
  RailFrames frames;
  frames.run();
  frames.type_and_enter(tk::Id::from("quarn-rail-zoom-field"), "150 %");
  EXPECT_FLOAT_EQ(frames.view.zoom, 1.5f);
}

// The zoom field selects its whole text when it takes the keyboard; the
// page field only when the page-field command asked for it.
TEST(RailFields, WhatIsSelectedWhenAFieldTakesTheKeyboard) {
  // Reads the selection as an ordered pair of its lower and upper ends; a field with no stored
  // edit state reads as the empty range 0 to 0.
  auto selection = [](RailFrames& f, tk::Id field) {
    const auto st = tk::TextEditState::load(f.ctx, field);
    return st ? std::pair{st->cursor.min(), st->cursor.max()} : std::pair<std::size_t, std::size_t>{0, 0};
  };
  RailFrames frames;
  frames.run();
  const tk::Id zoom = tk::Id::from("quarn-rail-zoom-field");
  frames.ctx.request_focus(zoom);
  frames.run();
  frames.run();
  // The default zoom shows as "100%", four characters, so a full selection runs from 0 to 4.
  EXPECT_EQ(selection(frames, zoom), (std::pair<std::size_t, std::size_t>{0, 4})) << "\"100%\" selected";

  const tk::Id page = DocView::page_input_id(frames.view.doc);
  frames.ctx.request_focus(page);
  frames.run();
  frames.run();
  // Equal ends mean a bare caret; where the caret stands is left open.
  EXPECT_EQ(selection(frames, page).first, selection(frames, page).second) << "no selection of its own";
  // The field has to lose the focus first, or the next request would not count as taking the
  // keyboard anew.
  frames.ctx.surrender_focus(page);
  frames.run();
  // The wish to select is recorded before the focus is requested, so it is waiting when the field
  // takes the keyboard. On the first page the field holds "i", giving the range 0 to 1.
  chrome::select_page_field(frames.ctx, frames.view.doc);
  frames.ctx.request_focus(page);
  frames.run();
  frames.run();
  EXPECT_EQ(selection(frames, page), (std::pair<std::size_t, std::size_t>{0, frames.view.page_input.size()}));
}

// The node labelled `label` in the last frame's access tree.
const tk::AccessNode* node_labelled(const tk::Context& ctx, std::string_view label) {
  // The label must match exactly and the first match wins. Null means no such node, so callers
  // check before reading its bounds.
  for (const auto& node : ctx.access().nodes())
    if (node.label == label) return &node;
  return nullptr;
}

// Move, press and release go into separate frames, so the widget sees the pointer arrive before
// the button goes down, and the press before the release.
void click(RailFrames& frames, tk::Vec2 at) {
  frames.run({tk::event::PointerMoved{at}});
  frames.run({tk::event::PointerButton{at, tk::PointerButton::Primary, true}});
  frames.run({tk::event::PointerButton{at, tk::PointerButton::Primary, false}});
}

TEST(RailDisplayMenu, AnEntryLeavesItsCommandAndTheCoverEntryIsGreyedOnSinglePages) {
  struct Case {
    const char* entry;
    std::optional<std::string> command;
  };
  const Case cases[] = {{"Two-page view", "view.layout.two_up"},
                        {"Hide text layer", "view.hide_text"},
                        {"Show cover page in two-page view", std::nullopt}};
  for (const Case& c : cases) {
    // A fresh set of frames for each entry, so a command or open menu from the previous case can't
    // affect this one.
    RailFrames frames;
    frames.run();
    // The menu is opened by its id rather than by a click, and two frames pass before its entries
    // are looked up in the access tree.
    frames.ctx.open_popup(tk::Id::from("quarn-rail-page-display-menu"));
    frames.run();
    frames.run();
    const tk::AccessNode* entry = node_labelled(frames.ctx, c.entry);
    ASSERT_NE(entry, nullptr) << c.entry;
    click(frames, entry->bounds.center());
    // The cover entry is present in the tree but disabled in single-page layout, so clicking it
    // must leave no command behind.
    EXPECT_EQ(frames.command, c.command) << c.entry;
    EXPECT_EQ(frames.view.layout, quarn_desktop::canvas::PageLayout::Single) << "the menu never acts itself";
  }
}

TEST(RailDock, TheDockButtonFlipsTheSide) {
  // Through the access tree: the button named for the other edge.
  RailFrames frames;
  // RailFrames starts with the rail on the right, so the button has to offer the left.
  frames.run();
  bool found = false;
  for (const auto& node : frames.ctx.access().nodes())
    if (node.description == "Dock navigation rail on Left") found = true;
  EXPECT_TRUE(found);
}

// ---- Zoom buttons ----

// The two zoom buttons stand side by side, each half the rail wide, and a
// click on either reaches its own step.
TEST(RailZoomButtons, SideBySideAndEachClickable) {
  RailFrames frames;
  frames.run();
  frames.run();
  // Matches by prefix, because the label goes on after the opening bracket with text this test
  // doesn't fix.
  const auto starting = [&](std::string_view text) -> const tk::AccessNode* {
    for (const auto& node : frames.ctx.access().nodes())
      if (node.label.starts_with(text)) return &node;
    return nullptr;
  };
  const tk::AccessNode* out = starting("Zoom out (");
  const tk::AccessNode* in = starting("Zoom in (");
  ASSERT_TRUE(out && in);
  EXPECT_FLOAT_EQ(out->bounds.width(), in->bounds.width());
  EXPECT_FLOAT_EQ(out->bounds.min.y, in->bounds.min.y);
  // Half a unit of slack allows for rounding where the two buttons meet.
  EXPECT_LE(out->bounds.max.x, in->bounds.min.x + 0.5f) << "zoom out stands left of zoom in";
  const float before = frames.view.zoom;
  click(frames, out->bounds.center());
  EXPECT_LT(frames.view.zoom, before);
  const float smaller = frames.view.zoom;
  // Zooming in is compared with the value just reached by zooming out, so the test doesn't depend
  // on the size of a step or on returning exactly to the start.
  click(frames, in->bounds.center());
  EXPECT_GT(frames.view.zoom, smaller);
}

// ---- Fit and rotation ----

TEST(RailView, FitTogglesAndRotationTurnTheViewAndReturnToThePageTop) {
  DocView view = eight_pages();
  // A page other than the first shows that the scroll target follows the current page.
  view.current_page = 5;
  chrome::toggle_fit(view);
  EXPECT_EQ(view.fit, Fit::Page);
  ASSERT_TRUE(view.scroll_to);
  EXPECT_EQ(view.scroll_to->page, 5u);
  chrome::toggle_fit(view);
  EXPECT_EQ(view.fit, Fit::Width);
  // A quarter turn from 270 would give 360, which must wrap to 0.
  view.rotation = 270;
  chrome::rotate_view(view);
  EXPECT_EQ(view.rotation, 0);
  // Changing the fit or the rotation is not a jump, so it must leave nothing to go back to.
  EXPECT_TRUE(view.back_history.empty());
}

// ---- The document copy ----

std::optional<std::filesystem::path> geotopo() {
  // Picks the file by its name's prefix. Callers skip their test when the corpus doesn't hold it.
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("009-")) return f.path;
  return std::nullopt;
}

// Polls until a result arrives, with no time limit, so it fits only a copy that is expected to
// finish. It returns the text alone and drops the list of unreadable pages.
std::string wait_for(cw::Copier& copier) {
  for (;;) {
    if (auto copied = copier.take()) return copied->text;
    std::this_thread::yield();
  }
}

// The text command's reading of every page.
raster::RenderConfig text_config() {
  // The expected text and the copy under test are both read with this configuration, so a
  // difference between them can't come from the settings.
  raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<raster::LayerChoice>>();
  return config;
}

// Every page read as the text command reads it, the non-empty ones joined
// by one line feed; and the number of pages.
std::pair<std::string, std::size_t> text_command_pages(const raster::SharedBytes& bytes) {
  // The page count isn't known beforehand: pages are read from 0 upwards until one reports an
  // error, and that index is the count. Texts "a", "" and "b" give "a", a line feed and "b", with
  // a count of 3.
  raster::PageRenderer renderer(bytes, text_config());
  std::string expected;
  std::size_t pages = 0;
  for (;; ++pages) {
    raster::RenderRequest r;
    r.page = pages;
    r.kind = raster::RequestKind::Text;
    r.scale = 1.0f;
    auto page = renderer.render(r);
    if (page.error) break;
    std::string text = page.text ? page.text->text_of(0, page.text->glyphs.size()) : std::string();
    // An empty page still counts as a page, since the loop step runs, but it adds neither text nor
    // a separator.
    if (text.empty()) continue;
    if (!expected.empty()) expected += '\n';
    expected += text;
  }
  return {expected, pages};
}

TEST(DocumentCopy, TheWholeDocumentIsThePagesTextsJoinedByOneLineFeed) {
  auto file = geotopo();
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  auto bytes = std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(*file));
  const auto [expected, pages] = text_command_pages(bytes);
  // With a single page, the joining line feed would go untested.
  ASSERT_GT(pages, 1u);
  ASSERT_FALSE(expected.empty());
  raster::PageRenderer renderer(bytes, text_config());

  // Half the pages as the view already holds them, the others read now.
  DocView view;
  view.page_count = pages;
  // Even pages go into the view's cache and odd ones stay unread, so cached and freshly read pages
  // must interleave in page order.
  for (std::size_t p = 0; p < pages; p += 2) {
    raster::RenderRequest r;
    r.page = p;
    r.kind = raster::RequestKind::Text;
    r.scale = 1.0f;
    if (auto page = renderer.render(r); page.text) view.cache.page_text[p] = page.text;
  }
  cw::Copier copier;
  quarn_engine::page_text::Store store;
  // The marks record which pages the view already holds; the reader supplies the others from the
  // same bytes and configuration.
  copier.start(cw::page_marks(view), cw::page_reader(store.reader(bytes, text_config(), pages)), nullptr, {});
  EXPECT_EQ(wait_for(copier), expected);
  // Taking the result ends the job, so the copier must report itself idle straight afterwards.
  EXPECT_FALSE(copier.running());
}

TEST(DocumentCopy, PagesWhoseTextCannotBeReadAreNamedNotCopiedAsEmpty) {
  // Bytes no page can be read from, behind a page already held as text.
  auto bytes = std::make_shared<const quarn_cos::Contents>(raster::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'P', 'D', 'F'});
  quarn_engine::page_text::Store store;
  cw::Copier copier;
  // Page 0 carries its text and needs no reading. Pages 1 and 2 go to the reader and fail, so they
  // are listed by zero-based index and add no line feeds to "held".
  copier.start({cw::PageText{cw::PageText::Extracted{std::make_shared<const std::string>("held")}},
                cw::PageText{cw::PageText::Unread{}}, cw::PageText{cw::PageText::Unread{}}},
               cw::page_reader(store.reader(bytes, text_config(), 3)), nullptr, {});
  std::optional<cw::CopiedText> copied;
  while (!(copied = copier.take())) std::this_thread::yield();
  EXPECT_EQ(copied->text, "held");
  EXPECT_EQ(copied->unreadable, (std::vector<std::size_t>{1, 2}));
}

TEST(DocumentCopy, ASecondCopyOrDroppingTheCopierCancelsTheOneUnderWay) {
  // A copy of two unread pages whose first read waits for the test; the
  // pages it read are counted after its thread has ended.
  struct Held {
    // Shared with the reader, which runs on the worker thread, hence the atomic counter.
    std::shared_ptr<std::atomic<int>> pages = std::make_shared<std::atomic<int>>(0);
    std::promise<void> go;
    // Expires when the last copy of the reader has been destroyed, which tells the test that the
    // worker has finished with it.
    std::weak_ptr<void> alive;
  };
  auto held_pages = [] {
    return std::vector<cw::PageText>{cw::PageText{cw::PageText::Unread{}}, cw::PageText{cw::PageText::Unread{}}};
  };
  auto held_reader = [](Held& held, std::shared_ptr<std::promise<void>> entered) -> cw::ExtractPage {
    // After this function returns, just the reader and its copies own the token. Storing a strong
    // reference elsewhere would keep it from expiring and leave the wait below spinning forever.
    auto token = std::make_shared<int>(0);
    held.alive = token;
    // A shared future can be copied along with the closure, which a plain future can't. The
    // promise hands out its future once, so each Held serves one reader.
    return [pages = held.pages, entered, release = held.go.get_future().share(),
            token](std::size_t) -> std::expected<cw::ReadPage, std::string> {
      // The old value is 0 for the first read alone, so that one signals and blocks while later
      // reads return at once. Signalling the promise a second time would throw.
      if ((*pages)++ == 0) {
        entered->set_value();
        release.wait();
      }
      return cw::ReadPage("held");
    };
  };
  // Returns once the worker is inside its first read, so whatever the test does next surely falls
  // during that read.
  auto start_held = [&](cw::Copier& copier, Held& held) {
    auto entered = std::make_shared<std::promise<void>>();
    copier.start(held_pages(), held_reader(held, entered), nullptr, {});
    entered->get_future().wait();
  };
  // The count is loaded after the reader is gone, when no further read can raise it.
  auto ended = [](const Held& held) {
    while (!held.alive.expired()) std::this_thread::yield();
    return held.pages->load();
  };

  Held first;
  cw::Copier copier;
  start_held(copier, first);
  // The replacement's single page already has its text, so it needs no reader and can finish while
  // the first copy is still blocked.
  copier.start({cw::PageText{cw::PageText::Extracted{std::make_shared<const std::string>("second")}}}, {},
               nullptr, {});
  // Released only after the replacement has started; released sooner, the first copy could go on
  // to its second page before being cancelled. A count of 1 shows that page was never read.
  first.go.set_value();
  EXPECT_EQ(wait_for(copier), "second");
  EXPECT_EQ(ended(first), 1);

  Held dropped;
  {
    // The copier goes out of scope while its read is still blocked. Its destructor must therefore
    // cancel without waiting for the worker, or the release after this block would never be
    // reached.
    cw::Copier gone;
    start_held(gone, dropped);
  }
  dropped.go.set_value();
  EXPECT_EQ(ended(dropped), 1);

  // The job itself, let go of or replaced without the copier's help.
  for (bool replaced : {false, true}) {
    Held bare;
    auto entered = std::make_shared<std::promise<void>>();
    {
      // Uses the job directly: leaving the block destroys it, and assigning a new job over it
      // replaces it. Either must cancel the held copy before the release below.
      auto job = quarn_desktop::DocumentCopy::start(held_pages(), held_reader(bare, entered), nullptr, {});
      entered->get_future().wait();
      if (replaced)
        job = quarn_desktop::DocumentCopy::start(
            {cw::PageText{cw::PageText::Extracted{std::make_shared<const std::string>("next")}}}, {}, nullptr, {});
    }
    bare.go.set_value();
    EXPECT_EQ(ended(bare), 1) << (replaced ? "replaced" : "dropped");
  }
}

// The worker looks at the cancel flag only before each page: a cancel
// while the last page is being read still sends the finished text, one
// while an earlier page is read stops the copy before the next, unsent.
TEST(DocumentCopy, ACancelTakesEffectOnlyBeforeThePageAfterIt) {
  struct Case {
    std::size_t pages;
    std::optional<std::string> sent;
  };
  // With one page no check follows the read, so "held" is sent. With two or three, the check
  // before the second page sees the flag and nothing is sent. The reader runs once in each case.
  for (const Case& c : {Case{1, "held"}, Case{2, std::nullopt}, Case{3, std::nullopt}}) {
    // The first page's read waits until the flag has been set.
    auto entered = std::make_shared<std::promise<void>>();
    std::promise<void> go;
    auto reads = std::make_shared<std::atomic<int>>(0);
    cw::ExtractPage reader = [entered, release = go.get_future().share(),
                              reads](std::size_t) -> std::expected<cw::ReadPage, std::string> {
      if ((*reads)++ == 0) {
        entered->set_value();
        release.wait();
      }
      return cw::ReadPage("held");
    };
    auto job = quarn_desktop::DocumentCopy::start(
        std::vector<cw::PageText>(c.pages, cw::PageText{cw::PageText::Unread{}}), reader, nullptr, {});
    entered->get_future().wait();
    // Set after the read has begun and before it is released, so the cancel lands in the middle of
    // the first page.
    job.cancel->store(true);
    go.set_value();
    quarn_platform::channel::RecvError why = quarn_platform::channel::RecvError::Empty;
    std::optional<cw::CopiedText> got;
    // Empty means nothing has arrived yet, so polling goes on. A value or any other error ends it,
    // which is how a copy that ends unsent is noticed.
    while (!(got = job.receiver.try_recv(why)) && why == quarn_platform::channel::RecvError::Empty)
      std::this_thread::yield();
    EXPECT_EQ(got ? std::optional<std::string>(got->text) : std::nullopt, c.sent) << c.pages << " pages";
    EXPECT_EQ(reads->load(), 1) << c.pages << " pages";
  }
}

TEST(DocumentCopy, SelectAllThenCopyInTheAppPutsTheWholeTextOnTheClipboard) {
  auto file = geotopo();
  if (!file) GTEST_SKIP() << "corpus file 009 not present";
  const auto [expected, pages] =
      text_command_pages(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(*file)));
  app_test::TempDir dir;
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {file->string()};
  // Settings and recovery data go to a temporary folder, which is declared before the app and so
  // outlives it.
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));
  app_test::Frames frames;
  // Frames until the open has come back from its worker (bounded, so a
  // broken open fails rather than hangs).
  for (int i = 0; i < 60000 && (!app->docs.pending.empty() || app->view_state.views.empty()); ++i) {
    frames.run(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(app->view_state.views.size(), 1u);
  ASSERT_EQ(app->view_state.views[0].page_count, pages);
  frames.run(*app);
  // Select all over a continuous view of many pages selects every page.
  app->view_state.views[0].selection.all_pages_selected = true;
  // The command starts the copy, and the text arrives in a later frame, so frames are run until
  // one carries it. The loop has the same bound as the one for opening.
  app->run_command("edit.copy");
  std::optional<std::string> copied;
  for (int i = 0; i < 60000 && !copied; ++i) {
    frames.run(*app);
    copied = frames.last.copied_text;
    if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, expected);
  app->shutdown();
}

// ---- Revealing a file ----

struct FakeRunner : quarn_platform::process::Runner {
  // The exit status for each call. A negative status, or a call past the end of the list, stands
  // for a tool that couldn't be started.
  std::vector<int> statuses;  // per call, in order
  std::vector<std::vector<std::string>> calls;
  std::expected<quarn_platform::process::ToolOutput, std::string> run(
      const quarn_platform::process::ToolRun& run) override {
    // Recorded before the outcome is decided, so failed starts are counted too.
    calls.push_back(run.argv);
    const std::size_t k = calls.size() - 1;
    if (k >= statuses.size() || statuses[k] < 0) return std::unexpected(std::string("couldn't start"));
    return quarn_platform::process::ToolOutput{statuses[k], {}, false};
  }
};

TEST(Reveal, TheBusCallFirstThenTheFolderAndAFailureWhenNeitherWorks) {
  namespace tc = quarn_desktop::menus::tab_context;
  // Covers a space, a two-byte UTF-8 letter and a double quote. In the URI they become %20, %C3%A9
  // and %22, while the slashes stay as they are.
  const std::string path = "/tmp/a b/\xC3\xA9\"x.pdf";
  const std::string shown = "['file:///tmp/a%20b/%C3%A9%22x.pdf']";
  const std::string folder = "file:///tmp/a%20b";
  {
    FakeRunner runner;
    runner.statuses = {0};
    EXPECT_TRUE(tc::reveal_via(path, runner));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].front(), "gdbus");
    EXPECT_EQ(runner.calls[0].at(9), shown);
  }
  // A bus tool that exits with an error and one that can't be started must both lead to the folder
  // opener, which gets the parent folder rather than the file.
  for (int bus : {1, -1}) {
    FakeRunner runner;
    runner.statuses = {bus, 0};
    EXPECT_TRUE(tc::reveal_via(path, runner));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[1], (std::vector<std::string>{"xdg-open", folder}));
  }
  {
    FakeRunner runner;
    // Both tools start but exit with a non-zero status, so the result is the message meant for the
    // user.
    runner.statuses = {1, 4};
    auto r = tc::reveal_via(path, runner);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not reveal the file in the system file manager");
  }
  // A relative path and the bare root are refused before any tool is run.
  for (const char* bad : {"relative.pdf", "/"}) {
    FakeRunner runner;
    EXPECT_FALSE(tc::reveal_via(bad, runner)) << bad;
    EXPECT_TRUE(runner.calls.empty()) << bad;
  }
}

// No path selects nothing: the file manager opens at the home folder, by
// the bus and else by the folder opener; with no home folder to open it
// fails without starting anything.
TEST(Reveal, AnEmptyPathOpensTheFileManagerAtHome) {
  namespace tc = quarn_desktop::menus::tab_context;
  quarn_testkit::Env env;
  // The space must be escaped and the trailing slash kept in the folder's URI.
  env.set("HOME", "/tmp/h me/");
  for (int bus : {0, 1}) {
    FakeRunner runner;
    // The second status is used only when the bus call fails; a successful one must be the sole
    // call.
    runner.statuses = {bus, 0};
    EXPECT_TRUE(tc::reveal_via("", runner));
    ASSERT_EQ(runner.calls.size(), bus == 0 ? 1u : 2u);
    // With no file to select, the bus method is the one that opens folders.
    EXPECT_EQ(runner.calls[0].at(8), "org.freedesktop.FileManager1.ShowFolders");
    EXPECT_EQ(runner.calls[0].at(9), "['file:///tmp/h%20me/']");
    if (bus != 0) {
      EXPECT_EQ(runner.calls[1], (std::vector<std::string>{"xdg-open", "file:///tmp/h%20me/"}));
    }
  }
  {
    FakeRunner runner;
    runner.statuses = {1, 1};
    auto r = tc::reveal_via("", runner);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Could not reveal the file in the system file manager");
  }
  // A missing home and a relative one are both treated as having no folder to open.
  for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>("h")}) {
    env.set("HOME", home);
    FakeRunner runner;
    EXPECT_FALSE(tc::reveal_via("", runner));
    EXPECT_TRUE(runner.calls.empty());
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
