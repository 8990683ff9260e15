// What the document area does with clicks and drags in the real window:
// full-screen reading turns the page on a click that does nothing else, the
// scroll bar's movement is navigation for the find bar, and the first click
// on a form field of a newly opened tab takes the typing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/find.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/page_boxes_dialog.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/prefs/store.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"

#include "weft_ui/tk/text_edit.hpp"

#include "quarn_desktop/canvas/field_editors.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace canvas = quarn_desktop::canvas;

namespace {

constexpr std::array<int, 2> kWindow{1280, 900};
constexpr double kPageW = 612, kPageH = 792;

std::filesystem::path write(const std::filesystem::path& file, const quarn_testkit::Bytes& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return file;
}

// Five pages; the first holds a link over [100 600 300 700] to page 4.
quarn_testkit::Bytes linked_pages() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const std::uint32_t link = b.reserve();
  std::vector<std::uint32_t> pages;
  pages.push_back(b.add_page("BT /F1 24 Tf 110 640 Td (Go to page 4) Tj ET", kPageW, kPageH,
                             "/Annots [" + std::to_string(link) + " 0 R]"));
  for (int i = 2; i <= 5; ++i)
    pages.push_back(b.add_page("BT /F1 48 Tf 200 380 Td (Page " + std::to_string(i) + ") Tj ET", kPageW, kPageH));
  b.set(link, "<< /Type /Annot /Subtype /Link /Rect [100 600 300 700] /Border [0 0 0] /Dest [" +
                  std::to_string(pages[3]) + " 0 R /Fit] >>");
  return b.build();
}

// One page with a link over [100 600 300 700] to the page `page` (0-based)
// of the PDF file `file`, named as the link names it.
quarn_testkit::Bytes remote_link(const std::string& file, int page) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const std::uint32_t link = b.reserve();
  b.add_page("BT /F1 24 Tf 110 640 Td (Other file) Tj ET", kPageW, kPageH, "/Annots [" + std::to_string(link) + " 0 R]");
  b.set(link, "<< /Type /Annot /Subtype /Link /Rect [100 600 300 700] /Border [0 0 0] /A << /S /GoToR /F (" + file +
                  ") /D [" + std::to_string(page) + " /Fit] >> >>");
  return b.build();
}

// One page with a text field over [100 600 400 640].
quarn_testkit::Bytes one_field() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const std::uint32_t field = b.reserve();
  b.add_page("BT /F1 18 Tf 100 660 Td (Name:) Tj ET", kPageW, kPageH, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field,
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 600 400 640] /F 4 /DA (/Helv 12 Tf 0 g) "
        "/MK << /BG [1 1 0.8] >> >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) +
                      " 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                      "/BaseFont /Helvetica >> >> >> >>");
  return b.build();
}

class AreaInputWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-area-input");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  void open(const std::filesystem::path& file) {
    w_ = ws::open_app(dir_, {file.string()}, {{"zoom", "100"}}, kWindow);
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  canvas::DocView& view(std::size_t i = 0) { return w_.app->view_state.views[i]; }
  // The screen point of page point (x, y) (PDF units, from the bottom) of
  // `page` as drawn last frame.
  std::optional<tk::Vec2> screen_point(std::size_t page, double x, double y, std::size_t v = 0) {
    for (const auto& f : view(v).page_frames)
      if (f.page == page)
        return tk::Vec2{f.rect.min.x + static_cast<float>(x / kPageW) * f.rect.width(),
                        f.rect.min.y + static_cast<float>((kPageH - y) / kPageH) * f.rect.height()};
    return std::nullopt;
  }
  // Frames for `seconds` of real time.
  void frames_for(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      w_.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Full-screen reading as it stands once started: one page at a time.
  void present() {
    view().continuous = false;
    view().layout = canvas::PageLayout::Single;
    view().saved_view = canvas::SavedView{};
    ASSERT_TRUE(w_.frames_until([&] { return screen_point(view().current_page, 0, 0).has_value(); }, 500));
  }

  std::filesystem::path dir_;
  ws::AppWindow w_;
};

