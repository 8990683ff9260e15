// Redaction, custom stamps and links in the real window: an area dragged
// with the redaction tool and the text search mark words, the Apply dialog
// removes them, and after Ctrl+S the file itself no longer holds them
// (pdftotext, qpdf); a stamp made from a picture file and a link drawn
// with the link tool land in the saved file (qpdf --json).

#include <gtest/gtest.h>

#include "quarn_cos/bytes.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

// A custom stamp's shared bytes.
std::shared_ptr<const quarn_cos::Contents> stamp_bytes(std::initializer_list<std::uint8_t> b) {
  return std::make_shared<const quarn_cos::Contents>(b);
}

constexpr std::array<int, 2> kWindow{1280, 900};

std::string run(const std::string& command) { return quarn_testkit::command_output(command); }

class RedactWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf") || !ws::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
    dir_ = ws::temp_dir("quarn-redact");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Helvetica");
    b.add_page("BT /F1 24 Tf 72 700 Td (Secret plan) Tj ET\nBT /F1 24 Tf 72 500 Td (Public note) Tj ET\n");
    b.add_page("BT /F1 24 Tf 72 600 Td (Keep the Secret safe) Tj ET\n");
    const auto bytes = b.build();
    file_ = dir_ / "plans.pdf";
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    w_ = ws::open_app(dir_, {file_.string()}, {}, kWindow);
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  const quarn_engine::document::Document& doc() { return *w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc); }

  // A point of page 1 in user space (612 × 792) on the screen.
  tk::Vec2 on_page(double x, double y) {
    const tk::Rect r = w_.app->view_state.views[0].page_frames.front().rect;
    return {r.min.x + static_cast<float>(x / 612.0) * r.width(),
            r.min.y + static_cast<float>((792.0 - y) / 792.0) * r.height()};
  }

  std::optional<tk::AccessNode> node(const std::string& label, std::optional<tk::Role> role = std::nullopt) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && (!role || n.role == *role)) return n;
    return std::nullopt;
  }
  void press_button(const std::string& label) {
    ASSERT_TRUE(w_.frames_until([&] { return node(label, tk::Role::Button).has_value(); })) << label;
    w_.click(node(label, tk::Role::Button)->bounds.center());
  }
  std::string toast() { return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string(); }
  // A web link on the first page at `rect` (page points).
  bool add_link(quarn_geom::Rect rect) {
    quarn_engine::edit::AddLink link;
    link.target = {quarn_render::inspect::model::LinkTarget::Uri{"https://example.org"}};
    link.rect = rect;
    return static_cast<bool>(w_.app->docs.session.apply(w_.app->docs.tabs.at(0).doc, quarn_engine::edit::Edit(link)));
  }

  // Applies every mark through the dialog, saves with Ctrl+S and answers
  // the saved file's text.
  std::string apply_save_and_read(std::size_t marks) {
    EXPECT_TRUE(w_.app->execute("redact.apply"));
    press_button("Apply");
    EXPECT_TRUE(w_.frames_until([&] { return doc().redaction_marks() == 0; }));
    EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Apply redactions"));
    EXPECT_EQ(toast(), marks == 1 ? std::string("Applied 1 redaction mark. Save to remove the content from the file.")
                                  : "Applied " + std::to_string(marks) +
                                        " redaction marks. Save to remove the content from the file.");
    w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
    EXPECT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }));
    EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
    return run("pdftotext '" + file_.string() + "' - 2>/dev/null");
  }

  fs::path dir_;
  fs::path file_;
  ws::AppWindow w_;
};

// The Redact tools pane keeps "Redact all" at the right end of its marks
// row, with "Clear all" to its left.
TEST_F(RedactWindow, TheMarksRowEndsWithRedactAllAtTheRight) {
  w_.app->select_tool("redact");
  ASSERT_TRUE(w_.frames_until([&] { return node("Redact all", tk::Role::Button).has_value(); }));
  w_.frame();
  const auto pane = node("Tools", tk::Role::Pane);
  const auto redact = node("Redact all", tk::Role::Button);
  const auto clear = node("Clear all", tk::Role::Button);
  ASSERT_TRUE(pane && redact && clear);
  EXPECT_LE(clear->bounds.max.x, redact->bounds.min.x) << "Clear all lies left of Redact all";
  EXPECT_GT(redact->bounds.min.x, pane->bounds.center().x);
  EXPECT_LT(pane->bounds.max.x - redact->bounds.max.x, 24.0f) << "Redact all reaches the row's right end";
}

