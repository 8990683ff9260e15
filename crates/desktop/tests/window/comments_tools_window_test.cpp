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
#include <array>
#include <optional>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_desktop/platform/pickers/pickers.hpp"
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
    b.add_page("BT /F1 24 Tf 72 700 Td (Mark these words please) Tj ET", 612, 792, page_extra(b));
    const auto bytes = b.build();
    file_ = dir_ / "review.pdf";
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  // More entries of the page, such as comments it starts with.
  virtual std::string page_extra(quarn_testkit::PdfBuilder&) { return ""; }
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
  // Chooses a tool; the frames after it let the pages make room for the
  // hotbar, whose controls for the tool may have widened it.
  bool tool(const char* id) {
    const bool ran = w_.app->execute(id);
    w_.frames_until([] { return false; }, 3);
    return ran;
  }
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
    return w_.app->prefs.comment_styles[static_cast<std::size_t>(quarn_desktop::state::comments::CommentTool::Rectangle)]
        .color;
  }

  void right_click(tk::Vec2 at) {
    w_.frame_with({tk::event::PointerMoved{at}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  }
  // Clicks the menu line with that label once it is drawn.
  bool choose(std::string_view label) {
    if (!w_.frames_until([&] { return node(label) != nullptr && node(label)->bounds.is_positive(); }, 60)) return false;
    w_.click(node(label)->bounds.center());
    return true;
  }
  std::optional<std::string> undo_label() { return doc().undo_label(); }
  bool labelled(std::string_view label) {
    return w_.frames_until([&] { return !view().requests.edit_waiting() && undo_label() == std::optional<std::string>(label); },
                           600);
  }
  // Ctrl+S, then the saved file's objects as qpdf reads them.
  nlohmann::json saved() {
    w_.press_key(tk::Key::Escape);
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    EXPECT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
    EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
    auto json = nlohmann::json::parse(run("qpdf --json=2 --json-key=qpdf '" + file_.string() + "'"), nullptr, false);
    return json.is_discarded() || !json.contains("qpdf") ? nlohmann::json::object() : json["qpdf"][1];
  }
  // The saved annotations of a subtype ("/Square").
  static std::vector<nlohmann::json> of_subtype(const nlohmann::json& objects, std::string_view subtype) {
    std::vector<nlohmann::json> out;
    for (const auto& [key, obj] : objects.items())
      if (obj.contains("value") && obj["value"].is_object() && obj["value"].value("/Subtype", "") == subtype)
        out.push_back(obj["value"]);
    return out;
  }
  std::size_t top_level(std::string_view subtype) {
    std::size_t n = 0;
    for (const auto& a : doc().info().annotations) n += a.subtype == subtype && !a.in_reply_to;
    return n;
  }

  fs::path dir_;
  fs::path file_;
  ws::AppWindow w_;
};

void expect_rect(const nlohmann::json& rect, std::array<double, 4> want, double slack = 2.5) {
  ASSERT_TRUE(rect.is_array() && rect.size() == 4) << rect;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(rect[i].get<double>(), want[i], slack) << rect;
}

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
  // Over blanks alone, with Post disabled, Ctrl+Enter does nothing: no
  // note, and no line break in the text either.
  type("  ");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  w_.frame();
  ASSERT_TRUE(view().comments.composer) << "nothing was posted";
  EXPECT_EQ(view().comments.composer->text, "  ");
  EXPECT_EQ(count("Text"), 0u);
  w_.press_key(tk::Key::Backspace);
  w_.press_key(tk::Key::Backspace);
  ASSERT_EQ(view().comments.composer->text, "");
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

// The highlight tool dragged over empty page space highlights that area
// as a whole; a drag narrower than three screen points makes nothing.
TEST_F(CommentsToolsWindow, HighlightOverEmptySpaceMarksTheArea) {
  ASSERT_TRUE(tool("comment.highlight"));
  const tk::Vec2 from = at(300, 400);
  w_.drag(from, from + tk::Vec2{2, 60});
  w_.frames_until([] { return false; }, 5);
  EXPECT_EQ(count("Highlight"), 0u);

  w_.drag(at(300, 400), at(420, 300));
  ASSERT_TRUE(applied(1)) << ::testing::PrintToString(subtypes());
  EXPECT_EQ(count("Highlight"), 1u);
  EXPECT_EQ(undo_label(), std::optional<std::string>("Add highlight"));

  const auto highlights = of_subtype(saved(), "/Highlight");
  ASSERT_EQ(highlights.size(), 1u);
  const auto& quads = highlights[0]["/QuadPoints"];
  ASSERT_TRUE(quads.is_array() && quads.size() == 8) << quads;
  // Top-left, top-right, bottom-left, bottom-right.
  const double want[8] = {300, 400, 420, 400, 300, 300, 420, 300};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(quads[i].get<double>(), want[i], 2.5) << quads;
}

// A composer opens only beside its anchor in the canvas's visible area; one
// that edits a comment whose anchor lies outside it keeps its window at the
// visible area's edge while the comment itself is on screen.
TEST_F(CommentsToolsWindow, AnEditComposerStaysAtTheVisibleEdgeWhileItsCommentShows) {
  namespace st = quarn_desktop::tools::comments::state;
  ASSERT_TRUE(tool("comment.note"));
  w_.click(at(300, 600));
  ASSERT_TRUE(w_.frames_until([&] { return node("Add a comment") != nullptr; }, 60));
  w_.frames_until([&] { return w_.window->ctx().focused().has_value(); }, 30);
  type("Look here");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  ASSERT_TRUE(applied(1));
  w_.press_key(tk::Key::Escape);
  const auto* note = [&]() -> const quarn_render::inspect::model::Annotation* {
    for (const auto& a : doc().info().annotations)
      if (a.subtype == "Text") return &a;
    return nullptr;
  }();
  ASSERT_NE(note, nullptr);
  const st::UserPoint off_page{-400, 600};
  // The composer's own text field (the comments panel has fields of that
  // name too).
  auto field = [&]() -> const tk::AccessNode* {
    const tk::Id id = tk::Id::from("comment-composer").with("text");
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.id == id) return &n;
    return nullptr;
  };

  view().comments.composer = st::Composer{st::composer::StickyNote{}, "", 0, off_page, true};
  w_.frames_until([] { return false; }, 3);
  EXPECT_EQ(field(), nullptr) << "a new comment's composer waits for its anchor";

  view().comments.composer = st::Composer{
      st::composer::EditComment{note->index, note->subtype, note->name},
      "Look here", 0, off_page, true};
  ASSERT_TRUE(w_.frames_until([&] { return field() != nullptr; }, 30));
  const tk::Rect visible = view().viewport;
  EXPECT_EQ(field()->label, "Add a comment");
  EXPECT_NEAR(field()->bounds.min.x, visible.min.x + 12, 40)
      << "the window sits at the visible area's left edge";
  EXPECT_GE(field()->bounds.min.x, visible.min.x);
}

