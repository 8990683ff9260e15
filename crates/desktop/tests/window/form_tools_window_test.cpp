// The form tools in a real window: the calculation order drawn over the
// fields (badges, the arrow from a read field to its reader, the veil over
// the rest) follows the field under the pointer; a calculation-order row
// dragged onto another stores the new order (read back with qpdf), Fill & Sign places a
// typed and a drawn signature that qpdf and pdftoppm find where the clicks
// were, the saved drawing reader keeps to its caps, the signatures stay in a
// private store across a restart, and picked pictures go through the one
// bounded file reader.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "quarn_desktop/tools/calc_order_ui/layer.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/prefs/store.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/tools/calc_order_ui/calc_order_ui.hpp"
#include "quarn_desktop/tools/fill_sign/fill_sign.hpp"
#include "quarn_desktop/tools/fill_sign/pad.hpp"
#include "quarn_desktop/tools/fill_sign/scan.hpp"
#include "quarn_desktop/tools/fill_sign/signature_dialog.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/form.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "../signature_photo.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace co = quarn_desktop::tools::calc_order_ui;
namespace sign = quarn_desktop::tools::fill_sign;
using json = nlohmann::json;
using quarn_desktop::prefs::SavedSig;

namespace {

constexpr std::array<int, 2> kWindow{1280, 860};

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// qpdf's JSON objects of a file, keyed "obj:N 0 R".
json qpdf_objects(const fs::path& file) {
  const std::string out = quarn_testkit::command_output("qpdf --json '" + file.string() + "' 2>/dev/null");
  const json j = json::parse(out, nullptr, false);
  if (!j.is_object() || !j.contains("qpdf")) return json::object();
  return j["qpdf"][1];
}

// An object's value (a stream's dictionary), or an empty object.
json value_of(const json& objects, const std::string& key) {
  const auto it = objects.find(key.starts_with("trailer") ? key : "obj:" + key);
  if (it == objects.end() || !it->is_object()) return json::object();
  if (it->contains("value")) return (*it)["value"];
  if (it->contains("stream") && (*it)["stream"].contains("dict")) return (*it)["stream"]["dict"];
  return json::object();
}

class FormToolsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-form-tools");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void open(const fs::path& file) {
    w_ = ws::open_app(dir_, {file.string()}, {}, kWindow);
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  const tk::AccessNode* node(tk::Role role, std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  // A row of the order list: "{position}. {name}", then ": {value}" when it has one.
  const tk::AccessNode* row(std::string_view start) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::ListBoxOption && (n.label == start || n.label.starts_with(std::string(start) + ": ")))
        return &n;
    return nullptr;
  }
  // The pad's button of that label: of the buttons so named, the one
  // nearest the dialog's Apply (the hotbar has a "Draw" of its own).
  const tk::AccessNode* pad_button(std::string_view label) {
    const tk::AccessNode* apply = node(tk::Role::Button, "Apply");
    const tk::AccessNode* best = nullptr;
    float distance = INFINITY;
    for (const auto& n : w_.window->ctx().access().nodes()) {
      if (n.role != tk::Role::Button || n.label != label || !apply) continue;
      const tk::Vec2 d = n.bounds.center() - apply->bounds.center();
      if (const float here = std::hypot(d.x, d.y); here < distance) distance = here, best = &n;
    }
    return best;
  }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc); }
  std::optional<std::string> undo_label() { return doc().undo_label(); }
  tk::Rect page_rect() { return w_.app->view_state.views.at(0).pages_on_screen.at(0).rect; }
  void save() {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }));
  }

  fs::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST(CalcOrderListing, NamesLinesAndMoves) {
  const std::vector<std::string> one{"x"}, two{"x", "y"}, eight{"a", "b", "c", "d", "e", "f", "g", "h"};
  EXPECT_EQ(co::names(one), "x");
  EXPECT_EQ(co::names(two), "x and y");
  EXPECT_EQ(co::names(eight), "a, b, c, d, e, f, \u2026");
  EXPECT_EQ(co::one_line("  a\n\tb   c \r\n"), "a b c");
  EXPECT_EQ(co::one_line(std::string(300, 'z')).size(), 200u);
  EXPECT_EQ(co::one_line(std::string(150, 'x') + "\n" + std::string(150, 'y')).size(), 200u);

  const std::vector<std::string> abcd{"A", "B", "C", "D"};
  auto order = [](std::optional<co::Act> act) {
    return act ? std::get<co::Act::SetOrder>(act->value).names : std::vector<std::string>{};
  };
  EXPECT_EQ(order(co::moved(abcd, 2, 0)), (std::vector<std::string>{"C", "A", "B", "D"}));
  EXPECT_EQ(order(co::moved(abcd, 0, 2)), (std::vector<std::string>{"B", "C", "A", "D"}));
  EXPECT_EQ(order(co::moved(abcd, 3, 1)), (std::vector<std::string>{"A", "D", "B", "C"}));
  for (auto [from, to] : {std::pair{1, 1}, {0, 4}, {4, 0}}) EXPECT_FALSE(co::moved(abcd, from, to)) << from << to;
}

TEST(CalcOrderListing, LoopsGroupAndReadsOfAParentLinkItsChildrenOnce) {
  namespace fo = quarn_forms::calc_order;
  using Issue = fo::CalculationIssue;
  fo::CalculationOrder order;
  auto calc = [&](std::string name, std::vector<std::string> reads, std::vector<Issue> issues) {
    fo::CalculatedField f;
    f.name = std::move(name);
    f.reads = std::move(reads);
    f.issues = std::move(issues);
    f.listed = true;
    order.fields.push_back(std::move(f));
  };
  // Seven loops: a field reading itself, then pairs; and one reader of "a".
  calc("s", {"s"}, {Issue{Issue::Cycle{{"s"}}}});
  for (int i = 0; i < 6; ++i) {
    const std::string p = "p" + std::to_string(i), q = "q" + std::to_string(i);
    calc(p, {q}, {Issue{Issue::Cycle{{q}}}});
    calc(q, {p}, {Issue{Issue::Cycle{{p}}}});
  }
  calc("total", {"a", "a.x"}, {});
  const auto groups = co::loops(order);
  ASSERT_EQ(groups.size(), 7u);
  EXPECT_EQ(groups[0], (std::vector<std::string>{"s"}));
  EXPECT_EQ(groups[3], (std::vector<std::string>{"p2", "q2"}));

  std::vector<quarn_forms::Field> fields(4);
  fields[0].name = "a";
  fields[1].name = "a.x";
  fields[2].name = "a-b";
  fields[3].name = "ab";
  const co::Listed listed = co::build_listed(order, fields);
  std::vector<std::string> read_by_total;
  for (const auto& l : listed.links)
    if (l.field == "total") read_by_total.push_back(l.reads);
  EXPECT_EQ(read_by_total, (std::vector<std::string>{"a", "a.x"}));
  EXPECT_EQ(listed.rows[0].status, co::RowStatus::Loop);
}

