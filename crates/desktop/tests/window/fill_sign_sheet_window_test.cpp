// Fill & Sign text and dates typed on the page and the properties sheet's
// script tabs, in the real window: what they write is read back with
// pdftotext and qpdf, each is one undo step, and clearing or flattening a
// form takes one step that Undo reverses.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/tools/fill_sign/fill_sign.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/fill_sign/type_box_ui.hpp"
#include "quarn_desktop/tools/prepare/draft.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace edit = quarn_engine::edit;
namespace sign = quarn_desktop::tools::fill_sign;
namespace prepare = quarn_desktop::tools::prepare;
namespace fa = quarn_forms::actions;
using json = nlohmann::json;

namespace {

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string page_text(const fs::path& file) {
  return quarn_testkit::command_output("pdftotext " + quoted(file) + " - 2>/dev/null");
}

// The field dictionaries qpdf reads, by their /T.
std::map<std::string, json> fields_by_name(const fs::path& file) {
  const json j = json::parse(quarn_testkit::command_output("qpdf --json " + quoted(file) + " 2>/dev/null"), nullptr, false);
  std::map<std::string, json> out;
  if (!j.is_object() || !j.contains("qpdf")) return out;
  for (const auto& [key, obj] : j["qpdf"][1].items()) {
    if (!obj.is_object() || !obj.contains("value") || !obj["value"].is_object()) continue;
    const json& v = obj["value"];
    if (v.contains("/T") && v["/T"].is_string()) out[v["/T"].get<std::string>().substr(2)] = v;
  }
  return out;
}

// The script of an /AA entry, or of /A itself, the dictionaries inline or
// by reference.
std::string aa_script(const fs::path& file, const json& field, const std::string& key) {
  const json j = json::parse(quarn_testkit::command_output("qpdf --json " + quoted(file) + " 2>/dev/null"), nullptr, false);
  auto deref = [&](json v) {
    if (v.is_string() && v.get<std::string>().ends_with(" R")) return j["qpdf"][1]["obj:" + v.get<std::string>()]["value"];
    return v;
  };
  json holder = field;
  if (key != "/A") {
    if (!field.contains("/AA")) return {};
    holder = deref(field["/AA"]);
  }
  if (!holder.contains(key)) return {};
  const json action = deref(holder[key]);
  return action.contains("/JS") && action["/JS"].is_string() ? action["/JS"].get<std::string>().substr(2) : std::string();
}

class FillSignSheetWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-fill-sheet");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void open(const fs::path& file) {
    w_ = ws::open_app(dir_, {file.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  // The window started again on `file`, newly written with `bytes`; the
  // window before is shut down first.
  void reopen(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    write(file, bytes);
    if (w_.app) w_.app->shutdown();
    w_ = {};
    open(file);
  }
  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(0); }
  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(view().doc); }
  const quarn_forms::Field* field(std::string_view name) {
    return doc().fields() ? prepare::find_field(*doc().fields(), name) : nullptr;
  }
  // A point of page 0's user space on the screen.
  tk::Vec2 at(double x, double y) {
    const auto& shown = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    return quarn_desktop::canvas::xform::PageXform::of(shown.rect, page, shown.rotation).user_to_screen(page, x, y);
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
    w_.frame();
    return true;
  }
  std::string undo_label() { return doc().undo_label().value_or(""); }
  // The edit applied through the view, as the window applies any.
  bool apply(edit::Edit e) {
    const std::size_t steps = doc().undo_steps();
    view().requests.queue_edit(std::move(e));
    return w_.frames_until([&] { return doc().undo_steps() == steps + 1; });
  }
  void save() {
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }));
  }
  void undo() {
    w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
    w_.frame();
  }

  fs::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST(FillSignText, BordersAndColoursOutsideTheirRangesFallBack) {
  struct Case {
    const char* what;
    double border;
    std::array<double, 3> colour;
    double width;
    std::array<double, 3> ink;
  };
  const Case cases[] = {
      {"a 12 pt border counts", 12, {0, 0, 1}, 12, {0, 0, 1}},
      {"12.5 pt is no border", 12.5, {0, 0, 1}, 0, {0, 0, 1}},
      {"a negative border is none", -1, {1, 0, 0}, 0, {1, 0, 0}},
      {"NaN is none, a colour past 1 is black", NAN, {0, 2, 0}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    sign::TextStyle style;
    style.border_width = c.border;
    style.border_color = std::array<double, 3>{1, 0, 0};
    style.text_color = c.colour;
    const edit::Edit e = sign::typed_with(0, 100, 700, "Ada", 10, 0, "me", style);
    const auto& a = std::get<edit::AddComment>(e.value).annotation;
    EXPECT_EQ(a.style.width, c.width) << c.what;
    EXPECT_EQ(a.style.color, c.ink) << c.what;
    EXPECT_EQ(a.style.border_color.has_value(), c.width > 0) << c.what;
    EXPECT_EQ(a.contents, "Ada");
    // The anchor is the top-left corner, and the box grows by the border.
    const auto& r = std::get<quarn_annot::types::Shape::Typewriter>(a.shape.value).rect;
    EXPECT_DOUBLE_EQ(r.x0, 100 - c.width) << c.what;
    EXPECT_DOUBLE_EQ(r.y1, 700 + c.width) << c.what;
    EXPECT_GE(r.x1 - r.x0, 40 + 2 * c.width) << c.what;
  }
  // Blank text places nothing; other text is placed as typed, the blanks
  // around it kept.
  sign::TypeBox box;
  box.text = " \n\t ";
  EXPECT_FALSE(sign::typed_box(box, 0));
  box.text = "  Ada \n";
  ASSERT_TRUE(sign::typed_box(box, 0));
  EXPECT_EQ(std::get<edit::AddComment>(sign::typed_box(box, 0)->value).annotation.contents, "  Ada \n");
  // The field holds about eight characters at least, and at most 600 pixels.
  EXPECT_EQ(sign::field_width(0, 12, 1), 60.0f);
  EXPECT_EQ(sign::field_width(2000, 12, 1), 600.0f);
  EXPECT_FLOAT_EQ(sign::field_width(0, 12, 2), 115.2f);
}

TEST(FieldActionDraft, ValuesBecomeActionsOrSayWhatIsMissing) {
  using A = fa::FieldAction;
  struct Case {
    std::uint8_t kind;
    const char* text;
    std::variant<A, std::string> want;
  };
  const Case cases[] = {
      {0, "  app.alert(1) ", A{A::JavaScript{"  app.alert(1) "}}},
      {1, "  ", std::string("Enter a URL")},
      {1, " https://example.com ", A{A::Uri{"https://example.com"}}},
      {2, "", A{A::ResetForm{}}},
      {2, " a, , b ", A{A::ResetForm{{"a", "b"}}}},
      {3, "", A{A::Named{"Print"}}},
      {4, "+3", A{A::GoTo{2}}},
      {4, "0", std::string("Enter a page number")},
      {4, "-1", std::string("Enter a page number")},
      {4, "+", std::string("Enter a page number")},
      {4, "1.5", std::string("Enter a page number")},
      {4, "99999999999999999999", std::string("Enter a page number")},
      {5, " ", std::string("Enter the field names")},
      {5, ",,", A{A::Hide{{}, false}}},
      {6, "x, y", A{A::Hide{{"x", "y"}, true}}},
      {7, "", std::string("Enter a URL")},
      {7, " https://example.com/post ", A{A::SubmitForm{"https://example.com/post"}}},
  };
  for (const Case& c : cases) {
    const prepare::draft::ActionDraft d{0, c.kind, c.text};
    EXPECT_EQ(d.action(), c.want) << int(c.kind) << " '" << c.text << "'";
  }
}

TEST(FieldDraftScripts, OnlyWhatChangedIsCarried) {
  quarn_forms::Field f;
  f.name = "Total";
  f.kind = quarn_forms::FieldKind::Text;
  f.actions.format = quarn_forms::af::Format{quarn_forms::af::Format::Number{2, 0, 0, "", true}};
  auto d = prepare::draft::FieldDraft::of(f, 0);
  d.actions = {{fa::Trigger::MouseUp, fa::FieldAction{fa::FieldAction::Named{"Print"}}}};
  d.settle();
  EXPECT_FALSE(d.props());
  d.validate = quarn_forms::af::Validate{quarn_forms::af::Validate::Range{0.0, std::nullopt}};
  d.actions.clear();
  const auto p = d.props();
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->format);
  EXPECT_FALSE(p->calculate);
  EXPECT_EQ(p->validate, d.validate);
  EXPECT_EQ(p->actions, std::vector<fa::TriggerAction>{});
}

