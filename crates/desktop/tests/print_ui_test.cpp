// The Print dialog's draft and the print jobs: settings and spool jobs made
// from the choices, the printer a fresh list gives, and workers that always
// end with one final message.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/space_audit.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/workflows/js_ui.hpp"
#include "quarn_desktop/dialogs/print_preview.hpp"
#include "quarn_desktop/workflows/print_ui/draft.hpp"
#include "quarn_desktop/workflows/print_ui/jobs.hpp"
#include "quarn_desktop/workflows/print_ui/print_dialog.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop::workflows::print_ui;
using draft::LayoutTab;
using draft::Pages;
using draft::PrintDraft;
namespace ps = quarn_print::settings;

// Stands in for the page labels of the document in the draft tests; with it empty, a typed range
// has nothing but page numbers to match.
const std::vector<std::string> kNoLabels;

// An untouched draft must already be printable. 595.28 x 841.89 is A4 in points: 210 mm / 25.4 x
// 72 = 595.28.
TEST(PrintDraft, NewDraftPrintsEveryPageFittedOnA4) {
  PrintDraft d;
  auto s = d.settings(3, kNoLabels);
  ASSERT_TRUE(s) << s.error();
  // Page lists are zero-based, so a document of 3 pages gives 0, 1, 2.
  EXPECT_EQ(s->pages, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(std::get<ps::Size>(s->layout.value).mode, ps::SizeMode::fit());
  EXPECT_EQ(s->paper, (std::pair<double, double>{595.28, 841.89}));
  EXPECT_EQ(s->orientation, ps::Orientation::Auto);
  EXPECT_EQ(s->content, ps::Content::DocumentAndMarkups);
  EXPECT_FALSE(s->as_image);
  const weft_print::Job job = d.job("Report.pdf");
  EXPECT_EQ(job.title, "Report.pdf");
  EXPECT_EQ(job.copies, 1u);
  EXPECT_TRUE(job.collate);
  EXPECT_FALSE(job.duplex) << "the printer's own two-sided default";
  // The whole list is compared, so one more option would fail here. The paper travels twice: as
  // points in the settings and as a media name in the job.
  EXPECT_EQ(job.options, (std::vector<std::pair<std::string, std::string>>{{"media", "A4"}}));
}

// The layout can overrule the two-sided choice. Cut and stack sends one-sided when nothing is
// chosen and refuses both two-sided modes; one side of a booklet goes out one-sided whatever was
// chosen; a whole booklet with no choice turns on the short edge; an ordinary grid passes the
// choice on.
TEST(PrintDraft, TwoSidedModeFollowsTheLayout) {
  using weft_print::Duplex;
  struct Case {
    LayoutTab layout;
    ps::PageOrder order;
    ps::BookletSubset booklet;
    std::optional<Duplex> chosen;
    // False means the two-sided refusal is expected. True means only that this refusal is absent:
    // the settings still fail, on the bad range.
    bool settings_ok;
    // Read only for rows that get past the refusal, so the refused rows leave it empty.
    std::optional<Duplex> sent;
  };
  const Case cases[] = {
      {LayoutTab::Multiple, ps::PageOrder::CutAndStack, ps::BookletSubset::Both, std::nullopt, true, Duplex::OneSided},
      {LayoutTab::Multiple, ps::PageOrder::CutAndStack, ps::BookletSubset::Both, Duplex::TwoSidedLongEdge, false, {}},
      {LayoutTab::Multiple, ps::PageOrder::CutAndStack, ps::BookletSubset::Both, Duplex::TwoSidedShortEdge, false, {}},
      {LayoutTab::Multiple, ps::PageOrder::Horizontal, ps::BookletSubset::Both, Duplex::TwoSidedLongEdge, true,
       Duplex::TwoSidedLongEdge},
      {LayoutTab::Booklet, ps::PageOrder::Horizontal, ps::BookletSubset::Front, Duplex::TwoSidedLongEdge, true,
       Duplex::OneSided},
      {LayoutTab::Booklet, ps::PageOrder::Horizontal, ps::BookletSubset::Both, std::nullopt, true,
       Duplex::TwoSidedShortEdge},
  };
  for (const Case& c : cases) {
    PrintDraft d;
    d.layout = c.layout;
    d.page_order = c.order;
    d.booklet_subset = c.booklet;
    d.two_sided = c.chosen;
    // The same unreadable range goes into every row. Which of the two messages comes back then
    // shows the order of the checks: layout against two-sided first, page range after it.
    d.pages = Pages::Range;
    d.page_range = "abc";  // the two-sided refusal comes first
    auto s = d.settings(4, kNoLabels);
    if (!c.settings_ok) {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error(), "Cut and stack needs Two-sided: Off. Print single-sided sheets.");
      continue;
    }
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "\"abc\" is not a page number or label");
    // The job is built from the same draft whose settings have just failed: the two-sided mode
    // follows from the layout and the choice, and needs no valid page range.
    EXPECT_EQ(d.job("a.pdf").duplex, c.sent);
  }
}