TEST_F(FormToolsWindow, TheCalculationOrderOnThePageFollowsTheFieldUnderThePointer) {
  // Total reads A; Other takes no part. A lies above Total.
  quarn_testkit::FormBuilder form;
  form.field("A", "", "/Rect [72 700 200 720]");
  const auto total = form.field("Total", "event.value = this.getField(\"A\").value * 2;", "/Rect [72 640 200 660]");
  form.field("Other", "", "/Rect [300 700 420 720]");
  const fs::path file = dir_ / "reads.pdf";
  write(file, form.bytes("/CO [" + quarn_testkit::FormBuilder::ref(total) + "]"));
  open(file);
  ASSERT_TRUE(w_.app->execute("form.calculation_order"));
  ASSERT_TRUE(w_.frames_until([&] { return row("1. Total") != nullptr; }));

  auto& view = w_.app->view_state.views.at(0);
  const auto& shown = view.pages_on_screen.at(0);
  const auto& info = doc().info();
  const auto xf = quarn_desktop::canvas::xform::PageXform::of(shown.rect, info.pages[0], shown.rotation);
  auto field_rect = [&](std::string_view name) {
    for (const auto& f : *doc().fields())
      if (f.name == name) {
        const auto& r = f.widgets.at(0).rect;
        return xf.user_rect(info, 0, {float(r[0]), float(r[1]), float(r[2]), float(r[3])});
      }
    return tk::Rect::nothing();
  };
  const tk::Rect a = field_rect("A"), t = field_rect("Total"), other = field_rect("Other");
  ASSERT_TRUE(a.is_positive() && t.is_positive() && other.is_positive());
  const float u = quarn_desktop::tools::calc_order_ui::layer::unit(quarn_desktop::tools::prepare::page_scale(xf));
  // One above the other: the arrow leaves A's right side and bows right;
  // half way along it lies 3/4 of the bulge out.
  const tk::Vec2 start{a.max.x + 2, a.center().y - 3}, end{t.max.x + 2, t.center().y + 3};
  const float bulge = std::min(0.3f * std::abs(end.y - start.y) + 18 * u, 140.0f);
  const tk::Vec2 middle{start.x + 0.75f * bulge, (start.y + end.y) / 2};
  auto pixel = [](const tk::ColorImage& shot, tk::Vec2 p) {
    return shot.pixels[static_cast<std::size_t>(p.y) * shot.width + static_cast<std::size_t>(p.x)];
  };
  // Whether a pixel near `p` has about this colour (strokes are smoothed).
  auto near_colour = [&](const tk::ColorImage& shot, tk::Vec2 p, int r, int g, int b) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const tk::Color32 c = pixel(shot, {p.x + dx, p.y + dy});
        if (std::abs(c.r - r) <= 30 && std::abs(c.g - g) <= 30 && std::abs(c.b - b) <= 30) return true;
      }
    return false;
  };
  const float radius = quarn_desktop::tools::calc_order_ui::layer::badge_radius(u, t.height());
  const tk::Vec2 badge{t.min.x - 0.65f * radius, t.min.y};

  // Nothing in focus: no arrow and nothing veiled, but Total carries its
  // number in the plain badge colour.
  const tk::Vec2 away{other.max.x + 60, other.max.y + 150};
  w_.frame_with({tk::event::PointerMoved{away}});
  ASSERT_TRUE(w_.frames_until([&] { return !view.calc_order.pointed; }));
  const tk::ColorImage before = w_.window->read_pixels();
  EXPECT_FALSE(near_colour(before, middle, 27, 99, 224));
  EXPECT_TRUE(near_colour(before, badge, 58, 58, 66));
  const int other_plain = pixel(before, {other.min.x + 5, other.center().y}).g;

  // The pointer over Total: it is reported, comes into focus, the arrow
  // from A shows in blue and Other is veiled in white.
  w_.frame_with({tk::event::PointerMoved{{t.min.x + 10, t.center().y}}});
  ASSERT_TRUE(w_.frames_until([&] { return view.calc_order.pointed.has_value(); }));
  const co::Focus hovered = *view.calc_order.pointed;
  EXPECT_EQ(hovered.name, "Total");
  ASSERT_TRUE(hovered.object);
  EXPECT_EQ(hovered.object->num, total);
  w_.frame();
  const tk::ColorImage after = w_.window->read_pixels();
  EXPECT_TRUE(ws::save_png(after, "form_tools_calc_order_page.png"));
  EXPECT_TRUE(near_colour(after, middle, 27, 99, 224));
  EXPECT_TRUE(near_colour(after, badge, 58, 58, 66));
  EXPECT_GT(pixel(after, {other.min.x + 5, other.center().y}).g, other_plain + 10);

  // Off the fields the report ends, and with it the focus and the arrow.
  w_.frame_with({tk::event::PointerMoved{away}});
  ASSERT_TRUE(w_.frames_until([&] { return !view.calc_order.pointed; }));
  EXPECT_FALSE(near_colour(w_.window->read_pixels(), middle, 27, 99, 224));
}

TEST_F(FormToolsWindow, DraggingRowThreeOntoRowOneSetsTheOrderThatQpdfReads) {
  if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  quarn_testkit::FormBuilder form;
  std::string co_refs;
  for (int i = 0; i < 4; ++i) {
    const std::string name(1, char('A' + i));
    const std::string rect = "/Rect [72 " + std::to_string(700 - 40 * i) + " 200 " + std::to_string(720 - 40 * i) + "]";
    co_refs += quarn_testkit::FormBuilder::ref(form.field(name, "event.value = " + std::to_string(i) + ";", rect)) + " ";
  }
  const fs::path file = dir_ / "calc.pdf";
  write(file, form.bytes("/CO [" + co_refs + "]"));
  open(file);

  ASSERT_TRUE(w_.app->execute("form.calculation_order"));
  ASSERT_TRUE(w_.frames_until([&] { return row("3. C") != nullptr; }));
  EXPECT_NE(node(tk::Role::Label, "Every field calculates after the fields it reads."), nullptr);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "form_tools_calc_order.png"));
  const tk::Vec2 from = row("3. C")->bounds.center();
  const tk::Vec2 to = row("1. A")->bounds.center();
  w_.drag(from, to);
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Set calculation order"; }));
  ASSERT_TRUE(w_.frames_until([&] { return row("1. C") != nullptr; }));
  EXPECT_NE(row("2. A"), nullptr);
  EXPECT_NE(row("4. D"), nullptr);
  EXPECT_EQ(doc().undo_steps(), 1u);

  save();
  const json objects = qpdf_objects(file);
  const json root = value_of(objects, value_of(objects, "trailer").value("/Root", ""));
  const json acro = root.contains("/AcroForm") && root["/AcroForm"].is_string()
                        ? value_of(objects, root["/AcroForm"].get<std::string>())
                        : root.value("/AcroForm", json::object());
  std::vector<std::string> names;
  for (const auto& ref : acro.value("/CO", json::array()))
    names.push_back(value_of(objects, ref.get<std::string>()).value("/T", ""));
  EXPECT_EQ(names, (std::vector<std::string>{"u:C", "u:A", "u:B", "u:D"}));
}

// The move buttons of a row that is only under the pointer (not selected)
// take a click, though the row below them stops being hovered once the
// pointer is on a button.
TEST_F(FormToolsWindow, TheMoveButtonsOfAHoveredRowTakeAClick) {
  quarn_testkit::FormBuilder form;
  std::string co_refs;
  for (const std::string name : {"D", "C", "E"}) {
    const std::string rect = "/Rect [72 " + std::to_string(700 - 40 * (name[0] - 'C')) + " 200 " +
                             std::to_string(720 - 40 * (name[0] - 'C')) + "]";
    co_refs += quarn_testkit::FormBuilder::ref(form.field(name, "event.value = 1;", rect)) + " ";
  }
  const fs::path file = dir_ / "buttons.pdf";
  write(file, form.bytes("/CO [" + co_refs + "]"));
  open(file);
  ASSERT_TRUE(w_.app->execute("form.calculation_order"));
  ASSERT_TRUE(w_.frames_until([&] { return row("2. C") != nullptr; }));

  struct Case {
    const char* row;
    const char* button;
    std::vector<const char*> after;
    bool tap;  // press and release in one frame, as the control channel's click
  } cases[] = {
      {"3. E", "Earlier in calculation order: E", {"1. D", "2. E", "3. C"}, false},
      {"1. D", "Later in calculation order: D", {"1. E", "2. D", "3. C"}, false},
      {"2. D", "Earlier in calculation order: D", {"1. D", "2. E", "3. C"}, true},
  };
  std::size_t steps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The pointer rests on the row first, as a user's would, and the
    // buttons show; then the click lands on one.
    w_.frame_with({tk::event::PointerMoved{row(c.row)->bounds.center()}});
    ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Button, c.button) != nullptr; }));
    // The form tool starts with C selected; these rows are only hovered.
    ASSERT_EQ(row(c.row)->selected, std::optional<bool>(false));
    const tk::Vec2 at = node(tk::Role::Button, c.button)->bounds.center();
    if (c.tap)
      w_.tap(at);
    else
      w_.click(at);
    ASSERT_TRUE(w_.frames_until([&] {
      for (const char* r : c.after)
        if (!row(r)) return false;
      return true;
    }));
    EXPECT_EQ(doc().undo_steps(), ++steps);
    EXPECT_EQ(undo_label(), "Set calculation order");
  }
}