TEST_F(RedactWindow, AnAreaDraggedOverTextIsGoneFromTheSavedFile) {
  ASSERT_TRUE(w_.app->execute("redact.mark"));
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Redact>(w_.app->tools.quick_tool));
  // From empty page space above the first line to below it: an area, not
  // a text selection.
  const tk::Vec2 from = on_page(50, 745), to = on_page(330, 690);
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + (to - from) * (i / 8.0f)}});
  // The crosshair stays while the drag runs, off the words.
  {
    const tk::Vec2 blank = on_page(450, 690);
    w_.inject({tk::event::PointerMoved{blank}});
    quarn_desktop::app::WindowRequests out;
    EXPECT_EQ(w_.window->frame([&](tk::Ui& ui) { w_.app->frame(ui, out); }).cursor, tk::CursorIcon::Crosshair);
    w_.frame_with({tk::event::PointerMoved{to}});
  }
  // The red box of the drag shows before the button is let go.
  const tk::ColorImage shot = w_.window->read_pixels();
  EXPECT_TRUE(ws::save_png(shot, "redact_area_drag.png"));
  const tk::Vec2 mid = (from + to) * 0.5f;
  const auto px = shot.pixels[static_cast<std::size_t>(mid.y) * shot.width + static_cast<std::size_t>(mid.x)];
  EXPECT_GT(px.r, px.g + 8) << "no red tint inside the drag box";
  w_.frame_with({tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return doc().redaction_marks() == 1; })) << toast();
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Add redaction mark"));

  const std::string text = apply_save_and_read(1);
  EXPECT_EQ(text.find("Secret plan"), std::string::npos) << text;
  EXPECT_NE(text.find("Public note"), std::string::npos) << text;
  EXPECT_NE(text.find("Keep the Secret safe"), std::string::npos) << text;
}

// The area counts from the press: a few points of movement, less than the
// toolkit waits for before it calls a move a drag, make an area of that size
// on empty page space.
TEST_F(RedactWindow, AnAreaCountsFromThePressPoint) {
  ASSERT_TRUE(w_.app->execute("redact.mark"));
  const struct {
    float w, h;
    bool marked;
  } cases[] = {{2.9f, 3, false}, {3, 3, true}, {4, 4, true}, {3, 2.9f, false}, {0, 0, false}};
  const tk::Vec2 at = on_page(450, 740);  // no text there
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const std::size_t before = doc().redaction_marks();
    const tk::Vec2 to = at + tk::Vec2{c.w, c.h};
    w_.frame_with({tk::event::PointerMoved{at}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}});
    w_.frame_with({tk::event::PointerMoved{to}});
    w_.frame_with({tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}}});
    for (int i = 0; i < 4; ++i) w_.frame();
    EXPECT_EQ(doc().redaction_marks(), before + (c.marked ? 1u : 0u)) << toast();
  }
}

// The link tool's rectangle counts from the press too: 4 × 4 asks for a
// link, 3 × 50 does not.
TEST_F(RedactWindow, ASmallLinkRectangleCountsFromThePress) {
  ASSERT_TRUE(w_.app->execute("edit.link"));
  const struct {
    float w, h;
    bool asked;
  } cases[] = {{3, 50, false}, {4, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const tk::Vec2 at = on_page(400, 300), to = at + tk::Vec2{c.w, c.h};
    w_.frame_with({tk::event::PointerMoved{at}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}});
    w_.frame_with({tk::event::PointerMoved{to}});
    w_.frame_with({tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}}});
    const bool dialog = w_.frames_until([&] { return node("Create Link").has_value(); }, 10);
    EXPECT_EQ(dialog, c.asked);
    if (dialog) press_button("Cancel");
    ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }));
  }
}

// With the Link tool a click on a link selects it (the router gives the
// press to the link), and a click on empty page space lets it go.
TEST_F(RedactWindow, TheLinkToolSelectsTheLinkClickedAndLetsGoOnEmptySpace) {
  ASSERT_TRUE(add_link({300, 730, 400, 770}));
  ASSERT_TRUE(w_.app->execute("edit.link"));
  w_.app->docs.notices.toast.reset();
  for (int i = 0; i < 3; ++i) w_.frame();
  auto& requests = w_.app->view_state.views[0].requests;
  w_.click(on_page(350, 750));
  w_.frame();
  EXPECT_EQ(requests.selected_link, (quarn_desktop::canvas::LinkRef{0, 0}));
  w_.click(on_page(500, 750));
  w_.frame();
  EXPECT_FALSE(requests.selected_link);
}

