#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/form.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace fe = quarn_desktop::canvas::field_editors;
using quarn_forms::Field;
using quarn_forms::FieldValue;
using quarn_testkit::hex_string;

// One 612 × 792 page drawn at one screen point per page point from the
// screen's top-left, so a widget at user (x0, y0, x1, y1) lies on screen at
// (x0, 792 − y1)–(x1, 792 − y0).
struct Form {
  weft_ui::testing::Harness h;
  quarn_cos::document::Document doc;
  std::vector<Field> fields;
  quarn_desktop::canvas::xform::DocInfo info;
  std::vector<std::pair<std::size_t, quarn_desktop::canvas::xform::PageXform>> pages;
  fe::FieldEditors editors;
  fe::PendingEdit pending;
  bool primary_down = false;

  explicit Form(quarn_testkit::FormBuilder& builder) : doc(builder.open()), fields(quarn_forms::read::fields(doc)) {
    h.screen = tk::Rect::from_min_size({0, 0}, {612, 792});
    quarn_render::inspect::model::PageInfo page;
    page.bbox = {0, 0, 612, 792};
    page.size = {612, 792};
    info.pages = {page, page};
    pages.emplace_back(0, quarn_desktop::canvas::xform::PageXform::of(h.screen, page, 0));
  }

  const Field& field(std::string_view name) const {
    for (const Field& f : fields)
      if (f.name == name) return f;
    throw std::runtime_error("no field");
  }
  void focus_on(std::string_view name, std::size_t widget = 0) {
    auto focus = fe::open_focus(field(name), widget);
    ASSERT_TRUE(focus);
    editors.focus = std::move(focus);
  }
  fe::FormFrame frame_in() const {
    const fe::TextBoxOf text_box = [this](const Field& field, std::size_t widget) {
      return quarn_forms::appearance::text_box(doc, field, widget);
    };
    return {{7}, fields, pages, &info, text_box, h.screen, {2026, 12, 19}, primary_down};
  }
  std::optional<std::size_t> frame() {
    std::optional<std::size_t> go;
    h.frame([&](tk::Ui&) { go = fe::overlay(h.ctx, editors, pending, frame_in()); });
    return go;
  }
  void click(tk::Vec2 p) {
    h.press(p);
    frame();
    h.release(p);
    frame();
  }
  // The centre of the accessible node with this label, as last drawn.
  std::optional<tk::Vec2> node_at(std::string_view label) const {
    for (const auto& n : h.ctx.access().nodes())
      if (n.label == label) return n.bounds.center();
    return std::nullopt;
  }
};

const quarn_engine::edit::FillField& fill_of(const fe::PendingEdit& pending) {
  static const quarn_engine::edit::FillField none;
  if (!pending) return none;
  const auto* fill = std::get_if<quarn_engine::edit::FillField>(&pending->value);
  return fill ? *fill : none;
}

std::string rect(int x0, int y0, int x1, int y1) {
  return " /Rect [" + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
         std::to_string(y1) + "] ";
}

TEST(FieldEditors, TypingAndCommittingRaisesOneFillEdit) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (name) /FT /Tx /V (Ann) /DA (/Helv 12 Tf 0 g)" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("name");
  form.editors.focus->select_all = true;
  form.frame();
  EXPECT_TRUE(form.h.ctx.wants_keyboard_input());
  EXPECT_FALSE(form.pending);

  form.h.pending.push_back(tk::event::Text{"Bob"});
  form.frame();
  ASSERT_TRUE(form.editors.focus);
  EXPECT_EQ(form.editors.focus->draft, "Bob");
  EXPECT_FALSE(form.pending) << "typing alone changes nothing in the document";

  form.h.key(tk::Key::Enter);  // the field gives up the keyboard: the value is committed
  form.frame();
  form.frame();
  EXPECT_FALSE(form.editors.focus);
  ASSERT_TRUE(form.pending);
  EXPECT_EQ(form.pending->kind(), quarn_engine::edit::Kind::FillField);
  EXPECT_EQ(fill_of(form.pending).name, "name");
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::text("Bob"));
  EXPECT_EQ(form.pending->label().key, "Fill in {name}");
  ASSERT_TRUE(form.editors.last_committed);
  EXPECT_EQ(form.editors.last_committed->draft, "Bob");
}

TEST(FieldEditors, EscapeAndAnUnchangedDraftCommitNothing) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (name) /FT /Tx /V (Ann)" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("name");
  form.frame();
  form.h.pending.push_back(tk::event::Text{"x"});
  form.frame();
  form.h.key(tk::Key::Escape);
  form.frame();
  EXPECT_FALSE(form.editors.focus);
  EXPECT_FALSE(form.pending);

  // Escape drops the typed text also in a frame the editor starts without
  // the keyboard, rather than committing it as a focus given up.
  form.focus_on("name");
  form.frame();
  form.h.pending.push_back(tk::event::Text{"y"});
  form.frame();
  form.h.ctx.clear_focus();
  form.h.key(tk::Key::Escape);
  form.frame();
  EXPECT_FALSE(form.editors.focus);
  EXPECT_FALSE(form.pending);

  form.focus_on("name");
  form.frame();
  form.click({500, 500});  // away from the field: it commits, but nothing changed
  EXPECT_FALSE(form.editors.focus);
  EXPECT_FALSE(form.pending);
}

