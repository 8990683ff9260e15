// The Prepare Form tool and the field properties sheet in the real window:
// every field kind placed by a click, saved and read back by qpdf; deleting
// and distributing a selection through the keys and the field menu; Escape
// in a marquee; the Comb switch of the properties sheet on a real form; the
// headings of its Actions tab; the rows of the shared properties dialog,
// which scroll in a short window.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/tools/bulk_fields.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/prepare/draft.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace edit = quarn_engine::edit;
namespace prepare = quarn_desktop::tools::prepare;

namespace {

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

class PrepareFormWindow : public ::testing::Test {
 protected:
  void open(std::string_view corpus) {
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const auto source = ws::corpus_file(corpus);
    if (!source) GTEST_SKIP() << corpus << " is not in the corpus";
    dir_ = ws::temp_dir("quarn-prepare");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "form.pdf";
    fs::copy_file(*source, file_);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    show();
  }
  void open_bytes(const std::vector<std::uint8_t>& bytes) {
    dir_ = ws::temp_dir("quarn-prepare");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "form.pdf";
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    show();
  }
  void show() {
    w_ = ws::open_app(dir_, {file_.string()}, {}, size_);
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
  std::span<const quarn_forms::Field> fields() {
    return doc().fields() ? std::span<const quarn_forms::Field>(*doc().fields()) : std::span<const quarn_forms::Field>();
  }
  // A point of page 0's user space on the screen.
  tk::Vec2 at(double x, double y) {
    const auto& shown = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    return quarn_desktop::canvas::xform::PageXform::of(shown.rect, page, shown.rotation).user_to_screen(page, x, y);
  }
  tk::Vec2 widget_centre(const std::string& name, std::size_t widget) {
    const auto* w = prepare::find_widget(fields(), {name, widget});
    EXPECT_TRUE(w) << name;
    if (!w) return {};
    return at((w->rect[0] + w->rect[2]) / 2, (w->rect[1] + w->rect[3]) / 2);
  }
  // The last node with the label: a modal's nodes come after the window's.
  const tk::AccessNode* node(std::string_view label) {
    const tk::AccessNode* found = nullptr;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label) found = &n;
    return found;
  }
  bool click_node(std::string_view label) {
    if (!w_.frames_until([&] { return node(label) != nullptr; }, 200)) return false;
    w_.click(node(label)->bounds.center());
    return true;
  }
  std::string undo_label() { return doc().undo_label().value_or(""); }
  // Whether the field-table tool is the active one.
  bool table_tool() {
    const auto* field = std::get_if<quarn_desktop::state::tool::Field>(&w_.app->tools.quick_tool);
    return field && field->name == "text_table";
  }
  // The form's two name fields selected and their shared properties open.
  void open_shared_properties() {
    open("012-libreoffice-form");
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(w_.app->execute("form.prepare"));
    // The Fields panel it shows moves the page: clicks land where it settled.
    w_.frame();
    w_.frame();
    w_.click(widget_centre("Last Name", 0));
    w_.click(widget_centre("First Name", 0), 1, tk::Modifiers::SHIFT());
    ASSERT_TRUE(w_.app->execute("form.field.properties"));
    ASSERT_TRUE(w_.frames_until([&] { return node("Shared Field Properties") != nullptr; }, 100));
  }
  // A built form of text fields, one under the other, in the Prepare Form
  // tool; each field's extra entries go into its dictionary.
  void open_text_fields(const std::vector<std::pair<std::string, std::string>>& named) {
    quarn_testkit::FormBuilder form;
    double top = 724;
    for (const auto& [name, extra] : named) {
      form.field(name, {}, "/Rect [72 " + std::to_string(top - 24) + " 272 " + std::to_string(top) + "] " + extra);
      top -= 40;
    }
    open_bytes(form.bytes());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(w_.app->execute("form.prepare"));
    w_.frame();
    w_.frame();
  }
  // Two fields selected and their shared properties open.
  void open_shared(const std::string& a, const std::string& b) {
    w_.click(widget_centre(a, 0));
    w_.click(widget_centre(b, 0), 1, tk::Modifiers::SHIFT());
    ASSERT_TRUE(w_.app->execute("form.field.properties"));
    ASSERT_TRUE(w_.frames_until([&] { return node("Shared Field Properties") != nullptr; }, 100));
  }
  const tk::AccessNode* node_of(tk::Role role, std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  // The labelled rows of a grid in the sheet: the labels one above the
  // other, each row's control 12 points right of the widest label, and each
  // label `row_gap` below the lowest of what the row above holds.
  void expect_grid(std::initializer_list<const char*> labels, float row_gap) {
    // The grid measures its columns as it draws: a few frames settle them.
    w_.frames_until([] { return false; }, 5);
    std::vector<const tk::AccessNode*> label, control;
    float right = 0;
    for (const char* l : labels) {
      label.push_back(node_of(tk::Role::Label, l));
      ASSERT_TRUE(label.back()) << l;
      right = std::max(right, label.back()->bounds.max.x);
    }
    // A row's control: the leftmost node level with its label, right of it.
    for (const tk::AccessNode* l : label) {
      const tk::AccessNode* found = nullptr;
      for (const auto& n : w_.window->ctx().access().nodes())
        if (n.role != tk::Role::Label && std::abs(n.bounds.min.y - l->bounds.min.y) < 1.0f &&
            n.bounds.min.x > l->bounds.max.x && n.bounds.min.x < right + 60 &&
            (!found || n.bounds.min.x < found->bounds.min.x))
          found = &n;
      ASSERT_TRUE(found) << l->label;
      control.push_back(found);
    }
    const float left = label[0]->bounds.min.x;
    for (std::size_t i = 0; i < label.size(); ++i) {
      EXPECT_FLOAT_EQ(label[i]->bounds.min.x, left) << label[i]->label;
      EXPECT_FLOAT_EQ(control[i]->bounds.min.x, right + 12) << label[i]->label;
      if (i == 0) continue;
      // The row above ends with the lowest of its cells (a colour cell's
      // swatches stand under its "No color").
      float bottom = std::max(label[i - 1]->bounds.max.y, control[i - 1]->bounds.max.y);
      for (const auto& n : w_.window->ctx().access().nodes())
        if (n.bounds.min.y >= label[i - 1]->bounds.min.y - 0.5f &&
            n.bounds.max.y <= label[i]->bounds.min.y + 0.5f && n.bounds.min.x >= left - 0.5f &&
            n.bounds.min.x < left + 600)
          bottom = std::max(bottom, n.bounds.max.y);
      EXPECT_FLOAT_EQ(label[i]->bounds.min.y, bottom + row_gap) << label[i]->label;
    }
  }

  fs::path dir_;
  fs::path file_;
  ws::AppWindow w_;
  std::array<int, 2> size_{1200, 900};
};

}  // namespace

TEST_F(PrepareFormWindow, EveryToolPlacesItsFieldAtTheClickAndQpdfReadsThemBack) {
  open("001-trivial");
  const auto& page = doc().info().pages.at(0);
  const double top = page.bbox[3];
  std::size_t i = 0;
  for (prepare::FieldTool tool : prepare::kFieldTools) {
    if (tool == prepare::FieldTool::TextTable) continue;
    const std::string id(prepare::command_of(tool));
    if (quarn_engine::commands::command(id)) {
      ASSERT_TRUE(w_.app->execute(id)) << id;
    } else {
      ASSERT_TRUE(quarn_desktop::app::set_option(*w_.app, "quick", "field-" + std::string(prepare::name_of(tool))).has_value());
    }
    const double x = 20 + static_cast<double>(i % 3) * 185, y = top - 40 - static_cast<double>(i / 3) * 140;
    const std::size_t before = fields().size();
    w_.click(at(x, y));
    ASSERT_TRUE(w_.frames_until([&] { return fields().size() > before; }, 200)) << id;
    EXPECT_EQ(undo_label(), "Add field");
    const auto& added = fields().back();
    ASSERT_EQ(added.widgets.size(), 1u);
    const auto size = prepare::default_size(tool);
    const auto& r = added.widgets[0].rect;
    EXPECT_NEAR(r[0], x, 1.0) << id;
    EXPECT_NEAR(r[3], y, 1.0) << id;
    EXPECT_NEAR(r[2] - r[0], size[0], 0.01) << id;
    EXPECT_NEAR(r[3] - r[1], size[1], 0.01) << id;
    // The new field is the selection.
    EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{added.name, 0})) << id;
    ++i;
  }
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "prepare_form_fields.png"));

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_FALSE(doc().is_modified());
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  const auto json = nlohmann::json::parse(run("qpdf --json --json-key=acroform '" + file_.string() + "'"));
  std::set<std::string> saved, shown;
  for (const auto& f : json["acroform"]["fields"]) saved.insert(f["fullname"].get<std::string>());
  for (const auto& f : fields()) shown.insert(f.name);
  EXPECT_EQ(saved, shown);
  EXPECT_EQ(saved.size(), 9u);
  EXPECT_TRUE(saved.count("Text1"));
  EXPECT_TRUE(saved.count("Signature1"));
}

