// The scanned-table screen in the real window: a generated scan of a ruled
// table becomes a workbook whose cells python3-openpyxl reads back; a zone
// dragged on the page keeps the export to the table inside it; a workbook
// already there is never replaced.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "quarn_desktop/workflows/tables_ui/tables.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/env.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/tables.hpp"
#include "quarn_testkit/paths.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace tu = quarn_desktop::workflows::tables_ui;

namespace {

namespace tables = quarn_testkit::tables;

const char* const kOther[5][3] = {
    {"Key", "Value", "Note"}, {"Alpha", "One", "first"}, {"Beta", "Two", "second"},
    {"Gamma", "Three", "third"}, {"Delta", "Four", "last"},
};

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A scan of the ruled table.
std::optional<std::vector<std::uint8_t>> scanned_table(const fs::path& dir) {
  return tables::scan_of(dir, tables::pages_of(tables::ruled(700)), 1);
}

class TablesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    if (!tables::have_python_module("openpyxl"))
      GTEST_SKIP() << "python3-openpyxl is not installed";
    dir_ = ws::temp_dir("quarn-tables");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
    if (models_) ::unsetenv("QUARN_MODELS");
  }
  bool use_models() {
    ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
    models_ = true;
    return quarn_engine::ocr::available();
  }
  // Opens `name` and the scanned-table screen on it, reading English.
  bool open(const std::string& name) {
    w_ = ws::open_app(dir_, {(dir_ / name).string()}, {}, std::array<int, 2>{1200, 900});
    if (!w_.window) return false;
    if (!w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); })) return false;
    if (!w_.app->execute("ocr.tables")) return false;
    draft().open_result = false;
    draft().language = "en";
    w_.app->parts().tables().dictionary_dir = dir_ / "dictionary";
    return w_.frames_until([&] { return node("Recognize") != nullptr; });
  }
  tu::Draft& draft() { return w_.app->parts().tables().draft; }
  const tk::AccessNode* node(std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive()) return &n;
    return nullptr;
  }
  bool click(std::string_view label) {
    if (!w_.frames_until([&] { return node(label) != nullptr; })) return false;
    // The panel scrolls: wheel it until the control is inside the window.
    for (int i = 0; i < 30 && node(label)->bounds.max.y > 880; ++i) {
      w_.wheel({node(label)->bounds.center().x, 500}, -2);
      w_.frame();
    }
    w_.click(node(label)->bounds.center());
    w_.frame();
    return true;
  }
  // Starts the export with "Recognize" and waits for its outcome.
  bool export_now(int most = 6000) {
    if (!click("Recognize")) return false;
    if (!draft().job) {
      ADD_FAILURE() << "Recognize did not start; its bounds " << node("Recognize")->bounds.min.y << " to "
                    << node("Recognize")->bounds.max.y;
      return false;
    }
    return w_.frames_until([&] { return draft().result.has_value() && !draft().job; }, most);
  }
  const tu::TableExportReport* report() {
    return draft().result ? std::get_if<tu::TableExportReport>(&*draft().result) : nullptr;
  }
  std::string message() {
    const auto* m = draft().result ? std::get_if<std::string>(&*draft().result) : nullptr;
    return m ? *m : "";
  }
  // The screen point of page point (x, y from the top left) on page 0.
  tk::Vec2 on_page(float x, float y) {
    const auto& view = w_.app->view_state.views.at(0);
    const auto& shown = view.pages_on_screen.at(0);
    return {shown.rect.min.x + x / 612.0f * shown.rect.width(), shown.rect.min.y + y / 792.0f * shown.rect.height()};
  }

  fs::path dir_;
  ws::AppWindow w_;
  bool models_ = false;
};

