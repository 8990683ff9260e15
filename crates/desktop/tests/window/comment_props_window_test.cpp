// The comment properties dialog in the real window: opened from the comment
// menu on a selection, it unlocks and recolours every selected comment in one
// undo step; a text box left without a border line loses its oval; the
// comments panel card makes a comment's look the default.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

// Three locked red rectangles side by side, an oval text box with a
// 2-point border, a sticky note and a cloud.
std::vector<std::uint8_t> review_file() {
  // PdfBuilder::add returns the object's number, which is spliced into the page's /Annots array as
  // "N 0 R". The order of these calls fixes the indexes the tests use: 0 to 2 are the rectangles,
  // 3 the text box, 4 the note and 5 the cloud. Adding one in between shifts every later index.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string annots;
  for (int i = 0; i < 3; ++i) {
    // Left edges at 100, 250 and 400, each box 100 wide, which leaves gaps of 50. The first one's
    // middle is (150, 550).
    const int x = 100 + i * 150;
    // /F 132 is 128 (Locked) plus 4 (Print), so unlocking has to clear the 128 bit alone and leave
    // 4.
    annots += std::to_string(b.add("<</Type /Annot /Subtype /Square /Rect [" + std::to_string(x) + " 500 " +
                                   std::to_string(x + 100) + " 600] /C [1 0 0] /F 132 /BS <</W 2>> /T (Ann)>>")) +
              " 0 R ";
  }
  annots += std::to_string(b.add("<</Type /Annot /Subtype /FreeText /Rect [100 200 300 300] /F 4 "
                                 "/DA (/Helv 12 Tf 0 0 0 rg) /Contents (Oval box) /BS <</W 2>> "
                                 "/RD [20 15 20 15] /TQBorderShape /Oval>>")) +
            " 0 R ";
  // The only comment with an /M entry, which the General tab test relies on. Its /Name /Comment is
  // the icon that the icon test changes and then gets back by undo.
  annots += std::to_string(b.add("<</Type /Annot /Subtype /Text /Rect [400 200 420 220] /F 4 /Name /Comment "
                                 "/Contents (A note) /C [1 1 0] /M (D:20240102030405)>>")) +
            " 0 R ";
  annots += std::to_string(b.add("<</Type /Annot /Subtype /Polygon /IT /PolygonCloud /Rect [400 50 500 150] /F 4 "
                                 "/Vertices [410 60 490 60 450 140] /C [0 0 1] /BE <</S /C /I 1>>>>")) +
            " 0 R";
  b.add_page("BT /F1 18 Tf 72 720 Td (Review) Tj ET", 612, 792, "/Annots [" + annots + "]");
  return b.build();
}

