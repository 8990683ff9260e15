// What applying an edit says it changed: the step's label, where the pages
// went, the comments that went and came, the fields that changed and the
// pages to draw again, for each kind of edit on a small document.

#include <gtest/gtest.h>

#include <string>

#include "helpers.hpp"
#include "quarn_engine/change_report.hpp"
#include "quarn_engine/session.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using session::ChangeReport;
using session::PageComments;
using session::PageMap;

namespace {

// Writes an indirect reference to object n with generation 0, for example "5 0 R".
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// Three pages. Page 1 holds a sticky note with its pop-up, a reply to the
// note and a square written straight into the list; page 2 the widget of
// the text field "name", page 3 that of "other".
SharedBytes reviewed_form() {
  // The numbers are reserved before any object is written because the note and its pop-up refer to
  // each other, and the pages refer to all of them. The order of the first page's list fixes the
  // places the tests use: note 0, pop-up 1, reply 2, square 3.
  quarn_testkit::PdfBuilder b;
  auto note = b.reserve(), popup = b.reserve(), reply = b.reserve(), name = b.reserve(), other = b.reserve();
  b.add_page("", 612, 792,
             "/Annots [" + ref(note) + " " + ref(popup) + " " + ref(reply) +
                 " << /Type /Annot /Subtype /Square /Rect [300 300 400 400] /C [1 0 0] >>]");
  b.add_page("", 612, 792, "/Annots [" + ref(name) + "]");
  b.add_page("", 612, 792, "/Annots [" + ref(other) + "]");
  b.set(note, "<< /Type /Annot /Subtype /Text /Rect [72 700 92 720] /Contents (Look) /NM (n1) /Popup " + ref(popup) +
                  " >>");
  b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [100 600 300 700] /Parent " + ref(note) + " >>");
  b.set(reply, "<< /Type /Annot /Subtype /Text /Rect [72 700 92 720] /Contents (Seen) /NM (r1) /IRT " + ref(note) +
                   " >>");
  // Field and widget are one merged dictionary, so the object listed on the page is also the one
  // listed in the form's /Fields.
  b.set(name, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 200 720] >>");
  b.set(other, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (other) /Rect [72 700 200 720] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(name) + " " + ref(other) + "] >>");
  return shared(b.build());
}

// The page counts from 0. The shape is a plain note and no pop-up is asked for; the one the tests
// expect is added by the edit itself.
edit::Edit sticky_note(std::size_t page) {
  quarn_annot::types::NewAnnotation a;
  a.page = page;
  a.shape = {quarn_annot::types::Shape::Note{}};
  a.contents = "New";
  return edit::AddComment{a};
}

using Pages = std::vector<std::size_t>;

// What a report should hold after one edit of the three-page form. The cases fill it by position,
// so the order of the members matters. The defaults describe an edit that leaves the pages where
// they are and touches no comment or field.
struct Expected {
  std::string label;
  history::Scope scope;
  std::size_t pages_after = 3;
  // Indexed by the old page, giving the new one or nothing for a deleted page: deleting the middle
  // of three pages gives {0, nullopt, 1}. Unset when no page changed its place.
  std::optional<PageMap> page_map;
  std::vector<PageComments> comments;
  std::vector<std::string> fields;
  std::optional<Pages> redraw;
};

}  // namespace
}  // namespace QUARN_TEST_FILE

namespace quarn_engine::session {
// What a failed comparison shows of a page's comments.
void PrintTo(const PageComments& c, std::ostream* os) {
  *os << "page " << c.page << " removed [";
  // GoogleTest finds PrintTo through the namespace of its argument, so it has to stand here and
  // not among the test's own helpers.
  for (auto i : c.removed) *os << ' ' << i;
  *os << " ] added [";
  for (auto i : c.added) *os << ' ' << i;
  *os << " ]" << (c.followed ? "" : " unfollowed");
}
}  // namespace quarn_engine::session

