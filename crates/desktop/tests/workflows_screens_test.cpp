// The pieces of the export, optimiser, comparison and new-PDF screens that
// need no window: the texts they show, the names they write under, the
// shading of a comparison and the limits on clipboard images.

#include <gtest/gtest.h>
#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/workflows/compare_ui.hpp"
#include "quarn_desktop/workflows/create_ui.hpp"
#include "quarn_desktop/workflows/export_ui.hpp"
#include "quarn_desktop/workflows/new_file.hpp"
#include "quarn_desktop/workflows/optimize_ui.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
namespace ou = quarn_desktop::workflows::optimize_ui;
namespace eu = quarn_desktop::workflows::export_ui;
namespace tk = weft_ui::tk;
namespace cu = quarn_desktop::workflows::compare_ui;
namespace cr = quarn_desktop::workflows::create_ui;
namespace wf = quarn_desktop::workflows;
using S = quarn_engine::optimizer::OptimizeStage;

// The stage is a variant of small structs, and its card joins a text with the job's overall
// progress, so a stage has a fixed place on the bar except for images, which move through a span
// of it.
TEST(OptimizeTexts, StageCardsFollowTheJob) {
  struct Case {
    S stage;
    std::string text;
    float fraction;
  };
  // Image counts from zero, so {2, 8} reads "image 3 of 8" and stands at 0.05 + 0.75 * 2 / 8 =
  // 0.2375. The span ends at 0.8: {9, 8} is held to the last image there, and {0, 0} reads "1 of
  // 1" at 0.8 instead of dividing by zero.
  const Case cases[] = {
      {S::RemovingUserData{}, "Optimizing\u2026 removing user data", 0.0f},
      {S::MergingFragments{}, "Optimizing\u2026 merging image fragments", 0.03f},
      {S::Image{0, 0}, "Optimizing\u2026 image 1 of 1", 0.8f},
      {S::Image{2, 8}, "Optimizing\u2026 image 3 of 8", 0.05f + 0.75f * 2 / 8},
      {S::Image{9, 8}, "Optimizing\u2026 image 8 of 8", 0.8f},
      {S::CleaningUp{}, "Optimizing\u2026 cleaning up", 0.8f},
      {S::MergingObjects{}, "Optimizing\u2026 merging identical objects", 0.85f},
      {S::Writing{}, "Optimizing\u2026 writing the copy", 0.9f},
  };
  for (const auto& c : cases) {
    const ou::Card card = ou::stage_card(c.stage);
    EXPECT_EQ(card.text, c.text);
    EXPECT_FLOAT_EQ(card.fraction, c.fraction) << c.text;
  }
}