// One draft is changed step by step, so later steps inherit the earlier choices: the image mode,
// the selection, the odd subset and the reversed order all stay set to the end.
TEST(PrintDraft, ChoicesBecomeSettings) {
  PrintDraft d;
  d.size = ps::SizeMode::custom(50);
  // The mode was picked with 50 but the separate scale field says 125; the field wins, and the
  // settings carry custom(125).
  d.custom_scale = 125;
  // Zero copies is lifted to one when the job is made; the draft itself may hold zero.
  d.copies = 0;
  // A resolution alone doesn't turn the print into an image. It takes effect once as_image is set,
  // together with the grayscale choice.
  d.resolution = 600;
  auto s = d.settings(2, kNoLabels);
  ASSERT_TRUE(s);
  EXPECT_EQ(std::get<ps::Size>(s->layout.value).mode, ps::SizeMode::custom(125));
  EXPECT_FALSE(s->as_image);
  EXPECT_EQ(d.job("a").copies, 1u);
  d.as_image = true;
  d.grayscale = true;
  EXPECT_EQ(d.settings(2, kNoLabels)->as_image, (ps::ImageMode{600, true}));

  d.pages = Pages::CurrentPage;
  // The index is zero-based and the message counts from one: index 7 in a document of 5 pages
  // reads as page 8 outside 1–5.
  d.current_page = 7;
  EXPECT_EQ(d.settings(5, kNoLabels).error(), "page 8 is out of range (1–5)");

  d.pages = Pages::Selected;
  // Zero-based 1 to 4 are pages 2 to 5. Of these, pages 3 and 5 come out, last first, as the
  // indices 4 and 2.
  d.selected_pages = {1, 2, 3, 4};
  d.subset = quarn_print::range::Subset::Odd;
  d.reverse = true;
  EXPECT_EQ(d.settings(6, kNoLabels)->pages, (std::vector<std::uint64_t>{4, 2}));

  d.layout = LayoutTab::Multiple;
  d.per_sheet = 4;
  d.paper = 99;
  auto grid = d.settings(6, kNoLabels);
  ASSERT_TRUE(grid);
  // std::get throws if the layout holds another kind, so this line checks the kind of layout as
  // well as the count.
  EXPECT_EQ(std::get<ps::Multiple>(grid->layout.value).per_sheet, 4u);
  EXPECT_EQ(grid->paper, (std::pair<double, double>{297, 684})) << "past the table reads as its last row";
}

// The same draft meets one list after another, as when the dialog is refreshed. A printer chosen
// by hand is kept while it is listed; otherwise the default is taken, then the first, then none.
TEST(PrintDraft, FreshListChoosesThePrinter) {
  // The default stands second on purpose: taking the first printer in place of the default would
  // be caught.
  const std::vector<weft_print::Printer> list{{"Office", false, {}}, {"PDF", true, true}};
  PrintDraft d;
  draft::choose_printer(d, list);
  EXPECT_EQ(d.printer, std::optional<std::string>("PDF")) << "the default";
  d.printer = "Office";
  d.printer_chosen = true;
  draft::choose_printer(d, list);
  EXPECT_EQ(d.printer, std::optional<std::string>("Office"));
  EXPECT_TRUE(d.printer_chosen);
  // A chosen printer missing from the new list falls back to the default, and the chosen flag is
  // cleared, since the name now held is no longer the user's pick.
  d.printer = "Gone";
  draft::choose_printer(d, list);
  EXPECT_EQ(d.printer, std::optional<std::string>("PDF"));
  EXPECT_FALSE(d.printer_chosen);
  // No printer together with the chosen flag means Save as PDF. The flag is what tells it apart
  // from a draft that has no printer yet.
  d.printer.reset();
  d.printer_chosen = true;
  draft::choose_printer(d, list);
  EXPECT_FALSE(d.printer) << "a chosen Save as PDF survives";
  EXPECT_TRUE(d.printer_chosen) << "Save as PDF is in every list, so the choice stays kept";
  // With the flag off, the same empty printer counts as not yet picked, and the list may fill it.
  d.printer_chosen = false;
  draft::choose_printer(d, {{"B", false, {}}, {"C", false, {}}});
  EXPECT_EQ(d.printer, std::optional<std::string>("B")) << "no default: the first";
  // An empty list also removes the printer that was picked automatically from the list before, so
  // no stale name is left.
  draft::choose_printer(d, {});
  EXPECT_FALSE(d.printer);
}

