// The image tool of Edit mode in a real window: the pointer drags the frame
// handles, turns the image and crops it, the image menu copies it, Ctrl+V
// pastes a picture from the system clipboard, and the Edit panel turns,
// crops and replaces an added picture. Each gesture is one undo step, and
// the saved file is read back with the public tools.

#include <gtest/gtest.h>
#include "weft_ui/tk/text_edit.hpp"
#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "quarn_desktop/shortcuts/shortcuts.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/page_layer/page_layer.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/content_ui/image_panel.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace ws = window_support;
namespace tk = weft_ui::tk;
namespace canvas = quarn_desktop::canvas;

namespace {

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

class EditingImage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-image");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "image.pdf";
  }
  // Opens corpus file 003 (one 300 × 200 picture on an A4 page) in Edit mode.
  void open_picture() {
    const auto source = ws::corpus_file("003");
    if (!source) GTEST_SKIP() << "corpus file 003 is not here";
    std::filesystem::copy_file(*source, file_);
    // The corpus is read-only; the copy is the user's own file.
    std::filesystem::permissions(file_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    start();
    ASSERT_EQ(images().size(), 1u);
  }
  // Opens an empty page, 612 × 792 unless told, in Edit mode; `annot`, when
  // given, is the dictionary of an annotation on it.
  void open_letter(double width = 612, double height = 792, const std::string& annot = {}) {
    quarn_testkit::PdfBuilder builder;
    builder.add_page("", width, height,
                     annot.empty() ? std::string() : "/Annots [" + std::to_string(builder.add(annot)) + " 0 R]");
    const auto bytes = builder.build();
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    start();
  }
  void start() {
    w_ = ws::open_app(dir_, {file_.string()}, {});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    w_.app->tools.quick_tool = quarn_desktop::state::tool::EditText{};
    settle(3);
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  canvas::DocView& view() { return w_.app->view_state.views[0]; }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(view().doc); }
  std::vector<canvas::PageImage> images() {
    auto listed = doc().page_images(0);
    return listed ? *listed : std::vector<canvas::PageImage>{};
  }
  canvas::xform::PageXform xf() {
    for (const auto& shown : view().pages_on_screen)
      if (shown.page == 0)
        return canvas::xform::PageXform::of(shown.rect, doc().info().pages[0], shown.rotation);
    ADD_FAILURE() << "page 1 is not on screen";
    return {};
  }
  tk::Rect image_rect() { return canvas::image_screen_rect(images().at(0), xf(), doc().info(), 0); }
  float zoom() { return xf().screen.width() / doc().info().pages[0].size[0]; }

  // Frames until the queued edit is applied; the undo label then.
  std::string applied() {
    w_.frames_until([&] { return !view().requests.edit_waiting(); }, 120);
    w_.frames_until([] { return false; }, 2);
    return doc().undo_label().value_or("");
  }
  void settle(int frames = 6) {
    w_.frames_until([] { return false; }, frames);
  }

  void select_image() {
    w_.click(image_rect().center());
    settle();
    ASSERT_TRUE(view().requests.image_selection);
    EXPECT_EQ(*view().requests.image_selection, (canvas::ImageSelection{0, 0, false}));
  }

  const tk::AccessNode* node(tk::Role role, const std::string& label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  // A secondary click on the image opens its menu; the entry is clicked.
  void menu_entry(tk::Role role, const std::string& label) {
    const tk::Vec2 at = image_rect().center();
    w_.frame_with({tk::event::PointerMoved{at}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
    ASSERT_TRUE(w_.frames_until([&] { return node(role, label) != nullptr; }, 60)) << label;
    w_.click(node(role, label)->bounds.center());
    settle();
  }
  // A button drawn over the page (the window may have others of that name).
  const tk::AccessNode* on_page_button(const std::string& label) {
    const tk::Rect page = xf().screen;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && n.label == label && page.contains(n.bounds.center())) return &n;
    return nullptr;
  }
  void press_pill(const std::string& label) {
    ASSERT_TRUE(w_.frames_until([&] { return on_page_button(label) != nullptr; }, 30)) << label;
    w_.click(on_page_button(label)->bounds.center());
    settle();
  }
  // ✓ of the box being typed. With the Add text tool the tool gives way to
  // Select, and is taken up again for the next box.
  void finish_box() {
    const bool adding = std::holds_alternative<quarn_desktop::state::tool::AddText>(w_.app->tools.quick_tool);
    press_pill("Done adding text");
    if (!adding) return;
    EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool))
        << "the tool stays Add text after \u2713";
    w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
    settle(2);
  }
  // Where a page point (x from the left, y from the top) is on screen.
  tk::Vec2 on_page(double x, double y) {
    const tk::Rect page = xf().screen;
    return {page.min.x + static_cast<float>(x) * zoom(), page.min.y + static_cast<float>(y) * zoom()};
  }
  void type(const std::string& text) {
    ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 60));
    w_.frame_with({tk::event::Text{text}});
    settle(2);
  }
  std::string toast() {
    return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string();
  }
  // A button of the side panels (not one on the page) with this label.
  const tk::AccessNode* panel_button(std::string_view label) {
    const tk::Rect page = xf().screen;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && n.label == label && !page.contains(n.bounds.center())) return &n;
    return nullptr;
  }
  // The letter open in Edit mode with a new text box begun at (100, 100),
  // where the format panel shows beside it.
  void begin_text_box_in_edit_mode() {
    ASSERT_NO_FATAL_FAILURE(open_letter(595, 842));
    w_.app->switch_mode(quarn_desktop::state::Mode::Edit);
    w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
    settle(2);
    w_.click(on_page(100, 100));
    settle();
    ASSERT_TRUE(view().content.draft);
  }

  std::filesystem::path dir_;
  std::filesystem::path file_;
  ws::AppWindow w_;
};

TEST_F(EditingImage, TheRightHandleWidensTheImageInOneStepAndTheFileShowsIt) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  select_image();
  const tk::Rect r = image_rect();
  const auto before = images()[0].bbox;
  const std::uint64_t changes = doc().changes();
  w_.drag({r.max.x, r.center().y}, {r.max.x + 50, r.center().y});
  EXPECT_EQ(applied(), "Move image");
  EXPECT_EQ(doc().changes(), changes + 1);
  const auto after = images()[0].bbox;
  EXPECT_NEAR(after.x1 - after.x0, before.x1 - before.x0 + 50 / zoom(), 0.5);
  EXPECT_NEAR(after.x0, before.x0, 0.5);
  EXPECT_NEAR(after.y1 - after.y0, before.y1 - before.y0, 0.5);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "editing_image_widened.png"));

  // A move that comes back to where it started queues nothing.
  const tk::Vec2 c = image_rect().center();
  w_.frame_with({tk::event::PointerMoved{c}});
  w_.frame_with({tk::event::PointerButton{c, tk::PointerButton::Primary, true, {}}});
  w_.frame_with({tk::event::PointerMoved{c + tk::Vec2{30, 10}}});
  w_.frame_with({tk::event::PointerMoved{c + tk::Vec2{30, 10}}});
  w_.frame_with({tk::event::PointerMoved{c}});
  w_.frame_with({tk::event::PointerButton{c, tk::PointerButton::Primary, false, {}}});
  settle();
  EXPECT_EQ(doc().changes(), changes + 1);
  EXPECT_TRUE(view().requests.image_selection) << "the image stays selected";

  // Saved: the same one image, drawn in its new box.
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  if (!ws::have_tool("pdfimages") || !ws::have_tool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  const std::string listed = run("pdfimages -list '" + file_.string() + "'");
  EXPECT_NE(listed.find("   300   200  rgb"), std::string::npos) << listed;
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 3) << listed;
  const auto out = dir_ / "page";
  run("pdftoppm -r 72 -gray -singlefile '" + file_.string() + "' '" + out.string() + "'");
  std::ifstream pgm(out.string() + ".pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  pgm >> magic >> width >> height >> depth;
  pgm.get();
  std::vector<unsigned char> px(static_cast<std::size_t>(width) * height);
  pgm.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  ASSERT_EQ(magic, "P5");
  const double page_h = doc().info().pages[0].bbox[3];
  auto at = [&](double x, double y) {
    return px[static_cast<std::size_t>(std::lround(page_h - y)) * width +
              static_cast<std::size_t>(std::lround(x))];
  };
  const double mid = (after.y0 + after.y1) / 2;
  // Ink just inside the new right edge, where the old image ended earlier;
  // white just outside it.
  EXPECT_LT(std::min({at(after.x1 - 3, mid), at(after.x1 - 6, mid + 5), at(after.x1 - 9, mid - 5)}), 250);
  EXPECT_EQ(at(after.x1 + 4, mid), 255);
}

// Each handle is a drag widget 18 points square round it: a press in its
// corner, farther than 8 points from the handle, still drags that handle.
TEST_F(EditingImage, AHandleIsDraggedFromAnywhereInItsSquare) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  select_image();
  const tk::Rect r = image_rect();
  const auto before = images()[0].bbox;
  const tk::Vec2 from{r.max.x + 7, r.center().y + 7};
  w_.drag(from, from + tk::Vec2{50, 0});
  EXPECT_EQ(applied(), "Move image");
  const auto after = images()[0].bbox;
  EXPECT_NEAR(after.x1 - after.x0, before.x1 - before.x0 + 50 / zoom(), 0.5);
  EXPECT_NEAR(after.x0, before.x0, 0.5);
  EXPECT_NEAR(after.y1 - after.y0, before.y1 - before.y0, 0.5);
}