// Every test gets its own directory, file and running window. Edits are queued and applied over
// later frames, so a test acts through the helpers, waits with labelled() or frames_until(), and
// only then reads doc().
class CommentPropsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp here, but TearDown still runs. That is why it checks for an app and for
    // an empty dir_ before using them.
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    dir_ = ws::temp_dir("quarn-comment-props");
    ASSERT_FALSE(dir_.empty());
    const auto bytes = review_file();
    file_ = dir_ / "review.pdf";
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the app opens it.
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    // The app is shut down and its window released before the directory holding its open file is
    // removed.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(0); }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(view().doc); }
  // Turns a point of page 0 in PDF user space, where y grows upwards, into screen coordinates. It
  // reads the first page on screen and its current rectangle, so page 0 has to be that page, and a
  // result is stale once the layout changes.
  tk::Vec2 at(double x, double y) {
    const auto& shown = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    return quarn_desktop::canvas::xform::PageXform::of(shown.rect, page, shown.rotation).user_to_screen(page, x, y);
  }
  // Finds the first node with exactly this label and a visible area; nodes with empty bounds are
  // passed over because they have no centre to click. The pointer leads into the context's own
  // list, so use it before running another frame.
  const tk::AccessNode* node(std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive()) return &n;
    return nullptr;
  }
  bool shown(std::string_view label) {
    return w_.frames_until([&] { return node(label) != nullptr; }, 60);
  }
  // Waits up to 60 frames for the label, then clicks its centre. True means that the click was
  // sent, not that it had an effect; callers wait for the effect themselves.
  bool choose(std::string_view label) {
    if (!shown(label)) return false;
    w_.click(node(label)->bounds.center());
    return true;
  }
  // The move comes first so that the pointer is already over the target when pressed, and press
  // and release arrive in separate frames.
  void right_click(tk::Vec2 p) {
    w_.frame_with({tk::event::PointerMoved{p}});
    w_.frame_with({tk::event::PointerButton{p, tk::PointerButton::Secondary, true, {}}});
    w_.frame_with({tk::event::PointerButton{p, tk::PointerButton::Secondary, false, {}}});
  }
  // Waits until no edit is queued and the newest undo step has this name. A step of the same name
  // left by an earlier edit would satisfy it at once, so it shows a new step only where the label
  // was different before.
  bool labelled(std::string_view label) {
    return w_.frames_until(
        [&] { return !view().requests.edit_waiting() && doc().undo_label() == std::optional<std::string>(label); },
        600);
  }
  bool dialog_open() { return w_.app->dialog_state.dialog.has_value(); }
  // Saves with Ctrl+S, waits for the modified mark to clear, and returns the file's objects as
  // qpdf reads them. On unreadable output it returns an empty object, so the callers' loops find
  // nothing and their counts or flags fail.
  nlohmann::json saved() {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    EXPECT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
    // qpdf exits with 0 only without errors and warnings, so a mere warning about the saved file
    // fails here too.
    EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
    // The last argument turns exceptions off: bad JSON gives a discarded value, which is tested
    // below.
    auto json = nlohmann::json::parse(
        quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file_.string() + "'"), nullptr, false);
    return json.is_discarded() || !json.contains("qpdf") ? nlohmann::json::object() : json["qpdf"][1];
  }

  fs::path dir_;
  fs::path file_;
  ws::AppWindow w_;
};

TEST_F(CommentPropsWindow, UnlockingAndRecolouringThreeSelectedCommentsIsOneStep) {
  right_click(at(150, 550));
  // The three rectangles are selected when the menu's Properties… is chosen.
  view().comments.selected = std::pair<std::size_t, std::size_t>{0, 0};
  // The pairs are page and comment index. One comment is the main selection and two are in this
  // list, which makes the 3 that the dialog announces.
  view().comments.also_selected = {{0, 1}, {0, 2}};
  ASSERT_TRUE(choose("Properties…"));
  ASSERT_TRUE(w_.frames_until([&] { return dialog_open(); }, 60));
  ASSERT_TRUE(shown("Changes here apply to all 3 selected comments"));
  // All three comments start locked, so a single click clears the box. The unlocking has to go
  // with the recolouring, since a new colour alone is refused for a locked comment.
  ASSERT_TRUE(choose("Locked"));
  w_.frame();
  ASSERT_TRUE(choose("Green"));
  ASSERT_TRUE(choose("OK"));
  ASSERT_TRUE(labelled("Change comment properties"));
  EXPECT_FALSE(dialog_open());
  for (std::size_t i = 0; i < 3; ++i) {
    const auto props = doc().comment_props(0, i);
    ASSERT_TRUE(props);
    EXPECT_FALSE(props->locked) << i;
  }

  // Saved: every rectangle green and unlocked.
  std::size_t squares = 0;
  const nlohmann::json objects = saved();
  for (const auto& [key, obj] : objects.items()) {
    // Stream objects have no "value", and value() with a default throws on anything but an object,
    // so both are ruled out before the subtype is compared. Names keep their slash in qpdf's JSON.
    if (!obj.contains("value") || !obj["value"].is_object() || obj["value"].value("/Subtype", "") != "/Square") continue;
    const auto& v = obj["value"];
    ++squares;
    ASSERT_TRUE(v["/C"].is_array() && v["/C"].size() == 3) << v;
    EXPECT_NEAR(v["/C"][0].get<double>(), 0.18, 0.01) << v;
    EXPECT_NEAR(v["/C"][1].get<double>(), 0.62, 0.01) << v;
    EXPECT_NEAR(v["/C"][2].get<double>(), 0.36, 0.01) << v;
    // Only the Locked bit is tested: 132 & 128 is 128 before the change, while a remaining 4 gives
    // 0.
    EXPECT_EQ(v.value("/F", 0) & 128, 0) << v;
  }
  EXPECT_EQ(squares, 3u);

  // One undo takes all of it back: red and locked again.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  // Undo also takes some frames. The wait watches the last rectangle only; the loop below then
  // checks that the same undo reached the other two.
  ASSERT_TRUE(w_.frames_until([&] { return doc().comment_props(0, 2) && doc().comment_props(0, 2)->locked; }, 600));
  for (std::size_t i = 0; i < 3; ++i) {
    const auto props = doc().comment_props(0, i);
    ASSERT_TRUE(props && props->color);
    EXPECT_TRUE(props->locked) << i;
    EXPECT_NEAR((*props->color)[0], 1.0, 0.01) << i;
  }
}

