// The comments panel: labels, the thread model with its search, filters
// and orders, the selection and its fix-up after deletion, and the panel
// drawn headless over real documents.

#include <fstream>

#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/panels/comments_panel.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/corpus.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace cp = quarn_desktop::panels::comments_panel;
using quarn_desktop::tools::comments::state::CommentKey;
using quarn_desktop::tools::comments::state::CommentSort;
using quarn_desktop::tools::comments::state::CommentView;
using quarn_render::inspect::model::Annotation;

Annotation note(std::size_t page, std::size_t index, std::optional<std::string> author = {},
                std::optional<std::string> contents = {}, std::string subtype = "Text") {
  Annotation a;
  a.subtype = std::move(subtype);
  a.page = page;
  a.index = index;
  a.author = std::move(author);
  a.contents = std::move(contents);
  a.rect = {10, 700, 30, 720};
  return a;
}
Annotation reply(std::size_t page, std::size_t index, CommentKey to, std::optional<std::string> state = {},
                 std::optional<std::string> author = {}, std::optional<std::string> contents = {}) {
  Annotation a = note(page, index, std::move(author), std::move(contents));
  a.in_reply_to = to;
  a.state = std::move(state);
  return a;
}

std::vector<CommentKey> keys(const std::vector<const cp::Thread*>& list) {
  std::vector<CommentKey> out;
  for (const auto* t : list) out.push_back(t->key());
  return out;
}

// ---- labels and avatar ----

TEST(CommentsPanelLabels, KindsNameIntentsFirstThenSubtypes) {
  struct Case {
    std::string subtype;
    std::optional<std::string> intent;
    std::string_view label;
  };
  const Case cases[] = {
      {"Square", "PolygonCloud", "Cloud"},       {"Polygon", {}, "Polygon"},
      {"StrikeOut", "StrikeOutTextEdit", "Replace text"}, {"StrikeOut", {}, "Strikethrough"},
      {"FreeText", "FreeTextCallout", "Callout"}, {"FreeText", "FreeTextTypeWriter", "Typewriter"},
      {"FreeText", "Other", "Text box"},         {"Ink", {}, "Drawing"},
      {"ink", {}, "ink"},                        {"Text", {}, "Note"},
      {"Caret", {}, "Insert text"},              {"FileAttachment", {}, "Attachment"},
      {"", {}, ""},                              {"Highlight", {}, "Highlight"},
  };
  for (const Case& c : cases) {
    Annotation a = note(0, 0, {}, {}, c.subtype);
    a.intent = c.intent;
    EXPECT_EQ(cp::kind_label(a), c.label) << c.subtype << " / " << c.intent.value_or("-");
  }
  EXPECT_EQ(cp::subtype_icon("Ink"), "pencil");
  EXPECT_EQ(cp::subtype_icon("Sound"), "message-square-text");
}

TEST(CommentsPanelLabels, AvatarDarkensLightIconsOnTheLightDiscOnly) {
  EXPECT_EQ(cp::avatar_icon_colour(tk::Color32::rgb(255, 240, 0), false), tk::Color32::rgb(140, 132, 0));
  EXPECT_EQ(cp::avatar_icon_colour(tk::Color32::rgb(0, 71, 214), false), tk::Color32::rgb(0, 71, 214));
  EXPECT_EQ(cp::avatar_icon_colour(tk::Color32::rgb(255, 240, 0), true), tk::Color32::rgb(255, 240, 0));
}

TEST(CommentsPanelLabels, InitialsTakeTheFirstTwoWords) {
  EXPECT_EQ(cp::initials(std::string_view("ada byron lovelace")), "AB");
  EXPECT_EQ(cp::initials(std::string_view("  zoe ")), "Z");
  EXPECT_EQ(cp::initials(std::string_view("   ")), "?");
  EXPECT_EQ(cp::initials(std::nullopt), "?");
}

