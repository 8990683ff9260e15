// The Duplicate Field dialog in the real window: opened from the field menu
// of the Prepare Form tool, driven through its radio buttons and page
// fields as the accessibility tree places them, and checked in the
// document's fields and its undo step.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/dialogs/duplicate_field.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;
namespace edit = quarn_engine::edit;

namespace {

constexpr std::string_view kTitle = "Duplicate Field";

// Each test gets its own temporary folder and a running app showing a four-page PDF with a single
// text field on the first page. Expected page sets therefore always contain index 0, the page of
// the original widget.
class DuplicateFieldWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-duplicate");
    ASSERT_FALSE(dir_.empty());
    const fs::path file = dir_ / "Four.pdf";
    quarn_testkit::PdfBuilder b;
    for (int i = 0; i < 4; ++i) b.add_page("0 0 1 rg 0 0 10 10 re f");
    const auto bytes = b.build();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    w_ = ws::open_app(dir_, {file.string()}, {}, std::array<int, 2>{1200, 900});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    // The field is placed down from the page's top edge: from 170 to 200 units below it, 160 wide
    // and 30 high.
    const double top = doc().info().pages.at(0).bbox[3];
    ASSERT_TRUE(w_.app->docs.session.apply(
        view().doc, edit::Edit(edit::AddField{std::nullopt, {quarn_forms::author::NewField::Text{}}, 0,
                                              edit::Rect(100, top - 200, 260, top - 170)})));
    // The name is read back from the document rather than assumed, since the edit passes none. The
    // later lookups and the dialog's prompt depend on it.
    ASSERT_EQ(fields().size(), 1u);
    name_ = fields()[0].name;
    ASSERT_TRUE(w_.app->execute("form.prepare"));
    w_.frame();
  }
  // This also runs when SetUp stopped early, hence the checks on the app and the folder. The app
  // is shut down and the window dropped before the folder holding its open file is removed.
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
  // The pages the field's widgets are on.
  std::multiset<std::size_t> pages_of_field() {
    // A multiset keeps two widgets on the same page apart, so a second copy on page 0 would show
    // as {0, 0}. A widget without a page counts as 99, which no expected set contains.
    std::multiset<std::size_t> out;
    for (const auto& f : fields())
      if (f.name == name_)
        for (const auto& w : f.widgets) out.insert(w.page.value_or(99));
    return out;
  }
  tk::Vec2 field_centre() {
    const auto* w = quarn_desktop::tools::prepare::find_widget(fields(), {name_, 0});
    EXPECT_TRUE(w);
    if (!w) return {};
    const auto& shown = view().pages_on_screen.at(0);
    const auto& page = doc().info().pages.at(0);
    return quarn_desktop::canvas::xform::PageXform::of(shown.rect, page, shown.rotation)
        .user_to_screen(page, (w->rect[0] + w->rect[2]) / 2, (w->rect[1] + w->rect[3]) / 2);
  }
  // With several matches the last one wins, and nodes without a positive area are skipped. The
  // pointer leads into the access tree's own list, so callers read what they need before running
  // more frames.
  const tk::AccessNode* node(const std::function<bool(const tk::AccessNode&)>& pick) {
    const tk::AccessNode* found = nullptr;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (pick(n) && n.bounds.is_positive()) found = &n;
    return found;
  }
  const tk::AccessNode* labelled(tk::Role role, std::string_view label) {
    return node([&](const tk::AccessNode& n) { return n.role == role && n.label == label; });
  }
  // The page field that the node labelled `label` names.
  const tk::AccessNode* page_field(tk::Role role, std::string_view label) {
    // A text input carries no label text of its own to search by here, so the labelling node is
    // found first and its id is then matched against `labelled_by`. "From" is a radio button and
    // "to" a plain label, which is why the role is a parameter.
    const tk::AccessNode* l = labelled(role, label);
    if (!l) return nullptr;
    const tk::Id id = l->id;
    return node([&](const tk::AccessNode& n) { return n.role == tk::Role::TextInput && n.labelled_by == id; });
  }
  bool shown() { return labelled(tk::Role::Window, kTitle) != nullptr; }
  std::string dump() {
    std::string out;
    for (const auto& n : w_.window->ctx().access().nodes())
      out += std::to_string(static_cast<int>(n.role)) + " '" + n.label + "' " + n.value + (n.enabled ? "" : " (off)") + "\n";
    return out;
  }
  void click_node(const tk::AccessNode* n) {
    ASSERT_TRUE(n) << dump();
    w_.click(n->bounds.center());
  }
  // The field menu of the selected field, then its "Duplicate…".
  void open_from_field_menu() {
    // When a test opens the dialog a second time, the field is still selected and goes straight to
    // the secondary click.
    const tk::Vec2 at = field_centre();
    // A second click on the selected field would read as a double click.
    if (!view().prepare.primary) w_.click(at);
    ASSERT_EQ(view().prepare.primary, (quarn_desktop::tools::prepare::FieldWidget{name_, 0}));
    // Move, press and release each get a frame of their own, and the menu is then polled for, as
    // it need not be there in the next frame.
    w_.frame_with({tk::event::PointerMoved{at}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
    w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
    ASSERT_TRUE(w_.frames_until([&] { return labelled(tk::Role::MenuItem, "Duplicate…") != nullptr; }, 100)) << dump();
    const tk::AccessNode* entry = labelled(tk::Role::MenuItem, "Duplicate…");
    EXPECT_TRUE(entry->enabled);
    click_node(entry);
    ASSERT_TRUE(w_.frames_until([&] { return shown(); }, 100)) << dump();
  }
  // Clicks a page field and types into it; `enter` takes the number.
  void type_into(const tk::AccessNode* field, const std::string& text, bool enter) {
    click_node(field);
    w_.frame();
    // Selecting everything first makes the new text replace the old. Otherwise typing 2 into a
    // field showing 4 would add a digit instead.
    w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
    w_.frame_with({tk::event::Text{text}});
    if (enter) w_.press_key(tk::Key::Enter);
  }
  quarn_desktop::dialogs::DuplicateField& part() { return w_.app->parts().duplicate_field(); }

  fs::path dir_;
  ws::AppWindow w_;
  std::string name_;
};

}  // namespace