TEST_F(FillSignSheetWindow, TextAndDateBoxesAreSavedAndEachUndoesAsOneStep) {
  if (!ws::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const fs::path file = dir_ / "fill.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;

  ASSERT_TRUE(app.execute("sign.fill.text"));
  // Escape drops what was typed: no step.
  w_.click(at(100, 500));
  ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
  w_.frame_with({tk::event::Text{"dropped"}});
  w_.press_key(tk::Key::Escape, {});
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box; }));
  EXPECT_EQ(doc().undo_steps(), 0u);

  // Typed on the page, placed by saving.
  w_.click(at(100, 600));
  ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value(); }));
  w_.frame_with({tk::event::Text{"Quarn was here"}});
  w_.frame();
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "fill_sign_text_box.png"));
  EXPECT_EQ(doc().undo_steps(), 0u);
  save();
  EXPECT_FALSE(view().type_box);
  EXPECT_EQ(undo_label(), "Add text");
  EXPECT_EQ(doc().undo_steps(), 1u);

  // The date is placed at the click at once.
  const auto today = app.docs.session.today_text_for_pdf(std::nullopt, std::nullopt);
  ASSERT_TRUE(today) << today.error();
  ASSERT_TRUE(app.execute("sign.fill.date"));
  w_.click(at(100, 300));
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 2; }));
  EXPECT_EQ(undo_label(), "Add text");
  save();
  std::string text = page_text(file);
  EXPECT_NE(text.find("Quarn was here"), std::string::npos) << text;
  EXPECT_NE(text.find(*today), std::string::npos) << text;

  // Each undoes alone: the date first, then the text.
  undo();
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 1; }));
  save();
  text = page_text(file);
  EXPECT_EQ(text.find(*today), std::string::npos) << text;
  EXPECT_NE(text.find("Quarn was here"), std::string::npos) << text;
  undo();
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 0; }));
  save();
  EXPECT_EQ(page_text(file).find("Quarn was here"), std::string::npos);
}