namespace QUARN_TEST_FILE {

TEST(ChangeReport, EachKindOfEditSaysWhatItChanged) {
  using history::Scope;
  using std::nullopt;
  // A target is the page and then the place in that page's list of annotations; the square comes
  // after the note, its pop-up and the reply.
  const edit::Target note{0, 0}, square{0, 3};
  struct Case {
    const char* name;
    edit::Edit edit;
    Expected expected;
  };
  // Places in removed count in the list before the edit, those in added in the list after it. Page
  // 3 already holds a widget at place 0, so a new note and its pop-up arrive at {1, 2}. Deleting a
  // page reports the field whose widget was on it, but not the field whose page merely moved up.
  // The cases of scope Whole or Info name no pages to redraw.
  const Case cases[] = {
      {"information", set_info("Title", "Plan"), {"Change Title", Scope::Info}},
      {"delete a page",
       edit::DeletePages{{1}},
       {"Delete page", Scope::Whole, 2, PageMap{0, nullopt, 1}, {}, {"name"}}},
      {"reverse the pages", edit::ReversePages{{0, 1, 2}}, {"Reverse pages", Scope::Whole, 3, PageMap{2, 1, 0}}},
      {"insert a blank page",
       edit::InsertBlankPage{1, 612, 792},
       {"Insert blank page", Scope::Whole, 4, PageMap{0, 2, 3}}},
      {"rotate keeps every place", edit::RotatePages{{0}, 90}, {"Rotate page", Scope::Whole}},
      // The note goes with its pop-up and its reply; the square moves up.
      {"delete a comment",
       edit::DeleteComment{note},
       {"Delete comment", Scope::Comments, 3, nullopt, {{0, {0, 1, 2}, {}, true}}, {}, Pages{0}}},
      {"delete a comment written into the list",
       edit::DeleteComments{{square}},
       {"Delete comment", Scope::Comments, 3, nullopt, {{0, {3}, {}, true}}, {}, Pages{0}}},
      // A note comes with its pop-up.
      {"add a comment",
       sticky_note(2),
       {"Add sticky note", Scope::Comments, 3, nullopt, {{2, {}, {1, 2}, true}}, {}, Pages{2}}},
      {"edit a comment in place",
       edit::EditComment{"Changed", square},
       {"Edit comment", Scope::Comments, 3, nullopt, {}, {}, Pages{0}}},
      {"fill a field",
       edit::FillField{"name", quarn_forms::FieldValue::text("Ann")},
       {"Fill in name", Scope::FieldValues, 3, nullopt, {}, {"name"}, Pages{1}}},
      // Pages moved after a comment edit leave its places unfollowed.
      {"a batch that deletes a comment and then a page",
       edit::Batch{"Tidy", {edit::DeleteComment{note}, edit::DeletePages{{2}}}},
       {"Tidy", Scope::Whole, 2, PageMap{0, 1, nullopt}, {{0, {0, 1, 2}, {}, false}}, {"other"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new session and document, so no edit sees the result of an earlier one and
    // pages_before is 3 throughout.
    session::Session s;
    auto id = s.open("a.pdf", std::nullopt, reviewed_form()).value();
    // The table is const, so the session is given a clone and not the table's own edit.
    auto report = s.apply(id, c.edit.clone());
    ASSERT_TRUE(report) << report.error().message();
    const Expected& e = c.expected;
    EXPECT_EQ(report->label.text, e.label);
    EXPECT_EQ(report->scope, e.scope);
    EXPECT_TRUE(report->changed);
    EXPECT_EQ(report->pages_before, 3u);
    EXPECT_EQ(report->pages_after, e.pages_after);
    EXPECT_EQ(report->page_map, e.page_map);
    EXPECT_EQ(report->comments, e.comments);
    EXPECT_EQ(report->fields.names, e.fields);
    EXPECT_EQ(report->redraw, e.redraw);
    // Compares the document itself with the expected count, so a report that is right about an
    // edit that was not carried out still fails.
    EXPECT_EQ(s.get(id)->info().pages.size(), e.pages_after);
  }
}

TEST(ChangeReport, AnEditWithNothingToDoSaysSoAndAReportCarriesTheNotices) {
  session::Session s;
  auto id = s.open("a.pdf", std::nullopt, reviewed_form()).value();
  // The form has no fill-and-sign content to flatten. That counts as success, not as an error, but
  // changed is false and no undo step is left behind.
  auto nothing = s.apply(id, edit::FlattenFillSign{});
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->changed);
  EXPECT_EQ(s.get(id)->undo_steps(), 0u);

  auto filled = s.apply(id, edit::FillField{"name", quarn_forms::FieldValue::text("Zoë →")});
  ASSERT_TRUE(filled);
  // Only requires that the report and the session agree on the notices, whatever they are; it does
  // not demand that there is one.
  EXPECT_EQ(filled->notices, s.get(id)->notices());
}

TEST(ChangeReport, FieldChangesNameThePagesOfChangedFieldsOnly) {
  using quarn_forms::Field;
  // Builds a field with one widget for each page listed, so a page given twice makes two widgets
  // there. Without a value the field still holds one empty string, which keeps two default fields
  // equal.
  auto field = [](std::string name, std::vector<std::size_t> pages, std::string value = "",
                  std::vector<std::pair<std::string, std::string>> options = {}) {
    Field f;
    f.name = std::move(name);
    f.values = {std::move(value)};
    f.options = std::move(options);
    for (auto p : pages) {
      quarn_forms::Widget w;
      w.page = p;
      f.widgets.push_back(w);
    }
    return f;
  };
  using Names = std::vector<std::pair<std::string, std::size_t>>;
  using Strings = std::vector<std::string>;
  // The expected changes are the names of the changed fields, the pages to look at, and pairs of a
  // name and a page. In these cases the pairs appear for new choices and new fields, and stay
  // empty for a new value, a moved widget or a removal.
  struct Case {
    const char* name;
    std::vector<Field> before, after;
    session::FieldChanges expected;
  };
  // A moved widget counts on both its old and its new page, {1, 3}. The new field has widgets on
  // 5, 5 and 6, yet each page is reported once, as {5, 6}. A removed field gives the pages it used
  // to be on.
  const Case cases[] = {
      {"unchanged", {field("a", {0})}, {field("a", {0})}, {}},
      {"value", {field("a", {0}), field("b", {4})}, {field("a", {0}, "x"), field("b", {4})}, {Strings{"a"}, {0}, {}}},
      {"moved widget", {field("a", {1})}, {field("a", {3})}, {Strings{"a"}, {1, 3}, {}}},
      {"choices", {field("a", {2})}, {field("a", {2}, "", {{"e", "E"}})}, {Strings{"a"}, {2}, Names{{"a", 2}}}},
      {"new field",
       {field("a", {0})},
       {field("a", {0}), field("n", {5, 5, 6})},
       {Strings{"n"}, {5, 6}, Names{{"n", 5}, {"n", 6}}}},
      {"removed", {field("a", {0}), field("b", {2})}, {field("a", {0})}, {Strings{"b"}, {2}, {}}},
      {"all removed", {field("a", {0}), field("b", {2})}, {}, {Strings{"a", "b"}, {0, 2}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(session::field_changes(c.before, c.after), c.expected) << c.name;
}

// An edit has a single page when its target names one. Moving pages gives none even with one page
// in the list, and neither does deleting comments on pages 2 and 4.
TEST(ChangeReport, TheOnePageOfAnEditAndTheFormKinds) {
  EXPECT_EQ(session::single_page(edit::MoveComment{{3, 1}, {}}), 3u);
  EXPECT_EQ(session::single_page(edit::MoveObjects{{}, 5, {}}), 5u);
  EXPECT_EQ(session::single_page(edit::MovePages{{0}, 1}), std::nullopt);
  EXPECT_EQ(session::single_page(edit::DeleteComments{{{2, 0}, {4, 1}}}), std::nullopt);
  EXPECT_TRUE(session::form_kind(edit::FillField{"a", {}}));
  EXPECT_FALSE(session::form_kind(edit::AddComment{}));
}

}  // namespace QUARN_TEST_FILE