// Polls until enough jobs have finished, at most 500 rounds with 10 ms pauses, about five seconds.
// On a timeout it returns what it has instead of failing, so the caller must check the size before
// reading the elements.
std::vector<jobs::Finished> wait_for(jobs::PrintTasks& tasks, std::size_t count) {
  std::vector<jobs::Finished> all;
  for (int i = 0; i < 500 && all.size() < count; ++i) {
    for (auto& f : jobs::poll_jobs(tasks)) all.push_back(std::move(f));
    // The pause is skipped once the count is reached, so the last round costs no extra wait.
    if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return all;
}

// Four senders cover the ways a job can end: a result, a returned error, a standard exception and
// a thrown value of another type. Each must give one finished entry and leave the running list.
TEST(PrintJobs, EveryWorkerEndsWithOneFinalMessage) {
  jobs::PrintTasks tasks;
  // Atomic because the workers may call wake at the same time. The callback holds it by reference,
  // so it has to outlive their calls.
  std::atomic<int> wakes = 0;
  auto wake = [&] { ++wakes; };
  jobs::send_to_printer(
      tasks, "PDF", {}, {1, 2, 3},
      [](std::span<const std::uint8_t> pdf, const weft_print::Job&, const weft_print::Progress& progress)
          -> std::expected<std::string, quarn_print::PrintError> {
        // Progress is sent before the result and must not count as an ending: this job still adds
        // just one entry to the finished list.
        progress(0, 2);
        progress(2, 2);
        // The count is the number of bytes received. The 3 in the final text shows that the buffer
        // {1, 2, 3} reached the sender whole.
        return "spooled " + std::to_string(pdf.size()) + " sheet(s)";
      },
      wake);
  jobs::send_to_printer(
      tasks, "Recorder", {}, {},
      [](auto, const auto&, const auto&) -> std::expected<std::string, quarn_print::PrintError> {
        // A returned error keeps its own wording, and the user reads it unchanged.
        return std::unexpected(quarn_print::PrintError::spool("the printer is not available: Recorder"));
      },
      wake);
  jobs::send_to_printer(
      tasks, "Thrower", {}, {},
      [](auto, const auto&, const auto&) -> std::expected<std::string, quarn_print::PrintError> {
        // The exception's text is not shown: "boom" is replaced by the general sentence about a
        // job that stopped.
        throw std::runtime_error("boom");
      },
      wake);
  // An int is not a std::exception, so a handler for that type alone would miss it, and an
  // exception that leaves a thread's function ends the whole program.
  jobs::send_to_printer(
      tasks, "Quiet", {}, {},
      [](auto, const auto&, const auto&) -> std::expected<std::string, quarn_print::PrintError> { throw 7; }, wake);
  // All four are still listed even if a worker is already done, because a job leaves the list when
  // it is polled, not when its worker ends.
  ASSERT_EQ(tasks.jobs.size(), 4u);
  auto finished = wait_for(tasks, 4);
  ASSERT_EQ(finished.size(), 4u);
  EXPECT_TRUE(tasks.jobs.empty()) << "nothing stays running";
  std::vector<std::string> texts;
  for (const auto& f : finished) texts.push_back(f.printer + " | " + jobs::finished_text(f));
  // The workers finish in no fixed order, so the texts are sorted before they are compared.
  std::ranges::sort(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"PDF | Sent to PDF: spooled 3 sheet(s)", "Quiet | the print job stopped unexpectedly",
                                             "Recorder | the printer is not available: Recorder",
                                             "Thrower | the print job stopped unexpectedly"}));
  // A lower bound, one wake for each job; progress news may add more.
  EXPECT_GE(wakes.load(), 4);
}

// A job built by hand, with no worker behind it. Its last news is progress, and then the channel
// closes. Polling has to read what is queued and take the closing itself as the failure, or the
// job would stay in the list for good.
TEST(PrintJobs, ChannelClosedWithoutAWordIsAFailure) {
  jobs::PrintTasks tasks;
  auto channel = std::make_shared<jobs::Channel<jobs::JobNews>>();
  channel->send(jobs::news::Progress{1, 5});
  channel->close();
  tasks.jobs.push_back({std::nullopt, channel, "PDF"});
  // One poll is enough, as the news and the closing were both in place before it.
  auto finished = jobs::poll_jobs(tasks);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(jobs::finished_text(finished[0]), "the print job stopped unexpectedly");
  EXPECT_TRUE(tasks.jobs.empty());
}