TEST_F(TablesWindow, ScanBecomesWorkbookBesideTheDocumentUnderAFreeName) {
  if (!use_models()) GTEST_SKIP() << "no OCR models";
  const auto scan = scanned_table(dir_);
  ASSERT_TRUE(scan) << "pdftoppm could not render the table";
  write(dir_ / "scan.pdf", *scan);
  ASSERT_TRUE(open("scan.pdf"));
  // A click on the page ticks it; the card says so.
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views.at(0).pages_on_screen.empty(); }));
  w_.click(on_page(300, 400));
  w_.frame();
  EXPECT_EQ(draft().pages, (std::set<std::size_t>{0}));
  EXPECT_NE(node("1 of 1 pages"), nullptr);

  ASSERT_TRUE(export_now());
  const auto* r = report();
  ASSERT_NE(r, nullptr) << message();
  ASSERT_EQ(r->files, (std::vector<fs::path>{dir_ / "scan-tables.xlsx", dir_ / "scan-tables.ods"}));
  ASSERT_EQ(r->page_reports.size(), 1u);
  EXPECT_EQ(r->page_reports[0].source, "ocr");
  const auto book = tables::read_xlsx(r->files[0]);
  ASSERT_TRUE(book.is_object());
  const auto& rows = book["p1"];
  ASSERT_EQ(rows.size(), 5u) << book.dump();
  auto squeeze = [](std::string t) {
    std::erase(t, ' ');
    return t;
  };
  int exact = 0;
  for (int row = 0; row < 5; ++row)
    for (int k = 0; k < 3; ++k)
      exact += rows[row].size() > std::size_t(k) && rows[row][k].is_string() &&
               squeeze(rows[row][k].get<std::string>()) == tables::kCells[row][k];
  EXPECT_GE(exact, 14) << book.dump();
  ASSERT_TRUE(w_.frames_until([&] { return node("Done: 1 table(s), 15 word(s)") != nullptr ||
                                           node(fmt::format("Done: 1 table(s), {} word(s)", r->words)) != nullptr; }));

  // The next export goes to -tables-2, next to the first, which stays.
  const auto first = quarn_testkit::read_file(dir_ / "scan-tables.xlsx");
  draft().ods = false;
  ASSERT_TRUE(export_now());
  ASSERT_NE(report(), nullptr) << message();
  EXPECT_EQ(report()->files, (std::vector<fs::path>{dir_ / "scan-tables-2.xlsx"}));
  EXPECT_EQ(quarn_testkit::read_file(dir_ / "scan-tables.xlsx"), first);

  // The export writes at the base it is given: a file that appears there
  // after the screen chose the name is replaced by the workbook.
  write(dir_ / "late.xlsx", {'k', 'e', 'e', 'p'});
  const auto* doc = w_.app->docs.session.get(w_.app->docs.tabs[0].doc);
  draft().start(w_.app->docs.tabs[0].doc, "scan.pdf", doc->current_bytes(), dir_ / "late", std::nullopt);
  ASSERT_TRUE(w_.frames_until([&] { return draft().result.has_value() && !draft().job; }, 6000));
  ASSERT_NE(report(), nullptr) << message();
  EXPECT_EQ(report()->files, (std::vector<fs::path>{dir_ / "late.xlsx"}));
  const auto late = quarn_testkit::read_file(dir_ / "late.xlsx");
  EXPECT_TRUE(late.size() > 4 && late[0] == 'P' && late[1] == 'K');
  EXPECT_FALSE(fs::exists(dir_ / "late.ods"));
}

