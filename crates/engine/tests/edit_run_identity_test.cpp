/*
 * Checks that comment edits find their target by its identity and not just by its place in the
 * page's list. The tests open a small PDF built in memory, take targets from the session's
 * annotation records, apply edits and compare the comments' contents in page order. Targets taken
 * before an edit are used again after it, which shows that moved comments are still found and that
 * gone or changed ones are refused. The last test follows one property change through saving and
 * undo.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/edit.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using quarn_annot::types::NoteIcon;
using session::Session;

namespace {

// One page with comments "1" to "4" and a reply "r" to comment 1, in that
// order; comment 3 is written straight into /Annots, the others are objects.
SharedBytes four_comments() {
  quarn_testkit::PdfBuilder b;
  auto square = [](int n) {
    // Squares stand side by side: number 3 gets /Rect [300 100 350 150].
    const std::string x0 = std::to_string(100 * n), x1 = std::to_string(100 * n + 50);
    return "<< /Type /Annot /Subtype /Square /Rect [" + x0 + " 100 " + x1 + " 150] /C [1 0 0] /Contents (" +
           std::to_string(n) + ") >>";
  };
  const int one = b.add(square(1));
  const int two = b.add(square(2));
  const int four = b.add(square(4));
  const int reply = b.add("<< /Type /Annot /Subtype /Text /Rect [100 300 120 320] /Contents (r) /IRT " +
                          std::to_string(one) + " 0 R >>");
  // square(3) puts the dictionary itself into the array, so comment 3 has no object number that
  // could identify it.
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(one) + " 0 R " + std::to_string(two) + " 0 R " + square(3) + " " +
                 std::to_string(four) + " 0 R " + std::to_string(reply) + " 0 R]");
  return shared(b.build());
}

// A sticky note drawn as the default icon.
SharedBytes one_note() {
  quarn_testkit::PdfBuilder b;
  // The icon name is written out even for the default, so the last test can look for this exact
  // text after undoing.
  const int note = b.add("<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /Name /Comment /Contents (n) >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(note) + " 0 R]");
  return shared(b.build());
}

// The comments' contents in page order.
std::vector<std::string> contents(const Session& s, session::DocId id) {
  auto records = s.get(id)->info().annotations;
  // Sorted here so that the result does not depend on the order in which the records are listed.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  std::vector<std::string> out;
  for (const auto& a : records) out.push_back(a.contents.value_or("?"));
  return out;
}

// The targets, with identities, of the comments whose contents are given.
std::vector<edit::Target> named(const Session& s, session::DocId id, const std::vector<std::string>& which) {
  std::vector<edit::Target> out;
  // Targets come out in the order of the names, and a repeated name gives a repeated target: {"3",
  // "1", "3"} makes three.
  for (const auto& text : which)
    for (const auto& a : s.get(id)->info().annotations)
      if (a.contents == text) out.push_back(edit::target_of(a));
  // Fails when a name matches no comment or when two comments share the same contents.
  EXPECT_EQ(out.size(), which.size());
  return out;
}

TEST(DeleteCommentsByIdentity, TheOrderGivenDoesNotMatter) {
  const auto base = four_comments();
  // Covers both directions, a target named twice, and a reply named before or after the comment
  // that takes it along. Deleting by stored places one at a time would go wrong: once comment 1 at
  // place 0 is gone, place 2 holds comment 4 instead of 3.
  const std::vector<std::vector<std::string>> orders = {
      {"1", "3"}, {"3", "1"}, {"3", "1", "3"}, {"r", "1", "3"}, {"1", "r", "3"}, {"3", "r", "1"}};
  for (const auto& order : orders) {
    std::string trace;
    for (const auto& o : order) trace += o + " ";
    SCOPED_TRACE(trace);
    Session s;
    auto id = s.open("c.pdf", std::nullopt, base).value();
    ASSERT_EQ(contents(s, id), (std::vector<std::string>{"1", "2", "3", "4", "r"}));
    edit::Edit e = edit::DeleteComments{named(s, id, order)};
    // Read before the edit is moved into apply.
    EXPECT_EQ(e.label().text, "Delete comments");
    auto r = s.apply(id, std::move(e));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(contents(s, id), (std::vector<std::string>{"2", "4"})) << "the reply goes with its comment";
    // However many comments are named, deleting them is one step, so the single undo below
    // restores all five.
    EXPECT_EQ(s.get(id)->undo_steps(), 1u);
    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(contents(s, id), (std::vector<std::string>{"1", "2", "3", "4", "r"}));
  }
}

TEST(DeleteCommentsByIdentity, AMovedCommentIsFoundAndAGoneOneRefused) {
  const auto base = four_comments();
  Session s;
  auto id = s.open("c.pdf", std::nullopt, base).value();
  // Taken before any edit and kept on purpose: these targets still carry the places 0 to 3 while
  // the list changes under them.
  const auto old = named(s, id, {"1", "2", "3", "4"});
  // Comment 2 goes by its place: 3 and 4 move up, 1 stays.
  ASSERT_TRUE(s.apply(id, edit::DeleteComment{{0, 1}}));
  ASSERT_EQ(contents(s, id), (std::vector<std::string>{"1", "3", "4", "r"}));

  // Comment 4's old place (3) now holds the reply; its identity still finds it.
  ASSERT_TRUE(s.apply(id, edit::DeleteComments{{old[3]}}));
  EXPECT_EQ(contents(s, id), (std::vector<std::string>{"1", "3", "r"}));
  // Comment 3, written into the list, is found by its fingerprint at its new place.
  ASSERT_TRUE(s.apply(id, edit::EditComment{"3b", old[2]}));
  EXPECT_EQ(contents(s, id), (std::vector<std::string>{"1", "3b", "r"}));

  // Gone or changed since they were named: refused, whole, changing nothing.
  struct Case {
    const char* name;
    edit::Edit edit;
    const char* message;
  };
  // In the first two cases old[0] is still valid, so a refusal that came after deleting comment 1
  // would show in the bytes. The messages count from one by the old place: old[3] at place 3 is
  // "comment 4".
  const Case cases[] = {
      {"a deleted comment", edit::DeleteComments{{old[0], old[1]}},
       "comment 2 on page 1 is no longer there: the page's comments changed after it was chosen"},
      {"a changed direct comment", edit::DeleteComments{{old[0], old[2]}},
       "comment 3 on page 1 is no longer there: the page's comments changed after it was chosen"},
      {"erasing a deleted drawing", edit::EraseInk{{{150, 150}}, old[3], 5},
       "comment 4 on page 1 is no longer there: the page's comments changed after it was chosen"},
  };
  const auto before = s.get(id)->current_bytes();
  const auto steps = s.get(id)->undo_steps();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = s.apply(id, c.edit);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
    EXPECT_EQ(s.get(id)->undo_steps(), steps);
  }
}

TEST(SetNoteIcon, IsOneStepThatSavesAndUndoes) {
  Session s;
  auto id = s.open("n.pdf", std::nullopt, one_note()).value();
  const edit::Target note = edit::target_of(s.get(id)->info().annotations.at(0));
  edit::Edit e = edit::SetNoteIcon{note, NoteIcon::Key};
  EXPECT_EQ(e.label().text, "Change comment properties");
  auto r = s.apply(id, std::move(e));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(s.get(id)->undo_steps(), 1u);

  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().message();
  // qpdf gives an independent reading of the saved file; without it the rest of the test still
  // runs.
  if (installed("qpdf")) {
    ScratchFolder tmp("quarn_note_icon_");
    const auto path = tmp.write("icon.pdf", *saved);
    // Error output is folded in, so a failing check prints what qpdf complained about.
    const auto json = shell_output("qpdf --json '" + path.string() + "' 2>&1");
    EXPECT_NE(json.find("\"/Name\": \"/Key\""), std::string::npos) << json;
    EXPECT_EQ(json.find("\"/Name\": \"/Comment\""), std::string::npos) << json;
    const auto check = shell_output("qpdf --check '" + path.string() + "' 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  }

  ASSERT_TRUE(s.undo(id));
  const auto again = s.save_bytes(id);
  ASSERT_TRUE(again);
  const std::string text((*again)->begin(), (*again)->end());
  EXPECT_NE(text.find("/Name /Comment"), std::string::npos);
  // Matches any name beginning with /Key, so a longer one such as /Keywords in the saved file
  // would fail this too.
  EXPECT_EQ(text.find("/Key"), std::string::npos);

  // Place 3 does not exist on a page with one note. Page and place count from zero in the target
  // but from one in the message.
  auto refused = s.apply(id, edit::SetNoteIcon{{0, 3}, NoteIcon::Star});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "there is no comment 4 on page 1");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
