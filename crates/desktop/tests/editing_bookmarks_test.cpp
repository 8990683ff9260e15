// Bookmark actions on the active document: the moves they ask for, where a
// new bookmark points, and the actions carried out through the session,
// read back from the document's bytes by qpdf.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"
#include "quarn_desktop/editing/bookmarks.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace qd = quarn_desktop;
namespace bm = quarn_desktop::editing::bookmarks;
namespace act = bm::action;
using quarn_render::inspect::model::PageInfo;
using weft_ui::tk::Rect;

std::vector<std::uint8_t> pages_pdf(int pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  for (int i = 0; i < pages; ++i)
    b.add_page("BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + " heading) Tj ET\n");
  return b.build();
}

PageInfo letter() {
  PageInfo p;
  p.bbox = {0, 0, 612, 792};
  p.size = {612, 792};
  return p;
}

// One bookmark as qpdf reads it from the bytes: its title, its 1-based page
// (0 without one) and its children.
struct Mark {
  std::string title;
  int page = 0;
  std::vector<Mark> kids;
  bool operator==(const Mark&) const = default;
};
void PrintTo(const Mark& m, std::ostream* os) {
  *os << m.title << "@" << m.page << "[";
  for (const auto& k : m.kids) PrintTo(k, os), *os << " ";
  *os << "]";
}

std::vector<Mark> marks_of(const nlohmann::json& list) {
  std::vector<Mark> out;
  for (const auto& item : list) {
    Mark m;
    m.title = item.value("title", "");
    const auto& page = item["destpageposfrom1"];
    m.page = page.is_number() ? page.get<int>() : 0;
    m.kids = marks_of(item["kids"]);
    out.push_back(std::move(m));
  }
  return out;
}

// The outline of the bytes as qpdf lists it.
std::vector<Mark> outline_of(std::span<const std::uint8_t> bytes) {
  app_test::TempDir dir;
  const auto file = dir.write("doc.pdf", bytes);
  quarn_platform::process::ToolRun run;
  run.argv = {"qpdf", "--json", "--json-key=outlines", file.string()};
  run.capture = true;
  run.max_output = 1 << 22;
  auto out = quarn_platform::process::system_runner()->run(run);
  EXPECT_TRUE(out && out->status == 0) << (out ? "qpdf failed" : out.error());
  if (!out || out->status != 0) return {};
  return marks_of(nlohmann::json::parse(std::string(out->out.begin(), out->out.end()))["outlines"]);
}

// ---- The moves ----

TEST(BookmarkMoves, EachMoveAsksForItsParentAndPosition) {
  constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
  struct Case {
    bm::BookmarkAction action;
    bm::Path parent;
    std::size_t position;
  };
  const Case cases[] = {
      {act::MoveUp{{2, 0}}, {2}, 0},     // already first: its present place
      {act::MoveUp{{3}}, {}, 2},
      {act::MoveDown{{1}}, {}, 2},
      {act::Indent{{0, 3}}, {0, 2}, kEnd},  // last child of the previous sibling
      {act::Outdent{{0, 3}}, {}, 1},        // right after its former parent
      {act::Outdent{{2, 1, 0}}, {2}, 2},
  };
  for (const Case& c : cases) {
    auto move = bm::move_for(c.action);
    ASSERT_TRUE(move) << c.action.index();
    EXPECT_EQ(move->new_parent, c.parent) << c.action.index();
    EXPECT_EQ(move->position, c.position) << c.action.index();
  }
  // An outdent at the top level, an empty path and other actions ask for
  // no move.
  EXPECT_FALSE(bm::move_for(act::Outdent{{3}}));
  EXPECT_FALSE(bm::move_for(act::MoveUp{{}}));
  EXPECT_FALSE(bm::move_for(act::Delete{{1}}));
}

// ---- Where a new bookmark points ----

