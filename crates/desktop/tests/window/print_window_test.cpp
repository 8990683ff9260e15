// The Print dialog through the real window, over a scripted print service:
// Ctrl+P opens it while the printers are read, the list's default becomes
// the printer, 2 per sheet lays out two cells, and Print hands the job to
// the service and says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "weft_print/platform.hpp"
#include "weft_print/ticket.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/workflows/print_ui/printing.hpp"
#include "quarn_print/settings.hpp"
#include "window_support.hpp"
#include "../scripted_dialogs.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace dr = quarn_desktop::workflows::print_ui::draft;

namespace {

std::string caps() {
  std::string paper;
  for (auto [w, h, n] : {std::tuple{215900, 279400, "NorthAmericaLetter"}, std::tuple{210000, 297000, "ISOA4"}})
    paper += std::string("<psf:Option name=\"psk:") + n +
             "\"><psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value>" + std::to_string(w) +
             "</psf:Value></psf:ScoredProperty><psf:ScoredProperty name=\"psk:MediaSizeHeight\">"
             "<psf:Value>" +
             std::to_string(h) + "</psf:Value></psf:ScoredProperty></psf:Option>";
  return std::string("<psf:PrintCapabilities version=\"1\" xmlns:psf=\"") + std::string(weft_print::ticket::kPsf) +
         "\" xmlns:psk=\"" + std::string(weft_print::ticket::kPsk) + "\"><psf:Feature name=\"psk:PageMediaSize\">" +
         paper +
         "</psf:Feature><psf:Feature name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Collated\"/>"
         "</psf:Feature></psf:PrintCapabilities>";
}



}  // namespace

TEST(PrintWindow, CtrlPListsPrintersAndPrintsTwoPerSheet) {
  const fs::path dir = ws::temp_dir("quarn-print");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 4; ++i) b.add_page("");
  const auto pdf = b.build();
  std::ofstream(dir / "pdflatex-4-pages.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));

  ws::AppWindow w = ws::open_app(dir, {(dir / "pdflatex-4-pages.pdf").string()}, {}, std::array<int, 2>{1200, 900});
  ASSERT_TRUE(w.window) << w.error;
  auto fake = std::make_shared<weft_print::platform::Fake>();
  fake->printers = weft_print::platform::Listed{{"Office", "PDF"}, std::string("PDF")};
  fake->caps = {{"Office", caps()}, {"PDF", caps()}};
  w.app->parts().printing().use_print_service(fake);
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));

  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.app->dialog_state.dialog);
  EXPECT_EQ(w.app->dialog_state.dialog->kind, quarn_desktop::state::DialogKind::Print);
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().printing().draft.looking; }));
  EXPECT_EQ(w.app->parts().printing().draft.printer, std::optional<std::string>("PDF"));

  // Picking the printer already shown is no choice of the user's; picking
  // another one is.
  const auto pick = [&](std::string_view entry) {
    const tk::AccessNode* box = node_labelled(w, "Printer:", {.role = tk::Role::ComboBox});
    ASSERT_TRUE(box);
    w.click(box->bounds.center());
    ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, entry) != nullptr; }));
    w.click(node_labelled(w, entry)->bounds.center());
    w.frame();
  };
  EXPECT_FALSE(w.app->parts().printing().draft.printer_chosen);
  pick("PDF (default)");
  EXPECT_FALSE(w.app->parts().printing().draft.printer_chosen);
  pick("Office");
  EXPECT_TRUE(w.app->parts().printing().draft.printer_chosen);
  EXPECT_EQ(w.app->parts().printing().draft.printer, std::optional<std::string>("Office"));
  pick("PDF (default)");
  EXPECT_EQ(w.app->parts().printing().draft.printer, std::optional<std::string>("PDF"));

  dr::PrintDraft& draft = w.app->parts().printing().draft;
  draft.layout = dr::LayoutTab::Multiple;
  draft.per_sheet = 2;
  w.frame();
  w.frame();
  // Two cells on the shown sheet, the first left of the second.
  const tk::AccessNode* one = node_labelled(w, "Page 1");
  const tk::AccessNode* two = node_labelled(w, "Page 2");
  ASSERT_TRUE(one && two);
  EXPECT_LT(one->bounds.max.x, two->bounds.min.x);
  EXPECT_TRUE(ws::save_png(w.window->read_pixels(), "print_dialog_two_per_sheet.png"));

  const tk::AccessNode* print = node_labelled(w, "Print", {.role = tk::Role::Button});
  ASSERT_TRUE(print);
  w.click(print->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return toast(w).starts_with("Sent to"); }));
  EXPECT_EQ(toast(w), "Sent to PDF: spooled 2 sheet(s)");
  EXPECT_FALSE(w.app->dialog_state.dialog);
  ASSERT_EQ(fake->sent.size(), 1u);
  EXPECT_EQ(fake->sent[0].printer, "PDF");

  // Cut and stack with two sides is refused before anything is built.
  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().printing().draft.looking; }));
  w.app->parts().printing().draft.page_order = quarn_print::settings::PageOrder::CutAndStack;
  w.app->parts().printing().draft.two_sided = weft_print::Duplex::TwoSidedLongEdge;
  w.frame();
  EXPECT_TRUE(node_labelled(w, "Cut and stack needs Two-sided: Off. Print single-sided sheets.") ||
              !w.app->parts().printing().draft.settings(4, {}).has_value());
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