// In full-screen reading a click on the page turns it after the double-click
// time; a click that follows a link goes where the link points and no
// further, a double click turns nothing twice, and a drag turns nothing.
TEST_F(AreaInputWindow, PresentationClickTurnsThePageUnlessItFollowedALink) {
  open(write(dir_ / "linked.pdf", linked_pages()));
  present();

  const auto link = screen_point(0, 200, 650);
  ASSERT_TRUE(link);
  w_.click(*link);
  frames_for(0.8);
  EXPECT_EQ(view().current_page, 3u) << "the link's click also turned the page";
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "area_input_link_followed.png"));

  // A click where nothing is turns the page forward, Shift+click back.
  ASSERT_TRUE(w_.frames_until([&] { return screen_point(3, 0, 0).has_value(); }, 500));
  const auto blank = screen_point(3, 500, 100);
  ASSERT_TRUE(blank);
  w_.click(*blank);
  frames_for(0.8);
  EXPECT_EQ(view().current_page, 4u);
  ASSERT_TRUE(w_.frames_until([&] { return screen_point(4, 0, 0).has_value(); }, 500));
  w_.click(*screen_point(4, 500, 100), 1, tk::Modifiers::SHIFT());
  frames_for(0.8);
  EXPECT_EQ(view().current_page, 3u);

  // A drag that selects nothing is no click: beside the page it turns
  // nothing (no selection is there to hold the page).
  ASSERT_TRUE(w_.frames_until([&] { return screen_point(3, 0, 0).has_value(); }, 500));
  const auto edge = screen_point(3, 0, 400);
  ASSERT_TRUE(edge);
  ASSERT_GT(edge->x - view().viewport.min.x, 180.0f) << "no room beside the page";
  const tk::Vec2 from = *edge - tk::Vec2{170, 0};
  w_.drag(from, from + tk::Vec2{120, 60});
  frames_for(0.8);
  EXPECT_TRUE(view().selection.text_selection.is_none());
  EXPECT_EQ(view().current_page, 3u) << "the drag turned the page";
}

// Dragging the scroll bar moves the view: the find bar counts its next run
// from where the view is then, as after any other jump.
TEST_F(AreaInputWindow, ScrollBarDragIsNavigationForTheFindBar) {
  open(write(dir_ / "pages.pdf", linked_pages()));
  // An open bar with nothing typed yet: no page texts arrive to move its
  // anchor on their own.
  view().find.emplace();
  view().find->anchor_page = 0;
  view().find->bar_hidden = true;  // the bar stands where the scroll bar begins
  w_.frame();
  ASSERT_TRUE(view().find);
  view().find->navigated = false;
  view().find->anchor_page = 0;
  const tk::Rect area = view().viewport;
  const float before = view().scroll.scroll_offset[1];
  w_.drag({area.max.x - 4, area.min.y + 10}, {area.max.x - 4, area.min.y + 160});
  frames_for(0.2);
  ASSERT_GT(view().scroll.scroll_offset[1], before + 50) << "the scroll bar did not move the view";
  ASSERT_TRUE(view().find);
  EXPECT_TRUE(view().find->navigated);
  EXPECT_FALSE(view().find->anchor_page);
}

