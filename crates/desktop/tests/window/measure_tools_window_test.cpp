// Measuring in the real window: the measure commands pick the tool and
// open the measurement panel, synthetic clicks on the page collect the
// vertices, each measurement is one undo step, the panel shows what was
// measured, and the saved file holds the dimension annotations with their
// measure dictionaries as qpdf reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "quarn_desktop/canvas/page_draw.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class MeasureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    dir_ = ws::temp_dir("quarn-measure");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 18 Tf 72 740 Td (Plan) Tj ET");
    b.add_page("", 612, 1584);  // tall enough to fill the window alone
    const auto bytes = b.build();
    file_ = dir_ / "plan.pdf";
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    w_.app->prefs.units = quarn_desktop::prefs::Unit::Inches;
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(0); }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(view().doc); }
  std::string undo_label() { return doc().undo_label().value_or(""); }
  // A user-space point of page 0 on the screen, as the page lies now.
  tk::Vec2 at(double x, double y) {
    const auto& shown = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    return quarn_desktop::canvas::xform::PageXform::of(shown.rect, page, shown.rotation).user_to_screen(page, x, y);
  }
  const tk::AccessNode* node(std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // The widget labelled `label` that is not the label's own text.
  const tk::AccessNode* field(std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.role != tk::Role::Label) return &n;
    return nullptr;
  }
  bool shown(std::string_view label) {
    return w_.frames_until([&] { return node(label) != nullptr; }, 120);
  }
  // The command, then frames until the panel has laid the page out anew.
  void use(const char* id) {
    ASSERT_TRUE(w_.app->execute(id)) << id;
    ASSERT_TRUE(shown("Click the first point to begin."));
    ASSERT_TRUE(w_.show_page(0));
  }
  std::size_t annotations() { return doc().info().annotations.size(); }
  bool applied(std::size_t count) {
    return w_.frames_until([&] { return !view().requests.edit_waiting() && annotations() == count; }, 600);
  }
  void click(double x, double y, int times = 1) { w_.click(at(x, y), times); }

  fs::path dir_;
  fs::path file_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(MeasureWindow, DistanceAndAreaAreSavedAsMeasurementsAndUndone) {
  use("measure.distance");
  EXPECT_EQ(w_.app->tools.quick_tool, (quarn_desktop::state::QuickTool{quarn_desktop::state::tool::Measure{"distance"}}));
  // 144 points at the page's default scale of 1/72 in per point: 2 in.
  click(100, 700);
  ASSERT_TRUE(shown("0.00 in")) << "the panel reads the measurement being drawn";
  click(244, 700);
  ASSERT_TRUE(applied(1));
  EXPECT_EQ(undo_label(), "Measure distance");
  ASSERT_TRUE(shown("Page 1: 2.00 in"));
  // The saved measurement picked in the panel shows its reading again.
  w_.click(node("Page 1: 2.00 in")->bounds.center());
  ASSERT_TRUE(shown("X: 2.000   Y: 0.000"));

  // A 100 × 200 point rectangle, closed by a click beside its first corner.
  use("measure.area");
  const std::pair<double, double> corners[] = {{100, 500}, {200, 500}, {200, 700}, {100, 700}};
  for (const auto& [x, y] : corners) click(x, y);
  click(101.5, 501.5);
  ASSERT_TRUE(applied(2));
  EXPECT_EQ(undo_label(), "Measure area");
  const auto listing = doc().measurements();
  ASSERT_TRUE(listing.has_value());
  ASSERT_EQ(listing->measurements.size(), 2u);
  const auto& area = listing->measurements[1].reading;
  EXPECT_EQ(area.kind, quarn_measure::MeasureKind::Area);
  EXPECT_NEAR(area.value, 20000.0 / (72 * 72), 1e-6);

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }, 600));
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  const json saved = json::parse(quarn_testkit::command_output("qpdf --json=2 --json-key=qpdf '" + file_.string() + "'"),
                                 nullptr, false);
  ASSERT_TRUE(saved.is_object() && saved["qpdf"].size() == 2);
  const json& objects = saved["qpdf"][1];
  auto resolved = [&](const json& v) -> json {
    if (v.is_string() && objects.contains("obj:" + v.get<std::string>())) return objects["obj:" + v.get<std::string>()]["value"];
    return v;
  };
  std::map<std::string, std::pair<std::string, json>> found;  // subtype: intent, measure dictionary
  for (const auto& [key, obj] : objects.items()) {
    if (!obj.contains("value") || !obj["value"].is_object()) continue;
    const json& v = obj["value"];
    if (!v.contains("/Subtype") || !v.contains("/Measure")) continue;
    found[v["/Subtype"].get<std::string>()] = {v.value("/IT", ""), resolved(v["/Measure"])};
  }
  ASSERT_TRUE(found.contains("/Line")) << objects.dump();
  ASSERT_TRUE(found.contains("/Polygon"));
  EXPECT_EQ(found["/Line"].first, "/LineDimension");
  EXPECT_EQ(found["/Polygon"].first, "/PolygonDimension");
  for (const auto& [subtype, entry] : found) EXPECT_EQ(entry.second.value("/Type", ""), "/Measure") << subtype;

  // Undo takes the area away again, one step.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  ASSERT_TRUE(applied(1));
  EXPECT_EQ(undo_label(), "Measure distance");
}