TEST_F(DuplicateFieldWindow, AReversedRangeBecomesOnePageAndOkDuplicatesOntoIt) {
  open_from_field_menu();
  const tk::AccessNode* prompt = labelled(tk::Role::Label, "Duplicate \"" + name_ + "\" onto:");
  EXPECT_TRUE(prompt) << dump();
  // The request starts at every page, the range 1 to the page count.
  ASSERT_TRUE(part().request);
  EXPECT_TRUE(part().request->all_pages);
  EXPECT_EQ(part().request->first, 1u);
  EXPECT_EQ(part().request->last, 4u);
  EXPECT_TRUE(labelled(tk::Role::Label, "of 4")) << dump();

  click_node(labelled(tk::Role::RadioButton, "From"));
  // The page fields are disabled while all pages are chosen, so the switch has to reach the
  // request before anything is typed.
  ASSERT_TRUE(w_.frames_until([&] { return !part().request->all_pages; }, 30));
  type_into(page_field(tk::Role::RadioButton, "From"), "3", true);
  ASSERT_TRUE(w_.frames_until([&] { return part().request->first == 3; }, 30)) << dump();
  // While the last page is typed into, 2 stays below the first page.
  type_into(page_field(tk::Role::Label, "to"), "2", false);
  w_.frame();
  EXPECT_EQ(part().request->first, 3u);
  w_.press_key(tk::Key::Enter);
  // Once typing stops it is raised to the first page.
  ASSERT_TRUE(w_.frames_until([&] { return part().request->last == 3; }, 30)) << dump();

  click_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return !shown(); }, 60));
  ASSERT_TRUE(w_.frames_until([&] { return pages_of_field().size() == 2; }, 100)) << w_.app->docs.notices.toast.has_value();
  // The request counts pages from 1 and the widgets from 0. The range 3 to 3 adds index 2 to the
  // original's 0.
  EXPECT_EQ(pages_of_field(), (std::multiset<std::size_t>{0, 2}));
  // SetUp's own edit is in the history too, so the label shows that the duplication became the
  // latest undo step.
  EXPECT_EQ(doc().undo_label().value_or(""), "Duplicate field");
  // The request ends with the dialog.
  EXPECT_FALSE(part().request);
}