// The box spans x 80 to 300 and y 90 to 120 (down from the top); the corner
// shown top-left turns with the view.
TEST(BookmarkDestination, TheSelectionsCornerShownTopLeft) {
  const std::vector<qd::canvas::selection::TextRect> rects = {{100, 90, 300, 104}, {80, 106, 200, 120}};
  struct Case {
    std::uint16_t rotation;
    double left, top;
  } cases[] = {{0, 80, 792 - 90}, {90, 80, 792 - 120}, {180, 300, 792 - 120}, {270, 300, 792 - 90}};
  for (const Case& c : cases) {
    auto d = bm::selection_destination(4, rects, c.rotation, letter());
    ASSERT_TRUE(d) << c.rotation;
    EXPECT_EQ(d->page, 4u);
    EXPECT_NEAR(*d->left, c.left, 1e-3) << c.rotation;
    EXPECT_NEAR(*d->top, c.top, 1e-3) << c.rotation;
  }
  EXPECT_FALSE(bm::selection_destination(0, {}, 0, letter()));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(bm::selection_destination(0, {{nan, 1, 2, 3}}, 0, letter()));
}

TEST(BookmarkDestination, TheTopOfTheViewPicksThePageAndItsShareAboveTheEdge) {
  // Pages 2, 3 and 4 laid out 800 points high with 10-point gaps.
  const std::vector<qd::canvas::PageFrameRect> frames = {
      {2, Rect::from_min_max({0, 0}, {612, 800})},
      {3, Rect::from_min_max({0, 810}, {612, 1610})},
      {4, Rect::from_min_max({0, 1620}, {612, 2420})},
  };
  const std::vector<PageInfo> pages(5, letter());
  struct Case {
    float top;
    std::size_t page;
    float shown_top;  // the destination's top in user space
  };
  const Case cases[] = {
      {400, 2, 792 - 0.5f * 792},  // half of page 2 above the edge
      {805, 3, 792},               // in the gap: the top of page 3
      {799.5f, 3, 792},            // less than a pixel of page 2 left
      {0, 2, 792},
  };
  for (const Case& c : cases) {
    auto d = bm::top_of_view_destination(frames, c.top, 1.0f, 0, pages);
    ASSERT_TRUE(d) << c.top;
    EXPECT_EQ(d->page, c.page) << c.top;
    EXPECT_FALSE(d->left) << c.top;
    ASSERT_TRUE(d->top) << c.top;
    EXPECT_NEAR(*d->top, c.shown_top, 0.5) << c.top;
  }
  // Turned a quarter, the edge's share runs along the page's width.
  auto turned = bm::top_of_view_destination(frames, 400, 1.0f, 90, pages);
  ASSERT_TRUE(turned);
  EXPECT_TRUE(turned->left);
  // Below every page, or on a page the document does not have: nothing.
  EXPECT_FALSE(bm::top_of_view_destination(frames, 3000, 1.0f, 0, pages));
  EXPECT_FALSE(bm::top_of_view_destination(frames, 400, 1.0f, 0, std::vector<PageInfo>(2, letter())));
}

// ---- Through the session ----

struct Bookmarks : testing::Test {
  std::unique_ptr<qd::QuarnApp> app = qd::QuarnApp::create();

  qd::DocId open(const std::vector<std::uint8_t>& bytes, const std::string& name = "a.pdf") {
    auto id = qd::open::open_bytes_with_focus(app->docs, name, std::nullopt, bytes, true);
    EXPECT_TRUE(id) << (id ? "" : id.error());
    return id.value_or(qd::DocId{});
  }
  std::vector<Mark> outline(qd::DocId doc) { return outline_of(*app->docs.session.get(doc)->current_bytes()); }
  std::string toast() const { return app->docs.notices.toast ? app->docs.notices.toast->text : std::string(); }
  void select(std::size_t tab) { app->docs.active = tab; }
};