TEST(CommentsPanelLabels, ColourKeysAndNames) {
  using C = std::array<float, 3>;
  EXPECT_EQ(cp::colour_key(C{1.0f, 0.5f, 0.0f}), "FF7F00");
  EXPECT_EQ(cp::colour_key(std::nullopt), "");
  EXPECT_EQ(cp::colour_key(C{1.0f, 0.94f, 0.0f}), "FFEF00");
  EXPECT_EQ(cp::colour_key(C{1.0f, 0.95f, 0.01f}), "FFF202");
  EXPECT_EQ(cp::colour_name(C{1.0f, 0.95f, 0.01f}), "Yellow");
  EXPECT_EQ(cp::colour_name(C{0.2f, 0.6f, 0.3f}), "#33994C");
  EXPECT_EQ(cp::colour_name(std::nullopt), "No colour");
}

// ---- threads, status and checkmark ----

TEST(CommentsPanelModel, RepliesFileUnderTheirThreadAndStatesUnderWhatTheyAnswer) {
  std::vector<Annotation> a{
      note(0, 0, "ann", "top"),
      reply(0, 1, {0, 0}, {}, "bo", "first"),
      reply(0, 2, {0, 1}, {}, "cy", "nested"),  // a reply to a reply: the top's card
      reply(0, 3, {0, 1}, "Marked"),            // answers the reply, not the top
      reply(0, 4, {0, 0}, "Accepted"),
      note(1, 0),
  };
  const cp::Threads t = cp::threads(a);
  ASSERT_EQ(t.tops.size(), 2u);
  ASSERT_EQ(t.tops[0].replies.size(), 3u);
  EXPECT_EQ(t.tops[0].text_replies().size(), 2u);
  EXPECT_FALSE(cp::marked(t.tops[0].replies));
  EXPECT_EQ(cp::review_status(t.tops[0].replies), "Accepted");
  EXPECT_EQ(t.counts.at(0), 1u);
  EXPECT_EQ(t.counts.at(1), 1u);
}

TEST(CommentsPanelModel, TheLatestStateRepliesDecide) {
  struct Case {
    std::vector<std::string> states;
    bool marked;
    std::optional<std::string> status;
  };
  const Case cases[] = {
      {{"Marked", "Unmarked"}, false, {}},
      {{"Marked", "Accepted"}, true, "Accepted"},
      {{"Accepted", "Rejected"}, false, "Rejected"},
      {{"Accepted", "Rejected", "None"}, false, "None"},
      {{"Completed", "Odd"}, false, "Odd"},
  };
  for (const Case& c : cases) {
    std::vector<Annotation> a{note(0, 0)};
    for (std::size_t i = 0; i < c.states.size(); ++i) a.push_back(reply(0, i + 1, {0, 0}, c.states[i]));
    const cp::Threads t = cp::threads(a);
    EXPECT_EQ(cp::marked(t.tops[0].replies), c.marked) << testing::PrintToString(c.states);
    EXPECT_EQ(cp::review_status(t.tops[0].replies), c.status) << testing::PrintToString(c.states);
  }
}

// ---- search, filter, sort ----

struct Listing : testing::Test {
  std::vector<Annotation> a;
  void SetUp() override {
    a.push_back(note(0, 0, "Zed", "look at the note here"));    // 0
    a.push_back(note(0, 1, "ann", {}, "Text"));                 // 1: "Note" by kind only
    a.push_back(note(1, 0, "Ann", "plain", "Square"));          // 2
    a.push_back(reply(1, 1, {1, 0}, {}, "bob", "reply words"));  // reply of 2
    a.push_back(note(1, 2, {}, "no author", "Ink"));            // 3
    a[0].modified = "2024-05-01 10:00";
    a[2].modified = "D:garbage";
    a[4].modified = "2023-01-01 09:00";
    a[0].color = {{1.0f, 0.5f, 0.0f}};
    a[2].color = {{0.0f, 0.0f, 1.0f}};
  }
  std::vector<CommentKey> run(const CommentView& v) {
    all = cp::threads(a);
    return keys(cp::listed(all, v));
  }
  cp::Threads all;
};