TEST_F(MeasureWindow, KeysFinishTakeBackAndCancel) {
  // A perimeter needs two points: Enter after one says so and keeps it.
  use("measure.perimeter");
  click(100, 700);
  w_.press_key(tk::Key::Enter);
  EXPECT_EQ(view().measure.message.value_or(""), "This measurement needs at least 2 points.");
  EXPECT_EQ(view().measure.points.size(), 1u);
  click(200, 700);
  click(200, 600);
  w_.press_key(tk::Key::Backspace);
  EXPECT_EQ(view().measure.points.size(), 2u);
  // Backspace takes a point back, Delete does not.
  w_.press_key(tk::Key::Delete);
  EXPECT_EQ(view().measure.points.size(), 2u);
  // Escape typed in the panel's Label field is the field's: the drawing stays.
  const tk::AccessNode* label = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.label == "Label" && n.role == tk::Role::TextInput) label = &n;
  ASSERT_NE(label, nullptr);
  w_.click(label->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 60));
  w_.press_key(tk::Key::Escape);
  EXPECT_FALSE(w_.window->ctx().wants_keyboard_input());
  EXPECT_EQ(view().measure.points.size(), 2u);
  // A double click adds its vertex once and finishes.
  click(300, 650, 2);
  ASSERT_TRUE(applied(1));
  EXPECT_EQ(undo_label(), "Measure perimeter");
  ASSERT_EQ(doc().info().annotations.size(), 1u);
  EXPECT_EQ(doc().info().annotations[0].subtype, "PolyLine");
  EXPECT_EQ(doc().info().annotations[0].points.size(), 3u);

  // Escape mid-drawing leaves nothing behind; the tool stays.
  use("measure.distance");
  click(100, 600);
  ASSERT_EQ(view().measure.points.size(), 1u);
  w_.press_key(tk::Key::Escape);
  EXPECT_TRUE(view().measure.points.empty());
  EXPECT_FALSE(view().measure.reading.has_value());
  for (int i = 0; i < 10; ++i) w_.frame();
  EXPECT_FALSE(view().requests.edit_waiting());
  EXPECT_EQ(annotations(), 1u);
  EXPECT_EQ(w_.app->tools.quick_tool, (quarn_desktop::state::QuickTool{quarn_desktop::state::tool::Measure{"distance"}}));

  // Enter ends only a perimeter or an area: a distance keeps its point,
  // and nothing asks for more.
  click(100, 600);
  w_.press_key(tk::Key::Enter);
  EXPECT_EQ(view().measure.points.size(), 1u);
  EXPECT_FALSE(view().measure.message.has_value()) << *view().measure.message;
  // Escape drops it while only the next page is drawn, the first lying
  // beyond the margin in which pages are still laid out.
  view().go_to_page(1);
  ASSERT_TRUE(w_.show_page(1));
  w_.wheel(view().viewport.center(), -12);
  ASSERT_TRUE(w_.frames_until([&] {
    const auto& on = view().pages_on_screen;
    return on.size() == 1 && on[0].page == 1 &&
           on[0].rect.min.y < view().viewport.min.y - quarn_desktop::canvas::page_draw::kCullMargin;
  }, 120));
  w_.press_key(tk::Key::Escape);
  EXPECT_TRUE(view().measure.points.empty());
}