// A handle's square takes only drags: a click on it is the page's click.
// Outside the image and farther than 8 points from the handle no image is
// hit and the selection goes; near the handle the click names the selected
// image, which stays selected.
TEST_F(EditingImage, AClickOnAHandleIsThePagesClick) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  const struct {
    tk::Vec2 offset;  // from the right edge's middle
    bool kept;
  } cases[] = {{{7, 7}, false}, {{4, 0}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    select_image();
    const tk::Rect r = image_rect();
    const tk::Vec2 at = tk::Vec2{r.max.x, r.center().y} + c.offset;
    ASSERT_FALSE(r.contains(at));
    w_.click(at);
    settle();
    EXPECT_EQ(view().requests.image_selection.has_value(), c.kept);
    EXPECT_FALSE(view().requests.edit_waiting()) << "a click changes no image";
    // Apart from the click, so the next press is not the second of a
    // double click.
    w_.frames_until([] { return false; }, 30);
  }
}

TEST_F(EditingImage, ShiftTurnsInStepsOfFifteenDegrees) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  select_image();
  const tk::Rect r = image_rect();
  const tk::Vec2 pivot = r.center();
  const tk::Vec2 handle{r.center().x, r.min.y - 22};
  const double a = 22.0 * M_PI / 180.0;
  const tk::Vec2 d = handle - pivot;
  const tk::Vec2 to{static_cast<float>(pivot.x + d.x * std::cos(a) - d.y * std::sin(a)),
                    static_cast<float>(pivot.y + d.x * std::sin(a) + d.y * std::cos(a))};
  w_.drag(handle, to, tk::Modifiers{.shift = true});
  EXPECT_EQ(applied(), "Rotate image");
  const auto m = images()[0].matrix;  // a copy: the list is a temporary
  EXPECT_NEAR(std::atan2(m.b, m.a) * 180.0 / M_PI, -15.0, 0.01) << "clockwise on screen";
}

// With a picture and a comment both selected, a right click on the picture
// opens the picture's menu, not the comment's; and the pointer on the
// selected picture keeps that menu without the image tool's request.
TEST_F(EditingImage, ARightClickOnTheSelectedPictureOpensItsMenuAheadOfAComments) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  select_image();
  view().comments.selected = std::pair<std::size_t, std::size_t>{0, 0};
  const tk::Vec2 at = image_rect().center();
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Button, "Crop") != nullptr; }, 60));
  ASSERT_TRUE(view().comments.selected);  // the comment stayed selected all along
  // Without the tool's request, the pointer on the picture (beside the
  // menu, which opens at the click) keeps the picture's menu.
  w_.window->ctx().memory().remove(tk::Id::from("image-menu"));
  w_.frame_with({tk::event::PointerMoved{at - tk::Vec2{12, 12}}});
  settle(3);
  EXPECT_NE(node(tk::Role::Button, "Crop"), nullptr);
}

// A secondary click with the edit tool picks the image it lands on before
// the pages are drawn: the topmost of two that overlap, nothing beside them;
// on the crop frame of the image being cropped it keeps that crop.
TEST_F(EditingImage, ASecondaryClickPicksTheTopmostImageAndKeepsACropUnderWay) {
  quarn_testkit::PdfBuilder b;
  const std::uint32_t image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      std::string(12, '\x80'));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  // The second image overlaps the first's top-right corner: x 120..150,
  // y 250..280.
  b.add_page("q 100 0 0 80 50 200 cm /Im1 Do Q q 100 0 0 80 120 250 cm /Im1 Do Q\n", 300, 400);
  const auto bytes = b.build();
  std::ofstream(file_, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(images().size(), 2u);
  // A point of the page's user space on the screen.
  auto user = [&](double x, double y) { return xf().user_to_screen(doc().info().pages[0], x, y); };
  auto secondary_click = [&](tk::Vec2 at) {
    w_.frame_with({tk::event::PointerMoved{at}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
    settle();
  };
  // The menu a click opened is closed before the next click.
  auto close_menu = [&] {
    w_.window->ctx().close_all_popups();
    settle();
  };
  struct Case {
    const char* what;
    double x, y;
    std::optional<canvas::ImageSelection> picked;
  };
  const Case cases[] = {
      {"on both: the one drawn last", 135, 265, canvas::ImageSelection{0, 1, false}},
      {"on the first alone", 70, 210, canvas::ImageSelection{0, 0, false}},
      {"beside both", 260, 360, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    secondary_click(user(c.x, c.y));
    EXPECT_EQ(view().requests.image_selection, c.picked);
    close_menu();
  }

  // While the first is cropped, a secondary click inside its crop frame,
  // where the second lies over it, leaves the crop as it is.
  select_image();
  menu_entry(tk::Role::Button, "Crop");
  ASSERT_TRUE(view().requests.image_selection && view().requests.image_selection->editing);
  secondary_click(user(135, 265));
  EXPECT_EQ(view().requests.image_selection, (canvas::ImageSelection{0, 0, true}));
}

// While an added text box is dragged the page shows it cut from its old
// place and drawn where the pointer takes it, from the page without it and
// the box alone; once let go it stays there until the page shows it.
// A picture dragged away leaves nothing of itself at its old place, even
// where its edges fall between device pixels: the page's rendering blends
// the picture into the pixels it partly covers, and none of those shows
// round the hole.
TEST_F(EditingImage, ADraggedPictureLeavesNoEdgeOfItselfBehind) {
  quarn_testkit::PdfBuilder builder;
  const std::uint32_t black =
      builder.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                         std::string(4, '\0'));
  builder.add_resources_entry("/XObject << /Im0 " + std::to_string(black) + " 0 R >>");
  builder.add_page("q 200.37 0 0 100.41 100.37 500.29 cm /Im0 Do Q\n");
  const auto bytes = builder.build();
  std::ofstream(file_, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  start();
  ASSERT_EQ(images().size(), 1u);
  select_image();
  const tk::Rect r = image_rect();
  // Device pixels of the window image; the window's points times the scale.
  auto shade = [&](const tk::ColorImage& img, float x, float y) {
    const double sx = double(img.width) / w_.options.width, sy = double(img.height) / w_.options.height;
    const auto& p = img.pixels[std::size_t(y * sy) * img.width + std::size_t(x * sx)];
    return (p.r + p.g + p.b) / 3;
  };
  const tk::ColorImage shown = w_.window->read_pixels();
  ASSERT_LT(shade(shown, r.center().x, r.center().y), 60) << "the picture is on the page";
  const float ppp = static_cast<float>(shown.width) / w_.options.width;
  // The device pixels the picture's edges cross, one per edge, sampled at
  // their centres (in points).
  auto straddled = [&](float edge) { return (std::floor(edge * ppp) + 0.5f) / ppp; };
  const tk::Vec2 from = r.center();
  const tk::Vec2 by{r.width() + 60.0f, r.height() + 60.0f};
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + by * (static_cast<float>(i) / 8)}});
  ASSERT_TRUE(w_.frames_until(
      [&] {
        w_.frame_with({tk::event::PointerMoved{from + by}});
        return shade(w_.window->read_pixels(), from.x + by.x, from.y + by.y) < 60;
      },
      300))
      << "the picture follows the drag";
  const tk::ColorImage held = w_.window->read_pixels();
  EXPECT_TRUE(ws::save_png(held, "editing_image_hole_edges.png"));
  for (float t : {0.25f, 0.5f, 0.75f}) {
    const float y = r.min.y + r.height() * t, x = r.min.x + r.width() * t;
    EXPECT_GT(shade(held, straddled(r.min.x), y), 245) << "left edge at " << t;
    EXPECT_GT(shade(held, straddled(r.max.x), y), 245) << "right edge at " << t;
    EXPECT_GT(shade(held, x, straddled(r.min.y)), 245) << "top edge at " << t;
    EXPECT_GT(shade(held, x, straddled(r.max.y)), 245) << "bottom edge at " << t;
  }
  w_.frame_with({tk::event::PointerButton{from + by, tk::PointerButton::Primary, false, {}}});
  EXPECT_EQ(applied(), "Move image");
}

TEST_F(EditingImage, ADraggedTextBoxIsDrawnWhereItGoesAndNotWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(open_letter());
  quarn_edit::added::types::AddedText box;
  box.text = "HHHHHH";
  box.size = 30;
  box.rect = {100, 600, 300, 640};
  ASSERT_TRUE(w_.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  view().content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  settle(10);
  // Dark pixels of the page in a box of page points (from the top left).
  auto dark_in = [&](const tk::ColorImage& img, double x0, double y0, double x1, double y1) {
    const tk::Vec2 a = on_page(x0, y0), b = on_page(x1, y1);
    const double sx = double(img.width) / w_.options.width, sy = double(img.height) / w_.options.height;
    std::uint64_t dark = 0;
    for (int y = int(a.y * sy); y < int(b.y * sy); ++y)
      for (int x = int(a.x * sx); x < int(b.x * sx); ++x) {
        const auto& p = img.pixels[std::size_t(y) * img.width + std::size_t(x)];
        dark += (p.r + p.g + p.b) < 3 * 100;
      }
    return dark;
  };
  // The box on the page: 792 − 640 = 152 from the top.
  ASSERT_TRUE(w_.frames_until([&] { return dark_in(w_.window->read_pixels(), 100, 152, 300, 192) > 50; }, 300))
      << "the box is drawn on the page";
  const tk::Vec2 from = on_page(200, 172);
  const tk::Vec2 by{0, 250 * zoom()};
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + by * (static_cast<float>(i) / 8)}});
  ASSERT_TRUE(w_.frames_until(
      [&] {
        w_.frame_with({tk::event::PointerMoved{from + by}});
        const tk::ColorImage img = w_.window->read_pixels();
        return dark_in(img, 100, 402, 300, 442) > 50 && dark_in(img, 100, 152, 300, 192) == 0;
      },
      300))
      << "while dragged the box shows 250 points lower and not at its old place";
  w_.frame_with({tk::event::PointerButton{from + by, tk::PointerButton::Primary, false, {}}});
  EXPECT_EQ(applied(), "Edit content");
  settle(10);
  const tk::ColorImage after = w_.window->read_pixels();
  EXPECT_GT(dark_in(after, 100, 402, 300, 442), 50u) << "the moved box shows where it was let go";
  EXPECT_EQ(dark_in(after, 100, 152, 300, 192), 0u) << "and not at its old place";
}