TEST_F(FormToolsWindow, FixOrderUndoAndAltArrowsReorderAFormThatShowsAnOldValue) {
  // A reads B, which the saved order calculates after it.
  quarn_testkit::FormBuilder form;
  const auto a = form.field("A", "event.value = this.getField(\"B\").value + 1;", "/Rect [72 700 200 720]");
  const auto b = form.field("B", "event.value = 5;", "/Rect [72 660 200 680]");
  const fs::path file = dir_ / "early.pdf";
  write(file, form.bytes("/CO [" + quarn_testkit::FormBuilder::ref(a) + " " + quarn_testkit::FormBuilder::ref(b) + "]"));
  open(file);
  ASSERT_TRUE(w_.app->execute("form.calculation_order"));
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Label, "1 field shows an old value") != nullptr; }));
  EXPECT_NE(node(tk::Role::Label, "A calculates before B, which it reads."), nullptr);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "form_tools_calc_order_tidy.png"));

  w_.click(node(tk::Role::Button, "Fix order")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return row("1. B") != nullptr && row("2. A") != nullptr; }));
  EXPECT_EQ(undo_label(), "Set calculation order");
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Button, "Undo") != nullptr; }));  // the green card's
  w_.click(node(tk::Role::Button, "Undo")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return row("1. A") != nullptr; }));
  EXPECT_EQ(doc().undo_steps(), 0u);

  // Selected by a click, A moves down with Alt+↓; Alt+↓ on the last row does nothing.
  w_.click(row("1. A")->bounds.center());
  w_.press_key(tk::Key::ArrowDown, tk::Modifiers{.alt = true});
  ASSERT_TRUE(w_.frames_until([&] { return row("2. A") != nullptr; }));
  EXPECT_EQ(doc().undo_steps(), 1u);
  w_.press_key(tk::Key::ArrowDown, tk::Modifiers{.alt = true});
  for (int i = 0; i < 5; ++i) w_.frame();
  EXPECT_EQ(doc().undo_steps(), 1u);
}

// The cards as they are on screen: a 1-pixel border, 10 pixels inside it
// on every side, corners of radius 12, and 6 pixels from one card to the next.
TEST_F(FormToolsWindow, CardsKeepTheirMarginCornersAndGapOnScreen) {
  // M reads a field the form doesn't have (a red card); S reads itself (a red loop card after it).
  quarn_testkit::FormBuilder form;
  const auto m = form.field("M", "event.value = this.getField(\"Gone\").value;", "/Rect [72 700 200 720]");
  const auto s = form.field("S", "event.value = this.getField(\"S\").value + 1;", "/Rect [72 660 200 680]");
  const fs::path file = dir_ / "cards.pdf";
  write(file, form.bytes("/CO [" + quarn_testkit::FormBuilder::ref(m) + " " + quarn_testkit::FormBuilder::ref(s) + "]"));
  open(file);
  ASSERT_TRUE(w_.app->execute("form.calculation_order"));
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Label, "S reads its own value") != nullptr; }));
  ASSERT_NE(node(tk::Role::Label, "1 formula reads a field the form doesn't have"), nullptr);
  for (int i = 0; i < 3; ++i) w_.frame();  // the cards' heights settle
  const tk::Rect title = node(tk::Role::Label, "S reads its own value")->bounds;
  const tk::ColorImage shot = w_.window->read_pixels();
  EXPECT_TRUE(ws::save_png(shot, "form_tools_calc_order_cards.png"));
  auto pixel = [&](int x, int y) { return shot.pixels[std::size_t(y) * shot.width + std::size_t(x)]; };
  auto distance = [](tk::Color32 c, std::uint32_t rgb) {
    return std::abs(c.r - int(rgb >> 16 & 0xFF)) + std::abs(c.g - int(rgb >> 8 & 0xFF)) + std::abs(c.b - int(rgb & 0xFF));
  };
  constexpr std::uint32_t kFill = 0xFDF0F0, kBorder = 0xF1C4C6;
  auto is_fill = [&](int x, int y) { return distance(pixel(x, y), kFill) < 12; };

  // Left of the title's icon, leftwards to the border; upwards from the
  // title to the loop card's top border, across the gap to the bottom
  // border of the card before it.
  const int y = int(title.center().y), x_in = int(title.min.x) - 25;
  ASSERT_TRUE(is_fill(x_in, y));
  int left = x_in;
  while (left > 0 && is_fill(left, y)) --left;
  const int column = int(title.min.x) - 4;  // between the icon and the title
  int top = int(title.min.y) - 1;
  while (top > 0 && is_fill(column, top)) --top;
  int below = top;
  while (below > 0 && !is_fill(column, below)) --below;
  // Where a border is: the row (or column) nearest its colour, next to the fill.
  auto nearest_row = [&](int from, int to) {
    int best = from;
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
      if (distance(pixel(column, r), kBorder) < distance(pixel(column, best), kBorder)) best = r;
    return best;
  };
  int left_border = left;
  for (int c = left - 1; c >= left - 2; --c)
    if (distance(pixel(c, y), kBorder) < distance(pixel(left_border, y), kBorder)) left_border = c;
  const int top_border = nearest_row(top, top - 2);
  const int bottom_border = nearest_row(below + 1, below + 3);
  EXPECT_NEAR(title.min.x - 22 - left_border, 10, 1.0) << "inner margin on the left";
  EXPECT_NEAR(title.min.y - top_border, 10, 1.0) << "inner margin on top";
  // Each border is drawn just inside its card's frame: the frames are a
  // border's width nearer than the borders' middles.
  EXPECT_NEAR(top_border - bottom_border - 1, 6, 1.0) << "from one card to the next";

  // The top-left corner: the pixels closer to the panel than to the card
  // are those whose centres lie more than half the border's width outside
  // its arc; for radius 12 that is 26 of the 14 x 14 pixels from the
  // border's corner (19 for radius 10, 39 for radius 14).
  const tk::Color32 panel = pixel(left_border - 3, y);
  int outside = 0;
  for (int cy = top_border; cy < top_border + 14; ++cy)
    for (int cx = left_border; cx < left_border + 14; ++cx) {
      const tk::Color32 c = pixel(cx, cy);
      const int to_panel = std::abs(c.r - panel.r) + std::abs(c.g - panel.g) + std::abs(c.b - panel.b);
      if (to_panel < std::min(distance(c, kBorder), distance(c, kFill))) ++outside;
    }
  EXPECT_NEAR(outside, 26, 3) << "corner radius";
}