TEST_F(MeasureWindow, CalibrationAndACommonScaleSetTheDrawingScale) {
  use("measure.distance");
  // Two points an inch apart set the paper side of the ratio, no annotation.
  ASSERT_TRUE(shown("Calibrate from two points"));
  w_.click(node("Calibrate from two points")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] {
    return w_.app->tools.quick_tool == quarn_desktop::state::QuickTool{quarn_desktop::state::tool::Measure{"calibrate"}};
  }, 60));
  click(100, 650);
  click(172, 650);
  EXPECT_NEAR(view().measure.page_distance, 1.0, 1e-3);
  for (int i = 0; i < 10; ++i) w_.frame();
  EXPECT_EQ(annotations(), 0u);

  // 1:50 from the list: metres over millimetres of paper, for the page.
  w_.click(node("Common scales")->bounds.center());
  ASSERT_TRUE(shown("1:50"));
  w_.click(node("1:50")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Set measurement scale"; }, 600));
  EXPECT_EQ(view().measure.unit_text, "m");
  EXPECT_EQ(view().measure.ratio_text, "1:50");

  // A new distance reads in metres: 144 points = 50.8 mm of paper = 2.54 m.
  use("measure.distance");
  click(100, 700);
  click(244, 700);
  ASSERT_TRUE(applied(1));
  ASSERT_TRUE(shown("Page 1: 2.54 m"));
}

// A ratio typed in the field applies when focus moves off it, and that
// frame asks for the next, so the window shows the new scale without
// waiting for another event.
TEST_F(MeasureWindow, ARatioAppliedOnLeavingTheFieldIsShownAtOnce) {
  use("measure.distance");
  ASSERT_TRUE(shown("Drawing scale"));
  const tk::AccessNode* field = nullptr;
  const tk::AccessNode* title = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes()) {
    if (n.label != "Drawing scale") continue;
    if (n.role == tk::Role::TextInput) field = &n;
    if (n.role == tk::Role::Label) title = &n;
  }
  ASSERT_NE(field, nullptr);
  ASSERT_NE(title, nullptr);
  const tk::Vec2 off = title->bounds.center();
  w_.click(field->bounds.center());
  view().measure.ratio_text.clear();
  w_.frame_with({tk::event::Text{"1:20"}});
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_EQ(view().measure.ratio_text, "1:20");
  ASSERT_NE(view().measure.real_distance, 0.02);

  // The click off the field, as the control channel gives it: press and
  // release in one frame, then frames with no input. The focus leaves the
  // field in one of those, and the frame in which the scale changes asks
  // for another.
  std::optional<bool> asked_next;
  const std::vector<std::vector<tk::Event>> frames{
      {tk::event::PointerMoved{off}},
      {tk::event::PointerButton{off, tk::PointerButton::Primary, true, {}},
       tk::event::PointerButton{off, tk::PointerButton::Primary, false, {}}},
      {}, {}, {}};
  for (const auto& events : frames) {
    if (!events.empty()) w_.inject(events);
    quarn_desktop::app::WindowRequests out;
    const double before = view().measure.real_distance;
    const tk::FrameOutput frame = w_.window->frame([&](tk::Ui& ui) { w_.app->frame(ui, out); });
    if (!asked_next && view().measure.real_distance != before) asked_next = frame.repaint;
  }
  ASSERT_TRUE(asked_next.has_value()) << "the click off the field did not apply the ratio";
  EXPECT_TRUE(*asked_next);
  EXPECT_DOUBLE_EQ(view().measure.real_distance, 0.02);
}