TEST(FieldEditors, ReadOnlyFieldsGetNoEditor) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (fixed) /FT /Tx /Ff 1 /V (kept)" + rect(50, 700, 250, 720));
  b.raw("/T (open) /FT /Tx" + rect(50, 600, 250, 620));
  Form form(b);
  EXPECT_FALSE(fe::open_focus(form.field("fixed"), 0));

  // A focus that outlived the field's editability is dropped, undrawn.
  fe::Focus stale;
  stale.field_name = "fixed";
  stale.request_focus = true;
  form.editors.focus = stale;
  form.frame();
  EXPECT_FALSE(form.editors.focus);
  EXPECT_FALSE(form.h.ctx.area_state(fe::area_id("form-editor", {7})));
  EXPECT_FALSE(form.h.ctx.wants_keyboard_input());
}

TEST(FieldEditors, TabWalksTheFormInTabOrder) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (a) /FT /Tx" + rect(50, 700, 250, 720));
  b.raw("/T (b) /FT /Tx" + rect(50, 650, 250, 670));
  b.raw("/T (ro) /FT /Tx /Ff 1" + rect(50, 600, 250, 620));
  b.raw("/T (c) /FT /Tx" + rect(50, 550, 250, 570));
  b.raw("/T (button) /FT /Btn /Ff 65536" + rect(50, 500, 250, 520));
  Form form(b);
  // b and c share a position: they keep document order; a comes last.
  for (Field& f : form.fields) f.widgets[0].tab_index = f.name == "a" ? 5 : 2;
  // c's widget carries a read-only mark of its own; the field c is not
  // read-only, so the walk still stops there.
  for (Field& f : form.fields)
    if (f.name == "c") f.widgets[0].read_only = true;

  struct Case {
    const char* from;
    bool shift;
    const char* to;
  };
  for (const Case& c : {Case{"b", false, "c"}, Case{"c", false, "a"}, Case{"a", false, "b"}, Case{"b", true, "a"},
                        Case{"c", true, "b"}}) {
    form.focus_on(c.from);
    form.frame();
    form.h.key(tk::Key::Tab, {.shift = c.shift});
    form.frame();
    ASSERT_TRUE(form.editors.focus) << c.from;
    EXPECT_EQ(form.editors.focus->field_name, c.to) << c.from << (c.shift ? " back" : "");
    EXPECT_TRUE(form.editors.focus->select_all || !form.editors.focus->request_focus);
  }

  // Typing then Tab commits the typed value on the way.
  form.focus_on("b");
  form.editors.focus->select_all = true;
  form.frame();
  form.h.pending.push_back(tk::event::Text{"typed"});
  form.frame();
  form.h.key(tk::Key::Tab);
  form.frame();
  EXPECT_EQ(fill_of(form.pending).name, "b");
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::text("typed"));
  EXPECT_EQ(form.editors.focus->field_name, "c");
}

// Walking the form by Tab or Shift+Tab selects the whole text the field
// holds, so typing replaces it; a click puts the caret where it fell and
// selects nothing.
TEST(FieldEditors, EachOpeningPutsTheCaretWhereTypingGoes) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (before) /FT /Tx /V (xyz) /DA (/Helv 12 Tf 0 g)" + rect(50, 700, 250, 720));
  b.raw("/T (t) /FT /Tx /V (abc) /DA (/Helv 12 Tf 0 g)" + rect(50, 650, 250, 670));
  b.raw("/T (box) /FT /Btn /AP << /N << /Yes 1 0 R /Off 1 0 R >> >>" + rect(50, 600, 70, 620));
  struct Case {
    const char* opening;
    const char* from;  // Tab or Shift+Tab from this field; none: a click
    bool shift;
    std::optional<tk::Vec2> click;
    bool select_all;    // as the opening leaves the focus
    const char* typed;  // the draft after typing Z
  };
  const Case cases[] = {
      {"Tab from the text field before", "before", false, std::nullopt, true, "Z"},
      {"Shift+Tab from the check box", "box", true, std::nullopt, true, "Z"},
      {"a click left of the text", nullptr, false, tk::Vec2{51, 132}, false, "Zabc"},
      {"a click right of the text", nullptr, false, tk::Vec2{240, 132}, false, "abcZ"},
  };
  for (const Case& c : cases) {
    Form form(b);
    if (c.from) {
      form.focus_on(c.from);
      form.frame();
      form.h.key(tk::Key::Tab, {.shift = c.shift});
      form.frame();
    } else {
      form.focus_on("t");
      form.editors.focus->pending_click = c.click;
    }
    ASSERT_TRUE(form.editors.focus) << c.opening;
    EXPECT_EQ(form.editors.focus->field_name, "t") << c.opening;
    EXPECT_EQ(form.editors.focus->select_all, c.select_all) << c.opening;
    form.frame();
    EXPECT_FALSE(form.editors.focus->select_all) << c.opening << ": the editor consumes it";
    const auto held = tk::TextEditState::load(form.h.ctx, fe::field_id({7}, "t", 0));
    ASSERT_TRUE(held) << c.opening;
    EXPECT_EQ(held->cursor.max() - held->cursor.min(), c.select_all ? 3u : 0u) << c.opening;
    form.h.pending.push_back(tk::event::Text{"Z"});
    form.frame();
    ASSERT_TRUE(form.editors.focus) << c.opening;
    EXPECT_EQ(form.editors.focus->draft, c.typed) << c.opening;
  }
}