TEST_F(EditingImage, CropDoneWithoutChangeOrEscapeQueuesNothingAndResetRemovesTheCrop) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  select_image();
  const std::uint64_t changes = doc().changes();
  menu_entry(tk::Role::Button, "Crop");
  ASSERT_TRUE(view().requests.image_selection && view().requests.image_selection->editing);
  press_pill("Done");
  EXPECT_FALSE(view().requests.image_selection->editing);
  menu_entry(tk::Role::Button, "Crop");
  // Enter or Escape in a rail field is the field's key: the crop stays.
  for (const char* label : {"Zoom", "Current page"})
    for (const tk::Key key : {tk::Key::Escape, tk::Key::Enter}) {
      SCOPED_TRACE(label);
      const auto field = std::find_if(w_.window->ctx().access().nodes().begin(), w_.window->ctx().access().nodes().end(),
                                      [&](const tk::AccessNode& n) { return n.label == label; });
      ASSERT_NE(field, w_.window->ctx().access().nodes().end());
      w_.click(field->bounds.center());
      settle();
      ASSERT_TRUE(w_.window->ctx().wants_keyboard_input());
      w_.press_key(key);
      settle();
      EXPECT_TRUE(view().requests.image_selection && view().requests.image_selection->editing);
      if (w_.window->ctx().wants_keyboard_input()) w_.press_key(tk::Key::Escape), settle();
    }
  EXPECT_EQ(doc().changes(), changes);
  w_.press_key(tk::Key::Escape);
  settle();
  EXPECT_FALSE(view().requests.image_selection && view().requests.image_selection->editing);
  EXPECT_EQ(doc().changes(), changes);

  // The left side dragged in, then Done: one crop.
  select_image();
  menu_entry(tk::Role::Button, "Crop");
  const tk::Rect r = image_rect();
  w_.drag({r.min.x, r.center().y}, {r.min.x + 60, r.center().y});
  press_pill("Done");
  EXPECT_EQ(applied(), "Crop image");
  EXPECT_EQ(doc().changes(), changes + 1);
  EXPECT_TRUE(images()[0].has_editor_crop());
  ASSERT_TRUE(images()[0].visible);
  EXPECT_NEAR(images()[0].visible->x0 - images()[0].bbox.x0, 60 / zoom(), 1.0);

  select_image();
  menu_entry(tk::Role::Button, "Crop");
  press_pill("Remove Crop");
  press_pill("Done");
  EXPECT_EQ(applied(), "Remove crop");
  EXPECT_FALSE(images()[0].has_editor_crop());
}

TEST_F(EditingImage, CopyPutsThePixelsOnTheSystemClipboard) {
  if (!ws::have_tool("xclip")) GTEST_SKIP() << "xclip missing";
  ASSERT_NO_FATAL_FAILURE(open_picture());
  select_image();
  menu_entry(tk::Role::MenuItem, "Copy Image");
  EXPECT_EQ(toast(), "The image has been copied (300 × 200 pixels)");
  const std::string png = run("xclip -selection clipboard -t image/png -o");
  auto head = quarn_filters::codec::png::header(
      std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->width, 300u);
  EXPECT_EQ(head->height, 200u);
}

TEST_F(EditingImage, CtrlVPastesAPictureFittedAroundThePointer) {
  if (!ws::have_tool("xclip")) GTEST_SKIP() << "xclip missing";
  ASSERT_NO_FATAL_FAILURE(open_letter());
  // A 2000 × 1000 picture from another program: fitted into 80 % of the
  // 612 × 792 page, centred where the pointer is.
  std::vector<std::uint8_t> rgb(std::size_t{2000} * 1000 * 3, 90);
  auto big = quarn_filters::codec::png::encode(2000, 1000, 3, rgb);
  ASSERT_TRUE(big);
  const auto big_file = dir_ / "big.png";
  std::ofstream(big_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(big->data()), static_cast<std::streamsize>(big->size()));
  // xclip stays behind to serve the selection: it must not hold the pipe.
  run("xclip -selection clipboard -t image/png -i '" + big_file.string() + "' >/dev/null 2>&1");
  const tk::Rect page = xf().screen;
  const tk::Vec2 at{page.min.x + 300 * zoom(), page.min.y + 300 * zoom()};
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.press_key(tk::Key::V, tk::Modifiers::CTRL());
  EXPECT_EQ(applied(), "Add image");
  EXPECT_TRUE(w_.frames_until([&] { return toast() == "Image pasted"; }, 60)) << toast();
  const auto now = images();
  ASSERT_EQ(now.size(), 1u);
  const auto& pasted = now[0].bbox;
  EXPECT_NEAR(pasted.x1 - pasted.x0, 489.6, 0.05);
  EXPECT_NEAR(pasted.y1 - pasted.y0, 244.8, 0.05);
  EXPECT_NEAR((pasted.x0 + pasted.x1) / 2, 300, 0.5);
  EXPECT_NEAR((pasted.y0 + pasted.y1) / 2, 792 - 300, 0.5);
  EXPECT_EQ(view().requests.image_selection, (canvas::ImageSelection{0, 0, false}))
      << "the new picture is selected";
  ASSERT_EQ(doc().added().items.size(), 1u);

  // Text on the clipboard arrives as a text paste, which is no picture:
  // nothing is pasted onto the page.
  run("printf 'words' | xclip -selection clipboard -i >/dev/null 2>&1");
  const std::uint64_t changes = doc().changes();
  w_.press_key(tk::Key::V, tk::Modifiers::CTRL());
  settle();
  EXPECT_EQ(doc().changes(), changes);
  EXPECT_EQ(images().size(), 1u);
}

// What the clipboard tools answer for the clipboard's picture: this PNG.
struct PngTool : quarn_platform::process::Runner {
  std::vector<std::uint8_t> png;
  std::expected<quarn_platform::process::ToolOutput, std::string> run(const quarn_platform::process::ToolRun&) override {
    return quarn_platform::process::ToolOutput{0, png, false};
  }
};

// Ctrl+V that brings no text pastes the clipboard's picture whatever tool is
// chosen, not only in Edit mode; the page grid keeps the key for its pages.
TEST_F(EditingImage, CtrlVPastesAPictureWithAnyTool) {
  namespace tool = quarn_desktop::state::tool;
  ASSERT_NO_FATAL_FAILURE(open_letter());
  auto picture = std::make_shared<PngTool>();
  std::vector<std::uint8_t> rgb(std::size_t{40} * 20 * 3, 200);
  auto png = quarn_filters::codec::png::encode(40, 20, 3, rgb);
  ASSERT_TRUE(png);
  picture->png = *png;
  w_.app->parts().images().image_clipboard = {picture, quarn_platform::os_clipboard::Backend::X11};
  // No text on the clipboard, so Ctrl+V brings no text paste; the program
  // reads none there either, only the tool's picture.
  w_.window->set_clipboard_text("");
  quarn_platform::os_clipboard::set_text_reader([] { return std::optional<std::string>(); });
  // The page menu offers Paste for the picture Ctrl+V pastes.
  w_.app->tools.quick_tool = tool::Select{};
  settle(2);
  const tk::Vec2 on_page = xf().screen.center();
  w_.frame_with({tk::event::PointerMoved{on_page}});
  w_.frame_with({tk::event::PointerButton{on_page, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{on_page, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::MenuItem, "Paste") != nullptr; }, 60));
  EXPECT_TRUE(node(tk::Role::MenuItem, "Paste")->enabled);
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::MenuItem, "Paste") == nullptr; }, 60));
  const struct {
    const char* name;
    quarn_desktop::state::QuickTool tool;
  } cases[] = {{"Select", tool::Select{}}, {"Hand", tool::Hand{}}, {"Comment", tool::Comment{}},
               {"Edit", tool::EditText{}}};
  std::size_t pasted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w_.app->tools.quick_tool = c.tool;
    settle(2);
    w_.press_key(tk::Key::V, tk::Modifiers::CTRL());
    EXPECT_EQ(applied(), "Add image") << toast();
    EXPECT_EQ(images().size(), ++pasted);
  }
  view().open_organize();
  settle(2);
  const std::uint64_t changes = doc().changes();
  w_.press_key(tk::Key::V, tk::Modifiers::CTRL());
  settle();
  EXPECT_EQ(doc().changes(), changes) << "the page grid pastes pages, not pictures";
}

// The font chosen for text boxes is the one a new box starts in and is
// written with.
TEST_F(EditingImage, ANewTextBoxStartsInTheChosenTextBoxFont) {
  const std::filesystem::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(face)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ASSERT_NO_FATAL_FAILURE(open_letter(595, 842));
  w_.app->parts().file_work().use_paths(quarn_desktop::files::FilePurpose::of(
                        quarn_desktop::files::FilePurpose::Kind::TextBoxFont),
                    {face});
  ASSERT_TRUE(w_.app->parts().file_work().text_box_font);
  EXPECT_EQ(doc().changes(), 0u) << "no box is selected, so no edit";
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  w_.click(on_page(200, 100));
  settle();
  ASSERT_TRUE(view().content.draft);
  EXPECT_EQ(view().content.draft->style.font, w_.app->parts().file_work().text_box_font);
  ASSERT_NO_FATAL_FAILURE(type("Hello"));
  finish_box();
  ASSERT_EQ(doc().added().items.size(), 1u);
  const auto* text = std::get_if<quarn_edit::added::types::AddedText>(&doc().added().items[0].content);
  ASSERT_TRUE(text);
  ASSERT_TRUE(text->font);
  EXPECT_EQ(*text->font, *w_.app->parts().file_work().text_box_font);
}