TEST_F(TablesWindow, DraggedZoneKeepsTheExportToItsTable) {
  // Two tables on one page with a text layer: no recognition is needed.
  write(dir_ / "two.pdf", tables::pages_of(tables::ruled(740) + tables::ruled(380, kOther)));
  ASSERT_TRUE(open("two.pdf"));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views.at(0).pages_on_screen.empty(); }));
  draft().xlsx = true;
  draft().ods = false;
  ASSERT_TRUE(click("All"));
  ASSERT_TRUE(export_now());
  ASSERT_NE(report(), nullptr) << message();
  const auto whole = tables::read_xlsx(report()->files.at(0));
  ASSERT_TRUE(whole.is_object());
  EXPECT_EQ(whole["p1"][0], (nlohmann::json{"Item", "Colour", "Count"})) << whole.dump();

  // Region mode: a drag around the lower table (top rule 412 points from
  // the page's top) sets the zone and leaves the mode.
  ASSERT_TRUE(click("Select page region"));
  EXPECT_TRUE(draft().marking);
  w_.drag(on_page(60, 400), on_page(540, 590));
  w_.frame();
  ASSERT_TRUE(draft().zone.has_value());
  EXPECT_FALSE(draft().marking);
  EXPECT_EQ(draft().zone_page, std::optional<std::size_t>(0));
  EXPECT_NEAR((*draft().zone)[0], 60, 3);
  EXPECT_NEAR((*draft().zone)[3], 590, 3);
  ASSERT_TRUE(export_now());
  ASSERT_NE(report(), nullptr) << message();
  EXPECT_EQ(report()->tables(), 1u);
  const auto book = tables::read_xlsx(report()->files.at(0));
  ASSERT_TRUE(book.is_object());
  // Only the lower table, the one inside the zone.
  ASSERT_EQ(book.size(), 1u) << book.dump();
  ASSERT_EQ(book["p1"].size(), 5u) << book.dump();
  EXPECT_EQ(book["p1"][0], (nlohmann::json{"Key", "Value", "Note"}));
  EXPECT_EQ(book["p1"][4], (nlohmann::json{"Delta", "Four", "last"}));

  // A drag under one point picks nothing and keeps the mode on.
  ASSERT_TRUE(click("Clear zone"));
  ASSERT_TRUE(click("Select page region"));
  w_.drag(on_page(100, 100), on_page(100.4f, 300));
  w_.frame();
  EXPECT_FALSE(draft().zone.has_value());
  EXPECT_TRUE(draft().marking);

  // A release past the page's edge stops the zone at that edge: the two
  // points put in order, each within the page (612 by 792 points).
  const struct {
    tk::Vec2 from, to;
    tu::Zone zone;
  } past[] = {
      {{200, 300}, {-30, 250}, {0, 250, 200, 300}},
      {{500, 300}, {680, 250}, {500, 250, 612, 300}},
      {{300, 100}, {250, -40}, {250, 0, 300, 100}},
  };
  for (const auto& row : past) {
    if (!draft().marking) ASSERT_TRUE(click("Select page region"));
    w_.drag(on_page(row.from.x, row.from.y), on_page(row.to.x, row.to.y));
    w_.frame();
    ASSERT_TRUE(draft().zone.has_value()) << row.to.x << "," << row.to.y;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR((*draft().zone)[k], row.zone[k], 3) << row.to.x << "," << row.to.y;
  }
}

// When no program takes the written workbook (the opener ends in failure),
// the screen says so under the outcome, which stays.
TEST_F(TablesWindow, WorkbookNoProgramOpensIsSaid) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  quarn_testkit::Env env;
  const char* path = std::getenv("PATH");
  env.set("PATH", bin.string() + ":" + (path ? path : ""));
  write(dir_ / "one.pdf", tables::pages_of(tables::ruled(740)));
  ASSERT_TRUE(open("one.pdf"));
  draft().open_result = true;
  draft().ods = false;
  ASSERT_TRUE(click("All"));
  ASSERT_TRUE(export_now());
  ASSERT_NE(report(), nullptr) << message();
  const std::string said = "Couldn't open the result: No program opened the file (xdg-open ended with status 3)";
  EXPECT_TRUE(w_.frames_until([&] { return node(said) != nullptr; })) << draft().open_error.value_or("<none>");
  EXPECT_NE(report(), nullptr);
  EXPECT_FALSE(draft().opening);
}

