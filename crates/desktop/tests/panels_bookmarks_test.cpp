// The Bookmarks view drawn headless: the rows of real outlines against
// qpdf's reading of the same files, the jumps of clicks, the search row's
// filter with full case folding, open and closed rows, renaming in place,
// the item menu and the nesting limit.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/panels/bookmarks.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace qd = quarn_desktop;
namespace bmk = quarn_desktop::panels::bookmarks;
namespace bm = quarn_desktop::editing::bookmarks;
namespace act = bm::action;
namespace tk = weft_ui::tk;
using quarn_render::inspect::model::OutlineItem;
using Path = bm::Path;

// Builds one outline node for a synthetic tree. By default it has no page, so a click on its row
// asks for no jump, and it is closed, so its children stay unlisted until something opens the row.
OutlineItem item(std::string title, std::optional<std::size_t> page = std::nullopt,
                 std::vector<OutlineItem> kids = {}, bool open = false) {
  OutlineItem it;
  it.title = std::move(title);
  it.page = page;
  it.children = std::move(kids);
  it.open = open;
  return it;
}

// Labels of the clickable rows in the last frame, top to bottom.
const std::set<std::string> kNotRows = {"Expand", "Collapse", "Clear", "x"};

// Draws the view in a headless context over a real open document. The context lives as long as the
// test, so the query, focus and open rows carry over from one frame to the next, as the tests
// need.
struct Panel : testing::Test {
  std::unique_ptr<qd::QuarnApp> app = qd::QuarnApp::create();
  tk::Context ctx;
  double time = 0;
  qd::DocId doc{};
  // A copy of the session's info, not a view of it. Tests overwrite its outline to draw made-up
  // trees without editing the document, and after an edit through the app they must copy it again
  // to see the change.
  quarn_render::inspect::DocInfo info;
  // Handed to the view on each frame; the view clears it when the rename field is committed or
  // cancelled.
  std::optional<bm::Renaming> renaming;
  // The jump and the action below keep the latest request of any frame, since a click spans three
  // frames and its result may come in any of them. Reset them before checking that something asks
  // for nothing.
  std::optional<qd::panels::PanelJump> jump;
  std::optional<bm::BookmarkAction> action;
  bool editable = true;
  bool clipboard = false;
  // What a frame draws; the Bookmarks view when unset.
  std::function<void(tk::Ui&, qd::panels::InspectorContext&)> draw;
  // The requests of the latest frame alone, replaced on each run, unlike the jump and action
  // above.
  qd::panels::InspectorRequests last;

  void SetUp() override { open(open_support::pdf_bytes(3)); }

  // Makes the opened document the one later frames draw, and replaces info, so an outline set by
  // hand before this call is lost. A failed assertion here leaves only this helper, not the
  // calling test.
  void open(const std::vector<std::uint8_t>& bytes) {
    auto id = qd::open::open_bytes_with_focus(app->docs, "doc.pdf", std::nullopt, bytes, true);
    ASSERT_TRUE(id) << id.error();
    doc = *id;
    info = app->docs.session.get(doc)->info();
  }