// The editor lies over its widget as the page is drawn, here at twice its
// size, its text wrapping 3 page points inside each side: it is
// W − 6 × zoom + 6 wide, margins included. A multi-line one shows
// max(1, floor(height / (1.3 × font size))) rows: 6 for a widget 200 pixels
// high at 24 pixels, so a click in the middle of its k-th row puts the caret
// in the k-th line of the text.
TEST(FieldEditors, TheEditorCoversItsWidgetAndShowsTheRowsItHasRoomFor) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (one) /FT /Tx /V (abc) /DA (/Helv 12 Tf 0 g)" + rect(50, 700, 250, 720));
  b.raw("/T (notes) /FT /Tx /Ff 4096 /V (r1\\nr2\\nr3\\nr4\\nr5\\nr6\\nr7\\nr8) /DA (/Helv 12 Tf 0 g)" +
        rect(50, 500, 250, 600));
  Form form(b);
  const tk::Rect doubled = tk::Rect::from_min_size({0, 0}, {1224, 1584});
  form.h.screen = doubled;
  form.pages[0].second = quarn_desktop::canvas::xform::PageXform::of(doubled, form.info.pages[0], 0);
  struct Case {
    const char* field;
    tk::Rect widget;  // on screen
  };
  const Case cases[] = {
      {"one", tk::Rect::from_min_max({100, 144}, {500, 184})},
      {"notes", tk::Rect::from_min_max({100, 384}, {500, 584})},
  };
  for (const Case& c : cases) {
    form.focus_on(c.field);
    form.frame();
    form.frame();
    const tk::AccessNode* shown = nullptr;
    for (const auto& n : form.h.ctx.access().nodes())
      if (n.role == tk::Role::TextInput && n.label == c.field) shown = &n;
    ASSERT_NE(shown, nullptr) << c.field;
    EXPECT_NEAR(shown->bounds.min.x, c.widget.min.x, 0.01) << c.field;
    EXPECT_NEAR(shown->bounds.min.y, c.widget.min.y, 0.01) << c.field;
    EXPECT_NEAR(shown->bounds.max.x, c.widget.max.x - 6 * 2 + 6, 0.01) << c.field;
    EXPECT_NEAR(shown->bounds.max.y, c.widget.max.y, 0.01) << c.field;
  }

  const float top = 384 + 1;         // inside the editor's margin
  const float row = (200 - 2) / 6.0f;  // six rows share its height
  for (int k = 0; k < 6; ++k) {
    form.focus_on("notes");
    form.editors.focus->pending_click = tk::Vec2{150, top + (static_cast<float>(k) + 0.5f) * row};
    form.frame();
    const auto held = tk::TextEditState::load(form.h.ctx, fe::field_id({7}, "notes", 0));
    ASSERT_TRUE(held);
    const std::string& draft = form.editors.focus->draft;
    const auto line = std::count(draft.begin(), draft.begin() + std::min(held->cursor.cursor, draft.size()), '\n');
    EXPECT_EQ(line, k) << "a click in the middle of row " << k + 1;
  }
}

TEST(FieldEditors, TabOntoAnUndrawnPageGoesThere) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (a) /FT /Tx" + rect(50, 700, 250, 720));
  b.raw("/T (b) /FT /Tx" + rect(50, 650, 250, 670));
  Form form(b);
  form.fields[1].widgets[0].page = 1;
  form.fields[1].widgets[0].tab_index = 9;
  form.focus_on("a");
  form.frame();
  form.h.key(tk::Key::Tab);
  EXPECT_EQ(form.frame(), std::optional<std::size_t>(1));
  ASSERT_TRUE(form.editors.focus);
  EXPECT_EQ(form.editors.focus->field_name, "b");
  // Its page is not drawn: the text focus waits, no editor drawn.
  form.frame();
  EXPECT_TRUE(form.editors.focus);
}

TEST(FieldEditors, ListBoxArrowsPickFromTheOptions) {
  Field list;
  list.name = "size";
  list.kind = quarn_forms::FieldKind::List;
  list.options = {{"s", "Small"}, {"m", "Medium"}, {"l", "Large"}};
  struct Case {
    std::vector<std::string> values;
    bool up;
    std::optional<std::size_t> want;
  };
  for (const Case& c : {Case{{"xl"}, true, 0}, Case{{"xl"}, false, 1}, Case{{}, true, 0}, Case{{}, false, 1},
                        Case{{"m"}, true, 0}, Case{{"m"}, false, 2}, Case{{"s"}, true, std::nullopt},
                        Case{{"l"}, false, std::nullopt}}) {
    list.values = c.values;
    EXPECT_EQ(fe::list_step(list, c.up), c.want) << (c.values.empty() ? "" : c.values[0]) << (c.up ? " up" : " down");
  }
  list.options.resize(1);
  list.values = {"xl"};
  EXPECT_EQ(fe::list_step(list, false), std::optional<std::size_t>(0));
}

TEST(FieldEditors, ListBoxArrowQueuesTheOption) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (size) /FT /Ch /Opt [[(s) (Small)] [(m) (Medium)] [(l) (Large)]] /V (xl)" + rect(50, 600, 250, 700));
  Form form(b);
  form.focus_on("size");
  form.frame();
  form.h.key(tk::Key::ArrowDown);
  form.frame();
  EXPECT_EQ(fill_of(form.pending).name, "size");
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::choice({"m"}));
  EXPECT_TRUE(form.editors.focus) << "the list keeps the focus";
  form.click({500, 400});
  EXPECT_FALSE(form.editors.focus);
}

TEST(FieldEditors, ComboRowChoosesItsExportValue) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (colour) /FT /Ch /Ff 131072 /Opt [[(r) (Red)] [(g) (Green)]] /V (r)" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("colour");
  EXPECT_EQ(form.editors.focus->draft, "Red");
  form.frame();
  const auto green = form.node_at("Green");
  ASSERT_TRUE(green);
  EXPECT_GT(green->y, 92) << "the list opens below the widget";
  form.click(*green);
  EXPECT_FALSE(form.editors.focus);
  EXPECT_EQ(fill_of(form.pending).name, "colour");
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::choice({"g"}));
}