TEST(PrintJobs, ProgressLineAndSaveName) {
  // The job has no channel: the status line is made from the progress and the printer name alone.
  jobs::PrintJob job{std::nullopt, nullptr, "PDF"};
  EXPECT_EQ(jobs::progress_status(job).text, "Sending to PDF…");
  // The pair is sheets done and sheets in all. The text names the sheet being sent, one more than
  // those done: 0 of 5 reads as sheet 1, while 5 of 5 stays at 5 and doesn't become 6. The
  // fraction is done / total, from 0 to 1.
  job.progress = {0, 5};
  EXPECT_EQ(jobs::progress_status(job).text, "Sending sheet 1 of 5 to PDF…");
  EXPECT_EQ(jobs::progress_status(job).fraction, 0.0f);
  job.progress = {5, 5};
  EXPECT_EQ(jobs::progress_status(job).text, "Sending sheet 5 of 5 to PDF…");
  EXPECT_EQ(jobs::progress_status(job).fraction, 1.0f);
  // A total of zero gives the line without numbers, as before any progress has come.
  job.progress = {0, 0};
  EXPECT_EQ(jobs::progress_status(job).text, "Sending to PDF…");

  // The ending is removed only at the end of the name, in all lower or all upper case, and
  // repeatedly: "a.pdf.pdf" becomes "a". A mixed-case "Pdf" counts as part of the name, and so
  // does a "pdf" at its start.
  const std::pair<std::string_view, std::string_view> names[] = {
      {"Report.pdf", "Report (print).pdf"}, {"scan.PDF", "scan (print).pdf"}, {"a.pdf.pdf", "a (print).pdf"},
      {"notes.Pdf", "notes.Pdf (print).pdf"}, {"pdflatex-4-pages.pdf", "pdflatex-4-pages (print).pdf"}};
  for (auto [name, proposed] : names) EXPECT_EQ(jobs::save_name(name), proposed) << name;
}


namespace pv = quarn_desktop::dialogs::print_preview;

// Makes a Letter sheet with one cell for each page. The cells all cover the full sheet and lie on
// top of each other, which is enough here because the wishes are checked by page and scale, not by
// place.
quarn_print::sheets::Sheet sheet_of(std::vector<std::uint64_t> pages, double scale = 1) {
  quarn_print::sheets::Sheet s;
  s.width = 612;
  s.height = 792;
  for (auto p : pages) s.cells.push_back({{0, 0, 612, 792}, {scale, 0, 0, scale, 0, 0}, p});
  return s;
}

TEST(PrintPreview, WishesServeTheShownSheetAndItsNeighbours) {
  std::vector<std::pair<double, double>> sizes(100, {612, 792});
  std::vector<quarn_print::sheets::Sheet> sheets;
  for (std::uint64_t i = 0; i < 20; ++i) sheets.push_back(sheet_of({i}));
  // Sheet 19 is the last of 20, so there is no next one: the shown sheet comes first and then the
  // one before it. For the scale, the width would allow 296 / 612, about 0.48, and the height 356
  // / 792, about 0.45; the smaller is used.
  auto last = pv::preview_wishes(sheets, 19, sizes, 1, 4096);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].page, 19u);
  EXPECT_EQ(last[1].page, 18u);
  // A Letter sheet fits the 296 x 356 preview by its height.
  EXPECT_NEAR(last[0].scale, 356.0 / 792.0, 1e-9);
  // An index past the end still gives the wish of the one sheet there is. The draft can shrink the
  // sheet list while a later sheet is shown.
  EXPECT_EQ(pv::preview_wishes(std::span(sheets).first(1), 5, sizes, 1, 4096).size(), 1u);
  EXPECT_TRUE(pv::preview_wishes({}, 0, sizes, 1, 4096).empty());

  // Sixty pages on one sheet pass the limit of 48 wishes. The first 48 cells are kept in their
  // order, so page 47 is the last.
  std::vector<std::uint64_t> many;
  for (std::uint64_t i = 0; i < 60; ++i) many.push_back(i);
  std::vector<quarn_print::sheets::Sheet> crowded{sheet_of(many)};
  auto capped = pv::preview_wishes(crowded, 0, sizes, 1, 4096);
  ASSERT_EQ(capped.size(), 48u);
  EXPECT_EQ(capped.back().page, 47u);
  // At 64 px per point a Letter page is far past the budget: only the first
  // one is wished for.
  auto big = pv::preview_wishes(std::vector{sheet_of({0, 1, 2}, 200)}, 0, sizes, 1, 1e9);
  // Enlarged 200 times, the page would want about 90 pixels per point (200 x 356 / 792) and is
  // held at 64. That is 39168 x 50688 pixels, and still the first page is wished for, so a budget
  // that is too small doesn't leave the sheet empty.
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].scale, 64.0);
}