  // Draws one frame with the given input and collects what the view asked for. The app does not
  // act on these requests here; a test that wants the edit made must pass the action on itself.
  void run(std::vector<tk::Event> events = {}, std::optional<bool> expand = std::nullopt) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {420, 2400});
    // The clock is the test's own: 1/60 second a frame. Successive clicks are thus 0.05 seconds
    // apart and count as a double click unless the test moves the time on between them.
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    qd::panels::InspectorRequests out;
    // The request goes in before the view is drawn, because the rows read it while they are drawn.
    out.expand_bookmarks = expand;
    const qd::theme::Tokens tokens = qd::theme::Tokens::light();
    qd::panels::InspectorContext ic{qd::state::RightPanel::Bookmarks,
                                    info,
                                    *app->docs.session.get(doc),
                                    app->view_state.views.at(0),
                                    tokens,
                                    clipboard,
                                    editable,
                                    false,
                                    false,
                                    renaming,
                                    out};
    // A test that sets its own drawing replaces both the search row and the rows, so neither is in
    // that frame.
    if (draw) {
      draw(ui, ic);
    } else {
      bmk::search_row(ui, ic);
      bmk::body(ui, ic);
    }
    ctx.end_frame();
    last = out;
    // Copied only when set, so that a later frame without a request does not wipe out an earlier
    // one.
    if (out.jump) jump = out.jump;
    if (out.bookmark) action = out.bookmark;
  }

  // Rows are told from other buttons by label alone, so a test bookmark must not be titled like
  // one of the excluded labels, "x" for example. A row being renamed is a text field and is
  // therefore missing from the list.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::Button && !kNotRows.contains(n.label)) out.push_back(n.label);
    return out;
  }
  // Returns the first node with the label, in the frame's order, or null. The pointer belongs to
  // the last drawn frame: take what you need from it before the next run and look it up again
  // afterwards.
  const tk::AccessNode* node(std::string_view label, std::optional<tk::Role> role = std::nullopt) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label && (!role || n.role == *role)) return &n;
    return nullptr;
  }
  bool shows_text(std::string_view label) const { return node(label, tk::Role::Label) != nullptr; }

  // Move, press and release each get a frame of their own. The position is passed by value, so it
  // stays good while the frames replace the nodes it was read from.
  void click_at(tk::Vec2 at, tk::PointerButton button = tk::PointerButton::Primary) {
    run({tk::event::PointerMoved{at}});
    run({tk::event::PointerButton{at, button, true}});
    run({tk::event::PointerButton{at, button, false}});
  }
  void click(std::string_view label, tk::PointerButton button = tk::PointerButton::Primary) {
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    click_at(n->bounds.center(), button);
  }
  void chevron_of(std::string_view label) {
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    // The chevron sits in the row's left column, 16 points a level in.
    const tk::AccessNode* best = nullptr;
    // All chevrons share two labels, so the right one is picked by height: its top and bottom must
    // lie within those of the named row.
    for (const auto& c : ctx.access().nodes())
      if ((c.label == "Expand" || c.label == "Collapse") && c.bounds.min.y >= n->bounds.min.y &&
          c.bounds.max.y <= n->bounds.max.y)
        best = &c;
    ASSERT_NE(best, nullptr) << label;
    click_at(best->bounds.center());
  }
  // Stores the query directly where the view keeps it, without going through the field. The text
  // is stored raw; trimming and case folding are left to the view, as the "  NEEDLE " case relies
  // on.
  void set_query(std::string q) { ctx.memory().insert(bmk::query_id(), std::move(q)); }
};

// ---- qpdf's reading of real outlines ----

struct QpdfMark {
  std::string title;
  std::optional<std::size_t> page;  // 0-based
  std::size_t depth = 0;
};

// Asks qpdf for a single section of its JSON. The answer is still an object that holds the section
// under its own name, which is why callers index the result with the same key again.
nlohmann::json qpdf_json(const std::filesystem::path& file, const char* key) {
  quarn_platform::process::ToolRun run;
  run.argv = {"qpdf", "--json", std::string("--json-key=") + key, file.string()};
  run.capture = true;
  run.max_output = 1 << 24;
  auto out = quarn_platform::process::system_runner()->run(run);
  EXPECT_TRUE(out && out->status == 0) << file;
  if (!out || out->status != 0) return {};
  return nlohmann::json::parse(std::string(out->out.begin(), out->out.end()));
}

// Depth first, as the rows are drawn with every row open. The page is
// qpdf's own when it gives one, else the page object the destination (or
// its GoTo action's) names, by its place in qpdf's page list.
std::vector<QpdfMark> qpdf_outline(const std::filesystem::path& file) {
  // Maps a page's object reference, such as "5 0 R", to its 0-based place in the document, for
  // destinations that name the page object only.
  std::map<std::string, std::size_t> page_of;
  const auto pages = qpdf_json(file, "pages");
  for (std::size_t i = 0; i < pages["pages"].size(); ++i)
    page_of[pages["pages"][i]["object"].get<std::string>()] = i;
  std::vector<QpdfMark> out;
  std::function<void(const nlohmann::json&, std::size_t)> walk = [&](const nlohmann::json& list,
                                                                     std::size_t depth) {
    for (const auto& o : list) {
      QpdfMark m{o.value("title", ""), std::nullopt, depth};
      if (o["destpageposfrom1"].is_number()) {
        // qpdf counts pages from 1 here and the view from 0: position 5 becomes page 4.
        m.page = o["destpageposfrom1"].get<std::size_t>() - 1;
      } else {
        nlohmann::json dest = o["dest"];
        if (dest.is_object() && dest.contains("/D")) dest = dest["/D"];
        // A destination of another form, such as a name, or one whose page is not in the list
        // leaves the mark without a page. The test then checks its title but does not click it.
        if (dest.is_array() && !dest.empty() && dest[0].is_string() &&
            page_of.contains(dest[0].get<std::string>()))
          m.page = page_of[dest[0].get<std::string>()];
      }
      // The parent goes in before its children, which gives the top-to-bottom order of the rows.
      out.push_back(m);
      walk(o["kids"], depth + 1);
    }
  };
  walk(qpdf_json(file, "outlines")["outlines"], 0);
  return out;
}