// The zone shows on the page in red: while it is dragged, a box from the
// press to the pointer, filled and stroked 1.5 wide inside its edge; once
// chosen, an outline 1.0 wide inside its edge, filled only while the pointer
// is over it.
TEST_F(TablesWindow, ZoneIsPaintedRedWhileDraggedAndOnceChosen) {
  write(dir_ / "one.pdf", tables::pages_of(tables::ruled(740)));
  ASSERT_TRUE(open("one.pdf"));
  ASSERT_TRUE(w_.show_page(0));
  const auto whole = [&](tk::Vec2 p) { return tk::Vec2{std::round(p.x), std::round(p.y)}; };
  // A blank part of the page, below the table.
  const tk::Vec2 from = whole(on_page(150, 420)), to = whole(on_page(400, 640));
  const tk::Vec2 outside = whole(on_page(60, 700));
  // Along the box's middle row: the stroke's width in points across its
  // left edge (each pixel's coverage read from how far its green falls from
  // the box's inside towards the stroke's red), where the stroke's middle
  // lies (the share of it left of the edge), a pixel well inside the box
  // and one a few points left of it.
  struct Seen {
    float width = 0, outside = 0;
    tk::Color32 inner, beside, peak;
  };
  const auto look = [&](float left, float top, float bottom) {
    const tk::ColorImage shot = w_.window->read_pixels();
    EXPECT_EQ(shot.width, static_cast<std::uint64_t>(w_.options.width)) << "one device pixel per point expected";
    const auto at = [&](float x, float y) {
      return shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    };
    const float row = std::floor((top + bottom) / 2);
    Seen seen{0, 0, at(left + 20, row), at(left - 4, row), at(left + 20, row)};
    const float base = seen.inner.g;
    for (int dx = -3; dx <= 4; ++dx) {
      const float cover = std::clamp((base - at(left + dx, row).g) / (base - 34.0f), 0.0f, 1.0f);
      seen.width += cover;
      if (at(left + dx, row).g < seen.peak.g) seen.peak = at(left + dx, row);
      if (dx < 0) seen.outside += cover;
    }
    return seen;
  };
  // The red fill at alpha 31 over the white page: the red channel stays up,
  // the others drop by about an eighth.
  const auto tinted = [](tk::Color32 c) { return c.r > 240 && c.g < 236 && c.g > 215 && c.r - c.g > 15; };
  // The stroke's own pixels stay at full red while green and blue fall.
  const auto red = [](tk::Color32 c) { return c.r > 200 && c.r - c.g > 60 && std::abs(int(c.g) - int(c.b)) < 8; };
  const auto white = [](tk::Color32 c) { return c.r > 245 && c.g > 245 && c.b > 245; };

  ASSERT_TRUE(click("Select page region"));
  ASSERT_TRUE(draft().marking);
  w_.frame_with({tk::event::PointerMoved{outside}});
  {
    const Seen none = look(from.x, from.y, to.y);
    EXPECT_NEAR(none.width, 0.0f, 0.1f) << "nothing drawn before the drag";
    EXPECT_TRUE(white(none.inner));
  }
  // Half way through the drag, the box spans the press and the pointer.
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.press(from, {}, false);
  for (int i = 1; i <= 6; ++i) w_.frame_with({tk::event::PointerMoved{from + (to - from) * (i / 6.0f)}});
  w_.frame();
  {
    const Seen drag = look(from.x, from.y, to.y);
    EXPECT_TRUE(red(drag.peak)) << int(drag.peak.r) << "," << int(drag.peak.g) << "," << int(drag.peak.b);
    EXPECT_NEAR(drag.width, 1.5f, 0.3f);
    EXPECT_LT(drag.outside, 0.15f) << "the stroke lies inside the box";
    EXPECT_TRUE(tinted(drag.inner)) << "inner " << int(drag.inner.r) << "," << int(drag.inner.g) << ","
                                    << int(drag.inner.b);
    EXPECT_TRUE(white(drag.beside));
    ws::save_png(w_.window->read_pixels(), "tables_zone_drag.png");
  }
  w_.frame_with({tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}}});
  w_.frame();
  ASSERT_TRUE(draft().zone.has_value());
  ASSERT_FALSE(draft().marking);
  // The chosen zone with the pointer away: outlined, not filled.
  w_.frame_with({tk::event::PointerMoved{outside}});
  w_.frame();
  {
    const Seen chosen = look(from.x, from.y, to.y);
    EXPECT_TRUE(red(chosen.peak)) << int(chosen.peak.r) << "," << int(chosen.peak.g) << "," << int(chosen.peak.b);
    EXPECT_NEAR(chosen.width, 1.0f, 0.3f);
    EXPECT_LT(chosen.outside, 0.15f) << "the stroke lies inside the box";
    EXPECT_TRUE(white(chosen.inner)) << "inner " << int(chosen.inner.r) << "," << int(chosen.inner.g) << ","
                                     << int(chosen.inner.b);
    EXPECT_TRUE(white(chosen.beside));
    ws::save_png(w_.window->read_pixels(), "tables_zone_chosen.png");
  }
  // With the pointer over it the zone fills, its outline unchanged.
  w_.frame_with({tk::event::PointerMoved{whole(on_page(250, 500))}});
  w_.frame();
  {
    const Seen hovered = look(from.x, from.y, to.y);
    EXPECT_TRUE(red(hovered.peak)) << int(hovered.peak.r) << "," << int(hovered.peak.g) << "," << int(hovered.peak.b);
    EXPECT_NEAR(hovered.width, 1.0f, 0.3f);
    EXPECT_TRUE(tinted(hovered.inner)) << "inner " << int(hovered.inner.r) << "," << int(hovered.inner.g) << ","
                                       << int(hovered.inner.b);
  }
}