TEST(FieldEditors, EditableComboCommitsTypedText) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (colour) /FT /Ch /Ff 393216 /Opt [(Red) (Green)] /V (Red)" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("colour");
  form.editors.focus->select_all = true;
  form.frame();
  form.h.pending.push_back(tk::event::Text{"Blue"});
  form.frame();
  form.click({500, 300});
  EXPECT_FALSE(form.editors.focus);
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::choice({"Blue"}));
}

// Only Enter commits an editable combo box when its editor gives the
// keyboard up; the keyboard going elsewhere leaves the document as it was.
TEST(FieldEditors, EditableComboCommitsOnLosingTheKeyboardOnlyByEnter) {
  struct Case {
    const char* what;
    bool enter;
  };
  for (const Case& c : {Case{"the keyboard moved elsewhere", false}, Case{"Enter", true}}) {
    quarn_testkit::FormBuilder b;
    b.raw("/T (City) /FT /Ch /Ff 393216 /Opt [(Oslo) (Rome)] /V (Oslo)" + rect(50, 700, 250, 720));
    Form form(b);
    form.focus_on("City");
    form.editors.focus->select_all = true;
    form.frame();
    form.h.pending.push_back(tk::event::Text{"X"});
    form.frame();
    ASSERT_TRUE(form.editors.focus) << c.what;
    ASSERT_EQ(form.editors.focus->draft, "X") << c.what;
    if (c.enter) form.h.key(tk::Key::Enter);
    else form.h.ctx.request_focus(tk::Id::from("another-widget"));
    form.frame();
    form.frame();
    if (c.enter) {
      EXPECT_FALSE(form.editors.focus) << c.what;
      EXPECT_EQ(fill_of(form.pending).value, FieldValue::choice({"X"})) << c.what;
    } else {
      EXPECT_FALSE(form.pending) << c.what << ": nothing is committed";
      ASSERT_TRUE(form.editors.focus) << c.what << ": the typing is still the draft";
      EXPECT_EQ(form.editors.focus->draft, "X") << c.what;
    }
  }

  // A text field keeps its own rule: losing the keyboard commits.
  quarn_testkit::FormBuilder b;
  b.raw("/T (name) /FT /Tx /V (Ann)" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("name");
  form.editors.focus->select_all = true;
  form.frame();
  form.h.pending.push_back(tk::event::Text{"X"});
  form.frame();
  form.h.ctx.request_focus(tk::Id::from("another-widget"));
  form.frame();
  EXPECT_FALSE(form.editors.focus);
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::text("X"));
}

TEST(FieldEditors, ADraftYieldsAnEditOnlyWhenItChangesTheValue) {
  auto field_of = [](quarn_forms::FieldKind kind, std::uint32_t flags, std::vector<std::string> values) {
    Field f;
    f.name = "f";
    f.kind = kind;
    f.flags = flags;
    f.values = std::move(values);
    f.options = {{"NY", "New York"}, {"MA", "Massachusetts"}};
    f.widgets.emplace_back();
    return f;
  };
  using K = quarn_forms::FieldKind;
  struct Case {
    const char* what;
    Field field;
    std::string draft;
    std::optional<FieldValue> want;
  };
  const std::vector<Case> cases{
      {"text unchanged", field_of(K::Text, 0, {"abc"}), "abc", std::nullopt},
      {"text cleared", field_of(K::Text, 0, {"abc"}), "", FieldValue::text("")},
      {"text of a second value", field_of(K::Text, 0, {"abc", "def"}), "abc", std::nullopt},
      {"combo's display text", field_of(K::Combo, fe::kFlagEdit, {"NY"}), "New York", std::nullopt},
      {"combo's export value", field_of(K::Combo, fe::kFlagEdit, {"NY"}), "NY", std::nullopt},
      {"combo typed", field_of(K::Combo, fe::kFlagEdit, {"NY"}), "Boston", FieldValue::choice({"Boston"})},
      {"combo emptied", field_of(K::Combo, fe::kFlagEdit, {"NY"}), "", FieldValue::choice({})},
      {"combo not editable", field_of(K::Combo, 0, {"NY"}), "Boston", std::nullopt},
      {"list box", field_of(K::List, 0, {"NY"}), "Boston", std::nullopt},
      {"push button", field_of(K::PushButton, 0, {}), "x", std::nullopt},
      {"signature", field_of(K::Signature, 0, {}), "x", std::nullopt},
  };
  for (const Case& c : cases) {
    fe::Focus focus;
    focus.field_name = "f";
    focus.draft = c.draft;
    const std::vector<Field> fields{c.field};
    const auto edit = fe::draft_edit(focus, fields);
    ASSERT_EQ(edit.has_value(), c.want.has_value()) << c.what;
    if (c.want) EXPECT_EQ(fill_of(edit).value, *c.want) << c.what;
    focus.field_name = "gone";
    EXPECT_FALSE(fe::draft_edit(focus, fields)) << c.what << ": a field no longer listed";
  }
  EXPECT_EQ(fe::draft_text(field_of(K::Combo, fe::kFlagEdit, {"NY"})), "New York");
  EXPECT_EQ(fe::draft_text(field_of(K::Combo, fe::kFlagEdit, {"Boston"})), "Boston");
  EXPECT_EQ(fe::draft_text(field_of(K::List, 0, {"NY"})), "NY");
  EXPECT_EQ(fe::draft_text(field_of(K::Text, 0, {"abc", "def"})), "abc");
}