TEST_F(FormToolsWindow, ATypedAndADrawnSignatureLandRightOfTheirClicks) {
  if (!ws::have_tool("qpdf") || !ws::have_tool("pdftoppm")) GTEST_SKIP() << "qpdf or pdftoppm is not installed";
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const fs::path file = dir_ / "sign.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;
  const tk::Rect page = page_rect();
  // Clicks in page points (612 × 792, unturned), and where they are on screen.
  auto screen = [&](double x, double y) {
    return tk::Vec2{page.min.x + float(x / 612 * page.width()), page.min.y + float((792 - y) / 792 * page.height())};
  };

  // Typed: saved beforehand, placed by one click.
  app.prefs.signature = SavedSig{SavedSig::Typed{"Ada Lovelace"}};
  ASSERT_TRUE(app.execute("sign.fill.signature"));
  EXPECT_FALSE(app.dialog_state.dialog);  // a saved signature needs no dialog
  w_.click(screen(100, 600));
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Add signature"; }));

  // Drawn: with nothing saved the tool asks for one; a stroke drawn on the
  // pad and applied becomes the saved signature.
  ASSERT_TRUE(app.execute("sign.fill.signature.remove"));
  EXPECT_FALSE(app.prefs.signature);
  ASSERT_TRUE(app.execute("sign.fill.signature"));
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Button, "Apply") != nullptr; }));
  w_.click(pad_button("Draw")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Image, "Draw your signature here") != nullptr; }));
  const tk::Rect pad = node(tk::Role::Image, "Draw your signature here")->bounds;
  EXPECT_FALSE(app.parts().signature().draft->ready());
  w_.drag({pad.min.x + pad.width() * 0.1f, pad.center().y}, {pad.min.x + pad.width() * 0.6f, pad.center().y - 20});
  ASSERT_TRUE(app.parts().signature().draft && app.parts().signature().draft->ready());
  // A second stroke, taken back by the row's Undo.
  w_.drag({pad.min.x + pad.width() * 0.2f, pad.center().y + 20}, {pad.min.x + pad.width() * 0.7f, pad.center().y + 30});
  ASSERT_EQ(app.parts().signature().draft->strokes.size(), 2u);
  ASSERT_TRUE(node(tk::Role::Button, "Undo"));
  w_.click(node(tk::Role::Button, "Undo")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return app.parts().signature().draft->strokes.size() == 1; }));
  EXPECT_TRUE(app.parts().signature().draft->ready());
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "form_tools_signature_pad.png"));
  app.notify_tr("Another file dialog is still open. This one will open when it closes.");
  w_.click(node(tk::Role::Button, "Apply")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return !app.dialog_state.dialog; }));
  EXPECT_FALSE(app.docs.notices.toast);  // saving the mark clears what the pad said
  ASSERT_TRUE(app.prefs.signature && std::holds_alternative<SavedSig::Drawn>(app.prefs.signature->value));
  w_.click(screen(100, 300));
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 2; }));
  EXPECT_EQ(undo_label(), "Add signature");
  save();

  // qpdf: the typed name as a signature stamp, the drawing as signature ink.
  const json objects = qpdf_objects(file);
  std::size_t ink = 0, stamps = 0;
  for (const auto& [key, obj] : objects.items()) {
    const json v = value_of(objects, key.starts_with("obj:") ? key.substr(4) : key);
    if (v.value("/Type", "") != "/Annot" && v.value("/Subtype", "") != "/Ink" && v.value("/Subtype", "") != "/Stamp")
      continue;
    if (v.value("/Subtype", "") == "/Ink" && v.value("/Subj", "") == "u:Signature") ++ink;
    if (v.value("/Subtype", "") == "/Stamp") ++stamps;
  }
  EXPECT_EQ(ink, 1u);
  EXPECT_EQ(stamps, 1u);

  // pdftoppm at 72 dpi: ink to the right of each click, none to its left.
  const fs::path stem = dir_ / "shown";
  ASSERT_EQ(std::system(("pdftoppm -r 72 -gray '" + file.string() + "' '" + stem.string() + "'").c_str()), 0);
  fs::path pgm;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().extension() == ".pgm") pgm = e.path();
  ASSERT_FALSE(pgm.empty());
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  std::vector<unsigned char> px(std::size_t(width) * height);
  in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
  auto dark = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += px[std::size_t(y) * width + x] < 128;
    return n;
  };
  for (int y : {600, 300}) {
    const int row = 792 - y;
    EXPECT_GT(dark(100, 260, row - 25, row + 25), 20) << "click at y " << y;
    EXPECT_EQ(dark(20, 96, row - 25, row + 25), 0) << "click at y " << y;
  }
}

TEST_F(FormToolsWindow, APasswordDraftStaysMaskedWithNoAccessibleValue) {
  quarn_testkit::FormBuilder form;
  form.field("Secret", "", "/Ff 8192 /Rect [72 680 272 710]");
  const fs::path file = dir_ / "password.pdf";
  write(file, form.bytes());
  open(file);
  const tk::Rect page = page_rect();
  w_.click({page.min.x + float(150.0 / 612 * page.width()), page.min.y + float((792 - 695.0) / 792 * page.height())});
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->view_state.views[0].field_editors.focus.has_value(); }));
  w_.frame_with({tk::event::Text{"hunter2"}});
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_TRUE(w_.app->view_state.views[0].field_editors.focus);
  EXPECT_EQ(w_.app->view_state.views[0].field_editors.focus->draft, "hunter2");
  const tk::AccessNode* editor = node(tk::Role::TextInput, "Secret");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->value, "");
  for (const auto& n : w_.window->ctx().access().nodes()) {
    EXPECT_EQ(n.value.find("hunter2"), std::string::npos) << n.label;
    EXPECT_EQ(n.label.find("hunter2"), std::string::npos);
  }
}

// A text field being filled keeps its focus, the keyboard and the words
// typed while its page is scrolled out of view: when the page comes back
// the editor is there again with the draft, nothing committed, and typing
// goes on where it was.
TEST_F(FormToolsWindow, AFocusedFieldScrolledOutOfViewAndBackKeepsItsDraft) {
  quarn_testkit::FormBuilder form;
  form.raw("/T (name) /FT /Tx /V (Ann) /DA (/Helv 12 Tf 0 g) /F 4 /Rect [72 680 272 710]");
  // Two blank pages before the one with the field.
  form.pdf.add_page("");
  form.pdf.add_page("");
  const fs::path file = dir_ / "scrolled.pdf";
  write(file, form.bytes());
  open(file);
  auto& view = w_.app->view_state.views[0];
  const auto field_page = [&]() -> const quarn_desktop::canvas::PageOnScreen* {
    for (const auto& p : view.pages_on_screen)
      if (p.page == 2) return &p;
    return nullptr;
  };
  const tk::Id edit_id = quarn_desktop::canvas::field_editors::field_id(view.doc, "name", 0);
  view.go_to_page(2);
  ASSERT_TRUE(w_.show_page(2));
  ASSERT_TRUE(field_page());
  const tk::Rect page = field_page()->rect;
  w_.click({page.min.x + float(150.0 / 612 * page.width()), page.min.y + float((792 - 695.0) / 792 * page.height())});
  ASSERT_TRUE(w_.frames_until([&] { return view.field_editors.focus && w_.window->ctx().has_focus(edit_id); }));
  w_.press_key(tk::Key::End);
  w_.frame_with({tk::event::Text{"e"}});
  w_.frame();
  ASSERT_TRUE(view.field_editors.focus);
  ASSERT_EQ(view.field_editors.focus->draft, "Anne");

  view.go_to_page(0);
  ASSERT_TRUE(w_.frames_until([&] { return !field_page(); }));
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_TRUE(view.field_editors.focus) << "the focus stays while its page is out of view";
  view.go_to_page(2);
  ASSERT_TRUE(w_.show_page(2));
  for (int i = 0; i < 3; ++i) w_.frame();
  ASSERT_TRUE(view.field_editors.focus) << "the editor closed when its page came back";
  EXPECT_EQ(view.field_editors.focus->draft, "Anne");
  EXPECT_TRUE(w_.window->ctx().has_focus(edit_id)) << "the editor has the keyboard again";
  EXPECT_FALSE(view.requests.pending_edit) << "nothing is committed";
  EXPECT_FALSE(undo_label()) << "nothing is committed";
  EXPECT_NE(node(tk::Role::TextInput, "name"), nullptr) << "the editor is drawn again";
  w_.frame_with({tk::event::Text{"x"}});
  w_.frame();
  ASSERT_TRUE(view.field_editors.focus);
  EXPECT_EQ(view.field_editors.focus->draft, "Annex") << "typing goes on in the same draft";
}