// Outside region mode a click on a page toggles it, Shift+click on another
// page adds the pages from the current one, Space toggles the current page;
// an open dialog keeps the canvas from changing the choice.
TEST_F(TablesWindow, ClicksAndSpaceChooseThePages) {
  // Wide, low pages: several show at once.
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("0 0 m 100 100 l S", 600, 150);
  write(dir_ / "three.pdf", b.build());
  ASSERT_TRUE(open("three.pdf"));
  auto& view = w_.app->view_state.views.at(0);
  ASSERT_TRUE(w_.frames_until([&] { return view.pages_on_screen.size() >= 2; }));
  ASSERT_EQ(view.current_page, 0u);
  // A point inside the visible part of the page's rectangle.
  auto inside = [&](std::size_t page) -> std::optional<tk::Vec2> {
    for (const auto& shown : view.pages_on_screen)
      if (shown.page == page) {
        const float top = std::max(shown.rect.min.y, view.viewport.min.y) + 20;
        const float bottom = std::min(shown.rect.max.y, view.viewport.max.y) - 20;
        if (bottom > top) return tk::Vec2{shown.rect.center().x, (top + bottom) / 2};
      }
    return std::nullopt;
  };
  draft().pages.clear();
  const auto first = inside(0), second = inside(1);
  ASSERT_TRUE(first && second);
  w_.click(*first);
  w_.frame();
  EXPECT_EQ(draft().pages, (std::set<std::size_t>{0}));
  w_.click(*first);
  w_.frame();
  EXPECT_TRUE(draft().pages.empty());
  // Shift on the current page toggles it alone.
  w_.click(*first, 1, tk::Modifiers::SHIFT());
  w_.frame();
  EXPECT_EQ(draft().pages, (std::set<std::size_t>{0}));
  draft().pages.clear();
  w_.click(*second, 1, tk::Modifiers::SHIFT());
  w_.frame();
  EXPECT_EQ(draft().pages, (std::set<std::size_t>{0, 1}));
  draft().pages.clear();
  w_.press_key(tk::Key::Space);
  w_.frame();
  EXPECT_EQ(draft().pages, (std::set<std::size_t>{view.current_page}));

  // The Range field is framed while nobody types in it: its outline stands
  // out from the panel behind it.
  {
    const tk::AccessNode* range = nullptr;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Range" && n.role == tk::Role::TextInput && n.bounds.is_positive()) range = &n;
    ASSERT_NE(range, nullptr);
    ASSERT_FALSE(w_.window->ctx().has_focus(range->id));
    const tk::ColorImage shot = w_.window->read_pixels();
    const auto pixel = [&](float x, float y) {
      return shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    };
    const auto differs = [](tk::Color32 a, tk::Color32 b) {
      return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 12;
    };
    const float mid = range->bounds.center().x;
    EXPECT_TRUE(differs(pixel(mid, std::floor(range->bounds.min.y)), pixel(mid, std::floor(range->bounds.min.y) - 3)))
        << "the Range field has an outline";
  }

  const auto before = draft().pages;
  w_.app->dialog_state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::Help);
  w_.frame();
  w_.click(*second);
  w_.frame();
  EXPECT_EQ(draft().pages, before);
}