TEST_F(CommentPropsWindow, ARecolourOfAStillLockedCommentIsRefusedAloud) {
  w_.app->parts().comments().open_props(0, 1);
  ASSERT_TRUE(choose("Green"));
  ASSERT_TRUE(choose("OK"));
  // The dialog closes even though the edit is refused, so the toast is what tells the user.
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_open(); }, 60));
  w_.frame();
  ASSERT_TRUE(w_.app->docs.notices.toast.has_value());
  EXPECT_NE(w_.app->docs.notices.toast->text.find("Change comment properties failed"), std::string::npos)
      << w_.app->docs.notices.toast->text;
  const auto props = doc().comment_props(0, 1);
  ASSERT_TRUE(props && props->color);
  // The green component tells the two outcomes apart: 0 in the file's red, about 0.62 had the
  // recolour gone through.
  EXPECT_NEAR((*props->color)[1], 0.0, 0.01);
  EXPECT_TRUE(props->locked);
}

TEST_F(CommentPropsWindow, AThicknessOfZeroTurnsAnOvalTextBoxIntoARectangle) {
  const auto before = doc().comment_props(0, 3);
  ASSERT_TRUE(before && before->border_shape);
  ASSERT_EQ(*before->border_shape, quarn_annot::types::BorderShape::Oval);
  // A text box that is not selected opens alone.
  view().comments.selected = std::pair<std::size_t, std::size_t>{0, 0};
  w_.app->parts().comments().open_props(0, 3);
  ASSERT_TRUE(shown("Border shape"));
  // If the selected rectangle were counted with the opened text box, the heading would say 2.
  // node() is enough for this absence because "Border shape" has already been drawn.
  EXPECT_FALSE(node("Changes here apply to all 2 selected comments"));
  const tk::AccessNode* slider = nullptr;
  ASSERT_TRUE(w_.frames_until([&] {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Thickness" && n.numeric_value && n.bounds.is_positive()) slider = &n;
    return slider != nullptr;
  }, 60));
  // Copied by value, since the drag runs frames and the node may not outlive them.
  const tk::Rect track = slider->bounds;
  // Ends 40 pixels left of the track's start, so the value stops at its minimum however wide the
  // slider is; "0 pt" confirms it.
  w_.drag(track.center(), {track.min.x - 40.0f, track.center().y});
  ASSERT_TRUE(shown("0 pt"));
  ws::save_png(w_.window->read_pixels(), "comment_props_text_box.png");
  ASSERT_TRUE(choose("OK"));
  w_.frame();
  const std::string toast = w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string();
  ASSERT_TRUE(labelled("Change comment properties")) << toast;
  const auto after = doc().comment_props(0, 3);
  ASSERT_TRUE(after && after->border_shape && after->width);
  EXPECT_EQ(*after->border_shape, quarn_annot::types::BorderShape::Rectangle);
  EXPECT_EQ(*after->width, 0.0);
}