// A double click on a comment under Select opens its text in the composer,
// the comment alone selected; posting changes that comment's text.
TEST_F(CommentsToolsWindow, ADoubleClickOnACommentOpensItsText) {
  namespace st = quarn_desktop::tools::comments::state;
  ASSERT_TRUE(tool("comment.note"));
  w_.click(at(300, 600));
  ASSERT_TRUE(w_.frames_until([&] { return node("Add a comment") != nullptr; }, 60));
  w_.frames_until([&] { return w_.window->ctx().focused().has_value(); }, 30);
  type("Look here");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  ASSERT_TRUE(applied(1));
  w_.press_key(tk::Key::Escape);
  ASSERT_FALSE(view().comments.composer);
  const auto* note = [&]() -> const quarn_render::inspect::model::Annotation* {
    for (const auto& a : doc().info().annotations)
      if (a.subtype == "Text") return &a;
    return nullptr;
  }();
  ASSERT_NE(note, nullptr);
  const std::size_t index = note->index;
  ASSERT_TRUE(tool("view.select_tool"));
  const tk::Vec2 middle = (at(note->rect[0], note->rect[1]) + at(note->rect[2], note->rect[3])) * 0.5f;

  w_.click(middle, 2);
  ASSERT_TRUE(w_.frames_until([&] { return view().comments.composer.has_value(); }, 30));
  const st::Composer& open = *view().comments.composer;
  const auto* kind = std::get_if<st::composer::EditComment>(&open.kind);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->index, index);
  EXPECT_EQ(open.text, "Look here");
  EXPECT_EQ(open.page, 0u);
  ASSERT_TRUE(view().comments.selected);
  EXPECT_EQ(view().comments.selected->second, index);
  EXPECT_TRUE(view().comments.also_selected.empty());

  const tk::Id field = tk::Id::from("comment-composer").with("text");
  EXPECT_TRUE(w_.frames_until([&] { return w_.window->ctx().has_focus(field); }, 30))
      << "the composer's field takes the keyboard";
  type(" now");
  ASSERT_TRUE(view().comments.composer);
  EXPECT_EQ(view().comments.composer->text, "Look here now");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  EXPECT_FALSE(view().comments.composer);
  ASSERT_TRUE(labelled("Edit comment")) << undo_label().value_or("none");
  bool found = false;
  for (const auto& a : doc().info().annotations)
    if (a.subtype == "Text") found = found || a.contents == std::optional<std::string>("Look here now");
  EXPECT_TRUE(found);
}

// The page starts with a type-writer text box and a square comment that
// names the type-writer intent too.
class CommentsComposerWindow : public CommentsToolsWindow {
 protected:
  std::string page_extra(quarn_testkit::PdfBuilder& b) override {
    const auto typed = b.add(
        "<< /Type /Annot /Subtype /FreeText /IT /FreeTextTypeWriter /Rect [100 500 300 530] /Contents (old) "
        "/DA (/Helv 12 Tf 0 g) >>");
    const auto square = b.add(
        "<< /Type /Annot /Subtype /Square /IT /FreeTextTypeWriter /Rect [100 200 300 400] /Contents (old) "
        ">>");
    return "/Annots [" + std::to_string(typed) + " 0 R " + std::to_string(square) + " 0 R]";
  }
  // The text the summary shows for the comment of that subtype.
  std::optional<std::string> contents(std::string_view subtype) {
    for (const auto& a : doc().info().annotations)
      if (a.subtype == subtype) return a.contents;
    return std::nullopt;
  }
};