// The training window needs no recognition: the export's words are given.
class TablesTrainingWindow : public TablesWindow {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-tables-training");
    ASSERT_FALSE(dir_.empty());
  }
  // The nodes labelled `label` (and of `role`, when given), top to bottom.
  std::vector<const tk::AccessNode*> all(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    std::vector<const tk::AccessNode*> out;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive() && (!role || n.role == *role)) out.push_back(&n);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->bounds.min.y < b->bounds.min.y; });
    return out;
  }
  // A few frames for the window to take the width its rows need.
  void settle_training() {
    for (int i = 0; i < 4; ++i) w_.frame();
  }
  // How far the line `label` stands from the centre of the `button` nearest
  // to it up or down: 0 when the two are centred on each other in a row.
  float off_centre(std::string_view label, std::string_view button) {
    const tk::AccessNode* line = node(label);
    if (!line) return INFINITY;
    float best = INFINITY;
    for (const auto* b : all(button, tk::Role::Button))
      if (std::abs(b->bounds.center().y - line->bounds.center().y) < std::abs(best))
        best = b->bounds.center().y - line->bounds.center().y;
    return best;
  }
  std::string file(const std::string& name) {
    std::ifstream in(dir_ / "dictionary" / name, std::ios::binary);
    if (!in) return "<none>";
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(TablesTrainingWindow, WordsAreTaughtRepairedAndLeftAloneInTheWindow) {
  write(dir_ / "one.pdf", tables::pages_of(tables::ruled(740)));
  ASSERT_TRUE(open("one.pdf"));
  EXPECT_EQ(node("Train dictionary\u2026"), nullptr) << "nothing to teach yet";
  draft().unknown_words = {{"ivanov", 2}, {"zebrra", 1}};
  draft().fixed_words = {{"colr", "color", 1}};
  // The button belongs to a finished export's outcome: a failure shown in
  // its place has none.
  draft().result = std::string("the page search failed");
  ASSERT_TRUE(w_.frames_until([&] { return node("the page search failed") != nullptr; }));
  EXPECT_EQ(node("Train dictionary\u2026"), nullptr);
  draft().result = tu::TableExportReport{};
  ASSERT_TRUE(click("Train dictionary\u2026"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Dictionary training") != nullptr && node("ivanov \u00d72"); }));
  settle_training();
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "tables_training_window.png"));

  // Each unknown word is one row: its buttons on its line, none of them
  // reaching into the right column.
  {
    const tk::AccessNode* word = node("ivanov \u00d72");
    const tk::AccessNode* right = node("Replacements");
    ASSERT_TRUE(word && right);
    const auto options = all("Replacement options\u2026");
    ASSERT_EQ(options.size(), 2u);
    EXPECT_NEAR(options[0]->bounds.center().y, word->bounds.center().y, 2.0f);
    EXPECT_LT(options[0]->bounds.max.x, right->bounds.min.x);
    EXPECT_GE(all("Dictionary training", tk::Role::Window)[0]->bounds.width(), 640.0f);
  }

  // The fields are framed while nobody types in them: their outline stands
  // out from the window behind them.
  {
    const tk::ColorImage shot = w_.window->read_pixels();
    const auto pixel = [&](float x, float y) {
      return shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    };
    const auto differs = [](tk::Color32 a, tk::Color32 b) {
      return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 12;
    };
    const auto fields = all("Word", tk::Role::TextInput);
    ASSERT_EQ(fields.size(), 1u);
    const tk::Rect field = fields[0]->bounds;
    const float mid = field.center().x;
    EXPECT_TRUE(differs(pixel(mid, std::floor(field.min.y)), pixel(mid, std::floor(field.min.y) - 3)))
        << "the Word field has an outline";
  }

  // The Word field's own Learn comes first, then the rows'.
  ASSERT_EQ(all("Learn").size(), 3u);
  w_.click(all("Learn")[1]->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return draft().message == "ivanov is in the dictionary now."; }))
      << draft().message.value_or("");
  EXPECT_EQ(file("ocr-dictionary-en.txt"), "ivanov\n");
  ASSERT_TRUE(w_.frames_until([&] { return all("Learn").size() == 2; }));

  // A replacement typed for the misread word.
  ASSERT_TRUE(click("Replacement options\u2026"));
  ASSERT_TRUE(w_.frames_until([&] { return draft().fix_word == "zebrra"; }));
  ASSERT_TRUE(w_.frames_until([&] { return !all("Correct to\u2026", tk::Role::TextInput).empty(); }));
  w_.click(all("Correct to\u2026", tk::Role::TextInput)[0]->bounds.center());
  w_.frame_with({tk::event::Text{"zebra"}});
  ASSERT_TRUE(w_.frames_until([&] { return draft().fix_text == "zebra"; }));
  ASSERT_TRUE(click("Apply"));
  ASSERT_TRUE(w_.frames_until([&] { return node("zebrra \u2192 zebra") != nullptr; }));
  EXPECT_NEAR(off_centre("zebrra \u2192 zebra", "Remove"), 0.0f, 1.0f) << "a correction is centred on its button";
  EXPECT_EQ(file("ocr-fixes-en.txt"), "zebrra -> zebra\n");
  EXPECT_NE(node("Nothing new to teach from this export."), nullptr);

  // Return on a repair the dictionary made leaves the word alone.
  ASSERT_TRUE(click("Return"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Words left alone in this language:") != nullptr; }));
  EXPECT_EQ(file("ocr-ignored-en.txt"), "colr\n");
  ASSERT_TRUE(w_.frames_until([&] { return node("colr") != nullptr; }));
  EXPECT_NEAR(off_centre("colr", "Bring back"), 0.0f, 1.0f) << "a word left alone is centred on its button";
  EXPECT_EQ(file("ocr-dictionary-en.txt"), "ivanov\n");
  EXPECT_EQ(file("ocr-fixes-en.txt"), "zebrra -> zebra\n");

  // The window's own close control, not the panel's.
  ASSERT_EQ(all("Dictionary training", tk::Role::Window).size(), 1u);
  const tk::Rect window = all("Dictionary training", tk::Role::Window)[0]->bounds;

  // The window floats over the page: a click on it, on a button or on a bare
  // part of it, stays with the window and ticks or unticks no page.
  {
    const auto& view = w_.app->view_state.views.at(0);
    std::optional<tk::Rect> over;
    for (const auto& shown : view.pages_on_screen) {
      const tk::Rect both = shown.rect.intersect(view.viewport).intersect(window);
      if (both.is_positive()) over = both;
    }
    ASSERT_TRUE(over) << "the window lies over no page";
    // A point of the shared area that no control of the window covers.
    const auto passive = [](tk::Role r) {
      return r == tk::Role::Window || r == tk::Role::Pane || r == tk::Role::Group || r == tk::Role::Label ||
             r == tk::Role::Unknown;
    };
    std::optional<tk::Vec2> bare;
    for (float y = over->min.y + 4; !bare && y < over->max.y - 4; y += 6)
      for (float x = over->min.x + 4; !bare && x < over->max.x - 4; x += 6) {
        bool covered = false;
        for (const auto& n : w_.window->ctx().access().nodes())
          if (!passive(n.role) && n.bounds.is_positive() && window.expand(1).contains(n.bounds.min) &&
              window.expand(1).contains(n.bounds.max) && n.bounds.expand(4).contains({x, y}))
            covered = true;
        if (!covered) bare = tk::Vec2{x, y};
      }
    ASSERT_TRUE(bare);
    draft().pages = {0};
    w_.click(*bare);
    w_.frame();
    EXPECT_EQ(draft().pages, (std::set<std::size_t>{0}));
    draft().pages.clear();
    w_.click(*bare);
    w_.frame();
    EXPECT_TRUE(draft().pages.empty());
    EXPECT_TRUE(draft().training);
  }
  const tk::AccessNode* close = nullptr;
  for (const auto* n : all("Close"))
    if (window.contains(n->bounds.center())) close = n;
  ASSERT_NE(close, nullptr);
  w_.click(close->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return !draft().training; }));
  EXPECT_EQ(node("Dictionary training"), nullptr);
}