TEST(OptimizeTexts, SizesNamesQualityAndDetail) {
  EXPECT_EQ(ou::size_text(1), "1 byte");
  EXPECT_EQ(ou::size_text(1023), "1023 bytes");
  // A kilobyte is 1024 bytes: 12600 / 1024 = 12.30, shown with one decimal as 12.3.
  EXPECT_EQ(ou::size_text(12'600), "12.3 KB");
  EXPECT_EQ(ou::size_text(4'194'304), "4.0 MB");
  EXPECT_EQ(ou::size_text(1024), "1.0 KB");
  EXPECT_EQ(ou::size_text(1'048'576), "1.0 MB");
  // The unit is chosen from the byte count before rounding. One byte short of a megabyte is still
  // counted in KB, and 1023.999 then rounds up to 1024.0.
  EXPECT_EQ(ou::size_text(1'048'575), "1024.0 KB");
  // Whole percent, to the nearest: a byte off a megabyte is 0, not a
  // fraction, and 99.6 % off reads as 100.
  EXPECT_EQ(ou::smaller_percent(1'048'576, 1'048'575), "0");
  EXPECT_EQ(ou::smaller_percent(100, 65), "35");
  EXPECT_EQ(ou::smaller_percent(1000, 4), "100");
  // 994 of 1000 bytes saved is 99.4 %, which rounds down; the next case saves 6 of 1000, 0.6 %,
  // which rounds up to 1.
  EXPECT_EQ(ou::smaller_percent(1000, 6), "99");
  EXPECT_EQ(ou::smaller_percent(1000, 994), "1");
  // One extension is taken off, so the inner dot of "report.final" survives. A name without an
  // extension still ends in .pdf, and the mode picks the word in brackets.
  EXPECT_EQ(ou::suggested_name("report.final.pdf", ou::OptimizeMode::Reduce), "report.final (reduced).pdf");
  EXPECT_EQ(ou::suggested_name("notes", ou::OptimizeMode::Optimize), "notes (optimized).pdf");
  EXPECT_EQ(ou::quality_level(35), "Minimum");  // as near 25 as 45: the lower wins
  // The label is that of the nearest level: 36 lies 9 from 45 but 11 from 25. The tie at 35 is
  // thus the last value that reads "Minimum".
  EXPECT_EQ(ou::quality_level(36), "Low");
  EXPECT_EQ(ou::quality_level(70), "Medium");
  EXPECT_EQ(ou::quality_level(88), "Maximum");

  quarn_optimize::OptimizeOptions o;
  EXPECT_EQ(ou::preset_label(o), "Standard");
  // The label is worked out from the option values, not from a remembered choice, so one changed
  // flag turns "Standard" into "Custom".
  o.discard_tags = true;
  EXPECT_EQ(ou::preset_label(o), "Custom");
  EXPECT_EQ(ou::preset_label(quarn_optimize::Preset::options(quarn_optimize::Preset::Mobile)), "Mobile");

  ou::OptimizeOutcome outcome;
  // An outcome with nothing to tell gives an empty string. The text otherwise starts with "; ",
  // ready to be appended to a sentence.
  EXPECT_EQ(ou::detail_text(outcome), "");
  // Resampled and recompressed images are added into one figure, 2 + 1 = 3, while the single
  // discarded comment takes the singular "item".
  outcome.report.images_resampled = 2;
  outcome.report.images_recompressed = 1;
  outcome.discarded = {{quarn_redact::sanitize::Hidden::Comments, 1}};
  EXPECT_EQ(ou::detail_text(outcome), "; 3 images optimized, 1 item discarded");
}

TEST(SpaceAuditTable, ShowsRowsWithBytesAndATotalOfAHundredPercent) {
  using C = quarn_optimize::audit::SpaceCategory;
  // The middle row has no bytes and must vanish from the table, leaving two rows and the total.
  // The bytes add up to 700 + 299 = 999, but the percentages to just 99.9, so the total's 100.00%
  // is not their sum.
  const std::vector<ou::SpaceRow> rows{{700, 70.0, C::Images}, {0, 0.0, C::EmbeddedFiles}, {299, 29.9, C::Overhead}};
  const auto table = ou::table_rows(rows);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].label, "Images");
  EXPECT_EQ(table[0].percent, "70.00%");
  EXPECT_EQ(table[1].label, "Document Overhead");
  EXPECT_EQ(table[2].label, "Total");
  EXPECT_EQ(table[2].bytes, "999");
  EXPECT_EQ(table[2].percent, "100.00%");
  // Without a document only the total is left.
  EXPECT_EQ(ou::table_rows({}).back().bytes, "0");

  // Drawn 600 wide: the description takes the spare width, the numbers sit
  // at the right edge 24 apart, and every row is as tall as the larger of
  // a control (30, then 8) and the tallest cell, its text centred, with 4
  // points between rows.
  for (const float control : {30.0f, 8.0f}) {
    SCOPED_TRACE(control);
    weft_ui::tk::Context ctx;
    weft_ui::tk::RawInput raw;
    raw.screen_rect = weft_ui::tk::Rect::from_min_size({0, 0}, {600, 800});
    ctx.begin_frame(std::move(raw));
    weft_ui::tk::Ui ui = ctx.root_ui();
    // The control height is set before the table is drawn because it is one of the two inputs to
    // the row height.
    ui.style_mut().spacing.interact_size.y = control;
    const float left = ui.cursor().x, right = ui.available_rect().max.x;
    ou::audit_table(ui, rows, 13.0f);
    // Cells are found by their accessibility label. emplace keeps the first node of a label, so
    // each text looked up here has to be unique in the table; the nodes are collected before the
    // frame ends.
    std::map<std::string, weft_ui::tk::Rect> at;
    for (const auto& n : ctx.access().nodes()) at.emplace(n.label, n.bounds);
    ctx.end_frame();
    for (const char* cell : {"Description", "Bytes", "Percentage", "Images", "700", "70.00%", "Total", "100.00%"})
      ASSERT_TRUE(at.contains(cell)) << cell;
    EXPECT_FLOAT_EQ(at["Description"].min.x, left);
    EXPECT_GE(at["Bytes"].min.x - at["Images"].max.x, 24.0f);
    // The column is as wide as its widest cell, which may be the header or the total, so both are
    // measured before its left edge is compared with the right border.
    const float percent_column = std::max(at["Percentage"].width(), at["100.00%"].width());
    EXPECT_NEAR(at["Percentage"].min.x + percent_column, right, 0.5f);
    EXPECT_NEAR(at["Percentage"].min.x - 24.0f, std::max(at["Bytes"].max.x, at["999"].max.x), 0.5f);
    float tallest = 0;
    for (const auto& [label, rect] : at) tallest = std::max(tallest, rect.height());
    // The two control heights must lie on either side of the text height. At 30 the control sets
    // the row height, at 8 the text does; were the font outside this range, one branch of the
    // maximum would go untested.
    ASSERT_LT(tallest, 30.0f);
    ASSERT_GT(tallest, 8.0f);
    const float row = std::max(control, tallest);
    // Centres are compared, not tops, because cells of different heights are centred in their row.
    // With a control of 30 neighbouring centres are 30 + 4 = 34 apart.
    for (const auto& [upper, lower] : {std::pair{"Description", "Images"}, std::pair{"Images", "Document Overhead"},
                                       std::pair{"Document Overhead", "Total"}})
      EXPECT_FLOAT_EQ(at[lower].center().y - at[upper].center().y, row + 4.0f) << upper << " / " << lower;
    // Half a row below the last centre is the row's lower edge, so no spacing may follow the
    // total.
    EXPECT_FLOAT_EQ(ui.min_rect().max.y, at["Total"].center().y + row / 2) << "the table ends with its last row";
    // The numeric columns are right-aligned: every cell ends at its column's edge.
    for (const char* cell : {"700", "299", "999"}) EXPECT_NEAR(at[cell].max.x, at["Bytes"].max.x, 0.5f) << cell;
    for (const char* cell : {"70.00%", "29.90%", "100.00%", "Percentage"})
      EXPECT_NEAR(at[cell].max.x, right, 0.5f) << cell;
    EXPECT_FLOAT_EQ(at["Document Overhead"].min.x, left);
  }
}