// The view's preview images against the frame's wishes: pages no longer
// wished for are let go, a grayscale switch empties the cache once and asks
// for every page again with the grey tag, and a render on its way is asked
// for again only as the request already sent.
TEST(PrintPreview, WishesAreServedFromTheViewCache) {
  namespace cc = quarn_desktop::canvas::cache;
  // One cache goes through all the stages below, as it would from frame to frame; each stage
  // starts from what the one before left in it.
  cc::RenderCache cache;
  const std::vector<pv::Wish> wishes{{0, 0.5}, {1, 0.5}};
  // The colour mode is part of the key, so a colour image can't answer a grey wish at the same
  // scale.
  const std::uint64_t colour = pv::render_key(0.5, false), grey = pv::render_key(0.5, true);
  // Page 0 is held under the wished key and needs no request. Page 7 is not wished for, so its
  // texture 17 must be handed over in the released list.
  cache.print_previews[0] = cc::TaggedTex{colour, 11};
  cache.print_previews[7] = cc::TaggedTex{colour, 17};
  pv::serve_wishes(cache, wishes, false);
  EXPECT_FALSE(cache.print_previews.contains(7));
  EXPECT_EQ(cache.released, (std::vector<cc::TextureId>{17}));
  ASSERT_EQ(cache.planned.size(), 1u);
  EXPECT_EQ(cache.planned[0].page, 1u);
  EXPECT_EQ(cache.planned[0].variant, colour);
  EXPECT_EQ(cache.planned[0].scale, 0.5f);
  EXPECT_EQ(cache.planned[0].interpreter_flag, 0);
  EXPECT_FALSE(cache.planned[0].tile);

  // Page 1 is on its way: only that request is kept.
  cache.sent_queue = cache.planned;
  cache.planned.clear();
  pv::serve_wishes(cache, wishes, false);
  EXPECT_EQ(cache.planned, cache.sent_queue);

  // Emptied so that the checks below see only what the switch to grey brings about.
  cache.planned.clear();
  cache.sent_queue.clear();
  cache.released.clear();
  // Page 0 had its image, but in colour: texture 11 is released and both pages are planned anew.
  // The cache notes the grey mode, which is how the next call knows that the switch is already
  // done.
  pv::serve_wishes(cache, wishes, true);
  EXPECT_TRUE(cache.print_previews_grey);
  EXPECT_TRUE(cache.print_previews.empty());
  EXPECT_EQ(cache.released, (std::vector<cc::TextureId>{11}));
  ASSERT_EQ(cache.planned.size(), 2u);
  for (const auto& r : cache.planned) EXPECT_EQ(r.variant, grey);

  // Once the grey images have come, nothing more is asked for.
  cache.planned.clear();
  cache.print_previews[0] = cc::TaggedTex{grey, 21};
  cache.print_previews[1] = cc::TaggedTex{grey, 22};
  // The second grey call must leave the images alone. If it emptied the cache again, the two new
  // textures would be lost and asked for without end.
  pv::serve_wishes(cache, wishes, true);
  EXPECT_TRUE(cache.planned.empty());
  EXPECT_EQ(cache.print_previews.size(), 2u);
}