// Walking a form by Tab in the window: the text field reached selects its
// whole text, so typing replaces it; each editor lies over its widget as
// the page is drawn, W − 6 × zoom + 6 wide so its text wraps 3 page points
// inside each side; the Up and Down arrows of a focused list box move its
// selection and leave the pages where they are.
TEST_F(FormToolsWindow, TabSelectsTheFieldsTextAndAListKeepsItsArrowsFromThePages) {
  if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  quarn_testkit::FormBuilder form;
  form.raw("/T (name) /FT /Tx /V (Ann) /DA (/Helv 12 Tf 0 g) /F 4 /Rect [72 680 272 710]");
  form.raw("/T (notes) /FT /Tx /Ff 4096 /V (old words) /DA (/Helv 12 Tf 0 g) /F 4 /Rect [72 560 272 660]");
  const std::uint32_t list =
      form.raw("/T (pick) /FT /Ch /Opt [(one) (two) (three)] /DA (/Helv 12 Tf 0 g) /F 4 /Rect [72 460 272 540]");
  const fs::path file = dir_ / "walk.pdf";
  write(file, form.bytes());
  // At 150 % the page is taller than the window, so the arrows would
  // scroll it.
  w_ = ws::open_app(dir_, {file.string()}, {{"zoom", "150"}}, kWindow);
  ASSERT_TRUE(w_.window) << w_.error;
  ASSERT_TRUE(w_.show_page(0));
  auto& view = w_.app->view_state.views[0];
  auto at = [&](double x, double y) {
    const tk::Rect page = page_rect();
    return tk::Vec2{page.min.x + float(x / 612 * page.width()), page.min.y + float((792 - y) / 792 * page.height())};
  };
  // The widget's rectangle on screen as the page is drawn now.
  auto widget = [&](double x0, double y0, double x1, double y1) {
    return tk::Rect::from_min_max(at(x0, y1), at(x1, y0));
  };
  auto expect_covers = [&](std::string_view name, tk::Rect want) {
    const tk::AccessNode* editor = node(tk::Role::TextInput, name);
    ASSERT_NE(editor, nullptr) << name;
    EXPECT_NEAR(editor->bounds.min.x, want.min.x, 0.5) << name;
    EXPECT_NEAR(editor->bounds.min.y, want.min.y, 0.5) << name;
    const float zoom = page_rect().width() / 612;
    EXPECT_NEAR(editor->bounds.max.x, want.min.x + std::max(want.width() - 6 * zoom + 6, 1.0f), 0.5) << name;
    EXPECT_NEAR(editor->bounds.max.y, want.max.y, 0.5) << name;
  };

  w_.click(at(150, 695));
  ASSERT_TRUE(w_.frames_until([&] { return view.field_editors.focus && node(tk::Role::TextInput, "name"); }));
  expect_covers("name", widget(72, 680, 272, 710));

  w_.press_key(tk::Key::Tab);
  ASSERT_TRUE(w_.frames_until([&] {
    return view.field_editors.focus && view.field_editors.focus->field_name == "notes" &&
           w_.window->ctx().has_focus(quarn_desktop::canvas::field_editors::field_id(view.doc, "notes", 0));
  }));
  const auto held =
      tk::TextEditState::load(w_.window->ctx(), quarn_desktop::canvas::field_editors::field_id(view.doc, "notes", 0));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->cursor.min(), 0u);
  EXPECT_EQ(held->cursor.max(), std::string("old words").size()) << "Tab selects the whole text";
  expect_covers("notes", widget(72, 560, 272, 660));
  w_.frame_with({tk::event::Text{"Q"}});
  w_.frame();
  ASSERT_TRUE(view.field_editors.focus);
  EXPECT_EQ(view.field_editors.focus->draft, "Q") << "typing replaces the selected text";

  w_.press_key(tk::Key::Tab);
  ASSERT_TRUE(w_.frames_until([&] {
    return view.field_editors.focus && view.field_editors.focus->field_name == "pick" && !view.requests.pending_edit;
  }));
  for (int i = 0; i < 3; ++i) w_.frame();
  const tk::Rect before = page_rect();
  w_.press_key(tk::Key::ArrowDown);
  ASSERT_TRUE(w_.frames_until([&] { return !view.requests.pending_edit; }));
  for (int i = 0; i < 3; ++i) w_.frame();
  EXPECT_EQ(page_rect(), before) << "the list's arrow scrolled the pages";
  save();
  EXPECT_EQ(value_of(qpdf_objects(file), std::to_string(list) + " 0 R")["/V"], "u:two")
      << "Down from no value selects the second option";
}

// Over a field that takes typing the pointer is the text cursor; over a
// read-only one the window shows the not-allowed shape.
TEST_F(FormToolsWindow, AReadOnlyFieldShowsTheNotAllowedCursor) {
  quarn_testkit::FormBuilder form;
  form.field("Name", "", "/Rect [72 680 272 710]");
  form.field("Fixed", "set", "/Ff 1 /Rect [72 600 272 630]");
  const fs::path file = dir_ / "read-only.pdf";
  write(file, form.bytes());
  open(file);
  const tk::Rect page = page_rect();
  auto at = [&](double x, double y) {
    return tk::Vec2{page.min.x + float(x / 612 * page.width()), page.min.y + float((792 - y) / 792 * page.height())};
  };
  const struct {
    const char* field;
    tk::Vec2 point;
    tk::CursorIcon cursor;
  } cases[] = {{"Name", at(150, 695), tk::CursorIcon::Text}, {"Fixed", at(150, 615), tk::CursorIcon::NotAllowed}};
  for (const auto& c : cases) {
    w_.inject({tk::event::PointerMoved{c.point}});
    quarn_desktop::app::WindowRequests out;
    w_.window->frame([&](tk::Ui& ui) { w_.app->frame(ui, out); });
    EXPECT_EQ(w_.window->frame([&](tk::Ui& ui) { w_.app->frame(ui, out); }).cursor, c.cursor) << c.field;
  }
}

// A focused check box holds the keyboard (Tab and the arrows stay with
// it); a press on the pages takes the keyboard back at once, so that the
// keys of that frame on reach the pages.
TEST_F(FormToolsWindow, APressOnThePagesTakesTheKeyboardFromAFocusedCheckBox) {
  quarn_testkit::FormBuilder form;
  form.check("Agree", "Yes", "", "/Rect [72 680 92 700]");
  const fs::path file = dir_ / "check.pdf";
  write(file, form.bytes());
  open(file);
  const tk::Rect page = page_rect();
  auto at = [&](double x, double y) {
    return tk::Vec2{page.min.x + float(x / 612 * page.width()), page.min.y + float((792 - y) / 792 * page.height())};
  };
  w_.click(at(82, 690));
  auto& view = w_.app->view_state.views[0];
  ASSERT_TRUE(w_.frames_until([&] { return view.form_toggle_focus.has_value(); }));
  const tk::Id widget = view.form_toggle_focus->widget;
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().has_focus(widget); }));
  const tk::Vec2 away = at(400, 300);
  w_.frame_with({tk::event::PointerMoved{away}});
  w_.frame_with({tk::event::PointerButton{away, tk::PointerButton::Primary, true, {}}});
  EXPECT_FALSE(w_.window->ctx().has_focus(widget)) << "the check box kept the keyboard through the press";
  w_.frame_with({tk::event::PointerButton{away, tk::PointerButton::Primary, false, {}}});
}

// Files whose widgets show a state their field does not hold: a click
// changes the field's value (/V, with /Off for none), and the saved file
// then holds one state on the field and on every widget alike.
TEST_F(FormToolsWindow, AClickOnAButtonFollowsTheFieldsValueAndSavesWidgetsThatAgree) {
  quarn_testkit::FormBuilder form;
  const std::uint32_t on = form.pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 2 2 16 16 re f");
  const std::uint32_t off = form.pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "");
  auto states = [&](const std::string& name) {
    return " /AP << /N << /" + name + " " + form.ref(on) + " /Off " + form.ref(off) + " >> >> ";
  };
  // Off by its value, though its widget shows it on.
  const std::uint32_t box = form.raw("/T (K2) /FT /Btn /V /Off /AS /Yes /F 4 /Rect [72 600 92 620]" + states("Yes"));
  // A radio group holding A whose button A shows off and B shows on.
  const std::uint32_t group = form.pdf.reserve();
  std::vector<std::uint32_t> kids;
  for (const auto& [name, shown, x] : {std::tuple{"A", "Off", 72}, {"B", "B", 172}, {"C", "Off", 272}})
    kids.push_back(form.pdf.add("<< /Type /Annot /Subtype /Widget /Parent " + form.ref(group) + " /AS /" + shown +
                                " /F 4 /Rect [" + std::to_string(x) + " 500 " + std::to_string(x + 20) + " 520]" +
                                states(name) + ">>"));
  form.pdf.set(group, "<< /T (R) /FT /Btn /Ff 32768 /V /A /Kids [" + form.ref(kids[0]) + " " + form.ref(kids[1]) +
                          " " + form.ref(kids[2]) + "] >>");
  form.fields.push_back(group);
  form.annots = kids;
  const fs::path file = dir_ / "shown.pdf";
  write(file, form.bytes());
  open(file);
  const tk::Rect page = page_rect();
  auto at = [&](double x, double y) {
    return tk::Vec2{page.min.x + float(x / 612 * page.width()), page.min.y + float((792 - y) / 792 * page.height())};
  };
  auto saved = [&](std::uint32_t num) { return value_of(qpdf_objects(file), std::to_string(num) + " 0 R"); };

  w_.click(at(82, 610));
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }));
  save();
  EXPECT_EQ(saved(box)["/V"], "/Yes") << "the click turns on a box whose value is off";
  EXPECT_EQ(saved(box)["/AS"], "/Yes");

  // B is not the group's value, so a click selects it rather than turning
  // the group off.
  w_.click(at(182, 510));
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }));
  save();
  EXPECT_EQ(saved(group)["/V"], "/B");
  EXPECT_EQ(saved(kids[0])["/AS"], "/Off");
  EXPECT_EQ(saved(kids[1])["/AS"], "/B");
  EXPECT_EQ(saved(kids[2])["/AS"], "/Off");

  // A click on C selects it; the arrow then steps on, wrapping, to A and
  // selects it, with a focus opened afresh.
  w_.click(at(282, 510));
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); }));
  auto& view = w_.app->view_state.views[0];
  ASSERT_TRUE(w_.frames_until([&] {
    return view.form_toggle_focus && w_.window->ctx().has_focus(view.form_toggle_focus->widget) &&
           !view.requests.pending_edit;
  }));
  w_.press_key(tk::Key::ArrowRight);
  ASSERT_TRUE(w_.frames_until([&] { return view.field_editors.focus && view.field_editors.focus->widget == 0; }));
  EXPECT_EQ(view.field_editors.focus->values, std::vector<std::string>{"C"}) << "opened on the group as it stood";
  ASSERT_TRUE(w_.frames_until([&] { return !view.requests.pending_edit; }));
  save();
  EXPECT_EQ(saved(group)["/V"], "/A");
  EXPECT_EQ(saved(kids[0])["/AS"], "/A");
  EXPECT_EQ(saved(kids[1])["/AS"], "/Off");
  EXPECT_EQ(saved(kids[2])["/AS"], "/Off");
}