TEST(OptimizeDraft, DiscardKindsAppearOnceAndPresetsReplaceOptions) {
  ou::OptimizeDraft draft;
  // One resolution that matches no preset is enough for "Custom".
  draft.options.color.ppi = 100;
  EXPECT_EQ(ou::preset_label(draft.options), "Custom");
  // Assigning a preset replaces the whole options value, so the resolution edited above does not
  // linger.
  draft.options = quarn_optimize::Preset::options(quarn_optimize::Preset::Mobile);
  EXPECT_EQ(draft.options.color.above_ppi, 144.0);
  // Quality belongs to the compression and may be absent, so the dereference counts on the Mobile
  // preset using a compression that has one.
  EXPECT_EQ(ou::quality_level(*draft.options.color.compression.quality()), "High");
}

TEST(ExportOptions, StartValuesAndFormatChoice) {
  eu::ExportSettings s;
  EXPECT_EQ(eu::dpi_label(s.dpi), "150 pixels/inch");
  EXPECT_EQ(s.format, eu::ImageFormat::Png);
  EXPECT_EQ(eu::min_size_label(s.min_size), "No limit");
  // Changing to JPEG from another format sets the quality to 85. Choosing the format already in
  // use must not do so, or a second click would throw away the user's value.
  eu::choose_format(s, eu::ImageFormat::Jpeg);
  EXPECT_EQ(s.quality, 85);
  s.quality = 60;
  eu::choose_format(s, eu::ImageFormat::Jpeg);  // re-chosen: the user's quality stays
  EXPECT_EQ(s.quality, 60);
  eu::choose_format(s, eu::ImageFormat::Tiff);
  EXPECT_EQ(s.format, eu::ImageFormat::Tiff);
  EXPECT_EQ(s.quality, 60);  // TIFF leaves the byte alone
  // The format was TIFF, so this counts as a change and the 60 carried along until now gives way
  // to 85.
  eu::choose_format(s, eu::ImageFormat::Jpeg);
  EXPECT_EQ(s.quality, 85);
  for (double dpi : {72.0, 96.0, 300.0, 600.0}) EXPECT_EQ(eu::dpi_label(dpi), fmt::format("{} pixels/inch", dpi));
}

// JPEG's quality is a slider from 10 to 100 in whole steps; the other
// formats show none.
TEST(ExportOptions, JpegQualityIsASliderOfWholeStepsFrom10To100) {
  // The minimum value tells the slider from a plain text that is also called "Quality". Null means
  // that no such slider was drawn in the latest frame.
  auto quality_node = [](weft_ui::testing::Harness& h) -> const tk::AccessNode* {
    for (const auto& n : h.ctx.access().nodes())
      if (n.label == "Quality" && n.min_value) return &n;
    return nullptr;
  };
  eu::ExportSettings s;
  weft_ui::testing::Harness h;
  // The settings are captured by reference, so a format chosen between frames shows in the next
  // one and a moved slider writes back into the same object.
  auto draw = [&](tk::Ui& ui) { eu::body(ui, s, 3, eu::ExportKind::Image, 13.0f); };
  h.frame(draw);
  EXPECT_EQ(quality_node(h), nullptr) << "PNG has no quality";
  eu::choose_format(s, eu::ImageFormat::Jpeg);
  h.frame(draw);
  const tk::AccessNode* node = quality_node(h);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->min_value, 10.0);
  EXPECT_EQ(node->max_value, 100.0);
  EXPECT_EQ(node->numeric_value, 85.0);
  struct Case {
    double set;
    int quality;
  };
  // 42.4 lands on the whole step 42, while 3 and 250 are brought to the nearer end of the range,
  // 10 and 100.
  for (const Case& c : {Case{42.4, 42}, Case{3.0, 10}, Case{250.0, 100}}) {
    // The action waits in the queue until the next frame handles it, so the setting is read after
    // that frame. The node is looked up again each time for its current id.
    h.pending.push_back(tk::event::Access{quality_node(h)->id, tk::AccessAction::SetValue, c.set});
    h.frame(draw);
    EXPECT_EQ(s.quality, c.quality) << c.set;
  }
}