TEST(PrintPreview, RenderKeysAndContentBoxes) {
  // The low bits hold the scale times 65536: 1.0 gives 0x10000 and 0.5 gives 0x8000. Bit 60 is set
  // in both keys and bit 59 marks grey. A scale too large for the number becomes all ones, where a
  // plain conversion from double would be undefined.
  EXPECT_EQ(pv::render_key(1.0, false), 0x1000000000010000ull);
  EXPECT_EQ(pv::render_key(0.5, true), 0x1800000000008000ull);
  EXPECT_EQ(pv::render_key(1e300, false), ~0ull);

  // A 10 x 10 image of a 100 x 100 point page with ink in columns 0-1 and
  // rows 2-3 from the top.
  std::vector<std::uint8_t> px(10 * 10 * 4, 255);
  // Only the first of the four bytes is darkened and the alpha stays 255, so one dark channel is
  // enough to count as ink.
  for (std::size_t y = 2; y < 4; ++y)
    for (std::size_t x = 0; x < 2; ++x) px[(y * 10 + x) * 4] = 0;
  // One pixel is 10 points. Columns 0-1 cover x 0 to 20; rows 2-3 lie 20 to 40 below the top,
  // which is y 60 to 80 counted from the bottom. A margin of 1.5 goes on each side and is not cut
  // at the page edge, hence the -1.5.
  auto box = pv::content_box(px, 10, 10, 100, 100);
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(box->x0, -1.5) << "ink at the left edge";
  EXPECT_DOUBLE_EQ(box->x1, 21.5);
  EXPECT_DOUBLE_EQ(box->y0, 58.5);
  EXPECT_DOUBLE_EQ(box->y1, 81.5);
  std::vector<std::uint8_t> blank(10 * 10 * 4, 255);
  EXPECT_FALSE(pv::content_box(blank, 10, 10, 100, 100));
  // These pixels are black but have alpha 0, so the alpha must be looked at before the colour.
  std::vector<std::uint8_t> clear(10 * 10 * 4, 0);
  EXPECT_FALSE(pv::content_box(clear, 10, 10, 100, 100)) << "transparent is no ink";

  // Pages 59 down to 0, with 3 a second time. The result is sorted, free of doubles and then cut
  // to 50; cutting first would have kept 59 to 10.
  std::vector<std::uint64_t> pages;
  for (std::uint64_t i = 60; i > 0; --i) pages.push_back(i - 1);
  pages.push_back(3);
  auto boxed = pv::box_pages(pages);
  ASSERT_EQ(boxed.size(), 50u);
  EXPECT_EQ(boxed.front(), 0u);
  EXPECT_EQ(boxed.back(), 49u);
}

TEST(PrintPreview, LabelAreasOfTheMeasuredPages) {
  // Three pages: 0 inked at its top-left corner and reading upwards, 1
  // blank, 2 inked but not among the measured pages; page 3 has no size.
  const std::vector<std::pair<double, double>> sizes{{100, 200}, {100, 200}, {100, 200}, {0, 200}};
  std::vector<std::pair<std::uint64_t, double>> drawn;
  const pv::DrawPage draw = [&](std::uint64_t page, double scale) -> std::optional<pv::PageImage> {
    drawn.emplace_back(page, scale);
    pv::PageImage image{std::vector<std::uint8_t>(10 * 20 * 4, 255), 10, 20};
    // One dark pixel in the top-left corner. Page 2 would have ink too, which proves that its
    // missing area comes from the page list and not from a blank image.
    if (page != 1) image.rgba[0] = 0;
    return image;
  };
  const std::vector<std::uint64_t> pages{0, 1, 3};
  // The result has one entry for each page of the document, not of the list, so it can be indexed
  // by page number.
  const auto areas = pv::label_areas(sizes, pages, {true, false, false, false}, draw);
  ASSERT_EQ(areas.size(), 4u);
  ASSERT_TRUE(areas[0]);
  // The inked pixel covers x 0 to 10 and y 190 to 200; with the margin of 1.5 the area starts at
  // -1.5 and reaches up to 201.5.
  EXPECT_DOUBLE_EQ(areas[0]->rect.x0, -1.5);
  EXPECT_DOUBLE_EQ(areas[0]->rect.y1, 201.5);
  EXPECT_TRUE(areas[0]->clockwise) << "text reading upwards turns clockwise";
  EXPECT_FALSE(areas[1]) << "a blank page has no area";
  EXPECT_FALSE(areas[2]) << "pages outside the list are not measured";
  EXPECT_FALSE(areas[3]);
  // Only sized pages of the list are drawn, about 1000 pixels on the longer side.
  EXPECT_EQ(drawn, (std::vector<std::pair<std::uint64_t, double>>{{0, 4.0}, {1, 4.0}}));
  const std::vector<std::pair<double, double>> large{{20000, 5000}};
  const std::vector<std::uint64_t> first{0};
  drawn.clear();
  pv::label_areas(large, first, {}, draw);
  // In strict proportion to 1000 pixels, a side of 20000 points would get 0.05; the scale stops
  // falling before that.
  EXPECT_EQ(drawn.front().second, 0.1);
  // A page that can't be drawn has no area.
  const auto failed = pv::label_areas(sizes, pages, {}, [](std::uint64_t, double) { return std::nullopt; });
  EXPECT_FALSE(failed[0]);
}