// An automatically sized text field over a widget at `rect`.
Field auto_sized(std::uint32_t flags, std::array<double, 4> rect, std::optional<std::int64_t> max_len = {}) {
  Field f;
  f.kind = quarn_forms::FieldKind::Text;
  f.flags = flags;
  f.max_len = max_len;
  f.da = "/Cour 0 Tf 0 g";
  quarn_forms::Widget w;
  w.rect = rect;
  f.widgets.push_back(w);
  return f;
}

// The text laid out in the interface's proportional font, as the editor
// draws it.
tk::Vec2 ui_text(const tk::Context& ctx, const std::string& text, double size,
                 double wrap = std::numeric_limits<double>::infinity()) {
  const tk::TextFormat format{tk::FontId::proportional(static_cast<float>(size)), tk::Color32::black()};
  return ctx.fonts().layout(tk::LayoutJob::simple(text, format, static_cast<float>(wrap)))->size();
}

TEST(FieldEditors, CombCellsAreSizedByTheHeightLessPadding) {
  const tk::Context ctx;
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::optional<std::int64_t> max_len;
    double height;
    double want;
  };
  // Not a comb, a single line is sized by its height: (12 - 6) / 1.15 here,
  // the short text fitting the width.
  const std::vector<Case> cases{
      {"20 points high", quarn_forms::kFlagComb, 5, 20, 12},
      {"12 points high", quarn_forms::kFlagComb, 5, 12, 6 / 1.15},
      {"very low", quarn_forms::kFlagComb, 5, 7, 4},
      {"no maximum length", quarn_forms::kFlagComb, std::nullopt, 12, 6 / 1.15},
      {"maximum length 0", quarn_forms::kFlagComb, 0, 12, 6 / 1.15},
      {"password", quarn_forms::kFlagComb | quarn_forms::kFlagPassword, 5, 12, 6 / 1.15},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(fe::field_text_size(ctx, auto_sized(c.flags, {0, 0, 100, c.height}, c.max_len), 0, "12345"),
                c.want, 1e-5)
        << c.what;
  // The size before the first Tf, when a positive finite number, wins over
  // every automatic rule; anything else before it leaves the size automatic.
  const float automatic = fe::field_text_size(ctx, auto_sized(quarn_forms::kFlagComb, {0, 0, 100, 40}, 5), 0, "x");
  const struct {
    const char* da;
    float want;
  } das[] = {
      {"/Helv 9 Tf 0 g", 9},
      {"/Helv 40 Tf /Helv 9 Tf 0 g", 40},
      {"9 Tf", 9},
      {"/Helv 400 Tf", 400},
      {"/Helv 0 Tf /Helv 9 Tf", automatic},
      {"/Helv -3 Tf", automatic},
      {"/Helv nan Tf", automatic},
      {"Tf 9", automatic},
      {"/Helv 9 0 g", automatic},
  };
  for (const auto& c : das) {
    Field fixed = auto_sized(quarn_forms::kFlagComb, {0, 0, 100, 40}, 5);
    fixed.da = c.da;
    EXPECT_EQ(fe::field_text_size(ctx, fixed, 0, "x"), c.want) << c.da;
  }
}

// An automatic single line takes the height less 6 points over 1.15, then,
// measured in the interface's font, is narrowed in proportion until the text
// fits the width less 6 points, never below 4, whatever the field's font.
TEST(FieldEditors, AutoSizedSingleLineFollowsHeightThenWidth) {
  const tk::Context ctx;
  const std::string pangram = "The quick brown fox jumps over the lazy dog";
  struct Case {
    const char* what;
    std::array<double, 4> rect;
    std::string text;
    std::optional<double> want;  // none: narrowed to the width
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases{
      {"tall, short text", {0, 0, 300, 30}, "12", 24 / 1.15},
      {"empty text", {0, 0, 300, 30}, "", 24 / 1.15},
      {"long text narrowed", {0, 0, 106, 30}, pangram, std::nullopt},
      {"never below 4", {0, 0, 16, 30}, pangram, 4},
      {"very low", {0, 0, 300, 5}, "1", 4},
      {"height not a number", {0, 0, 300, nan}, "1", 4},
      {"beyond 256, not capped", {0, 0, 2000, 1000}, "1", 994 / 1.15},
  };
  for (const Case& c : cases) {
    const float got = fe::field_text_size(ctx, auto_sized(0, c.rect), 0, c.text);
    if (c.want) {
      EXPECT_NEAR(got, *c.want, 1e-3) << c.what;
      continue;
    }
    const double by_height = 24 / 1.15;
    EXPECT_NEAR(got, by_height * 100 / ui_text(ctx, c.text, by_height).x, 1e-4) << c.what;
    EXPECT_GT(got, 4) << c.what;
    EXPECT_NEAR(ui_text(ctx, c.text, got).x, 100, 2) << c.what << ": the narrowed text fills the width";
  }
}

// Automatic multi-line text takes the first size from 12 down by half
// points whose text, wrapped at the width less 6 points in the interface's
// font, is no taller than the height less 6 points, else 4. A comb of
// several lines is sized so too.
TEST(FieldEditors, AutoSizedMultilineWrapsToTheHeight) {
  const tk::Context ctx;
  const std::string words = "1234567890 1234567890 1234567890 1234567890";
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::array<double, 4> rect;
    std::string text;
    double lowest, highest;
  };
  const std::uint32_t multi = quarn_forms::kFlagMultiline;
  const std::vector<Case> cases{
      {"short text, tall widget", multi, {0, 0, 300, 100}, "12", 12, 12},
      {"empty text is one line", multi, {0, 0, 100, 12}, "", 4.5, 11.5},
      {"wrapped lines", multi, {0, 0, 106, 40}, words, 4.5, 11.5},
      {"never below 4", multi, {0, 0, 100, 8}, "1", 4, 4},
      {"comb of several lines", multi | quarn_forms::kFlagComb, {0, 0, 100, 12}, "12345", 4.5, 11.5},
  };
  for (const Case& c : cases) {
    Field f = auto_sized(c.flags, c.rect, 5);
    const float got = fe::field_text_size(ctx, f, 0, c.text);
    EXPECT_GE(got, c.lowest) << c.what;
    EXPECT_LE(got, c.highest) << c.what;
    EXPECT_EQ(std::fmod(got * 2, 1.0), 0) << c.what << ": a half-point step";
    const double room_w = c.rect[2] - 6, room_h = c.rect[3] - 6;
    for (double larger = 12; larger > got; larger -= 0.5)
      EXPECT_GT(ui_text(ctx, c.text, larger, room_w).y, room_h) << c.what << ": " << larger << " would fit";
    if (got > 4) EXPECT_LE(ui_text(ctx, c.text, got, room_w).y, room_h) << c.what << ": too tall";
  }
  EXPECT_EQ(fe::field_text_size(ctx, auto_sized(multi, {0, 0, 100, 12}), 0, ""),
            fe::field_text_size(ctx, auto_sized(multi, {0, 0, 100, 12}), 0, "1"))
      << "empty text is laid out as one line";
}