// The warning under a box the fonts can't draw is wider than the box: one
// begun at the canvas's right edge shows it whole, moved in from the edge.
TEST_F(EditingImage, TheCantDrawWarningOfABoxAtTheRightEdgeShowsWhole) {
  // A wide page fills the canvas's width, so its right edge is the canvas's.
  ASSERT_NO_FATAL_FAILURE(open_letter(1400, 300));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  const tk::Vec2 at = on_page(1390, 150);
  w_.click(at);
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("\u0416"));
  settle(3);
  ASSERT_TRUE(view().content.draft);
  const std::string message = quarn_desktop::tools::content_ui::undrawable_message(U'\u0416');
  const float width = w_.window->ctx().text_size(message, 12.0f).x;
  const tk::Rect viewport = view().viewport;
  ASSERT_LT(viewport.max.x - at.x, width / 2) << "the test wants the box at the canvas's edge";

  const tk::ColorImage shot = w_.window->read_pixels();
  const float sx = static_cast<float>(shot.width) / static_cast<float>(w_.options.width);
  const float sy = static_cast<float>(shot.height) / static_cast<float>(w_.options.height);
  float left = viewport.max.x, right = viewport.min.x;
  for (float y = at.y; y < std::min(at.y + 120.0f, viewport.max.y); y += 0.5f)
    for (float x = viewport.min.x; x < viewport.max.x; x += 0.5f) {
      const tk::Color32 p =
          shot.pixels[static_cast<std::uint64_t>(y * sy) * shot.width + static_cast<std::uint64_t>(x * sx)];
      if (p.r > 170 && p.g < 120 && p.b < 120) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  ASSERT_LT(left, right) << "no warning drawn";
  EXPECT_LE(right, viewport.max.x);
  EXPECT_GT(right - left, width * 0.9f) << "the warning is cut at the canvas's edge";
  w_.press_key(tk::Key::Escape);
  settle();
}

TEST_F(EditingImage, TextBoxesAreTypedOnThePageAndFinishedIntoOneEdit) {
  ASSERT_NO_FATAL_FAILURE(open_letter(595, 842));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  const std::uint64_t changes = doc().changes();
  w_.click(on_page(500, 100));
  settle();
  ASSERT_TRUE(view().content.draft);
  EXPECT_NEAR(view().content.draft->rect[2] - view().content.draft->rect[0], 95, 1e-3)
      << "stops at the page edge";
  ASSERT_NO_FATAL_FAILURE(type("Hello"));
  finish_box();
  EXPECT_EQ(applied(), "Add text");
  EXPECT_EQ(doc().changes(), changes + 1);
  EXPECT_FALSE(view().content.draft);
  ASSERT_EQ(doc().added().items.size(), 1u);
  settle(2);
  EXPECT_EQ(view().content.selected, (std::pair<std::size_t, std::size_t>{0, 0}))
      << "the new box is selected";

  // A standard font can't draw Cyrillic: the warning holds ✓ back.
  w_.click(on_page(100, 400));
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("\u0416"));
  finish_box();
  ASSERT_TRUE(view().content.draft);
  EXPECT_TRUE(view().content.draft->blocked);
  EXPECT_EQ(doc().changes(), changes + 1);
  // Nor does a click on the page finish it: the box stays open and takes
  // the keyboard back.
  w_.click(on_page(300, 250));
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("z"));
  EXPECT_EQ(view().content.draft->text, "\u0416z");
  w_.press_key(tk::Key::Escape);
  settle();
  EXPECT_FALSE(view().content.draft) << "Escape lets the draft go";

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  if (ws::have_tool("pdftotext")) {
    EXPECT_NE(run("pdftotext '" + file_.string() + "' -").find("Hello"), std::string::npos);
  }

  // The box opened again and emptied is deleted.
  const auto& box = std::get<quarn_edit::added::types::AddedText>(doc().added().items[0].content).rect;
  const tk::Vec2 inside = on_page((box[0] + box[2]) / 2, 842 - (box[1] + box[3]) / 2);
  w_.click(inside, 2);
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_TRUE(
      std::holds_alternative<quarn_desktop::tools::content_ui::ExistingBox>(view().content.draft->target));
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 60));
  for (int i = 0; i < 5; ++i) w_.press_key(tk::Key::Backspace);
  for (int i = 0; i < 5; ++i) w_.press_key(tk::Key::Delete);
  finish_box();
  EXPECT_EQ(applied(), "Delete content");
  EXPECT_TRUE(doc().added().items.empty());
}

// ✓ lies over the page: pressing it finishes the box into one edit and
// does not also start a new box where it was pressed; the Add text tool
// gives way to Select.
TEST_F(EditingImage, PressingDoneOverThePageStartsNoNewTextBox) {
  ASSERT_NO_FATAL_FAILURE(open_letter(595, 842));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  w_.click(on_page(100, 100));
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("Hello"));
  ASSERT_TRUE(w_.frames_until([&] { return on_page_button("Done adding text") != nullptr; }, 30));
  const tk::Vec2 done = on_page_button("Done adding text")->bounds.center();
  ASSERT_TRUE(xf().screen.contains(done)) << "the button is not over the page";
  w_.click(done);
  EXPECT_EQ(applied(), "Add text");
  settle(4);
  EXPECT_FALSE(view().content.draft) << "the press on \u2713 started a new box";
  EXPECT_FALSE(view().content.asked);
  ASSERT_EQ(doc().added().items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool));
}

// The bar under the box is the whole row, not only its two buttons: a press
// in it beside ✗ leaves the box open with its text, and nothing is added.
TEST_F(EditingImage, APressInTheBarBesideItsButtonsKeepsTheTextBoxOpen) {
  ASSERT_NO_FATAL_FAILURE(open_letter(595, 842));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  const std::uint64_t changes = doc().changes();
  w_.click(on_page(100, 100));
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("Hello"));
  ASSERT_TRUE(w_.frames_until([&] { return on_page_button("Discard this text (Esc)") != nullptr; }, 30));
  const tk::Rect discard = on_page_button("Discard this text (Esc)")->bounds;
  const tk::AccessNode* field = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.label == "Added text") field = &n;
  ASSERT_TRUE(field);
  const tk::Vec2 beside{field->bounds.max.x - 4, discard.center().y};
  ASSERT_GT(beside.x, discard.max.x + 8) << "the field is no wider than the buttons";
  ASSERT_TRUE(xf().screen.contains(beside));
  w_.click(beside);
  settle(4);
  ASSERT_TRUE(view().content.draft) << "the press in the bar finished the box";
  EXPECT_EQ(view().content.draft->text, "Hello");
  EXPECT_EQ(doc().changes(), changes);
  EXPECT_TRUE(doc().added().items.empty());
}

TEST(PicturePanel, QuarterTurnsAndCropRoom) {
  quarn_edit::added::types::AddedImage image;
  image.rect = {100, 100, 200, 150};
  const auto once = quarn_desktop::tools::content_ui::turned(image, true);
  EXPECT_EQ(once.quarter_turns, 1);
  EXPECT_EQ(once.rect, (std::array<double, 4>{125, 75, 175, 175})) << "50 × 100 about the same centre";
  auto back = image;
  for (int i = 0; i < 4; ++i) back = quarn_desktop::tools::content_ui::turned(back, true);
  EXPECT_EQ(back.quarter_turns, 0);
  EXPECT_EQ(quarn_desktop::tools::content_ui::turned(image, false).quarter_turns, 3);
  EXPECT_EQ(quarn_desktop::tools::content_ui::crop_room(30), 65);
  EXPECT_EQ(quarn_desktop::tools::content_ui::crop_room(99), 0);
}

TEST_F(EditingImage, ThePicturePanelTurnsAndCropsAnAddedPicture) {
  ASSERT_NO_FATAL_FAILURE(open_letter());
  w_.app->switch_mode(quarn_desktop::state::Mode::Edit);
  std::vector<std::uint8_t> rgb(std::size_t{40} * 20 * 3, 120);
  auto png = quarn_filters::codec::png::encode(40, 20, 3, rgb);
  ASSERT_TRUE(png);
  w_.app->parts().images().add_image("a.png", std::make_shared<const quarn_cos::Contents>(*png));
  EXPECT_EQ(applied(), "Add image");
  ASSERT_EQ(doc().added().items.size(), 1u);
  const auto before = std::get<quarn_edit::added::types::AddedImage>(doc().added().items[0].content);
  view().content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  ASSERT_TRUE(w_.frames_until([&] { return panel_button("Rotate counterclockwise") != nullptr; }, 60));
  w_.click(panel_button("Rotate counterclockwise")->bounds.center());
  EXPECT_EQ(applied(), "Edit content");
  auto now = std::get<quarn_edit::added::types::AddedImage>(doc().added().items.at(0).content);
  EXPECT_EQ(now.quarter_turns, (before.quarter_turns + 1) % 4);
  EXPECT_NEAR(std::abs(now.rect[2] - now.rect[0]), std::abs(before.rect[3] - before.rect[1]), 0.01);

  // The left trim dragged 40 points: 20 per cent, one step.
  view().content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Label, "L") != nullptr; }, 60));
  const tk::Vec2 at = node(tk::Role::Label, "L")->bounds.center();
  w_.drag(at, at + tk::Vec2{40, 0});
  EXPECT_EQ(applied(), "Edit content");
  EXPECT_EQ(doc().undo_steps(), 3u);
  now = std::get<quarn_edit::added::types::AddedImage>(doc().added().items.at(0).content);
  EXPECT_NEAR(now.crop[0], 0.2, 1e-6);
  EXPECT_EQ(now.quarter_turns, (before.quarter_turns + 1) % 4) << "the turn is kept";

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  if (ws::have_tool("qpdf")) {
    EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  }
  if (ws::have_tool("pdfimages")) {
    EXPECT_NE(run("pdfimages -list '" + file_.string() + "'").find("40    20"), std::string::npos)
        << run("pdfimages -list '" + file_.string() + "'");
  }
}

