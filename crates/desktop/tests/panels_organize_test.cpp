// The organise panel and its page-range field without a window: the range
// reader and writer, the field's commit, Escape and outside changes, the
// view option "select", the blank page's size, the presets, and the edits
// and requests the panel's buttons leave on a small document built here.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/options/options.hpp"
#include "quarn_desktop/panels/organize_panel.hpp"
#include "quarn_desktop/panels/page_selection_ui.hpp"
#include "quarn_desktop/panels/tools_pane/tools_pane.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace app_test;
namespace qd = quarn_desktop;
namespace psel = quarn_desktop::panels::page_selection_ui;
namespace page_ranges = quarn_desktop::options::page_ranges;
namespace org = quarn_desktop::panels::organize_panel;
namespace edit = quarn_engine::edit;
using qd::canvas::DocView;
using qd::canvas::PageCommand;

namespace {

using Pages = std::vector<std::size_t>;

std::string not_a_page(std::string_view quoted_inside) {
  return "\"" + std::string(quoted_inside) + "\" is not a page number or label";
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// ---- Headless frames of one widget or of the panel ----

struct Screen {
  tk::Context ctx;
  double time = 0;
  std::vector<tk::Event> pending;

  void run(const std::function<void(tk::Ui&)>& draw) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {360, 1000});
    raw.time = (time += 1.0 / 60.0);
    raw.focused = true;
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    draw(ui);
    ctx.end_frame();
  }
  const tk::AccessNode* node(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // Clicks the widget named `label` in the next frame.
  bool click(std::string_view label) {
    const tk::AccessNode* n = node(label);
    if (!n) return false;
    pending.push_back(tk::event::Access{n->id, tk::AccessAction::Click});
    return true;
  }
  void key(tk::Key k) {
    pending.push_back(tk::event::Key{k, true, false, {}});
    pending.push_back(tk::event::Key{k, false, false, {}});
  }
};

DocView view_of(std::size_t pages, std::size_t current = 0) {
  DocView v;
  v.page_count = pages;
  v.current_page = current;
  return v;
}

}  // namespace

// ---- Reading and writing page ranges ----

TEST(PageSelectionParse, RangesSpacesAndFaults) {
  struct Case {
    std::string text;
    std::size_t pages;
    std::variant<Pages, std::string> want;  // the indices, or the message
  };
  const std::string too_big = "18446744073709551616";  // 2^64
  const Case cases[] = {
      {"1-3, 5", 10, Pages{0, 1, 2, 4}},
      {"5, 3-1", 10, Pages{0, 1, 2, 4}},
      {"5;3-1", 10, Pages{0, 1, 2, 4}},
      {"3, 3, 1-3", 10, Pages{0, 1, 2}},
      {" 2 - 4 ", 10, Pages{1, 2, 3}},
      {"\u00a01\u3000;\u20032\t", 10, Pages{0, 1}},  // Unicode white space trims too
      {"007", 10, Pages{6}},
      {repeat("0", 24) + "1", 10, Pages{0}},  // leading zeros do not count towards the size
      {"", 10, Pages{}},
      {" \t ", 10, Pages{}},
      {"+3", 10, not_a_page("+3")},
      {"-3", 10, not_a_page("")},
      {"3-", 10, not_a_page("")},
      {"1-2-3", 10, not_a_page("2-3")},
      {"1-2 5", 10, not_a_page("2 5")},
      {"a - 3", 10, not_a_page("a ")},  // the part as it stood, its spaces kept
      {"1\u20133", 10, not_a_page("1\u20133")},  // an en dash is no range
      {"1,", 10, not_a_page("")},
      {"1,,2", 10, not_a_page("")},
      {",", 10, not_a_page("")},
      {too_big, 10, not_a_page(too_big)},
      {"0", 10, "page 0 is out of range (1\u201310)"},
      {"11", 10, "page 11 is out of range (1\u201310)"},
      {"2-11", 10, "page 11 is out of range (1\u201310)"},
      {"0-x", 10, "page 0 is out of range (1\u201310)"},  // the left part is read first
      {"18446744073709551615", 10, "page 18446744073709551615 is out of range (1\u201310)"},
      {"1", 0, "page 1 is out of range (1\u20130)"},
      {"4, 12, x", 10, "page 12 is out of range (1\u201310)"},  // the first faulty piece
      {"1-600000, 1-600000", 600000, not_a_page("1-600000")},  // past the page budget
  };
  for (const Case& c : cases) {
    auto got = page_ranges::parse(c.text, c.pages);
    if (const auto* pages = std::get_if<Pages>(&c.want)) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
      EXPECT_EQ(*got, *pages) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error().message(), std::get<std::string>(c.want)) << c.text;
    }
  }
  // A budget of a million pages exactly is still allowed.
  auto full = page_ranges::parse("1-500000, 1-500000", 500000);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->size(), 500000u);
}