TEST_F(PrepareFormWindow, DeleteDistributeAndAnEscapedMarquee) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  const auto id = view().doc;
  // Three buttons of one radio group, and three text fields 10, 20 and 30
  // wide between x = 100 and x = 200.
  std::string group;
  for (int k = 0; k < 3; ++k) {
    quarn_forms::author::NewField::Radio radio;
    radio.export_value = "Choice" + std::to_string(k + 1);
    if (k > 0) radio.group = group;
    ASSERT_TRUE(w_.app->docs.session.apply(
        id, edit::Edit(edit::AddField{std::nullopt, {radio}, 0, edit::Rect(100 + 40.0 * k, top - 100, 114 + 40.0 * k, top - 86)})));
    if (k == 0) group = fields()[0].name;
  }
  const double widths[] = {10, 20, 30};
  const double lefts[] = {100, 115, 170};
  for (int k = 0; k < 3; ++k)
    ASSERT_TRUE(w_.app->docs.session.apply(
        id, edit::Edit(edit::AddField{std::nullopt, {quarn_forms::author::NewField::Text{}}, 0,
                                      edit::Rect(lefts[k], top - 200 - 30.0 * k, lefts[k] + widths[k], top - 180 - 30.0 * k)})));
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  w_.frame();
  ASSERT_EQ(fields()[0].widgets.size(), 3u);

  // Widgets 0, 2 and 1 selected by clicks, then Delete.
  w_.click(widget_centre(group, 0));
  w_.click(widget_centre(group, 2), 1, tk::Modifiers::SHIFT());
  w_.click(widget_centre(group, 1), 1, tk::Modifiers::SHIFT());
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{group, 0}));
  EXPECT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{group, 2}, {group, 1}}));
  w_.press_key(tk::Key::Delete);
  ASSERT_TRUE(w_.frames_until([&] { return prepare::find_field(fields(), group) == nullptr; }, 100));
  EXPECT_EQ(undo_label(), "Delete 3 fields");
  EXPECT_EQ(view().prepare.primary, std::nullopt);

  // The middle text field as primary, the others added; the field menu's
  // Distribute ▸ Horizontally.
  ASSERT_EQ(fields().size(), 3u);
  const std::string a = fields()[0].name, b = fields()[1].name, c = fields()[2].name;
  w_.click(widget_centre(b, 0));
  w_.click(widget_centre(a, 0), 1, tk::Modifiers::SHIFT());
  w_.click(widget_centre(c, 0), 1, tk::Modifiers::SHIFT());
  const tk::Vec2 on_b = widget_centre(b, 0);
  w_.frame_with({tk::event::PointerMoved{on_b}});
  w_.frame_with({tk::event::PointerButton{on_b, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{on_b, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return node("Distribute") != nullptr; }, 100));
  const tk::Vec2 opener = node("Distribute")->bounds.center();
  w_.frame_with({tk::event::PointerMoved{opener}});
  ASSERT_TRUE(w_.frames_until([&] { return node("Horizontally") != nullptr; }, 50));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "prepare_form_menu.png"));
  ASSERT_TRUE(click_node("Horizontally"));
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Distribute fields"; }, 100));
  const auto rect = [&](const std::string& name) { return prepare::find_widget(fields(), {name, 0})->rect; };
  EXPECT_NEAR(rect(a)[0], 100, 1e-6);
  EXPECT_NEAR(rect(b)[0], 130, 1e-6);
  EXPECT_NEAR(rect(b)[2], 150, 1e-6);
  EXPECT_NEAR(rect(c)[0], 170, 1e-6);

  // A marquee begun on empty page space and escaped leaves the selection
  // as it was, and the rest of that drag does nothing.
  const auto selected = view().prepare.primary;
  const auto others = view().prepare.others;
  const tk::Vec2 from = at(300, top - 300), to = at(90, top - 170);
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int k = 1; k <= 4; ++k) w_.frame_with({tk::event::PointerMoved{from + (to - from) * (k / 4.0f)}});
  EXPECT_EQ(view().prepare.primary, std::nullopt) << "a marquee starts from nothing";
  w_.press_key(tk::Key::Escape);
  EXPECT_EQ(view().prepare.primary, selected);
  EXPECT_EQ(view().prepare.others, others);
  w_.frame_with({tk::event::PointerMoved{to + tk::Vec2{5, 5}}});
  w_.frame_with({tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}}});
  w_.frame();
  EXPECT_EQ(view().prepare.primary, selected);
  EXPECT_EQ(view().prepare.others, others);
  EXPECT_EQ(undo_label(), "Distribute fields");
}

// Dragging one of several selected widgets moves it and keeps the rest
// selected; a click on empty space clears the selection even with Shift;
// a corner answers a press within 6 points of it.
TEST_F(PrepareFormWindow, ADraggedWidgetKeepsTheSelectionAndAShiftClickOnNothingClearsIt) {
  open_text_fields({{"a", ""}, {"b", ""}, {"c", ""}});
  if (HasFatalFailure()) return;
  w_.click(widget_centre("a", 0));
  w_.click(widget_centre("b", 0), 1, tk::Modifiers::SHIFT());
  ASSERT_EQ(view().prepare.primary, (prepare::FieldWidget{"a", 0}));
  ASSERT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{"b", 0}}));
  const double b_left = prepare::find_widget(fields(), {"b", 0})->rect[0];
  w_.drag(widget_centre("b", 0), widget_centre("b", 0) + tk::Vec2{30, 0});
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Change field properties"; }, 100));
  EXPECT_GT(prepare::find_widget(fields(), {"b", 0})->rect[0], b_left + 10) << "the dragged widget moved";
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"b", 0}));
  EXPECT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{"a", 0}}));
  // A Shift-click takes a further-selected widget out, the primary kept.
  w_.click(widget_centre("a", 0), 1, tk::Modifiers::SHIFT());
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"b", 0}));
  EXPECT_TRUE(view().prepare.others.empty());
  w_.click(widget_centre("c", 0), 1, tk::Modifiers::SHIFT());
  ASSERT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{"c", 0}}));

  w_.click(at(450, 300), 1, tk::Modifiers::SHIFT());
  EXPECT_EQ(view().prepare.primary, std::nullopt);
  EXPECT_TRUE(view().prepare.others.empty());

  // "c" spans x 72 to 272 and y 620 to 644: a press 5.8 points left of its
  // top-left corner takes the corner.
  w_.click(widget_centre("c", 0));
  ASSERT_EQ(view().prepare.primary, (prepare::FieldWidget{"c", 0}));
  const tk::Vec2 corner = at(72, 644);
  w_.drag(corner + tk::Vec2{-5.8f, 0}, corner + tk::Vec2{-45.8f, 0});
  ASSERT_TRUE(w_.frames_until([&] { return prepare::find_widget(fields(), {"c", 0})->rect[0] < 60; }, 100));
  EXPECT_NEAR(prepare::find_widget(fields(), {"c", 0})->rect[2], 272, 1e-3) << "the right side stays";
}