TEST_F(Panel, CorpusOutlinesListQpdfsTitlesAndJumpToItsPages) {
  const auto dir = quarn_testkit::corpus_dir();
  const std::filesystem::path files[] = {dir / "006-pdflatex-outline/pdflatex-outline.pdf",
                                         dir / "014-outlines/mistitled_outlines_example.pdf"};
  for (const auto& file : files) {
    // Skipping ends the whole test, so if the first file is absent the second is not checked
    // either.
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "the corpus is not present";
    SCOPED_TRACE(file.string());
    open(quarn_testkit::read_file(file));
    const auto marks = qpdf_outline(file);
    ASSERT_FALSE(marks.empty());
    run({}, true);  // every row open
    // One more frame, so that the rows compared below are drawn wholly with the open states the
    // request left behind.
    run();
    std::vector<std::string> titles;
    for (const auto& m : marks) titles.push_back(m.title);
    EXPECT_EQ(rows(), titles);

    std::size_t jumps = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (!marks[i].page) continue;
      // Without this the previous row's jump would satisfy the check for a row that asked for
      // none.
      jump.reset();
      // Rows are matched by position, as titles may repeat.
      std::vector<const tk::AccessNode*> row_nodes;
      // Gathered anew for each mark, since each click draws frames that replace the nodes.
      for (const auto& r : ctx.access().nodes())
        if (r.role == tk::Role::Button && !kNotRows.contains(r.label)) row_nodes.push_back(&r);
      ASSERT_EQ(row_nodes.size(), marks.size());
      click_at(row_nodes[i]->bounds.center());
      ASSERT_TRUE(jump) << marks[i].title;
      const auto* dest = std::get_if<qd::panels::jump::Dest>(&*jump);
      ASSERT_NE(dest, nullptr);
      EXPECT_EQ(dest->page, *marks[i].page) << marks[i].title;
      ++jumps;
      time += 1.0;  // no double click with the next row
    }
    // Guards against a pass in which no mark had a page and so nothing was clicked.
    EXPECT_GT(jumps, 0u);
  }
}

// ---- The tree ----

TEST_F(Panel, AnEmptyOutlineShowsNoRowsAndNoSearchRow) {
  // A query left over from before must not bring up the search field or the "No matches." line
  // when there is nothing to search.
  set_query("earlier");
  run();
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(node("Search", tk::Role::TextInput), nullptr);
  EXPECT_FALSE(shows_text("No matches."));
}

TEST_F(Panel, SearchKeepsAncestorsOpenAndClearingRestoresTheOpenRows) {
  // Paths list child indexes from the top: Alpha is {0}, Beta {0, 0}, Needle {0, 0, 0}, Delta {0,
  // 1} and Echo {1}.
  info.outline = {item("Alpha", 0, {item("Beta", 1, {item("Needle", 2)}), item("Delta", 1)}, true),
                  item("Echo", 2)};
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Echo"}));  // Beta closed

  set_query("  NEEDLE ");
  run();
  // Beta is closed in its own state but is drawn open because it leads to the match. The blank
  // query below shows that the filter did not change that state.
  EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta", "Needle"}));
  // While filtering the chevrons do not react.
  EXPECT_EQ(node("Collapse"), nullptr);

  set_query("   ");  // blank: no filter
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha", "Beta", "Delta", "Echo"}));

  set_query("zzz");
  run();
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(shows_text("No matches."));
  // A bookmark being renamed stays listed with its ancestors.
  renaming = bm::Renaming{{0, 1}, "Delta"};
  run();
  EXPECT_FALSE(shows_text("No matches."));
  EXPECT_NE(node("Rename", tk::Role::TextInput), nullptr);
  // Only Alpha counts as a row: Delta is drawn as the rename field, and Echo is neither a match
  // nor an ancestor.
  EXPECT_EQ(rows(), (std::vector<std::string>{"Alpha"}));
}