// The outcome tells a page that could not be read, with its reason, from a
// page read and found without a table.
TEST_F(TablesTrainingWindow, TheOutcomeNamesThePagesThatCouldNotBeRead) {
  write(dir_ / "one.pdf", tables::pages_of(tables::ruled(740)));
  ASSERT_TRUE(open("one.pdf"));
  const std::string none = "Pages without ruled tables are left out (see the report line by line).";
  namespace et = quarn_engine::ocr::tables;
  const auto page = [](std::size_t n, std::size_t tables, std::string source, std::optional<std::string> skipped) {
    et::TablePageReport p;
    p.page = n;
    p.tables = tables;
    p.source = std::move(source);
    p.skipped = std::move(skipped);
    return p;
  };
  const std::string no_table(et::kNoRuledTable);
  const struct {
    const char* what;
    std::vector<et::TablePageReport> pages;
    bool without_tables;
    std::vector<std::string> unread;
  } cases[] = {
      {"a page read without a table", {page(1, 1, "text", {}), page(2, 0, "text", no_table)}, true, {}},
      {"a scan the recogniser failed on",
       {page(1, 1, "ocr", {}), page(2, 0, "ocr", "text recognition failed")},
       false,
       {"Page 2 could not be read: text recognition failed"}},
      {"both, and a page that did not render",
       {page(1, 0, "none", no_table), page(3, 0, "", "the page could not be rasterised")},
       true,
       {"Page 3 could not be read: the page could not be rasterised"}},
  };
  for (const auto& c : cases) {
    tu::TableExportReport report;
    report.page_reports = c.pages;
    draft().result = report;
    ASSERT_TRUE(w_.frames_until([&] { return node("Done: 1 table(s), 0 word(s)") || node("Done: 0 table(s), 0 word(s)"); }))
        << c.what;
    EXPECT_EQ(node(none) != nullptr, c.without_tables) << c.what;
    for (const std::string& line : c.unread) EXPECT_NE(node(line), nullptr) << c.what << ": " << line;
    std::size_t said = 0;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label.find("could not be read") != std::string::npos) ++said;
    EXPECT_EQ(said, c.unread.size()) << c.what;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