// A line in letters the standard fonts lack is drawn in the built-in face,
// wider than Helvetica would make it: the box it is placed in holds it on
// one line (one line high: 1.2 × size + 6), and none of it is cut off.
TEST_F(FillSignSheetWindow, TypedCyrillicLineIsPlacedWhole) {
  if (!ws::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const fs::path file = dir_ / "cyrillic.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;
  app.prefs.fill_text_size = 10;
  ASSERT_TRUE(app.execute("sign.fill.text"));
  w_.click(at(30, 700));
  ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
  const std::string line = "Подпись заказчика Иванова";
  w_.frame_with({tk::event::Text{line}});
  w_.frame();
  save();
  ASSERT_EQ(doc().info().annotations.size(), 1u);
  const auto& r = doc().info().annotations.at(0).rect;
  EXPECT_NEAR(r[3] - r[1], 10 * 1.2 + 6, 0.01) << "one line";
  const std::string text = page_text(file);
  EXPECT_NE(text.find(line), std::string::npos) << text;
}

// A box whose page is scrolled off screen waits with its text; back on its
// page the field has the keyboard again, so typing goes on and nothing is
// placed until the keyboard really moves.
TEST_F(FillSignSheetWindow, TypingGoesOnAfterTheBoxsPageWasOffScreen) {
  quarn_testkit::PdfBuilder pdf;
  for (int i = 0; i < 5; ++i) pdf.add_page("");
  const fs::path file = dir_ / "pages.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;
  // A box begun on page 1 with some text, and page 5 shown instead.
  const auto type_then_leave = [&](double y, const std::string& text) {
    view().go_to_page(0);
    ASSERT_TRUE(w_.show_page(0));
    ASSERT_TRUE(app.execute("sign.fill.text"));
    w_.click(at(150, y));
    ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
    w_.frame_with({tk::event::Text{text}});
    w_.frame();
    view().go_to_page(4);
    ASSERT_TRUE(w_.show_page(4));
    ASSERT_TRUE(w_.frames_until([&] {
      for (const auto& shown : view().pages_on_screen)
        if (shown.page == 0) return false;
      return true;
    }));
    EXPECT_EQ(node("Text to place"), nullptr) << "nothing is shown while the page is off screen";
    ASSERT_TRUE(view().type_box.has_value());
  };
  ASSERT_NO_FATAL_FAILURE(type_then_leave(600, "Sec"));

  view().go_to_page(0);
  ASSERT_TRUE(w_.show_page(0));
  ASSERT_TRUE(w_.frames_until([&] { return node("Text to place") != nullptr; }));
  w_.frame();
  ASSERT_TRUE(view().type_box.has_value()) << "the box is still open";
  EXPECT_TRUE(doc().info().annotations.empty());
  EXPECT_EQ(doc().undo_steps(), 0u);
  w_.frame_with({tk::event::Text{"ond"}});
  w_.frame();
  ASSERT_TRUE(view().type_box.has_value());
  EXPECT_EQ(view().type_box->text, "Second");
  EXPECT_TRUE(doc().info().annotations.empty());

  // A press beside the page takes the keyboard away: now it is placed.
  const tk::Rect page = view().pages_on_screen.at(0).rect;
  ASSERT_GT(page.min.x - view().viewport.min.x, 20.0f) << "room beside the page";
  w_.click({view().viewport.min.x + 10, page.center().y});
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box && doc().info().annotations.size() == 1; }));
  EXPECT_EQ(doc().info().annotations.at(0).contents, "Second");

  // So does a click made while the box's page is off screen: the text is
  // placed then, on its own page.
  ASSERT_NO_FATAL_FAILURE(type_then_leave(400, "Third"));
  const tk::Rect shown = view().pages_on_screen.back().rect;
  w_.click({view().viewport.min.x + 10, shown.center().y});
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box && doc().info().annotations.size() == 2; }));
  EXPECT_EQ(doc().info().annotations.at(1).contents, "Third");
  EXPECT_EQ(doc().info().annotations.at(1).page, 0u);

  // And another field taking the keyboard meanwhile, even for a moment:
  // the first loss of the keyboard ends the box.
  ASSERT_NO_FATAL_FAILURE(type_then_leave(200, "Fourth"));
  const tk::Id elsewhere = tk::Id::from("another-field");
  w_.window->ctx().request_focus(elsewhere);
  w_.frame();
  w_.window->ctx().surrender_focus(elsewhere);
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box && doc().info().annotations.size() == 3; }));
  EXPECT_EQ(doc().info().annotations.at(2).contents, "Fourth");
}