TEST_F(Bookmarks, AddAppendsAnUntitledBookmarkAndStartsRenamingIt) {
  const qd::DocId doc = open(pages_pdf(3));
  app->view_state.views[0].current_page = 1;
  app->parts().bookmark_actions().act(act::Add{});
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"Untitled", 2, {}}}));
  ASSERT_TRUE(app->parts().bookmark_actions().state.renaming);
  EXPECT_EQ(*app->parts().bookmark_actions().state.renaming, (bm::Renaming{{0}, "Untitled"}));
  EXPECT_EQ(app->tools.right_panel, qd::state::RightPanel::Bookmarks);

  // The command adds after the last top-level bookmark; the inline title
  // field's text renames it.
  app->view_state.views[0].current_page = 2;
  EXPECT_TRUE(app->execute("bookmark.add"));
  EXPECT_EQ(app->parts().bookmark_actions().state.renaming->path, (bm::Path{1}));
  app->parts().bookmark_actions().act(act::Rename{{1}, "Results"});
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"Untitled", 2, {}}, {"Results", 3, {}}}));

  // Each action is one undo step.
  EXPECT_TRUE(app->execute("edit.undo"));
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"Untitled", 2, {}}, {"Untitled", 3, {}}}));
}

TEST_F(Bookmarks, AddPointsAtTheTextSelectionWhateverPageIsShown) {
  const qd::DocId doc = open(pages_pdf(3));
  auto text = std::make_shared<quarn_render::text::PageText>();
  quarn_render::text::TextGlyph g;
  g.text = "H";
  g.rect = {72, 80, 80, 92};
  text->glyphs = {g};
  text->lines = {0};
  text->spaces = {false};
  auto& view = app->view_state.views[0];
  view.cache.page_text[2] = text;
  view.selection.text_selection = qd::canvas::selection::Selection::characters(2, 0, 0);
  view.current_page = 0;
  app->parts().bookmark_actions().act(act::Add{});
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"Untitled", 3, {}}}));
  const auto& item = app->docs.session.get(doc)->info().outline.at(0);
  EXPECT_EQ(item.page, 2u);
}

TEST_F(Bookmarks, EditsTheTreeAndReportsRefusals) {
  const qd::DocId doc = open(pages_pdf(3));
  for (std::size_t page : {0, 1, 2}) {
    app->view_state.views[0].current_page = page;
    app->parts().bookmark_actions().act(act::Add{});
  }
  app->parts().bookmark_actions().act(act::Rename{{0}, "A"});
  app->parts().bookmark_actions().act(act::Rename{{1}, "B"});
  app->parts().bookmark_actions().act(act::Rename{{2}, "C"});
  app->parts().bookmark_actions().act(act::Indent{{1}});  // B under A
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"A", 1, {{"B", 2, {}}}}, {"C", 3, {}}}));
  app->parts().bookmark_actions().act(act::Outdent{{0, 0}});  // B right after A
  app->parts().bookmark_actions().act(act::MoveUp{{2}});      // C before B
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"A", 1, {}}, {"C", 3, {}}, {"B", 2, {}}}));
  app->view_state.views[0].current_page = 0;
  app->parts().bookmark_actions().act(act::SetPage{{1}});
  app->parts().bookmark_actions().act(act::Delete{{0}});
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"C", 1, {}}, {"B", 2, {}}}));

  // StartRename takes the current title; a path that names nothing starts
  // empty.
  app->parts().bookmark_actions().act(act::StartRename{{1}});
  EXPECT_EQ(*app->parts().bookmark_actions().state.renaming, (bm::Renaming{{1}, "B"}));
  app->parts().bookmark_actions().act(act::StartRename{{7}});
  EXPECT_EQ(*app->parts().bookmark_actions().state.renaming, (bm::Renaming{{7}, ""}));

  app->parts().bookmark_actions().act(act::Rename{{0}, ""});
  EXPECT_EQ(toast(), "Rename bookmark failed: the title must not be empty");
  app->parts().bookmark_actions().act(act::Colour{{0}, {2, 0, 0}});
  EXPECT_EQ(toast(), "Colour failed: a bookmark's colour must be three numbers from 0 to 1");
  EXPECT_EQ(outline(doc), (std::vector<Mark>{{"C", 1, {}}, {"B", 2, {}}}));
}