// With a comment still selected from Select and a link selected under the
// Link tool, Delete deletes the link; the comment waits for the next press.
TEST_F(RedactWindow, DeleteUnderTheLinkToolTakesTheLinkBeforeASelectedComment) {
  namespace edit = quarn_engine::edit;
  ASSERT_TRUE(add_link({300, 730, 400, 770}));
  quarn_annot::types::NewAnnotation box;
  box.page = 0;
  box.shape.value = quarn_annot::types::Shape::Square{quarn_geom::Rect{100, 300, 200, 350}};
  ASSERT_TRUE(w_.app->docs.session.apply(w_.app->docs.tabs.at(0).doc, edit::Edit(edit::AddComment{box})));
  // The square's place among the page's annotations, which the link joins.
  const auto square = [&]() -> std::optional<std::size_t> {
    for (const auto& a : doc().info().annotations)
      if (a.subtype == "Square") return a.index;
    return std::nullopt;
  };
  ASSERT_TRUE(square());
  ASSERT_TRUE(w_.app->execute("edit.link"));
  for (int i = 0; i < 3; ++i) w_.frame();
  auto& view = w_.app->view_state.views[0];
  view.comments.selected = std::pair<std::size_t, std::size_t>{0, *square()};
  w_.click(on_page(350, 750));
  w_.frame();
  ASSERT_TRUE(view.requests.selected_link);
  ASSERT_TRUE(view.comments.selected);
  w_.press_key(tk::Key::Delete);
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_label() == std::optional<std::string>("Delete link"); }, 10))
      << doc().undo_label().value_or("");
  EXPECT_TRUE(square()) << "the comment stays";
  ASSERT_TRUE(view.comments.selected);
  view.comments.selected = std::pair<std::size_t, std::size_t>{0, *square()};
  w_.press_key(tk::Key::Delete);
  EXPECT_TRUE(w_.frames_until([&] { return !square(); }, 10)) << "the next press deletes the comment";
}

TEST_F(RedactWindow, FindAndRedactMarksAWordOnBothPagesInOneStep) {
  ASSERT_TRUE(w_.app->execute("redact.search"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Text to find").has_value(); }));
  w_.click(node("Text to find")->bounds.center());
  w_.frame_with({tk::event::Text{"Secret"}});
  press_button("Mark all");
  ASSERT_TRUE(w_.frames_until([&] { return doc().redaction_marks() == 2; })) << toast();
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Mark for redaction"));
  // The dialog stays open with the count under its options.
  EXPECT_TRUE(w_.frames_until([&] { return node("2 match(es) marked for redaction.").has_value(); }));
  EXPECT_EQ(w_.app->parts().redaction().search_draft.result, std::optional<std::size_t>(2));
  press_button("Cancel");
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }));

  const std::string text = apply_save_and_read(2);
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  EXPECT_NE(text.find("Public note"), std::string::npos) << text;
  EXPECT_NE(text.find("safe"), std::string::npos) << text;
}