// The heading names the comment's PDF kind as the comments panel labels
// its subtype, whatever its intent: a cloud is a polygon here.
TEST_F(CommentPropsWindow, TheHeadingNamesTheSubtype) {
  w_.app->parts().comments().open_props(0, 3);
  EXPECT_TRUE(shown("Text box Properties"));
  // The first dialog has to be gone before the next is opened, or the second heading could be
  // looked for in the old one.
  ASSERT_TRUE(choose("Cancel"));
  ASSERT_TRUE(w_.frames_until([&] { return !dialog_open(); }, 60));
  w_.app->parts().comments().open_props(0, 5);
  EXPECT_TRUE(shown("Polygon Properties"));
  EXPECT_FALSE(node("Cloud Properties"));
}

TEST_F(CommentPropsWindow, TheCardMakesTheCommentsLookTheDefault) {
  ASSERT_TRUE(w_.app->execute("comment.list"));
  view().comments.selected = std::pair<std::size_t, std::size_t>{0, 1};
  ASSERT_TRUE(choose("More"));
  ASSERT_TRUE(choose("Make Current Properties Default"));
  const auto rect = static_cast<std::size_t>(quarn_desktop::state::comments::CommentTool::Rectangle);
  const quarn_desktop::prefs::Color red{1, 0, 0};
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->prefs.comment_styles[rect].color == red; }, 60));
  ASSERT_TRUE(w_.app->docs.notices.toast.has_value());
  EXPECT_EQ(w_.app->docs.notices.toast->text, "New rectangle comments will look like this one");
  // The 2 comes from the rectangle's /BS /W entry, so the border width is taken over along with
  // the colour.
  EXPECT_FLOAT_EQ(w_.app->prefs.comment_styles[rect].width, 2.0f);
}

TEST_F(CommentPropsWindow, AStandardAndADynamicStampArePlacedFromThePalette) {
  ASSERT_TRUE(w_.app->execute("comment.stamp"));
  ASSERT_TRUE(choose("DRAFT"));
  // The palette's click only arms the tool; the page is clicked once the stamp is really the
  // current tool. The palette says "DRAFT" while the tool holds the name "Draft".
  ASSERT_TRUE(w_.frames_until(
      [&] { return w_.app->tools.quick_tool == quarn_desktop::state::QuickTool(quarn_desktop::state::tool::Stamp{"Draft"}); },
      60));
  auto stamps = [&] {
    std::size_t n = 0;
    for (const auto& a : doc().info().annotations) n += a.subtype == "Stamp";
    return n;
  };
  w_.click(at(300, 420));
  ASSERT_TRUE(w_.frames_until([&] { return stamps() == 1; }, 600));
  ASSERT_TRUE(choose("RECEIVED"));
  ASSERT_TRUE(w_.frames_until(
      [&] {
        return w_.app->tools.quick_tool ==
               quarn_desktop::state::QuickTool(quarn_desktop::state::tool::Stamp{"TQDynReceived"});
      },
      60));
  w_.click(at(450, 360));
  ASSERT_TRUE(w_.frames_until([&] { return stamps() == 2; }, 600));

  const nlohmann::json objects = saved();
  bool draft = false, received = false;
  for (const auto& [key, obj] : objects.items()) {
    if (!obj.contains("value") || !obj["value"].is_object() || obj["value"].value("/Subtype", "") != "/Stamp") continue;
    const auto& v = obj["value"];
    const auto& r = v["/Rect"];
    ASSERT_TRUE(r.is_array() && r.size() == 4) << v;
    // A stamp is centred on the click, so the middle of its /Rect is compared with the clicked
    // point, whatever the stamp's size.
    const double cx = (r[0].get<double>() + r[2].get<double>()) / 2, cy = (r[1].get<double>() + r[3].get<double>()) / 2;
    if (v.value("/Name", "") == "/Draft") {
      draft = true;
      EXPECT_NEAR(cx, 300, 2.5) << v;
      EXPECT_NEAR(cy, 420, 2.5) << v;
      ASSERT_TRUE(v["/C"].is_array()) << v;
      EXPECT_NEAR(v["/C"][2].get<double>(), 0.7, 0.01) << v;
    } else if (v.value("/Name", "") == "/TQDynReceived") {
      received = true;
      EXPECT_NEAR(cx, 450, 2.5) << v;
      EXPECT_NEAR(cy, 360, 2.5) << v;
      EXPECT_NE(v.value("/TQByLine", "").find("By"), std::string::npos) << v;
    }
  }
  // The checks in the loop run only for stamps that are found, so these flags catch one that is
  // missing or saved under another name.
  EXPECT_TRUE(draft);
  EXPECT_TRUE(received);
}

}  // namespace

