// What the marks and PDF/A dialogs make of their drafts: the pages a range
// selects, the page lists of their messages, the backdrop check in batches,
// when OK may be pressed and the edit it hands on, and the PDF/A texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/dialogs/marks_ui.hpp"
#include "quarn_desktop/dialogs/standards_ui.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace marks = quarn_desktop::dialogs::marks_ui;
namespace standards = quarn_desktop::dialogs::standards_ui;
namespace edit = quarn_engine::edit;
using marks::MarkKind;
using marks::PageSubset;
using Pages = std::vector<std::size_t>;

// A range is given in page numbers from 1 with both ends included, while the result holds indexes
// from 0. The even pages of 2..6 are 2, 4 and 6, so the indexes are 1, 3 and 5. Ends outside the
// document are pulled in: 3..99 of 5 pages is read as 3..5, and 0..2 as 1..2. A range that runs
// backwards, such as 4..2, selects nothing and is not turned round.
TEST(MarksRange, PagesFollowTheRangeAndTheSubset) {
  const struct {
    // Filled in the order whole-document flag, from, to, subset. With the flag set the two ends
    // are ignored: 1..1 with the flag still gives indexes 0, 2 and 4 for the odd pages of five.
    marks::PageRange range;
    std::size_t count;
    Pages want;
  } cases[] = {
      {{true, 1, 1, PageSubset::Odd}, 5, {0, 2, 4}},  // the subset applies to all pages too
      {{true, 1, 1, PageSubset::Even}, 5, {1, 3}},
      {{false, 4, 2, PageSubset::All}, 6, {}},
      {{false, 3, 99, PageSubset::All}, 5, {2, 3, 4}},
      {{false, 0, 2, PageSubset::All}, 5, {0, 1}},
      {{false, 2, 6, PageSubset::Even}, 9, {1, 3, 5}},
      {{}, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.range.pages(c.count), c.want) << c.range.from << ".." << c.range.to << " of " << c.count;
}

// The lists hold indexes from 0 and the text shows page numbers, so {1, 2, 3, 8} becomes "2-4, 9".
// A list of one page takes the singular template.
TEST(MarksRange, PageListsNameRangesAndStopAfterEight) {
  const std::string one = "Page {pages} is", many = "Pages {pages} are";
  EXPECT_EQ(marks::pages_phrase({4}, one, many), "Page 5 is");
  EXPECT_EQ(marks::pages_phrase({1, 2, 3, 8}, one, many), "Pages 2-4, 9 are");
  Pages apart;
  // Steps of three leave no neighbours to join into a run. The eleven pages are 1, 4, 7 and so on
  // up to 31; the eighth is 22, and the last three give way to the ellipsis.
  for (std::size_t i = 0; i < 11; ++i) apart.push_back(i * 3);
  EXPECT_EQ(marks::pages_phrase(apart, one, many), "Pages 1, 4, 7, 10, 13, 16, 19, 22, … are");
}

TEST(MarksBackdrops, ALongRangeIsExaminedInBatchesAndAChangeStartsAgain) {
  marks::BackdropCheck check;
  std::size_t reads = 0;
  // Stands in for reading the document and counts its calls, so the test can tell a kept result
  // from a fresh read.
  const marks::BackdropCheck::Reader reader = [&](const Pages& pages) {
    ++reads;
    EXPECT_LE(pages.size(), marks::BackdropCheck::kBatch);
    std::vector<std::uint8_t> codes;
    // One code for each page, in the order asked: 0 puts the page in the white list, 1 in the
    // picture list, 2 in neither. Among 300 pages the remainder 7 picks indexes 7, 107 and 207.
    for (std::size_t p : pages) codes.push_back(p % 100 == 7 ? 0 : p == 150 ? 1 : 2);
    return std::expected<std::vector<std::uint8_t>, std::string>(codes);
  };
  Pages all(300);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  marks::BackdropReport report;
  int frames = 0;
  // Each call examines one batch, as each frame of the dialog would. The limit of 100 ends the
  // loop if the count of unchecked pages stops falling.
  do {
    report = check.update({}, 5, 300, reader, all);
    ++frames;
  } while (report.unchecked > 0 && frames < 100);
  // Thirteen batches fit a kBatch of 24: twelve full ones cover 288 pages and the last takes the
  // remaining 12.
  EXPECT_EQ(frames, 13);
  EXPECT_EQ(report.white_pages, (Pages{7, 107, 207}));
  EXPECT_EQ(report.picture_pages, (Pages{150}));

  // Nothing is read again until the document changes.
  check.update({}, 5, 300, reader, all);
  EXPECT_EQ(reads, 13u);
  // The second argument marks the state of the document. Going from 5 to 6 drops all results, and
  // the same call already reads the first batch, so 300 - 24 = 276 pages are left.
  EXPECT_EQ(check.update({}, 6, 300, reader, all).unchecked, 300u - marks::BackdropCheck::kBatch);

  // A read that fails is reported, never taken for pages without a backdrop.
  marks::BackdropCheck failing;
  const auto broken = failing.update({}, 1, 3, [](const Pages&) {
    return std::expected<std::vector<std::uint8_t>, std::string>(std::unexpected("damaged page"));
  }, {0, 1, 2});
  EXPECT_EQ(broken.failure, "damaged page");
  // All three pages stay unchecked, so a caller that looks only at this count does not take the
  // check for finished.
  EXPECT_EQ(broken.unchecked, 3u);
  EXPECT_TRUE(broken.white_pages.empty());
}

TEST(MarksPreview, ThePreviewShowsTheChosenOrCanvasPageWhileTheRangeHoldsItElseTheRangesFirst) {
  marks::MarksDraft draft;
  // Pages 3 to 5 are indexes 2 to 4, the form in which the preview page and the canvas page are
  // given.
  draft.range = {false, 3, 5, PageSubset::All};
  marks::BodyInput input;
  input.page_count = 6;
  weft_ui::testing::Harness h;
  // Draws one frame and returns the page the body previewed. The same draft goes in each time, so
  // whatever the body writes into it carries over to the next call.
  auto shown = [&] {
    std::optional<std::size_t> page;
    h.frame(
        [&](weft_ui::tk::Ui& ui) { page = marks::body(ui, draft, MarkKind::Watermark, input).preview_page; });
    return page;
  };
  EXPECT_EQ(shown(), 2u);  // nothing chosen, the canvas page outside: the range's first page
  EXPECT_FALSE(draft.preview_page);
  // Nothing chosen: the page on the canvas, and it follows the canvas.
  input.current_page = 3;
  EXPECT_EQ(shown(), 3u);
  input.current_page = 4;
  EXPECT_EQ(shown(), 4u);
  // Following the canvas is not stored in the draft. If it were, the page would count as chosen
  // and the preview would stop moving with the canvas.
  EXPECT_FALSE(draft.preview_page);
  input.current_page = 0;
  // A chosen page wins over the canvas page as long as the range holds it: index 4 is page 5, the
  // last of 3..5.
  draft.preview_page = 4;
  EXPECT_EQ(shown(), 4u);
  draft.range = {false, 1, 2, PageSubset::All};
  EXPECT_EQ(shown(), 0u);
  // Index 4 is outside pages 1 to 2, so the choice is given up and the draft itself is changed,
  // not just the page shown.
  EXPECT_EQ(draft.preview_page, 0u);
}

TEST(MarksWatermark, TheSizeFieldFollowsFitToPageAloneAndAZeroSizeShowsAs72) {
  // Both sources are paired with both settings of fit, so the table shows that the source has no
  // influence: the field is enabled exactly when fit is off.
  const struct {
    bool from_file, fit, enabled;
  } cases[] = {{false, true, false}, {false, false, true}, {true, true, false}, {true, false, true}};
  for (const auto& c : cases) {
    marks::MarksDraft draft;
    draft.from_file = c.from_file;
    draft.fit_to_page = c.fit;
    marks::BodyInput input;
    input.page_count = 1;
    weft_ui::testing::Harness h;
    h.frame([&](weft_ui::tk::Ui& ui) { marks::body(ui, draft, MarkKind::Watermark, input); });
    // One frame is enough to put 72 into the draft, and it happens in all four cases, so also
    // where the field is disabled.
    EXPECT_EQ(draft.watermark.font_size, 72.0);
    const auto& nodes = h.ctx.access().nodes();
    std::optional<weft_ui::tk::Id> label;
    for (const auto& n : nodes)
      if (n.label == "Size") label = n.id;
    ASSERT_TRUE(label);
    // The field is found through the label it refers to, and so does not depend on its place in
    // the node list.
    const auto field = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.labelled_by == label; });
    ASSERT_NE(field, nodes.end());
    EXPECT_EQ(field->enabled, c.enabled) << "file " << c.from_file << " fit " << c.fit;
  }
}