TEST_F(Listing, SearchIsFoldedButNotTrimmed) {
  struct Case {
    std::string query;
    std::vector<CommentKey> found;
  };
  const std::vector<Case> cases{
      {" note", {{0, 0}}},                     // the space keeps the kind "Note" of (0,1) out
      // through the kind label, any case; (1,0) by its reply, itself a note
      {"NOTE", {{0, 0}, {0, 1}, {1, 0}}},
      {"reply words", {{1, 0}}},               // a reply's text finds its thread
      {"   ", {{0, 0}, {0, 1}, {1, 0}, {1, 2}}},  // blank: no query
      {"drawing", {{1, 2}}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    CommentView v;
    v.search = c.query;
    EXPECT_EQ(run(v), c.found) << '"' << c.query << '"';
  }
}

TEST_F(Listing, FiltersHideByValue) {
  struct Case {
    std::vector<std::string> CommentView::* list;
    std::vector<std::string> hidden;
    std::vector<CommentKey> found;
  };
  const std::vector<Case> cases{
      {&CommentView::hidden_kinds, {"Note"}, {{1, 0}, {1, 2}}},
      {&CommentView::hidden_authors, {""}, {{0, 0}, {0, 1}, {1, 0}}},
      {&CommentView::hidden_authors, {"ann"}, {{0, 0}, {1, 0}, {1, 2}}},  // byte for byte: "Ann" stays
      {&CommentView::hidden_colours, {""}, {{0, 0}, {1, 0}}},
      {&CommentView::hidden_colours, {"FF7F00"}, {{0, 1}, {1, 0}, {1, 2}}},
      {&CommentView::hidden_statuses, {"None"}, {}},
      {&CommentView::hidden_checkmarks, {"Unchecked"}, {}},
      {&CommentView::hidden_checkmarks, {"Checked"}, {{0, 0}, {0, 1}, {1, 0}, {1, 2}}},
  };
  for (const Case& c : cases) {
    CommentView v;
    v.*c.list = c.hidden;
    EXPECT_EQ(run(v), c.found) << testing::PrintToString(c.hidden);
  }
}

TEST_F(Listing, OrdersAreStable) {
  struct Case {
    CommentSort sort;
    std::vector<CommentKey> order;
  };
  const Case cases[] = {
      {CommentSort::Page, {{0, 0}, {0, 1}, {1, 0}, {1, 2}}},
      // "" < "ann" == "ann" < "zed"; the two Anns keep summary order
      {CommentSort::Author, {{1, 2}, {0, 1}, {1, 0}, {0, 0}}},
      // newest first, the raw text among them, undated last
      {CommentSort::Date, {{1, 0}, {0, 0}, {1, 2}, {0, 1}}},
      {CommentSort::Type, {{1, 2}, {0, 0}, {0, 1}, {1, 0}}},
      {CommentSort::Colour, {{0, 1}, {1, 2}, {1, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    CommentView v;
    v.sort = c.sort;
    EXPECT_EQ(run(v), c.order) << static_cast<int>(c.sort);
  }
  all = cp::threads(a);
  EXPECT_EQ(cp::group_heading(all.tops[3], CommentSort::Author), "Unknown author");
  EXPECT_EQ(cp::group_heading(all.tops[0], CommentSort::Colour), "#FF7F00");
  EXPECT_EQ(cp::group_heading(all.tops[1], CommentSort::Colour), "No colour");
  EXPECT_FALSE(cp::group_heading(all.tops[0], CommentSort::Date));
}

TEST_F(Listing, FilterValuesComeFromTopLevelCommentsOnly) {
  all = cp::threads(a);
  const cp::FilterValues f = cp::filter_values(all);
  EXPECT_EQ(f.kinds, (std::vector<std::string>{"Drawing", "Note", "Rectangle"}));
  EXPECT_EQ(f.authors, (std::vector<std::string>{"", "Ann", "Zed", "ann"})) << "bob only replied";
  ASSERT_EQ(f.colours.size(), 3u);
  EXPECT_EQ(f.colours[0].first, "");
  EXPECT_EQ(f.colours[1].first, "0000FF");
}

// ---- selection ----

TEST(CommentsPanelSelection, ToggleAndRange) {
  CommentView v;
  v.toggle({0, 1});
  v.toggle({0, 2});
  EXPECT_EQ(v.selected, (CommentKey{0, 2}));
  EXPECT_EQ(v.also_selected, (std::vector<CommentKey>{{0, 1}}));
  v.toggle({0, 2});
  EXPECT_EQ(v.selected, (CommentKey{0, 1})) << "the last extra becomes primary";
  EXPECT_TRUE(v.also_selected.empty());

  const std::vector<CommentKey> order{{0, 0}, {0, 1}, {0, 2}, {1, 0}};
  v.select_range(order, {1, 0});
  EXPECT_EQ(v.also_selected, (std::vector<CommentKey>{{0, 2}, {1, 0}}));
  CommentView none;
  none.select_range(order, {1, 0});
  EXPECT_FALSE(none.selected);
  EXPECT_TRUE(none.also_selected.empty());
}

TEST(CommentsPanelSelection, AfterDeleteNoKeyNamesAnotherComment) {
  struct Case {
    std::size_t page;
    std::vector<std::size_t> removed;
    std::optional<CommentKey> selected;
    std::vector<CommentKey> extras;
    std::optional<CommentKey> editing;
  };
  // Before: selected (0,3), extras (0,1) (0,5) (1,4), editing (0,5).
  const Case cases[] = {
      {0, {3}, std::nullopt, {{0, 1}, {0, 4}, {1, 4}}, CommentKey{0, 4}},
      {0, {4, 0}, CommentKey{0, 2}, {{0, 0}, {0, 3}, {1, 4}}, CommentKey{0, 3}},
      {0, {5}, CommentKey{0, 3}, {{0, 1}, {1, 4}}, std::nullopt},
      {1, {0, 1}, CommentKey{0, 3}, {{0, 1}, {0, 5}, {1, 2}}, CommentKey{0, 5}},
      {2, {0}, CommentKey{0, 3}, {{0, 1}, {0, 5}, {1, 4}}, CommentKey{0, 5}},
  };
  for (const Case& c : cases) {
    CommentView v;
    v.selected = CommentKey{0, 3};
    v.also_selected = {{0, 1}, {0, 5}, {1, 4}};
    v.editing = std::pair{CommentKey{0, 5}, std::string("typing")};
    v.editor_focus = 0;
    v.scroll_to_selected = true;
    quarn_desktop::tools::comments::state::after_delete(v, c.page, c.removed);
    const std::string what = testing::PrintToString(c.page) + ":" + testing::PrintToString(c.removed);
    EXPECT_EQ(v.selected, c.selected) << what;
    EXPECT_EQ(v.also_selected, c.extras) << what;
    EXPECT_EQ(v.editing ? std::optional(v.editing->first) : std::nullopt, c.editing) << what;
    EXPECT_EQ(v.scroll_to_selected, c.selected.has_value()) << what;
    if (!c.editing) {
      EXPECT_EQ(v.editor_focus, 2) << what;
    }
  }
}

// ---- the panel drawn ----

// An application with one document open, and frames that draw the panel
// alone in a 320 × 600 scroll area.
struct Panel {
  app_test::TempDir dir;
  tk::Context ctx;
  double time = 0;
  std::unique_ptr<quarn_desktop::QuarnApp> app;
  std::optional<quarn_render::inspect::DocInfo> info;  // replaces the document's summary
  quarn_desktop::panels::InspectorRequests out;
  bool editable = true;
  bool header = false;                  // draw the header's buttons above the list
  std::optional<std::string> command;   // what they returned last
  std::vector<tk::Event> pending;

  explicit Panel(const std::filesystem::path& file) {
    app = app_test::started(dir, {}, {file.string()});
    open_support::eventually([&] {
      frame_app();
      return app->docs.pending.empty() && !app->view_state.views.empty();
    });
  }
  void frame_app() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
    raw.time = (time += 1.0 / 60.0);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    quarn_desktop::app::WindowRequests w;
    app->frame(ui, w);
    ctx.end_frame();
  }
  quarn_desktop::canvas::DocView& view() { return app->view_state.views.at(0); }
  std::size_t frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {400, 1400});  // room for the menus below the header
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    const auto* doc = app->docs.session.get(view().doc);
    const auto tokens = quarn_desktop::theme::Tokens::light();
    std::optional<quarn_desktop::editing::bookmarks::Renaming> renaming;
    out = {};
    if (header) {
      tk::Ui row = ui.child(tk::Rect::from_min_size({0, 600}, {320, 30}));
      row.horizontal([&](tk::Ui& r) { command = cp::header_controls(r, info ? *info : doc->info(), view(), false); });
    }
    tk::ScrollAreaOptions o;
    o.content_size = {320, 100000};
    tk::scroll_area(ui, tk::Id::from("pane"), tk::Rect::from_min_size({0, 0}, {320, 600}), o,
                    [&](tk::ScrollBody& body) {
                      quarn_desktop::panels::InspectorContext ic{
                          .panel = quarn_desktop::state::RightPanel::Comments,
                          .info = info ? *info : doc->info(),
                          .document = *doc,
                          .view = view(),
                          .tokens = tokens,
                          .editable = editable,
                          .renaming = renaming,
                          .out = out};
                      quarn_desktop::panels::comments_panel::show(body.ui(), ic);
                    });
    ctx.end_frame();
    return cp::cards_drawn(ctx);
  }
  std::vector<std::string> labels(tk::Role role) const {
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == role) out.push_back(n.label);
    return out;
  }
  // Presses and releases the first widget with this role and label (after
  // a frame in which a popup opened last frame has settled in its place).
  void click(tk::Role role, std::string_view label) {
    frame();
    const tk::WidgetRecord* w = nullptr;
    for (const auto& n : ctx.access().nodes())
      if (n.role == role && n.label == label && !w) w = ctx.widget(n.id);
    ASSERT_NE(w, nullptr) << label;
    const tk::Vec2 at = w->rect.center();
    pending.push_back(tk::event::PointerMoved{at});
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frame();
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frame();
  }
  bool shows(std::string_view text) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == text) return true;
    return false;
  }
};