TEST(PageSelectionParse, LengthLimitAndQuotedStartOnCharacterBoundaries) {
  // 16,384 bytes are read; one more is refused before reading.
  const std::string at_limit = "1" + repeat(",1", 8191) + " ";
  ASSERT_EQ(at_limit.size(), page_ranges::kMaxTextBytes);
  EXPECT_EQ(page_ranges::parse(at_limit, 3).value(), Pages{0});
  const std::string over = at_limit + " ";
  ASSERT_EQ(over.size(), page_ranges::kMaxTextBytes + 1);
  auto refused = page_ranges::parse(over, 3);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), not_a_page(over.substr(0, 80)));

  // The quoted start is 80 characters, never half of one.
  const std::string accents = repeat("\u00e9", 9000);
  auto quoted = page_ranges::parse(accents, 3);
  ASSERT_FALSE(quoted.has_value());
  EXPECT_EQ(quoted.error().message(), not_a_page(repeat("\u00e9", 80)));
  const std::string mixed = "x" + repeat("\u20ac", 6000);  // 1 + 3 bytes each
  EXPECT_EQ(page_ranges::parse(mixed, 3).error().message(), not_a_page("x" + repeat("\u20ac", 79)));

  // Shortening to a byte count keeps whole characters.
  EXPECT_EQ(page_ranges::cut_to_bytes("a\u00e9", 2), "a");
  EXPECT_EQ(page_ranges::cut_to_bytes("ab", 2), "ab");
  EXPECT_EQ(page_ranges::cut_to_bytes("\u20ac\u20ac", 5), "\u20ac");
  EXPECT_EQ(page_ranges::cut_to_bytes(accents, page_ranges::kMaxTextBytes).size(), page_ranges::kMaxTextBytes);
  EXPECT_EQ(page_ranges::cut_to_bytes("x" + accents, page_ranges::kMaxTextBytes).size(), page_ranges::kMaxTextBytes - 1);
}

TEST(PageSelectionParse, FormattedFoldsRuns) {
  const std::pair<std::set<std::size_t>, std::string> cases[] = {
      {{0, 1, 2, 4}, "1-3, 5"},
      {{0, 1, 2, 4, 6, 7}, "1-3, 5, 7-8"},
      {{3}, "4"},
      {{}, ""},
      {{9, 10, 99}, "10-11, 100"},
  };
  for (const auto& [set, text] : cases) EXPECT_EQ(page_ranges::formatted(set), text);
}

// ---- The field ----