// On a page shown turned, the box is as wide along the text as seen as the
// text needs (Helvetica widths plus 8), across the page's x on a quarter
// turn, and all of the text is drawn in it.
TEST_F(FillSignSheetWindow, TypedTextOnATurnedPageIsPlacedWhole) {
  if (!ws::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const std::string word = "Rotated";
  // R o t a t e d at 10 points: 7.22 + 5.56 + 2.78 + 5.56 + 2.78 + 5.56 + 5.56.
  const double along = 35.02 + 8, across = 10 * 1.2 + 6;
  for (const int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    quarn_testkit::PdfBuilder pdf;
    pdf.add_page("", 612, 792, rotation ? "/Rotate " + std::to_string(rotation) : "");
    const fs::path file = dir_ / ("turned" + std::to_string(rotation) + ".pdf");
    reopen(file, pdf.build());
    auto& app = *w_.app;
    app.prefs.fill_text_size = 10;
    ASSERT_TRUE(app.execute("sign.fill.text"));
    w_.click(at(300, 400));
    ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
    w_.frame_with({tk::event::Text{word}});
    w_.frame();
    save();
    ASSERT_EQ(doc().info().annotations.size(), 1u);
    const auto& r = doc().info().annotations.at(0).rect;
    const bool sideways = rotation == 90 || rotation == 270;
    EXPECT_NEAR(sideways ? r[3] - r[1] : r[2] - r[0], along, 0.05);
    EXPECT_NEAR(sideways ? r[2] - r[0] : r[3] - r[1], across, 0.05);
    const std::string text = page_text(file);
    EXPECT_NE(text.find(word), std::string::npos) << text;
  }
}

// The field typed on the page is grey, (230, 230, 230) at alpha 230 over
// the white page, under every row it has, not just the first; a circle
// border is previewed around the text, not around the field; and the text
// is placed as it was typed when the field lets go of the keyboard.
TEST_F(FillSignSheetWindow, TypedFieldIsGreyUnderAllItsRowsCirclesItsTextAndPlacesItAsTyped) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("");
  const fs::path file = dir_ / "typed.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;
  app.prefs.fill_text_size = 12;
  ASSERT_TRUE(app.execute("sign.fill.text"));
  const auto shot_of = [&](const char* name) {
    w_.frame();
    tk::ColorImage shot = w_.window->read_pixels();
    EXPECT_TRUE(ws::save_png(shot, name));
    return shot;
  };
  const auto pixel = [](const tk::ColorImage& shot, float x, float y) {
    return shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
  };
  const auto grey = [](tk::Color32 c) {
    return std::abs(c.r - 232) <= 3 && std::abs(c.g - 232) <= 3 && std::abs(c.b - 232) <= 3;
  };

  // Three lines: the margins left and right of the text are grey from the
  // field's top to its bottom.
  w_.click(at(150, 600));
  ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
  w_.frame_with({tk::event::Text{"First"}});
  w_.press_key(tk::Key::Enter, {});
  w_.frame_with({tk::event::Text{"Second line"}});
  w_.press_key(tk::Key::Enter, {});
  w_.frame_with({tk::event::Text{"Third"}});
  {
    const tk::ColorImage shot = shot_of("fill_sign_text_rows.png");
    ASSERT_EQ(shot.width, 1200u) << "one pixel per point";
    const tk::Rect field = node("Text to place")->bounds;
    EXPECT_GT(field.height(), 3 * 12.0f) << "a field of several rows";
    int off = 0;
    std::string first;
    for (float y = field.min.y + 1; y < field.max.y - 1; ++y)
      for (const float x : {field.min.x + 1, field.max.x - 2}) {
        const tk::Color32 c = pixel(shot, x, y);
        if (!grey(c) && off++ == 0)
          first = std::to_string(int(x)) + "," + std::to_string(int(y)) + ": " + std::to_string(c.r) + " " +
                  std::to_string(c.g) + " " + std::to_string(c.b);
      }
    EXPECT_EQ(off, 0) << "first " << first;
  }
  w_.press_key(tk::Key::Escape, {});
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box; }));

  // A red circle border: the middle of the red ring is the middle of the
  // ink of the text, well away from the middle of the four-row field.
  app.prefs.fill_text_border = 3;
  app.prefs.fill_text_border_color = quarn_desktop::prefs::Color{1, 0, 0};
  app.prefs.fill_text_border_shape = quarn_desktop::prefs::BorderShape::Circle;
  w_.click(at(250, 400));
  ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
  w_.frame_with({tk::event::Text{"Ada"}});
  {
    const tk::ColorImage shot = shot_of("fill_sign_text_circle.png");
    const tk::Rect field = node("Text to place")->bounds;
    tk::Rect ring = tk::Rect::nothing(), ink = tk::Rect::nothing();
    const tk::Rect around = field.expand(150.0f);
    for (float y = std::max(around.min.y, 0.0f); y < std::min(around.max.y, float(shot.height)); ++y)
      for (float x = std::max(around.min.x, 0.0f); x < std::min(around.max.x, float(shot.width)); ++x) {
        const tk::Color32 c = pixel(shot, x, y);
        if (c.r > 180 && c.g < 90 && c.b < 90) ring = ring.unite(tk::Rect::from_min_size({x, y}, {1, 1}));
        else if (field.contains({x, y}) && c.r < 100 && c.g < 100 && c.b < 100)
          ink = ink.unite(tk::Rect::from_min_size({x, y}, {1, 1}));
      }
    ASSERT_TRUE(ring.is_positive() && ink.is_positive());
    EXPECT_NEAR(ring.center().x, ink.center().x, 4.0f);
    EXPECT_NEAR(ring.center().y, ink.center().y, 4.0f);
    EXPECT_GT(std::hypot(field.center().x - ink.center().x, field.center().y - ink.center().y), 12.0f);
  }
  w_.press_key(tk::Key::Escape, {});
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box; }));

  // A border without a colour of its own is previewed in the text's, as the
  // placed box draws it: blue text, a blue ring, nothing black around it.
  app.prefs.fill_text_border_color.reset();
  app.prefs.fill_text_color = quarn_desktop::prefs::Color{0, 0, 1};
  w_.click(at(250, 400));
  ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
  w_.frame_with({tk::event::Text{"Ada"}});
  {
    const tk::ColorImage shot = shot_of("fill_sign_text_circle_ink.png");
    const tk::Rect field = node("Text to place")->bounds;
    int blue = 0, black = 0;
    const tk::Rect around = field.expand(150.0f);
    for (float y = std::max(around.min.y, 0.0f); y < std::min(around.max.y, float(shot.height)); ++y)
      for (float x = std::max(around.min.x, 0.0f); x < std::min(around.max.x, float(shot.width)); ++x) {
        if (field.contains({x, y})) continue;
        const tk::Color32 c = pixel(shot, x, y);
        if (c.b > 180 && c.r < 90 && c.g < 90) ++blue;
        if (c.r < 60 && c.g < 60 && c.b < 60) ++black;
      }
    EXPECT_GT(blue, 20) << "the ring outside the field";
    EXPECT_EQ(black, 0);
  }
  w_.press_key(tk::Key::Escape, {});
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box; }));
  app.prefs.fill_text_color = quarn_desktop::prefs::Color{0, 0, 0};

  // Typed with blanks around it, then a press beside the page takes the
  // keyboard away: the comment holds the text as typed.
  app.prefs.fill_text_border = 0;
  w_.click(at(150, 300));
  ASSERT_TRUE(w_.frames_until([&] { return view().type_box.has_value() && node("Text to place"); }));
  w_.frame_with({tk::event::Text{"  Ada Lee "}});
  w_.press_key(tk::Key::Enter, {});
  const tk::Rect page = view().pages_on_screen.at(0).rect;
  ASSERT_GT(page.min.x - view().viewport.min.x, 20.0f) << "room beside the page";
  w_.click({view().viewport.min.x + 10, page.center().y});
  ASSERT_TRUE(w_.frames_until([&] { return !view().type_box && doc().info().annotations.size() == 1; }));
  EXPECT_EQ(doc().info().annotations.at(0).contents, "  Ada Lee \n");
}