std::optional<std::filesystem::path> corpus(std::string_view prefix) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with(prefix)) return f.path;
  return std::nullopt;
}

std::filesystem::path small_pdf(const app_test::TempDir& dir, int pages) {
  auto path = dir.path() / "small.pdf";
  auto bytes = open_support::pdf_bytes(pages);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

TEST(CommentsPanelDrawn, AnnotatedDocumentShowsACardPerCommentWithItsKind) {
  auto file = corpus("024-");
  if (!file) GTEST_SKIP() << "corpus file 024 not present";
  Panel p(*file);
  EXPECT_EQ(p.frame(), 3u);
  std::vector<std::string> cards = p.labels(tk::Role::ListBoxOption);
  ASSERT_EQ(cards.size(), 3u);
  for (std::string_view kind : {"Note", "Highlight", "Drawing"})
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [&](const std::string& c) { return c.starts_with(kind); }), 1)
        << kind << " in " << testing::PrintToString(cards);
  EXPECT_EQ(p.labels(tk::Role::Button), std::vector<std::string>{"Collapse"}) << "one page group, open";
  EXPECT_TRUE(p.shows("Page 1"));
  EXPECT_FALSE(p.shows("No comments yet."));
}

TEST(CommentsPanelDrawn, DocumentWithOnlyLinksHasNoComments) {
  auto file = corpus("006-");
  if (!file) GTEST_SKIP() << "corpus file 006 not present";
  Panel p(*file);
  EXPECT_EQ(p.frame(), 0u);
  EXPECT_TRUE(p.shows("No comments yet."));
  EXPECT_TRUE(p.shows("Pick a tool in the quick bar, or type above."));
  p.editable = false;
  p.frame();
  EXPECT_FALSE(p.shows("Pick a tool in the quick bar, or type above."));
}