TEST(PageSelectionField, CommitEscapeOutsideChangesAndLongPastes) {
  Screen screen;
  DocView view = view_of(10, 4);
  psel::PageSelectionInput field;
  tk::Id field_id;
  auto frame = [&] {
    screen.run([&](tk::Ui& ui) {
      field_id = ui.make_id("organize-page-range");
      field.show(ui, view, 10, {});
    });
  };
  auto type = [&](std::string text) {
    screen.ctx.request_focus(field_id);
    frame();
    screen.key(tk::Key::End);
    screen.pending.push_back(tk::event::Text{std::move(text)});
    frame();
  };
  frame();
  const tk::AccessNode* node = screen.node("Selected pages");
  ASSERT_NE(node, nullptr);

  // "5, 3-1" and Enter: the selection, the field rewritten, page 1 current.
  type("5, 3-1");
  EXPECT_TRUE(view.selected_pages.empty());  // nothing before the commit
  screen.key(tk::Key::Enter);
  frame();
  EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{0, 1, 2, 4}));
  EXPECT_EQ(field.text, "1-3, 5");
  EXPECT_EQ(view.current_page, 0u);
  EXPECT_FALSE(field.error);
  frame();  // one loss of focus commits once
  EXPECT_EQ(field.text, "1-3, 5");

  // A fault keeps the text and the selection and shows the message.
  field.text.clear();
  type("0");
  screen.key(tk::Key::Enter);
  frame();
  EXPECT_EQ(field.text, "0");
  EXPECT_EQ(field.error, "page 0 is out of range (1\u201310)");
  EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{0, 1, 2, 4}));
  ASSERT_NE(screen.node("page 0 is out of range (1\u201310)"), nullptr);

  // A selection made elsewhere replaces the text and the error.
  view.selected_pages = {7};
  frame();
  EXPECT_EQ(field.text, "8");
  EXPECT_FALSE(field.error);

  // Escape puts the selection's text back and selects nothing.
  type("2-3");
  EXPECT_EQ(field.text, "82-3");
  screen.key(tk::Key::Escape);
  frame();
  EXPECT_EQ(field.text, "8");
  EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{7}));
  EXPECT_FALSE(screen.ctx.has_focus(field_id));
  frame();
  EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{7}));

  // The field holds up to 16,384 characters, whatever their bytes: nothing
  // typed within that is dropped. A text of more than 16,384 bytes is then
  // refused at once (as no page), quoting its first 80 characters, without
  // touching the selection.
  const struct {
    std::size_t pasted, kept;
  } pastes[] = {{8200, 8200}, {9000, 9000}, {16400, 16384}};
  for (const auto& p : pastes) {
    SCOPED_TRACE(p.pasted);
    field.text.clear();
    field.error.reset();
    screen.ctx.request_focus(field_id);
    frame();
    screen.pending.push_back(tk::event::Paste{repeat("\u00e9", p.pasted)});
    frame();
    EXPECT_TRUE(field.text == repeat("\u00e9", p.kept)) << field.text.size();
    screen.key(tk::Key::Enter);
    frame();
    EXPECT_TRUE(field.error == not_a_page(repeat("\u00e9", 80))) << field.error.value_or("").size();
    EXPECT_TRUE(field.text == repeat("\u00e9", p.kept)) << "a refused text stays as typed";
    EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{7}));
  }

  // An empty commit clears the selection.
  field.text.clear();
  field.error.reset();
  screen.ctx.request_focus(field_id);
  frame();
  screen.key(tk::Key::Enter);
  frame();
  EXPECT_TRUE(view.selected_pages.empty());
  EXPECT_EQ(field.text, "");
}

TEST(PageSelectionField, ViewOptionSelectUsesTheSameReader) {
  namespace opt = quarn_desktop::options;
  opt::AppState app;
  opt::ViewState view;
  view.page_count = 10;
  app.views.push_back(view);
  app.active_tab = 0;
  const opt::Services none;
  ASSERT_TRUE(opt::set_option(app, none, "select", "5, 3-1").has_value());
  EXPECT_EQ(app.views[0].selected_pages, (Pages{0, 1, 2, 4}));
  auto refused = opt::set_option(app, none, "select", "0");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "page 0 is out of range (1\u201310)");
  auto long_text = opt::set_option(app, none, "select", repeat("1", page_ranges::kMaxTextBytes + 1));
  ASSERT_FALSE(long_text.has_value());
  EXPECT_EQ(long_text.error(), not_a_page(repeat("1", 80)));
  EXPECT_EQ(app.views[0].selected_pages, (Pages{0, 1, 2, 4}));  // kept through both refusals
}

// ---- The panel's pieces ----

