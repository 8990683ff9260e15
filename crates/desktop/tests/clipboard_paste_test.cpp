/*
 * Checks how a document's pages are joined into one text for the clipboard, how a new copy
 * replaces a running one, and which pictures fit. A page is either already extracted, still unread
 * or known to have no text, and only unread pages go through the extract callback. The Copier runs
 * that work on its own thread, so its test uses promises to fix the order of events.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "quarn_desktop/clipboard/clipboard.hpp"
#include "quarn_desktop/tools/images/clip.hpp"
#include "quarn_desktop/tools/text_copy/copy_worker.hpp"

namespace QUARN_TEST_FILE {

namespace cb = quarn_desktop::clipboard;
namespace cw = quarn_desktop::tools::text_copy::copy_worker;
using quarn_desktop::DocId;

namespace {

cb::PageText extracted(std::string text) {
  return {cb::PageText::Extracted{std::make_shared<const std::string>(text)}};
}
cb::PageText unread() {
  return {cb::PageText::Unread{}};
}
cb::PageText no_text() {
  return {cb::PageText::NoText{}};
}

// Polls until the worker delivers and returns only then, so a copy must have been started before
// the call.
cw::CopiedText wait_for_copy(cw::Copier& copier) {
  for (;;) {
    if (auto copied = copier.take()) return *copied;
    std::this_thread::yield();
  }
}

}  // namespace

TEST(Clipboard, OnlyPagesNeitherHeldNorKnownEmptyAreStillToRead) {
  EXPECT_FALSE(cw::any_unread({extracted("one"), no_text(), extracted("")}))
      << "a page known to have no text is not read again";
  EXPECT_TRUE(cw::any_unread({extracted("one"), no_text(), unread()}));
  EXPECT_FALSE(cw::any_unread({}));
}

TEST(Clipboard, TheDocumentTextJoinsNonEmptyPagesAndNamesUnreadableOnes) {
  std::atomic<bool> cancel{false};
  cb::ExtractPage extract = [](std::size_t page) -> std::expected<cb::ReadPage, std::string> {
    if (page == 4) return std::unexpected(std::string("the page's text could not be read"));
    if (page == 5) return cb::ReadPage("half", true);
    return cb::ReadPage("p" + std::to_string(page));
  };
  auto copied =
      cb::join_pages({extracted("one"), no_text(), extracted(""), unread(), unread(), unread()}, extract, cancel);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->text, "one\np3\nhalf");
  EXPECT_EQ(copied->unreadable, std::vector<std::size_t>{4}) << "an unreadable page is named, not copied as empty";
  EXPECT_EQ(copied->partial, std::vector<std::size_t>{5});
  cancel = true;
  // A set flag gives no result at all, even though the only page is already held and needs no
  // reading.
  EXPECT_FALSE(cb::join_pages({extracted("one")}, extract, cancel));
}

TEST(Clipboard, CopyingAgainCancelsTheRunningDocumentCopy) {
  std::promise<void> first_started, release_first;
  auto gate = release_first.get_future().share();
  cw::Copier copier;
  copier.start({extracted("a"), unread(), unread()},
               [&, gate](std::size_t page) -> std::expected<cb::ReadPage, std::string> {
                 if (page == 1) {
                   first_started.set_value();
                   gate.wait();
                 }
                 return cb::ReadPage("p" + std::to_string(page));
               },
               nullptr, DocId{5});
  // The first copy now waits inside page 1. The second must start before the gate opens, or the
  // first could finish and deliver its own text.
  first_started.get_future().wait();
  auto repaint = std::make_shared<weft_ui::tk::RepaintSignal>();
  copier.start({extracted("a"), unread()},
               [](std::size_t page) -> std::expected<cb::ReadPage, std::string> {
                 return cb::ReadPage("q" + std::to_string(page));
               },
               repaint, DocId{6});
  release_first.set_value();
  const cw::CopiedText copied = wait_for_copy(copier);
  EXPECT_EQ(copied.text, "a\nq1") << "only the second copy's text arrives";
  EXPECT_FALSE(copier.running());
  // The job asks for a repaint right after sending its text.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !repaint->pending() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(repaint->pending());
}

TEST(Clipboard, ImageSizeLimits) {
  struct Case {
    std::uint64_t w, h, bytes;
    bool fits;
  };
  // The longest side is 16384 and the data may reach 16384 × 1024 × 4 = 67,108,864 bytes. A 2 by 2
  // picture needs 16 bytes, so 15 do not fit.
  const std::vector<Case> cases = {
      {16384, 1024, 4ull * 16384 * 1024, true},
      {16384, 1025, 4ull * 16384 * 1025, false},
      {0, 10, 0, false},
      {10, 0, 0, false},
      {16385, 1, 4 * 16385, false},
      {2, 2, 15, false},
      {1, 1, 4, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quarn_desktop::tools::images::clip_image_fits(c.w, c.h, c.bytes), c.fits) << c.w << "x" << c.h;
}

TEST(Clipboard, PicturesLoseTheirPremultipliedAlpha) {
  // With alpha 128, 64 becomes 64 × 255 / 128 = 127.5, rounded to 128. Alpha 0 would divide by
  // zero, so that pixel stays as it is.
  std::vector<std::uint8_t> rgba{128, 64, 0, 128, 10, 20, 30, 0, 1, 2, 3, 255};
  cb::unpremultiply(rgba);
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{255, 128, 0, 128, 10, 20, 30, 0, 1, 2, 3, 255}));
}

}  // namespace QUARN_TEST_FILE