TEST_F(RedactWindow, PageRangeAndPropertiesCancel) {
  // Cancel puts every changed setting back.
  ASSERT_TRUE(w_.app->execute("redact.properties"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Use overlay text").has_value(); }));
  w_.click(node("Use overlay text")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().redaction().current.use_overlay; }));
  // The opacity slider runs from 10 to 100 %: its left end is 10 %.
  auto opacity_slider = [&]() -> std::optional<tk::AccessNode> {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Opacity" && n.min_value == 10 && n.max_value == 100) return n;
    return std::nullopt;
  };
  ASSERT_TRUE(w_.frames_until([&] { return opacity_slider().has_value(); }));
  EXPECT_EQ(opacity_slider()->numeric_value, std::optional<double>(100));
  const tk::Rect track = opacity_slider()->bounds;
  w_.click({track.min.x + 1, track.center().y});
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().redaction().current.opacity < 0.2; }));
  EXPECT_NEAR(w_.app->parts().redaction().current.opacity, 0.1, 0.01);
  press_button("Cancel");
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }));
  EXPECT_FALSE(w_.app->parts().redaction().current.use_overlay);
  EXPECT_EQ(w_.app->parts().redaction().current.opacity, 1.0);

  // OK without "save as default" keeps the change for this run only.
  const bool saved_overlay = w_.app->parts().redaction().defaults.use_overlay;
  ASSERT_TRUE(w_.app->execute("redact.properties"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Use overlay text").has_value(); }));
  w_.click(node("Use overlay text")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().redaction().current.use_overlay; }));
  ASSERT_TRUE(w_.app->parts().redaction().current.make_default);
  w_.click(node("Make properties default")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->parts().redaction().current.make_default; }));
  press_button("OK");
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }));
  EXPECT_TRUE(w_.app->parts().redaction().current.use_overlay);
  EXPECT_EQ(w_.app->parts().redaction().defaults.use_overlay, saved_overlay);
  EXPECT_FALSE(w_.app->parts().redaction().props_backup);
  w_.app->parts().redaction().current.use_overlay = false;
  w_.app->parts().redaction().current.make_default = true;

  // Both pages in one step under the batch's label.
  ASSERT_TRUE(w_.app->execute("redact.pages"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Pages from").has_value(); }));
  w_.click(node("Pages from")->bounds.center());
  press_button("OK");
  ASSERT_TRUE(w_.frames_until([&] { return doc().redaction_marks() == 2; })) << toast();
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Mark pages for redaction"));
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_TRUE(w_.frames_until([&] { return doc().redaction_marks() == 0; }));

  // A first page typed into "from" and OK clicked while the field still
  // has the keyboard: the range shown, page 2 alone, is marked.
  ASSERT_TRUE(w_.app->execute("redact.pages"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Pages from").has_value(); }));
  w_.click(node("Pages from")->bounds.center());
  const auto from_field = [&]() -> std::optional<tk::AccessNode> {
    const auto radio = node("Pages from");
    if (!radio) return std::nullopt;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::TextInput && n.labelled_by == radio->id) return n;  // "from" comes before "to"
    return std::nullopt;
  };
  ASSERT_TRUE(w_.frames_until([&] { return from_field() && from_field()->enabled; }));
  w_.click(from_field()->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return from_field() && from_field()->focused; }));
  w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
  w_.frame_with({tk::event::Text{"2"}});
  w_.frame();
  ASSERT_TRUE(from_field() && from_field()->focused) << "still typing when OK is clicked";
  // OK invoked as assistive tools (and the control channel's click by id)
  // invoke it: no pointer press tells the field that its focus went.
  const auto ok = node("OK", tk::Role::Button);
  ASSERT_TRUE(ok);
  w_.frame_with({tk::event::Access{ok->id, tk::AccessAction::Click, std::nullopt}});
  ASSERT_TRUE(w_.frames_until([&] { return doc().redaction_marks() == 1; })) << toast();
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Add redaction mark"));
  const auto& annots = doc().info().annotations;
  const auto mark = std::find_if(annots.begin(), annots.end(), [](const auto& a) { return a.subtype == "Redact"; });
  ASSERT_NE(mark, annots.end());
  EXPECT_EQ(mark->page, 1u) << "the second page, as typed";
}

// Without marks, "Apply redactions" is offered all the same and says there
// is nothing to apply, opening no dialog.
TEST_F(RedactWindow, ApplyWithoutMarksSaysThereAreNone) {
  ASSERT_EQ(doc().redaction_marks(), 0u);
  w_.app->execute("redact.apply");
  w_.frame();
  EXPECT_EQ(toast(), "There are no redaction marks to apply");
  EXPECT_FALSE(w_.app->dialog_state.dialog);
}

// Enter in "Text to find" asks for "Mark all" as the button does.
TEST_F(RedactWindow, EnterInTheSearchFieldMarksAll) {
  ASSERT_TRUE(w_.app->execute("redact.search"));
  ASSERT_TRUE(w_.frames_until([&] { return node("Text to find").has_value(); }));
  w_.click(node("Text to find")->bounds.center());
  w_.frame_with({tk::event::Text{"Secret"}});
  w_.press_key(tk::Key::Enter);
  ASSERT_TRUE(w_.frames_until([&] { return doc().redaction_marks() == 2; })) << toast();
  EXPECT_TRUE(w_.frames_until([&] { return node("2 match(es) marked for redaction.").has_value(); }));
  EXPECT_TRUE(w_.app->dialog_state.dialog) << "the dialog stays open";
}