TEST(OrganisePanelPieces, BlankPageSizeAndPresets) {
  quarn_render::inspect::DocInfo info;
  auto page = [](float w, float h, std::uint16_t rotation) {
    quarn_render::inspect::model::PageInfo p;
    p.bbox = {10, 20, 10 + w, 20 + h};
    const bool turned = rotation % 180 != 0;
    p.size = {turned ? h : w, turned ? w : h};
    p.rotation = rotation;
    return p;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  info.pages = {page(595, 842, 0), page(842, 595, 0), page(300, 300, 0), page(595, 842, 90),
                page(nan, 792, 0), page(0.25f, 20000, 0), page(inf, 100, 0)};

  const std::pair<std::size_t, std::pair<double, double>> sizes[] = {
      {0, {595, 842}},
      {3, {595, 842}},         // before the page's rotation
      {4, {612, 792}},         // a box that is not a number
      {5, {1, 14400}},         // each side kept within 1 … 14,400 points
      {6, {612, 792}},         // nor an infinite one
      {7, {612, 792}},         // past the last page
      {std::numeric_limits<std::size_t>::max(), {612, 792}},
  };
  for (const auto& [anchor, size] : sizes) {
    const auto got = org::blank_page_size(info, anchor);
    EXPECT_DOUBLE_EQ(got.first, size.first) << anchor;
    EXPECT_DOUBLE_EQ(got.second, size.second) << anchor;
  }
  EXPECT_DOUBLE_EQ(org::blank_page_size(quarn_render::inspect::DocInfo{}, 0).first, 612);

  // Square pages are portrait; a portrait page turned a quarter is landscape.
  info.pages.resize(4);
  EXPECT_EQ(org::preset_pages(info, org::Preset::All), (Pages{0, 1, 2, 3}));
  EXPECT_EQ(org::preset_pages(info, org::Preset::Even), (Pages{1, 3}));
  EXPECT_EQ(org::preset_pages(info, org::Preset::Odd), (Pages{0, 2}));
  EXPECT_EQ(org::preset_pages(info, org::Preset::Landscape), (Pages{1, 3}));
  EXPECT_EQ(org::preset_pages(info, org::Preset::Portrait), (Pages{0, 2}));
  EXPECT_EQ(org::preset_pages(info, org::Preset::None), Pages{});
  info.pages.resize(1);
  EXPECT_EQ(org::preset_pages(info, org::Preset::Even), Pages{});
  EXPECT_EQ(org::preset_pages(info, org::Preset::Odd), Pages{0});
}

TEST(OrganisePanelPieces, PlannedRowsTakeNoClicks) {
  Screen screen;
  const qd::theme::Tokens tokens = qd::theme::Tokens::light();
  int clicks = 0, planned_clicks = 0;
  auto frame = [&] {
    screen.run([&](tk::Ui& ui) {
      if (org::row(ui, tokens, "crop", "Crop pages", false, false).clicked) ++clicks;
      if (org::row(ui, tokens, "presentation", "Page transitions", true, false).clicked) ++planned_clicks;
      org::row(ui, tokens, "file-plus-2", "Insert", false, true);
    });
  };
  frame();
  const tk::AccessNode* live = screen.node("Crop pages");
  const tk::AccessNode* planned = screen.node("Page transitions");
  ASSERT_NE(live, nullptr);
  ASSERT_NE(planned, nullptr);
  EXPECT_EQ(live->role, tk::Role::Button);
  EXPECT_FLOAT_EQ(live->bounds.height(), 34.0f);
  EXPECT_FLOAT_EQ(live->bounds.width(), 360.0f);
  EXPECT_FALSE(planned->focusable);
  screen.click("Crop pages");
  screen.click("Page transitions");
  frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(planned_clicks, 0);
}

// Handed no pages, the tools still act: delete writes a deletion of none,
// which the engine carries out keeping every page.
TEST(OrganisePanelPieces, DeleteOfNoPagesIsAnEmptyDeletion) {
  Screen screen;
  org::Outcome out;
  auto frame = [&] { screen.run([&](tk::Ui& ui) { org::page_tools(ui, {}, 3, out); }); };
  frame();
  ASSERT_NE(screen.node("Delete pages (Delete)"), nullptr);
  EXPECT_TRUE(screen.node("Delete pages (Delete)")->enabled);
  screen.click("Delete pages (Delete)");
  frame();
  const auto* asked = out.action ? std::get_if<org::action::ApplyEdit>(&*out.action) : nullptr;
  ASSERT_NE(asked, nullptr);
  const auto* removed = std::get_if<edit::DeletePages>(&asked->edit.value);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->pages, Pages{});

  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("");
  quarn_engine::session::Session session;
  auto id = session.open("a.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  auto applied = session.apply(*id, asked->edit.clone());
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_EQ(session.get(*id)->info().pages.size(), 3u);
}

// ---- The panel on a document ----

namespace {

struct PanelApp {
  TempDir dir;
  std::unique_ptr<QuarnApp> app = started(dir);
  qd::DocId doc;
  std::size_t tab = 0;
  Screen screen;

  explicit PanelApp(std::vector<std::pair<double, double>> sizes) {
    quarn_testkit::PdfBuilder b;
    for (const auto& [w, h] : sizes) b.add_page("", w, h);
    doc = qd::open::try_open(app->docs, "a.pdf", std::nullopt,
                             std::make_shared<const quarn_cos::Contents>(b.build()), true)
              .value();
    Frames frames;
    frames.run(*app);
    tab = *app->docs.tab_of(doc);
    view().open_organize();
    frame();
  }
  ~PanelApp() { app->shutdown(); }
  DocView& view() { return app->view_state.views[tab]; }
  void frame() {
    screen.run([&](tk::Ui& ui) {
      namespace tools = quarn_desktop::panels::tools;
      tools::Pane pane = app->parts().tools_pane().pane();
      org::panel(ui, pane);
      app->parts().tools_pane().hand_over(pane);
      app->carry_out_asked(ui.ctx());
    });
  }
  // Clicks the widget named `label` and draws the frame that reacts.
  void click(std::string_view label) {
    ASSERT_TRUE(screen.click(label)) << label;
    frame();
  }
  const edit::Edit::Value* pending() {
    return view().requests.pending_edit ? &view().requests.pending_edit->value : nullptr;
  }
};

}  // namespace

TEST(OrganisePanelApp, ButtonsActOnTheTargetPages) {
  PanelApp p({{612, 792}, {595, 842}, {612, 792}, {612, 792}, {500, 700}, {842, 595}, {612, 792}, {612, 792}});
  for (std::string_view label : {"Back to all tools", "Organize pages", "Close panel", "Selected pages",
                                 "Select pages", "Rotate clockwise",
                                 "Insert", "Replace", "Split", "Bates numbering", "Page properties"})
    EXPECT_NE(p.screen.node(label), nullptr) << label;

  // Nothing selected, page 5 current: the rotation is page 5's alone, and
  // the blank page goes after it with its size.
  p.view().current_page = 4;
  p.click("Rotate clockwise");
  const auto* rotate = p.pending() ? std::get_if<edit::RotatePages>(p.pending()) : nullptr;
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->pages, Pages{4});
  EXPECT_EQ(rotate->degrees, 90);
  p.click("Rotate counterclockwise");
  rotate = std::get_if<edit::RotatePages>(p.pending());
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->degrees, -90);
  p.view().requests.pending_edit.reset();

  p.click("Insert");
  p.click("Insert a blank page after the selection");
  const auto* blank = p.pending() ? std::get_if<edit::InsertBlankPage>(p.pending()) : nullptr;
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->index, 5u);
  EXPECT_DOUBLE_EQ(blank->width, 500);
  EXPECT_DOUBLE_EQ(blank->height, 700);
  // Carried out as one step, the document has the page.
  EXPECT_TRUE(p.app->process_pending_edits());
  EXPECT_EQ(p.app->docs.session.get(p.doc)->info().pages.size(), 9u);
  EXPECT_FLOAT_EQ(p.app->docs.session.get(p.doc)->info().pages[5].size[0], 500.0f);

  // Pages 2 and 7 selected: both turn, the blank page follows page 7.
  p.view().selected_pages = {1, 6};
  p.frame();
  EXPECT_EQ(p.screen.node("Selected pages")->value, "2, 7");
  p.click("Rotate clockwise");
  rotate = std::get_if<edit::RotatePages>(p.pending());
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->pages, (Pages{1, 6}));
  p.click("Insert");
  p.click("Insert a blank page after the selection");  // replaces the waiting rotation
  blank = std::get_if<edit::InsertBlankPage>(p.pending());
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->index, 7u);
  p.click("Delete pages (Delete)");
  const auto* removed = std::get_if<edit::DeletePages>(p.pending());
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->pages, (Pages{1, 6}));
  p.view().requests.pending_edit.reset();

  // Flows with a dialog go to the view's page command, and from there to
  // the dialog's command.
  const std::tuple<std::string_view, PageCommand::Kind, qd::state::DialogKind> requests[] = {
      {"Extract pages to a new document", PageCommand::Kind::ExtractPages, qd::state::DialogKind::Extract},
      {"Split", PageCommand::Kind::OpenSplitDialog, qd::state::DialogKind::Split},
  };
  for (const auto& [label, kind, dialog] : requests) {
    p.click(label);
    ASSERT_TRUE(p.view().page_command) << label;
    EXPECT_EQ(p.view().page_command->kind, kind) << label;
    p.app->process_pending_edits();
    ASSERT_TRUE(p.app->dialog_state.dialog) << label;
    EXPECT_EQ(p.app->dialog_state.dialog->kind, dialog) << label;
    p.app->dialog_state.dialog.reset();
  }
  // Bates numbering has its dialog: its row takes the click.
  ASSERT_NE(p.screen.node("Bates numbering"), nullptr);
  EXPECT_TRUE(p.screen.node("Bates numbering")->enabled);
  p.click("Insert");
  p.click("Insert pages from a file\u2026");
  ASSERT_TRUE(p.view().page_command);
  EXPECT_EQ(p.view().page_command->kind, PageCommand::Kind::InsertFromFile);
  p.view().page_command.reset();

  // "Duplicate pages" is the command, run for the target pages.
  p.click("Insert");
  p.click("Duplicate pages");
  EXPECT_EQ(p.app->docs.session.get(p.doc)->info().pages.size(), 11u);

  // Planned rows do nothing.
  p.view().requests.pending_edit.reset();
  p.click("Page transitions");
  p.click("Page templates");
  EXPECT_FALSE(p.pending());
  EXPECT_FALSE(p.view().page_command);
}

