// The comments panel's cards in the real window: a reply posted from the
// reply field, the text edited in place, the checkmark toggled and a status
// set from the card menu, each one undo step; saved, qpdf finds the reply
// and the state replies answering the comment, and undo takes each back.
// A file attachment comment's PDF opens in a tab from its card's menu.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

class CommentCardsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    dir_ = ws::temp_dir("quarn-comment-cards");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    top_ = b.add(
        "<</Type /Annot /Subtype /Text /Rect [100 700 120 720] /F 4 /T (ann) /Contents (Please check)>>");
    const auto other =
        b.add("<</Type /Annot /Subtype /Text /Rect [100 500 120 520] /F 4 /T (bob) /Contents (Other)>>");
    // cy's comment carries a one-page PDF.
    quarn_testkit::PdfBuilder inner;
    inner.add_page("", 300, 400);
    const auto inner_bytes = inner.build();
    const auto data = b.add_stream("/Type /EmbeddedFile",
                                   std::string(inner_bytes.begin(), inner_bytes.end()));
    const auto spec = b.add("<</Type /Filespec /F (inner.pdf) /UF (inner.pdf) /EF <</F " +
                            std::to_string(data) + " 0 R>>>>");
    const auto attached = b.add("<</Type /Annot /Subtype /FileAttachment /Rect [100 300 120 320] /F 4 /T (cy) /FS " +
                                std::to_string(spec) + " 0 R>>");
    b.add_page("BT /F1 18 Tf 72 740 Td (Review) Tj ET", 612, 792,
               "/Annots [" + std::to_string(top_) + " 0 R " + std::to_string(other) + " 0 R " +
                   std::to_string(attached) + " 0 R]");
    const auto bytes = b.build();
    file_ = dir_ / "cards.pdf";
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    w_.app->prefs.author = "Reviewer";
    ASSERT_TRUE(w_.app->execute("comment.list"));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(0); }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(view().doc); }
  const tk::AccessNode* node(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive() && (!role || n.role == *role)) return &n;
    return nullptr;
  }
  bool shown(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    return w_.frames_until([&] { return node(label, role) != nullptr; }, 60);
  }
  bool choose(std::string_view label, std::optional<tk::Role> role = std::nullopt) {
    if (!shown(label, role)) return false;
    w_.click(node(label, role)->bounds.center());
    return true;
  }
  bool labelled(std::string_view label) {
    return w_.frames_until(
        [&] {
          return !view().requests.edit_waiting() && doc().undo_label() == std::optional<std::string>(label);
        },
        600);
  }
  void type(std::string text) { w_.frame_with({tk::event::Text{std::move(text)}}); }
  // A double click on the text of ann's card, below its header as it is
  // laid out now, once the page drawn again after the last edit is on
  // screen, so that no long frame splits the two clicks.
  void double_click_text() {
    ASSERT_TRUE(w_.show_page(0));
    ASSERT_TRUE(shown("Note: ann", tk::Role::ListBoxOption));
    const tk::Rect header = node("Note: ann", tk::Role::ListBoxOption)->bounds;
    const tk::Vec2 at{header.center().x, header.max.y + 12.0f};
    w_.click(at, 2);
  }
  // The records answering the top comment, as the summary has them now.
  std::vector<quarn_render::inspect::model::Annotation> answers() {
    std::vector<quarn_render::inspect::model::Annotation> out;
    for (const auto& a : doc().info().annotations)
      if (a.in_reply_to == std::optional<std::pair<std::size_t, std::size_t>>({0, 0})) out.push_back(a);
    return out;
  }
  std::optional<std::string> top_text() { return doc().info().annotations.at(0).contents; }
  // Every /Text annotation of the saved file.
  std::vector<nlohmann::json> saved_notes() {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    EXPECT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
    EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
    auto json = nlohmann::json::parse(
        quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file_.string() + "'"), nullptr,
        false);
    std::vector<nlohmann::json> out;
    if (json.is_discarded() || !json.contains("qpdf")) return out;
    for (const auto& [key, obj] : json["qpdf"][1].items())
      if (obj.contains("value") && obj["value"].is_object() && obj["value"].value("/Subtype", "") == "/Text")
        out.push_back(obj["value"]);
    return out;
  }

  fs::path dir_;
  fs::path file_;
  std::uint32_t top_ = 0;
  ws::AppWindow w_;
};

