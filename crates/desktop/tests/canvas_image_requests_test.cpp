/*
 * Drives image and page-menu requests through apply_frame_requests against a fake host and checks
 * what the host was asked to do. A fixture opens a two-page PDF with one picture, builds a
 * FrameRequests per action and applies it to tab 0. Requests reach the session's document through
 * the host, and their effects show up as recorded calls, toasts, a chosen tool, marks or changed
 * view state. Two plain tests check the file name and box corner helpers without a host.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/image_requests.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop::canvas;
using namespace quarn_desktop::canvas::image_requests;
namespace tool = quarn_desktop::state::tool;

// The request host over a session, carrying image requests out itself as
// the application's host does.
struct FakeHost : RequestHost {
  // Borrowed from the fixture, which must set it before a request looks up a document, since
  // document() dereferences it unchecked.
  quarn_engine::session::Session* session = nullptr;
  DocView tab_view;
  std::vector<std::string> toasts;
  std::vector<std::string> calls;
  std::optional<quarn_desktop::state::QuickTool> tool;
  bool selected_text = false;
  bool clipboard = true;
  // Returned by write_file after the call is recorded, so a refused write still appears in
  // `calls`.
  bool saving = true;

  // Tab 0 is the one tab here; any other index yields null.
  DocView* view(std::size_t tab) override { return tab == 0 ? &tab_view : nullptr; }
  const quarn_engine::document::Document* document(quarn_desktop::DocId id) const override {
    return session->get(id);
  }
  void notify(std::string text) override { toasts.push_back(std::move(text)); }
  bool command_enabled(std::string_view id) const override { return id == "edit.copy"; }
  void execute(std::string_view id) override { calls.push_back(std::string(id)); }
  bool has_selected_text(std::size_t) const override { return selected_text; }
  bool set_quick_tool(const quarn_desktop::state::QuickTool& t) override {
    tool = t;
    return true;
  }
  bool run_image_action(std::size_t tab, const ImageAction& action) override {
    // The qualified name is required: inside the class the plain name finds this two-argument
    // member, which hides the free function taking the host first.
    return image_requests::run_image_action(*this, tab, action);
  }
  bool write_file(std::string name, std::shared_ptr<const quarn_cos::Contents>, std::string) override {
    calls.push_back("write " + name);
    return saving;
  }
  bool system_clipboard() const override { return clipboard; }
  bool marks = false;  // whether the host takes redaction marks and links
  std::optional<TextMarkRequest> marked;
  std::optional<std::array<double, 4>> link_area;
  // Records the mark only when `marks` is set, so an empty `marked` can mean either a refusal or
  // that no request came; tests set `marks` first to tell them apart.
  bool mark_image_for_redaction(std::size_t, const TextMarkRequest& mark) override {
    if (marks) marked = mark;
    return marks;
  }
  bool open_link_dialog(std::size_t, std::array<double, 4> rect) override {
    if (marks) link_area = rect;
    return marks;
  }
  std::expected<void, std::string> copy_image(const snapshot::SnapshotImage&) override {
    calls.push_back("copy image");
    return {};
  }
};

struct Requests : testing::Test {
  quarn_engine::session::Session session;
  FakeHost host;

  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    // Two by two pixels with three 8-bit components need 2 * 2 * 3 = 12 bytes, the length of the
    // data below.
    std::uint32_t image = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        std::string(12, '\x80'));
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
    // The matrix scales the unit square by 50 and shifts it by 10, so the picture covers 10 to 60
    // on both axes with its centre at (35, 35). The expected boxes, points and hits below depend
    // on these numbers.
    b.add_page("q 50 0 0 50 10 10 cm /Im1 Do Q\n");
    b.add_page("");
    auto id =
        session.open("plain.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
    // A fatal failure here also keeps the test body from running without a document.
    ASSERT_TRUE(id) << id.error().message();
    host.session = &session;
    host.tab_view.doc = *id;
  }

  void apply(FrameRequests requests) { apply_frame_requests(host, 0, std::move(requests)); }
  void image(ImageKind kind, std::size_t page, std::size_t index) {
    FrameRequests r;
    r.image = ImageAction{kind, page, index, std::nullopt, std::nullopt};
    apply(std::move(r));
  }
  // The action carries zeros; tests pick what gets copied through the view's context point or
  // image selection, or the host's text flag.
  void page_copy() {
    FrameRequests r;
    r.page_menu = PageMenuAction{PageMenuKind::Copy, 0, 0, 0};
    apply(std::move(r));
  }
};

TEST(ImageRequests, ProposedFileNameCountsFromOne) {
  // Page index 2 and image index 1 become page 3 and #2.
  EXPECT_EQ(image_file_name(2, 1, "png"), "Image page 3 #2.png");
}

TEST_F(Requests, ActionsWithoutTheirToolsAreRefusedAloud) {
  // A command of the table is named by its label, any other by its id.
  const std::pair<ImageKind, const char*> refused[] = {
      {ImageKind::Replace, "\u201cAdd image\u201d"},
      {ImageKind::CopyAsFile, "\u201cCopy\u201d"},
      {ImageKind::Cut, "`edit.cut`"},
      {ImageKind::MarkForRedaction, "\u201cRedact text and images\u201d"},
      {ImageKind::Link, "\u201cAdd or edit links\u201d"},
      {ImageKind::RecogniseText, "\u201cRecognize text\u201d"},
      {ImageKind::Paste, "`edit.paste`"},
  };
  for (const auto& [kind, command] : refused) {
    // The host is shared by all rows, so old toasts must go for the count of one to hold.
    host.toasts.clear();
    image(kind, 0, 0);
    ASSERT_EQ(host.toasts.size(), 1u) << command;
    EXPECT_EQ(host.toasts[0], std::string(command) + " is not available yet");
  }
  EXPECT_FALSE(host.tab_view.requests.pending_edit);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(host.tool);
}

TEST_F(Requests, SaveAndCopyOfAMissingImageDoNothingOrSayWhy) {
  // The page's one picture has index 0, so index 3 names none. Save stays silent, while Copy
  // reports a reason.
  image(ImageKind::Save, 0, 3);
  EXPECT_TRUE(host.toasts.empty());
  EXPECT_TRUE(host.calls.empty());
  image(ImageKind::Copy, 0, 3);
  ASSERT_EQ(host.toasts.size(), 1u);
  EXPECT_TRUE(host.toasts[0].starts_with("Couldn't copy the image: ")) << host.toasts[0];
  image(ImageKind::DrawOn, 0, 0);
  ASSERT_TRUE(host.tool);
  EXPECT_EQ(*host.tool, quarn_desktop::state::QuickTool(tool::Comment{quarn_desktop::state::comments::CommentTool::Ink}));
}

TEST_F(Requests, SaveAndCopyAnImageOfThePage) {
  image(ImageKind::Save, 0, 0);
  ASSERT_EQ(host.calls.size(), 1u) << (host.toasts.empty() ? "" : host.toasts[0]);
  // Just the prefix is compared, leaving the extension open here.
  EXPECT_TRUE(host.calls[0].starts_with("write Image page 1 #1.")) << host.calls[0];
  EXPECT_TRUE(host.toasts.empty());
  host.calls.clear();
  // The page menu's Copy takes the picture under the right click.
  host.tab_view.requests.context_point = PagePoint{0, 30, 30};
  page_copy();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"copy image"}));
  ASSERT_EQ(host.toasts.size(), 1u);
  // The size is the picture's own 2 by 2 pixels, not the 50 points it is drawn at.
  EXPECT_EQ(host.toasts[0], "The image has been copied (2 × 2 pixels)");
}

TEST_F(Requests, WhatCannotBeSavedOrCopiedIsRefused) {
  host.saving = false;
  image(ImageKind::Save, 0, 0);
  host.clipboard = false;
  image(ImageKind::Copy, 0, 0);
  EXPECT_EQ(host.toasts, (std::vector<std::string>{"\u201cSave as\u201d is not available yet",
                                                   "\u201cCopy\u201d is not available yet"}));
  // The write was attempted and turned down, whereas the copy never reached copy_image.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"write Image page 1 #1.png"}));
}

TEST_F(Requests, PageCopyWithNothingToCopyDoesNothing) {
  page_copy();
  // The first copy had no context point; this one lies outside the picture's 10 to 60 box.
  host.tab_view.requests.context_point = PagePoint{0, 500, 500};
  page_copy();
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(host.toasts.empty());
  host.selected_text = true;
  page_copy();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"edit.copy"}));
}

TEST_F(Requests, PageCopyTakesThePictureTheEditToolSelected) {
  // Text is selected as well, so this also fixes the precedence: the selected picture wins and
  // edit.copy is not executed.
  host.selected_text = true;
  host.tab_view.requests.image_selection = ImageSelection{0, 0, false};
  page_copy();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"copy image"}));
}

TEST_F(Requests, CommentOnAPictureOpensANoteAtItsCentre) {
  image(ImageKind::CommentOn, 0, 0);
  const auto& composer = host.tab_view.comments.composer;
  ASSERT_TRUE(composer);
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::tools::comments::state::composer::StickyNote>(composer->kind));
  EXPECT_EQ(composer->page, 0u);
  EXPECT_DOUBLE_EQ(composer->anchor.x, 35);
  EXPECT_DOUBLE_EQ(composer->anchor.y, 35);
  // The context point moves to the picture's centre too, in step with the composer's anchor.
  EXPECT_EQ(host.tab_view.requests.context_point, (PagePoint{0, 35, 35}));
  EXPECT_TRUE(host.toasts.empty());
  // No such picture: nothing opens.
  host.tab_view.comments.composer.reset();
  image(ImageKind::CommentOn, 0, 4);
  EXPECT_FALSE(host.tab_view.comments.composer);
}

TEST_F(Requests, APictureIsMarkedOrLinkedOverItsVisibleBox) {
  host.marks = true;
  image(ImageKind::MarkForRedaction, 0, 0);
  ASSERT_TRUE(host.marked);
  EXPECT_EQ(host.marked->page, 0u);
  // Corners run upper left, upper right, lower left, lower right, with y growing upwards; the link
  // area below is left, bottom, right, top.
  EXPECT_EQ(host.marked->quads, (std::vector<std::array<double, 8>>{{10, 60, 60, 60, 10, 10, 60, 10}}));
  image(ImageKind::Link, 0, 0);
  EXPECT_EQ(host.link_area, (std::optional<std::array<double, 4>>{{10, 10, 60, 60}}));
  // A picture the page no longer has yields no box: nothing is marked.
  host.marked.reset();
  image(ImageKind::MarkForRedaction, 0, 4);
  EXPECT_FALSE(host.marked);
  EXPECT_TRUE(host.toasts.empty());
}

TEST(ImageRequests, BoxQuadOrdersCornersAndFillsInMissingCoordinates) {
  using Q = std::array<double, 8>;
  EXPECT_EQ(image_requests::box_quad(60, 60, 10, 10), (Q{10, 60, 60, 60, 10, 10, 60, 10}));
  const double nan = std::nan("");
  // A missing coordinate takes the value of its opposite side: x becomes 60 on both sides, leaving
  // a box of zero width from y 10 to 60. As NaN never equals itself, the comparison would also
  // fail if one got through.
  EXPECT_EQ(image_requests::box_quad(nan, 10, 60, 60), (Q{60, 60, 60, 60, 60, 10, 60, 10}));
  EXPECT_EQ(image_requests::box_quad(10, 10, 60, nan), (Q{10, 10, 60, 10, 10, 10, 60, 10}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
