#include <gtest/gtest.h>

#include "../src/needs/csnap.hpp"
#include "quarn_desktop/canvas/image_requests.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using namespace quarn_desktop::canvas;
using namespace quarn_desktop::canvas::image_requests;
namespace edit = quarn_engine::edit;
namespace tool = quarn_desktop::state::tool;

struct FakeHost : RequestHost {
  quarn_engine::session::Session* session = nullptr;
  quarn_engine::doc_state::DocId doc;
  std::vector<std::string> toasts;
  std::vector<std::string> calls;
  std::optional<edit::Edit> pending;
  std::optional<quarn_desktop::state::QuickTool> quick_tool;
  std::uint32_t rotation = 0;
  bool selected_text = false;
  std::optional<std::pair<std::size_t, std::array<double, 2>>> point;

  const quarn_engine::document::Document* document() const override { return session->get(doc); }
  void notify_fmt(std::string_view english, const quarn_desktop::notify::Pairs& pairs) override {
    std::string text(english);
    for (const auto& [k, v] : pairs) {
      auto at = text.find("{" + k + "}");
      if (at != std::string::npos) text.replace(at, k.size() + 2, v);
    }
    toasts.push_back(text);
  }
  void write_file(std::string name, std::shared_ptr<const std::vector<std::uint8_t>>, std::string) override {
    calls.push_back("write " + name);
  }
  bool system_clipboard() const override { return true; }
  std::expected<void, std::string> copy_image(const snapshot::SnapshotImage&) override {
    calls.push_back("copy image");
    return {};
  }
  void set_quick_tool(quarn_desktop::state::QuickTool t) override { quick_tool = std::move(t); }
  std::uint32_t view_rotation() const override { return rotation; }
  void set_view_rotation(std::uint32_t degrees) override { rotation = degrees; }
  void open_print() override { calls.push_back("print"); }
  bool has_selected_text() const override { return selected_text; }
  std::optional<std::pair<std::size_t, std::array<double, 2>>> context_point() const override {
    return point;
  }
  void execute(std::string_view command) override { calls.push_back(std::string(command)); }
  void set_pending_edit(edit::Edit e) override { pending = std::move(e); }
  void select_tool(std::string_view t) override { calls.push_back("tool " + std::string(t)); }
  void open_dialog(quarn_desktop::state::Dialog) override { calls.push_back("dialog"); }
  void clear_selected_comment() override { calls.push_back("clear comment"); }
};

struct Requests : testing::Test {
  quarn_engine::session::Session session;
  FakeHost host;

  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    std::uint32_t image = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        std::string(12, '\x80'));
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
    b.add_page("q 50 0 0 50 10 10 cm /Im1 Do Q\n");
    b.add_page("");
    auto id =
        session.open("plain.pdf", std::nullopt, std::make_shared<const std::vector<std::uint8_t>>(b.build()));
    ASSERT_TRUE(id) << id.error().message();
    host.session = &session;
    host.doc = *id;
  }
};

TEST(ImageRequests, ProposedFileNameCountsFromOne) {
  EXPECT_EQ(image_file_name(2, 1, "png"), "Image page 3 #2.png");
}

TEST_F(Requests, ActionsWithoutTheirToolsAreRefusedAloud) {
  using K = ImageAction::Kind;
  const std::pair<K, const char*> refused[] = {
      {K::Replace, "image.replace"}, {K::CopyAsFile, "image.copy_as_file"},
      {K::Cut, "image.cut"},         {K::MarkForRedaction, "redact.mark"},
      {K::Link, "link.add"},         {K::RecognizeText, "ocr.recognize"},
      {K::Paste, "image.paste"},     {K::CommentOn, "comment.note"},
  };
  for (const auto& [kind, command] : refused) {
    host.toasts.clear();
    run_image_action(host, ImageAction{kind, 0, 0});
    ASSERT_EQ(host.toasts.size(), 1u) << command;
    EXPECT_EQ(host.toasts[0], "`" + std::string(command) + "` is not available yet");
  }
  EXPECT_FALSE(host.pending);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Requests, SaveAndCopyOfAMissingImageDoNothingOrSayWhy) {
  run_image_action(host, ImageAction{ImageAction::Kind::Save, 0, 3});
  EXPECT_TRUE(host.toasts.empty());
  EXPECT_TRUE(host.calls.empty());
  run_image_action(host, ImageAction{ImageAction::Kind::Copy, 0, 3});
  ASSERT_EQ(host.toasts.size(), 1u);
  EXPECT_TRUE(host.toasts[0].starts_with("Couldn't copy the image: ")) << host.toasts[0];
  run_image_action(host, ImageAction{ImageAction::Kind::DrawOn, 0, 0});
  ASSERT_TRUE(host.quick_tool);
  EXPECT_EQ(*host.quick_tool, quarn_desktop::state::QuickTool(tool::Comment{"ink"}));
}

TEST_F(Requests, PageMenuRotatesToolsAndEdits) {
  using K = PageMenuAction::Kind;
  for (int i = 0; i < 4; ++i) run_page_menu_action(host, PageMenuAction{K::RotateClockwise, 0, {}});
  EXPECT_EQ(host.rotation, 0u);
  run_page_menu_action(host, PageMenuAction{K::RotateCounterClockwise, 0, {}});
  EXPECT_EQ(host.rotation, 270u);

  run_page_menu_action(host, PageMenuAction{K::SnapshotTool, 0, {}});
  EXPECT_EQ(*host.quick_tool, quarn_desktop::state::QuickTool(tool::Snapshot{}));

  run_page_menu_action(host, PageMenuAction{K::DeletePage, 1, {}});
  ASSERT_TRUE(host.pending);
  EXPECT_EQ(host.pending->key(), "Delete page");
  EXPECT_EQ(std::get<edit::DeletePages>(host.pending->value).pages, (std::vector<std::size_t>{1}));

  run_page_menu_action(host, PageMenuAction{K::FlattenComments, 0, {}});
  EXPECT_EQ(host.pending->key(), "Flatten comments");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"clear comment"}));
}

TEST_F(Requests, SaveAndCopyAnImageOfThePage) {
  run_image_action(host, ImageAction{ImageAction::Kind::Save, 0, 0});
  ASSERT_EQ(host.calls.size(), 1u) << (host.toasts.empty() ? "" : host.toasts[0]);
  EXPECT_TRUE(host.calls[0].starts_with("write Image page 1 #1.")) << host.calls[0];
  host.calls.clear();
  host.point = {{0, {30, 30}}};
  run_page_menu_action(host, PageMenuAction{PageMenuAction::Kind::Copy, 0, {}});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"copy image"}));
  ASSERT_EQ(host.toasts.size(), 1u);
  EXPECT_EQ(host.toasts[0], "The image has been copied (2 × 2 pixels)");
}

TEST_F(Requests, CopyWithNothingToCopyDoesNothing) {
  using K = PageMenuAction::Kind;
  run_page_menu_action(host, PageMenuAction{K::Copy, 0, {}});
  host.point = {{0, {500, 500}}};
  run_page_menu_action(host, PageMenuAction{K::Copy, 0, {}});
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(host.toasts.empty());
  host.selected_text = true;
  run_page_menu_action(host, PageMenuAction{K::Copy, 0, {}});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"edit.copy"}));
}

}  // namespace