// One click of each Fill & Sign item lands 0.6 × the text size towards the
// top of the displayed page from the click, each mark at its own size
// turned with the page; the hover shows the crosshair, a text cursor for
// typed text; a placed signature becomes the selected comment.
TEST_F(FillSignSheetWindow, MarksAndSignaturesLandAboveTheClickAndTheSignatureIsSelected) {
  using quarn_desktop::prefs::SavedSig;
  struct Mark {
    const char* tool;
    double width, height;  // in user space on an upright page
  };
  const std::vector<Mark> marks = {{"check", 12, 12}, {"cross", 12, 12}, {"dot", 12, 12}, {"line", 36, 4}};
  for (const int rotation : {0, 90}) {
    SCOPED_TRACE(rotation);
    quarn_testkit::PdfBuilder pdf;
    pdf.add_page("", 612, 792, rotation ? "/Rotate 90" : "");
    reopen(dir_ / ("marks" + std::to_string(rotation) + ".pdf"), pdf.build());
    auto& app = *w_.app;
    app.prefs.fill_text_size = 10;
    // Towards the displayed page's top: +y upright, -x on a page turned 90.
    const double dx = rotation ? -6 : 0, dy = rotation ? 0 : 6;
    const auto newest = [&]() -> const quarn_render::inspect::model::Annotation& {
      const auto& all = doc().info().annotations;
      return *std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    };
    const auto cursor_over = [&](tk::Vec2 p) {
      w_.inject({tk::event::PointerMoved{p}});
      quarn_desktop::app::WindowRequests out;
      w_.window->frame([&](tk::Ui& ui) { app.frame(ui, out); });
      return w_.window->frame([&](tk::Ui& ui) { app.frame(ui, out); }).cursor;
    };
    double x = 150;
    for (const Mark& m : marks) {
      SCOPED_TRACE(m.tool);
      app.tools.quick_tool = quarn_desktop::state::tool::Fill{m.tool};
      EXPECT_EQ(cursor_over(at(x, 400)), tk::CursorIcon::Crosshair);
      const std::size_t before = doc().info().annotations.size();
      w_.click(at(x, 400));
      ASSERT_TRUE(w_.frames_until([&] { return doc().info().annotations.size() == before + 1; }));
      const auto r = newest().rect;
      EXPECT_NEAR((r[0] + r[2]) / 2, x + dx, 0.5);
      EXPECT_NEAR((r[1] + r[3]) / 2, 400 + dy, 0.5);
      const double w = rotation ? m.height : m.width, h = rotation ? m.width : m.height;
      EXPECT_NEAR(r[2] - r[0], w, 0.5);
      EXPECT_NEAR(r[3] - r[1], h, 0.5);
      x += 60;
    }
    app.tools.quick_tool = quarn_desktop::state::tool::Fill{"text"};
    EXPECT_EQ(cursor_over(at(150, 300)), tk::CursorIcon::Text);

    // The saved signature: placed at the anchor, then the selected comment.
    app.prefs.signature = SavedSig{SavedSig::Typed{"Ann Example"}};
    app.tools.quick_tool = quarn_desktop::state::tool::Fill{"signature"};
    view().comments.selected.reset();
    const std::size_t before = doc().info().annotations.size();
    w_.click(at(300, 200));
    ASSERT_TRUE(w_.frames_until([&] { return doc().info().annotations.size() == before + 1; }));
    ASSERT_TRUE(w_.frames_until([&] { return view().comments.selected.has_value(); }, 60));
    EXPECT_EQ(*view().comments.selected,
              (quarn_desktop::tools::comments::state::CommentKey{0, newest().index}));
  }
}