TEST(FieldEditors, TogglesAndRadios) {
  quarn_testkit::FormBuilder b;
  b.check("agree", "Yes", "", rect(50, 700, 70, 720));
  b.raw("/T (pick) /FT /Btn /Ff 49152 /V /A /AP << /N << /A 1 0 R /Off 1 0 R >> >>" + rect(50, 650, 70, 670));
  Form form(b);
  EXPECT_EQ(fill_of(fe::toggle_edit(form.field("agree"), 0)).value, FieldValue::check(true));
  // Boxes of one field with on states of their own: the field's value
  // decides, so a click on any box of a field that is on turns it off.
  {
    Field boxes;
    boxes.name = "size";
    boxes.kind = quarn_forms::FieldKind::CheckBox;
    boxes.values = {"S"};
    for (const char* on : {"S", "L"}) {
      quarn_forms::Widget w;
      w.on_state = on;
      boxes.widgets.push_back(w);
    }
    EXPECT_EQ(fill_of(fe::toggle_edit(boxes, 1)).value, FieldValue::check(false));
    EXPECT_EQ(fill_of(fe::toggle_edit(boxes, 0)).value, FieldValue::check(false));
    boxes.values.clear();
    EXPECT_EQ(fill_of(fe::toggle_edit(boxes, 1)).value, FieldValue::check(true));
  }
  // Already on, and the group may not turn off: nothing to do.
  EXPECT_FALSE(fe::toggle_edit(form.field("pick"), 0));
  EXPECT_FALSE(fe::select_edit(form.field("pick"), 0));

  // Space on a focused check box toggles it.
  form.focus_on("agree");
  form.frame();
  ASSERT_TRUE(form.editors.focused_toggle);
  EXPECT_FALSE(form.editors.focused_toggle->radio);
  form.h.key(tk::Key::Space);
  form.frame();
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::check(true));

  // A click while another edit waits is kept for a later frame.
  form.editors.activation_request = true;
  form.frame();
  EXPECT_TRUE(form.editors.activation_request);

  // A check box whose page is not drawn loses its focus.
  form.pages.clear();
  form.frame();
  EXPECT_FALSE(form.editors.focus);
}

// A file's /AS may disagree with the field's /V; the field's value (what
// the reader makes of /V, /Off being no value) is what a click or Space
// changes, never the state the widget shows.
TEST(FieldEditors, ButtonsGoByTheFieldsValueNotTheStateTheWidgetShows) {
  struct Case {
    const char* what;
    std::string entries;
    std::optional<FieldValue> toggle;
    std::optional<FieldValue> select;
  };
  const std::string box = " /FT /Btn /AP << /N << /Yes 1 0 R /Off 1 0 R >> >>";
  const std::string radio = " /FT /Btn /AP << /N << /A 1 0 R /Off 1 0 R >> >>";
  const std::vector<Case> cases{
      {"box /V /Off shown on", box + " /V /Off /AS /Yes", FieldValue::check(true), std::nullopt},
      {"box without /V shown on", box + " /AS /Yes", FieldValue::check(true), std::nullopt},
      {"box /V /Yes shown off", box + " /V /Yes /AS /Off", FieldValue::check(false), std::nullopt},
      {"box on and shown on", box + " /V /Yes /AS /Yes", FieldValue::check(false), std::nullopt},
      {"radio /V /A shown off", radio + " /Ff 32768 /V /A /AS /Off", FieldValue::radio(std::nullopt), std::nullopt},
      {"radio /V /A shown off, no toggle to off", radio + " /Ff 49152 /V /A /AS /Off", std::nullopt, std::nullopt},
      {"radio /V /Off shown on", radio + " /Ff 32768 /V /Off /AS /A", FieldValue::radio("A"), FieldValue::radio("A")},
      {"radio /V /B shown on A", radio + " /Ff 32768 /V /B /AS /A", FieldValue::radio("A"), FieldValue::radio("A")},
  };
  for (const Case& c : cases) {
    quarn_testkit::FormBuilder b;
    b.raw("/T (f)" + c.entries + rect(50, 700, 70, 720));
    Form form(b);
    const Field& field = form.field("f");
    const auto toggled = fe::toggle_edit(field, 0);
    const auto selected = fe::select_edit(field, 0);
    EXPECT_EQ(toggled.has_value(), c.toggle.has_value()) << c.what;
    if (toggled && c.toggle) EXPECT_EQ(fill_of(toggled).value, *c.toggle) << c.what;
    if (field.kind != quarn_forms::FieldKind::Radio) continue;
    EXPECT_EQ(selected.has_value(), c.select.has_value()) << c.what;
    if (selected && c.select) EXPECT_EQ(fill_of(selected).value, *c.select) << c.what;
  }
}