TEST(CommentsPanelDrawn, ClickSelectsAndAsksThePageViewToShowTheComment) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 2));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  info.annotations = {note(0, 0, "ann", "first"), note(1, 0, "bob", "second")};
  info.annotations[1].rect = {100, 200, 150, 260};
  p.info = info;
  p.frame();
  const tk::WidgetRecord* second = nullptr;
  for (const auto& n : p.ctx.access().nodes())
    if (n.role == tk::Role::ListBoxOption && n.label.ends_with("bob")) second = p.ctx.widget(n.id);
  ASSERT_NE(second, nullptr);
  const tk::Vec2 at = second->rect.center();
  p.pending.push_back(tk::event::PointerMoved{at});
  p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  p.frame();
  p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  p.frame();
  EXPECT_EQ(p.view().comments.selected, (CommentKey{1, 0}));
  ASSERT_TRUE(p.out.jump);
  const auto* r = std::get_if<quarn_desktop::panels::jump::Rect>(&*p.out.jump);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->page, 1u);
  EXPECT_EQ(r->rect, (std::array<double, 4>{100, 200, 150, 260}));
}

TEST(CommentsPanelDrawn, PageHeaderFoldsAndOpensItsGroup) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 2));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  info.annotations = {note(0, 0, "ann", "first"), note(1, 0, "bob", "second")};
  p.info = info;
  auto click = [&](std::string_view label) {
    p.frame();
    const tk::WidgetRecord* w = nullptr;
    for (const auto& n : p.ctx.access().nodes())
      if (n.role == tk::Role::Button && n.label == label && !w) w = p.ctx.widget(n.id);
    ASSERT_NE(w, nullptr) << label;
    const tk::Vec2 at = w->rect.center();
    p.pending.push_back(tk::event::PointerMoved{at});
    p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    p.frame();
    p.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    p.frame();
  };
  EXPECT_EQ(p.frame(), 2u);
  click("Collapse");
  EXPECT_EQ(p.view().comments.collapsed_pages, std::vector<std::size_t>{0});
  EXPECT_EQ(p.frame(), 1u) << "the folded page shows no card";
  click("Expand");
  EXPECT_TRUE(p.view().comments.collapsed_pages.empty());
  EXPECT_EQ(p.frame(), 2u);
}