// The tools panel's saved-signature entries: 4 points from one to the
// next, and the active one's highlight 3 points past its whole row, on the
// left as well, where the row meets the panel's edge.
TEST_F(FillSignSheetWindow, SignYourselfEntriesAreFourApartAndTheActiveOneShowsItsWholeHighlight) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_page("", 612, 792);
  const fs::path file = dir_ / "entries.pdf";
  write(file, pdf.build());
  open(file);
  auto& app = *w_.app;
  app.prefs.signature = quarn_desktop::prefs::SavedSig{quarn_desktop::prefs::SavedSig::Typed{"Ann Example"}};
  app.tools.left_panel_open = true;
  app.tools.active_tool = std::string("fill_sign");
  app.tools.quick_tool = quarn_desktop::state::tool::Fill{"signature"};
  ASSERT_TRUE(w_.frames_until([&] { return node("Use signature") && node("Add initials"); }));
  w_.frame();
  const tk::Rect use = node("Use signature")->bounds, remove = node("Remove saved signature")->bounds;
  const tk::Rect add = node("Add initials")->bounds;
  EXPECT_NEAR(add.min.y - std::max(use.max.y, remove.max.y), 4, 0.5);

  const tk::ColorImage shot = w_.window->read_pixels();
  EXPECT_TRUE(ws::save_png(shot, "fill_sign_entries.png"));
  const tk::Color32 selection = quarn_desktop::theme::Tokens::get(w_.window->ctx()).selection;
  auto highlighted = [&](float x, float y) {
    const tk::Color32 c = shot.pixels[std::size_t(y) * shot.width + std::size_t(x)];
    return std::abs(c.r - selection.r) + std::abs(c.g - selection.g) + std::abs(c.b - selection.b) < 12;
  };
  const float middle = use.center().y;
  EXPECT_TRUE(highlighted(use.min.x - 2, middle)) << "left";
  EXPECT_TRUE(highlighted(remove.max.x + 1.5f, middle)) << "right";
  EXPECT_TRUE(highlighted(use.center().x, use.min.y - 2)) << "top";
  EXPECT_TRUE(highlighted(use.center().x, use.max.y + 1.5f)) << "bottom";
  EXPECT_FALSE(highlighted(use.min.x - 5, middle)) << "no further than 3 points";
}