// Posted text loses the white space at its end, Unicode's as well as the
// ASCII blanks, and keeps what it starts with; only a type-writer text box
// (a free-text box with the type-writer intent) keeps its text as typed.
TEST_F(CommentsComposerWindow, PostedTextLosesTrailingWhiteSpaceUnlessTypewritten) {
  namespace st = quarn_desktop::tools::comments::state;
  const std::string typed = "  new text\u3000\u00A0\u2003 \t";
  const struct {
    const char* subtype;
    std::string stored;
  } cases[] = {{"FreeText", typed}, {"Square", "  new text"}};
  const tk::Id field = tk::Id::from("comment-composer").with("text");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtype);
    const quarn_render::inspect::model::Annotation* a = nullptr;
    for (const auto& each : doc().info().annotations)
      if (each.subtype == c.subtype) a = &each;
    ASSERT_NE(a, nullptr);
    view().comments.composer =
        st::Composer{st::composer::EditComment{a->index, a->subtype, a->name},
                     typed, 0, st::UserPoint{a->rect[0], a->rect[3]}, true};
    ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().has_focus(field); }, 60));
    w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
    EXPECT_FALSE(view().comments.composer);
    EXPECT_TRUE(w_.frames_until(
        [&] {
          return !view().requests.edit_waiting() && contents(c.subtype) != std::optional<std::string>("old");
        },
        600));
  }
  const auto objects = saved();
  for (const auto& c : cases) {
    const auto stored = of_subtype(objects, std::string("/") + c.subtype);
    ASSERT_EQ(stored.size(), 1u) << c.subtype;
    EXPECT_EQ(stored[0].value("/Contents", ""), "u:" + c.stored) << c.subtype;
  }
}

// An "Edit comment" composer follows its comment: moving the comment or
// dragging out its corner keeps the composer and the typed text; deleting
// the comment (another then standing at its index, or none) closes it.
TEST_F(CommentsComposerWindow, AnEditComposerOutlivesAMoveOrResizeButNotADelete) {
  ASSERT_TRUE(tool("view.select_tool"));
  right_click(at(200, 320));
  ASSERT_TRUE(choose("Edit text…"));
  ASSERT_TRUE(w_.frames_until([&] { return view().comments.composer.has_value(); }, 30));
  const tk::Id field = tk::Id::from("comment-composer").with("text");
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().has_focus(field); }, 60));
  w_.press_key(tk::Key::End);
  type(" more");
  ASSERT_TRUE(view().comments.composer);
  ASSERT_EQ(view().comments.composer->text, "old more");
  // The square (100 200 300 400) lies below the type-writer box; the composer
  // opens at its top edge, so the gestures use its lower part, which the
  // composer leaves clear however wide the panes beside the page are.
  using Rect4 = quarn_render::inspect::model::Rect4;
  auto square = [&] {
    for (const auto& a : doc().info().annotations)
      if (a.subtype == "Square") return a.rect;
    return Rect4{};
  };
  // Each gesture starts from where the square is then: its middle, beyond
  // every handle's reach, to move it, its lower-right handle to resize it.
  const struct {
    const char* what;
    std::array<double, 2> (*from)(const Rect4&);
    tk::Vec2 by;
    const char* step;
  } gestures[] = {
      {"moved", [](const Rect4& r) { return std::array<double, 2>{(r[0] + r[2]) / 2.0, (r[1] + r[3]) / 2.0}; }, {0, 20},
       "Move comment"},
      {"resized", [](const Rect4& r) { return std::array<double, 2>{r[2], r[1]}; }, {40, 30}, "Resize comment"},
  };
  for (const auto& g : gestures) {
    SCOPED_TRACE(g.what);
    const auto p = g.from(square());
    const tk::Vec2 from = at(p[0], p[1]);
    w_.drag(from, from + g.by);
    ASSERT_TRUE(labelled(g.step)) << undo_label().value_or("none");
    w_.frames_until([] { return false; }, 3);
    ASSERT_TRUE(view().comments.composer) << "the composer stays open";
    EXPECT_EQ(view().comments.composer->text, "old more");
  }
  const auto r = square();
  right_click(at((r[0] + r[2]) / 2, r[1] + 10));
  ASSERT_TRUE(choose("Delete"));
  ASSERT_TRUE(labelled("Delete comment"));
  w_.frames_until([] { return false; }, 3);
  EXPECT_FALSE(view().comments.composer) << "the comment it edited is gone";
}

// Forty notes across the top of the page, ten to a row, each by its own
// author, so that the panel's cards run far below its bottom.
class CommentsManyWindow : public CommentsToolsWindow {
 protected:
  std::string page_extra(quarn_testkit::PdfBuilder& b) override {
    std::string refs;
    for (int i = 0; i < 40; ++i) {
      const int x = 60 + 50 * (i % 10), y = 740 - 40 * (i / 10);
      refs += std::to_string(b.add("<</Type /Annot /Subtype /Text /F 4 /Rect [" + std::to_string(x) + " " +
                                   std::to_string(y) + " " + std::to_string(x + 16) + " " +
                                   std::to_string(y + 16) + "] /T (n" + std::to_string(i) + ") /Contents (Note " +
                                   std::to_string(i) + ")>>")) +
              " 0 R ";
    }
    return "/Annots [" + refs + "]";
  }
};