TEST_F(Bookmarks, CopyCutAndPasteShareOneClipboardAcrossTabs) {
  const qd::DocId big = open(pages_pdf(3), "big.pdf");
  for (std::size_t page : {0, 2}) {
    app->view_state.views[0].current_page = page;
    app->parts().bookmark_actions().act(act::Add{});
  }
  app->parts().bookmark_actions().act(act::Rename{{0}, "First"});
  app->parts().bookmark_actions().act(act::Rename{{1}, "Third"});
  app->parts().bookmark_actions().act(act::Copy{{1}});
  ASSERT_TRUE(app->parts().bookmark_actions().state.clipboard);
  // A path that names nothing copies nothing and says nothing.
  app->docs.notices.toast.reset();
  EXPECT_FALSE(app->parts().bookmark_actions().copy(big, {9}));
  EXPECT_EQ(toast(), "");
  EXPECT_EQ(app->parts().bookmark_actions().state.clipboard->at(0).title, "Third");

  const qd::DocId small = open(pages_pdf(1), "small.pdf");
  ASSERT_EQ(app->docs.tabs.size(), 2u);
  select(1);
  app->parts().bookmark_actions().act(act::Paste{0, {}});
  // Page 3 is past the end of the one-page document.
  EXPECT_EQ(toast(), "1 pasted bookmark points past the last page of this document and has no destination.");
  EXPECT_EQ(outline(small), (std::vector<Mark>{{"Third", 0, {}}}));

  select(0);
  app->parts().bookmark_actions().act(act::Cut{{0}});
  EXPECT_EQ(outline(big), (std::vector<Mark>{{"Third", 3, {}}}));
  app->parts().bookmark_actions().act(act::Paste{1, {}});
  EXPECT_EQ(outline(big), (std::vector<Mark>{{"Third", 3, {}}, {"First", 1, {}}}));
}

// Headings in 18-point bold over body text in 11-point Helvetica.
std::vector<std::uint8_t> two_styles_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_font("F2", "Helvetica-Bold");
  for (const char* heading : {"Rivers", "Mountains"}) {
    b.add_page(std::string("BT /F2 18 Tf 72 720 Td (") + heading + ") Tj ET\n" +
               "BT /F1 11 Tf 72 690 Td (Some words of body text here) Tj ET\n" +
               "BT /F1 11 Tf 72 676 Td (and a second line of them) Tj ET\n");
  }
  return b.build();
}

std::vector<std::string> titles(const std::vector<Mark>& marks) {
  std::vector<std::string> out;
  for (const auto& m : marks) {
    out.push_back(m.title);
    for (auto& t : titles(m.kids)) out.push_back(std::move(t));
  }
  return out;
}

// Clicks the dialog's Create button once the window has settled where it
// is centred.
void click_create(app_test::Frames& frames, qd::QuarnApp& app) {
  std::optional<weft_ui::tk::Vec2> at, before;
  for (int i = 0; i < 20 && !(at && before && *at == *before); ++i) {
    frames.run(app);
    before = at;
    at.reset();
    for (const auto* n : frames.nodes(weft_ui::tk::Role::Button))
      if (n->label == "Create" && n->enabled) at = n->bounds.center();
  }
  ASSERT_TRUE(at && before && *at == *before);
  frames.pending.push_back(weft_ui::tk::event::PointerMoved{*at});
  frames.pending.push_back(weft_ui::tk::event::PointerButton{*at, weft_ui::tk::PointerButton::Primary, true, {}});
  frames.run(app);
  frames.pending.push_back(weft_ui::tk::event::PointerButton{*at, weft_ui::tk::PointerButton::Primary, false, {}});
  frames.run(app);
  frames.run(app);
}