TEST_F(Panel, TheSearchFieldFiltersAndItsClearButtonEmptiesIt) {
  info.outline = {item("Chapter one", 0), item("Appendix", 1)};
  run();
  const tk::AccessNode* field = node("Search", tk::Role::TextInput);
  ASSERT_NE(field, nullptr);
  click_at(field->bounds.center());
  run({tk::event::Text{"APP"}});
  run();
  EXPECT_EQ(bmk::stored_query(ctx), "APP");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Appendix"}));
  // The clear button is found by place and size: 26 points wide and starting within the top 40
  // points. A change to the search row's layout has to be followed here.
  const tk::AccessNode* clear = nullptr;
  for (const auto& n : ctx.access().nodes())
    if (n.role == tk::Role::Button && n.bounds.min.y < 40 && n.bounds.width() == 26) clear = &n;
  ASSERT_NE(clear, nullptr);
  click_at(clear->bounds.center());
  run();
  EXPECT_EQ(bmk::stored_query(ctx), "");
  EXPECT_EQ(rows(), (std::vector<std::string>{"Chapter one", "Appendix"}));
}

// The filter returns the paths of the matching titles together with all their ancestors. Both
// sides are fully folded, so "ß" becomes "ss" and "maße" finds "MASSE", which folding letter by
// letter would miss.
TEST(BookmarkFilter, FullCaseFoldingAndAncestors) {
  const std::vector<OutlineItem> outline = {item("Straße", 0, {item("Ölpreis"), item("ΣΟΦΙΑ")}),
                                            item("MASSE")};
  struct Case {
    const char* query;
    std::set<Path> kept;
  };
  const Case cases[] = {
      {"STRASSE", {{0}}},        {"strasse", {{0}}},
      {"masse", {{1}}},          {"maße", {{1}}},
      {"ÖL", {{0}, {0, 0}}},     {"σοφια", {{0}, {0, 1}}},
      {"s", {{0}, {0, 0}, {1}}},  // "ölpreis" and "masse"
      {"nothing", {}},           {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bmk::filter(outline, bmk::folded_query(c.query), std::nullopt), c.kept) << c.query;
  // An empty query keeps no path by itself, but the bookmark being renamed is kept with its
  // ancestors: {0, 1} brings {0} along.
  EXPECT_EQ(bmk::filter(outline, "", bm::Renaming{{0, 1}, ""}), (std::set<Path>{{0}, {0, 1}}));
}

TEST_F(Panel, ChevronsAndExpandRequestsOpenAndFoldRowsKeepingDeeperStates) {
  // A is closed while A1 inside it is open, so opening A alone shows A1x as well.
  info.outline = {item("A", 0, {item("A1", 1, {item("A1x", 2)}, true)}), item("B", 1, {item("B1", 2)})};
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B"}));
  chevron_of("A");
  EXPECT_FALSE(jump) << "a chevron click does not jump";
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "A1", "A1x", "B"}));

  run({}, false);  // fold everything
  run();
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "B"}));
  chevron_of("A");
  run();
  // Folding visited only the top level, so A1 keeps its own open state.
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "A1", "A1x", "B"}));

  run({}, true);
  run();
  // B1 appears too: the request to open everything also reaches rows that were closed until then.
  EXPECT_EQ(rows(), (std::vector<std::string>{"A", "A1", "A1x", "B", "B1"}));
}

TEST_F(Panel, AClickJumpsToTheDestinationAndADoubleClickStartsRenaming) {
  info.outline = {item("Intro", 1), item("No page")};
  info.outline[0].view = quarn_render::inspect::model::DestView{};
  run();
  click("Intro");
  ASSERT_TRUE(jump);
  EXPECT_EQ(std::get<qd::panels::jump::Dest>(*jump).page, 1u);
  EXPECT_FALSE(action);
  // The second click follows within the double-click time, so it asks to rename on top of the
  // jump.
  click("Intro");
  ASSERT_TRUE(action);
  EXPECT_EQ(std::get<act::StartRename>(*action).path, (Path{0}));

  // Without a page there is no jump; without edits no renaming.
  jump.reset();
  action.reset();
  editable = false;
  // Moves the clock on so that the next click does not pair up with the earlier ones.
  time += 1.0;
  click("No page");
  click("No page");
  EXPECT_FALSE(jump);
  EXPECT_FALSE(action);
}