TEST_F(RedactWindow, ACustomStampFromAPictureIsPlacedAndSaved) {
  // Over the size limit: a toast, no dialog.
  w_.app->parts().stamps().start("big.png", std::vector<std::uint8_t>((4u << 20) + 1));
  EXPECT_EQ(toast(), "big.png is too large for a stamp (at most 4 MB)");
  EXPECT_FALSE(w_.app->dialog_state.dialog);

  std::vector<std::uint8_t> rgba(16 * 16 * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;  // opaque red
  const auto png = quarn_filters::codec::png::encode(16, 16, 4, rgba);
  ASSERT_TRUE(png);
  const fs::path picture = dir_ / "seal.final.png";
  std::ofstream(picture, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // A file that cannot be read: the path once, then the system's reason.
  const fs::path gone = dir_ / "gone.png";
  w_.app->parts().stamps().pick_file(gone);
  EXPECT_EQ(toast(), "Couldn't read " + gone.string() + ": " + std::system_category().message(ENOENT));
  EXPECT_FALSE(w_.app->dialog_state.dialog);

  w_.app->parts().stamps().pick_file(picture);
  ASSERT_TRUE(w_.frames_until([&] { return node("Create Custom Stamp").has_value(); })) << toast();
  // The grid: both fields in one column 10 points right of the wider
  // label, the second row 8 points below the first, each label level with
  // the middle of its field.
  {
    w_.frame();
    const auto category = node("Category:", tk::Role::Label), name = node("Name:", tk::Role::Label);
    const auto category_field = node("Category:", tk::Role::TextInput), name_field = node("Name:", tk::Role::TextInput);
    ASSERT_TRUE(category && name && category_field && name_field);
    const float widest = std::max(w_.window->ctx().text_size("Category:", 13).x, w_.window->ctx().text_size("Name:", 13).x);
    EXPECT_FLOAT_EQ(category_field->bounds.min.x, category->bounds.min.x + widest + 10);
    EXPECT_FLOAT_EQ(name_field->bounds.min.x, category_field->bounds.min.x);
    const float first_row_bottom = std::max(category->bounds.max.y, category_field->bounds.max.y);
    EXPECT_FLOAT_EQ(std::min(name->bounds.min.y, name_field->bounds.min.y), first_row_bottom + 8);
    EXPECT_FLOAT_EQ(category->bounds.center().y, category_field->bounds.center().y);
    EXPECT_FLOAT_EQ(name->bounds.center().y, name_field->bounds.center().y);
    EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "custom_stamp_dialog.png"));
  }
  EXPECT_EQ(w_.app->parts().stamps().draft.name, "seal.final");
  EXPECT_EQ(w_.app->parts().stamps().draft.category, "My stamps");
  press_button("OK");
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }));
  ASSERT_EQ(w_.app->prefs.custom_stamps.size(), 1u);
  EXPECT_EQ(w_.app->prefs.custom_stamps[0].name, "seal.final");
  EXPECT_EQ(w_.app->tools.quick_tool, quarn_desktop::state::QuickTool(quarn_desktop::state::tool::CustomStamp{0}));

  w_.click(on_page(300, 300));
  ASSERT_TRUE(w_.frames_until([&] { return doc().is_modified(); })) << toast();
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }));
  EXPECT_EQ(std::system(("qpdf --check '" + file_.string() + "' >/dev/null 2>&1").c_str()), 0);
  const std::string json = run("qpdf --json '" + file_.string() + "' 2>/dev/null");
  EXPECT_NE(json.find("\"/Subtype\": \"/Stamp\""), std::string::npos);

  // With a category known, a drop-down of them, 24 points wide and without
  // a text, stands beside the category field.
  w_.app->parts().stamps().pick_file(picture);
  ASSERT_TRUE(w_.frames_until([&] { return node("Create Custom Stamp").has_value(); })) << toast();
  w_.frame();
  std::optional<tk::AccessNode> categories;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.role == tk::Role::ComboBox) categories = n;
  ASSERT_TRUE(categories);
  EXPECT_FLOAT_EQ(categories->bounds.width(), 24.0f);
  EXPECT_EQ(categories->label, "");
  press_button("Cancel");
}

