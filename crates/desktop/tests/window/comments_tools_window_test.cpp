// Drawing comments in the real window: each tool is chosen by its command,
// the page takes synthetic pointer and key events, the shape shows on
// screen before the page is rendered again, and the saved file holds the
// annotation where it was drawn, as qpdf and pdftoppm read it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <algorithm>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/comments/comment_tool.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

class CommentsToolsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf") || !ws::have_tool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    dir_ = ws::temp_dir("quarn-comments");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (Mark these words please) Tj ET");
    const auto bytes = b.build();
    file_ = dir_ / "review.pdf";
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(0); }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(view().doc); }
  // A user-space point of page 0 on the screen.
  tk::Vec2 at(double x, double y) {
    const auto& shown = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    return quarn_desktop::canvas::xform::PageXform::of(shown.rect, page, shown.rotation).user_to_screen(page, x, y);
  }
  std::vector<std::string> subtypes() {
    std::vector<std::string> out;
    for (const auto& a : doc().info().annotations)
      if (a.subtype != "Popup") out.push_back(a.subtype);
    return out;
  }
  // Frames until the queued edit is applied and the summary lists `count`
  // comments (their pop-ups left out).
  bool applied(std::size_t count) {
    return w_.frames_until([&] { return !view().requests.edit_waiting() && subtypes().size() == count; }, 600);
  }
  bool tool(const char* id) { return w_.app->execute(id); }
  const tk::AccessNode* node(std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  void type(const std::string& text) { w_.frame_with({tk::event::Text{text}}); }
  std::size_t count(std::string_view subtype) {
    const auto all = subtypes();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), subtype));
  }
  quarn_desktop::prefs::Color square_colour() {
    return w_.app->prefs.comment_styles[static_cast<std::size_t>(quarn_desktop::tools::comments::CommentTool::Rectangle)]
        .color;
  }

  fs::path dir_;
  fs::path file_;
  ws::AppWindow w_;
};

// Near the tool's colour, with room for the edges' blending.
bool near(tk::Color32 c, const quarn_desktop::prefs::Color& want) {
  auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return std::abs(c.r - ch(want[0])) < 40 && std::abs(c.g - ch(want[1])) < 40 && std::abs(c.b - ch(want[2])) < 40;
}

}  // namespace

