// The Combine tab in the real window: corpus files staged through the
// file workflows, a page range typed into a row, the prompt about a file
// that can't be read, and the combined tab checked against qpdf's own
// combination of the same pages; a result that does not open keeps the
// staged list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace cu = quarn_desktop::workflows::combine_ui;
using Purpose = quarn_desktop::files::FilePurpose;

namespace {


const tk::AccessNode* node_starting(ws::AppWindow& w, std::string_view prefix) {
  for (const auto& n : w.window->ctx().access().nodes())
    if (n.label.starts_with(prefix) && n.bounds.is_positive()) return &n;
  return nullptr;
}

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// The page sizes pdfinfo reports, in points.
std::vector<std::pair<float, float>> pdfinfo_sizes(const fs::path& file, int pages) {
  std::vector<std::pair<float, float>> out;
  const std::string text = run("pdfinfo -f 1 -l " + std::to_string(pages) + " " + q(file));
  const std::regex line(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    out.emplace_back(std::stof((*it)[1]), std::stof((*it)[2]));
  return out;
}

// The application's host, with opening the result made to fail.
struct FailingOpen : cu::CombineHost {
  cu::CombineHost& real;
  explicit FailingOpen(cu::CombineHost& r) : real(r) {}
  quarn_engine::session::Session& session() override { return real.session(); }
  void notify_tr(std::string_view e) override { real.notify_tr(e); }
  void notify_fmt(std::string_view e, const std::vector<std::pair<std::string, std::string>>& p) override {
    real.notify_fmt(e, p);
  }
  bool open_created(const std::string&, cu::files::SharedBytes, std::string_view) override {
    real.notify_fmt("Couldn't open the result: {e}", {{"e", "injected"}});
    return false;
  }
  void use_paths(std::vector<fs::path> paths) override { real.use_paths(std::move(paths)); }
  std::vector<cu::files::DocId> document_tabs() const override { return real.document_tabs(); }
  void show_combine_tab() override { real.show_combine_tab(); }
  void hide_combine_tab() override { real.hide_combine_tab(); }
  void pick_folder(std::string t, std::function<void(fs::path)> c) override { real.pick_folder(std::move(t), std::move(c)); }
  void pick_files() override { real.pick_files(); }
  void run_command(std::string_view id) override { real.run_command(id); }
};

}  // namespace

TEST(CombineWindow, StagesCorpusFilesAndCombinesTheChosenPages) {
  const auto four = ws::corpus_file("004");
  const auto locked = ws::corpus_file("005");
  const auto trivial = ws::corpus_file("001");
  if (!four || !locked || !trivial) GTEST_SKIP() << "the corpus is not available";
  if (!ws::have_tool("qpdf") || !ws::have_tool("pdftotext") || !ws::have_tool("pdfinfo"))
    GTEST_SKIP() << "qpdf or poppler is not installed";
  const fs::path dir = ws::temp_dir("quarn-combine");
  ASSERT_FALSE(dir.empty());
  ws::AppWindow w = ws::open_app(dir, {}, {}, std::array<int, 2>{1400, 900});
  ASSERT_TRUE(w.window) << w.error;
  w.frame();

  // The command opens the empty tab; the rows are the table's.
  w.app->prefs.combine_grid = false;
  ASSERT_TRUE(w.app->execute("page.combine"));
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Combine files") || w.app->parts().combining().in_front(); }));
  EXPECT_TRUE(w.app->parts().combining().in_front());

  // With nothing staged and no document open, resting on a disabled control
  // says why it can't act.
  struct Disabled {
    const char* label;
    const char* why;
  };
  for (const Disabled& d : {Disabled{"Combine", "Add at least two files"},
                            Disabled{"Move up", "Select a file first"},
                            Disabled{"Add open documents", "No documents are open"}}) {
    SCOPED_TRACE(d.label);
    const tk::AccessNode* control = node_labelled(w, d.label, {tk::Role::Button});
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->enabled);
    w.frame_with({tk::event::PointerMoved{control->bounds.center()}});
    EXPECT_TRUE(w.frames_until([&] { return node_labelled(w, d.why, {tk::Role::Tooltip}) != nullptr; }));
  }
  w.frame_with({tk::event::PointerMoved{{4, 4}}});