// A click that slips a few points before its release is still a click:
// on a widget it selects it and moves nothing; with Shift on empty space it
// clears the selection instead of drawing a marquee.
TEST_F(PrepareFormWindow, AClickThatSlipsAFewPointsSelectsAndMovesNothing) {
  open_text_fields({{"a", ""}, {"b", ""}});
  if (HasFatalFailure()) return;
  w_.click(widget_centre("a", 0));
  ASSERT_EQ(view().prepare.primary, (prepare::FieldWidget{"a", 0}));
  const auto rect = prepare::find_widget(fields(), {"b", 0})->rect;
  const std::uint64_t changes = doc().changes();
  w_.drag(widget_centre("b", 0), widget_centre("b", 0) + tk::Vec2{3, 2}, {}, 2);
  w_.frames_until([] { return false; }, 4);
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"b", 0}));
  EXPECT_TRUE(view().prepare.others.empty()) << "a click replaces the selection";
  EXPECT_EQ(doc().changes(), changes) << "the slipped click moved the widget";
  EXPECT_EQ(prepare::find_widget(fields(), {"b", 0})->rect, rect);

  w_.drag(at(450, 300), at(450, 300) + tk::Vec2{4, 0}, tk::Modifiers::SHIFT(), 2);
  EXPECT_EQ(view().prepare.primary, std::nullopt) << "a marquee ran and kept the selection";
  EXPECT_TRUE(view().prepare.others.empty());
}

// The marks of a widget at the page's edge stop at the edge: its corner
// handles show nothing over the canvas beside the page.
TEST_F(PrepareFormWindow, TheHandlesOfAWidgetAtThePagesEdgeStayOnThePage) {
  open("001-trivial");
  if (IsSkipped() || HasFatalFailure()) return;
  const double top = doc().info().pages.at(0).bbox[3];
  const double left = doc().info().pages.at(0).bbox[0];
  ASSERT_TRUE(w_.app->docs.session.apply(
      view().doc, edit::Edit(edit::AddField{std::nullopt, {quarn_forms::author::NewField::CheckBox{}}, 0,
                                            edit::Rect(left, top - 300, left + 40, top - 260)})));
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  w_.frame();
  w_.frame();
  ASSERT_EQ(fields().size(), 1u);
  w_.click(widget_centre(fields()[0].name, 0));
  ASSERT_TRUE(view().prepare.primary);
  w_.frame_with({tk::event::PointerMoved{at(left + 300, top - 500)}});
  w_.frames_until([] { return false; }, 3);
  const tk::ColorImage image = w_.window->read_pixels();
  const auto pixel = [&](tk::Vec2 p) {
    const double sx = double(image.width) / size_[0], sy = double(image.height) / size_[1];
    return image.pixels[static_cast<std::uint64_t>(p.y * sy) * image.width + static_cast<std::uint64_t>(p.x * sx)];
  };
  EXPECT_TRUE(ws::save_png(image, "prepare_form_edge.png"));
  // Two points left of the page: beside the top-left handle, and well
  // away from the widget.
  const tk::Vec2 corner = at(left, top - 260);
  const tk::Color32 beside = pixel(corner - tk::Vec2{2.5f, 0}), away = pixel(corner - tk::Vec2{2.5f, 80});
  EXPECT_EQ(beside, away) << "the handle shows outside the page";
}

// A comment over a widget: the widget takes the press, alone. A press on a
// widget that is not selected makes it the primary widget and leaves the
// further selection as it was, Shift or not; the click of it is the one that
// changes the selection.
TEST_F(PrepareFormWindow, AWidgetUnderACommentTakesThePressAndItsDragLeavesTheOthersSelected) {
  quarn_testkit::FormBuilder form;
  form.field("a", {}, "/Rect [72 700 272 724]");
  form.field("b", {}, "/Rect [72 660 272 684]");
  form.field("c", {}, "/Rect [72 620 272 644]");
  form.annots.push_back(form.pdf.add("<< /Type /Annot /Subtype /Square /Rect [100 650 200 690] /C [1 0 0] >>"));
  open_bytes(form.bytes());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  w_.frame();
  w_.frame();
  const auto left = [&](const std::string& name) { return prepare::find_widget(fields(), {name, 0})->rect[0]; };

  w_.click(widget_centre("b", 0));
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"b", 0}));
  EXPECT_FALSE(view().comments.selected) << "the comment over the widget was selected with it";

  w_.click(widget_centre("a", 0));
  w_.click(widget_centre("c", 0), 1, tk::Modifiers::SHIFT());
  ASSERT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{"c", 0}}));
  const double b_left = left("b");
  w_.drag(widget_centre("b", 0), widget_centre("b", 0) + tk::Vec2{30, 0});
  ASSERT_TRUE(w_.frames_until([&] { return !undo_label().empty(); }, 100));
  EXPECT_EQ(undo_label(), "Change field properties") << "the comment was dragged, not the widget";
  EXPECT_GT(left("b"), b_left + 10);
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"b", 0}));
  EXPECT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{"c", 0}}));
  EXPECT_FALSE(view().comments.selected);

  // With Shift the pressed widget moves, not the old primary.
  const double a_left = left("a"), b_now = left("b");
  w_.drag(widget_centre("a", 0), widget_centre("a", 0) + tk::Vec2{30, 0}, tk::Modifiers::SHIFT());
  ASSERT_TRUE(w_.frames_until([&] { return left("a") > a_left + 10; }, 100)) << "the pressed widget did not move";
  EXPECT_NEAR(left("b"), b_now, 1e-3);
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"a", 0}));
  EXPECT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{"c", 0}}));
}

TEST_F(PrepareFormWindow, CombInThePropertiesSheetSetsALimitAndClearsMultiLine) {
  open("012-libreoffice-form");
  const std::string name = "First Name_2";
  const auto* before = prepare::find_field(fields(), name);
  ASSERT_TRUE(before);
  ASSERT_TRUE(before->multiline());
  ASSERT_FALSE(before->max_len);
  const std::uint32_t flags_before = before->flags;
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  // The Fields panel it shows moves the page: clicks land where it settled.
  w_.frame();
  w_.frame();
  // A double click on the widget opens its sheet.
  w_.click(widget_centre(name, 0), 2);
  ASSERT_EQ(view().prepare.primary, (prepare::FieldWidget{name, 0}));
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  // Enter ends the typing of the tooltip without pressing OK: only the name
  // field takes it as OK.
  ASSERT_TRUE(click_node("Tooltip:"));
  w_.press_key(tk::Key::Enter);
  w_.frames_until([] { return false; }, 3);
  EXPECT_NE(node("Text Field Properties"), nullptr) << "Enter in the tooltip closed the sheet";
  for (const char* tab : {"General", "Appearance", "Position", "Options"}) {
    ASSERT_TRUE(click_node(tab)) << tab;
    w_.frames_until([] { return false; }, 3);
    EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), std::string("field_properties_") + tab + ".png"));
    // The rotation combo is named by its row's text; in the text options
    // six points stand between the Default Value row and Multi-line.
    if (std::string_view(tab) == "Position") EXPECT_NE(node_of(tk::Role::ComboBox, "Rotation:"), nullptr);
    if (std::string_view(tab) == "Options") {
      const auto* label = node_of(tk::Role::Label, "Default Value:");
      const auto* value = node("Default Value:");
      const auto* multiline = node("Multi-line");
      ASSERT_TRUE(label && value && multiline);
      EXPECT_FLOAT_EQ(multiline->bounds.min.y, std::max(label->bounds.max.y, value->bounds.max.y) + 6);
    }
  }
  ASSERT_TRUE(w_.app->parts().field_sheets().field_draft);
  {
    // A limit beyond the comb's range stays while the field is no comb.
    auto& draft = *w_.app->parts().field_sheets().field_draft;
    draft.limit = true;
    draft.max_len = 1000;
    w_.frames_until([] { return false; }, 3);
    EXPECT_EQ(w_.app->parts().field_sheets().field_draft->max_len, 1000u);
    draft.limit = false;
    draft.max_len = 0;
  }
  ASSERT_TRUE(click_node("Comb of"));
  EXPECT_TRUE(w_.app->parts().field_sheets().field_draft->limit);
  EXPECT_EQ(w_.app->parts().field_sheets().field_draft->max_len, 10u);
  EXPECT_FALSE(w_.app->parts().field_sheets().field_draft->multiline);
  ASSERT_TRUE(click_node("OK"));
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Change field properties"; }, 100));
  const auto* after = prepare::find_field(fields(), name);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->max_len, 10);
  EXPECT_FALSE(after->multiline());
  EXPECT_EQ(after->flags, (flags_before | prepare::draft::kComb) & ~quarn_forms::kFlagMultiline);
  // The other fields are as they were.
  EXPECT_EQ(prepare::find_field(fields(), "Last Name")->flags, 0u);
  const std::uint32_t flags_after = after->flags;  // the field list is read again after saving

  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  const auto json = nlohmann::json::parse(run("qpdf --json --json-key=acroform '" + file_.string() + "'"));
  bool seen = false;
  for (const auto& f : json["acroform"]["fields"])
    if (f["fullname"] == name) {
      seen = true;
      EXPECT_EQ(f["fieldflags"].get<std::uint32_t>(), flags_after);
    }
  EXPECT_TRUE(seen);
}