TEST_F(CommentsManyWindow, ReplyBringsTheCardOfTheLastNoteIntoThePanel) {
  ASSERT_EQ(count("Text"), 40u);
  right_click(at(518, 628));
  ASSERT_EQ(view().comments.selected, (std::optional<std::pair<std::size_t, std::size_t>>{{0, 39}}));
  ASSERT_TRUE(choose("Reply"));
  // The card lies between the panel's title and the window's bottom edge.
  auto inside = [&] {
    const tk::AccessNode* title = nullptr;
    const tk::AccessNode* card = nullptr;
    for (const auto& n : w_.window->ctx().access().nodes()) {
      if (n.role == tk::Role::Label && n.label == "Comments") title = &n;
      if (n.role == tk::Role::ListBoxOption && n.label == "Note: n39") card = &n;
    }
    return title && card && card->bounds.min.y >= title->bounds.max.y && card->bounds.max.y <= 900.0f &&
           card->bounds.min.x >= title->bounds.min.x - 20.0f;
  };
  EXPECT_TRUE(w_.frames_until(inside, 60));
  EXPECT_FALSE(view().comments.scroll_to_selected);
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

TEST_F(CommentsToolsWindow, DeletingSeveralSelectedCommentsIsOneStepThatTakesEachOnce) {
  // Three rectangles side by side, left to right in the page's list.
  for (const double x : {100.0, 250.0, 400.0}) {
    ASSERT_TRUE(tool("comment.square"));
    w_.drag(at(x, 300), at(x + 60, 240));
    ASSERT_TRUE(w_.frames_until([&] { return !view().requests.edit_waiting() && count("Square") == std::size_t(x / 150 + 1); }, 600));
  }
  ASSERT_EQ(count("Square"), 3u);
  ASSERT_TRUE(tool("view.select_tool"));
  w_.click(at(430, 270));
  ASSERT_EQ(view().comments.selected, (std::optional<std::pair<std::size_t, std::size_t>>{{0, 2}}));
  // The first and the last, the first named twice.
  view().comments.also_selected = {{0, 0}, {0, 2}, {0, 0}};
  w_.press_key(tk::Key::Delete);
  ASSERT_TRUE(labelled("Delete comments"));
  ASSERT_EQ(count("Square"), 1u);
  const auto& left = doc().info().annotations;
  const auto kept = std::find_if(left.begin(), left.end(), [](const auto& a) { return a.subtype == "Square"; });
  ASSERT_NE(kept, left.end());
  EXPECT_NEAR((kept->rect[0] + kept->rect[2]) / 2, 280, 3) << "the middle one stays";
  EXPECT_FALSE(view().comments.selected);
  EXPECT_TRUE(view().comments.also_selected.empty());

  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return count("Square") == 3; }, 600));
  EXPECT_EQ(of_subtype(saved(), "/Square").size(), 3u);
}

TEST_F(CommentsToolsWindow, TheCommentMenuCopiesPastesSetsStatusAndDeletes) {
  ASSERT_TRUE(tool("comment.square"));
  w_.drag(at(300, 300), at(400, 200));
  ASSERT_TRUE(applied(1));

  // A right click on the rectangle selects it and shows the comment menu.
  right_click(at(350, 250));
  ASSERT_TRUE(choose("Copy comment"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().comments().clipboard.has_value(); }, 60));
  EXPECT_EQ(w_.app->parts().comments().clipboard->count, 1u);

  // Pasted from the menu over empty space: a second rectangle centred there.
  right_click(at(200, 500));
  ASSERT_TRUE(choose("Paste comments"));
  ASSERT_TRUE(labelled("Paste comments"));
  ASSERT_EQ(top_level("Square"), 2u);

  // The paste command without a point: the copies follow the pointer until a click.
  ASSERT_TRUE(w_.app->execute("comment.paste"));
  w_.frame_with({tk::event::PointerMoved{at(450, 600)}});
  w_.frame();
  ws::save_png(w_.window->read_pixels(), "comments_paste_preview.png");
  w_.click(at(450, 600));
  ASSERT_TRUE(w_.frames_until([&] { return top_level("Square") == 3; }, 600));

  // "Reply" with another side panel shown brings the comments back, with
  // this comment's card and its reply field in view.
  w_.app->choose_right_panel(quarn_desktop::state::RightPanel::Bookmarks);
  w_.app->docs.notices.toast.reset();
  right_click(at(350, 250));
  ASSERT_TRUE(choose("Reply"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Post") != nullptr && node("Post")->bounds.is_positive(); }, 60));
  EXPECT_EQ(w_.app->tools.right_panel, std::optional(quarn_desktop::state::RightPanel::Comments));
  EXPECT_FALSE(view().comments.scroll_to_selected);
  EXPECT_EQ(ws::toast(w_), "");

  // The status submenu, then Delete, each one step.
  right_click(at(350, 250));
  ASSERT_TRUE(w_.frames_until([&] { return node("Set status") != nullptr; }, 60));
  w_.click(node("Set status")->bounds.center());
  ASSERT_TRUE(choose("Rejected"));
  ASSERT_TRUE(labelled("Set status Rejected"));
  right_click(at(350, 250));
  ASSERT_TRUE(choose("Delete"));
  ASSERT_TRUE(labelled("Delete comment"));
  EXPECT_EQ(top_level("Square"), 2u);
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return top_level("Square") == 3; }, 600));

  const auto squares = of_subtype(saved(), "/Square");
  ASSERT_EQ(squares.size(), 3u);
  std::vector<std::array<double, 2>> centres;
  for (const auto& sq : squares) {
    const auto& r = sq["/Rect"];
    centres.push_back({(r[0].get<double>() + r[2].get<double>()) / 2, (r[1].get<double>() + r[3].get<double>()) / 2});
  }
  std::sort(centres.begin(), centres.end());
  // The copies keep the size; each is centred where it was placed.
  EXPECT_NEAR(centres[0][0], 200, 2.5);
  EXPECT_NEAR(centres[0][1], 500, 2.5);
  EXPECT_NEAR(centres[1][0], 350, 2.5);
  EXPECT_NEAR(centres[1][1], 250, 2.5);
  EXPECT_NEAR(centres[2][0], 450, 2.5);
  EXPECT_NEAR(centres[2][1], 600, 2.5);
}