TEST(FieldEditors, RadioStepsSkipHiddenButtonsAndWrap) {
  Field group;
  group.name = "pick";
  group.kind = quarn_forms::FieldKind::Radio;
  group.values = {"A"};
  for (const char* state : {"A", "B", "C"}) {
    quarn_forms::Widget w;
    w.page = std::string_view(state) == "C" ? 1 : 0;
    w.on_state = state;
    w.hidden = std::string_view(state) == "B";
    group.widgets.push_back(w);
  }
  const std::vector<std::pair<std::size_t, quarn_desktop::canvas::xform::PageXform>> drawn{{0, {}}};
  for (const bool forward : {true, false}) {
    fe::FieldEditors editors;
    editors.focus = fe::open_focus(group, 0);
    std::optional<std::size_t> go_to;
    const auto edit = fe::step_radio(editors, group, 0, forward, drawn, go_to);
    EXPECT_EQ(editors.focus->widget, 2u);
    EXPECT_EQ(go_to, std::optional<std::size_t>(1)) << "the button's page is not drawn";
    EXPECT_EQ(fill_of(edit).value, FieldValue::radio("C"));
  }
  fe::FieldEditors editors;
  editors.focus = fe::open_focus(group, 2);
  std::optional<std::size_t> go_to;
  EXPECT_FALSE(fe::step_radio(editors, group, 2, true, drawn, go_to)) << "back on the button already on";
  EXPECT_EQ(editors.focus->widget, 0u);
  EXPECT_FALSE(go_to);

  // The step opens the target afresh: what the old focus held (a draft, the
  // values it opened with, a click, a shown month) is dropped
  // uncommitted, and a step with no focus at all opens one.
  {
    fe::FieldEditors stepped;
    stepped.focus = fe::open_focus(group, 0);
    stepped.focus->draft = "typed";
    stepped.focus->values = {"stale"};
    stepped.focus->pending_click = quarn_desktop::canvas::xform::Vec2{3, 4};
    stepped.focus->shown_month = fe::ShownMonth{2025, 3, "03/2025"};
    stepped.focus->had_focus = true;
    std::optional<std::size_t> page;
    fe::step_radio(stepped, group, 0, true, drawn, page);
    ASSERT_TRUE(stepped.focus);
    auto fresh = fe::open_focus(group, 2);
    EXPECT_EQ(*stepped.focus, *fresh);

    fe::FieldEditors none;
    EXPECT_EQ(fill_of(fe::step_radio(none, group, 0, false, drawn, page)).value, FieldValue::radio("C"));
    ASSERT_TRUE(none.focus) << "the step opens a focus on the target";
    EXPECT_EQ(*none.focus, *fresh);
  }

  // A button marked read-only on its own (not the field) stays in the
  // group: the field's value is what is filled, and the field is fillable.
  {
    Field marked = group;
    marked.widgets[2].read_only = true;
    fe::FieldEditors stepped;
    stepped.focus = fe::open_focus(marked, 0);
    std::optional<std::size_t> page;
    EXPECT_EQ(fill_of(fe::step_radio(stepped, marked, 0, true, drawn, page)).value, FieldValue::radio("C"));
    ASSERT_TRUE(stepped.focus);
    EXPECT_EQ(stepped.focus->widget, 2u);
  }

  // A button without an on state turns a group that is on off, and does
  // nothing to one that is off.
  Field bare = group;
  bare.widgets[0].on_state.reset();
  EXPECT_EQ(fill_of(fe::select_edit(bare, 0)).value, FieldValue::radio(std::nullopt));
  EXPECT_EQ(fill_of(fe::toggle_edit(bare, 0)).value, FieldValue::radio(std::nullopt));
  bare.values.clear();
  EXPECT_FALSE(fe::select_edit(bare, 0));
  EXPECT_FALSE(fe::toggle_edit(bare, 0));

  // From the hidden button there is nowhere to step: the focus stays.
  editors.focus = fe::open_focus(group, 1);
  EXPECT_FALSE(fe::step_radio(editors, group, 1, true, drawn, go_to));
  EXPECT_EQ(editors.focus->widget, 1u);
  EXPECT_FALSE(go_to);
}

TEST(FieldEditors, DatePickerCommitsThePickedDay) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (when) /FT /Tx /V (03/04/2026) /AA << /F << /S /JavaScript /JS " +
        hex_string("AFDate_FormatEx(\"mm/dd/yyyy\");") + " >> >>" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("when");
  form.frame();
  form.frame();  // the repaint the day grid asks for once it has measured its columns
  ASSERT_TRUE(form.editors.focus->shown_month);
  EXPECT_EQ(form.editors.focus->shown_month->month, 3u);
  const auto day = form.node_at("17");
  ASSERT_TRUE(day);
  form.click(*day);
  EXPECT_FALSE(form.editors.focus);
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::text("03/17/2026"));
}