TEST_F(PrepareFormWindow, RenamingAFieldKeepsItSelectedAndCountsTheOtherCalculationsThatFollow) {
  // A and C read B; B's own calculation reads itself and is not counted.
  quarn_testkit::FormBuilder form;
  form.field("A", "event.value = this.getField(\"B\").value + 1;", "/Rect [72 700 200 720]");
  form.field("B", "event.value = this.getField(\"B\").value;", "/Rect [72 660 200 680]");
  form.field("C", "AFSimple_Calculate(\"SUM\", new Array(\"B\"));", "/Rect [72 620 200 640]");
  open_bytes(form.bytes());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  w_.frame();
  w_.frame();
  w_.click(widget_centre("B", 0), 2);
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  auto& sheets = w_.app->parts().field_sheets();
  ASSERT_TRUE(sheets.field_draft);

  // A name that is taken fails: the sheet stays open with what was typed,
  // and the notice shown is the failure's, which says why.
  sheets.field_draft->name = "A";
  ASSERT_TRUE(click_node("OK"));
  w_.frames_until([] { return false; }, 3);
  EXPECT_TRUE(w_.app->dialog_state.dialog);
  ASSERT_TRUE(sheets.field_draft);
  EXPECT_EQ(sheets.field_draft->name, "A");
  ASSERT_TRUE(prepare::find_field(fields(), "B"));
  ASSERT_TRUE(w_.app->docs.notices.toast);
  EXPECT_NE(w_.app->docs.notices.toast->text.find("already exists"), std::string::npos)
      << w_.app->docs.notices.toast->text;

  sheets.field_draft->name = " Bee ";
  ASSERT_TRUE(click_node("OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 100));
  EXPECT_TRUE(prepare::find_field(fields(), "Bee"));
  ASSERT_TRUE(w_.app->docs.notices.toast);
  EXPECT_EQ(w_.app->docs.notices.toast->text, "2 calculations now use the new name.");
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"Bee", 0}));
}

TEST_F(PrepareFormWindow, EnterAsTheNameOrTheItemLosesFocusActsAsOkOrAdd) {
  quarn_testkit::FormBuilder form;
  form.raw("/T (Pick) /FT /Ch /Ff 131072 /Opt [(a)] /Rect [72 660 200 680]");
  open_bytes(form.bytes());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  w_.frame();
  w_.frame();
  w_.click(widget_centre("Pick", 0), 2);
  ASSERT_TRUE(w_.frames_until([&] { return node("Dropdown Properties") != nullptr; }, 100));
  auto& sheets = w_.app->parts().field_sheets();
  ASSERT_TRUE(sheets.field_draft);

  // Enter as the item's field loses focus adds the trimmed choice.
  ASSERT_TRUE(click_node("Options"));
  ASSERT_TRUE(click_node("Item:"));
  w_.frame_with({tk::event::Text{" b "}});
  w_.press_key(tk::Key::Enter);
  w_.frames_until([] { return false; }, 3);
  ASSERT_NE(node("Dropdown Properties"), nullptr) << "Enter in the item's field closed the sheet";
  EXPECT_EQ(sheets.field_draft->items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sheets.field_draft->new_item, "");

  // Enter in the name acts as OK: the sheet closes and the rename is applied.
  ASSERT_TRUE(click_node("General"));
  ASSERT_TRUE(click_node("Name:"));
  w_.press_key(tk::Key::End);
  w_.frame_with({tk::event::Text{"2"}});
  w_.press_key(tk::Key::Enter);
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 100)) << "Enter in the name left the sheet open";
  EXPECT_FALSE(prepare::find_field(fields(), "Pick"));
  const auto* renamed = prepare::find_field(fields(), "Pick2");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->options.size(), 2u);
}

TEST(FieldRename, ANameWithoutADotStaysUnderTheOldParent) {
  const struct {
    std::string_view old_full, typed, full;
  } cases[] = {
      {"a.x", "b", "a.b"}, {"a.x", "c.d", "c.d"}, {"x", "b", "b"}, {"a.b.x", " y ", "a.b.y"}, {"a.x", "a.x", "a.x"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare::renamed_full_name(c.old_full, c.typed), c.full) << c.old_full;
}

TEST_F(PrepareFormWindow, SharedPropertiesRefuseADocumentChangedMeanwhile) {
  open_shared_properties();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(w_.app->parts().field_sheets().bulk_draft);
  EXPECT_EQ(w_.app->parts().field_sheets().bulk_draft->names, (std::vector<std::string>{"Last Name", "First Name"}));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "shared_field_properties.png"));
  // Required ticked with Yes, then a rename elsewhere before OK.
  w_.app->parts().field_sheets().bulk_draft->required.apply = true;
  w_.app->parts().field_sheets().bulk_draft->required.value = true;
  quarn_forms::author::FieldProps rename;
  rename.name = "Surname";
  ASSERT_TRUE(w_.app->docs.session.apply(view().doc, edit::Edit(edit::SetFieldProps{"Last Name", rename})));
  ASSERT_TRUE(click_node("OK"));
  const std::string refused = "The document changed while you were editing field properties.";
  ASSERT_TRUE(w_.frames_until([&] { return node(refused) != nullptr; }, 100));
  EXPECT_TRUE(w_.app->dialog_state.dialog) << "the dialog stays open with its reason";
  EXPECT_FALSE(prepare::find_field(fields(), "First Name")->required());
  ASSERT_TRUE(click_node("Cancel"));
  EXPECT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 50));
  EXPECT_FALSE(w_.app->parts().field_sheets().bulk_draft);
}

TEST_F(PrepareFormWindow, SharedAlignmentBeyondRightIsKeptAsTheFormHoldsIt) {
  quarn_testkit::FormBuilder form;
  form.field("A", {}, "/Q 5 /Rect [72 700 200 720]");
  form.field("B", {}, "/Q 2 /Rect [72 660 200 680]");
  open_bytes(form.bytes());
  if (HasFatalFailure()) return;
  auto draft = quarn_desktop::tools::bulk_fields::Draft::make(doc(), {"A", "B"});
  ASSERT_TRUE(draft) << draft.error();
  ASSERT_TRUE(draft->alignment);
  EXPECT_EQ(draft->alignment->value, 5u);
  EXPECT_TRUE(draft->alignment->mixed) << "5 and right are different values";
  // Ticked but not picked: the first field keeps its value, only the other
  // one takes it.
  draft->alignment->apply = true;
  auto edits = draft->edits(doc());
  ASSERT_TRUE(edits);
  EXPECT_EQ(edits->size(), 1u);
}

TEST_F(PrepareFormWindow, SharedPropertiesOfTextFieldsExplainEachTab) {
  open_shared_properties();
  if (IsSkipped() || HasFatalFailure()) return;
  struct Tab {
    const char* name;
    const char* note;
  };
  // Two text fields: every tab is there, and each says what its rows leave unsaid.
  const std::vector<Tab> tabs{
      {"General", "To change locked fields, also set Locked to No."},
      {"Appearance", "Font size 0 uses automatic sizing."},
      {"Options", "Character limit 0 means no limit. A comb of characters needs a limit."},
  };
  for (const Tab& t : tabs) {
    ASSERT_TRUE(click_node(t.name)) << t.name;
    EXPECT_TRUE(w_.frames_until([&] { return node(t.note) != nullptr; }, 20)) << t.name;
    if (std::string_view(t.name) == "General")
      EXPECT_NE(node("Tooltip"), nullptr) << "the tooltip's editor is named for assistive technology";
  }
  ASSERT_TRUE(click_node("Cancel"));
  EXPECT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 50));
}