// The General tab shows the comment's modification date as its text; a
// comment that carries none shows an empty line, not a stand-in mark.
TEST_F(CommentPropsWindow, TheGeneralTabShowsTheDateOrNothing) {
  struct Case {
    std::size_t index;
    std::string modified;
  };
  // Comment 0 has no /M; comment 4 has D:20240102030405, shown to the minute as "2024-01-02
  // 03:04".
  for (const Case& c : {Case{0, ""}, Case{4, "2024-01-02 03:04"}}) {
    w_.app->parts().comments().open_props(0, c.index);
    ASSERT_TRUE(choose("General")) << c.index;
    ASSERT_TRUE(shown("Modified")) << c.index;
    ASSERT_TRUE(shown("Author")) << c.index;
    ASSERT_TRUE(shown("Subject")) << c.index;
    const tk::AccessNode* label = node("Modified");
    // What the row shows to the right of its label, within the dialog.
    std::string beside;
    // Joins the labels of all nodes that start within 100 pixels right of the label and whose
    // middle lies in its height. Any extra text in the row therefore breaks the comparison, and an
    // empty value gives "".
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.bounds.is_positive() && n.bounds.min.x >= label->bounds.max.x &&
          n.bounds.min.x < label->bounds.max.x + 100.0f &&
          n.bounds.center().y >= label->bounds.min.y && n.bounds.center().y <= label->bounds.max.y)
        beside += n.label;
    EXPECT_EQ(beside, c.modified) << c.index;
    EXPECT_FALSE(node("\u2014")) << c.index;
    ASSERT_TRUE(choose("Cancel"));
    ASSERT_TRUE(w_.frames_until([&] { return !dialog_open(); }, 60));
  }
}

// A note's icon is picked in the dialog and saved as its /Name, in one step
// that Undo takes back.
TEST_F(CommentPropsWindow, ANotesIconIsChosenInTheDialog) {
  ASSERT_TRUE(doc().comment_props(0, 4) && doc().comment_props(0, 4)->icon);
  w_.app->parts().comments().open_props(0, 4);
  ASSERT_TRUE(shown("Icon"));
  // The icon row shows the note's present icon, "Comment"; clicking it brings up the choices from
  // which Key is taken.
  ASSERT_TRUE(choose("Comment"));
  ASSERT_TRUE(choose("Key"));
  ASSERT_TRUE(choose("OK"));
  ASSERT_TRUE(labelled("Change comment properties"));
  EXPECT_EQ(doc().comment_props(0, 4)->icon, quarn_annot::types::NoteIcon::Key);
  bool keyed = false;
  // Held: the items of a temporary would outlive it.
  const auto all = saved();
  // The file has a single /Text comment, so the flag, overwritten at each match, holds that note's
  // result.
  for (const auto& [key, obj] : all.items())
    if (obj.contains("value") && obj["value"].is_object() && obj["value"].value("/Subtype", "") == "/Text")
      keyed = obj["value"].value("/Name", "") == "/Key";
  EXPECT_TRUE(keyed);
  // The undo comes after the save, so the step has to remain undoable once the file is written.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until(
      [&] { return doc().comment_props(0, 4)->icon == quarn_annot::types::NoteIcon::Comment; }, 600));
}

}  // namespace QUARN_TEST_FILE