TEST_F(CommentCardsWindow, RepliesEditsCheckmarksAndStatusesAreStepsOfTheirOwn) {
  ASSERT_TRUE(choose("Note: ann", tk::Role::ListBoxOption));
  ASSERT_TRUE(w_.frames_until(
      [&] {
        return view().comments.selected == std::pair<std::size_t, std::size_t>{0, 0};
      },
      60));

  // A reply, typed and sent with Enter.
  ASSERT_TRUE(choose("Add a reply", tk::Role::TextInput));
  type("  Looks fine ");
  w_.press_key(tk::Key::Enter);
  ASSERT_TRUE(labelled("Reply"));
  ASSERT_EQ(answers().size(), 1u);
  EXPECT_EQ(answers()[0].contents, "Looks fine");
  EXPECT_EQ(answers()[0].author, "Reviewer");
  EXPECT_TRUE(view().comments.new_reply.empty());

  // The text edited in place: a double click on it, Enter breaks the line,
  // Ctrl+Enter saves.
  double_click_text();
  ASSERT_TRUE(shown("Edit comment", tk::Role::TextInput));
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  type("Checked");
  w_.press_key(tk::Key::Enter);
  type("twice");
  ASSERT_TRUE(view().comments.editing.has_value());
  EXPECT_EQ(view().comments.editing->second, "Checked\ntwice");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  ASSERT_TRUE(labelled("Edit comment"));
  EXPECT_EQ(top_text(), "Checked\ntwice");
  EXPECT_FALSE(view().comments.editing.has_value());

  // Opened from the card menu, Escape leaves the editor without a step.
  ASSERT_TRUE(choose("More", tk::Role::Button));
  // The card menu's entry, not the menu bar's Edit.
  ASSERT_TRUE(shown("Copy comment", tk::Role::MenuItem));
  const tk::AccessNode* edit = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.role == tk::Role::MenuItem && n.label == "Edit" && n.bounds.is_positive()) edit = &n;
  ASSERT_NE(edit, nullptr);
  // Picked by a tap, whose press and release come in one frame: the
  // editor still takes the keyboard as the menu closes.
  w_.tap(edit->bounds.center());
  ASSERT_TRUE(shown("Edit comment", tk::Role::TextInput));
  type("dropped ");
  ASSERT_TRUE(view().comments.editing.has_value());
  EXPECT_NE(view().comments.editing->second.find("dropped"), std::string::npos)
      << "typing reaches the editor: " << view().comments.editing->second;
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !view().comments.editing.has_value(); }, 60));
  EXPECT_EQ(top_text(), "Checked\ntwice");
  EXPECT_EQ(doc().undo_label(), "Edit comment");

  // The reply menu's Edit, tapped as well, hands the reply's editor the keyboard.
  view().comments.selected = std::pair<std::size_t, std::size_t>{0, 0};
  ASSERT_TRUE(shown("Options for this reply", tk::Role::Button));
  w_.tap(node("Options for this reply", tk::Role::Button)->bounds.center());
  ASSERT_TRUE(shown("Copy text", tk::Role::MenuItem));
  edit = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.role == tk::Role::MenuItem && n.label == "Edit" && n.bounds.is_positive()) edit = &n;
  ASSERT_NE(edit, nullptr);
  w_.tap(edit->bounds.center());
  ASSERT_TRUE(shown("Edit comment", tk::Role::TextInput));
  type("Still ");
  ASSERT_TRUE(view().comments.editing.has_value());
  EXPECT_NE(view().comments.editing->second.find("Still"), std::string::npos)
      << "typing reaches the reply's editor: " << view().comments.editing->second;
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !view().comments.editing.has_value(); }, 60));

  // The checkmark button, then a status from the card menu.
  view().comments.selected = std::pair<std::size_t, std::size_t>{0, 0};
  ASSERT_TRUE(choose("Mark with checkmark", tk::Role::Button));
  ASSERT_TRUE(labelled("Mark with checkmark"));
  ASSERT_TRUE(shown("Remove checkmark", tk::Role::Button)) << "the card shows it marked";
  ASSERT_TRUE(choose("More", tk::Role::Button));
  ASSERT_TRUE(choose("Set status", tk::Role::MenuItem));
  ASSERT_TRUE(choose("Accepted", tk::Role::MenuItem));
  ASSERT_TRUE(labelled("Set status Accepted"));
  ws::save_png(w_.window->read_pixels(), "comment_cards_marked_accepted.png");

  // Saved: the reply and the two state replies answer the comment.
  const std::string top_ref = std::to_string(top_) + " 0 R";
  bool reply = false, marked = false, accepted = false, edited = false;
  for (const auto& v : saved_notes()) {
    if (v.value("/IRT", "") != top_ref) {
      if (v.value("/T", "") == "u:ann") edited = v.value("/Contents", "") == "u:Checked\ntwice";
      continue;
    }
    const std::string state = v.value("/State", ""), model = v.value("/StateModel", "");
    if (state.empty())
      reply = v.value("/Contents", "") == "u:Looks fine" && v.value("/T", "") == "u:Reviewer";
    if (state == "u:Marked" || state == "/Marked") marked = model == "u:Marked" || model == "/Marked";
    if (state == "u:Accepted" || state == "/Accepted") accepted = model == "u:Review" || model == "/Review";
  }
  EXPECT_TRUE(reply);
  EXPECT_TRUE(edited);
  EXPECT_TRUE(marked);
  EXPECT_TRUE(accepted);

  // Undo takes each back, newest first.
  auto undo_until = [&](const std::function<bool()>& back) {
    w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
    return w_.frames_until(back, 600);
  };
  auto with_state = [&](std::string_view s) {
    const auto now = answers();
    return std::count_if(now.begin(), now.end(), [&](const auto& a) { return a.state == s; });
  };
  ASSERT_TRUE(undo_until([&] { return with_state("Accepted") == 0; }));
  EXPECT_EQ(with_state("Marked"), 1);
  ASSERT_TRUE(undo_until([&] { return with_state("Marked") == 0; }));
  EXPECT_EQ(top_text(), "Checked\ntwice");
  ASSERT_TRUE(undo_until([&] { return top_text() == std::optional<std::string>("Please check"); }));
  EXPECT_EQ(answers().size(), 1u);
  ASSERT_TRUE(undo_until([&] { return answers().empty(); }));
  EXPECT_FALSE(doc().undo_label().has_value()) << "nothing left to undo";
}