TEST_F(CommentsToolsWindow, PastingCountsTheCommentsTheRepliesHangFrom) {
  namespace cs = quarn_desktop::tools::comments::state;
  // A square and a note answering it, copied as two annotations.
  const std::string copied =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf><annots>"
      "<square page=\"0\" rect=\"100,100,200,200\" name=\"a\"/>"
      "<text page=\"0\" rect=\"100,200,120,220\" name=\"b\" inreplyto=\"a\"/>"
      "</annots></xfdf>";
  w_.app->parts().comments().clipboard = quarn_desktop::clipboard::CommentClipboard{copied, 2};
  ASSERT_TRUE(w_.app->execute("comment.paste"));
  ASSERT_TRUE(view().comments.gesture.has_value());
  const auto* placing = std::get_if<cs::gesture::Paste>(&*view().comments.gesture);
  ASSERT_NE(placing, nullptr);
  EXPECT_EQ(placing->count, 1u) << "the reply goes with the square it answers";
  w_.press_key(tk::Key::Escape);
  EXPECT_FALSE(view().comments.gesture.has_value());

  // Only replies: nothing for them to hang from on this page.
  w_.app->parts().comments().clipboard = quarn_desktop::clipboard::CommentClipboard{
      "<?xml version=\"1.0\"?><xfdf><annots>"
      "<text page=\"0\" rect=\"100,200,120,220\" name=\"b\" inreplyto=\"a\"/></annots></xfdf>",
      1};
  w_.app->execute("comment.paste");
  EXPECT_FALSE(view().comments.gesture.has_value());
  ASSERT_TRUE(w_.app->docs.notices.toast.has_value());
  EXPECT_EQ(w_.app->docs.notices.toast->text, "The clipboard holds no comments");
}