TEST(PrintPreview, PosterEdgeTileShowsOnlyThePage) {
  // An edge tile whose clip runs 100 points past the page's right edge.
  quarn_print::sheets::Cell tile{{400, 0, 712, 396}, {2, 0, 0, 2, -800, 0}, 0};
  auto q = pv::cell_quad(tile, 612, 792);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->corners[1], (std::pair<double, double>{2 * 612 - 800, 0})) << "the quad ends at the page's edge";
  for (const auto& [u, v] : q->uv) {
    EXPECT_GE(u, 0.0);
    EXPECT_LE(u, 1.0);
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
  EXPECT_DOUBLE_EQ(q->uv[0].first, 400.0 / 612.0);
  // Texture rows run from the top while page y runs from the bottom: y 0 gives v = 1, and y 396
  // gives 1 - 396 / 792 = 0.5.
  EXPECT_DOUBLE_EQ(q->uv[0].second, 1.0);
  EXPECT_DOUBLE_EQ(q->uv[2].second, 0.5);
  // This clip begins at 700, past the page's width of 612, so nothing is left to draw and there is
  // no quad.
  quarn_print::sheets::Cell outside{{700, 0, 800, 10}, {}, 0};
  EXPECT_FALSE(pv::cell_quad(outside, 612, 792));
}

// The dialog's own controls, drawn on a bare toolkit context: the paper box
// names its paper in words (the first paper for an index past the table),
// the range field takes typing only for "Pages", and the copies field is
// named by its grid label.
TEST(PrintDialog, PaperRangeAndCopiesControls) {
  namespace tk = weft_ui::tk;
  namespace pd = quarn_desktop::workflows::print_ui::print_dialog;
  const std::vector<std::pair<double, double>> sizes(3, {612.0, 792.0});
  const std::vector<std::string> labels{"1", "2", "3"};
  const pd::Document document{sizes, labels, [](std::size_t) { return std::optional<tk::TextureId>{}; }};
  auto ctx = std::make_unique<tk::Context>();  // a fresh one for each opening of the dialog
  double time = 0;
  // Runs one whole frame with the dialog's body in it. The clock moves on by a sixtieth of a
  // second each time, and the nodes are looked up after the frame has ended.
  auto frame = [&](PrintDraft& d) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {900, 1000});
    raw.time = (time += 1.0 / 60.0);
    ctx->begin_frame(std::move(raw));
    tk::Ui ui = ctx->root_ui();
    pd::body(ui, d, document);
    ctx->end_frame();
  };
  // Finds the first control with this label, of the given role if there is one. The pointer leads
  // into the context's nodes, so it must be used before another frame is drawn or the context is
  // replaced.
  auto node = [&](std::string_view label, std::optional<tk::Role> role) -> const tk::AccessNode* {
    for (const auto& n : ctx->access().nodes())
      if (n.label == label && (!role || n.role == *role)) return &n;
    return nullptr;
  };
  struct Case {
    std::size_t paper;
    const char* shown;
  };
  for (const Case c : {Case{4, "A4"}, Case{0, "US Letter"}, Case{99, "US Letter"}}) {
    PrintDraft d;
    d.looking = false;
    d.paper = c.paper;
    frame(d);
    const tk::AccessNode* paper = node("Paper:", tk::Role::ComboBox);
    ASSERT_TRUE(paper) << c.paper;
    EXPECT_EQ(paper->value, c.shown) << c.paper;
    EXPECT_TRUE(node("Copies:", std::nullopt));
  }
  for (const Pages pages : {Pages::All, Pages::CurrentPage, Pages::Selected, Pages::Range}) {
    PrintDraft d;
    d.looking = false;
    d.selected_pages = {0, 2};
    d.pages = pages;
    frame(d);
    const tk::AccessNode* range = node("Pages", tk::Role::TextInput);
    ASSERT_TRUE(range);
    // The field is present in all four modes and merely disabled in three, so the check is on its
    // state and not on its presence.
    EXPECT_EQ(range->enabled, pages == Pages::Range) << static_cast<int>(pages);
  }
  // "Advanced" starts open only for a print as image, and its header opens it.
  for (const bool as_image : {true, false}) {
    // A new context keeps the second pass from inheriting the open header of the first.
    ctx = std::make_unique<tk::Context>();
    PrintDraft d;
    d.looking = false;
    d.as_image = as_image;
    frame(d);
    const tk::AccessNode* header = node("Advanced", tk::Role::Button);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->expanded, std::optional<bool>(as_image));
    // A closed section leaves its controls out of the nodes altogether, so the lookup gives null.
    EXPECT_EQ(node("Print as image", std::nullopt) != nullptr, as_image);
  }
}

}  // namespace