// A second click on the check box or radio button that has the focus
// toggles it again: the box goes back off, and the selected radio button
// turns its group off. The button keeps the focus and the keyboard through
// the clicks, so Space still reaches it.
TEST_F(FormToolsWindow, ASecondClickOnAFocusedButtonTogglesItAndSavesTheNewState) {
  quarn_testkit::FormBuilder form;
  const std::uint32_t on = form.pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 2 2 16 16 re f");
  const std::uint32_t off = form.pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "");
  auto states = [&](const std::string& name) {
    return " /AP << /N << /" + name + " " + form.ref(on) + " /Off " + form.ref(off) + " >> >> ";
  };
  const std::uint32_t box = form.raw("/T (K) /FT /Btn /V /Off /AS /Off /F 4 /Rect [72 600 92 620]" + states("Yes"));
  // A radio group holding b.
  const std::uint32_t group = form.pdf.reserve();
  std::vector<std::uint32_t> kids;
  for (const auto& [name, x] : {std::pair{"a", 72}, {"b", 172}})
    kids.push_back(form.pdf.add("<< /Type /Annot /Subtype /Widget /Parent " + form.ref(group) + " /AS /" +
                                (std::string(name) == "b" ? "b" : "Off") + " /F 4 /Rect [" + std::to_string(x) +
                                " 500 " + std::to_string(x + 20) + " 520]" + states(name) + ">>"));
  form.pdf.set(group, "<< /T (R) /FT /Btn /Ff 32768 /V /b /Kids [" + form.ref(kids[0]) + " " + form.ref(kids[1]) +
                          "] >>");
  form.fields.push_back(group);
  form.annots = kids;
  const fs::path file = dir_ / "twice.pdf";
  write(file, form.bytes());
  open(file);
  const tk::Rect page = page_rect();
  auto at = [&](double x, double y) {
    return tk::Vec2{page.min.x + float(x / 612 * page.width()), page.min.y + float((792 - y) / 792 * page.height())};
  };
  auto saved = [&](std::uint32_t num) { return value_of(qpdf_objects(file), std::to_string(num) + " 0 R"); };
  auto values = [&](std::string_view name) {
    for (const auto& f : *doc().fields())
      if (f.name == name) return f.values;
    return std::vector<std::string>{"(no such field)"};
  };
  auto& view = w_.app->view_state.views[0];
  // Until the edit is applied, with the button focused and holding the keyboard.
  auto settled = [&](std::string_view name) {
    return w_.frames_until([&] {
      return !view.requests.pending_edit && view.field_editors.focus &&
             view.field_editors.focus->field_name == name && view.form_toggle_focus &&
             w_.window->ctx().has_focus(view.form_toggle_focus->widget);
    });
  };
  using Values = std::vector<std::string>;

  const tk::Vec2 k = at(82, 610), a = at(82, 510);
  w_.click(k);
  ASSERT_TRUE(settled("K"));
  EXPECT_EQ(values("K"), Values{"Yes"});
  w_.click(k);
  ASSERT_TRUE(settled("K")) << "the second click took the focus from the box";
  EXPECT_EQ(values("K"), Values{}) << "the second click on the focused box did not turn it off";
  // Space on the focused box toggles it too.
  w_.press_key(tk::Key::Space);
  ASSERT_TRUE(settled("K"));
  EXPECT_EQ(values("K"), Values{"Yes"});
  EXPECT_EQ(undo_label(), "Fill in K");
  save();
  EXPECT_EQ(saved(box)["/V"], "/Yes");
  EXPECT_EQ(saved(box)["/AS"], "/Yes");

  w_.click(a);
  ASSERT_TRUE(settled("R"));
  EXPECT_EQ(values("R"), Values{"a"});
  w_.click(a);
  ASSERT_TRUE(settled("R")) << "the second click took the focus from the button";
  EXPECT_EQ(values("R"), Values{}) << "the second click on the selected button did not turn the group off";
  save();
  EXPECT_EQ(saved(group)["/V"], "/Off");
  EXPECT_EQ(saved(kids[0])["/AS"], "/Off");
  EXPECT_EQ(saved(kids[1])["/AS"], "/Off");

  // Selected once more, the button stays on under Space.
  w_.click(a);
  ASSERT_TRUE(settled("R"));
  w_.press_key(tk::Key::Space);
  for (int i = 0; i < 3; ++i) w_.frame();
  EXPECT_EQ(values("R"), Values{"a"});
  save();
  EXPECT_EQ(saved(group)["/V"], "/a");
  EXPECT_EQ(saved(kids[0])["/AS"], "/a");
  EXPECT_EQ(saved(kids[1])["/AS"], "/Off");
}

TEST_F(FormToolsWindow, APhotographedSignatureIsScannedAndApplied) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const fs::path file = dir_ / "scan.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;
  auto photo = quarn_engine::signature_scan::SignaturePhoto::from_bytes(desktop_test::signature_photo_png());
  ASSERT_TRUE(photo);

  ASSERT_TRUE(app.execute("sign.fill.initials"));
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Button, "Apply") != nullptr; }));
  w_.click(pad_button("Scan")->bounds.center());
  w_.frame();
  app.parts().signature().draft->use_photo(std::move(*photo));
  ASSERT_TRUE(w_.frames_until([&] { return app.parts().signature().draft && app.parts().signature().draft->ready(); }));
  EXPECT_FALSE(app.parts().signature().draft->scan->error) << *app.parts().signature().draft->scan->error;
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "form_tools_signature_scan.png"));
  const std::uint32_t scanned_w = app.parts().signature().draft->image->width, scanned_h = app.parts().signature().draft->image->height;
  // A picture imported on the Image tab gives way to the scan's when Scan is shown again.
  w_.click(pad_button("Image")->bounds.center());
  w_.frame();
  std::vector<std::uint8_t> grey(std::size_t(30) * 20 * 3, 40);
  auto other = quarn_engine::signature_image::SignatureImage::from_bytes(
      *quarn_filters::codec::png::encode(30, 20, 3, grey));
  ASSERT_TRUE(other);
  app.parts().signature().draft->image = std::move(*other);
  w_.click(pad_button("Scan")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return app.parts().signature().draft->ready(); }));
  EXPECT_EQ(app.parts().signature().draft->image->width, scanned_w);
  EXPECT_EQ(app.parts().signature().draft->image->height, scanned_h);
  w_.click(node(tk::Role::Button, "Apply")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return !app.dialog_state.dialog; }));
  ASSERT_TRUE(app.prefs.initials);
  EXPECT_TRUE(std::holds_alternative<SavedSig::Image>(app.prefs.initials->value));
}