TEST(FieldEditors, DatePickerKeepsItsMonthWhileATypedDateDoesNotParse) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (when) /FT /Tx /V (03/04/2026) /AA << /F << /S /JavaScript /JS " +
        hex_string("AFDate_FormatEx(\"mm/dd/yyyy\");") + " >> >>" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("when");
  form.frame();
  const auto next = form.node_at("\u203A");
  ASSERT_TRUE(next);
  form.click(*next);
  ASSERT_TRUE(form.editors.focus && form.editors.focus->shown_month);
  EXPECT_EQ(form.editors.focus->shown_month->month, 4u);
  struct Step {
    const char* draft;
    std::uint32_t month;
  };
  // Today is 19 December 2026 in these frames: a draft that does not parse
  // must not jump there.
  for (const Step& step : {Step{"04/", 4}, Step{"", 4}, Step{"07/01/2026", 7}, Step{"07/0", 7}}) {
    form.editors.focus->draft = step.draft;
    form.frame();
    ASSERT_TRUE(form.editors.focus && form.editors.focus->shown_month) << step.draft;
    EXPECT_EQ(form.editors.focus->shown_month->month, step.month) << step.draft;
    EXPECT_EQ(form.editors.focus->shown_month->year, 2026) << step.draft;
  }
}

TEST(FieldEditors, DatePickerMonthsAndToday) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (when) /FT /Tx /V (12/31/2023) /AA << /F << /S /JavaScript /JS " +
        hex_string("AFDate_FormatEx(\"mm/dd/yyyy\");") + " >> >>" + rect(50, 700, 250, 720));
  Form form(b);
  form.focus_on("when");
  form.frame();
  ASSERT_TRUE(form.editors.focus->shown_month);
  EXPECT_EQ(form.editors.focus->shown_month->month, 12u);
  for (std::string_view day : {"Su", "Mo", "Sa", "31"}) EXPECT_TRUE(form.node_at(day)) << day;
  // The days stand 4 apart in their columns and 2 apart in their rows
  // (1 December 2023 was a Friday, the 8th below it).
  form.frame();
  auto bounds = [&](std::string_view label) {
    for (const auto& n : form.h.ctx.access().nodes())
      if (n.label == label) return n.bounds;
    return tk::Rect::nothing();
  };
  EXPECT_FLOAT_EQ(bounds("Mo").min.x - bounds("Su").max.x, 4);
  EXPECT_FLOAT_EQ(bounds("8").min.y - bounds("1").max.y, 2);
  EXPECT_FLOAT_EQ(bounds("8").min.x, bounds("1").min.x);

  // December forward is January of the next year; January back is December.
  form.click(*form.node_at("\u203A"));
  EXPECT_EQ(form.editors.focus->shown_month->year, 2024);
  EXPECT_EQ(form.editors.focus->shown_month->month, 1u);
  form.click(*form.node_at("\u2039"));
  EXPECT_EQ(form.editors.focus->shown_month->year, 2023);
  EXPECT_EQ(form.editors.focus->shown_month->month, 12u);
  ASSERT_TRUE(form.editors.focus) << "working the picker does not commit the editor";
  EXPECT_FALSE(form.pending);

  // February of a leap year has 29 days.
  form.editors.focus->draft = "02/10/2024";
  form.frame();
  form.frame();
  EXPECT_EQ(form.editors.focus->shown_month->month, 2u);
  EXPECT_TRUE(form.node_at("29"));
  EXPECT_FALSE(form.node_at("30"));

  // Text that is no date leaves the month the picker shows.
  form.editors.focus->draft = "soon";
  form.frame();
  EXPECT_EQ(form.editors.focus->shown_month->year, 2024);
  EXPECT_EQ(form.editors.focus->shown_month->month, 2u);

  form.frame();
  const auto today = form.node_at("Today");
  ASSERT_TRUE(today);
  form.click(*today);
  EXPECT_FALSE(form.editors.focus);
  EXPECT_EQ(fill_of(form.pending).value, FieldValue::text("12/19/2026"));
}

TEST(FieldEditors, AFieldThatDoesNotScrollKeepsWhatFits) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (code) /FT /Tx /Ff 8388608 /DA (/Helv 12 Tf 0 g)" + rect(50, 700, 110, 720));
  b.raw("/T (free) /FT /Tx /DA (/Helv 12 Tf 0 g)" + rect(50, 600, 110, 620));
  Form form(b);
  const std::string typed(30, 'W');
  for (const char* name : {"code", "free"}) {
    form.focus_on(name);
    form.frame();
    form.h.pending.push_back(tk::event::Text{typed});
    form.frame();
    ASSERT_TRUE(form.editors.focus);
    const std::string draft = form.editors.focus->draft;
    if (std::string_view(name) == "free") {
      EXPECT_EQ(draft, typed) << "a field that scrolls takes everything";
      continue;
    }
    ASSERT_FALSE(draft.empty());
    EXPECT_LT(draft.size(), typed.size());
    const auto box = quarn_forms::appearance::text_box(form.doc, form.field(name), 0);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->fits(draft));
    EXPECT_FALSE(box->fits(draft + "W"));
    const auto state = tk::TextEditState::load(form.h.ctx, fe::field_id({7}, name, 0));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->cursor, tk::CursorRange::at(draft.size())) << "the cursor after the last kept character";
    form.h.key(tk::Key::Escape);
    form.frame();
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