// A trim dragged on one side of the panel leaves the others exactly as
// they were: 0.123 stays 0.123, not what per cent and back would make of it.
TEST_F(EditingImage, ThePicturePanelCropKeepsTheUntouchedSidesExact) {
  using quarn_edit::added::types::AddedImage;
  ASSERT_NO_FATAL_FAILURE(open_letter());
  w_.app->switch_mode(quarn_desktop::state::Mode::Edit);
  std::vector<std::uint8_t> rgb(std::size_t{40} * 20 * 3, 120);
  auto png = quarn_filters::codec::png::encode(40, 20, 3, rgb);
  ASSERT_TRUE(png);
  w_.app->parts().images().add_image("a.png", std::make_shared<const quarn_cos::Contents>(*png));
  EXPECT_EQ(applied(), "Add image");
  AddedImage trimmed = std::get<AddedImage>(doc().added().items.at(0).content);
  trimmed.crop = {0.0, 0.123, 0.0, 0.0};
  ASSERT_TRUE(w_.app->apply_edit(quarn_engine::edit::Edit(
      quarn_engine::edit::EditAdded{quarn_edit::added::Content(trimmed), 0, 0})));
  view().content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Label, "L") != nullptr; }, 60));
  const tk::Vec2 at = node(tk::Role::Label, "L")->bounds.center();
  w_.drag(at, at + tk::Vec2{40, 0});
  EXPECT_EQ(applied(), "Edit content");
  const auto now = std::get<AddedImage>(doc().added().items.at(0).content);
  EXPECT_NEAR(now.crop[0], 0.2, 1e-6);
  EXPECT_EQ(now.crop[1], 0.123);
  EXPECT_EQ(now.crop[2], 0.0);
  EXPECT_EQ(now.crop[3], 0.0);
}

// The panel's "Replace image" puts another file in the added picture's
// place as one step, keeping its box, turn and crop; a file that is no
// image, or is not there, says so and changes nothing; undo brings the
// first picture back, on screen and on disk.
TEST_F(EditingImage, ReplaceImagePutsAnotherFileInThePicturesPlace) {
  using quarn_edit::added::types::AddedImage;
  ASSERT_NO_FATAL_FAILURE(open_letter());
  w_.app->switch_mode(quarn_desktop::state::Mode::Edit);
  auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  auto png_of = [](std::uint32_t w, std::uint32_t h) {
    return *quarn_filters::codec::png::encode(w, h, 3, std::vector<std::uint8_t>(std::size_t{w} * h * 3, 120));
  };
  auto item = [&] { return std::get<AddedImage>(doc().added().items.at(0).content); };
  auto listed = [&] { return run("pdfimages -list '" + file_.string() + "'"); };
  auto save = [&] {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    return w_.frames_until([&] { return !doc().is_modified(); }, 600);
  };
  w_.app->parts().images().add_image("a.png", std::make_shared<const quarn_cos::Contents>(png_of(40, 20)));
  EXPECT_EQ(applied(), "Add image");
  // Turned and trimmed first, so that keeping the placement shows.
  AddedImage placed = item();
  placed.quarter_turns = 1;
  placed.crop = {0.1, 0.0, 0.0, 0.2};
  view().requests.queue_edit(quarn_engine::edit::EditAdded{quarn_edit::added::Content(placed), 0, 0});
  EXPECT_EQ(applied(), "Edit content");
  placed = item();
  ASSERT_EQ(placed.quarter_turns, 1);
  const std::size_t steps = doc().undo_steps();
  const std::uint64_t changes = doc().changes();

  auto replace_with = [&](const std::filesystem::path& file) {
    w_.app->preset_picker_path = file.string();
    view().content.selected = std::pair<std::size_t, std::size_t>{0, 0};
    ASSERT_TRUE(w_.frames_until([&] { return panel_button("Replace image") != nullptr; }, 60));
    w_.app->docs.notices.toast.reset();
    w_.click(panel_button("Replace image")->bounds.center());
    settle();
  };

  const std::string junk = "this is no picture";
  ASSERT_NO_FATAL_FAILURE(replace_with(write("junk.png", std::vector<std::uint8_t>(junk.begin(), junk.end()))));
  EXPECT_TRUE(toast().starts_with("Replace image failed: ")) << toast();
  EXPECT_EQ(doc().changes(), changes);
  const auto gone = dir_ / "gone.png";
  ASSERT_NO_FATAL_FAILURE(replace_with(gone));
  EXPECT_TRUE(toast().starts_with("Couldn't read " + gone.string() + ": ")) << toast();
  EXPECT_EQ(doc().changes(), changes);
  EXPECT_EQ(item(), placed);

  ASSERT_NO_FATAL_FAILURE(replace_with(write("b.png", png_of(64, 48))));
  EXPECT_EQ(applied(), "Replace image");
  EXPECT_EQ(doc().undo_steps(), steps + 1);
  AddedImage now = item();
  EXPECT_NE(now.image, placed.image) << "a new image object";
  now.image = placed.image;
  EXPECT_EQ(now, placed) << "the box, turn and crop stay";
  ASSERT_EQ(images().size(), 1u);
  EXPECT_EQ(images()[0].width, 64u);
  EXPECT_EQ(images()[0].height, 48u);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "editing_image_replaced.png"));

  ASSERT_TRUE(save());
  const bool poppler = ws::have_tool("pdfimages");
  if (poppler) {
    const std::string after = listed();
    EXPECT_NE(after.find("   64    48  rgb"), std::string::npos) << after;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3) << "the old picture is drawn no more:\n" << after;
  }

  // Undo: the first picture, where it was.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == steps; }, 120));
  EXPECT_EQ(item(), placed);
  ASSERT_EQ(images().size(), 1u);
  EXPECT_EQ(images()[0].width, 40u);
  ASSERT_TRUE(save());
  if (poppler) {
    const std::string back = listed();
    EXPECT_NE(back.find("   40    20  rgb"), std::string::npos) << back;
    EXPECT_EQ(back.find("   64    48"), std::string::npos) << back;
  }
  if (ws::have_tool("qpdf")) {
    EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  }
}

// A command finishes the box being typed first: a save keeps the text, and
// an undo steps back only once the box is closed, so it never leaves the
// box aimed at an item the document no longer has in that place.
TEST_F(EditingImage, ACommandFinishesTheTextBoxBeingTypedFirst) {
  ASSERT_NO_FATAL_FAILURE(open_letter(595, 842));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  w_.click(on_page(100, 100));
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("Hello"));
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  EXPECT_FALSE(view().content.draft);
  ASSERT_EQ(doc().added().items.size(), 1u);
  EXPECT_EQ(doc().undo_label().value_or(""), "Add text");
  if (ws::have_tool("pdftotext")) {
    EXPECT_NE(run("pdftotext '" + file_.string() + "' -").find("Hello"), std::string::npos);
  }

  // The box opened again, unchanged: Undo (from the menu; Ctrl+Z belongs
  // to the field) closes it without an edit and takes back the box itself.
  const auto& box = std::get<quarn_edit::added::types::AddedText>(doc().added().items[0].content).rect;
  w_.click(on_page((box[0] + box[2]) / 2, 842 - (box[1] + box[3]) / 2), 2);
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 60));
  const std::uint64_t changes = doc().changes();
  ASSERT_TRUE(w_.app->execute("edit.undo"));
  settle(2);
  EXPECT_FALSE(view().content.draft);
  EXPECT_EQ(toast(), "Undid Add text");
  EXPECT_TRUE(doc().added().items.empty());
  EXPECT_EQ(doc().changes(), changes + 1);
}

TEST_F(EditingImage, TheFormatPanelRestylesATextBoxWhileItIsTyped) {
  ASSERT_NO_FATAL_FAILURE(begin_text_box_in_edit_mode());
  ASSERT_NO_FATAL_FAILURE(type("Hello"));
  ASSERT_TRUE(w_.frames_until([&] { return panel_button("Bold") != nullptr; }, 60)) << "the format controls show";
  w_.click(panel_button("Bold")->bounds.center());
  settle();
  ASSERT_TRUE(view().content.draft) << "a click in the panel leaves the box open";
  EXPECT_TRUE(view().content.draft->style.bold);
  EXPECT_EQ(view().content.draft->text, "Hello");
  finish_box();
  EXPECT_EQ(applied(), "Add text");
  ASSERT_EQ(doc().added().items.size(), 1u);
  EXPECT_TRUE(std::get<quarn_edit::added::types::AddedText>(doc().added().items[0].content).bold);
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  if (ws::have_tool("pdffonts")) {
    EXPECT_NE(run("pdffonts '" + file_.string() + "'").find("Bold"), std::string::npos)
        << run("pdffonts '" + file_.string() + "'");
  }
  if (ws::have_tool("pdftotext")) {
    EXPECT_NE(run("pdftotext '" + file_.string() + "' -").find("Hello"), std::string::npos);
  }
  // The look chosen for that box is the one the next new box starts with.
  w_.click(on_page(100, 400));
  settle();
  ASSERT_TRUE(view().content.draft);
  EXPECT_TRUE(view().content.draft->style.bold);
  EXPECT_TRUE(view().content.draft->text.empty());
}

// The box's selection is kept in bytes of its text (a two-byte letter
// counts two), and a restyle from the format panel gives the field the
// keyboard back with that selection still on.
TEST_F(EditingImage, TheTextBoxKeepsItsSelectionAcrossARestyle) {
  ASSERT_NO_FATAL_FAILURE(begin_text_box_in_edit_mode());
  ASSERT_NO_FATAL_FAILURE(type("a\u00e9b"));
  using Range = std::optional<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(view().content.draft->selection, (Range{{4, 4}}));
  w_.press_key(tk::Key::ArrowLeft);
  settle(2);
  EXPECT_EQ(view().content.draft->selection, (Range{{3, 3}})) << "after the \u00e9, not past the b";
  w_.press_key(tk::Key::ArrowLeft, tk::Modifiers::SHIFT());
  settle(2);
  EXPECT_EQ(view().content.draft->selection, (Range{{1, 3}})) << "the \u00e9 selected";

  const tk::Id field = tk::Id::from(quarn_desktop::shortcuts::kAddedTextField);
  auto bold = [&] { return panel_button("Bold"); };
  ASSERT_TRUE(w_.frames_until([&] { return bold() != nullptr; }, 60));
  w_.click(bold()->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().has_focus(field); }, 30)) << "the field has the keys again";
  settle(2);
  ASSERT_TRUE(view().content.draft);
  EXPECT_TRUE(view().content.draft->style.bold);
  const auto st = tk::TextEditState::load(w_.window->ctx(), field);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->cursor.min(), 1u);
  EXPECT_EQ(st->cursor.max(), 3u);
  EXPECT_EQ(view().content.draft->selection, (Range{{1, 3}}));
}