TEST_F(Panel, RenamingCommitsTheTrimmedTitleOnceAndEscapeOrNoChangeMakesNoEdit) {
  info.outline = {item("Intro", 0), item("Outro", 1)};
  struct Case {
    const char* typed;
    tk::Key key;
    std::optional<std::string> renamed;
  };
  // A commit makes an edit only if the trimmed text is neither empty nor the old title. "   "
  // trims to nothing and "Outro" is unchanged, so both close the field without an action, as
  // Escape does.
  const Case cases[] = {
      {"  Preface  ", tk::Key::Enter, "Preface"},
      {"   ", tk::Key::Enter, std::nullopt},
      {"Outro", tk::Key::Enter, std::nullopt},
      {"Epilogue", tk::Key::Escape, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    action.reset();
    renaming = bm::Renaming{{1}, "Outro"};
    run();
    const tk::AccessNode* field = node("Rename", tk::Role::TextInput);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->focused) << "focused from the first frame";
    EXPECT_EQ(rows(), (std::vector<std::string>{"Intro"}));
    // Ctrl+A selects the old title first, so the typed text replaces it instead of being added to
    // it.
    run({tk::event::Key{tk::Key::A, true, false, tk::Modifiers::CTRL()}, tk::event::Text{c.typed}});
    run({tk::event::Key{c.key, true}, tk::event::Key{c.key, false}});
    run();
    EXPECT_FALSE(renaming);
    if (c.renamed) {
      ASSERT_TRUE(action);
      const auto& r = std::get<act::Rename>(*action);
      EXPECT_EQ(r.path, (Path{1}));
      EXPECT_EQ(r.title, *c.renamed);
    } else {
      EXPECT_FALSE(action);
    }
  }
}

TEST_F(Panel, TheRenameActionRenamesTheBookmarkInTheDocument) {
  // A real document: Add, then the field's commit goes through the app.
  app->parts().bookmark_actions().act(act::Add{});
  // Adding the bookmark changed the document and the app's own renaming state. The fixture holds
  // copies of both, so they are fetched again before the frame is drawn.
  info = app->docs.session.get(doc)->info();
  renaming = app->parts().bookmark_actions().state.renaming;
  ASSERT_TRUE(renaming);
  run();
  run({tk::event::Key{tk::Key::A, true, false, tk::Modifiers::CTRL()}, tk::event::Text{"Summary"}});
  run({tk::event::Key{tk::Key::Enter, true}, tk::event::Key{tk::Key::Enter, false}});
  run();
  ASSERT_TRUE(action);
  app->parts().bookmark_actions().act(*action);
  info = app->docs.session.get(doc)->info();
  ASSERT_EQ(info.outline.size(), 1u);
  EXPECT_EQ(info.outline[0].title, "Summary");
}

TEST_F(Panel, ATitleOpenedForEditingIsSelectedSoTypingReplacesIt) {
  app->parts().bookmark_actions().act(act::Add{});
  info = app->docs.session.get(doc)->info();
  renaming = app->parts().bookmark_actions().state.renaming;
  ASSERT_TRUE(renaming);
  EXPECT_EQ(renaming->text, "Untitled");
  run();
  // No Ctrl+A here: if the title were not already selected, the typed text would join "Untitled"
  // instead of replacing it.
  run({tk::event::Text{"Zed"}});
  run({tk::event::Key{tk::Key::Enter, true}, tk::event::Key{tk::Key::Enter, false}});
  run();
  ASSERT_TRUE(action);
  EXPECT_EQ(std::get<act::Rename>(*action).title, "Zed");
}

TEST_F(Panel, TheNestingLimitStopsRowsAtSixtyFourLevels) {
  OutlineItem deepest = item("level 100");
  // Built from the inside out: each step wraps the tree so far in a new open parent, ending with
  // "level 1" on top. With one row a level, the number of rows equals the depth shown.
  for (int level = 99; level >= 1; --level)
    deepest = item("level " + std::to_string(level), 0, {deepest}, true);
  info.outline = {deepest};
  run({}, true);
  run();
  const auto shown = rows();
  ASSERT_EQ(shown.size(), bmk::kMaxDepth);
  EXPECT_EQ(shown.back(), "level 64");
  EXPECT_TRUE(shows_text(
      "Some bookmarks are not shown here: the panel lists a limited number, nested a limited depth."));
  // The search does not look past the limit either.
  set_query("level 80");
  run();
  EXPECT_TRUE(shows_text("No matches."));
}