// The snapping sensitivity is a slider of whole steps with its value shown
// beside the track, as the other value sliders are.
TEST_F(MeasureWindow, TheSnappingSensitivityShowsItsValue) {
  use("measure.distance");
  view().measure.snap = true;
  view().measure.snap_tolerance = 7;
  ASSERT_TRUE(shown("Sensitivity"));
  ASSERT_TRUE(shown("7"));
  const tk::AccessNode* track = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.label == "Sensitivity" && n.numeric_value) track = &n;
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(*track->numeric_value, 7.0);
  const tk::AccessNode* value = node("7");
  EXPECT_GE(value->bounds.min.x, track->bounds.max.x) << "the value stands right of the track";
  EXPECT_NEAR(value->bounds.center().y, track->bounds.center().y, 6.0f);
}

// An area being drawn: lines from point to point and on to the pointer,
// and the outline closed from the last point placed back to the first,
// never from the pointer.
TEST_F(MeasureWindow, AnAreaClosesFromItsLastPointWhileTheBandFollowsThePointer) {
  use("measure.area");
  for (const auto& [x, y] : {std::pair{100.0, 400.0}, {300.0, 400.0}, {300.0, 600.0}}) click(x, y);
  ASSERT_EQ(view().measure.points.size(), 3u);
  w_.frame_with({tk::event::PointerMoved{at(450, 250)}});
  for (int i = 0; i < 3; ++i) w_.frame();
  const tk::ColorImage shot = w_.window->read_pixels();
  ASSERT_TRUE(ws::save_png(shot, "measure_area_outline.png"));
  const tk::Vec2 size = w_.window->ctx().input().screen_rect.size();
  const double sx = double(shot.width) / size.x, sy = double(shot.height) / size.y;
  // Blue within two points of the user-space point (x, y).
  const auto line_at = [&](double x, double y) {
    const tk::Vec2 p = at(x, y);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const tk::Color32 c = shot.pixels[static_cast<std::size_t>((p.y + dy) * sy) * shot.width +
                                          static_cast<std::size_t>((p.x + dx) * sx)];
        if (c.b > 150 && c.b > c.r + 80) return true;
      }
    return false;
  };
  EXPECT_TRUE(line_at(200, 400)) << "first to second point";
  EXPECT_TRUE(line_at(300, 500)) << "second to third point";
  EXPECT_TRUE(line_at(375, 425)) << "third point to the pointer";
  EXPECT_TRUE(line_at(200, 500)) << "third point back to the first";
  EXPECT_FALSE(line_at(275, 325)) << "no line from the pointer to the first point";
}