// Hints and notes, and the space audit's caption and header cells, are
// drawn in the muted text colour, the "Advanced"
// header and the script list's empty sentence in the fainter secondary one,
// in the light palette and in the dark.
TEST(DialogText, HintsAndHeadersTakeTheirThemeColours) {
  namespace tk = weft_ui::tk;
  namespace pd = quarn_desktop::workflows::print_ui::print_dialog;
  namespace js = quarn_desktop::workflows::js_ui;
  const std::vector<std::pair<double, double>> sizes(2, {612.0, 792.0});
  const std::vector<std::string> labels{"1", "2"};
  const pd::Document document{sizes, labels, [](std::size_t) { return std::optional<tk::TextureId>{}; }};
  const auto print = [&](tk::Ui& ui) {
    PrintDraft d;
    d.looking = false;
    d.as_image = true;  // "Advanced" open, with its note
    pd::body(ui, d, document);
  };
  const auto scripts = [](tk::Ui& ui) {
    js::DocJsDraft d;
    // The outer optional is filled and the result inside holds a value, so the body is told that
    // there are no scripts, which is neither a missing answer nor an error.
    const std::optional<std::expected<quarn_forms::scripting::DocumentScripts, std::string>> none =
        quarn_forms::scripting::DocumentScripts{};
    js::document_js_body(ui, d, none);
  };
  const auto audit = [](tk::Ui& ui) {
    namespace sa = quarn_desktop::dialogs::space_audit;
    sa::audit_table(ui, {sa::SpaceRow{1200, 100.0, quarn_optimize::audit::SpaceCategory::Overhead}}, 13.0f);
  };
  struct Row {
    const char* label;
    std::function<void(tk::Ui&)> draw;
    tk::Color32 light, dark;
  };
  // The colours are written out here and not read from the theme, so a change in the palette shows
  // up as a failure.
  const tk::Color32 muted_light = tk::Color32::rgb(94, 94, 102), muted_dark = tk::Color32::rgb(0xAE, 0xAE, 0xB6);
  const tk::Color32 secondary_light = tk::Color32::rgb(107, 107, 115),
                    secondary_dark = tk::Color32::rgb(0x97, 0x97, 0x9E);
  const Row rows[] = {
      {"Advanced", print, secondary_light, secondary_dark},
      {"Printer paper and scaling may differ. Check driver settings.", print, muted_light, muted_dark},
      {"This document has no document-level scripts.", scripts, secondary_light, secondary_dark},
      {"What takes up the space in this file, by kind of content.", audit, muted_light, muted_dark},
      {"Description", audit, muted_light, muted_dark},
      {"Bytes", audit, muted_light, muted_dark},
      {"Percentage", audit, muted_light, muted_dark},
  };
  for (const Row& row : rows)
    for (const bool dark : {false, true}) {
      // A new harness for each row and palette, so that no colours or open sections carry over
      // between the passes.
      weft_ui::testing::Harness h;
      h.screen = tk::Rect::from_min_size({0, 0}, {900, 1000});
      quarn_desktop::theme::apply(h.ctx, dark);
      std::set<std::uint32_t> colours;
      bool found = false;
      // Both results are reset in each frame, so the checks after it see the second frame alone.
      h.frames(2, [&](tk::Ui& ui) {
        row.draw(ui);
        colours.clear();
        found = false;
        for (const auto& n : h.ctx.access().nodes()) {
          if (n.label != row.label) continue;
          found = true;
          // Gathers the colours of the vertices inside the label's bounds. The top byte is the
          // alpha, and fully transparent vertices are passed over because they show nothing.
          for (const ImDrawVert& v : h.ctx.draw_list(ui.layer())->VtxBuffer)
            if ((v.col >> 24) != 0 && n.bounds.contains({v.pos.x, v.pos.y})) colours.insert(v.col);
        }
      });
      ASSERT_TRUE(found) << row.label;
      // The set must hold exactly the one expected colour: a second colour within the bounds
      // fails, and so does a label that drew nothing.
      EXPECT_EQ(colours, std::set<std::uint32_t>{(dark ? row.dark : row.light).to_imgui()})
          << row.label << (dark ? " (dark)" : " (light)");
    }
}

}  // namespace QUARN_TEST_FILE