TEST_F(CommentsToolsWindow, PastedCommentsLeaveTheCopiedOnesAndBlankIsBlankInAnyScript) {
  namespace cs = quarn_desktop::tools::comments::state;
  const std::string pasted =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf><annots>"
      "<square page=\"0\" rect=\"100,100,200,200\" name=\"a\"/></annots></xfdf>";
  auto placing = [&]() -> const cs::gesture::Paste* {
    return view().comments.gesture ? std::get_if<cs::gesture::Paste>(&*view().comments.gesture) : nullptr;
  };
  struct Case {
    const char* what;
    bool copied_before;           // comments copied in the program first
    std::string blank;            // pasted after the XFDF text and Escape
    bool blank_places;
  };
  const Case cases[] = {
      {"nothing copied: three spaces paste nothing", false, "   ", false},
      {"copied: no-break and ideographic spaces paste the copied ones", true, "\u00a0\u3000 ", true},
      {"copied: ordinary text pastes nothing", true, "\u00a0x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& own = w_.app->parts().comments().clipboard;
    if (c.copied_before)
      own = quarn_desktop::clipboard::CommentClipboard{
          "<?xml version=\"1.0\"?><xfdf><annots><square page=\"0\" rect=\"10,10,20,20\" name=\"b\"/>"
          "<circle page=\"0\" rect=\"30,30,40,40\" name=\"c\"/></annots></xfdf>",
          2};
    else
      own.reset();
    const auto own_before = own;
    w_.frame_with({tk::event::Paste{pasted}});
    ASSERT_NE(placing(), nullptr) << "XFDF text on the system clipboard is pasted";
    EXPECT_EQ(placing()->count, 1u);
    ASSERT_EQ(own.has_value(), own_before.has_value()) << "only copying sets the program's own comments";
    if (own) {
      EXPECT_EQ(own->xfdf, own_before->xfdf);
    }
    w_.press_key(tk::Key::Escape);
    ASSERT_EQ(placing(), nullptr);
    w_.frame_with({tk::event::Paste{c.blank}});
    EXPECT_EQ(placing() != nullptr, c.blank_places);
    if (placing()) {
      EXPECT_EQ(placing()->count, 2u) << "the copied comments, not the pasted text";
    }
    w_.press_key(tk::Key::Escape);
  }
}

// What the clipboard tools answer for its picture: a PNG, or none.
struct PictureTool : quarn_platform::process::Runner {
  bool picture = false;
  std::expected<quarn_platform::process::ToolOutput, std::string> run(const quarn_platform::process::ToolRun&) override {
    if (!picture) return quarn_platform::process::ToolOutput{1, {}, false};
    return quarn_platform::process::ToolOutput{0, {0x89, 'P', 'N', 'G', '\r', '\n'}, false};
  }
};

// Ctrl+V that brings no text pastes the copied comments when the clipboard
// is empty, and leaves them when it holds a picture, which is no blank text.
TEST_F(CommentsToolsWindow, CtrlVPastesTheCopiedCommentsOnlyFromAnEmptyClipboard) {
  namespace cs = quarn_desktop::tools::comments::state;
  auto placing = [&]() -> const cs::gesture::Paste* {
    return view().comments.gesture ? std::get_if<cs::gesture::Paste>(&*view().comments.gesture) : nullptr;
  };
  auto tool = std::make_shared<PictureTool>();
  auto& comments = w_.app->parts().comments();
  comments.image_clipboard = {tool, quarn_platform::os_clipboard::Backend::X11};
  // A Ctrl+V that brings no text pastes the picture with any tool: the
  // images read the same clipboard. The real clipboard tool would wait on
  // this window, the owner of the empty text set below, while its frame
  // waits for the tool.
  w_.app->parts().images().image_clipboard = comments.image_clipboard;
  comments.clipboard = quarn_desktop::clipboard::CommentClipboard{
      "<?xml version=\"1.0\"?><xfdf><annots><square page=\"0\" rect=\"10,10,20,20\" name=\"b\"/></annots></xfdf>", 1};
  w_.window->set_clipboard_text("");
  for (const bool picture : {true, false}) {
    SCOPED_TRACE(picture ? "a picture on the clipboard" : "an empty clipboard");
    tool->picture = picture;
    w_.press_key(tk::Key::V, tk::Modifiers::CTRL());
    EXPECT_EQ(placing() != nullptr, !picture);
    w_.press_key(tk::Key::Escape);
  }
}

TEST_F(CommentsToolsWindow, HandlesResizeABoxAndMoveALinesEnd) {
  ASSERT_TRUE(tool("comment.square"));
  w_.drag(at(300, 300), at(400, 200));
  ASSERT_TRUE(applied(1));
  ASSERT_TRUE(tool("comment.line"));
  w_.drag(at(100, 600), at(250, 600));
  ASSERT_TRUE(applied(2));

  // The rectangle's lower-right handle dragged out by 50 each way.
  ASSERT_TRUE(tool("view.select_tool"));
  w_.click(at(350, 250));
  ASSERT_TRUE(view().comments.selected.has_value());
  w_.drag(at(401, 199), at(451, 149));
  ASSERT_TRUE(labelled("Resize comment"));

  // The line's end moved up by 50.
  w_.click(at(175, 600));
  w_.drag(at(250, 600), at(250, 650));
  ASSERT_TRUE(labelled("Reshape comment"));

  // Undo and redo step through both, one at a time.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(labelled("Resize comment"));
  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  ASSERT_TRUE(labelled("Reshape comment"));

  const auto objects = saved();
  const auto squares = of_subtype(objects, "/Square");
  ASSERT_EQ(squares.size(), 1u);
  expect_rect(squares[0]["/Rect"], {299, 149, 451, 301});
  const auto lines = of_subtype(objects, "/Line");
  ASSERT_EQ(lines.size(), 1u);
  expect_rect(lines[0]["/L"], {100, 600, 250, 650});
}

// A comment that does not turn with the page is resized as it is shown:
// the lower-right handle on screen dragged 40 pixels to the right makes it
// that much wider as the user sees it, its top-left corner stays, and its
// rectangle stays unturned, on any page rotation.
TEST_F(CommentsToolsWindow, AnUnturnedCommentOnATurnedPageIsResizedAsShown) {
  for (const std::uint16_t rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    quarn_testkit::PdfBuilder b;
    const auto square = b.add("<< /Type /Annot /Subtype /Square /F 16 /C [1 0 0] /Rect [200 400 300 450] >>");
    b.add_page("", 612, 792,
               "/Rotate " + std::to_string(rotation) + " /Annots [" + std::to_string(square) + " 0 R]");
    const auto bytes = b.build();
    file_ = dir_ / ("unturned" + std::to_string(rotation) + ".pdf");
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    w_.app->shutdown();
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    ASSERT_EQ(doc().info().annotations.size(), 1u);
    const auto record = doc().info().annotations.front();
    ASSERT_TRUE(record.no_rotate);
    const auto s = record.shown_rect(rotation);
    tk::Rect screen = tk::Rect::nothing();
    for (const auto& [x, y] : {std::pair{s[0], s[1]}, {s[0], s[3]}, {s[2], s[1]}, {s[2], s[3]}})
      screen = screen.unite(tk::Rect::from_min_size(at(x, y), {0, 0}));
    const tk::Vec2 one = at(1, 0) - at(0, 0);
    const double points = 40 / std::hypot(one.x, one.y);

    ASSERT_TRUE(tool("view.select_tool"));
    w_.click(screen.center());
    ASSERT_TRUE(view().comments.selected.has_value());
    w_.drag(screen.max, screen.max + tk::Vec2{40, 0});
    ASSERT_TRUE(labelled("Resize comment"));
    const auto& r = doc().info().annotations.front().rect;
    EXPECT_NEAR(r[0], 200, 1.5) << "the top-left corner stays";
    EXPECT_NEAR(r[3], 450, 1.5) << "the top-left corner stays";
    EXPECT_NEAR(r[2] - r[0], 100 + points, 1.5) << "wider as shown";
    EXPECT_NEAR(r[3] - r[1], 50, 1.5) << "as high as before";
  }
}

// Select counts every comment, Fill & Sign marks with the rest: a check mark
// placed with the Fill tool is selected and resized by its handle under
// Select, and stays a Fill & Sign mark.
TEST_F(CommentsToolsWindow, SelectResizesAFillAndSignMarkByItsHandle) {
  w_.app->tools.quick_tool = quarn_desktop::state::tool::Fill{"check"};
  w_.frames_until([] { return false; }, 3);
  w_.click(at(300, 400));
  ASSERT_TRUE(applied(1));
  const auto mark = doc().info().annotations.front();
  ASSERT_TRUE(mark.fill_sign);
  ASSERT_TRUE(tool("view.select_tool"));
  const auto& r = mark.rect;
  w_.click(at((r[0] + r[2]) / 2, (r[1] + r[3]) / 2));
  ASSERT_TRUE(view().comments.selected.has_value());
  EXPECT_EQ(view().comments.selected->second, mark.index);
  // The lower-right handle dragged out by 40 points each way.
  w_.drag(at(r[2], r[1]), at(r[2] + 40, r[1] - 40));
  ASSERT_TRUE(labelled("Resize comment"));
  const auto resized = doc().info().annotations.front();
  EXPECT_TRUE(resized.fill_sign);
  EXPECT_NEAR(resized.rect[0], r[0], 1.5) << "the opposite corner stays";
  EXPECT_NEAR(resized.rect[3], r[3], 1.5) << "the opposite corner stays";
  EXPECT_GT(resized.rect[2] - resized.rect[0], r[2] - r[0] + 20);
  EXPECT_GT(resized.rect[3] - resized.rect[1], r[3] - r[1] + 20);
}

TEST_F(CommentsToolsWindow, TheEraserSplitsADrawingThenTakesItAway) {
  ASSERT_TRUE(tool("comment.ink"));
  w_.drag(at(100, 450), at(300, 450), {}, 16);
  ASSERT_TRUE(applied(1));

  // Across the middle: two strokes are left, in one "Erase" step.
  ASSERT_TRUE(tool("comment.eraser"));
  w_.drag(at(200, 500), at(200, 400), {}, 8);
  ASSERT_TRUE(labelled("Erase"));
  EXPECT_EQ(top_level("Ink"), 1u);

  // Along the whole drawing: nothing is left of it.
  ASSERT_TRUE(tool("comment.eraser"));
  w_.drag(at(90, 450), at(310, 450), {}, 24);
  ASSERT_TRUE(w_.frames_until([&] { return top_level("Ink") == 0; }, 600));
  EXPECT_EQ(undo_label(), "Erase");

  // Undo brings back the two halves.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return top_level("Ink") == 1; }, 600));
  const auto inks = of_subtype(saved(), "/Ink");
  ASSERT_EQ(inks.size(), 1u);
  ASSERT_TRUE(inks[0]["/InkList"].is_array());
  EXPECT_EQ(inks[0]["/InkList"].size(), 2u) << inks[0]["/InkList"];
  for (const auto& stroke : inks[0]["/InkList"])
    for (std::size_t i = 0; i + 1 < stroke.size(); i += 2)
      EXPECT_GT(std::fabs(stroke[i].get<double>() - 200), 3.0) << "a point the eraser passed over is left";
}

TEST_F(CommentsToolsWindow, AnAttachedFileIsEmbeddedWithItsBytes) {
  struct OneFile : quarn_desktop::platform::pickers::NativeDialogs {
    fs::path path;
    quarn_desktop::platform::pickers::Shown show(
        const quarn_desktop::platform::pickers::Ask&) override {
      return quarn_desktop::platform::pickers::Paths{path};
    }
  };
  const fs::path notes = dir_ / "notes.txt";
  const std::string bytes = "Line one\nLine two \x01\xff\n";
  std::ofstream(notes, std::ios::binary) << bytes;
  auto dialogs = std::make_shared<OneFile>();
  dialogs->path = notes;
  w_.app->pickers.dialogs = dialogs;

  ASSERT_TRUE(tool("comment.attach"));
  w_.click(at(400, 400));
  ASSERT_TRUE(labelled("Add file attachment"));
  ASSERT_EQ(top_level("FileAttachment"), 1u);
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool));
  // The summary lists the file as the comment's.
  bool listed = false;
  for (const auto& a : doc().info().attachments) listed |= a.name == "notes.txt";
  EXPECT_TRUE(listed);

  // Undo takes it away, redo brings it back.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return top_level("FileAttachment") == 0; }, 600));
  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  ASSERT_TRUE(w_.frames_until([&] { return top_level("FileAttachment") == 1; }, 600));

  const auto objects = saved();
  const auto attached = of_subtype(objects, "/FileAttachment");
  ASSERT_EQ(attached.size(), 1u);
  // /FS, then its /EF /F: the embedded file's stream, whose data qpdf
  // decodes to exactly the file's bytes.
  nlohmann::json fs_dict = attached[0]["/FS"];
  if (fs_dict.is_string()) fs_dict = objects["obj:" + fs_dict.get<std::string>()]["value"];
  ASSERT_TRUE(fs_dict.is_object()) << attached[0];
  EXPECT_NE(fs_dict.dump().find("notes.txt"), std::string::npos) << fs_dict;
  const std::string stream = fs_dict["/EF"]["/F"].get<std::string>();
  const std::string number = stream.substr(0, stream.find(' '));
  EXPECT_EQ(run("qpdf --show-object=" + number + " --filtered-stream-data '" + file_.string() + "'"), bytes);
}