// A middle-button drag moves the pages with the pointer, the other way with
// "invert_middle_drag" on; a secondary-button drag pans them with the
// pointer and opens no menu, while a secondary click opens the pages' menu;
// a square comment drawn with the pointer held in the bottom band of the
// area scrolls the view on towards the end.
TEST_F(AreaInputWindow, MiddleDragAndADrawnCommentAtTheEdgeScrollTheView) {
  open(write(dir_ / "pages.pdf", linked_pages()));
  view().go_to_page(2);
  ASSERT_TRUE(w_.show_page(2));
  const tk::Rect area = view().viewport;
  const tk::Vec2 from = area.center();
  ASSERT_TRUE(view().scroll.pages_id);
  const tk::Id menu = view().scroll.pages_id->with("context-menu");
  struct Case {
    tk::PointerButton button;
    bool invert;
    float moved;  // the pointer goes 100 points up
  };
  for (const Case& c : std::vector<Case>{{tk::PointerButton::Middle, false, 100},
                                         {tk::PointerButton::Middle, true, -100},
                                         {tk::PointerButton::Secondary, false, 100}}) {
    SCOPED_TRACE(static_cast<int>(c.button));
    SCOPED_TRACE(c.invert);
    w_.app->prefs.invert_middle_drag = c.invert;
    const float before = view().scroll.scroll_offset[1];
    w_.frame_with({tk::event::PointerMoved{from}});
    w_.frame_with({tk::event::PointerButton{from, c.button, true, {}}});
    for (int i = 1; i <= 5; ++i) w_.frame_with({tk::event::PointerMoved{from - tk::Vec2{0, 20.0f * i}}});
    w_.frame_with({tk::event::PointerButton{from - tk::Vec2{0, 100}, c.button, false, {}}});
    frames_for(0.1);
    EXPECT_NEAR(view().scroll.scroll_offset[1] - before, c.moved, 1);
    EXPECT_FALSE(w_.window->ctx().is_popup_open(menu)) << "a drag opened the pages' menu";
  }
  w_.app->prefs.invert_middle_drag = false;
  const float still = view().scroll.scroll_offset[1];
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Secondary, false, {}}});
  w_.frame();
  EXPECT_TRUE(w_.window->ctx().is_popup_open(menu)) << "a secondary click opens the pages' menu";
  EXPECT_EQ(view().scroll.scroll_offset[1], still);
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !w_.window->ctx().is_popup_open(menu); }, 60));

  ASSERT_TRUE(w_.app->execute("comment.square"));
  const float before = view().scroll.scroll_offset[1];
  const tk::Vec2 band{from.x, area.max.y - 10};
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + (band - from) * (i / 8.0f)}});
  const float reached = view().scroll.scroll_offset[1];
  frames_for(0.3);  // the pointer held still in the band
  EXPECT_GT(view().scroll.scroll_offset[1], reached + 20) << "the view stopped with the pointer";
  // Held 16 points into the band, the view moves at 175 points per second of
  // the clock's time, whatever the frame rate: frames here come at least
  // 10 ms apart, slower than the ordinary 1/60 s when the machine is busy.
  // A frame past 50 ms is a stall and moves by 50 ms at most.
  w_.frame_with({tk::event::PointerMoved{{from.x, area.max.y - 16}}});
  w_.frame();
  const float start_offset = view().scroll.scroll_offset[1];
  double seconds = 0;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w_.frame();
    seconds += std::min(w_.window->ctx().input().dt, 0.05f);
  }
  EXPECT_NEAR((view().scroll.scroll_offset[1] - start_offset) / seconds, 175.0, 20.0) << "over " << seconds << " s";
  w_.frame_with({tk::event::PointerButton{band, tk::PointerButton::Primary, false, {}}});
  EXPECT_GT(view().scroll.scroll_offset[1], before + 20);
}

// The first click in a form field of a tab just opened puts the caret
// there, and what is typed next goes into the field.
TEST_F(AreaInputWindow, FirstClickInAFieldOfANewTabTakesTheTyping) {
  const auto field_file = write(dir_ / "form.pdf", one_field());
  open(write(dir_ / "pages.pdf", linked_pages()));
  quarn_desktop::open::open_path_request(w_.app->docs, field_file.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(w_.frames_until(
      [&] {
        if (w_.app->view_state.views.size() != 2 || w_.app->docs.active != 1u) return false;
        auto it = view(1).cache.page_rasters.find(0);
        return it != view(1).cache.page_rasters.end() && it->second.key == view(1).scroll.render_key &&
               screen_point(0, 0, 0, 1).has_value();
      },
      3000));
  const auto in_field = screen_point(0, 150, 620, 1);
  ASSERT_TRUE(in_field);
  w_.click(*in_field);
  w_.frame();
  ASSERT_TRUE(view(1).field_editors.focus) << "the first click opened no editor";
  w_.frame_with({tk::event::Text{"Ada"}});
  w_.frame();
  ASSERT_TRUE(view(1).field_editors.focus);
  EXPECT_EQ(view(1).field_editors.focus->draft, "Ada");
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "area_input_field_typed.png"));
}