// Here no Enter ends the typing, so OK itself has to take the pending 2 and raise it to 3. Were
// the old last page 4 still used, the range 3 to 4 would give {0, 2, 3} and the wait for two
// widgets would fail.
TEST_F(DuplicateFieldWindow, ALastPageTypedBelowTheFirstCountsWhenOkIsClickedAtOnce) {
  open_from_field_menu();
  click_node(labelled(tk::Role::RadioButton, "From"));
  ASSERT_TRUE(w_.frames_until([&] { return !part().request->all_pages; }, 30));
  type_into(page_field(tk::Role::RadioButton, "From"), "3", true);
  ASSERT_TRUE(w_.frames_until([&] { return part().request->first == 3; }, 30)) << dump();
  type_into(page_field(tk::Role::Label, "to"), "2", false);
  // Press and release in one frame: OK acts before the field hears that
  // the focus went.
  const tk::AccessNode* ok = labelled(tk::Role::Button, "OK");
  ASSERT_TRUE(ok) << dump();
  w_.tap(ok->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return !shown(); }, 60));
  ASSERT_TRUE(w_.frames_until([&] { return pages_of_field().size() == 2; }, 100));
  EXPECT_EQ(pages_of_field(), (std::multiset<std::size_t>{0, 2}));
}

TEST_F(DuplicateFieldWindow, AllPagesIgnoresTheRangeAndCancelChangesNothing) {
  // Cancel: no edit.
  open_from_field_menu();
  click_node(labelled(tk::Role::Button, "Cancel"));
  ASSERT_TRUE(w_.frames_until([&] { return !shown(); }, 60));
  // One more frame after the dialog has gone gives a late edit the chance to show up.
  w_.frame();
  EXPECT_EQ(pages_of_field(), (std::multiset<std::size_t>{0}));
  EXPECT_FALSE(part().request);

  // "All pages": the page fields are disabled and their values unused.
  open_from_field_menu();
  // The range is set directly in the request because the disabled fields can't be typed into. If 2
  // to 3 were used, the result would be {0, 1, 2}. The expected set also shows that page 0, which
  // already has the widget, gets no second one.
  part().request->first = 2;
  part().request->last = 3;
  w_.frame();
  for (const auto& [role, label] : {std::pair{tk::Role::RadioButton, "From"}, std::pair{tk::Role::Label, "to"}}) {
    const tk::AccessNode* field = page_field(role, label);
    ASSERT_TRUE(field) << label << "\n" << dump();
    EXPECT_FALSE(field->enabled) << label;
  }
  click_node(labelled(tk::Role::Button, "OK"));
  ASSERT_TRUE(w_.frames_until([&] { return pages_of_field().size() == 4; }, 100));
  EXPECT_EQ(pages_of_field(), (std::multiset<std::size_t>{0, 1, 2, 3}));
}

// Setting the dialog state directly bypasses the field menu, so no request has been made. A single
// frame is run instead of polling, because the dialog must be gone by the end of that very frame,
// with the document's field unchanged.
TEST_F(DuplicateFieldWindow, WithoutARequestTheDialogClosesInTheFrameItOpens) {
  w_.app->dialog_state.dialog = quarn_desktop::state::Dialog::of(quarn_desktop::state::DialogKind::DuplicateField);
  w_.frame();
  EXPECT_FALSE(w_.app->dialog_state.dialog.has_value());
  EXPECT_EQ(pages_of_field(), (std::multiset<std::size_t>{0}));
}

}  // namespace QUARN_TEST_FILE