TEST(TextStyleBookmarks, TheChosenStyleBecomesBookmarksInOneStep) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  // A document that is gone opens no dialog.
  EXPECT_FALSE(app->parts().text_style_bookmarks().open(qd::DocId{999}));
  EXPECT_EQ(app->docs.notices.toast ? app->docs.notices.toast->text : "",
            "The document's security settings don't allow copying text and images");
  EXPECT_FALSE(app->dialog_state.dialog);

  auto doc = qd::open::open_bytes_with_focus(app->docs, "styles.pdf", std::nullopt, two_styles_pdf(), true);
  ASSERT_TRUE(doc) << doc.error();
  frames.run(*app);
  app->parts().bookmark_actions().act(act::FromTextStyles{});
  ASSERT_TRUE(app->parts().text_style_bookmarks().draft);
  EXPECT_EQ(app->dialog_state.dialog, qd::state::Dialog::of(qd::state::DialogKind::BookmarksFromTextStyles));
  ASSERT_EQ(app->parts().text_style_bookmarks().draft->styles.size(), 2u);
  EXPECT_EQ(app->parts().text_style_bookmarks().draft->styles[0].style.size, 18.0);  // the largest first, chosen for level 1
  EXPECT_EQ(app->parts().text_style_bookmarks().draft->levels[0], 0u);

  // The dialog's own Create button applies the edit.
  click_create(frames, *app);
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_FALSE(app->parts().text_style_bookmarks().draft);
  EXPECT_EQ(app->tools.right_panel, qd::state::RightPanel::Bookmarks);
  const auto made = titles(outline_of(*app->docs.session.get(*doc)->current_bytes()));
  EXPECT_NE(std::find(made.begin(), made.end(), "Rivers"), made.end()) << ::testing::PrintToString(made);
  EXPECT_NE(std::find(made.begin(), made.end(), "Mountains"), made.end()) << ::testing::PrintToString(made);
  EXPECT_EQ(std::find(made.begin(), made.end(), "and a second line of them"), made.end());
  EXPECT_TRUE(app->execute("edit.undo"));
  EXPECT_EQ(app->docs.notices.toast ? app->docs.notices.toast->text : "", "Undid New bookmarks from text styles");
  app->shutdown();
}

// The styles of a document whose text can't be read are not an empty list
// (the dialog would say the document has no text): the reason is shown and
// no dialog opens. A document whose tab went while the dialog was open gets
// nothing: Create only closes the dialog.
TEST(TextStyleBookmarks, UnreadableTextIsSaidAndAGoneTabGetsNothing) {
  app_test::TempDir dir;
  auto app = app_test::started(dir);
  app_test::Frames frames;
  frames.run(*app);
  auto unreadable = qd::open::open_bytes_with_focus(app->docs, "unreadable.pdf", std::nullopt, two_styles_pdf(), true);
  ASSERT_TRUE(unreadable) << unreadable.error();
  frames.run(*app);
  quarn_engine::document::TestHook::editor(*app->docs.session.get_mut(*unreadable)).reset();
  app->docs.notices.toast.reset();
  EXPECT_FALSE(app->parts().text_style_bookmarks().open(*unreadable));
  const std::string said = app->docs.notices.toast ? app->docs.notices.toast->text : "";
  EXPECT_TRUE(said.starts_with("Couldn't read the document's text styles: ")) << said;
  EXPECT_FALSE(app->dialog_state.dialog);

  auto doc = qd::open::open_bytes_with_focus(app->docs, "styles.pdf", std::nullopt, two_styles_pdf(), true);
  ASSERT_TRUE(doc) << doc.error();
  frames.run(*app);
  const auto before = app->docs.session.get(*doc)->current_bytes();
  ASSERT_TRUE(app->parts().text_style_bookmarks().open(*doc));
  // The draft's document no longer has a tab.
  app->parts().text_style_bookmarks().draft->document = qd::DocId{999};
  app->docs.notices.toast.reset();
  click_create(frames, *app);
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_FALSE(app->docs.notices.toast) << app->docs.notices.toast->text;
  EXPECT_EQ(app->docs.session.get(*doc)->current_bytes(), before);
  EXPECT_NE(app->tools.right_panel, qd::state::RightPanel::Bookmarks);
  app->shutdown();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