TEST(MarksDraft, MacrosAppendToTheChosenBandAndBatesKeepsItsText) {
  marks::MarksDraft draft;
  draft.insert(marks::kNumberMacros[draft.number_format]);  // no band focused yet: the centre header
  EXPECT_EQ(draft.header_footer.header_center, "<<1>>");
  // Band 5 is the right footer. Inserting adds to the end of the band's text, so the same macro
  // twice stands there twice.
  draft.insert_band = 5;
  draft.insert(marks::kDateMacros[3]);
  draft.insert(marks::kDateMacros[3]);
  EXPECT_EQ(draft.header_footer.footer_right, "<<yyyy-mm-dd>><<yyyy-mm-dd>>");

  marks::MarksDraft bates;
  bates.update = true;
  bates.preview_page = 3;
  bates.insert_band = 0;
  // Preparing fills the right footer, makes it the band that further macros go to, and clears an
  // update flag and a preview page left from earlier use.
  bates.prepare_bates();
  EXPECT_EQ(bates.header_footer.footer_right, "<<Bates Number#6#1##>>");
  EXPECT_FALSE(bates.update);
  EXPECT_FALSE(bates.preview_page);
  EXPECT_EQ(bates.insert_band, 5u);
  // A Bates text already in a band stays as the user left it.
  bates.header_footer.footer_right.clear();
  // The numbers differ from the prepared text and it stands in another band, yet it counts as a
  // Bates text. The right footer therefore stays empty and the pages do not get two numbers.
  bates.header_footer.header_left = "ID <<Bates Number#4#9##>>";
  bates.prepare_bates();
  EXPECT_TRUE(bates.header_footer.footer_right.empty());
}