TEST(OrganisePanelApp, SelectionPresetsTypingDeleteLimitAndHeader) {
  PanelApp p({{612, 792}, {842, 595}, {612, 792}});
  // A preset replaces the selection at once, with no outcome.
  p.click("Select pages");
  p.click("Landscape pages");
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{1}));
  EXPECT_FALSE(p.pending());
  p.frame();
  EXPECT_EQ(p.screen.node("Selected pages")->value, "2");

  // Typing "2-3" and Enter selects those pages.
  p.screen.ctx.request_focus(p.screen.node("Selected pages")->id);
  p.frame();
  p.screen.key(tk::Key::End);
  p.screen.pending.push_back(tk::event::Text{", 3"});
  p.frame();
  p.screen.key(tk::Key::Enter);
  p.frame();
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{1, 2}));
  EXPECT_FALSE(p.pending());

  // With every page selected the delete button is off.
  p.click("Select pages");
  p.click("All pages");
  p.frame();
  const tk::AccessNode* bin = p.screen.node("Delete pages (Delete)");
  ASSERT_NE(bin, nullptr);
  EXPECT_FALSE(bin->enabled);
  p.click("Delete pages (Delete)");
  EXPECT_FALSE(p.pending());

  // A document without its editable form greys the page tools only.
  auto* doc = p.app->docs.session.get_mut(p.doc);
  ASSERT_NE(doc, nullptr);
  auto editor = std::move(TestHook::editor(*doc));
  TestHook::editor(*doc).reset();
  p.view().selected_pages.clear();
  p.frame();
  for (std::string_view label : {"Rotate clockwise", "Extract pages to a new document", "Insert", "Replace", "Split"})
    EXPECT_FALSE(p.screen.node(label)->enabled) << label;
  // The rows below stay: their commands say for themselves whether they can run.
  for (std::string_view label :
       {"Bates numbering", "Set page boxes", "Crop pages", "Print pages", "Page labels", "Page properties"})
    EXPECT_TRUE(p.screen.node(label)->enabled) << label;
  p.click("Rotate clockwise");
  EXPECT_FALSE(p.pending());
  TestHook::editor(*doc) = std::move(editor);

  // The menu command sizes its blank page the same way.
  p.view().selected_pages = {1};
  EXPECT_TRUE(p.app->execute("page.insert_blank"));
  const auto& pages = p.app->docs.session.get(p.doc)->info().pages;
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_FLOAT_EQ(pages[2].size[0], 842.0f);
  EXPECT_FLOAT_EQ(pages[2].size[1], 595.0f);

  // Close leaves the grid for the mode's group; Back goes to All tools.
  p.app->tools.mode = qd::state::Mode::Edit;
  p.click("Close panel");
  EXPECT_FALSE(p.view().organize);
  EXPECT_EQ(p.app->tools.active_tool, qd::state::ActiveTool(std::string("edit")));
  p.view().open_organize();
  p.frame();
  p.click("Back to all tools");
  EXPECT_FALSE(p.view().organize);
  EXPECT_EQ(p.app->tools.mode, qd::state::Mode::AllTools);
  EXPECT_FALSE(p.app->tools.active_tool);
}

}  // namespace QUARN_TEST_FILE