TEST_F(CommentsToolsWindow, TheReplaceToolOpensItsComposerOverTheTextItSelects) {
  ASSERT_TRUE(tool("comment.replace"));
  w_.drag(at(74, 708), at(300, 708));
  ASSERT_TRUE(w_.frames_until([&] { return node("Replacement text") != nullptr; }, 120));
  w_.frames_until([&] { return w_.window->ctx().focused().has_value(); }, 30);
  type("Swap these");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  ASSERT_TRUE(labelled("Replace text"));
  EXPECT_EQ(count("StrikeOut"), 1u);
}

TEST_F(CommentsToolsWindow, ADoubleClickFinishesAClickedOutFigure) {
  // Two clicks and a double click on the third point: three vertices, the
  // double click's second press adds none.
  struct Case {
    const char* tool;
    const char* subtype;
    double y;
    bool cloud;
  };
  const Case cases[] = {{"comment.polygon", "/Polygon", 550, false},
                        {"comment.polyline", "/PolyLine", 400, false},
                        {"comment.cloud", "/Polygon", 250, true}};
  std::size_t made = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(tool(c.tool));
    w_.click(at(100, c.y));
    w_.click(at(250, c.y));
    w_.click(at(175, c.y + 80), 2);
    ASSERT_TRUE(applied(++made)) << c.tool << ' ' << ::testing::PrintToString(subtypes());
    EXPECT_FALSE(view().comments.gesture.has_value()) << c.tool;
  }
  // One step each: one undo takes only the cloud away.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(applied(2));
  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  ASSERT_TRUE(applied(3));

  const auto objects = saved();
  for (const Case& c : cases) {
    bool found = false;
    for (const auto& a : of_subtype(objects, c.subtype)) {
      const bool cloud = a.value("/IT", "") == "/PolygonCloud";
      const auto& v = a["/Vertices"];
      if (cloud != c.cloud || !v.is_array() || v.size() < 2 || std::fabs(v[1].get<double>() - c.y) > 2.5) continue;
      found = true;
      ASSERT_EQ(v.size(), 6u) << c.tool << ' ' << v;
      const double want[] = {100, c.y, 250, c.y, 175, c.y + 80};
      for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(v[i].get<double>(), want[i], 1.5) << c.tool << ' ' << v;
    }
    EXPECT_TRUE(found) << c.tool;
  }
}