TEST_F(PrepareFormWindow, SharedFontRowShowsWhatTheFieldsHoldUntilItIsTicked) {
  struct Case {
    const char* da_a;
    const char* da_b;
    const char* unticked;  // the closed drop-down while the row is not ticked
    bool mixed;
    const char* ticked;  // the name of the row's value once ticked
  };
  const std::vector<Case> cases{
      {"/Helv 12 Tf 0 g", "/Helv 12 Tf 0 g", "Helvetica", false, "Helvetica"},
      {"/MyFace 12 Tf 0 g", "/MyFace 12 Tf 0 g", "Custom font", false, "Helvetica"},
      {"/Helv 12 Tf 0 g", "/Cour 12 Tf 0 g", "Mixed", true, "Helvetica"},
      {"/Helv 12 Tf 0 g", "/Helvetica 12 Tf 0 g", "Mixed", true, "Helvetica"},
  };
  std::vector<std::pair<std::string, std::string>> named;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    named.emplace_back("A" + std::to_string(i), std::string("/DA (") + cases[i].da_a + ")");
    named.emplace_back("B" + std::to_string(i), std::string("/DA (") + cases[i].da_b + ")");
  }
  open_text_fields(named);
  if (HasFatalFailure()) return;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.da_a) + " and " + c.da_b);
    open_shared("A" + std::to_string(i), "B" + std::to_string(i));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(click_node("Appearance"));
    const tk::AccessNode* tick = nullptr;
    ASSERT_TRUE(w_.frames_until([&] { return (tick = node_of(tk::Role::CheckBox, "Font:")) != nullptr; }, 20));
    // The row's drop-down is the combo box level with its tick.
    const auto font_box = [&]() -> const tk::AccessNode* {
      const tk::AccessNode* t = node_of(tk::Role::CheckBox, "Font:");
      for (const auto& n : w_.window->ctx().access().nodes())
        if (t && n.role == tk::Role::ComboBox && std::abs(n.bounds.min.y - t->bounds.min.y) < 1.0f) return &n;
      return nullptr;
    };
    ASSERT_TRUE(font_box());
    EXPECT_EQ(font_box()->label, c.unticked);
    EXPECT_FALSE(font_box()->enabled);
    bool mixed_beside = false;
    for (const auto& n : w_.window->ctx().access().nodes())
      mixed_beside |= n.label == "Mixed" && std::abs(n.bounds.min.y - tick->bounds.min.y) < 1.0f &&
                      n.bounds.min.x > font_box()->bounds.max.x;
    EXPECT_EQ(mixed_beside, c.mixed);
    w_.click(tick->bounds.center());
    EXPECT_TRUE(w_.frames_until([&] { return font_box() && font_box()->label == c.ticked; }, 20)) << font_box()->label;
    EXPECT_TRUE(font_box()->enabled);
    ASSERT_TRUE(click_node("Cancel"));
    ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 50));
  }
}

TEST_F(PrepareFormWindow, SharedRowsStandInThreeColumnsSixteenApartWithRowsTenApart) {
  open_text_fields({{"A", "/TU (first tip)"}, {"B", "/TU (second tip)"}});
  if (HasFatalFailure()) return;
  open_shared("A", "B");
  if (HasFatalFailure()) return;
  const char* const ticks[] = {"Tooltip:", "Read Only", "Required", "Locked"};
  const auto box = [&](const char* label) { return node_of(tk::Role::CheckBox, label); };
  // The editor of a row: the input level with its tick.
  const auto editor = [&](const char* label) -> const tk::AccessNode* {
    const tk::AccessNode* t = box(label);
    for (const auto& n : w_.window->ctx().access().nodes())
      if (t && (n.role == tk::Role::ComboBox || n.role == tk::Role::TextInput) &&
          std::abs(n.bounds.min.y - t->bounds.min.y) < 1.0f)
        return &n;
    return nullptr;
  };
  // The grid measures its columns as it draws: a few frames settle them.
  w_.frames_until([] { return false; }, 5);
  float ticks_right = 0, editors_right = 0;
  for (const char* t : ticks) {
    ASSERT_TRUE(box(t) && editor(t)) << t;
    ticks_right = std::max(ticks_right, box(t)->bounds.max.x);
    editors_right = std::max(editors_right, editor(t)->bounds.max.x);
  }
  for (const char* t : ticks) {
    EXPECT_FLOAT_EQ(box(t)->bounds.min.x, box(ticks[0])->bounds.min.x) << t;
    EXPECT_FLOAT_EQ(editor(t)->bounds.min.x, ticks_right + 16) << t;
  }
  // Only the tooltips differ: "Mixed" stands in the third column of that row.
  const tk::AccessNode* mixed = node("Mixed");
  ASSERT_TRUE(mixed);
  EXPECT_FLOAT_EQ(mixed->bounds.min.x, editors_right + 16);
  EXPECT_FLOAT_EQ(mixed->bounds.min.y, box("Tooltip:")->bounds.min.y);
  for (std::size_t i = 1; i < std::size(ticks); ++i)
    EXPECT_FLOAT_EQ(box(ticks[i])->bounds.min.y,
                    std::max(box(ticks[i - 1])->bounds.max.y, editor(ticks[i - 1])->bounds.max.y) + 10)
        << ticks[i];
  ASSERT_TRUE(click_node("Cancel"));
}

TEST_F(PrepareFormWindow, SharedRowsScrollInAShortWindowSoTheLastRowAndOkAreReached) {
  size_ = {1000, 400};
  open_text_fields({{"A", ""}, {"B", ""}});
  if (HasFatalFailure()) return;
  open_shared("A", "B");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click_node("Appearance"));
  const auto tick = [&] { return node_of(tk::Role::CheckBox, "Line Style:"); };
  ASSERT_TRUE(w_.frames_until([&] { return tick() && node("OK"); }, 20));
  w_.frames_until([] { return false; }, 5);
  const float bottom = static_cast<float>(size_[1]);
  // The buttons stay in the window, under the rows, which no longer all fit.
  const tk::Rect ok = node("OK")->bounds;
  EXPECT_LE(ok.max.y, bottom);
  EXPECT_GT(tick()->bounds.max.y, ok.min.y) << "the last row waits below the fold";
  // Scrolled to the end, the last row shows above the buttons and a tick
  // there is taken by OK.
  w_.wheel(node_of(tk::Role::CheckBox, "Font Size:")->bounds.center(), -20);
  ASSERT_TRUE(w_.frames_until([&] { return tick()->bounds.max.y <= node("OK")->bounds.min.y; }, 40));
  w_.click(tick()->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().field_sheets().bulk_draft->border_style.apply; }, 20));
  ASSERT_TRUE(click_node("OK"));
  EXPECT_TRUE(w_.frames_until([&] { return undo_label() == "Change field properties"; }, 100));
  EXPECT_FALSE(w_.app->dialog_state.dialog);
}

TEST_F(PrepareFormWindow, SharedCharacterLimitIsAWholeNumberDraggedAtTheToolkitsPace) {
  open_text_fields({{"A", "/MaxLen 5"}, {"B", "/MaxLen 7"}});
  if (HasFatalFailure()) return;
  open_shared("A", "B");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click_node("Options"));
  const tk::AccessNode* tick = nullptr;
  ASSERT_TRUE(w_.frames_until([&] { return (tick = node_of(tk::Role::CheckBox, "Character limit:")) != nullptr; }, 20));
  w_.click(tick->bounds.center());
  const auto limit = [&]() -> const tk::AccessNode* {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::TextInput && n.max_value == 1000000.0) return &n;
    return nullptr;
  };
  ASSERT_TRUE(w_.frames_until([&] { return limit() && limit()->enabled; }, 20));
  EXPECT_EQ(limit()->min_value, 0.0);
  EXPECT_EQ(limit()->step, weft_ui::drag_number::Field{}.step) << "the toolkit's own drag speed";
  EXPECT_EQ(limit()->value, "5");
  auto& draft = *w_.app->parts().field_sheets().bulk_draft;
  // One character per point: a 40-point drag adds 40, and a drag far to
  // the left stops at no limit.
  const tk::Vec2 from = limit()->bounds.center();
  w_.drag(from, from + tk::Vec2{40, 0}, {}, 2);
  EXPECT_EQ(draft.max_length->value, 45u);
  w_.frame();
  EXPECT_EQ(limit()->value, "45");
  w_.drag(from, from + tk::Vec2{-300, 0}, {}, 3);
  EXPECT_EQ(draft.max_length->value, 0u);
  w_.drag(from, from + tk::Vec2{20, 0}, {}, 2);
  EXPECT_EQ(draft.max_length->value, 20u);
  ASSERT_TRUE(click_node("OK"));
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Change field properties"; }, 100));
  EXPECT_EQ(prepare::find_field(fields(), "A")->max_len, 20);
  EXPECT_EQ(prepare::find_field(fields(), "B")->max_len, 20);
}