// With no printer at all the dialog still saves the print-ready PDF: the
// button reads "Save as PDF", the picker proposes "{stem} (print).pdf", and
// the file written is a PDF qpdf accepts with one sheet per two pages.
TEST(PrintWindow, SaveAsPdfWritesThePrintReadyFile) {
  const fs::path dir = ws::temp_dir("quarn-print-save");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 4; ++i) b.add_page("");
  const auto pdf = b.build();
  std::ofstream(dir / "pdflatex-4-pages.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));

  ws::AppWindow w = ws::open_app(dir, {(dir / "pdflatex-4-pages.pdf").string()}, {}, std::array<int, 2>{1200, 900});
  ASSERT_TRUE(w.window) << w.error;
  auto fake = std::make_shared<weft_print::platform::Fake>();
  fake->printers = weft_print::platform::Listed{{}, std::nullopt};
  w.app->parts().printing().use_print_service(fake);
  auto dialogs = std::make_shared<desktop_test::ScriptedDialogs>();
  w.app->pickers.dialogs = dialogs;
  const fs::path out = dir / "sheets.pdf";
  dialogs->answers.push_back({out});
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));

  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().printing().draft.looking; }));
  EXPECT_FALSE(w.app->parts().printing().draft.printer);
  w.app->parts().printing().draft.layout = dr::LayoutTab::Multiple;
  w.app->parts().printing().draft.per_sheet = 2;
  ASSERT_TRUE(w.frames_until([&] {
    return node_labelled(w, "No printers were found. Check that the printer is installed and the print spooler is "
                            "running, then open Print again.") != nullptr;
  }));
  const tk::AccessNode* save = node_labelled(w, "Save as PDF");
  ASSERT_TRUE(save);
  w.click(save->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return fs::exists(out); }, 600));
  ASSERT_EQ(dialogs->asks(), 1u);
  EXPECT_EQ(dialogs->asked[0].kind, quarn_desktop::platform::pickers::Ask::Kind::Save);
  EXPECT_EQ(dialogs->asked[0].dialog.file_name, std::optional<std::string>("pdflatex-4-pages (print).pdf"));
  EXPECT_TRUE(fake->sent.empty());
  const std::string q = "'" + out.string() + "'";
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check " + q + " >/dev/null 2>&1").status, 0);
  EXPECT_EQ(quarn_testkit::command_output("qpdf --show-npages " + q + " 2>/dev/null"), "2\n");
  // The original is untouched.
  EXPECT_EQ(quarn_testkit::command_output("qpdf --show-npages '" + (dir / "pdflatex-4-pages.pdf").string() + "'"), "4\n");
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