TEST_F(Panel, TheItemMenuEnablesMovesByPlaceAndLeavesTheChosenAction) {
  info.outline = {item("First", 0, {item("Only child", 1)}, true), item("Last", 2)};
  app->view_state.views.at(0).current_page = 2;
  struct Case {
    const char* row;
    std::set<std::string> greyed;
  };
  // First has no sibling above to move past or be indented under; Last can be indented under
  // First; Only child has no siblings but can move out to the top level. Paste is greyed
  // throughout because the clipboard flag is still false.
  const Case cases[] = {
      {"First", {"Move up", "Indent", "Outdent", "Paste"}},
      {"Last", {"Move down", "Outdent", "Paste"}},
      {"Only child", {"Move up", "Move down", "Indent", "Paste"}},
  };
  run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    click(c.row, tk::PointerButton::Secondary);
    run();
    std::set<std::string> greyed;
    std::set<std::string> entries;
    for (const auto& n : ctx.access().nodes()) {
      if (n.role != tk::Role::MenuItem) continue;
      entries.insert(n.label);
      if (!n.enabled) greyed.insert(n.label);
    }
    EXPECT_TRUE(entries.contains("Set to current page (3)"));
    EXPECT_EQ(greyed, c.greyed);
    // Closes the menu, so the next row's click does not meet an open one and its entries are not
    // mixed with these.
    run({tk::event::Key{tk::Key::Escape, true}, tk::event::Key{tk::Key::Escape, false}});
    run();
    time += 1.0;
  }

  // A greyed entry neither acts nor closes; an enabled one does both.
  clipboard = true;
  click("Only child", tk::PointerButton::Secondary);
  run();
  click("Move up");
  EXPECT_FALSE(action);
  ASSERT_NE(node("Outdent", tk::Role::MenuItem), nullptr);
  click("Paste");
  ASSERT_TRUE(action);
  const auto& paste = std::get<act::Paste>(*action);
  // Pasting goes right behind the clicked bookmark among its siblings: Only child is number 0
  // under {0}, so the position is 1.
  EXPECT_EQ(paste.position, 1u);
  EXPECT_EQ(paste.parent, (Path{0}));
  run();
  EXPECT_EQ(node("Outdent", tk::Role::MenuItem), nullptr) << "the menu closed";

  // Without edits there is no menu.
  editable = false;
  click("Last", tk::PointerButton::Secondary);
  run();
  EXPECT_EQ(node("Delete", tk::Role::MenuItem), nullptr);
}

TEST_F(Panel, TheStyleSubMenuFlipsOneStyleOnly) {
  info.outline = {item("Bold one", 0)};
  info.outline[0].bold = true;
  run();
  click("Bold one", tk::PointerButton::Secondary);
  run();
  // An entry that opens a sub-menu has a marker after its name, so a lookup by "Style" alone would
  // not find it.
  const tk::AccessNode* style = node("Style  \xE2\x80\xBA", tk::Role::MenuItem);
  ASSERT_NE(style, nullptr);
  click_at(style->bounds.center());
  run();
  click("Italic");
  ASSERT_TRUE(action);
  const auto& s = std::get<act::Style>(*action);
  EXPECT_EQ(s.path, (Path{0}));
  // An unset style means no change, which is not the same as false; false would take the bold
  // away.
  EXPECT_FALSE(s.bold.has_value()) << "bold is left as it is";
  EXPECT_EQ(s.italic, std::optional<bool>(true));
}

TEST_F(Panel, TheColourSubMenuSetsThePickedColour) {
  info.outline = {item("Plain one", 0)};
  run();
  click("Plain one", tk::PointerButton::Secondary);
  run();
  const tk::AccessNode* colour = node("Colour  \xE2\x80\xBA", tk::Role::MenuItem);
  ASSERT_NE(colour, nullptr);
  EXPECT_TRUE(colour->enabled);
  click_at(colour->bounds.center());
  run();
  // An uncoloured bookmark shows black as its colour; picking it still sets it.
  const tk::AccessNode* black = node("Black", tk::Role::Unknown);
  ASSERT_NE(black, nullptr);
  EXPECT_TRUE(black->selected);
  click("Black", tk::PointerButton::Primary);
  ASSERT_TRUE(action);
  const auto& c = std::get<act::Colour>(*action);
  EXPECT_EQ(c.path, (Path{0}));
  EXPECT_EQ(c.rgb, (std::array<double, 3>{0, 0, 0}));
}