TEST(MarksDraft, OkNeedsSomethingToDrawAndAPage) {
  auto file = quarn_engine::pictures::MarkFile{"logo.png", std::make_shared<const quarn_cos::Contents>(4, 1), 0};
  const struct {
    const char* what;
    MarkKind kind;
    // Changes a fresh draft, so each case lists only what sets it apart from the defaults.
    std::function<void(marks::MarksDraft&)> set;
    bool ok;
  } cases[] = {
      {"bands of spaces", MarkKind::HeaderFooter, [](auto& d) { d.header_footer.footer_left = "  \n "; }, false},
      {"one band", MarkKind::HeaderFooter, [](auto& d) { d.header_footer.footer_left = "x"; }, true},
      {"undrawable", MarkKind::HeaderFooter, [](auto& d) { d.header_footer.footer_left = "\xE4\xB8\xAD"; }, false},
      {"empty range", MarkKind::HeaderFooter,
       [](auto& d) {
         d.header_footer.footer_left = "x";
         d.range = {false, 4, 2, PageSubset::All};
       },
       false},
      {"blank watermark", MarkKind::Watermark, [](auto& d) { d.watermark.text = " "; }, false},
      {"watermark text", MarkKind::Watermark, [](auto& d) { d.watermark.text = "DRAFT"; }, true},
      {"file without one", MarkKind::Watermark,
       [](auto& d) {
         // Once the file is the source, the text no longer counts: "DRAFT" is still there, but
         // without a file there is nothing to draw.
         d.watermark.text = "DRAFT";
         d.from_file = true;
       },
       false},
      {"file watermark", MarkKind::Watermark,
       [&](auto& d) {
         d.watermark.text = "\xE4\xB8\xAD";  // not drawn: the file is
         d.from_file = true;
         d.file = file;
       },
       true},
      {"colour background", MarkKind::Background, [](auto&) {}, true},
      {"file background without one", MarkKind::Background, [](auto& d) { d.from_file = true; }, false},
  };
  for (const auto& c : cases) {
    marks::MarksDraft draft;
    c.set(draft);
    // Checked against a document of three pages. The case with range 4..2 has text to draw and is
    // refused for its lack of pages alone.
    EXPECT_EQ(marks::can_confirm(draft, c.kind, 3), c.ok) << c.what;
  }
}