TEST_F(CommentCardsWindow, AnAttachedPdfOpensInATabFromTheCardMenu) {
  const std::pair<std::size_t, std::size_t> cy{0, 2};
  ASSERT_EQ(doc().info().attachments.size(), 1u);
  view().comments.selected = cy;
  ASSERT_TRUE(choose("More", tk::Role::Button));
  ASSERT_TRUE(shown("Save attachment\u2026", tk::Role::MenuItem));
  ASSERT_TRUE(choose("Open in a new tab", tk::Role::MenuItem));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 2; }, 600));
  EXPECT_EQ(w_.app->docs.tabs[1].name, "inner.pdf");
  const auto* opened = w_.app->docs.session.get(w_.app->docs.tabs[1].doc);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->info().pages.size(), 1u);
  EXPECT_FALSE(view().comments.attachment_request) << "taken once";
}

TEST_F(CommentCardsWindow, AddACommentPostsANoteOnTheCurrentPage) {
  auto notes = [&] {
    std::size_t n = 0;
    for (const auto& a : doc().info().annotations) n += a.subtype == "Text" && a.contents == "From the panel";
    return n;
  };
  ASSERT_TRUE(choose("Add a comment", tk::Role::TextInput));
  type(" From the panel ");
  w_.press_key(tk::Key::Enter);
  ASSERT_TRUE(w_.frames_until([&] { return !view().requests.edit_waiting() && notes() == 1; }, 600));
  EXPECT_TRUE(view().comments.new_comment.empty());
  const auto& all = doc().info().annotations;
  const auto added = std::find_if(all.begin(), all.end(), [](const auto& a) { return a.contents == "From the panel"; });
  ASSERT_NE(added, all.end());
  EXPECT_EQ(added->author, "Reviewer");
  // Top right of the page as shown: 44 in from the right, 24 down.
  EXPECT_NEAR(added->rect[0], 612 - 44, 1.0);
  EXPECT_NEAR(added->rect[3], 792 - 24, 1.0);
  bool saved = false;
  for (const auto& v : saved_notes()) saved = saved || v.value("/Contents", "") == "u:From the panel";
  EXPECT_TRUE(saved);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