TEST_F(PrepareFormWindow, TheActionsTabHeadsItsEditorAndItsListInSemiboldThirteenPoints) {
  open_text_fields({{"A", ""}});
  if (HasFatalFailure()) return;
  w_.click(widget_centre("A", 0), 2);
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  ASSERT_TRUE(click_node("Actions"));
  // A heading reads as it is written and is as wide as its text set in the
  // semibold face at 13 points.
  const auto heading = [&](std::string_view text) {
    tk::Context& ctx = w_.window->ctx();
    const float width =
        quarn_desktop::widgets::text_width(ctx, text, quarn_desktop::dialogs::family_font(ctx, "semibold", 13.0f));
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::Label && n.label == text && std::abs(n.bounds.width() - width) < 0.5f) return true;
    return false;
  };
  EXPECT_TRUE(w_.frames_until([&] { return heading("Add an Action"); }, 20));
  EXPECT_TRUE(heading("Actions"));
  // A script added and taken back into the editor turns the first heading.
  ASSERT_TRUE(click_node("Script:"));
  w_.frame_with({tk::event::Text{"app.beep(0);"}});
  ASSERT_TRUE(click_node("Add"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().field_sheets().field_draft->actions.size() == 1; }, 20));
  // A page number that is not one is refused under the buttons, and the
  // list stays as it was; the refusal goes as soon as the value is another.
  ASSERT_TRUE(node_of(tk::Role::ComboBox, "Run a JavaScript"));
  w_.click(node_of(tk::Role::ComboBox, "Run a JavaScript")->bounds.center());
  ASSERT_TRUE(click_node("Go to a page view"));
  ASSERT_TRUE(click_node("Value:"));
  w_.frame_with({tk::event::Text{"0"}});
  ASSERT_TRUE(click_node("Add"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Enter a page number") != nullptr; }, 5));
  EXPECT_GE(node("Enter a page number")->bounds.min.y, node("Add")->bounds.max.y);
  EXPECT_EQ(w_.app->parts().field_sheets().field_draft->actions.size(), 1u);
  ASSERT_TRUE(click_node("Value:"));
  w_.frame_with({tk::event::Text{"2"}});
  EXPECT_TRUE(w_.frames_until([&] { return node("Enter a page number") == nullptr; }, 5));
  ASSERT_TRUE(click_node("Edit"));
  EXPECT_TRUE(w_.frames_until([&] { return heading("Edit Action"); }, 20));
  EXPECT_FALSE(heading("Add an Action"));
  EXPECT_TRUE(heading("Actions"));
  // Deleting the entry being edited only takes it off the list: the editor
  // keeps editing it.
  ASSERT_TRUE(click_node("Delete"));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().field_sheets().field_draft->actions.empty(); }, 20));
  w_.frame();
  EXPECT_TRUE(heading("Edit Action"));
  EXPECT_NE(node("Update"), nullptr);
  ASSERT_TRUE(click_node("Cancel"));
  // A refusal is the sheet's own: the field's sheet opened again, holding
  // the refused value anew, says nothing until Add is pressed.
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") == nullptr; }, 20));
  w_.click(widget_centre("A", 0), 2);
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  ASSERT_TRUE(click_node("Actions"));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::ComboBox, "Run a JavaScript") != nullptr; }, 20));
  w_.click(node_of(tk::Role::ComboBox, "Run a JavaScript")->bounds.center());
  ASSERT_TRUE(click_node("Go to a page view"));
  ASSERT_TRUE(click_node("Value:"));
  w_.frame_with({tk::event::Text{"0"}});
  for (int i = 0; i < 5; ++i) w_.frame();
  EXPECT_EQ(node("Enter a page number"), nullptr);
  ASSERT_TRUE(click_node("Add"));
  EXPECT_TRUE(w_.frames_until([&] { return node("Enter a page number") != nullptr; }, 5));
  ASSERT_TRUE(click_node("Cancel"));
}

// The action editor and a number format's options stand in grids: each
// control 12 points right of the widest label, each row 8 points under the
// one above. The list of actions lies in a filled frame.
TEST_F(PrepareFormWindow, ActionAndNumberRowsStandInAGridAndTheActionListIsFramed) {
  open_text_fields({{"A", ""}});
  if (HasFatalFailure()) return;
  w_.click(widget_centre("A", 0), 2);
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  const auto grid = [&](std::initializer_list<const char*> labels) { expect_grid(labels, 8); };
  ASSERT_TRUE(click_node("Actions"));
  ASSERT_TRUE(w_.frames_until([&] { return node("No actions") != nullptr; }, 20));
  grid({"Select Trigger:", "Select Action:", "Script:"});
  if (HasFatalFailure()) return;
  // Inside the frame, left of "No actions", the fill; left of the frame,
  // level with the heading above it, the sheet.
  const tk::ColorImage shot = w_.window->read_pixels();
  ASSERT_TRUE(ws::save_png(shot, "field_actions_tab.png"));
  const auto pixel = [&](float x, float y) {
    return shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
  };
  const tk::Color32 fill = quarn_desktop::dialogs::Tokens::get(w_.window->ctx()).panel_fill;
  const auto filled = [&](tk::Color32 c) {
    return std::abs(c.r - fill.r) <= 2 && std::abs(c.g - fill.g) <= 2 && std::abs(c.b - fill.b) <= 2;
  };
  const tk::Rect none = node("No actions")->bounds;
  EXPECT_TRUE(filled(pixel(none.min.x - 4, none.center().y)));
  EXPECT_FALSE(filled(pixel(node("Actions")->bounds.min.x - 4, node("Actions")->bounds.center().y)))
      << "the heading is outside the frame";
  // A script added is listed in the frame.
  ASSERT_TRUE(click_node("Script:"));
  w_.frame_with({tk::event::Text{"app.beep(0);"}});
  ASSERT_TRUE(click_node("Add"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Delete") != nullptr; }, 20));
  w_.frames_until([] { return false; }, 3);
  const tk::ColorImage listed = w_.window->read_pixels();
  const tk::Rect del = node("Delete")->bounds;
  EXPECT_TRUE(filled(listed.pixels[static_cast<std::size_t>(del.max.y + 4) * listed.width +
                                   static_cast<std::size_t>(del.center().x)]))
      << "under the row";

  ASSERT_TRUE(click_node("Format"));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::ComboBox, "None") != nullptr; }, 20));
  w_.click(node_of(tk::Role::ComboBox, "None")->bounds.center());
  ASSERT_TRUE(click_node("Number"));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Label, "Decimal places:") != nullptr; }, 20));
  grid({"Decimal places:", "Separator style:", "Currency symbol:", "Negative number style:"});
  if (HasFatalFailure()) return;
  // A date or time format: its presets, then "Custom:" and the format text,
  // on one row.
  const std::pair<const char*, const char*> patterns[] = {{"Date", "mm/dd/yyyy"}, {"Time", "HH:MM"}};
  std::string shown = "Number";
  for (const auto& [kind, pattern] : patterns) {
    w_.click(node_of(tk::Role::ComboBox, shown)->bounds.center());
    ASSERT_TRUE(click_node(kind));
    shown = kind;
    ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::ComboBox, pattern) != nullptr; }, 20)) << kind;
    const tk::Rect presets = node_of(tk::Role::ComboBox, pattern)->bounds;
    const tk::AccessNode* label = node_of(tk::Role::Label, "Custom:");
    const tk::AccessNode* text = node_of(tk::Role::TextInput, "Custom:");
    ASSERT_TRUE(label && text) << kind;
    EXPECT_NEAR(text->bounds.center().y, presets.center().y, 1.0f) << kind;
    EXPECT_NEAR(label->bounds.center().y, presets.center().y, 1.0f) << kind;
    EXPECT_GT(label->bounds.min.x, presets.max.x) << kind;
    EXPECT_GT(text->bounds.min.x, label->bounds.max.x) << kind;
  }
  ASSERT_TRUE(click_node("Cancel"));
}