TEST(CommentsPanelDrawn, HeaderMenusSortFoldFilterAndNameCommands) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 3));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  // A reply filed on another page than its comment folds that page too.
  info.annotations = {note(0, 0, {}, "first"), note(1, 0, "bob", "second"), reply(2, 0, {0, 0}, {}, "cy", "re")};
  p.info = info;
  p.header = true;
  auto& cv = p.view().comments;
  p.frame();
  p.click(tk::Role::Button, "More options");
  p.click(tk::Role::MenuItem, "Collapse all pages");
  EXPECT_EQ(cv.collapsed_pages, (std::vector<std::size_t>{0, 1, 2}));
  p.click(tk::Role::Button, "More options");
  p.click(tk::Role::MenuItemRadio, "Author");
  EXPECT_EQ(cv.sort, CommentSort::Author);
  EXPECT_EQ(p.frame(), 2u) << "folds apply to page order only";
  p.click(tk::Role::Button, "More options");
  EXPECT_FALSE(p.shows("Expand all pages"));
  p.click(tk::Role::MenuItem, "Flatten comments");
  EXPECT_EQ(p.command, "comment.flatten");
  p.frame();
  EXPECT_FALSE(p.command) << "only in the frame it was chosen";

  p.click(tk::Role::Button, "Filter comments");
  ASSERT_TRUE(p.shows("Unknown author"));
  EXPECT_FALSE(p.shows("cy")) << "replies add no author";
  p.click(tk::Role::CheckBox, "Unknown author");
  EXPECT_EQ(cv.hidden_authors, std::vector<std::string>{""});
  EXPECT_EQ(p.frame(), 1u);
  p.click(tk::Role::MenuItem, "Show all");
  EXPECT_TRUE(cv.hidden_authors.empty());
}