// The paper is the one choice of the dialog the preferences keep: the stored
// one is chosen when the dialog first opens, and a new pick is stored.
TEST(PrintWindow, ThePaperIsKeptInThePreferences) {
  const fs::path dir = ws::temp_dir("quarn-print-paper");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto pdf = b.build();
  std::ofstream(dir / "one.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  ws::AppWindow w = ws::open_app(dir, {(dir / "one.pdf").string()}, {}, std::array<int, 2>{1200, 900});
  ASSERT_TRUE(w.window) << w.error;
  auto fake = std::make_shared<weft_print::platform::Fake>();
  fake->printers = weft_print::platform::Listed{{}, std::nullopt};
  w.app->parts().printing().use_print_service(fake);
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));
  w.app->prefs.print_paper = quarn_desktop::prefs::parse_paper("A3");

  auto& printing = w.app->parts().printing();
  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return !printing.draft.looking; }));
  EXPECT_EQ(quarn_print::settings::PAPERS[printing.draft.paper].name, "A3");
  for (std::size_t i = 0; i < quarn_print::settings::PAPERS.size(); ++i)
    if (quarn_print::settings::PAPERS[i].name == "A5") printing.draft.paper = i;
  ASSERT_TRUE(w.frames_until([&] { return w.app->prefs.print_paper == quarn_desktop::prefs::parse_paper("A5"); }));
  EXPECT_NE(w.app->persist().find(R"("print_paper":"A5")"), std::string::npos);
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

// A read-only file chosen in the picker is refused, not replaced.
TEST(PrintWindow, SaveAsPdfLeavesAReadOnlyFileAlone) {
  const fs::path dir = ws::temp_dir("quarn-print-save-ro");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 2; ++i) b.add_page("");
  const auto pdf = b.build();
  std::ofstream(dir / "two.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  const fs::path out = dir / "locked.pdf";
  std::ofstream(out) << "old";
  fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  ws::AppWindow w = ws::open_app(dir, {(dir / "two.pdf").string()}, {}, std::array<int, 2>{1200, 900});
  ASSERT_TRUE(w.window) << w.error;
  auto fake = std::make_shared<weft_print::platform::Fake>();
  fake->printers = weft_print::platform::Listed{{}, std::nullopt};
  w.app->parts().printing().use_print_service(fake);
  auto dialogs = std::make_shared<desktop_test::ScriptedDialogs>();
  w.app->pickers.dialogs = dialogs;
  dialogs->answers.push_back({out});
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));
  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().printing().draft.looking; }));
  const tk::AccessNode* save = nullptr;
  ASSERT_TRUE(w.frames_until([&] { return (save = node_labelled(w, "Save as PDF")) != nullptr; }));
  w.click(save->bounds.center());
  ASSERT_TRUE(w.frames_until([&] { return dialogs->asks() == 1; }, 600));
  ASSERT_TRUE(w.frames_until(
      [&] {
        return node_labelled(w, "Could not save: the file is read-only; save a copy with Save As") != nullptr;
      },
      600));
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  w.app->shutdown();
  w = {};
  fs::permissions(out, fs::perms::owner_all);
  fs::remove_all(dir);
}