// The first tabs of the sheet stand in grids too: their rows 10 points
// apart, the borders and the text options 8.
TEST_F(PrepareFormWindow, GeneralAppearancePositionAndOptionsRowsStandInGrids) {
  open_text_fields({{"A", "/MK << /BC [0 0 1] >>"}});
  if (HasFatalFailure()) return;
  w_.click(widget_centre("A", 0), 2);
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  expect_grid({"Name:", "Tooltip:"}, 10);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click_node("Appearance"));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Label, "Line Style:") != nullptr; }, 20));
  expect_grid({"Font Size:", "Font:", "Text Color:"}, 10);
  expect_grid({"Border Color:", "Fill Color:", "Line Thickness:", "Line Style:"}, 8);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click_node("Position"));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Label, "Height:") != nullptr; }, 20));
  expect_grid({"Left:", "Width:"}, 10);
  expect_grid({"Bottom:", "Height:"}, 10);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click_node("Options"));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Label, "Default Value:") != nullptr; }, 20));
  expect_grid({"Alignment:", "Default Value:"}, 8);
  ASSERT_TRUE(click_node("Cancel"));
}

TEST_F(PrepareFormWindow, ATableOfTextFieldsIsOneStepAndRefusesATakenName) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  auto draw_table = [&] {
    ASSERT_TRUE(w_.app->execute("form.add.text_table"));
    w_.drag(at(72, top - 72), at(372, top - 272));
    ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().field_sheets().table_draft != nullptr; }, 100));
  };
  draw_table();
  auto& draft = *w_.app->parts().field_sheets().table_draft;
  EXPECT_NEAR(draft.table.area[2] - draft.table.area[0], 300, 1.0);
  // The first "+" is that of Rows; the first "-" takes it back.
  const std::uint32_t rows = draft.table.rows;
  ASSERT_TRUE(node_of(tk::Role::Button, "+"));
  w_.click(node_of(tk::Role::Button, "+")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return draft.table.rows == rows + 1; }, 20));
  w_.click(node_of(tk::Role::Button, "-")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return draft.table.rows == rows; }, 20));
  draft.table.set_columns(3, draft.base);
  draft.table.rows = 4;
  ASSERT_TRUE(w_.frames_until([&] { return node("12 fields") != nullptr; }, 50));
  // The page behind the dialog previews the twelve cells.
  ASSERT_TRUE(draft.laid && draft.laid->cells);
  EXPECT_EQ(draft.laid->cells->size(), 12u);
  // Beside the count: the first two names and the last.
  const auto& cells = *draft.laid->cells;
  EXPECT_NE(node(cells[0].name + ", " + cells[1].name + " \u2026 " + cells[11].name), nullptr);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_table_dialog.png"));
  ASSERT_TRUE(click_node("Add fields"));
  ASSERT_TRUE(w_.frames_until([&] { return fields().size() == 12; }, 100));
  EXPECT_EQ(undo_label(), "Add text field table");
  EXPECT_FALSE(table_tool()) << "the tool ends with the table added";
  ASSERT_TRUE(w_.app->execute("edit.undo"));
  w_.frame();
  EXPECT_TRUE(fields().empty());

  // A name pattern that gives a name the form already has.
  ASSERT_TRUE(w_.app->docs.session.apply(
      view().doc, edit::Edit(edit::AddField{std::string("Price_1"), {quarn_forms::author::NewField::Text{}}, 0,
                                            edit::Rect(400, 100, 500, 120)})));
  draw_table();
  w_.app->parts().field_sheets().table_draft->table.columns.at(0).name = "Price_N";
  ASSERT_TRUE(w_.frames_until([&] { return node("a field named \"Price_1\" already exists") != nullptr; }, 50))
      << "the refusal is shown";
  const auto* add = node("Add fields");
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->enabled);
  EXPECT_TRUE(table_tool());
  ASSERT_TRUE(click_node("Cancel"));
  EXPECT_EQ(fields().size(), 1u);
  EXPECT_FALSE(table_tool()) << "the tool ends with the table given up";
}

TEST_F(PrepareFormWindow, ADocumentChangedBesideTheTableEndsTheTable) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  ASSERT_TRUE(w_.app->execute("form.add.text_table"));
  w_.drag(at(72, top - 72), at(372, top - 272));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().field_sheets().table_draft != nullptr; }, 100));
  ASSERT_TRUE(w_.frames_until([&] { return node("Add fields") != nullptr && node("Add fields")->enabled; }, 50));
  // A field comes in by another road: the table was laid out on the
  // document as it was, and goes.
  ASSERT_TRUE(w_.app->docs.session.apply(
      view().doc, edit::Edit(edit::AddField{std::string("Other"), {quarn_forms::author::NewField::Text{}}, 0,
                                            edit::Rect(400, 100, 500, 120)})));
  EXPECT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 20));
  EXPECT_FALSE(w_.app->parts().field_sheets().table_draft);
  EXPECT_EQ(fields().size(), 1u);
  EXPECT_EQ(node_of(tk::Role::Window, "Text Field Table"), nullptr);
}

TEST_F(PrepareFormWindow, TheTableFloatsBesideThePageMovesByItsTitleAndClosesByItsButton) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  ASSERT_TRUE(w_.app->execute("form.add.text_table"));
  w_.drag(at(72, top - 72), at(372, top - 272));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Window, "Text Field Table") != nullptr; }, 100));
  const tk::Rect first = node_of(tk::Role::Window, "Text Field Table")->bounds;
  EXPECT_EQ(first.min, (tk::Vec2{120, 100}));
  EXPECT_FLOAT_EQ(first.width(), 440 + 2 * 12) << "440 wide inside its margins, whatever it holds";
  // Floating, it is still an open dialog: the page beside it does not zoom
  // under Ctrl+wheel.
  const float zoom = view().zoom;
  const tk::Vec2 beside{first.max.x + 200, first.center().y};
  w_.wheel(beside, 2, tk::Modifiers::CTRL());
  w_.frames_until([] { return false; }, 20);
  EXPECT_EQ(view().zoom, zoom) << "the page does not take the wheel";
  ASSERT_TRUE(w_.app->parts().field_sheets().table_draft);
  // Dragged by its title bar, it stays where it was put while open.
  const tk::Vec2 grab{first.min.x + 60, first.min.y + 14};
  w_.drag(grab, grab + tk::Vec2{150, 80});
  w_.frames_until([] { return false; }, 3);
  const tk::Rect moved = node_of(tk::Role::Window, "Text Field Table")->bounds;
  EXPECT_NEAR(moved.min.x, 270, 1.0);
  EXPECT_NEAR(moved.min.y, 180, 1.0);
  EXPECT_TRUE(w_.app->dialog_state.dialog);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_table_window.png"));
  // Its close button, at the title bar's right end, gives the table up and
  // ends the tool.
  w_.click({moved.max.x - 10, moved.min.y + 14});
  EXPECT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 20));
  EXPECT_FALSE(w_.app->parts().field_sheets().table_draft);
  EXPECT_FALSE(table_tool());
  EXPECT_TRUE(fields().empty());
  // Drawn again, it opens at its first place.
  ASSERT_TRUE(w_.app->execute("form.add.text_table"));
  w_.drag(at(72, top - 72), at(372, top - 272));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Window, "Text Field Table") != nullptr; }, 100));
  EXPECT_EQ(node_of(tk::Role::Window, "Text Field Table")->bounds.min, (tk::Vec2{120, 100}));
}