// Escape in a number field of the format panel puts the field's number back
// and is that field's key alone: the box being typed stays open with its
// text and look. The box's own Escape then still lets it go.
TEST_F(EditingImage, EscapeInAFormatFieldKeepsTheTextBoxBeingTyped) {
  using quarn_edit::added::types::AddedText;
  struct Row {
    const char* label;  // the field's accessible name, or the icon's that labels it
    double (*value)(const AddedText&);
  };
  const Row rows[] = {
      {"Font size:", [](const AddedText& s) { return s.size; }},
      {"Character spacing", [](const AddedText& s) { return s.char_spacing; }},
  };
  ASSERT_NO_FATAL_FAILURE(begin_text_box_in_edit_mode());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (!view().content.draft) {
      w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
      w_.click(on_page(100, 300));
      settle();
      ASSERT_TRUE(view().content.draft);
    }
    ASSERT_NO_FATAL_FAILURE(type("Keepme"));
    const double before = row.value(view().content.draft->style);
    auto field = [&]() -> const tk::AccessNode* {
      const tk::AccessNode* icon = nullptr;
      for (const auto& n : w_.window->ctx().access().nodes()) {
        if (n.role == tk::Role::TextInput && n.label == row.label) return &n;
        if (n.role == tk::Role::Label && n.label == row.label) icon = &n;
      }
      if (icon)
        for (const auto& n : w_.window->ctx().access().nodes())
          if (n.role == tk::Role::TextInput && n.labelled_by == icon->id) return &n;
      return nullptr;
    };
    ASSERT_TRUE(w_.frames_until([&] { return field() != nullptr; }, 60)) << "the format controls show";
    // The lower rows of the panel may be below the window's edge.
    for (int i = 0; i < 10 && field()->bounds.max.y > w_.window->ctx().screen_rect().max.y; ++i) {
      w_.frame_with({tk::event::PointerMoved{field()->bounds.min + tk::Vec2{0, -40}}, tk::event::Wheel{{0, -60}}});
      settle(2);
    }
    w_.click(field()->bounds.center());
    ASSERT_NO_FATAL_FAILURE(type("3"));
    w_.press_key(tk::Key::Escape);
    settle();
    ASSERT_TRUE(view().content.draft) << "the field's Escape let the box go";
    EXPECT_EQ(view().content.draft->text, "Keepme");
    EXPECT_EQ(row.value(view().content.draft->style), before) << "Escape commits nothing";
    EXPECT_FALSE(w_.window->ctx().wants_keyboard_input()) << "the field gave its focus up";

    w_.press_key(tk::Key::Escape);
    settle();
    EXPECT_FALSE(view().content.draft) << "a second Escape is the box's own";
    EXPECT_TRUE(doc().added().items.empty());
  }
}

TEST_F(EditingImage, AParagraphAndAnImageMoveTogetherInOneStep) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  // Ctrl-clicks pick up the paragraph under "Lorem" and the picture.
  w_.click(on_page(100, 185), 1, tk::Modifiers::CTRL());
  settle();
  w_.click(image_rect().center(), 1, tk::Modifiers::CTRL());
  settle();
  ASSERT_EQ(view().objects.objects.size(), 2u) << (view().objects.message ? *view().objects.message : "");
  EXPECT_FALSE(view().requests.image_selection) << "no single-object editing beside it";
  const auto before = images()[0].bbox;
  const std::uint64_t changes = doc().changes();
  const tk::Vec2 c = image_rect().center();
  // Apart from the click, so the press is not the second of a double click.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  w_.drag(c, c + tk::Vec2{40 * zoom(), 30 * zoom()});
  EXPECT_EQ(applied(), "Move objects");
  EXPECT_EQ(doc().changes(), changes + 1);
  EXPECT_NEAR(images()[0].bbox.x0, before.x0 + 40, 0.5);
  EXPECT_NEAR(images()[0].bbox.y0, before.y0 - 30, 0.5);
  settle();
  EXPECT_EQ(view().objects.objects.size(), 2u) << "the moved objects stay selected";

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  if (!ws::have_tool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  const std::string words = run("pdftotext -bbox '" + file_.string() + "' -");
  const auto lorem = words.find(">Lorem<");
  ASSERT_NE(lorem, std::string::npos) << words;
  const auto line = words.rfind("<word", lorem);
  const double x_min = std::stod(words.substr(words.find("xMin=\"", line) + 6));
  const double y_min = std::stod(words.substr(words.find("yMin=\"", line) + 6));
  EXPECT_NEAR(x_min, 89.291 + 40, 0.5);
  EXPECT_NEAR(y_min, 180.568 + 30, 0.5);
}

// A Shift- or Ctrl-click on a paragraph picks it up as an object, alone or
// beside the picture already picked, and a second one lets it go: the
// click never opens the paragraph's editor.
TEST_F(EditingImage, AModifiedClickOnAParagraphPicksItUpWithoutOpeningItsEditor) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  // The Edit panel shows how many objects are selected.
  w_.app->switch_mode(quarn_desktop::state::Mode::Edit);
  w_.app->execute("edit.edit_text");
  settle();
  const tk::Vec2 lorem = on_page(100, 185);
  const auto status = [&](const std::string& text) { return node(tk::Role::Label, text) != nullptr; };
  const auto editor_open = [&] { return view().line_editor.has_value() || node(tk::Role::TextInput, "Text editing line"); };
  const struct {
    const char* what;
    tk::Modifiers mods;
  } rows[] = {{"Shift", tk::Modifiers::SHIFT()}, {"Ctrl", tk::Modifiers::CTRL()}};
  for (const auto& row : rows) {
    view().objects.clear();
    settle();
    w_.click(lorem, 1, row.mods);
    settle();
    EXPECT_TRUE(status("1 object selected")) << row.what << "-click with nothing selected";
    EXPECT_FALSE(editor_open()) << row.what << "-click with nothing selected";
    w_.click(lorem, 1, row.mods);
    settle();
    EXPECT_TRUE(view().objects.objects.empty()) << row.what << "-click on the selected paragraph";
    EXPECT_FALSE(editor_open()) << row.what << "-click on the selected paragraph";

    w_.click(image_rect().center(), 1, row.mods);
    settle();
    ASSERT_TRUE(status("1 object selected")) << row.what << "-click on the picture";
    w_.click(lorem, 1, row.mods);
    settle();
    EXPECT_TRUE(status("2 objects selected")) << row.what << "-click beside the picture";
    EXPECT_FALSE(editor_open()) << row.what << "-click beside the picture";
  }
}

// The selected text box shows round handles on its box grown by a point;
// another box is outlined only while the pointer is on it.
TEST_F(EditingImage, TheSelectedTextBoxHasRoundHandlesAndOthersShowOnlyUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(open_letter(595, 842));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  for (const double y : {100.0, 300.0}) {
    w_.click(on_page(100, y));
    settle();
    ASSERT_TRUE(view().content.draft);
    ASSERT_NO_FATAL_FAILURE(type("Hello"));
    finish_box();
    ASSERT_EQ(applied(), "Add text");
  }
  ASSERT_EQ(doc().added().items.size(), 2u);
  settle(4);
  ASSERT_TRUE(view().content.selected);
  const std::size_t chosen = view().content.selected->second, other = 1 - chosen;
  const auto box = [&](std::size_t i) {
    const auto& r = std::get<quarn_edit::added::types::AddedText>(doc().added().items[i].content).rect;
    return tk::Rect::from_min_max(on_page(std::min(r[0], r[2]), 842 - std::max(r[1], r[3])),
                                  on_page(std::max(r[0], r[2]), 842 - std::min(r[1], r[3])));
  };
  const auto blue_at = [&](const tk::ColorImage& image, tk::Vec2 p) {
    const double sx = double(image.width) / w_.options.width, sy = double(image.height) / w_.options.height;
    const tk::Color32 c =
        image.pixels[static_cast<std::uint64_t>(p.y * sy) * image.width + static_cast<std::uint64_t>(p.x * sx)];
    return c.b > c.r + 60 && c.b > 120;
  };
  w_.frame_with({tk::event::PointerMoved{on_page(500, 700)}});
  settle(3);
  tk::ColorImage image = w_.window->read_pixels();
  // The ring of the top-left handle, 3.5 points round the grown corner.
  const tk::Vec2 corner = box(chosen).min - tk::Vec2{1, 1};
  EXPECT_TRUE(blue_at(image, corner - tk::Vec2{0, 3.5f}));
  // The outline along the other box's top edge, wherever the page's place
  // puts its pixels: the band just outside that edge.
  const auto outlined = [&](const tk::ColorImage& shot) {
    for (float dy = -2.5f; dy <= 1.0f; dy += 0.5f)
      if (blue_at(shot, {box(other).center().x, box(other).min.y - 1.5f + dy})) return true;
    return false;
  };
  EXPECT_FALSE(outlined(image)) << "an unselected box is outlined with the pointer away";
  w_.frame_with({tk::event::PointerMoved{box(other).center()}});
  settle(3);
  image = w_.window->read_pixels();
  EXPECT_TRUE(outlined(image)) << "no outline under the pointer";
}