TEST_F(Panel, TheOptionsMenuOffersWhatTheDocumentAllows) {
  draw = [](tk::Ui& ui, qd::panels::InspectorContext& c) { qd::panels::right::bookmark_options(ui, c); };
  // Draws a frame before reading, so each call reflects the flags and the outline as they are set
  // at that moment.
  auto entries = [&] {
    run();
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::MenuItem) out.push_back(n.label);
    return out;
  };
  // The creation entries only for a document that accepts edits, with or
  // without a structure tree; the folding ones only when it has bookmarks.
  const std::vector<std::string> making = {"New bookmarks from structure", "New bookmarks from text styles…",
                                           "Paste bookmarks"};
  const std::vector<std::string> folding = {"Expand all bookmarks", "Expand top-level bookmarks",
                                            "Collapse all bookmarks"};
  std::vector<std::string> both = making;
  both.insert(both.end(), folding.begin(), folding.end());
  struct Case {
    bool tagged;
    bool editable;
    bool bookmarks;
    std::vector<std::string> shown;
  };
  // Each pair of editable and bookmarks is tried untagged and tagged with the same expected
  // entries: the structure tree makes no difference to what is offered.
  const Case cases[] = {
      {false, true, false, making}, {false, false, true, folding}, {false, true, true, both},
      {true, true, false, making},  {true, false, true, folding},  {true, true, true, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tagged " << c.tagged << ", editable " << c.editable << ", bookmarks "
                                    << c.bookmarks);
    if (c.tagged) {
      quarn_testkit::PdfBuilder b;
      b.add_page("");
      const auto tree = b.add("<< /Type /StructTreeRoot /K [] >>");
      b.add_catalog_entry("/StructTreeRoot " + std::to_string(tree) + " 0 R /MarkInfo << /Marked true >>");
      open(b.build());
    } else {
      open(open_support::pdf_bytes(3));
    }
    editable = c.editable;
    // Set after the document is opened, because opening replaces info and its outline.
    info.outline.clear();
    if (c.bookmarks) info.outline = {item("One", 0)};
    EXPECT_EQ(entries(), c.shown);
  }
  open(open_support::pdf_bytes(3));

  // "Paste bookmarks" waits for the clipboard, then pastes at the end of the top level.
  editable = true;
  info.outline = {item("One", 0), item("Two", 1)};
  entries();
  EXPECT_FALSE(node("Paste bookmarks", tk::Role::MenuItem)->enabled);
  clipboard = true;
  // The entry is located in the frame drawn while it was still greyed; the frames of the click
  // itself draw it enabled, so it can be chosen.
  click("Paste bookmarks");
  ASSERT_TRUE(action);
  const auto& paste = std::get<act::Paste>(*action);
  // The largest position stands for the end of the list, and the empty parent path for the top
  // level.
  EXPECT_EQ(paste.position, std::numeric_limits<std::size_t>::max());
  EXPECT_TRUE(paste.parent.empty());

  // The folding entries ask the rows drawn in the same frame.
  click("Collapse all bookmarks");
  // Read straight after the click, whose last frame is the release; another run would replace
  // these requests with empty ones.
  EXPECT_EQ(last.expand_bookmarks, std::optional<bool>(false));
  click("Expand top-level bookmarks");
  EXPECT_TRUE(last.expand_top_level);
  EXPECT_FALSE(last.expand_bookmarks);
}

TEST(BookmarkPageLabel, ShortLabelsStayAndLongOnesAreCutWithAnEllipsis) {
  tk::Context ctx;
  EXPECT_EQ(bmk::fit_page_label(ctx, "iv"), "iv");
  EXPECT_EQ(bmk::fit_page_label(ctx, ""), "");
  const std::string long_label(70, 'W');
  const std::string cut = bmk::fit_page_label(ctx, long_label);
  ASSERT_TRUE(cut.ends_with("\xE2\x80\xA6"));
  // The ellipsis takes three bytes and each "W" one, so this bounds the number of letters kept at
  // 63.
  EXPECT_LE(cut.size() - 3, 63u);
  // The limit of 72 points holds for the whole label, ellipsis included, at the 11-point size.
  EXPECT_LE(quarn_desktop::widgets::text_width(ctx, cut, tk::FontId::proportional(11.0f)), 72.0f);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