// The table is a dialog: while it is open the keyboard commands and tool
// keys do nothing behind it; once it is closed they act again.
TEST_F(PrepareFormWindow, KeyboardCommandsWaitWhileTheTableIsOpen) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  ASSERT_TRUE(w_.app->execute("form.add.text_table"));
  w_.drag(at(72, top - 72), at(372, top - 272));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Window, "Text Field Table") != nullptr; }, 100));
  const float zoom = view().zoom;
  const tk::Modifiers plus = tk::Modifiers::CTRL();
  w_.press_key(tk::Key::Equals, plus);
  w_.press_key(tk::Key::L, tk::Modifiers::CTRL());
  w_.press_key(tk::Key::H);
  w_.frames_until([] { return false; }, 5);
  EXPECT_EQ(view().zoom, zoom) << "no zoom by the keys";
  EXPECT_FALSE(w_.app->full_screen.on) << "no full screen by the keys";
  EXPECT_TRUE(table_tool()) << "no hand by the keys";
  EXPECT_TRUE(w_.app->parts().field_sheets().table_draft);
  w_.press_key(tk::Key::Escape, {});
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 20));
  w_.press_key(tk::Key::Equals, plus);
  EXPECT_TRUE(w_.frames_until([&] { return view().zoom > zoom; }, 10)) << "the keys act again";
}

TEST_F(PrepareFormWindow, EscapeWhileTypingInTheTableEndsTheTypingNotTheTable) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  ASSERT_TRUE(w_.app->execute("form.add.text_table"));
  w_.drag(at(72, top - 72), at(372, top - 272));
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::TextInput, "Column 1") != nullptr; }, 100));
  w_.click(node_of(tk::Role::TextInput, "Column 1")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.window->ctx().wants_keyboard_input(); }, 20));
  w_.press_key(tk::Key::Escape, {});
  w_.frames_until([] { return false; }, 3);
  EXPECT_TRUE(w_.app->dialog_state.dialog) << "the first Escape only leaves the field";
  EXPECT_TRUE(w_.app->parts().field_sheets().table_draft);
  w_.press_key(tk::Key::Escape, {});
  EXPECT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }, 20)) << "the second closes the table";
  EXPECT_FALSE(w_.app->parts().field_sheets().table_draft);
  EXPECT_FALSE(table_tool());
}

// The signature field is no entry of the Tools pane's form components: its
// command chooses the tool, and a click places the kind's default size.
TEST_F(PrepareFormWindow, TheSignatureFieldCommandPlacesOneOfItsSize) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  // The Fields panel it shows moves the page: clicks land where it settled.
  w_.frame();
  w_.frame();
  ASSERT_TRUE(w_.frames_until([&] { return node("Date field") != nullptr; }, 100));
  EXPECT_EQ(node("Signature field"), nullptr);
  ASSERT_TRUE(w_.app->execute("form.add.signature"));
  w_.frame();
  w_.frame();
  w_.click(at(100, top - 100));
  ASSERT_TRUE(w_.frames_until([&] { return fields().size() == 1; }, 200));
  const auto& r = fields().back().widgets.at(0).rect;
  EXPECT_EQ(fields().back().kind, quarn_forms::FieldKind::Signature);
  EXPECT_NEAR(r[2] - r[0], 180, 0.01);
  EXPECT_NEAR(r[3] - r[1], 36, 0.01);
  EXPECT_NEAR(r[0], 100, 1.0);
}

TEST_F(PrepareFormWindow, ColumnDividersDragStopAtASliverAndStepWithTheArrows) {
  open("001-trivial");
  const double top = doc().info().pages.at(0).bbox[3];
  ASSERT_TRUE(w_.app->execute("form.add.text_table"));
  w_.drag(at(72, top - 72), at(372, top - 272));
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().field_sheets().table_draft != nullptr; }, 100));
  auto& columns = w_.app->parts().field_sheets().table_draft->table.columns;
  auto weights = [&] {
    std::vector<double> out;
    for (const auto& c : columns) out.push_back(c.weight);
    return out;
  };
  // One column: no handle to move.
  w_.frame();
  EXPECT_EQ(node_of(tk::Role::Slider, "Column 1"), nullptr);
  w_.app->parts().field_sheets().table_draft->table.set_columns(3, w_.app->parts().field_sheets().table_draft->base);
  ASSERT_TRUE(w_.frames_until([&] { return node_of(tk::Role::Slider, "Column 2") != nullptr; }, 50));
  EXPECT_EQ(node_of(tk::Role::Slider, "Column 3"), nullptr) << "only inner edges have handles";
  EXPECT_EQ(node_of(tk::Role::Slider, "Column 1")->numeric_value, 33.0);
  EXPECT_EQ(node_of(tk::Role::Slider, "Column 1")->min_value, 0.0);
  EXPECT_EQ(node_of(tk::Role::Slider, "Column 1")->max_value, 100.0);

  // Far to the left: the first column keeps 4 % of the bar, its right
  // neighbour takes the rest of the pair, the third is untouched.
  const tk::Vec2 edge = node_of(tk::Role::Slider, "Column 1")->bounds.center();
  w_.drag(edge, edge - tk::Vec2{400, 0});
  w_.frame();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_NEAR(weights()[0], 0.12, 1e-9);
  EXPECT_NEAR(weights()[1], 1.88, 1e-9);
  EXPECT_NEAR(weights()[2], 1.0, 1e-9);
  EXPECT_EQ(node_of(tk::Role::Slider, "Column 1")->numeric_value, 4.0);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_table_dividers.png"));

  // A focused handle steps by 1 % a frame however many presses it holds;
  // an unfocused one ignores the arrows.
  const tk::Vec2 second = node_of(tk::Role::Slider, "Column 2")->bounds.center();
  w_.click(second);
  ASSERT_TRUE(node_of(tk::Role::Slider, "Column 2")->focused);
  const double before = weights()[1];
  w_.frame_with({tk::event::Key{tk::Key::Right, true, {}}, tk::event::Key{tk::Key::Right, false, {}},
                 tk::event::Key{tk::Key::Right, true, {}}, tk::event::Key{tk::Key::Right, false, {}}});
  EXPECT_NEAR(weights()[1], before + 0.03, 1e-9);
  EXPECT_NEAR(weights()[0], 0.12, 1e-9);
  ASSERT_TRUE(click_node("Distribute evenly"));
  w_.frame();
  EXPECT_EQ(weights(), (std::vector<double>{1, 1, 1}));
  ASSERT_TRUE(click_node("Cancel"));
}

TEST_F(PrepareFormWindow, TheFieldListShowsAndTakesTheToolsSelection) {
  open("012-libreoffice-form");
  ASSERT_TRUE(w_.app->execute("form.prepare"));
  // The Fields panel it shows moves the page: clicks land where it settled.
  w_.frame();
  w_.frame();
  ASSERT_TRUE(w_.app->execute("form.fields"));
  ASSERT_TRUE(w_.frames_until([&] { return node("0 selected") != nullptr; }, 100));
  ASSERT_TRUE(node_of(tk::Role::Button, "Properties\u2026"));
  EXPECT_FALSE(node_of(tk::Role::Button, "Properties\u2026")->enabled);
  // The list's row, not the field's own node on the canvas: the rightmost.
  const auto row = [&](std::string_view name) {
    const tk::AccessNode* found = nullptr;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && n.label == name && (!found || n.bounds.min.x > found->bounds.min.x)) found = &n;
    return found;
  };
  ASSERT_TRUE(row("First Name") && row("Last Name"));

  const auto selected = [&](std::string_view name) { return row(name)->selected.value_or(false); };
  // Chosen on the page: the row is selected.
  w_.click(widget_centre("Last Name", 0));
  w_.frame();
  EXPECT_TRUE(selected("Last Name"));
  EXPECT_FALSE(selected("First Name"));
  // Shift-click on a row adds it; a plain click replaces the selection.
  w_.click(row("First Name")->bounds.center(), 1, tk::Modifiers::SHIFT());
  w_.frame();
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"Last Name", 0}));
  EXPECT_EQ(view().prepare.others, (std::vector<prepare::FieldWidget>{{"First Name", 0}}));
  EXPECT_TRUE(selected("First Name") && selected("Last Name"));
  EXPECT_TRUE(node("2 selected"));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_list_selection.png"));
  w_.click(row("First Name_2")->bounds.center());
  w_.frame();
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"First Name_2", 0}));
  EXPECT_TRUE(view().prepare.others.empty());
  EXPECT_FALSE(selected("Last Name"));
  // A double click opens the field's sheet.
  w_.click(row("Last Name")->bounds.center(), 2);
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  EXPECT_EQ(view().prepare.primary, (prepare::FieldWidget{"Last Name", 0}));
}

}  // namespace QUARN_TEST_FILE