TEST(MarksDraft, TheEditCarriesTheKindThePagesAndTheFilePage) {
  marks::MarksDraft draft;
  draft.header_footer.footer_center = "Page <<1>>";
  draft.range = {true, 1, 1, PageSubset::Even};
  draft.update = true;
  auto hf = marks::edit_for(draft, MarkKind::HeaderFooter, 5);
  const auto* set = std::get_if<edit::SetHeaderFooter>(&hf.value);
  ASSERT_TRUE(set);
  // The even pages of five are 2 and 4, handed on as indexes 1 and 3.
  EXPECT_EQ(set->pages, (Pages{1, 3}));
  EXPECT_TRUE(set->update);
  EXPECT_EQ(set->settings.footer_center, "Page <<1>>");

  // A watermark fitted to the page asks the writer to size it.
  draft.watermark.font_size = 72;
  auto wm = marks::edit_for(draft, MarkKind::Watermark, 5);
  ASSERT_TRUE(std::get_if<edit::SetWatermark>(&wm.value));
  // Fit is on in a fresh draft, and a size of 0 in the edit stands for it. The 72 in the draft is
  // only what the field shows.
  EXPECT_EQ(std::get<edit::SetWatermark>(wm.value).settings.font_size, 0);
  EXPECT_FALSE(std::get<edit::SetWatermark>(wm.value).picture);

  // A chosen file is used only with the file source, at its zero-based page.
  draft.file = quarn_engine::pictures::MarkFile{"cover.pdf", std::make_shared<const quarn_cos::Contents>(), 0};
  draft.file_page = 3;
  auto colour = marks::edit_for(draft, MarkKind::Background, 5);
  EXPECT_FALSE(std::get<edit::SetBackground>(colour.value).picture);
  draft.from_file = true;
  auto from_file = marks::edit_for(draft, MarkKind::Background, 5);
  const auto& bg = std::get<edit::SetBackground>(from_file.value);
  ASSERT_TRUE(bg.picture);
  // The dialog counts file pages from 1, so page 3 becomes index 2.
  EXPECT_EQ(bg.picture->page, 2u);
  EXPECT_EQ(bg.picture->name, "cover.pdf");
  // The default colour is handed on even when a picture is used.
  EXPECT_EQ(bg.settings.color, (std::array<double, 3>{1.0, 0.95, 0.7}));
}

TEST(StandardsTexts, DeclaredListAndConversionOutcome) {
  quarn_preflight::Declared both;
  // The conformance letter is given as a capital and shown in lower case after the part number: 3
  // and "A" make "PDF/A-3a".
  both.pdfa = quarn_preflight::PdfaLevel{3, "A"};
  both.pdfua = 1;
  EXPECT_EQ(standards::declared_text(both), "PDF/A-3a, PDF/UA-1");
  quarn_preflight::Declared ua;
  ua.pdfua = 1;
  EXPECT_EQ(standards::declared_text(ua), "PDF/UA-1");
  EXPECT_EQ(standards::declared_text({}), "none");

  using quarn_preflight::Level;
  // The drop-down offers PDF/A-3b, then PDF/A-2b, the first being the one a run starts on.
  EXPECT_EQ(standards::levels(), (std::vector<Level>{Level::A3b, Level::A2b}));
  EXPECT_EQ(standards::PdfaState{}.level, Level::A3b);
  EXPECT_EQ(standards::converted_text(std::vector<quarn_preflight::Issue>{}, Level::A3b),
            "QUARN's checks now find no problems for PDF/A-3b. This is not a validator result. Save to keep the "
            "changes.");
  // Only the number of issues matters for this text, so empty ones will do. One takes "problem
  // remains", three take "problems remain".
  std::vector<quarn_preflight::Issue> left(1);
  EXPECT_EQ(standards::converted_text(left, Level::A2b), "Fixed what could be fixed; 1 problem remains");
  left.resize(3);
  EXPECT_EQ(standards::converted_text(left, Level::A2b), "Fixed what could be fixed; 3 problems remain");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