  w.app->parts().file_work().use_paths(Purpose::of(Purpose::Kind::Combine), {*four, *locked});
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 2u);
  const cu::CombineFile staged = w.app->parts().combining().workflow.files[0];
  EXPECT_EQ(staged.page_count, 4u);
  const auto expected = pdfinfo_sizes(*four, 4);
  ASSERT_EQ(expected.size(), 4u);
  ASSERT_EQ(staged.page_sizes->size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR((*staged.page_sizes)[i].first, expected[i].first, 0.01) << i;
    EXPECT_NEAR((*staged.page_sizes)[i].second, expected[i].second, 0.01) << i;
  }
  // The encrypted file is staged and says why it can't be used.
  ASSERT_TRUE(w.frames_until([&] { return node_starting(w, "Can't be read: ") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "combine_staged.png"));

  // "3-1" typed into the first row's page field.
  const std::string field = "Pages of " + staged.name;
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, field) != nullptr; }));
  w.click(node_labelled(w, field)->bounds.center());
  w.frame_with({tk::event::Text{"3-1"}});
  w.frame();
  EXPECT_EQ(w.app->parts().combining().workflow.files[0].range, "3-1");
  // The edit is one undo step.
  EXPECT_EQ(w.app->parts().combining().workflow.tab.undo.size(), 2u);
  w.window->ctx().clear_focus();

  w.app->parts().file_work().use_paths(Purpose::of(Purpose::Kind::Combine), {*trivial});
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 3u);
  // The "Combine" pill ends where the header row does, as the footer row below.
  ASSERT_TRUE(w.frames_until([&] { return node_starting(w, "3 files") != nullptr; }));
  EXPECT_NEAR(node_labelled(w, "Combine", {tk::Role::Button})->bounds.max.x, node_starting(w, "3 files")->bounds.max.x,
              0.5f);

  // The third row dragged by its grip onto the first goes before it, and
  // Undo puts it back.
  const std::string third = w.app->parts().combining().workflow.files[2].name;
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Drag " + third) != nullptr; }));
  w.drag(node_labelled(w, "Drag " + third)->bounds.center(), node_labelled(w, staged.name)->bounds.center());
  w.frame();
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 3u);
  EXPECT_EQ(w.app->parts().combining().workflow.files[0].name, third);
  ASSERT_TRUE(w.app->execute("edit.undo"));
  ASSERT_EQ(w.app->parts().combining().workflow.files.size(), 3u);
  EXPECT_EQ(w.app->parts().combining().workflow.files[2].name, third);
  EXPECT_EQ(w.app->parts().combining().workflow.files[0].range, "3-1");

  // A dragged column edge is kept with the preferences.
  EXPECT_FALSE(w.app->prefs.combine_columns.widths.has_value());
  const tk::Rect heading = node_labelled(w, "File name")->bounds;
  w.drag({heading.max.x, heading.center().y}, {heading.max.x + 60, heading.center().y});
  w.frame();
  ASSERT_TRUE(w.app->prefs.combine_columns.widths.has_value());
  EXPECT_NEAR((*w.app->prefs.combine_columns.widths)[0], heading.width() + 60, 8);
  EXPECT_NE(w.app->persist().find("\"widths\""), std::string::npos);
  // "Size" dragged onto the right half of "File name" goes behind it, and keeps its width.
  const auto widths = *w.app->prefs.combine_columns.widths;
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Size") != nullptr; }));
  const tk::Rect name_heading = node_labelled(w, "File name")->bounds;
  w.drag(node_labelled(w, "Size")->bounds.center(), {name_heading.max.x - 20, name_heading.center().y});
  w.frame();
  EXPECT_EQ(w.app->prefs.combine_columns.order,
            (std::array<std::string, 5>{"name", "size", "pages", "modified", "warnings"}));
  EXPECT_EQ(*w.app->prefs.combine_columns.widths, widths);
  // Resting on a heading says how to work it; while "Pages" is dragged its
  // title follows the pointer, and let go on itself it changes nothing.
  const tk::Rect pages_heading = node_labelled(w, "Pages")->bounds;
  w.frame_with({tk::event::PointerMoved{pages_heading.center()}});
  const std::string how = "Click to sort, drag to move the column. Drag its edge to resize it.";
  auto role_labelled = [&](tk::Role role, std::string_view label) -> const tk::AccessNode* {
    for (const auto& n : w.window->ctx().access().nodes())
      if (n.role == role && n.label == label && n.bounds.is_positive()) return &n;
    return nullptr;
  };
  ASSERT_TRUE(w.frames_until([&] { return role_labelled(tk::Role::Tooltip, how) != nullptr; }));
  const auto order = w.app->prefs.combine_columns.order;
  w.frame_with({tk::event::PointerButton{pages_heading.center(), tk::PointerButton::Primary, true, {}}});
  tk::Vec2 at = pages_heading.center();
  for (int i = 0; i < 4; ++i) {
    at = at + tk::Vec2{-10, 4};
    w.frame_with({tk::event::PointerMoved{at}});
  }
  const tk::AccessNode* chip = role_labelled(tk::Role::Label, "Pages");
  ASSERT_TRUE(chip) << "no label follows the dragged heading";
  EXPECT_NEAR(chip->bounds.min.x, at.x + 10, 0.5);
  EXPECT_NEAR(chip->bounds.min.y, at.y + 8, 0.5);
  EXPECT_FALSE(role_labelled(tk::Role::Tooltip, how));
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "combine_heading_drag.png"));
  w.frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}});
  w.frame();
  EXPECT_FALSE(role_labelled(tk::Role::Label, "Pages"));
  EXPECT_EQ(w.app->prefs.combine_columns.order, order);
  // "Reset columns" in a heading's context menu puts both back.
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Size") != nullptr; }));
  const tk::Vec2 size_heading = node_labelled(w, "Size")->bounds.center();
  w.frame_with({tk::event::PointerMoved{size_heading}});
  w.frame_with({tk::event::PointerButton{size_heading, tk::PointerButton::Secondary, true, {}}});
  w.frame_with({tk::event::PointerButton{size_heading, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Reset columns") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "combine_heading_menu.png"));
  w.click(node_labelled(w, "Reset columns")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->prefs.combine_columns.widths.has_value(); }));
  EXPECT_EQ(w.app->prefs.combine_columns, quarn_desktop::prefs::CombineColumns{});
  ASSERT_TRUE(w.frames_until([&] {
    const auto* name = node_labelled(w, "File name");
    const auto* size = node_labelled(w, "Size");
    return name && size && name->bounds.max.x <= size->bounds.min.x + 0.5f && std::abs(size->bounds.width() - 84) < 0.5f;
  }));

  // A result that doesn't open keeps everything staged.
  auto& real = w.app->parts().combining().services();
  auto kept_host = std::move(w.app->parts().combining().host);
  w.app->parts().combining().host = std::make_unique<FailingOpen>(real);
  EXPECT_FALSE(w.app->parts().combining().workflow.combine(w.app->parts().combining().services()));
  EXPECT_EQ(w.app->parts().combining().workflow.files.size(), 3u);
  EXPECT_TRUE(w.app->parts().combining().in_front());
  EXPECT_EQ(w.app->docs.notices.toast ? w.app->docs.notices.toast->text : "", "Couldn't open the result: injected");
  w.app->parts().combining().host = std::move(kept_host);

  // Combine asks about the unreadable file first.
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Combine") != nullptr; }));
  w.click(node_labelled(w, "Combine")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "Combine the rest") != nullptr; }));
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "combine_skip_prompt.png"));
  // A left-out file is one row: the bullet and its name, then why.
  const auto* left_out = node_starting(w, "\u2022 " + locked->filename().string() + " ");
  ASSERT_TRUE(left_out);
  EXPECT_LT(left_out->bounds.height(), 2 * 13.0f);
  w.click(node_labelled(w, "Combine the rest")->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));
  EXPECT_EQ(w.app->docs.tabs[0].name, "Combined.pdf");
  EXPECT_TRUE(w.app->has_unsaved_work(0));
  EXPECT_EQ(w.app->docs.notices.toast ? w.app->docs.notices.toast->text : "", "Combined 2 files");
  EXPECT_FALSE(w.app->parts().combining().workflow.tab.open);
  EXPECT_TRUE(w.app->parts().combining().workflow.files.empty());

  // The saved result has qpdf's pages, text for text.
  const auto bytes = w.app->docs.session.save_full_bytes(w.app->docs.tabs[0].doc);
  ASSERT_TRUE(bytes.has_value());
  const fs::path ours = dir / "ours.pdf", ref = dir / "ref.pdf";
  std::ofstream(ours, std::ios::binary).write(reinterpret_cast<const char*>((*bytes)->data()),
                                              static_cast<std::streamsize>((*bytes)->size()));
  ASSERT_EQ(std::system(("qpdf --empty --pages " + q(*four) + " 3-1 " + q(*trivial) + " -- " + q(ref)).c_str()), 0);
  EXPECT_EQ(std::system(("qpdf --check " + q(ours) + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(run("qpdf --show-npages " + q(ours)), "4\n");
  for (int page = 1; page <= 4; ++page) {
    const std::string range = " -f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
    EXPECT_EQ(run("pdftotext" + range + q(ours) + " -"), run("pdftotext" + range + q(ref) + " -")) << page;
  }
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