// A press that opens a field and drags on before the release selects the
// text it passes over; the field stays open for typing.
TEST_F(AreaInputWindow, PressAndDragIntoAFieldSelectsItsText) {
  quarn_testkit::PdfBuilder b;
  const std::uint32_t field = b.reserve();
  b.add_page("", kPageW, kPageH, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field,
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hello wide world) /Rect [100 600 400 640] /F 4 "
        "/DA (/Helv 12 Tf 0 g) >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /DA (/Helv 12 Tf 0 g) >>");
  open(write(dir_ / "drag.pdf", b.build()));
  const auto from = screen_point(0, 104, 620);
  const auto to = screen_point(0, 390, 620);
  ASSERT_TRUE(from && to);
  w_.drag(*from, *to);
  w_.frame();
  ASSERT_TRUE(view().field_editors.focus) << "the drag closed the editor";
  const auto id = quarn_desktop::canvas::field_editors::field_id(view().doc, "name", 0);
  const auto state = tk::TextEditState::load(w_.window->ctx(), id);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->cursor.empty()) << "dragging selected nothing";
  EXPECT_EQ(state->cursor.min(), 0u);
}

// "Hide field highlights" in one form's bar turns the highlights off for
// that tab and for every document opened after it, and the choice is the
// saved preference.
TEST_F(AreaInputWindow, HidingFieldHighlightsIsTheDefaultForTheNextDocument) {
  open(write(dir_ / "form.pdf", one_field()));
  ASSERT_TRUE(view().highlight_fields);
  ASSERT_TRUE(ws::click_labelled(w_, "Hide field highlights", {tk::Role::Button}));
  ASSERT_TRUE(w_.frames_until([&] { return ws::node_labelled(w_, "Highlight fields") != nullptr; }, 500));
  EXPECT_FALSE(view().highlight_fields);
  EXPECT_FALSE(w_.app->prefs.highlight_fields);

  const auto second = write(dir_ / "form2.pdf", one_field());
  quarn_desktop::open::open_path_request(w_.app->docs, second.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(w_.frames_until(
      [&] { return w_.app->view_state.views.size() == 2 && w_.app->docs.active == 1u && view(1).laid_out; }, 3000));
  EXPECT_FALSE(view(1).highlight_fields);
  ASSERT_TRUE(w_.frames_until([&] { return ws::node_labelled(w_, "Highlight fields") != nullptr; }, 500));
  EXPECT_EQ(ws::node_labelled(w_, "Hide field highlights"), nullptr);

  w_.app->shutdown();
  const auto text = quarn_desktop::prefs::KeyValueStore::open(dir_ / "settings").get_string("quarn");
  ASSERT_TRUE(text);
  EXPECT_EQ(nlohmann::json::parse(*text).value("highlight_fields", true), false) << *text;
}

}  // namespace