// The sizing choices in the real window: Match page at 100% picks the
// page's paper at actual size, the Label tab swaps the label paper in and
// back out, Booklet takes the Two-sided row away, and Properties… opens the
// printer's own settings through the service, a failure staying shown.
TEST(PrintWindow, SizingTabsMatchPageAndPrinterProperties) {
  const fs::path dir = ws::temp_dir("quarn-print-sizing");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 2; ++i) b.add_page("");
  const auto pdf = b.build();
  std::ofstream(dir / "two.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  ws::AppWindow w = ws::open_app(dir, {(dir / "two.pdf").string()}, {}, std::array<int, 2>{1200, 900});
  ASSERT_TRUE(w.window) << w.error;
  auto fake = std::make_shared<weft_print::platform::Fake>();
  fake->printers = weft_print::platform::Listed{{"Office"}, std::string("Office")};
  fake->caps = {{"Office", caps()}};
  w.app->parts().printing().use_print_service(fake);
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));
  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().printing().draft.looking; }));
  dr::PrintDraft& draft = w.app->parts().printing().draft;

  // The settings grid sets its controls 10 px past the widest label; the
  // preview column starts 12 px past the 470-px settings column, measured
  // at the text the preview box shows 16 px inside its edge.
  draft.pages = dr::Pages::Range;
  draft.page_range = "50";
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "page 50 is out of range (1\u20132)") != nullptr; }));
  {
    const tk::AccessNode* column = node_labelled(w, "Comments & Forms", {.role = tk::Role::ComboBox});
    const tk::AccessNode* printer = node_labelled(w, "Printer:", {.role = tk::Role::ComboBox});
    const tk::AccessNode* copies = node_labelled(w, "Copies:");
    const tk::AccessNode* paper = node_labelled(w, "Paper:", {.role = tk::Role::ComboBox});
    const tk::AccessNode* refused = node_labelled(w, "page 50 is out of range (1\u20132)");
    ASSERT_TRUE(column && printer && copies && paper && refused);
    float widest = 0;
    for (const char* label : {"Printer:", "Copies:", "Two-sided:", "Paper:"})
      widest = std::max(widest, w.window->ctx().text_size(label, 13.0f).x);
    EXPECT_FLOAT_EQ(printer->bounds.min.x - column->bounds.min.x, widest + 10);
    EXPECT_FLOAT_EQ(copies->bounds.min.x, printer->bounds.min.x);
    EXPECT_FLOAT_EQ(paper->bounds.min.x, printer->bounds.min.x);
    EXPECT_FLOAT_EQ(refused->bounds.min.x - 16 - (column->bounds.min.x + 470), 12);
  }
  draft.pages = dr::Pages::All;

  auto click = [&](std::string_view label) {
    const tk::AccessNode* n = node_labelled(w, label);
    if (!n) return false;
    w.click(n->bounds.center());
    w.frame();
    w.frame();
    return true;
  };
  // Sizes follow the unit preference.
  draft.units = quarn_desktop::prefs::Unit::Millimetres;
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "PDF page: 215.9 \u00d7 279.4 mm") != nullptr; }));

  ASSERT_TRUE(click("Match page at 100%"));
  EXPECT_EQ(draft.size, quarn_print::settings::SizeMode::actual());
  EXPECT_EQ(quarn_print::settings::PAPERS[draft.paper].name, "US Letter");
  EXPECT_TRUE(node_labelled(w, "PDF scale: 100.00%"));

  const std::size_t letter = draft.paper;
  ASSERT_TRUE(click("Label"));
  EXPECT_EQ(draft.layout, dr::LayoutTab::Label);
  EXPECT_EQ(draft.paper, dr::kLabelPaper);
  EXPECT_EQ(draft.label_return_paper, std::optional<std::size_t>(letter));
  ASSERT_TRUE(click("Label"));  // again: the paper to go back to is kept
  EXPECT_EQ(draft.label_return_paper, std::optional<std::size_t>(letter));
  ASSERT_TRUE(click("Booklet"));
  EXPECT_EQ(draft.paper, letter);
  EXPECT_FALSE(draft.label_return_paper);
  EXPECT_FALSE(node_labelled(w, "Two-sided:"));
  ASSERT_TRUE(click("Size"));
  EXPECT_TRUE(node_labelled(w, "Two-sided:"));

  ASSERT_TRUE(click("Properties\u2026"));
  ASSERT_EQ(fake->started.size(), 1u);
  EXPECT_NE(fake->started[0].back().find("Office"), std::string::npos);
  EXPECT_FALSE(draft.preferences_error);
  fake->start_failure = "no browser";
  ASSERT_TRUE(click("Properties\u2026"));
  ASSERT_TRUE(draft.preferences_error);
  EXPECT_TRUE(w.frames_until([&] {
    for (const auto& n : w.window->ctx().access().nodes())
      if (n.label.starts_with("Couldn't open the printer's preferences: ")) return true;
    return false;
  }));
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