TEST_F(RedactWindow, ALinkDrawnWithTheLinkToolGoesToPageTwo) {
  ASSERT_TRUE(w_.app->execute("edit.link"));
  EXPECT_EQ(toast(), "Drag a rectangle to create a link; double-click a link to edit it");
  // The hint over the page's lower half would take the drag.
  w_.app->docs.notices.toast.reset();
  w_.drag(on_page(300, 300), on_page(400, 250));
  ASSERT_TRUE(w_.frames_until([&] { return node("Create Link").has_value(); })) << toast();
  // Frames more: the window and the appearance grid settle at their sizes.
  for (int i = 0; i < 3; ++i) w_.frame();
  {
    const tk::Vec2 title = node("Create Link")->bounds.center();
    std::optional<tk::AccessNode> window;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Window && n.bounds.contains(title)) window = n;
    ASSERT_TRUE(window);
    EXPECT_FLOAT_EQ(window->bounds.width(), 460.0f + 2 * quarn_desktop::dialogs::kModalMargin.x)
        << "the body is 460 wide";
    // The appearance settings sit in a grid: controls 12 right of their
    // labels, rows 8 apart.
    const auto type_label = node("Link Type:"), type_combo = node("Invisible Rectangle", tk::Role::ComboBox);
    const auto style_label = node("Highlight Style:"), style_combo = node("Invert", tk::Role::ComboBox);
    ASSERT_TRUE(type_label && type_combo && style_label && style_combo);
    EXPECT_FLOAT_EQ(type_combo->bounds.min.x - type_label->bounds.max.x, 12.0f);
    EXPECT_FLOAT_EQ(style_combo->bounds.min.x, type_combo->bounds.min.x);
    EXPECT_FLOAT_EQ(std::min(style_label->bounds.min.y, style_combo->bounds.min.y) -
                        std::max(type_label->bounds.max.y, type_combo->bounds.max.y),
                    8.0f);
  }
  // The web address as it starts disables OK.
  EXPECT_TRUE(node("Type the web address.").has_value());
  w_.click(node("Go to a page view")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->parts().links().draft && !w_.app->parts().links().draft->web; }));
  w_.app->parts().links().draft->page_number = 2;
  press_button("OK");
  ASSERT_TRUE(w_.frames_until([&] { return doc().links().size() == 1; })) << toast();
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Add link"));
  const auto& link = doc().links().front();
  EXPECT_EQ(link.page, 0u);
  EXPECT_NEAR(link.left, 300, 2);
  EXPECT_NEAR(link.top, 300, 2);
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return !doc().is_modified(); }));
  const std::string json = run("qpdf --json '" + file_.string() + "' 2>/dev/null");
  EXPECT_NE(json.find("\"/Subtype\": \"/Link\""), std::string::npos);
  EXPECT_TRUE(json.find("\"/Dest\"") != std::string::npos || json.find("\"/GoTo\"") != std::string::npos) << json;

  EXPECT_TRUE(w_.app->execute("edit.remove_links"));
  EXPECT_EQ(toast(), "Removed 1 link");
  EXPECT_TRUE(doc().links().empty());
}

TEST_F(RedactWindow, HiddenInformationIsListedAndRemovedAndSanitizingIsOneStep) {
  ASSERT_TRUE(add_link({72, 72, 144, 96}));
  ASSERT_TRUE(w_.app->execute("protect.remove_hidden"));
  ASSERT_EQ(w_.app->parts().redaction().hidden_choices.size(), 10u);
  for (const auto& row : w_.app->parts().redaction().hidden_choices) EXPECT_EQ(row.ticked, row.count > 0);
  const auto& links = w_.app->parts().redaction().hidden_choices[8];
  EXPECT_EQ(links.kind, quarn_redact::sanitize::Hidden::LinksActionsScripts);
  EXPECT_EQ(links.count, 1u);
  ASSERT_TRUE(w_.frames_until([&] { return node("Remove hidden information").has_value(); }));
  EXPECT_TRUE(node("None found").has_value());
  std::uint64_t total = 0;
  for (const auto& row : w_.app->parts().redaction().hidden_choices) total += row.ticked ? row.count : 0;
  press_button("Remove");
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }));
  EXPECT_EQ(toast(), total == 1 ? std::string("Removed 1 hidden item. Save to remove them from the file.")
                                : "Removed " + std::to_string(total) + " hidden items. Save to remove them from the file.");
  EXPECT_TRUE(doc().links().empty());

  ASSERT_TRUE(w_.app->execute("redact.sanitize"));
  press_button("Sanitize");
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->dialog_state.dialog; }));
  EXPECT_EQ(toast(), "Document sanitized. Save to finish: saving rewrites the whole file.");
  EXPECT_EQ(doc().undo_label(), std::optional<std::string>("Sanitize document"));
}