TEST(CommentsPanelDrawn, LongListsSkipCardsOutOfSightOnceMeasured) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 1));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  auto fill = [&](std::size_t n) {
    info.annotations.clear();
    for (std::size_t i = 0; i < n; ++i) info.annotations.push_back(note(0, i, "ann", "note " + std::to_string(i)));
    p.info = info;
  };
  fill(100);
  EXPECT_EQ(p.frame(), 100u);
  EXPECT_EQ(p.frame(), 100u) << "100 listed comments are always drawn";
  fill(101);
  EXPECT_EQ(p.frame(), 101u) << "measured first";
  const std::size_t seen = p.frame();
  EXPECT_LT(seen, 30u);
  EXPECT_GT(seen, 3u);

  // The primary card is drawn wherever it lies, and the scroll request
  // for it is taken by that card.
  p.view().comments.selected = CommentKey{0, 90};
  p.view().comments.scroll_to_selected = true;
  p.frame();
  EXPECT_FALSE(p.view().comments.scroll_to_selected);
}

TEST(CommentsPanelDrawn, ScrollRequestForAFilteredOutSelectionIsDropped) {
  app_test::TempDir files;
  Panel p(small_pdf(files, 1));
  quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
  info.annotations = {note(0, 0, "ann", "first"), note(0, 1, "bob", "second")};
  p.info = info;
  auto& cv = p.view().comments;
  cv.selected = CommentKey{0, 1};
  cv.hidden_authors = {"bob"};
  cv.scroll_to_selected = true;
  EXPECT_EQ(p.frame(), 1u);
  EXPECT_FALSE(cv.scroll_to_selected) << "no card would ever take it";

  cv.hidden_authors.clear();
  cv.collapsed_pages = {0};
  cv.scroll_to_selected = true;
  p.frame();
  EXPECT_TRUE(cv.collapsed_pages.empty()) << "the page is opened to show the selection";
  EXPECT_FALSE(cv.scroll_to_selected);

  cv.search = "zzz";
  cv.scroll_to_selected = true;
  EXPECT_EQ(p.frame(), 0u);
  EXPECT_TRUE(p.shows("No comments match."));
  EXPECT_FALSE(cv.scroll_to_selected);
}

TEST(CommentsPanelDrawn, MakeDefaultIsOfferedWhereAToolCanTakeTheLook) {
  struct Case {
    const char* subtype;
    std::optional<std::string> intent;
    bool offered;
  };
  for (const Case& c : {Case{"Square", std::nullopt, true}, Case{"FreeText", "FreeTextTypeWriter", true},
                        Case{"Stamp", std::nullopt, false}}) {
    app_test::TempDir files;
    Panel p(small_pdf(files, 1));
    quarn_render::inspect::DocInfo info = p.app->docs.session.get(p.view().doc)->info();
    info.annotations = {note(0, 0, "ann", "first", c.subtype)};
    info.annotations[0].intent = c.intent;
    p.info = info;
    p.view().comments.selected = CommentKey{0, 0};
    p.click(tk::Role::Button, "More");
    p.frame();
    EXPECT_TRUE(p.shows("Copy text")) << c.subtype << ": the card menu is open";
    EXPECT_EQ(p.shows("Make Current Properties Default"), c.offered) << c.subtype;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
