#include <chrono>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "quarn_desktop/clipboard/clipboard.hpp"

namespace QUARN_TEST_FILE {

namespace cb = quarn_desktop::clipboard;
using quarn_desktop::DocId;

namespace {

std::string xfdf(const std::string& annots) {
  return "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + annots + "</annots></xfdf>";
}
const std::string kTwoSquares = xfdf(
    "<square page=\"0\" rect=\"10,20,30,40\" name=\"a\"/><square page=\"0\" rect=\"50,20,70,60\" "
    "name=\"b\"/>");

struct FakeHost : cb::Host {
  std::vector<std::string> toasts;
  std::optional<std::vector<cb::PageText>> whole;
  cb::ExtractPage extract;
  std::optional<std::string> selection;
  std::size_t comments = 0;
  std::expected<std::string, std::string> exported = kTwoSquares;
  bool changeable = true;
  std::vector<std::pair<std::string, std::pair<double, double>>> applied;
  std::vector<cb::CommentPlacement> placements;
  std::vector<std::pair<DocId, cb::Image>> images;
  bool selection_cleared = false;

  bool valid_tab(std::size_t tab) const override { return tab == 0; }
  DocId document_of(std::size_t) const override { return DocId{5}; }
  std::optional<std::vector<cb::PageText>> whole_document_selected(std::size_t) const override {
    return whole;
  }
  cb::ExtractPage page_extractor(std::size_t) const override { return extract; }
  std::optional<std::string> selected_text(std::size_t) const override { return selection; }
  std::size_t selected_comments(std::size_t) const override { return comments; }
  std::expected<std::string, std::string> export_selected_comments(std::size_t) override { return exported; }
  void clear_comment_selection(std::size_t) override { selection_cleared = true; }
  bool document_in_session(std::size_t) const override { return true; }
  bool may_change(std::size_t) const override { return changeable; }
  bool apply_paste_comments(std::size_t, const std::string& x, std::pair<double, double> offset) override {
    applied.emplace_back(x, offset);
    return true;
  }
  void start_placement(std::size_t, cb::CommentPlacement p) override { placements.push_back(std::move(p)); }
  void paste_image_with_system(DocId doc, cb::Image image) override {
    images.emplace_back(doc, std::move(image));
  }
  void notify_tr(std::string_view english) override { toasts.emplace_back(english); }
  void notify_error(std::string text) override { toasts.push_back(std::move(text)); }
};

cb::PageText extracted(std::string text) {
  return {cb::PageText::Extracted{std::make_shared<const std::string>(text)}};
}
cb::PageText unread() {
  return {cb::PageText::Unread{}};
}
cb::PageText no_text() {
  return {cb::PageText::NoText{}};
}

// The text the frame copied to the system clipboard.
std::optional<std::string> copied_in_frame(weft_ui::tk::Context& ctx, const std::function<void()>& body) {
  ctx.begin_frame({});
  body();
  return ctx.end_frame().copied_text;
}

cb::CopiedText wait_for_copy(cb::ClipboardState& state) {
  for (;;) {
    if (auto copied = cb::receive_document_copy(state)) return *copied;
    std::this_thread::yield();
  }
}

}  // namespace

TEST(Clipboard, AWholeDocumentWithEveryPageReadIsCopiedAtOnce) {
  FakeHost host;
  host.whole = std::vector{extracted("one"), no_text(), extracted(""), extracted("three")};
  host.selection = "one\nthree";
  cb::ClipboardState state;
  weft_ui::tk::Context ctx;
  auto copied = copied_in_frame(ctx, [&] { EXPECT_TRUE(cb::copy_selected_text(state, host, 0, ctx)); });
  EXPECT_EQ(copied, "one\nthree");
  EXPECT_FALSE(state.document_copy);
  host.selection = "";
  copied = copied_in_frame(ctx, [&] { EXPECT_FALSE(cb::copy_selected_text(state, host, 0, ctx)); });
  EXPECT_EQ(copied, std::nullopt);
  EXPECT_FALSE(cb::copy_selected_text(state, host, 3, ctx));
}

TEST(Clipboard, CopyingAgainCancelsTheRunningDocumentCopy) {
  FakeHost host;
  std::promise<void> first_started, release_first;
  auto gate = release_first.get_future().share();
  host.whole = std::vector{extracted("a"), unread(), unread()};
  host.extract = [&, gate](std::size_t page) -> std::expected<std::string, std::string> {
    if (page == 1) {
      first_started.set_value();
      gate.wait();
    }
    return "p" + std::to_string(page);
  };
  cb::ClipboardState state;
  weft_ui::tk::Context ctx;
  ASSERT_TRUE(cb::copy_selected_text(state, host, 0, ctx));
  first_started.get_future().wait();
  auto first_cancel = state.document_copy->cancel;
  host.extract = [](std::size_t page) -> std::expected<std::string, std::string> {
    if (page == 2) return std::unexpected(std::string("the page's text could not be read"));
    return "q" + std::to_string(page);
  };
  ASSERT_TRUE(cb::copy_selected_text(state, host, 0, ctx));
  EXPECT_TRUE(first_cancel->load());
  release_first.set_value();
  const cb::CopiedText copied = wait_for_copy(state);
  EXPECT_EQ(copied.text, "a\nq1");
  EXPECT_EQ(copied.unreadable, std::vector<std::size_t>{2}) << "an unreadable page is named, not copied as empty";
  EXPECT_FALSE(state.document_copy);
  // The job asks for a repaint right after sending its text.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !ctx.repaint_signal()->pending() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(ctx.repaint_signal()->pending());
}

TEST(Clipboard, CopiedCommentsAreKeptAndAnEmptyPastePlacesThem) {
  FakeHost host;
  host.comments = 2;
  cb::ClipboardState state;
  ASSERT_TRUE(cb::copy_selected_comments(state, host, 0));
  ASSERT_TRUE(state.comment_clipboard);
  EXPECT_EQ(state.comment_clipboard->count, 2u);
  cb::receive_pastes(state, host, 0, {{cb::ClipboardPaste::Text{"  \n"}}}, true);
  ASSERT_EQ(host.placements.size(), 1u);
  EXPECT_EQ(host.placements[0].count, 2u);
  EXPECT_EQ(host.placements[0].bounds, (std::array<double, 4>{10, 20, 70, 60}));
  EXPECT_TRUE(host.selection_cleared);
  EXPECT_EQ(host.toasts.back(), "Click where the copied comments go; Escape lets them go");
  // Placing them at a point moves their centre (40, 40) there.
  EXPECT_TRUE(cb::paste_comments(state, host, 0, std::nullopt, std::pair{100.0, 50.0}));
  ASSERT_EQ(host.applied.size(), 1u);
  EXPECT_EQ(host.applied[0].second, (std::pair{60.0, 10.0}));
  // Ordinary text is left to the text fields; without the accept flag nothing happens.
  cb::receive_pastes(state, host, 0, {{cb::ClipboardPaste::Text{"hello"}}}, true);
  cb::receive_pastes(state, host, 0, {{cb::ClipboardPaste::Text{kTwoSquares}}}, false);
  EXPECT_EQ(host.placements.size(), 1u);
  host.exported = std::unexpected(std::string("the comments could not be exported"));
  EXPECT_FALSE(cb::copy_selected_comments(state, host, 0));
  EXPECT_EQ(host.toasts.back(), "the comments could not be exported");
  EXPECT_EQ(state.comment_clipboard->xfdf, kTwoSquares);
}

TEST(Clipboard, PastedCommentsAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    std::optional<std::string> text;
    bool changeable;
    const char* toast;
  };
  const std::vector<Case> cases = {
      {"nothing copied", std::nullopt, true, "Copy comments first"},
      {"only replies", xfdf("<text rect=\"0,0,5,5\" inreplyto=\"x\"/>"), true,
       "The clipboard holds no comments"},
      {"no rectangles", xfdf("<ink/>"), true, "The clipboard holds no comments"},
      {"secured document", kTwoSquares, false, "The document's security settings don't allow this change"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.changeable = c.changeable;
    cb::ClipboardState state;
    EXPECT_FALSE(cb::paste_comments(state, host, 0, c.text, std::nullopt)) << c.what;
    EXPECT_EQ(host.toasts, std::vector<std::string>{c.toast}) << c.what;
    EXPECT_TRUE(host.placements.empty());
  }
}

TEST(Clipboard, ImageSizeLimits) {
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;
    bool fits;
  };
  const std::vector<Case> cases = {
      {16384, 1024, 4ull * 16384 * 1024, true},
      {16384, 1025, 4ull * 16384 * 1025, false},
      {0, 10, 0, false},
      {10, 0, 0, false},
      {16385, 1, 4 * 16385, false},
      {2, 2, 15, false},
      {1, 1, 4, true},
  };
  for (const auto& c : cases) EXPECT_EQ(cb::paste_image_fits(c.w, c.h, c.bytes), c.fits) << c.w << "x" << c.h;
}

TEST(Clipboard, PastedImagesLoseTheirPremultipliedAlpha) {
  FakeHost host;
  cb::ClipboardState state;
  state.copied_image = cb::CopiedImage{1, {}};
  cb::Image image{3, 1, {128, 64, 0, 128, 10, 20, 30, 0, 1, 2, 3, 255}};
  cb::Image broken{2, 2, {0, 0, 0, 0}};
  cb::receive_pastes(state, host, 0, {{cb::ClipboardPaste::Text{"x"}}, {broken}, {image}}, true);
  EXPECT_FALSE(state.copied_image);
  EXPECT_EQ(host.toasts,
            std::vector<std::string>{"the clipboard image is empty, malformed or exceeds size limits"});
  ASSERT_EQ(host.images.size(), 1u);
  EXPECT_EQ(host.images[0].first, DocId{5});
  EXPECT_EQ(host.images[0].second.rgba,
            (std::vector<std::uint8_t>{255, 128, 0, 128, 10, 20, 30, 0, 1, 2, 3, 255}));
  cb::receive_pastes(state, host, 7, {{image}}, true);
  EXPECT_EQ(host.images.back().first, DocId{0});
}

}  // namespace QUARN_TEST_FILE