TEST_F(RedactWindow, ThePaletteGroupsCustomStampsArmsOneAndDeletesFromItsMenu) {
  auto& stamps = w_.app->prefs.custom_stamps;
  stamps = {{"b", "First", "f.png", 0, stamp_bytes({0})}, {"a", "Second", "s.png", 0, stamp_bytes({0})}, {"b", "Third", "t.png", 0, stamp_bytes({0})}};
  ASSERT_TRUE(w_.frames_until([&] { return node("Add a stamp").has_value(); }));
  w_.click(node("Add a stamp")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return node("Create custom stamp\u2026").has_value(); }));
  // Categories in byte order, each with its stamps in list order.
  const float a = node("a")->bounds.min.y, b = node("b")->bounds.min.y;
  EXPECT_LT(a, b);
  EXPECT_LT(node("Second")->bounds.min.y, b);
  EXPECT_LT(node("First")->bounds.min.y, node("Third")->bounds.min.y);
  // The custom section lies below the standard stamps: scroll it into view.
  const tk::Vec2 palette{node("Third")->bounds.center().x, 500};
  for (int i = 0; i < 40 && node("Create custom stamp\u2026")->bounds.max.y > kWindow[1] - 40; ++i) w_.wheel(palette, -3);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "redact_stamp_palette.png"));
  w_.click(node("Third")->bounds.center());
  EXPECT_EQ(w_.app->tools.quick_tool, quarn_desktop::state::QuickTool(quarn_desktop::state::tool::CustomStamp{2}));

  const tk::Vec2 first = node("First")->bounds.center();
  w_.frame_with({tk::event::PointerMoved{first}});
  w_.frame_with({tk::event::PointerButton{first, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{first, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return node("Delete stamp", tk::Role::MenuItem).has_value(); }));
  w_.click(node("Delete stamp", tk::Role::MenuItem)->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return stamps.size() == 2; }));
  EXPECT_EQ(stamps[0].name, "Second");
  // Any deletion disarms, so no tool points past the list.
  EXPECT_EQ(w_.app->tools.quick_tool, quarn_desktop::state::QuickTool(quarn_desktop::state::tool::Select{}));
}

// A save dialog that answers one path at once.
struct AnsweringDialogs : quarn_desktop::platform::pickers::NativeDialogs {
  fs::path answer;
  quarn_desktop::platform::pickers::Shown show(
      const quarn_desktop::platform::pickers::Ask& ask) override {
    if (ask.dialog.file_name != std::optional<std::string>("measurements.csv")) return std::unexpected(quarn_desktop::platform::pickers::NotShown("unexpected name"));
    return quarn_desktop::platform::pickers::Paths{answer};
  }
};

TEST_F(RedactWindow, MeasurementsExportAsCsvToThePathPicked) {
  if (!ws::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  auto dialogs = std::make_shared<AnsweringDialogs>();
  dialogs->answer = dir_ / "out.csv";
  w_.app->pickers.dialogs = dialogs;
  ASSERT_TRUE(w_.app->execute("measure.export"));
  ASSERT_TRUE(w_.frames_until([&] { return fs::exists(dialogs->answer); })) << toast();
  EXPECT_TRUE(w_.frames_until([&] { return toast() == "Saved measurements."; })) << toast();
  const std::string rows =
      run("python3 -c 'import csv,sys; print(list(csv.reader(open(sys.argv[1], newline=\"\"))))' '" +
          dialogs->answer.string() + "'");
  EXPECT_EQ(rows, "[['Page', 'Index', 'Type', 'Value', 'Unit', 'Label', 'Author', 'Scale']]\n");
}

TEST_F(RedactWindow, MeasurementsExportThatCannotBeWrittenShowsTheErrorAlone) {
  auto dialogs = std::make_shared<AnsweringDialogs>();
  dialogs->answer = dir_ / "no such folder" / "out.csv";
  w_.app->pickers.dialogs = dialogs;
  const auto expected = quarn_platform::files::write_atomic(dialogs->answer, std::span<const std::uint8_t>{});
  ASSERT_FALSE(expected);
  ASSERT_TRUE(w_.app->execute("measure.export"));
  EXPECT_TRUE(w_.frames_until([&] { return toast() == expected.error().message(); })) << toast();
  EXPECT_FALSE(fs::exists(dialogs->answer));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