TEST_F(FormToolsWindow, TheScanFrameFollowsThePointerAndTheRotateButtons) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const fs::path file = dir_ / "frame.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;
  const std::uint32_t pw = desktop_test::kPhotoWidth, ph = desktop_test::kPhotoHeight;
  auto photo = quarn_engine::signature_scan::SignaturePhoto::from_bytes(desktop_test::signature_photo_png());
  ASSERT_TRUE(photo);
  ASSERT_TRUE(app.execute("sign.fill.signature"));
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Button, "Apply") != nullptr; }));
  w_.click(pad_button("Scan")->bounds.center());
  w_.frame();
  EXPECT_EQ(node(tk::Role::Button, "Rotate clockwise"), nullptr) << "nothing to turn before a photo is chosen";
  app.parts().signature().draft->use_photo(std::move(*photo));
  ASSERT_TRUE(w_.frames_until([&] { return app.parts().signature().draft->ready(); }));
  auto& draft = *app.parts().signature().draft;
  const auto first = draft.scan->frame;
  const std::uint64_t number = draft.photo_number;

  // A quarter turn each way: a new photo number each time, and back where it began.
  ASSERT_NE(node(tk::Role::Button, "Rotate clockwise"), nullptr);
  w_.click(node(tk::Role::Button, "Rotate clockwise")->bounds.center());
  EXPECT_EQ(draft.photo->width(), ph);
  EXPECT_NE(draft.photo_number, number);
  ASSERT_TRUE(w_.frames_until([&] { return draft.ready(); }));
  w_.click(node(tk::Role::Button, "Rotate counterclockwise")->bounds.center());
  EXPECT_EQ(draft.photo->width(), pw);
  ASSERT_TRUE(w_.frames_until([&] { return draft.ready(); }));
  EXPECT_EQ(draft.scan->frame.x, first.x);
  EXPECT_EQ(draft.scan->frame.y, first.y);
  EXPECT_EQ(draft.scan->frame.width, first.width);

  // The photo area lies between the "Choose photo…" row and the slider;
  // its middle is inside the frame, so a drag from there moves the frame.
  const tk::AccessNode* choose = node(tk::Role::Button, "Choose photo\u2026");
  const tk::AccessNode* slider = node(tk::Role::ScrollBar, "Ink sensitivity");
  ASSERT_TRUE(choose && slider);
  const tk::Vec2 middle{choose->bounds.min.x + 230, (choose->bounds.max.y + slider->bounds.min.y) / 2};
  w_.drag(middle, middle + tk::Vec2{-30, 20});
  EXPECT_FALSE(draft.scan->drag) << "the drag ended";
  EXPECT_EQ(draft.scan->frame.width, first.width) << "a moved frame keeps its size";
  EXPECT_LT(draft.scan->frame.x, first.x);
  EXPECT_GT(draft.scan->frame.y, first.y);
  ASSERT_TRUE(w_.frames_until([&] { return draft.ready(); })) << "a final scan follows the drag";
  EXPECT_TRUE(draft.scan->done);
}

TEST(SavedSignatures, TheDrawingReaderKeepsToItsCaps) {
  using quarn_desktop::prefs::kMaxSignaturePoints;
  using quarn_desktop::prefs::kMaxSignatureStrokes;
  using quarn_desktop::prefs::read_strokes;
  auto strokes = [](std::size_t count, std::size_t points) {
    json out = json::array();
    for (std::size_t i = 0; i < count; ++i) {
      json s = json::array();
      for (std::size_t j = 0; j < points; ++j) s.push_back(json::array({0.5, 0.25}));
      out.push_back(std::move(s));
    }
    return out;
  };
  EXPECT_TRUE(read_strokes(strokes(kMaxSignatureStrokes, 1)));
  EXPECT_FALSE(read_strokes(strokes(kMaxSignatureStrokes + 1, 1)));
  EXPECT_TRUE(read_strokes(strokes(100, kMaxSignaturePoints / 100)));
  EXPECT_FALSE(read_strokes(strokes(100, kMaxSignaturePoints / 100 + 1)));  // too many points in all
  EXPECT_FALSE(read_strokes(json::parse(R"([[[0.5, "x"]]])")));
  EXPECT_FALSE(read_strokes(json::parse(R"([[[0.5, 1e999]]])", nullptr, false)));
  // The initials go through the same reader.
  EXPECT_FALSE(SavedSig::from_json(json{{"Drawn", strokes(kMaxSignatureStrokes + 1, 1)}}));
  EXPECT_TRUE(SavedSig::from_json(json{{"Drawn", strokes(3, 2)}}));
  EXPECT_FALSE(SavedSig::from_json(json{{"Image", std::string(5592412, 'A')}}));
  EXPECT_FALSE(SavedSig::from_json(json{{"Image", "aGVsbG8="}}));  // not a picture
  EXPECT_FALSE(SavedSig::from_json(json{{"Image", "not *Base64*"}}));
  // A stored picture the signature code refuses is not read, and its refusal is the reason.
  const std::pair<std::string, std::string_view> refused[] = {
      {"R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "Choose a PNG or JPEG image."},  // a GIF
      {std::string(5592412, 'A'),
       "Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side)."},
  };
  for (const auto& [stored, reason] : refused) {
    const auto read = SavedSig::from_json(json{{"Image", stored}});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), reason);
  }
}