// The Crop tool: a drag on the page is one "Crop page" step whose box qpdf
// reads back, a 3-point slip crops nothing, and a drag out past the page's
// edge stops at the edge. A double click asks for Set Page Boxes.
TEST_F(AreaInputWindow, CropDragCropsThePageItStartedOn) {
  const auto file = write(dir_ / "crop.pdf", linked_pages());
  open(file);
  auto& app = *w_.app;
  ASSERT_TRUE(app.execute("page.crop"));
  ASSERT_TRUE(app.docs.notices.toast);
  EXPECT_EQ(app.docs.notices.toast->text,
            "Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes");
  const auto* doc = app.docs.session.get(view().doc);
  ASSERT_TRUE(doc);

  // A slip of 3 points makes no step.
  const auto a = screen_point(0, 100, 500), tiny = screen_point(0, 103, 497);
  ASSERT_TRUE(a && tiny);
  w_.drag(*a, *tiny);
  w_.frame();
  w_.frame();
  EXPECT_EQ(doc->undo_steps(), 0u);

  const auto from = screen_point(0, 100, 300), to = screen_point(0, 400, 600);
  ASSERT_TRUE(from && to);
  w_.drag(*from, *to);
  ASSERT_TRUE(w_.frames_until([&] { return app.docs.session.get(view().doc)->undo_steps() == 1; }));
  doc = app.docs.session.get(view().doc);
  EXPECT_EQ(doc->undo_label().value_or(""), "Crop page");
  // One crop, then the pointer is the select tool again.
  w_.frame();
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(app.tools.quick_tool));
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !app.docs.session.get(view().doc)->is_modified(); }));
  const std::string boxes = quarn_testkit::command_output("pdfinfo -box -f 1 -l 2 '" + file.string() + "' 2>/dev/null");
  // Page 1's crop box is the dragged rectangle, within a point of screen
  // rounding; page 2 keeps its media box.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const auto at = boxes.find("Page    1 CropBox:");
  ASSERT_NE(at, std::string::npos) << boxes;
  ASSERT_EQ(std::sscanf(boxes.c_str() + at + 18, "%lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4) << boxes;
  EXPECT_NEAR(x0, 100, 1.5);
  EXPECT_NEAR(y0, 300, 1.5);
  EXPECT_NEAR(x1, 400, 1.5);
  EXPECT_NEAR(y1, 600, 1.5);
  EXPECT_NE(boxes.find("Page    2 CropBox:       0.00     0.00   612.00   792.00"), std::string::npos) << boxes;

  // Past the page's edge the crop stops at the edge (the page now shows
  // only its crop box, so the drag starts inside that).
  std::optional<tk::Rect> shown;
  ASSERT_TRUE(w_.frames_until([&] {
    for (const auto& f : view().page_frames)
      if (f.page == 0) shown = f.rect;
    return shown.has_value();
  }));
  ASSERT_TRUE(app.execute("page.crop"));
  // Out past the page's corner, still inside the window.
  w_.drag(shown->center(), {std::min(shown->max.x + 60, kWindow[0] - 10.0f), std::min(shown->max.y + 60, kWindow[1] - 10.0f)});
  ASSERT_TRUE(w_.frames_until([&] { return app.docs.session.get(view().doc)->undo_steps() == 2; }));
  const auto& box = app.docs.session.get(view().doc)->info().pages[0].bbox;
  EXPECT_NEAR(box[2], 400, 1.5);
  EXPECT_NEAR(box[1], 300, 1.5);

  // A double click on page 3 opens Set Page Boxes for that page only, its
  // values read from that page, whatever pages the dialog was last set for.
  auto& boxes_draft = app.parts().page_boxes().draft;
  boxes_draft.pages.kind = quarn_desktop::dialogs::pageboxes::BoxPages::Kind::All;
  boxes_draft.loaded_page = 0;
  view().go_to_page(2);
  ASSERT_TRUE(w_.show_page(2));
  ASSERT_TRUE(app.execute("page.crop"));
  const auto third = screen_point(2, 300, 400);
  ASSERT_TRUE(third);
  w_.click(*third, 2);
  ASSERT_TRUE(w_.frames_until([&] {
    return app.dialog_state.dialog && app.dialog_state.dialog->kind == quarn_desktop::state::DialogKind::PageBoxes;
  }));
  w_.frame();
  EXPECT_EQ(view().current_page, 2u);
  EXPECT_EQ(boxes_draft.pages.kind, quarn_desktop::dialogs::pageboxes::BoxPages::Kind::Current);
  EXPECT_EQ(boxes_draft.selected(view().current_page, 5), (std::vector<std::size_t>{2}));
  EXPECT_EQ(boxes_draft.loaded_page, std::optional<std::size_t>{2});
}

// MarqueeZoom and Snapshot take the dragged area: the marquee fits it to the
// window (the zoom grows), the snapshot copies it.
TEST_F(AreaInputWindow, MarqueeZoomAndSnapshotTakeTheDraggedArea) {
  open(write(dir_ / "area.pdf", linked_pages()));
  auto& app = *w_.app;
  ASSERT_TRUE(app.execute("view.marquee_zoom"));
  const float before = view().zoom;
  const auto from = screen_point(0, 100, 500), to = screen_point(0, 250, 600);
  ASSERT_TRUE(from && to);
  w_.drag(*from, *to);
  ASSERT_TRUE(w_.frames_until([&] { return view().zoom > before * 1.5f; })) << view().zoom;

  // Back to the zoom it had, so the page's middle is on the screen.
  view().zoom = before;
  w_.frame();
  w_.frame();
  ASSERT_TRUE(app.execute("edit.snapshot"));
  ASSERT_TRUE(w_.frames_until([&] { return screen_point(view().current_page, 0, 0).has_value(); }));
  const std::size_t page = view().current_page;
  const auto a = screen_point(page, 0, 0);
  ASSERT_TRUE(a);
  // A 60 x 40 point area somewhere on the page being shown.
  std::optional<tk::Vec2> p, q;
  for (const auto& f : view().page_frames)
    if (f.page == page) {
      const tk::Vec2 c = f.rect.center();
      p = c - tk::Vec2{30, 20};
      q = c + tk::Vec2{30, 20};
    }
  ASSERT_TRUE(p && q);
  w_.drag(*p, *q);
  ASSERT_TRUE(w_.frames_until([&] {
    return app.docs.notices.toast && app.docs.notices.toast->text.starts_with("The selected area has been copied");
  }, 400)) << (app.docs.notices.toast ? app.docs.notices.toast->text : "");
}

// A link to another PDF: a file named relative to the document opens in a
// tab of its own at once; one named by its full path asks first, and
// "Allow" opens it. Each goes to the link's page.
TEST_F(AreaInputWindow, ALinkToALocalPdfOpensItAtItsPage) {
  write(dir_ / "target.pdf", linked_pages());
  struct Case {
    std::string name;
    std::string file;  // as the link names it
    bool asks;
  };
  const std::vector<Case> cases{{"relative.pdf", "target.pdf", false},
                                {"absolute.pdf", (dir_ / "target.pdf").string(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (w_.app) w_.app->shutdown();
    w_ = {};
    open(write(dir_ / c.name, remote_link(c.file, 2)));
    const auto at = screen_point(0, 200, 650);
    ASSERT_TRUE(at);
    w_.click(*at);
    if (c.asks) {
      auto allow = [&]() -> const tk::AccessNode* {
        for (const auto& n : w_.window->ctx().access().nodes())
          if (n.role == tk::Role::Button && n.label == "Allow" && n.bounds.is_positive()) return &n;
        return nullptr;
      };
      ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.remote_link.has_value() && allow(); }, 100))
          << (w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : "");
      EXPECT_EQ(w_.app->view_state.views.size(), 1u);
      w_.click(allow()->bounds.center());
    }
    ASSERT_TRUE(w_.frames_until([&] { return w_.app->view_state.views.size() == 2; }, 600))
        << (w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : "");
    EXPECT_FALSE(w_.app->docs.remote_link.has_value());
    ASSERT_TRUE(w_.frames_until([&] { return view(1).current_page == 2; }, 300)) << view(1).current_page;
    EXPECT_EQ(w_.app->docs.tabs.at(1).name, "target.pdf");
  }
}

}  // namespace QUARN_TEST_FILE