// The preview draws each cell with its page's picture once the page has a
// thumbnail: a black page shows dark in its cell, not a blank frame.
TEST(PrintWindow, PreviewCellsShowThePagesPictures) {
  const fs::path dir = ws::temp_dir("quarn-print-picture");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  b.add_page("0 0 0 rg 0 0 612 792 re f");
  const auto pdf = b.build();
  std::ofstream(dir / "black.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  ws::AppWindow w = ws::open_app(dir, {(dir / "black.pdf").string()}, {}, std::array<int, 2>{1200, 900});
  ASSERT_TRUE(w.window) << w.error;
  auto fake = std::make_shared<weft_print::platform::Fake>();
  fake->printers = weft_print::platform::Listed{{}, std::nullopt};
  w.app->parts().printing().use_print_service(fake);
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));
  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().printing().draft.looking; }));
  auto& cache = w.app->view_state.views.at(0).cache;
  ASSERT_TRUE(w.frames_until([&] {
    auto it = cache.thumbnails.find(0);
    return it != cache.thumbnails.end() && it->second.texture;
  }, 300));
  w.frame();
  const tk::AccessNode* cell = node_labelled(w, "Page 1");
  ASSERT_TRUE(cell);
  const tk::ColorImage shot = w.window->read_pixels();
  const double sx = double(shot.width) / 1200, sy = double(shot.height) / 900;
  const tk::Vec2 c = cell->bounds.center();
  auto pixel = [&](const tk::ColorImage& image, tk::Vec2 at) {
    return image.pixels[static_cast<std::uint64_t>(at.y * sy) * image.width + static_cast<std::uint64_t>(at.x * sx)];
  };
  const tk::Color32 p = pixel(shot, c);
  EXPECT_LT(int(p.r) + p.g + p.b, 120) << int(p.r) << " " << int(p.g) << " " << int(p.b);
  // Printed at 150 % the page is larger than its sheet: the picture stops at
  // the sheet, and the dialog beside and above the preview box keeps its
  // colour. The fitted page lies at most 45 px inside the box's sides and
  // top, so these two points lie past the box on A4 or Letter paper.
  const std::array<tk::Vec2, 2> outside{tk::Vec2{cell->bounds.min.x - 60, c.y},
                                        tk::Vec2{c.x, cell->bounds.min.y - 50}};
  auto& draft = w.app->parts().printing().draft;
  draft.custom_scale = 150;
  draft.size = quarn_print::settings::SizeMode::custom(150);
  ASSERT_TRUE(w.frames_until([&] { return node_labelled(w, "PDF scale: 150.00%") != nullptr; }));
  w.frames_until([] { return false; }, 5);
  const tk::ColorImage large = w.window->read_pixels();
  EXPECT_TRUE(ws::save_png(large, "print_dialog_custom_150.png"));
  for (const auto& at : outside) EXPECT_EQ(pixel(large, at), pixel(shot, at)) << at.x << "," << at.y;
  EXPECT_LT(int(pixel(large, c).r) + pixel(large, c).g + pixel(large, c).b, 120);
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

// The preview asks the document's render pool for a picture of each page on
// the shown sheet at the preview's scale; switching to grayscale lets the
// colour pictures go and asks again with the grey tag.
TEST(PrintWindow, PreviewPicturesComeFromTheRenderPoolAndFollowGrayscale) {
  namespace cc = quarn_desktop::canvas::cache;
  const fs::path dir = ws::temp_dir("quarn-print-previews");
  ASSERT_FALSE(dir.empty());
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("0 0 1 rg 100 100 200 200 re f");
  const auto pdf = b.build();
  ASSERT_TRUE(ws::write_bytes(dir / "blue.pdf", pdf));
  ws::AppWindow w = ws::open_app(dir, {(dir / "blue.pdf").string()}, {}, std::array<int, 2>{1200, 900});
  ASSERT_TRUE(w.window) << w.error;
  auto fake = std::make_shared<weft_print::platform::Fake>();
  fake->printers = weft_print::platform::Listed{{}, std::nullopt};
  w.app->parts().printing().use_print_service(fake);
  ASSERT_TRUE(w.frames_until([&] { return w.app->docs.tabs.size() == 1; }));
  w.press_key(tk::Key::P, tk::Modifiers::CTRL());
  ASSERT_TRUE(w.frames_until([&] { return !w.app->parts().printing().draft.looking; }));
  auto& cache = w.app->view_state.views.at(0).cache;
  auto previews_tagged = [&](bool grey) {
    if (cache.print_previews.size() != 2) return false;
    for (const auto& [page, tex] : cache.print_previews)
      if (page > 1 || !tex.texture || ((tex.tag & cc::kGreyBit) != 0) != grey || !(tex.tag & cc::kPrintBit)) return false;
    return true;
  };
  // Sheet 1 and its neighbour, sheet 2; not sheet 3.
  ASSERT_TRUE(w.frames_until([&] { return previews_tagged(false); }, 300));
  w.app->parts().printing().draft.grayscale = true;
  w.frame();
  // No colour picture is kept once grey is asked for; grey ones may already
  // have come in.
  for (const auto& [page, tex] : cache.print_previews)
    EXPECT_TRUE((tex.tag & cc::kGreyBit) != 0) << "page " << page;
  ASSERT_TRUE(w.frames_until([&] { return previews_tagged(true); }, 300));
  w.app->shutdown();
  w = {};
  fs::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