// The scale rows fit the panel: the common scales and the apply button
// stand on rows of their own, inside the window, and the viewport
// rectangle's four fields inside the panel; in every language every field
// lies inside the panel. A distance typed keeps all its figures, whatever
// the field shows.
TEST_F(MeasureWindow, TheScaleRowsStayInsideThePanelAndKeepWhatIsTyped) {
  use("measure.distance");
  ASSERT_TRUE(shown("Common scales"));
  ASSERT_TRUE(shown("Apply scale"));
  const float right = w_.window->ctx().input().screen_rect.max.x;
  for (const char* label : {"Drawing scale", "Common scales", "Viewport", "Apply scale"}) {
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    EXPECT_LE(n->bounds.max.x, right) << label << " runs past the window's edge";
  }
  EXPECT_GT(node("Common scales")->bounds.min.y, node("Drawing scale")->bounds.max.y - 0.5f);
  EXPECT_GT(node("Apply scale")->bounds.min.y, node("Viewport")->bounds.max.y - 0.5f);

  // The page unit's box is 44 points wide whichever unit it shows, so the
  // real distance after it stays where it is when the unit changes.
  std::optional<float> real_x;
  for (const auto kind : {quarn_measure::PageUnit::Kind::Point, quarn_measure::PageUnit::Kind::Inch,
                          quarn_measure::PageUnit::Kind::Millimetre, quarn_measure::PageUnit::Kind::Centimetre}) {
    const quarn_measure::PageUnit unit(kind);
    SCOPED_TRACE(std::string(unit.label()));
    view().measure.page_unit = unit;
    const tk::AccessNode* box = nullptr;
    ASSERT_TRUE(w_.frames_until(
        [&] {
          box = nullptr;
          for (const auto& n : w_.window->ctx().access().nodes())
            if (n.role == tk::Role::ComboBox && n.label == unit.label()) box = &n;
          return box != nullptr;
        },
        120));
    EXPECT_NEAR(box->bounds.width(), 44.0f, 0.01f);
    const tk::AccessNode* real = node("Real distance");
    ASSERT_NE(real, nullptr);
    if (!real_x) real_x = real->bounds.min.x;
    EXPECT_FLOAT_EQ(real->bounds.min.x, *real_x) << "the real distance moved with the unit";
  }

  view().measure.entire_page = false;
  ASSERT_TRUE(shown("Height"));
  const float panel_right = view().viewport.min.x;  // the pages begin where the panel ends
  for (const char* label : {"X", "Y", "Width", "Height"}) {
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    EXPECT_LE(n->bounds.max.x, panel_right) << label << " runs past the panel's edge";
  }

  // Every field of the panel lies inside it, whatever the language: in
  // Russian the decimals go on under the unit rather than past the edge,
  // still beside their own label.
  namespace i18n = quarn_desktop::i18n;
  const std::string language = w_.app->prefs.language;
  for (const std::string code : {"en", "ru", "es"}) {
    SCOPED_TRACE(code);
    w_.app->prefs.language = code;
    ASSERT_TRUE(w_.frames_until(
        [&] { return i18n::current().code() == code && field(i18n::t("Decimals")) != nullptr; }, 120));
    for (const char* name : {"Label", "Drawing scale", "Common scales", "Page distance", "Real distance", "Unit",
                             "Decimals", "X", "Y", "Width", "Height", "Viewport", "Apply scale"}) {
      const tk::AccessNode* n = field(i18n::t(name));
      ASSERT_NE(n, nullptr) << name;
      EXPECT_LE(n->bounds.max.x, view().viewport.min.x) << name << " runs past the panel's edge";
    }
    const tk::AccessNode* label = node(i18n::t("Decimals") + " ");
    const tk::AccessNode* decimals = field(i18n::t("Decimals"));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(decimals->bounds.min.x, label->bounds.max.x) << "the decimals stand right of their label";
    EXPECT_NEAR(decimals->bounds.center().y, label->bounds.center().y, 6.0f) << "the decimals left their label";
  }
  w_.app->prefs.language = language;
  ASSERT_TRUE(shown("Real distance"));

  // 3.3333333 mm on 1 mm of paper: six decimals of the ratio do not give it
  // back within a billionth, so the ratio text stays empty.
  view().measure.unit_text = "mm";
  view().measure.page_unit = quarn_measure::PageUnit::Kind::Millimetre;
  view().measure.page_distance = 1;
  view().measure.ratio_text = "1:1";
  w_.click(node("Real distance")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 60));
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  w_.frame_with({tk::event::Text{"3.3333333"}});
  w_.press_key(tk::Key::Enter);
  ASSERT_TRUE(w_.frames_until([&] { return view().measure.real_distance != 1; }, 60));
  EXPECT_DOUBLE_EQ(view().measure.real_distance, 3.3333333);
  EXPECT_EQ(view().measure.ratio_text, "");
}

}  // namespace QUARN_TEST_FILE