TEST(ExportOptions, SizeLabelsFollowTheLanguagesPluralRule) {
  const auto ru = quarn_desktop::i18n::Lang::from_code("ru");
  ASSERT_TRUE(ru);
  // The language is shared state, so the labels are gathered first and the default is restored
  // before anything is compared. The English label at the end depends on that.
  quarn_desktop::i18n::set_current(*ru);
  std::vector<std::string> got;
  for (std::uint32_t n : {1u, 16u, 32u, 64u, 128u, 256u}) got.push_back(eu::min_size_label(n));
  quarn_desktop::i18n::set_current({});
  // Russian has three forms here: 1 takes the singular, 32 and 64 end in 2 and 4 and take the
  // second, and 16, 128 and 256 take the third.
  const std::vector<std::string> want{"1 пиксель", "16 пикселей", "32 пикселя", "64 пикселя", "128 пикселей",
                                      "256 пикселей"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(eu::min_size_label(1), "1 pixel");
}

TEST(ExportNames, StemsPagesAndLabels) {
  // The ending is removed repeatedly and in either pure case, so "report.PDF.pdf" loses both.
  // "Mixed.Pdf" matches neither spelling and stays whole, and ".pdf" leaves an empty stem.
  for (auto [name, stem] : {std::pair{"Report.pdf", "Report"}, {"a.pdf.pdf", "a"}, {"Scan.PDF", "Scan"},
                            {"Mixed.Pdf", "Mixed.Pdf"}, {".pdf", ""}, {"report.PDF.pdf", "report"}})
    EXPECT_EQ(eu::export_stem(name), stem) << name;
  EXPECT_EQ(eu::dpi_label(150), "150 pixels/inch");
  EXPECT_EQ(eu::min_size_label(0), "No limit");
  EXPECT_EQ(eu::min_size_label(16), "16 pixels");
  eu::PageRange range;
  // The argument is the document's page count and the result holds zero-based indexes, whereas
  // from and to are page numbers starting at 1.
  EXPECT_EQ(range.pages(3), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(range.pages(0).empty());
  range.all = false;
  range.from = 2;
  range.to = 9;
  // Pages 2 to 9 of a four-page document are cut to 2 to 4, hence indexes 1 to 3. A start beyond
  // the last page gives an empty list, not an error.
  EXPECT_EQ(range.pages(4), (std::vector<std::size_t>{1, 2, 3}));
  range.from = 5;
  EXPECT_TRUE(range.pages(4).empty());
  // The export dialog's range is the marks dialogs' one, subset included.
  range.all = true;
  range.subset = quarn_desktop::dialogs::marks_ui::PageSubset::Even;
  // Of five pages, numbers 2 and 4 are even, which are indexes 1 and 3. Evenness goes by the page
  // number, not the index, and with all set the old start of 5 is ignored.
  EXPECT_EQ(range.pages(5), (std::vector<std::size_t>{1, 3}));
}

// The text export writes the document's page text, each page trimmed and
// the pages parted by form feeds, as the automation's text export does.
TEST(ExportText, WritesTheDocumentsPageText) {
  // The first page ends in spaces to show the trimming, the second is empty, and the third has two
  // lines.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 20 Tf 72 700 Td (Page one  ) Tj ET");
  b.add_page("");
  b.add_page("BT /F1 20 Tf 72 700 Td (Page three) Tj 0 -30 Td (last line) Tj ET");
  quarn_engine::session::Session session;
  auto id = session.open("three.pdf", std::nullopt,
                         std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id) << id.error().message();
  const auto* doc = session.get(*id);
  ASSERT_NE(doc, nullptr);

  // The process id keeps test runs going on side by side out of each other's folder, and removing
  // the folder first clears what an aborted run with the same id left.
  const fs::path dir = fs::temp_directory_path() / ("quarn-export-text-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  eu::ExportRequest request;
  request.source = quarn_engine::exports::export_source(*doc);
  request.page_count = 3;
  request.pages = {0, 1, 2};
  request.stem = "three";
  request.kind = eu::ExportKind::Text;
  EXPECT_EQ(eu::run(request, dir, [](std::uint64_t, std::uint64_t) {}), "Exported the text of 3 pages");
  std::ifstream in(dir / "three.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  // The expected text comes straight from the exporter, so the comparison shows that the file
  // holds its bytes unchanged. The two checks after it pin down the format itself.
  auto expected = quarn_engine::exports::Exporter(*doc).text_of(request.pages);
  ASSERT_TRUE(expected) << expected.error();
  EXPECT_EQ(written, *expected);
  // "Page one" has 8 characters, and the newline and form feed make 10, so the two trailing spaces
  // are gone.
  EXPECT_EQ(written.substr(0, 10), "Page one\n\f");
  // The empty page still adds its own newline and form feed. Dropping it would shift every later
  // page for a reader who counts form feeds.
  EXPECT_NE(written.find("\n\f\n\fPage three"), std::string::npos) << written;

  // Hiding the text from view is not a setting of the page's text: the
  // export still writes it.
  ASSERT_TRUE(session.set_hide_text(*id, true));
  // The source is taken again after the change, so this run starts from the document with its text
  // hidden.
  request.source = quarn_engine::exports::export_source(*doc);
  request.stem = "hidden";
  EXPECT_EQ(eu::run(request, dir, [](std::uint64_t, std::uint64_t) {}), "Exported the text of 3 pages");
  std::ifstream hidden(dir / "hidden.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(hidden)), {}), written);

  // Index 5 is past the three pages, and the message gives it as page 6, counted from 1 as the
  // user sees it.
  request.pages = {0, 5};
  EXPECT_EQ(eu::run(request, dir, [](std::uint64_t, std::uint64_t) {}), "Export stopped: page 6 does not exist");
  fs::remove_all(dir);
}

// An export writes under its own names: run again, it replaces its earlier
// files; a read-only file among them stops it with the file's name and the
// refusal, the files before it staying.
TEST(ExportText, AnExportReplacesItsFilesAndStopsAtAReadOnlyOne) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // 8 by 8 pixels at one byte each need exactly 64 bytes. The image is drawn on the first page
  // alone, which is why the export of all images yields a single file.
  auto image = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      std::string(64, static_cast<char>(90)));
  b.add_resources_entry(fmt::format("/XObject << /Im {} 0 R >>", image));
  b.add_page("BT /F1 20 Tf 72 700 Td (Page one) Tj ET q 100 0 0 100 72 400 cm /Im Do Q");
  b.add_page("BT /F1 20 Tf 72 700 Td (Page two) Tj ET");
  quarn_engine::session::Session session;
  auto id = session.open("two.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id) << id.error().message();

  const std::string read_only = "the file is read-only; save a copy with Save As";
  struct Case {
    eu::ExportKind kind;
    // The order matters: the last file is the one made read-only below, and those before it must
    // by then have been replaced.
    std::vector<std::string> files;  // in the order they are written
    std::string done;
  };
  const Case cases[] = {
      {eu::ExportKind::Image, {"two_page_1.png", "two_page_2.png"}, "Exported 2 images"},
      {eu::ExportKind::Text, {"two.txt"}, "Exported the text of 2 pages"},
      {eu::ExportKind::AllImages, {"two_Page_1_Image_0001.png"}, "Exported 1 image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front());
    const fs::path dir = fs::temp_directory_path() / ("quarn-export-again-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    eu::ExportRequest request;
    request.source = quarn_engine::exports::export_source(*session.get(*id));
    request.page_count = 2;
    request.pages = {0, 1};
    request.stem = "two";
    request.dpi = 72;
    request.kind = c.kind;
    auto contents = [&](const std::string& name) {
      std::ifstream in(dir / name, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // A directory iterator gives no fixed order, so names are sorted before they are compared.
    auto listed = [&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    std::vector<std::string> sorted = c.files;
    std::sort(sorted.begin(), sorted.end());

    EXPECT_EQ(eu::run(request, dir, [](std::uint64_t, std::uint64_t) {}), c.done);
    ASSERT_EQ(listed(), sorted);
    // The last file's bytes from the first run are kept to show that a repeated export writes the
    // same content.
    const std::string first = contents(c.files.back());
    // Each stream is a temporary that closes at the end of its statement, so "old" is on disk
    // before the export runs.
    for (const auto& name : c.files) std::ofstream(dir / name, std::ios::binary) << "old";
    EXPECT_EQ(eu::run(request, dir, [](std::uint64_t, std::uint64_t) {}), c.done);
    EXPECT_EQ(listed(), sorted) << "the second export writes no new names";
    for (const auto& name : c.files) EXPECT_NE(contents(name), "old") << name;
    EXPECT_EQ(contents(c.files.back()), first);

    for (const auto& name : c.files) std::ofstream(dir / name, std::ios::binary) << "old";
    // The given permissions replace the existing ones, which leaves no write bit for anyone.
    fs::permissions(dir / c.files.back(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(eu::run(request, dir, [](std::uint64_t, std::uint64_t) {}),
              "Export stopped: " + c.files.back() + ": " + read_only);
    EXPECT_EQ(listed(), sorted);
    EXPECT_EQ(contents(c.files.back()), "old");
    // The loop covers the files before the last. With a single file it does not run, and that file
    // keeping "old" is the whole check.
    for (std::size_t i = 0; i + 1 < c.files.size(); ++i) EXPECT_NE(contents(c.files[i]), "old") << c.files[i];
    // The read-only file can still be deleted, since removal depends on the rights to the folder
    // and not on those of the file.
    fs::remove_all(dir);
  }
}

TEST(NewFiles, ATakenNameMovesOnAndNothingIsWrittenOver) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-new-file-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.png") << "old";
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  auto first = wf::write_new_file(dir, "a.png", bytes);
  ASSERT_TRUE(first) << first.error();
  // Numbering starts at 2, as the unnumbered file counts as the first. The next call finds both
  // names taken and moves on to 3.
  EXPECT_EQ(first->filename(), "a (2).png");
  EXPECT_EQ(wf::write_new_file(dir, "a.png", bytes)->filename(), "a (3).png");
  EXPECT_EQ(wf::write_new_file(dir, "b", bytes)->filename(), "b");
  std::ifstream old(dir / "a.png");
  std::string kept((std::istreambuf_iterator<char>(old)), {});
  EXPECT_EQ(kept, "old");
  // The number goes before the last extension, so "tar" stays with the stem.
  EXPECT_EQ(wf::numbered_name("x.tar.gz", 4), "x.tar (4).gz");
  EXPECT_EQ(wf::numbered_name(".profile", 2), ".profile (2)") << "a leading dot is no extension";
  // Every one of the 9999 numbered names taken: the file fails, nothing is
  // written over.
  std::ofstream(dir / "t") << "old";
  // The numbers 2 to 10000 make 9999 names, and "t" itself is taken above. Leaving one free would
  // let the write succeed under that name.
  for (int k = 2; k <= 10000; ++k) std::ofstream(dir / ("t (" + std::to_string(k) + ")"));
  const auto full = wf::write_new_file(dir, "t", bytes);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "entity already exists");
  // A folder that is not there is an error, not a success.
  EXPECT_FALSE(wf::write_new_file(dir / "missing", "c.png", bytes));
  fs::remove_all(dir);
}

TEST(NewFiles, AThrowingWorkerStillHasALastWord) {
  // The job's own text passes through unchanged. If it throws, the caller still gets a sentence
  // beginning with the given label, and the exception's "boom" is not shown.
  EXPECT_EQ(wf::last_word("Export", [] { return std::string("Exported 2 images"); }), "Exported 2 images");
  EXPECT_EQ(wf::last_word("Export", []() -> std::string { throw std::runtime_error("boom"); }),
            "Export: the run stopped unexpectedly");
}

TEST(ComparePanel, RowTextsLegendCountsAndTheListLimit) {
  using quarn_compare::ChangeKind;
  // The old side is always put on the first page, and the page argument sets the new side's. A row
  // that named the wrong side would therefore show page 1.
  auto change = [](ChangeKind kind, std::string old_text, std::string new_text, std::size_t page) {
    quarn_compare::Change c;
    c.kind = kind;
    c.old_side.text = std::move(old_text);
    c.new_side.text = std::move(new_text);
    c.old_side.page = 0;
    c.new_side.page = page;
    return c;
  };
  // The row texts are fixed, not translated.
  EXPECT_EQ(cu::change_text(change(ChangeKind::Inserted, "", "new", 0)), "+ \"new\"");
  EXPECT_EQ(cu::change_text(change(ChangeKind::Deleted, "old", "", 0)), "\u2212 \"old\"");
  EXPECT_EQ(cu::change_text(change(ChangeKind::Replaced, "a b", "c", 0)), "\"a b\" \u2192 \"c\"");

  cu::CompareState state;
  state.new_doc = quarn_engine::doc_state::DocId{7};
  // Index 4 shows as page 5. There are 2500 insertions so that the list runs past its limit.
  for (int i = 0; i < 2500; ++i) state.comparison.changes.push_back(change(ChangeKind::Inserted, "", "w", 4));
  // A deletion's row names the new side's page.
  state.comparison.changes.insert(state.comparison.changes.begin(), change(ChangeKind::Deleted, "x", "", 2));
  state.visual = {{0, {0, 0, 1, 1}}};
  weft_ui::tk::Context ctx;
  // Labels are counted, not just found, so repeated rows can be checked; a label that is absent
  // counts as 0. Nothing is clicked in these frames, so the panel must not ask for anything.
  auto frame = [&](quarn_engine::doc_state::DocId active) {
    weft_ui::tk::RawInput raw;
    raw.screen_rect = weft_ui::tk::Rect::from_min_size({0, 0}, {600, 800});
    ctx.begin_frame(std::move(raw));
    weft_ui::tk::Ui ui = ctx.root_ui();
    const auto asked = cu::panel(ui, &state, active);
    std::map<std::string, int> labels;
    for (const auto& n : ctx.access().nodes()) ++labels[n.label];
    ctx.end_frame();
    EXPECT_FALSE(asked);
    return labels;
  };
  auto labels = frame(state.new_doc);
  for (const char* legend : {"0 Replaced", "2500 Inserted", "1 Deleted", "1 Visual"}) EXPECT_EQ(labels[legend], 1) << legend;
  EXPECT_EQ(labels["Deleted \u00b7 page 3"], 1);
  // The list stops at 2000 rows: the deletion put at the front takes one and leaves 1999 for
  // insertions. The legend still counts all 2500.
  EXPECT_EQ(labels["Inserted \u00b7 page 5"], 1999);
  EXPECT_EQ(labels["No differences in the text."], 0);
  // Text hidden: the legend stays, the list goes.
  state.show_text = false;
  labels = frame(state.new_doc);
  EXPECT_EQ(labels["2500 Inserted"], 1);
  EXPECT_EQ(labels["Inserted \u00b7 page 5"], 0);
  // Another document active: only the invitation.
  labels = frame(quarn_engine::doc_state::DocId{8});
  EXPECT_EQ(labels["Compare this file with an older version: Compare files\u2026 in All tools."], 1);
  EXPECT_EQ(labels["2500 Inserted"], 0);
  // No changes at all.
  state.comparison.changes.clear();
  labels = frame(state.new_doc);
  EXPECT_EQ(labels["No differences in the text."], 1);
  EXPECT_EQ(labels["0 Inserted"], 1);
}

TEST(CompareShading, EachKindOnItsSidesAndVisualRegionsOnlyWhereNoWordIs) {
  using quarn_compare::ChangeKind;
  cu::CompareState state;
  auto change = [](ChangeKind kind, quarn_compare::Rect old_rect, quarn_compare::Rect new_rect) {
    quarn_compare::Change c;
    c.kind = kind;
    // An insertion has no words on the old side and a deletion none on the new, so those
    // rectangles stay empty; a replacement has both.
    if (kind != ChangeKind::Inserted) c.old_side.rects = {old_rect};
    if (kind != ChangeKind::Deleted) c.new_side.rects = {new_rect};
    return c;
  };
  state.comparison.changes = {change(ChangeKind::Inserted, {}, {10, 10, 20, 20}),
                              change(ChangeKind::Deleted, {30, 30, 40, 40}, {}),
                              change(ChangeKind::Replaced, {50, 50, 60, 60}, {50, 50, 60, 60})};
  // One region over the inserted word, one apart from every word.
  state.visual = {{0, {15, 15, 18, 18}}, {0, {100, 100, 120, 120}}};
  const auto now = cu::shading(state, false);
  // The inserted word, the replaced word and the region at 100 are left. The region at 15 lies
  // inside the inserted word at 10 to 20 and is dropped.
  ASSERT_EQ(now.size(), 3u);  // a deletion has no words on the new side
  EXPECT_EQ(now[0].rgba, cu::kInserted);
  EXPECT_EQ(now[1].rgba, cu::kReplaced);
  EXPECT_EQ(now[2].rgba, cu::kVisual);
  EXPECT_EQ(now[2].x0, 100.0f);
  const auto before = cu::shading(state, true);
  // The deletion, the replacement and both regions make four. Overlap is judged against the words
  // of the side being drawn, and the inserted word is not there.
  ASSERT_EQ(before.size(), 4u);  // no insertion on the old side; the region over it is free there
  EXPECT_EQ(before[0].rgba, cu::kDeleted);
  EXPECT_EQ(before[1].rgba, cu::kReplaced);
  // Hidden text shades still keep the region over a word unshaded.
  state.show_text = false;
  // The region at 100 is all that remains. The one over the inserted word must not reappear just
  // because the word's own shade is hidden.
  EXPECT_EQ(cu::shading(state, false).size(), 1u);
  EXPECT_EQ(cu::outcome_text(0), "The text is the same");
  EXPECT_EQ(cu::outcome_text(1), "1 difference found");
  EXPECT_EQ(cu::outcome_text(2500), "2500 differences found");
}

TEST(ClipboardImages, SizesOutsideTheLimitsAreRefused) {
  // Two pixels by one at four bytes each, 8 bytes in all, is an image within the limits.
  const std::vector<std::uint8_t> two(2 * 1 * 4, 200);
  auto png = cr::png_from_rgba(2, 1, two);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ((*png)[1], 'P');
  const std::string bad = "the clipboard image is empty, malformed or exceeds size limits";
  // The buffer has exactly the length that 20000 by 10 pixels need, so the refusal is due to the
  // dimensions and not to a wrong length.
  EXPECT_EQ(cr::png_from_rgba(20000, 10, std::vector<std::uint8_t>(20000 * 10 * 4)).error(), bad);
  EXPECT_EQ(cr::png_from_rgba(0, 1, {}).error(), bad);
  // Seven bytes are one short of the 8 that two pixels need.
  EXPECT_EQ(cr::png_from_rgba(2, 1, std::vector<std::uint8_t>(7)).error(), bad);
  // A width of 2^33 does not fit in 32 bits and fails at the conversion, with its own message,
  // instead of being cut down to a small width that might pass.
  EXPECT_EQ(cr::png_from_rgba(std::uint64_t{1} << 33, 1, two).error(), "number too large to fit in target type");
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> one{{"photo.jpeg", {}}};
  // A single image lends its name to the document with the extension exchanged; several images
  // share the fixed name.
  EXPECT_EQ(cr::images_document_name(one), "photo.pdf");
  one.push_back({"b.png", {}});
  EXPECT_EQ(cr::images_document_name(one), "Images.pdf");
}

// A clipboard that offers no image; its text comes from the reader.
struct NoImage : quarn_platform::process::Runner {
  // Every run gets the same empty answer whatever tool was asked for, so the test does not depend
  // on the clipboard of the machine.
  std::expected<quarn_platform::process::ToolOutput, std::string> run(const quarn_platform::process::ToolRun&) override {
    return quarn_platform::process::ToolOutput{1, {}, false};
  }
};

TEST(ClipboardText, OnlyWhiteSpaceOfAnyScriptIsNothingAndOtherTextIsKeptAsItIs) {
  namespace clip = quarn_platform::os_clipboard;
  const clip::Tools tools{std::make_shared<NoImage>(), clip::Backend::X11};
  struct Case {
    std::string text;
    std::optional<std::string> kept;
  };
  // The second case holds a no-break, an ideographic and a thin space, which a test for ASCII
  // blanks would take for text. The third shows that such spaces around real text are not trimmed.
  for (const Case& c : {Case{" \t\n", std::nullopt}, Case{"\u00a0\u3000\u2009 ", std::nullopt},
                        Case{"\u00a0note\n", "\u00a0note\n"}}) {
    // The reader refers to the current case, so it is set anew each round and cleared after the
    // loop; left in place, it would point to a case that is gone.
    clip::set_text_reader([&] { return std::optional<std::string>(c.text); });
    const auto read = cr::read_clipboard(tools);
    if (!c.kept) {
      EXPECT_FALSE(read) << c.text;
      continue;
    }
    ASSERT_TRUE(read) << c.text;
    // get_if gives null when the variant holds something else, so this also checks that the clip
    // was taken as text.
    const auto* text = std::get_if<cr::Clip::Text>(&read->value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, *c.kept);
  }
  clip::set_text_reader({});
}

// xclip serving the clipboard itself answers the image type with its text:
// that is no image, and the text is read.
struct TextForAnyType : quarn_platform::process::Runner {
  std::expected<quarn_platform::process::ToolOutput, std::string> run(const quarn_platform::process::ToolRun&) override {
    return quarn_platform::process::ToolOutput{0, {'w', 'o', 'r', 'd', 's'}, false};
  }
};

TEST(ClipboardText, TextServedForTheImageTypeIsReadAsText) {
  namespace clip = quarn_platform::os_clipboard;
  clip::set_text_reader([] { return std::optional<std::string>("words"); });
  const auto read = cr::read_clipboard({std::make_shared<TextForAnyType>(), clip::Backend::X11});
  // The reader is cleared before the first assertion, because a failing one leaves the test at
  // once and would let "words" reach later tests.
  clip::set_text_reader({});
  ASSERT_TRUE(read);
  const auto* text = std::get_if<cr::Clip::Text>(&read->value);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "words");
}

TEST(CreateImages, AFifoIsRefusedAtOnceAndOpensNothing) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-fifo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The image extension keeps the name from giving the pipe away, so the refusal has to come from
  // the kind of file.
  const fs::path fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto app = quarn_desktop::QuarnApp::create();
  // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
  // here, so an import that simply opened the path would hang.
  auto began = app->parts().screens().begin_image_import_paths({fifo});
  ASSERT_FALSE(began);
  EXPECT_TRUE(began.error().starts_with("Couldn't read " + fifo.string() + ": ")) << began.error();
  // A refused import leaves no trace in the application: no import is under way and no dialog is
  // open.
  EXPECT_FALSE(app->parts().screens().image_import);
  EXPECT_FALSE(app->dialog_state.dialog);
  fs::remove_all(dir);
}

}  // namespace QUARN_TEST_FILE