TEST(SavedSignatures, SurviveARestartInAPrivateStoreAndAStoredDrawingPastTheCapsIsDropped) {
  const fs::path dir = ws::temp_dir("quarn-signatures");
  ASSERT_FALSE(dir.empty());
  const fs::path settings = dir / "settings";
  fs::create_directories(settings);
  fs::permissions(settings, fs::perms::all);  // an older run left it open
  auto start = [&] {
    quarn_desktop::app::StartOptions options;
    options.settings_folder = settings;
    options.recovery_folder = dir / "recovery";
    return quarn_desktop::app::start(std::move(options));
  };
  {
    auto app = start();
    app->prefs.signature = SavedSig{SavedSig::Typed{"Ada Lovelace"}};
    app->prefs.initials = SavedSig{SavedSig::Drawn{{{{0.1f, 0.2f}, {0.3f, 0.1f}}}}};
    app->save();
    app->shutdown();
  }
  struct stat st {};
  ASSERT_EQ(::stat(settings.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((settings / quarn_desktop::prefs::kStoreFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    auto app = start();
    ASSERT_TRUE(app->prefs.signature);
    EXPECT_EQ(*app->prefs.signature, (SavedSig{SavedSig::Typed{"Ada Lovelace"}}));
    ASSERT_TRUE(app->prefs.initials);
    EXPECT_TRUE(std::holds_alternative<SavedSig::Drawn>(app->prefs.initials->value));
    app->shutdown();
  }
  {
    // A drawing past the caps, written into the stored record by hand.
    auto store = quarn_desktop::prefs::KeyValueStore::open(settings);
    json record = json::parse(*quarn_desktop::prefs::stored_preferences(store));
    json big = json::array();
    for (std::size_t i = 0; i <= quarn_desktop::prefs::kMaxSignatureStrokes; ++i)
      big.push_back(json::array({json::array({0.1, 0.1})}));
    record["initials"] = json{{"Drawn", big}};
    store.set_string(quarn_desktop::prefs::kPrefsKey, record.dump());
    ASSERT_TRUE(store.flush());
  }
  {
    auto app = start();
    EXPECT_FALSE(app->prefs.initials);
    EXPECT_TRUE(app->prefs.signature);
    app->shutdown();
  }
  fs::remove_all(dir);
}

TEST(SavedSignatures, PickedPicturesGoThroughTheBoundedReader) {
  const fs::path dir = ws::temp_dir("quarn-picked");
  ASSERT_FALSE(dir.empty());
  const fs::path big = dir / "big.png";
  write(big, std::vector<std::uint8_t>(5u << 20, 0x89));
  auto got = sign::read_signature_image(big);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side).");
  // A FIFO would block a plain read; the reader refuses it at once.
  const fs::path fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto before = std::chrono::steady_clock::now();
  got = sign::read_signature_image(fifo);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("Couldn't read the signature image: ")) << got.error();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  write(dir / "text.png", {'h', 'i'});
  got = sign::read_signature_image(dir / "text.png");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Choose a PNG or JPEG image.");
  fs::remove_all(dir);
}

TEST(FillSignPlacing, DrawnStrokesStartAtTheClickAndTurnWithThePage) {
  const quarn_desktop::prefs::Strokes strokes{{{0.5f, 0.2f}, {0.7f, 0.2f}}, {}};
  auto points = [](const std::optional<quarn_engine::edit::Edit>& e) {
    const auto& add = std::get<quarn_engine::edit::AddComment>(e->value);
    return std::get<quarn_annot::types::Shape::InkSignature>(add.annotation.shape.value).strokes;
  };
  const auto flat = sign::signature_at(0, 100, 200, strokes, 0, "me");
  ASSERT_TRUE(flat);
  const auto p = points(flat);
  ASSERT_EQ(p.size(), 1u);  // the empty stroke is left out
  // Flat ink is 7.5 points tall for centring: 75 right of the click, 3.75 below.
  EXPECT_DOUBLE_EQ(p[0][0].x, 175);
  EXPECT_DOUBLE_EQ(p[0][0].y, 196.25);
  const auto turned = points(sign::signature_at(0, 100, 200, strokes, 90, "me"));
  EXPECT_GT(turned[0][1].y, turned[0][0].y);  // left to right on the pad runs up the page
  EXPECT_DOUBLE_EQ(turned[0][0].x, turned[0][1].x);
  EXPECT_FALSE(sign::signature_at(0, 100, 200, {{}, {}}, 0, "me"));
  const SavedSig nan{SavedSig::Drawn{{{{NAN, 0.0f}}}}};
  EXPECT_FALSE(sign::same(nan, nan));
  EXPECT_TRUE(sign::same(SavedSig{SavedSig::Drawn{{{{0.0f, 1.0f}}}}}, SavedSig{SavedSig::Drawn{{{{-0.0f, 1.0f}}}}}));
}

namespace {

// A scanner whose runs wait at a gate, counting how many run at once; one
// that dies throws instead of answering.
struct FakeScanner final : sign::scan::Scanner {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  mutable bool open = false;
  mutable int running = 0, most = 0;
  mutable std::vector<std::pair<std::uint8_t, std::size_t>> runs;  // sensitivity, working size
  bool dies = false;

  std::expected<sign::scan::SignatureImage, sign::scan::ScanError> scan(sign::scan::PhotoRect, std::uint8_t s,
                                                                        std::size_t longest) const override {
    std::unique_lock lock(mutex);
    runs.emplace_back(s, longest);
    most = std::max(most, ++running);
    changed.wait(lock, [&] { return open; });
    --running;
    if (dies) throw std::runtime_error("scanner died");
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G'};
    auto image = sign::scan::SignatureImage::from_bytes(png);
    if (image) return std::move(*image);
    return std::unexpected(sign::scan::ScanError::of(sign::scan::ScanError::Kind::NoSignature));
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

void poll_until_idle(sign::scan::ScanDraft& draft, std::optional<sign::scan::SignatureImage>& picture) {
  for (int i = 0; i < 2000 && !draft.idle(); ++i) {
    draft.poll(picture, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

TEST(SignatureScan, QuickSliderMovesRunOnePreviewAtATimeAndEndWithAFinalScanOfTheLastValue) {
  auto fake = std::make_shared<FakeScanner>();
  sign::scan::ScanDraft draft;
  draft.photo = fake;
  draft.frame = {1, 2, 30, 10};
  std::optional<sign::scan::SignatureImage> picture;
  for (int v = 1; v <= 10; ++v) {
    draft.sensitivity = static_cast<std::uint8_t>(v * 5);
    draft.rescan_in_background(picture, false, nullptr);
  }
  draft.rescan_in_background(picture, true, nullptr);  // the slider let go
  EXPECT_FALSE(draft.done);
  fake->release();
  poll_until_idle(draft, picture);
  ASSERT_TRUE(draft.idle());
  std::lock_guard lock(fake->mutex);
  EXPECT_EQ(fake->most, 1);
  // The first preview, then only the final scan of the last value.
  ASSERT_EQ(fake->runs.size(), 2u);
  EXPECT_EQ(fake->runs[0], (std::pair<std::uint8_t, std::size_t>{5, sign::scan::kPreviewSize}));
  EXPECT_EQ(fake->runs[1], (std::pair<std::uint8_t, std::size_t>{50, sign::scan::kFinalSize}));
  // Not a picture the engine accepts: the error shows, nothing to apply.
  EXPECT_FALSE(picture);
  ASSERT_TRUE(draft.error);
  EXPECT_TRUE(draft.done);
}

TEST(SignatureScan, AScanThatDiesSaysSo) {
  auto fake = std::make_shared<FakeScanner>();
  fake->dies = true;
  sign::scan::ScanDraft draft;
  draft.photo = fake;
  draft.frame = {0, 0, 5, 5};
  std::optional<sign::scan::SignatureImage> picture;
  draft.rescan_in_background(picture, true, nullptr);
  fake->release();
  poll_until_idle(draft, picture);
  EXPECT_EQ(draft.error, "the scan stopped unexpectedly");
  EXPECT_FALSE(picture);
  // A scan dropped mid-run finishes unheard.
  auto slow = std::make_shared<FakeScanner>();
  {
    sign::scan::ScanDraft gone;
    gone.photo = slow;
    gone.rescan_in_background(picture, true, nullptr);
  }
  slow->release();
}


TEST_F(FormToolsWindow, EditFormulaSelectsTheFieldAloneAndOpensItsSheetOnTheCalculateTab) {
  // A reads a field the form doesn't have; B and C are selected beforehand.
  quarn_testkit::FormBuilder form;
  const auto a = form.field("A", "event.value = this.getField(\"Gone\").value;", "/Rect [72 700 200 720]");
  const auto b = form.field("B", "event.value = 5;", "/Rect [72 660 200 680]");
  const auto c = form.field("C", "event.value = 6;", "/Rect [72 620 200 640]");
  const fs::path file = dir_ / "missing.pdf";
  write(file, form.bytes("/CO [" + quarn_testkit::FormBuilder::ref(a) + " " + quarn_testkit::FormBuilder::ref(b) +
                         " " + quarn_testkit::FormBuilder::ref(c) + "]"));
  open(file);
  auto& app = *w_.app;
  auto& prepare = app.view_state.views.at(0).prepare;
  prepare.primary = quarn_desktop::tools::prepare::FieldWidget{"B", 0};
  prepare.others = {{"C", 0}};
  ASSERT_TRUE(app.execute("form.calculation_order"));
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::Button, "Edit A's formula") != nullptr; }));
  // The list shows the form tool's selection.
  EXPECT_TRUE(row("2. B")->selected);
  // A clicked row becomes the form tool's selection, alone.
  w_.click(row("3. C")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return row("3. C") && row("3. C")->selected; }));
  ASSERT_TRUE(prepare.primary);
  EXPECT_EQ(prepare.primary->first, "C");
  EXPECT_TRUE(prepare.others.empty());

  prepare.primary = quarn_desktop::tools::prepare::FieldWidget{"B", 0};
  prepare.others = {{"C", 0}};
  w_.frame();
  w_.click(node(tk::Role::Button, "Edit A's formula")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return app.parts().field_sheets().field_draft != nullptr; }));
  EXPECT_FALSE(app.parts().field_sheets().bulk_draft);
  EXPECT_EQ(app.parts().field_sheets().field_draft->full_name, "A");
  EXPECT_EQ(app.parts().field_sheets().field_draft->tab, 6);  // Calculate
  ASSERT_TRUE(prepare.primary);
  EXPECT_EQ(*prepare.primary, (quarn_desktop::tools::prepare::FieldWidget{"A", 0}));
  EXPECT_TRUE(prepare.others.empty());
}

TEST_F(FormToolsWindow, APictureDroppedOnThePadLosesItsPaperAsAPickedOneDoes) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const fs::path file = dir_ / "drop.pdf";
  write(file, pdf.build());
  open(file);
  // Paper, then ink.
  const std::vector<std::uint8_t> samples{250, 250, 250, 255, 0, 0, 0, 255};
  quarn_filters::codec::png::EncodeOptions options;
  options.opaque_as_rgb = false;
  auto png = quarn_filters::codec::png::encode(2, 1, 4, samples, options);
  ASSERT_TRUE(png);
  const fs::path picture = dir_ / "ink.png";
  write(picture, *png);

  auto& app = *w_.app;
  app.notify_tr("Another file dialog is still open. This one will open when it closes.");
  ASSERT_TRUE(app.execute("sign.fill.signature"));
  ASSERT_TRUE(w_.frames_until([&] { return static_cast<bool>(app.parts().signature().draft); }));
  app.parts().signature().draft->show_tab(sign::PadTab::Image);
  w_.frame();
  app.files_dropped({picture.string()});
  ASSERT_TRUE(w_.frames_until([&] { return app.parts().signature().draft && app.parts().signature().draft->image.has_value(); }));
  const auto& px = *app.parts().signature().draft->image->pixels;
  EXPECT_EQ(px[3], 0);    // the paper is clear
  EXPECT_EQ(px[7], 255);  // the ink stays
  EXPECT_FALSE(app.docs.notices.toast);  // what the pad said before no longer applies
}

}  // namespace QUARN_TEST_FILE