// With the text tools a drag on a text box that is not selected selects it
// and moves it, and a click on a text box opens it for typing.
TEST_F(EditingImage, WithTheTextToolsADragMovesAnUnselectedTextBoxAndAClickOpensIt) {
  ASSERT_NO_FATAL_FAILURE(open_letter());
  quarn_edit::added::types::AddedText box;
  box.text = "Box";
  box.size = 20;
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(w_.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  const auto rect = [&] { return std::get<quarn_edit::added::types::AddedText>(doc().added().items.at(0).content).rect; };
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  view().content.selected.reset();
  settle(4);
  w_.drag(on_page(200, 177), on_page(200, 277));
  EXPECT_EQ(applied(), "Edit content");
  EXPECT_NEAR(rect()[3], 530, 1.0) << "the box moved 100 points down";
  EXPECT_EQ(view().content.selected, (std::pair<std::size_t, std::size_t>{0, 0}));
  // A drag that comes back to less than a pixel from its start is no edit.
  const std::uint64_t changes = doc().changes();
  const tk::Vec2 from = on_page(200, 277);
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.press(from, {}, false);
  for (const float dx : {10.0f, 20.0f, 0.6f}) w_.frame_with({tk::event::PointerMoved{from + tk::Vec2{dx, 0}}});
  w_.frame_with({tk::event::PointerButton{from + tk::Vec2{0.6f, 0}, tk::PointerButton::Primary, false, {}}});
  settle();
  EXPECT_EQ(doc().changes(), changes) << "a drag under a pixel queued an edit";
  EXPECT_FALSE(view().requests.edit_waiting());
  EXPECT_NEAR(rect()[3], 530, 1.0);

  const quarn_desktop::state::QuickTool tools[] = {quarn_desktop::state::tool::AddText{},
                                                   quarn_desktop::state::tool::EditText{}};
  for (const auto& tool : tools) {
    w_.app->tools.quick_tool = tool;
    view().content.selected.reset();
    settle(4);
    w_.click(on_page(200, 277));
    settle();
    ASSERT_TRUE(view().content.draft) << "tool " << tool.index();
    EXPECT_TRUE(std::holds_alternative<quarn_desktop::tools::content_ui::ExistingBox>(view().content.draft->target));
    EXPECT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 60));
    w_.press_key(tk::Key::Escape);
    settle();
    ASSERT_FALSE(view().content.draft);
  }
}

// With Add text a click on the page's own text finishes the box being typed
// and leaves no box selected, the finished one included. A click beside a
// box whose text the fonts can't draw does nothing more: the box stays
// open and selected.
TEST_F(EditingImage, AClickOnThePagesTextFinishesTheBoxAndLeavesNothingSelected) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  settle(2);
  w_.click(on_page(450, 100));  // above the heading
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("Boxtwo"));
  w_.click(on_page(100, 185));  // on "Lorem"
  EXPECT_EQ(applied(), "Add text");
  settle(4);
  ASSERT_EQ(doc().added().items.size(), 1u);
  EXPECT_FALSE(view().content.draft);
  EXPECT_FALSE(view().content.asked) << "a click on text started a box";
  EXPECT_FALSE(view().content.selected) << "the box just finished is still selected";
  w_.press_key(tk::Key::Escape);  // the paragraph's editor
  settle();

  const double height = doc().info().pages[0].size[1];
  const auto& r = std::get<quarn_edit::added::types::AddedText>(doc().added().items[0].content).rect;
  w_.click(on_page((r[0] + r[2]) / 2, height - (r[1] + r[3]) / 2));
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_EQ(view().content.selected, (std::pair<std::size_t, std::size_t>{0, 0}));
  ASSERT_NO_FATAL_FAILURE(type("\u0416"));
  const std::uint64_t changes = doc().changes();
  w_.click(on_page(300, 80));
  settle();
  ASSERT_TRUE(view().content.draft) << "the undrawable box was finished";
  EXPECT_FALSE(view().content.asked);
  EXPECT_EQ(view().content.selected, (std::pair<std::size_t, std::size_t>{0, 0}))
      << "the click beside the undrawable box dropped its selection";
  EXPECT_EQ(doc().changes(), changes);
}

// The selected text box's outline lies over the selected comment's handles.
TEST_F(EditingImage, TheSelectedTextBoxIsDrawnOverTheSelectedComment) {
  ASSERT_NO_FATAL_FAILURE(open_letter(612, 792, "<< /Type /Annot /Subtype /Square /Rect [100 500 300 600] >>"));
  quarn_edit::added::types::AddedText box;
  box.text = "Box";
  box.size = 20;
  box.rect = {60, 576, 140, 600};  // its top edge through the comment's top-left handle
  ASSERT_TRUE(w_.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  w_.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  view().content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  view().comments.selected = std::pair<std::size_t, std::size_t>{0, 0};
  w_.frame_with({tk::event::PointerMoved{on_page(500, 700)}});
  settle(6);
  const tk::ColorImage image = w_.window->read_pixels();
  const double sx = double(image.width) / w_.options.width, sy = double(image.height) / w_.options.height;
  // The box's outline runs 1.75 points above its top, inside the white of
  // the comment's handle at (100, 192 from the top).
  const tk::Vec2 p = on_page(100, 192) - tk::Vec2{0, 1.75f};
  const tk::Color32 c =
      image.pixels[static_cast<std::uint64_t>(p.y * sy) * image.width + static_cast<std::uint64_t>(p.x * sx)];
  EXPECT_TRUE(c.b > c.r + 60 && c.b > 120) << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Which objects are selected, by kind and index.
std::vector<quarn_edit::objects::ObjectTarget> targets(const canvas::DocView& view) {
  std::vector<quarn_edit::objects::ObjectTarget> out;
  for (const auto& o : view.objects.objects) out.push_back({o.kind, o.index});
  return out;
}

// Page images, added text boxes and the object selection offer themselves
// to the page router: the topmost image by its body, the selected one also
// by its eight handles and its rotation handle (nearer than 8 points), an
// added text box by its body and the selected one by its corners (within 6
// points), the object selection above the bodies under it; an image being
// dragged is the only target while the drag lasts.
TEST_F(EditingImage, PicturesAddedBoxesAndTheSelectionAreHitTargets) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  namespace pi = quarn_desktop::canvas::page_input;
  namespace pl = quarn_desktop::tools::page_layer;
  namespace pr = quarn_desktop::canvas::page_router;
  namespace tool = quarn_desktop::state::tool;
  const std::vector<canvas::PageImage> listed = images();
  auto hits = [&](quarn_desktop::state::QuickTool t, tk::Vec2 at) {
    pi::PageToolCx cx;
    cx.tool = std::move(t);
    cx.document = &doc();
    cx.edit_enabled = true;
    cx.added_content = true;
    cx.comment_layer = tk::Rect::from_min_max({-1e5f, -1e5f}, {1e5f, 1e5f});
    pl::PageHits h = pl::PageHits::of(cx, {0, xf()});
    h.images = listed;
    return h.hits(view(), at, false);
  };
  using Part = pr::PicturePart;
  struct Case {
    const char* what;
    tk::Vec2 at;
    std::optional<Part> part;  // of the last picture hit; none: no picture hit
    std::uint8_t priority;
    pr::Cursor cursor;
  };
  auto check = [&](const Case& c, quarn_desktop::state::QuickTool t = tool::EditText{}) {
    const auto found = hits(std::move(t), c.at);
    const pr::Hit* last = nullptr;
    for (const auto& h : found)
      if (std::holds_alternative<pr::Owner::Picture>(h.owner.value)) last = &h;
    ASSERT_EQ(last != nullptr, c.part.has_value()) << c.what;
    if (!last) return;
    const auto& p = std::get<pr::Owner::Picture>(last->owner.value);
    EXPECT_EQ(p.index, 0u) << c.what;
    EXPECT_EQ(p.part, *c.part) << c.what;
    EXPECT_EQ(last->priority, c.priority) << c.what;
    EXPECT_EQ(last->cursor, c.cursor) << c.what;
  };
  const tk::Rect r = image_rect();
  const tk::Vec2 right{r.max.x, r.center().y};
  check({"an unselected image", r.center(), Part{Part::Body{}}, 1, pr::Cursor::PointingHand});
  check({"no handles before it is selected", right + tk::Vec2{4, 0}, std::nullopt, 0, pr::Cursor::Default});
  check({"not under Select", r.center(), std::nullopt, 0, pr::Cursor::Default}, tool::Select{});
  select_image();
  const Case selected[] = {
      {"the selected image", r.center(), Part{Part::Body{}}, 1, pr::Cursor::Move},
      {"its right handle", right + tk::Vec2{7.5f, 0}, Part{Part::Corner{3}}, 6, pr::Cursor::ResizeHorizontal},
      {"8 points is too far", right + tk::Vec2{8, 0}, std::nullopt, 0, pr::Cursor::Default},
      {"its top-left corner", r.min, Part{Part::Corner{0}}, 6, pr::Cursor::ResizeNwSe},
      {"its top-right corner", {r.max.x, r.min.y}, Part{Part::Corner{2}}, 6, pr::Cursor::ResizeNeSw},
      {"its bottom edge", {r.center().x, r.max.y}, Part{Part::Corner{5}}, 6, pr::Cursor::ResizeVertical},
      {"its rotation handle", {r.center().x, r.min.y - 22}, Part{Part::Knob{}}, 6, pr::Cursor::Grab},
  };
  for (const Case& c : selected) check(c);

  // While the image is dragged it is the one target, wherever the pointer is.
  view().image_tool.drag = quarn_desktop::tools::edit_text_ui::image::kDragMove;
  const auto dragged = hits(tool::EditText{}, r.max + tk::Vec2{100, 100});
  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_TRUE(dragged[0].owner.eq(pr::Owner{pr::Owner::Picture{0, Part{Part::Body{}}}}));
  EXPECT_EQ(dragged[0].priority, 6);
  view().image_tool.drag = quarn_desktop::tools::edit_text_ui::image::kNoDrag;

  // A marquee beside the text makes the image the object selection, which
  // then answers above the image's body.
  w_.drag(on_page(100, 300), on_page(200, 350));
  settle();
  ASSERT_EQ(view().objects.objects.size(), 1u);
  const auto on_selection = pr::top(hits(tool::EditText{}, r.center()), tool::EditText{});
  ASSERT_TRUE(on_selection);
  EXPECT_TRUE(on_selection->owner.eq(pr::Owner{pr::Owner::Objects{pr::ObjectsPart::Selection}}));
  EXPECT_EQ(on_selection->priority, 5);
  view().objects.clear();

  w_.app->tools.quick_tool = tool::AddText{};
  settle(2);
  // An added text box where the page has neither text nor the picture.
  const auto blocks = doc().text_blocks(0);
  ASSERT_TRUE(blocks);
  std::optional<tk::Vec2> free;
  for (const double y : {455.0, 60.0, 250.0, 120.0})
    for (const double x : {470.0, 40.0, 300.0}) {
      const tk::Rect spot = tk::Rect::from_min_max(on_page(x, y), on_page(x + 120, y + 30)).expand(10);
      const bool on_text = std::any_of(blocks->begin(), blocks->end(), [&](const auto& b) {
        const tk::Rect t = xf().user_rect(doc().info(), 0,
                                          {static_cast<float>(b.rect[0]), static_cast<float>(b.rect[1]),
                                           static_cast<float>(b.rect[2]), static_cast<float>(b.rect[3])});
        return t.intersects(spot);
      });
      if (!free && !on_text && !r.intersects(spot)) free = on_page(x, y);
    }
  ASSERT_TRUE(free) << "no free place on the page";
  const tk::Vec2 at = *free;
  w_.click(at);
  settle();
  ASSERT_TRUE(view().content.draft);
  ASSERT_NO_FATAL_FAILURE(type("Hello"));
  finish_box();
  ASSERT_EQ(applied(), "Add text");
  settle(4);
  ASSERT_TRUE(view().content.selected);
  const std::size_t item = view().content.selected->second;
  const auto& box = std::get<quarn_edit::added::types::AddedText>(
      quarn_desktop::tools::content_ui::on_page(doc().added().items, 0).at(item).second->content);
  const auto shown = quarn_desktop::tools::content_ui::screen_rect(xf(), doc().info().pages, 0, box.rect);
  ASSERT_TRUE(shown);
  struct AddedCase {
    const char* what;
    tk::Vec2 at;
    std::optional<std::pair<bool, bool>> corner;
    std::uint8_t priority;
    pr::Cursor cursor;
  };
  const AddedCase added[] = {
      {"the body", shown->center(), std::nullopt, 5, pr::Cursor::Move},
      {"2 points outside", {shown->center().x, shown->max.y + 2}, std::nullopt, 5, pr::Cursor::Move},
      {"the top-left corner", shown->min - tk::Vec2{6, 0}, std::pair{true, true}, 6, pr::Cursor::ResizeNwSe},
      {"the top-right corner", {shown->max.x, shown->min.y}, std::pair{false, true}, 6, pr::Cursor::ResizeNeSw},
      {"the bottom-right corner", shown->max, std::pair{false, false}, 6, pr::Cursor::ResizeNwSe},
  };
  for (const auto t : {quarn_desktop::state::QuickTool{tool::EditText{}}, quarn_desktop::state::QuickTool{tool::Select{}}})
    for (const AddedCase& c : added) {
      const auto found = hits(t, c.at);
      const auto it = std::find_if(found.begin(), found.end(),
                                   [](const pr::Hit& h) { return std::holds_alternative<pr::Owner::Added>(h.owner.value); });
      ASSERT_NE(it, found.end()) << c.what;
      const auto& a = std::get<pr::Owner::Added>(it->owner.value);
      EXPECT_EQ(a.index, item) << c.what;
      EXPECT_EQ(a.corner, c.corner) << c.what;
      EXPECT_EQ(it->priority, c.priority) << c.what;
      EXPECT_EQ(it->cursor, c.cursor) << c.what;
    }
  const auto hand = hits(tool::Hand{}, shown->center());
  EXPECT_TRUE(std::none_of(hand.begin(), hand.end(),
                           [](const pr::Hit& h) { return std::holds_alternative<pr::Owner::Added>(h.owner.value); }))
      << "the Hand tool sees no added box";
}

// Selecting a page image that an added picture shows selects that added
// picture too (the Edit panel then shows it); selecting one that no added
// picture shows leaves no added item selected.
TEST_F(EditingImage, SelectingAnImageSelectsTheAddedPictureItShows) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  std::vector<std::uint8_t> rgb(std::size_t{40} * 20 * 3, 120);
  auto png = quarn_filters::codec::png::encode(40, 20, 3, rgb);
  ASSERT_TRUE(png);
  w_.app->parts().images().add_image("a.png", std::make_shared<const quarn_cos::Contents>(*png));
  EXPECT_EQ(applied(), "Add image");
  settle();
  ASSERT_EQ(doc().added().items.size(), 1u);
  const auto added = std::get<quarn_edit::added::types::AddedImage>(doc().added().items[0].content).image;
  const auto now = images();
  ASSERT_EQ(now.size(), 2u);
  std::size_t shown = 0, other = 1;
  if (now[1].object == added) std::swap(shown, other);
  ASSERT_EQ(now[shown].object, added);
  const auto rect = [&](std::size_t i) { return canvas::image_screen_rect(now[i], xf(), doc().info(), 0); };
  // The added picture may lie over the other image: that one is clicked
  // near its corner.
  const tk::Vec2 beside = rect(other).min + tk::Vec2{5, 5};
  ASSERT_FALSE(rect(shown).expand(2).contains(beside));

  w_.click(beside);
  settle();
  ASSERT_EQ(view().requests.image_selection, (canvas::ImageSelection{0, other, false}));
  EXPECT_FALSE(view().content.selected) << "no added picture shows the corpus image";

  const tk::Rect r = rect(shown);
  w_.click(r.center());
  settle();
  ASSERT_EQ(view().requests.image_selection, (canvas::ImageSelection{0, shown, false}));
  EXPECT_EQ(view().content.selected, (std::optional<std::pair<std::size_t, std::size_t>>{{0, 0}}));

  w_.click(beside);
  settle();
  EXPECT_FALSE(view().content.selected) << "the added picture is let go with its image";
}