TEST_F(FillSignSheetWindow, FormatValidateCalculateAndActionsAreOneStepThatQpdfReads) {
  if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  quarn_testkit::FormBuilder form;
  form.field("A", "", "/Rect [72 700 200 720]");
  form.field("B", "", "/Rect [72 660 200 680]");
  form.field("Total", "", "/Rect [72 620 200 640]");
  const fs::path file = dir_ / "sheet.pdf";
  write(file, form.bytes());
  open(file);
  auto& app = *w_.app;

  app.parts().field_sheets().open_props("Total", 0);
  ASSERT_TRUE(w_.frames_until([&] { return node("Text Field Properties") != nullptr; }, 100));
  // Format: Number starts at 2 decimals and shows its example.
  ASSERT_TRUE(click_node("Format"));
  ASSERT_TRUE(click_node("None"));
  ASSERT_TRUE(click_node("Number"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Example: -1,234.50") != nullptr; }, 50));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_properties_Format.png"));
  // Validate: a range starts from 0 to 100.
  ASSERT_TRUE(click_node("Validate"));
  ASSERT_TRUE(click_node("Field value is in range:"));
  ASSERT_TRUE(app.parts().field_sheets().field_draft);
  EXPECT_EQ(app.parts().field_sheets().field_draft->validate,
            (quarn_forms::af::Validate{quarn_forms::af::Validate::Range{0.0, 100.0}}));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_properties_Validate.png"));
  // Calculate: the sum of A and B, in the order ticked.
  ASSERT_TRUE(click_node("Calculate"));
  ASSERT_TRUE(click_node("Value is the"));
  ASSERT_TRUE(click_node("B"));
  ASSERT_TRUE(click_node("A"));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_properties_Calculate.png"));
  // Actions: a script on Mouse Up; a page number that isn't one is refused.
  ASSERT_TRUE(click_node("Actions"));
  ASSERT_TRUE(click_node("Script:"));
  w_.frame_with({tk::event::Text{"app.beep(0);"}});
  ASSERT_TRUE(click_node("Add"));
  ASSERT_EQ(app.parts().field_sheets().field_draft->actions.size(), 1u);
  EXPECT_EQ(app.parts().field_sheets().field_draft->actions[0].first, fa::Trigger::MouseUp);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "field_properties_Actions.png"));
  EXPECT_EQ(doc().undo_steps(), 0u);

  ASSERT_TRUE(click_node("OK"));
  ASSERT_TRUE(w_.frames_until([&] { return undo_label() == "Change field properties"; }, 100));
  EXPECT_EQ(doc().undo_steps(), 1u);

  // Filling the two fields recalculates the total.
  ASSERT_TRUE(apply(edit::Edit(edit::FillField{"A", quarn_forms::FieldValue::text("2")})));
  ASSERT_TRUE(apply(edit::Edit(edit::FillField{"B", quarn_forms::FieldValue::text("3.5")})));
  ASSERT_TRUE(field("Total"));
  EXPECT_EQ(field("Total")->values, std::vector<std::string>{"5.5"});
  save();

  const auto fields = fields_by_name(file);
  ASSERT_TRUE(fields.contains("Total"));
  const json& total = fields.at("Total");
  EXPECT_EQ(aa_script(file, total, "/F"), "AFNumber_Format(2, 0, 0, 0, \"\", true);");
  EXPECT_EQ(aa_script(file, total, "/K"), "AFNumber_Keystroke(2, 0, 0, 0, \"\", true);");
  EXPECT_EQ(aa_script(file, total, "/V"), "AFRange_Validate(true, 0, true, 100);");
  EXPECT_NE(aa_script(file, total, "/C").find("AFSimple_Calculate(\"SUM\""), std::string::npos);
  // Mouse Up is the widget's own action.
  EXPECT_EQ(aa_script(file, total, "/A"), "app.beep(0);");
  EXPECT_TRUE(aa_script(file, fields.at("A"), "/F").empty());

  // One Undo takes the whole sheet back, the two fills first.
  undo();
  undo();
  undo();
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 0; }));
  ASSERT_TRUE(field("Total"));
  EXPECT_TRUE(field("Total")->actions.format.is_none());
  EXPECT_TRUE(field("Total")->actions.calculate.is_none());
}