TEST_F(CommentsToolsWindow, ACaretClickedNearTextLandsOnTheCharactersEdge) {
  // The text starts at x 72 on the baseline 700, 24 points high.
  ASSERT_TRUE(w_.frames_until([&] { return view().cache.page_text.contains(0); }, 600));
  ASSERT_TRUE(tool("comment.caret"));
  // Just left of the first letter's middle: its left edge, not the click.
  w_.click(at(75, 705));
  ASSERT_TRUE(w_.frames_until([&] { return view().comments.composer.has_value(); }, 60));
  const auto& snapped = *view().comments.composer;
  EXPECT_NEAR(snapped.anchor.x, 72, 0.75);
  EXPECT_NEAR(snapped.anchor.y, 700, 5);
  const auto* kind = std::get_if<quarn_desktop::tools::comments::state::composer::InsertText>(&snapped.kind);
  ASSERT_NE(kind, nullptr);
  EXPECT_GT(kind->size, 8) << "a 24-point letter gives a caret larger than the default";
  EXPECT_LE(kind->size, 36);

  // Far from any text the caret stays where the click was, at the default size.
  w_.press_key(tk::Key::Escape);
  w_.click(at(300, 300));
  ASSERT_TRUE(w_.frames_until([&] { return view().comments.composer.has_value(); }, 60));
  EXPECT_NEAR(view().comments.composer->anchor.x, 300, 1);
  EXPECT_NEAR(view().comments.composer->anchor.y, 300, 1);
  EXPECT_EQ(std::get<quarn_desktop::tools::comments::state::composer::InsertText>(view().comments.composer->kind).size, 8);
  w_.press_key(tk::Key::Escape);

  // Posted at the edge, the saved caret straddles x 72.
  w_.click(at(75, 705));
  ASSERT_TRUE(w_.frames_until([&] { return node("Text to insert") != nullptr; }, 60));
  w_.frames_until([&] { return w_.window->ctx().focused().has_value(); }, 30);
  type("new ");
  w_.press_key(tk::Key::Enter, tk::Modifiers::CTRL());
  ASSERT_TRUE(applied(1)) << ::testing::PrintToString(subtypes());
  const auto carets = of_subtype(saved(), "/Caret");
  ASSERT_EQ(carets.size(), 1u);
  const auto& r = carets[0]["/Rect"];
  EXPECT_NEAR((r[0].get<double>() + r[2].get<double>()) / 2, 72, 1) << r;
}

TEST_F(CommentsToolsWindow, MakeDefaultGivesTheNextRectangleTheCommentsLook) {
  ASSERT_TRUE(tool("comment.square"));
  w_.drag(at(300, 300), at(400, 200));
  ASSERT_TRUE(applied(1));
  right_click(at(350, 250));
  ASSERT_TRUE(w_.frames_until([&] { return node("Colour") != nullptr; }, 60));
  w_.click(node("Colour")->bounds.center());
  ASSERT_TRUE(choose("Green"));
  ASSERT_TRUE(labelled("Change comment properties"));

  right_click(at(350, 250));
  ASSERT_TRUE(choose("Make Current Properties Default"));
  const quarn_desktop::prefs::Color green{0.18f, 0.62f, 0.36f};
  ASSERT_TRUE(w_.frames_until([&] { return square_colour() == green; }, 60));
  ASSERT_TRUE(w_.app->docs.notices.toast.has_value());
  EXPECT_EQ(w_.app->docs.notices.toast->text, "New rectangle comments will look like this one");

  // The next rectangle is drawn green; the first was red.
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(tool("comment.square"));
  w_.drag(at(100, 600), at(200, 500));
  ASSERT_TRUE(applied(2));
  const auto squares = of_subtype(saved(), "/Square");
  ASSERT_EQ(squares.size(), 2u);
  for (const auto& sq : squares) {
    const auto& c = sq["/C"];
    ASSERT_TRUE(c.is_array() && c.size() == 3) << sq;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(c[i].get<double>(), green[i], 0.01) << sq;
  }
}

}  // namespace QUARN_TEST_FILE