TEST_F(EditingImage, AMarqueeOnEmptySpaceSelectsWhatItTouchesAndShiftAddsToIt) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  using quarn_edit::objects::ObjectKind;
  // Left of the picture and below the text: a drag there touches only the
  // picture.
  w_.drag(on_page(100, 300), on_page(200, 350));
  settle();
  const auto picture = targets(view());
  ASSERT_EQ(picture.size(), 1u) << (view().objects.message ? *view().objects.message : "");
  EXPECT_EQ(picture[0].kind, ObjectKind::Image);
  EXPECT_FALSE(view().requests.image_selection) << "no single-object editing beside it";

  // With Shift a second marquee over the left edge of the paragraph adds it.
  w_.drag(on_page(60, 182), on_page(95, 200), tk::Modifiers::SHIFT());
  settle();
  ASSERT_EQ(targets(view()).size(), 2u);
  EXPECT_EQ(targets(view())[0], picture[0]);
  EXPECT_EQ(targets(view())[1].kind, ObjectKind::Text);

  // A plain marquee replaces the selection; 3 points wide it is too thin to
  // select anything, 4 points wide it takes the picture.
  const tk::Rect r = image_rect();
  const tk::Vec2 start{r.min.x - 2.5f, r.center().y};
  w_.drag(start, start + tk::Vec2{3, 40});
  settle();
  EXPECT_TRUE(view().objects.objects.empty()) << "3 x 40 selects nothing";
  w_.drag(start, start + tk::Vec2{4, 40});
  settle();
  EXPECT_EQ(targets(view()), picture);

  // Delete takes the marquee's picture away in one step.
  w_.press_key(tk::Key::Delete);
  EXPECT_EQ(applied(), "Delete content");
  EXPECT_TRUE(images().empty());
}

TEST_F(EditingImage, ADoubleClickOnTheSelectionLetsItGoAndAPlainClickKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  w_.drag(on_page(100, 300), on_page(200, 350));
  settle();
  ASSERT_EQ(view().objects.objects.size(), 1u);
  const tk::Vec2 c = image_rect().center();
  w_.click(c);
  settle();
  EXPECT_EQ(view().objects.objects.size(), 1u) << "a click on the selection moves nothing and keeps it";
  EXPECT_FALSE(view().requests.edit_waiting());
  // Well apart from the click before, so the two are not one double click.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  w_.click(c, 2);
  settle();
  EXPECT_TRUE(view().objects.objects.empty());

  // An edit made by anything else may renumber the page's objects: the
  // selection goes with it.
  w_.drag(on_page(100, 300), on_page(200, 350));
  settle();
  ASSERT_EQ(view().objects.objects.size(), 1u);
  ASSERT_TRUE(w_.app->execute("page.rotate"));
  settle();
  EXPECT_TRUE(view().objects.objects.empty()) << "turning the page lets the selection go";
  EXPECT_FALSE(view().objects.page);
}

TEST_F(EditingImage, AThousandSelectedObjectsTakeNoMore) {
  ASSERT_NO_FATAL_FAILURE(open_picture());
  // A selection already at the limit (stand-ins far off the picture).
  auto& s = view().objects;
  s.page = 0;
  for (std::uint64_t i = 0; i < quarn_desktop::tools::object_ui::kMostObjects; ++i)
    s.objects.push_back({quarn_edit::objects::ObjectKind::Text, 5000 + i, "text", {1, 1, 2, 2}, std::nullopt});
  w_.click(image_rect().center(), 1, tk::Modifiers::SHIFT());
  settle();
  EXPECT_EQ(toast(), "Select at most 1000 objects at a time.");
  EXPECT_EQ(view().objects.objects.size(), quarn_desktop::tools::object_ui::kMostObjects);
  w_.app->docs.notices.toast.reset();
  // A Shift marquee over the picture is refused the same way.
  w_.drag(on_page(100, 300), on_page(200, 350), tk::Modifiers::SHIFT());
  settle();
  EXPECT_EQ(toast(), "Select at most 1000 objects at a time.");
  EXPECT_EQ(view().objects.objects.size(), quarn_desktop::tools::object_ui::kMostObjects);
  EXPECT_EQ(view().objects.objects.back().index, 5000 + quarn_desktop::tools::object_ui::kMostObjects - 1);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