TEST_F(FillSignSheetWindow, ClearingAndFlatteningACorpusFormAreStepsThatUndo) {
  if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto source = ws::corpus_file("012-libreoffice-form");
  if (!source) GTEST_SKIP() << "012 is not in the corpus";
  const fs::path file = dir_ / "form.pdf";
  fs::copy_file(*source, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  open(file);
  auto& app = *w_.app;
  const std::string name = "First Name_2";
  ASSERT_TRUE(apply(edit::Edit(edit::FillField{name, quarn_forms::FieldValue::text("Ada")})));
  save();
  ASSERT_EQ(fields_by_name(file)[name].value("/V", ""), "u:Ada");

  // Cleared, the field is back at its default.
  ASSERT_TRUE(app.execute("form.clear"));
  EXPECT_EQ(undo_label(), "Clear form");
  ASSERT_TRUE(field(name));
  EXPECT_EQ(field(name)->values, std::vector<std::string>{"Bob"});
  save();
  EXPECT_EQ(fields_by_name(file)[name].value("/V", ""), "u:Bob");
  undo();
  ASSERT_TRUE(w_.frames_until([&] { return field(name) && field(name)->values == std::vector<std::string>{"Ada"}; }));

  const std::size_t before = doc().fields()->size();
  ASSERT_GT(before, 0u);
  ASSERT_TRUE(app.execute("form.flatten"));
  EXPECT_EQ(undo_label(), "Flatten form fields");
  EXPECT_TRUE(!doc().fields() || doc().fields()->empty());
  undo();
  ASSERT_TRUE(w_.frames_until([&] { return doc().fields() && doc().fields()->size() == before; }));
}

// A flat form's blanks become fields in one step named from their labels;
// the toast counts them, and a page without blanks says none were found.
TEST_F(FillSignSheetWindow, DetectingFieldsOnAFlatFormIsOneStep) {
  if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 10 Tf 72 700 Td (Name:) Tj ET BT /F1 10 Tf 110 700 Td (______________) Tj ET "
             "BT /F1 10 Tf 72 600 Td (Address) Tj ET 0.5 w 130 595 200 20 re S");
  b.add_page("BT /F1 10 Tf 72 700 Td (Nothing to fill here) Tj ET");
  const fs::path file = dir_ / "flat.pdf";
  write(file, b.build());
  open(file);
  auto& app = *w_.app;
  ASSERT_TRUE(app.execute("form.detect"));
  EXPECT_EQ(undo_label(), "Detect form fields");
  ASSERT_TRUE(app.docs.notices.toast);
  EXPECT_EQ(app.docs.notices.toast->text, "Detected 2 form fields");
  ASSERT_TRUE(field("Name"));
  ASSERT_TRUE(field("Address"));
  save();
  const auto saved = fields_by_name(file);
  EXPECT_TRUE(saved.contains("Name") && saved.contains("Address")) << saved.size();
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check " + quoted(file) + " >/dev/null 2>&1").status, 0);

  // Looking again finds nothing new and makes no step.
  const std::size_t steps = doc().undo_steps();
  ASSERT_TRUE(app.execute("form.detect"));
  EXPECT_EQ(app.docs.notices.toast->text, "No form fields were detected");
  EXPECT_EQ(doc().undo_steps(), steps);

  undo();
  ASSERT_TRUE(w_.frames_until([&] { return !field("Name") && !field("Address"); }));
}

}  // namespace QUARN_TEST_FILE