TEST_F(CommentsToolsWindow, EachToolMakesItsCommentAndTheSavedFileShowsThem) {
  // Highlight: the tool marks the text it is dragged across.
  ASSERT_TRUE(tool("comment.highlight"));
  w_.drag(at(74, 708), at(300, 708));
  ASSERT_TRUE(applied(1)) << ::testing::PrintToString(subtypes());
  EXPECT_EQ(count("Highlight"), 1u);
  EXPECT_EQ(w_.app->docs.session.get(view().doc)->undo_label(), "Add highlight");

  // Rectangle: a drag; the shape is on screen at once, before any new render.
  ASSERT_TRUE(tool("comment.square"));
  w_.drag(at(300, 300), at(400, 200));
  {
    const tk::ColorImage shot = w_.window->read_pixels();
    ws::save_png(shot, "comments_rectangle_drawn.png");
    const tk::Vec2 edge = at(300, 250);
    int inked = 0;
    for (int dx = -3; dx <= 3; ++dx) {
      const auto x = static_cast<std::size_t>(std::lround(edge.x) + dx);
      const auto y = static_cast<std::size_t>(std::lround(edge.y));
      inked += near(shot.pixels.at(y * shot.width + x), square_colour());
    }
    EXPECT_GT(inked, 0) << "the rectangle's left edge shows while it waits for the page";
  }
  ASSERT_TRUE(applied(2));
  EXPECT_EQ(count("Square"), 1u);

  // Ink: a freehand stroke.
  ASSERT_TRUE(tool("comment.ink"));
  w_.drag(at(100, 500), at(200, 450), {}, 12);
  ASSERT_TRUE(applied(3));
  EXPECT_EQ(count("Ink"), 1u);

  // Note: a click opens the composer; Ctrl+Enter posts.
  ASSERT_TRUE(tool("comment.note"));
  w_.click(at(450, 600));
  ASSERT_TRUE(w_.frames_until([&] { return node("Add a comment") != nullptr; }, 60));
  const tk::AccessNode* post = node("Post");
  ASSERT_NE(post, nullptr);
  EXPECT_FALSE(post->enabled) << "blank text cannot be posted";
  w_.frames_until([&] { return w_.window->ctx().focused().has_value(); }, 30);
  type("Check this");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  ASSERT_TRUE(applied(4)) << ::testing::PrintToString(subtypes());
  std::string note_text;
  for (const auto& a : doc().info().annotations)
    if (a.subtype == "Text") note_text = a.contents.value_or("");
  EXPECT_EQ(note_text, "Check this");

  // Text box: a click, text typed, "Post" clicked.
  ASSERT_TRUE(tool("comment.freetext"));
  w_.click(at(350, 450));
  ASSERT_TRUE(w_.frames_until([&] { return node("Type text") != nullptr; }, 60));
  w_.frames_until([&] { return w_.window->ctx().focused().has_value(); }, 30);
  type("Boxed words");
  w_.frame();
  ws::save_png(w_.window->read_pixels(), "comments_text_box_composer.png");
  ASSERT_NE(node("Post"), nullptr);
  w_.click(node("Post")->bounds.center());
  ASSERT_TRUE(applied(5)) << ::testing::PrintToString(subtypes());
  EXPECT_EQ(count("FreeText"), 1u);

  // Undo takes the last one away again, redo brings it back.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(applied(4));
  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  ASSERT_TRUE(applied(5));

  w_.press_key(tk::Key::Escape);
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));

  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  const auto json = nlohmann::json::parse(run("qpdf --json=2 --json-key=qpdf '" + file_.string() + "'"), nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  ASSERT_TRUE(json.contains("qpdf") && json["qpdf"].size() == 2);
  std::map<std::string, nlohmann::json> rects;
  for (const auto& [key, obj] : json["qpdf"][1].items()) {
    if (!obj.contains("value")) continue;
    const auto& v = obj["value"];
    if (v.is_object() && v.contains("/Subtype") && v.contains("/Rect") && v["/Subtype"].is_string())
      rects[v["/Subtype"].get<std::string>()] = v["/Rect"];
  }
  for (const char* want : {"/Highlight", "/Square", "/Ink", "/Text", "/FreeText"})
    EXPECT_TRUE(rects.contains(want)) << want;
  ASSERT_TRUE(rects.contains("/Square"));
  const auto& sq = rects["/Square"];
  EXPECT_NEAR(sq[0].get<double>(), 299, 2.5);
  EXPECT_NEAR(sq[1].get<double>(), 199, 2.5);
  EXPECT_NEAR(sq[2].get<double>(), 401, 2.5);
  EXPECT_NEAR(sq[3].get<double>(), 301, 2.5);

  // pdftoppm draws the rectangle's edge where it was drawn.
  const fs::path png = dir_ / "page";
  ASSERT_EQ(std::system(("pdftoppm -r 72 -png -f 1 -l 1 -singlefile '" + file_.string() + "' '" + png.string() + "'").c_str()), 0);
  auto decoded = quarn_filters::codec::png::decode(quarn_testkit::read_file(dir_ / "page.png"), 1ull << 28);
  ASSERT_TRUE(decoded);
  const auto& px = decoded->pixels;
  int inked = 0;
  for (int x = 297; x <= 303; ++x) {
    const std::uint8_t* p = px.data.data() + (static_cast<std::size_t>(792 - 250) * px.width + x) * px.channels;
    inked += near(tk::Color32::rgb(p[0], p[1], p[2]), square_colour());
  }
  EXPECT_GT(inked, 0);
}

TEST_F(CommentsToolsWindow, PolygonsAreClickedOutAndSelectMovesAndDeletes) {
  // A click next to the first point closes the figure of three points.
  ASSERT_TRUE(tool("comment.polygon"));
  const tk::Vec2 a = at(150, 400), b = at(300, 400), c = at(220, 300);
  w_.click(a);
  w_.click(b);
  w_.click(c);
  w_.click(a + tk::Vec2{3, 4});
  ASSERT_TRUE(applied(1)) << ::testing::PrintToString(subtypes());
  EXPECT_EQ(count("Polygon"), 1u);
  EXPECT_EQ(doc().undo_label(), "Add polygon");

  // Backspace after the first click takes the figure back.
  ASSERT_TRUE(tool("comment.polygon"));
  w_.click(at(400, 500));
  ASSERT_TRUE(view().comments.gesture.has_value());
  w_.press_key(tk::Key::Backspace);
  EXPECT_FALSE(view().comments.gesture.has_value());
  w_.press_key(tk::Key::Escape);
  EXPECT_EQ(subtypes().size(), 1u);

  // Select: a click selects it, a drag moves it, Delete deletes it; each one step.
  ASSERT_TRUE(tool("view.select_tool"));
  const tk::Vec2 inside = at(220, 380);
  w_.click(inside);
  ASSERT_TRUE(view().comments.selected.has_value());
  w_.drag(inside, inside + tk::Vec2{40, 0});
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_label() == std::optional<std::string>("Move comment"); }, 300));
  w_.press_key(tk::Key::Delete);
  ASSERT_TRUE(applied(0));
  EXPECT_EQ(doc().undo_label(), "Delete comment");
}

}  // namespace QUARN_TEST_FILE
