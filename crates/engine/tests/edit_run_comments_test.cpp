/*
 * Applies each kind of comment edit to a page with five known annotations and reads the result
 * back from the annotation dictionaries. The annotations are addressed by page and position, so
 * the order in commented(), the targets and the indexes in the checks have to agree. Edits that
 * add an annotation put it at the end of the list, from index 5 on. The first test checks each
 * change and its undo, the second checks that refusals change nothing, and the last saves several
 * changes together and has qpdf read the file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_engine/edit/run.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_annot::types::BorderShape;
using quarn_annot::types::LineEnding;
using quarn_annot::types::ReviewState;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using session::Session;

namespace {

// One page with a rectangle, a drawing, a line, a text box and a locked
// rectangle, in that order.
SharedBytes commented() {
  quarn_testkit::PdfBuilder b;
  // The first body is the target of most cases, with a red outline, a blue fill and a text for the
  // edits to change. The flags 132 on the last one are 128 (locked) plus 4 (print).
  const std::vector<std::string> bodies = {
      "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /IC [0 0 1] /Contents (Box) /T "
      "(Ann) >>",
      "<< /Type /Annot /Subtype /Ink /Rect [298 298 402 302] /C [0 0 1] /InkList [[300 300 400 300]] >>",
      "<< /Type /Annot /Subtype /Line /Rect [99 399 301 401] /C [1 0 0] /L [100 400 300 400] >>",
      "<< /Type /Annot /Subtype /FreeText /Rect [100 500 300 550] /DA (0 g /Helv 12 Tf) /Contents (Note) >>",
      "<< /Type /Annot /Subtype /Square /F 132 /Rect [400 100 450 150] /C [0 1 0] >>",
  };
  std::string list;
  // Each body becomes an object of its own, and its number goes into the page's Annots list as "N
  // 0 R". This must come before add_page, which needs the finished list. The references are also
  // what lets a reply name the comment it answers.
  for (const auto& body : bodies) list += std::to_string(b.add(body)) + " 0 R ";
  b.add_page("", 612, 792, "/Annots [" + list + "]");
  return shared(b.build());
}

// The raw entries of the first page's list, not yet resolved, so their references can be compared.
std::vector<Object> entries(const Document& doc) {
  return quarn_annot::lookup::annots(doc, quarn_annot::lookup::page_refs(doc).value().at(0));
}

// An index past the end fails the test and yields an empty dictionary, so the checks that follow
// fail in turn instead of reading outside the list.
Dict at(const Document& doc, std::size_t index) {
  auto list = entries(doc);
  EXPECT_LT(index, list.size());
  if (index >= list.size()) return {};
  return quarn_annot::lookup::annot_dict(doc, list[index].as_ref().value());
}

// The entry as the file writes it; empty when it is missing.
std::string pdf(const Dict& d, std::string_view key) {
  const Object* value = d.get(key);
  if (!value) return {};
  // Comparing the written form lets one string check a whole name, number or array, such as "[110
  // 95 210 195]".
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(*value, out);
  return std::string(out.begin(), out.end());
}

// Decodes a PDF string to text. A missing entry and one that is not a string both come back empty,
// so a check for an empty text can't tell them apart.
std::string text(const Dict& d, std::string_view key) {
  const Object* value = d.get(key);
  return value && value->as_string() ? value->as_string()->to_text() : std::string();
}

// Whether the entry at `index` replies to the first comment.
bool answers_first(const Document& doc, std::size_t index) {
  const Dict reply = at(doc, index);
  const Object* irt = reply.get("IRT");
  // Compares references, so the reply must point at that very object and not at one with the same
  // content.
  return irt && irt->as_ref() == entries(doc)[0].as_ref();
}

// Page and position, both from 0, in the order in which commented() lists the annotations. Adding
// a body anywhere but at the end of that list would shift these.
edit::Target first{0, 0};
edit::Target drawing{0, 1};
edit::Target line{0, 2};
edit::Target text_box{0, 3};
edit::Target locked{0, 4};

// A replacement with everything fixed except the marked areas. The strike is red and the inserted
// text blue, so the checks can tell which colour went to which annotation. Passing no quads gives
// the refused case.
edit::AddTextReplacement replacement(std::vector<std::array<edit::Point, 4>> quads) {
  edit::AddTextReplacement r;
  r.quads = std::move(quads);
  r.strike.color = {1, 0, 0};
  r.old_text = "old";
  r.new_text = "new";
  r.author = "Bea";
  r.inserted.style.color = {0, 0, 1};
  return r;
}

TEST(EditRunComments, EachChangeWritesTheCommentAndUndoes) {
  const auto base = commented();
  struct Case {
    edit::Edit edit;
    std::string label;
    std::function<void(const Document&)> check;
  };
  // Fields not set here are meant to stay unchanged. The line is the target because it is the
  // annotation with ends that can carry an arrow.
  edit::SetCommentStyle style;
  style.colour = edit::Colour{0, 1, 0};
  style.width = 3;
  style.line_endings = std::vector{LineEnding::None, LineEnding::OpenArrow};
  style.target = line;

  // Most expected values follow from commented(). Moving [100 100 200 200] by (10, -5) gives [110
  // 95 210 195]. Locking the first comment, which has no flags, gives 128, while unlocking the
  // last takes 128 from 132 and leaves 4, so its print flag survives.
  const Case cases[] = {
      {edit::DeleteComment{first}, "Delete comment",
       [](const Document& d) {
         // With the rectangle gone the list has four entries and the drawing moves to index 0.
         ASSERT_EQ(entries(d).size(), 4u);
         EXPECT_EQ(pdf(at(d, 0), "Subtype"), "/Ink");
       }},
      {edit::EditComment{"Changed", first}, "Edit comment",
       [](const Document& d) {
         EXPECT_EQ(text(at(d, 0), "Contents"), "Changed");
         // The modification date depends on the clock, so the test asks just for its presence.
         EXPECT_FALSE(text(at(d, 0), "M").empty());
       }},
      {edit::ReplyToComment{"Agreed", "Bea", first}, "Reply",
       [](const Document& d) {
         ASSERT_EQ(entries(d).size(), 6u);
         const Dict reply = at(d, 5);
         EXPECT_TRUE(answers_first(d, 5));
         EXPECT_EQ(text(reply, "Contents"), "Agreed");
         EXPECT_EQ(text(reply, "T"), "Bea");
         // The name is new for each annotation, so its length is checked and not its value.
         EXPECT_EQ(text(reply, "NM").size(), 36u);
         // A reply with a State would be a review status instead of a written answer.
         EXPECT_FALSE(reply.contains("State"));
       }},
      {edit::SetReviewStatus{"Bea", first, ReviewState::Accepted}, "Set status Accepted",
       [](const Document& d) {
         // A review status is stored as one more annotation that replies to the comment, and the
         // comment itself is left as it is. The checkmark cases work the same way with the state
         // model "Marked".
         ASSERT_EQ(entries(d).size(), 6u);
         const Dict state = at(d, 5);
         EXPECT_TRUE(answers_first(d, 5));
         EXPECT_EQ(text(state, "State"), "Accepted");
         EXPECT_EQ(text(state, "StateModel"), "Review");
         EXPECT_EQ(text(state, "Contents"), "Accepted set by Bea");
       }},
      {edit::EraseInk{{{350, 300}}, drawing, 5}, "Erase",
       [](const Document& d) {
         // The stroke is cut in two around the eraser.
         const Dict drawn = at(d, 1);
         const Object* ink = drawn.get("InkList");
         ASSERT_TRUE(ink && ink->as_array());
         // The eraser touches (350, 300), the middle of a stroke that runs from 300 to 400, so a
         // piece is left on either side.
         EXPECT_EQ(ink->as_array()->size(), 2u);
       }},
      {replacement({{{{100, 700}, {200, 700}, {100, 712}, {200, 712}}}}), "Replace text",
       [](const Document& d) {
         // A replacement adds two annotations, first the strike over the old text and then the
         // caret with the new one.
         ASSERT_EQ(entries(d).size(), 7u);
         const Dict strike = at(d, 5);
         const Dict caret = at(d, 6);
         EXPECT_EQ(pdf(strike, "Subtype"), "/StrikeOut");
         EXPECT_EQ(pdf(strike, "IT"), "/StrikeOutTextEdit");
         EXPECT_EQ(pdf(strike, "QuadPoints"), "[100 700 200 700 100 712 200 712]");
         EXPECT_EQ(pdf(strike, "C"), "[1 0 0]");
         EXPECT_EQ(pdf(caret, "Subtype"), "/Caret");
         EXPECT_EQ(text(caret, "Contents"), "new");
         EXPECT_EQ(pdf(caret, "C"), "[0 0 1]");
         // The caret replies to the strike, which ties the pair together; the strike's intent,
         // StrikeOutTextEdit, marks it as part of a text edit.
         EXPECT_EQ(caret.get("IRT")->as_ref(), entries(d)[5].as_ref());
         // Each of the two has a name of its own.
         EXPECT_EQ(text(strike, "NM").size(), 36u);
         EXPECT_EQ(text(caret, "NM").size(), 36u);
         EXPECT_NE(text(strike, "NM"), text(caret, "NM"));
       }},
      {edit::SetCheckmark{"Bea", first, true}, "Mark with checkmark",
       [](const Document& d) {
         ASSERT_EQ(entries(d).size(), 6u);
         EXPECT_TRUE(answers_first(d, 5));
         EXPECT_EQ(text(at(d, 5), "State"), "Marked");
         EXPECT_EQ(text(at(d, 5), "StateModel"), "Marked");
       }},
      {edit::SetCheckmark{"Bea", first, false}, "Remove checkmark",
       [](const Document& d) { EXPECT_EQ(text(at(d, 5), "State"), "Unmarked"); }},
      {edit::SetCommentLock{first, true}, "Lock comment",
       [](const Document& d) { EXPECT_EQ(pdf(at(d, 0), "F"), "128"); }},
      {edit::SetCommentLock{locked, false}, "Unlock comment",
       [](const Document& d) { EXPECT_EQ(pdf(at(d, 4), "F"), "4"); }},
      {edit::MoveComment{first, {10, -5}}, "Move comment",
       [](const Document& d) { EXPECT_EQ(pdf(at(d, 0), "Rect"), "[110 95 210 195]"); }},
      {edit::ReshapeComment{{{50, 50}, {150, 150}}, line}, "Reshape comment",
       [](const Document& d) { EXPECT_EQ(pdf(at(d, 2), "L"), "[50 50 150 150]"); }},
      {edit::ResizeComment{{100, 100, 300, 250}, first}, "Resize comment",
       [](const Document& d) { EXPECT_EQ(pdf(at(d, 0), "Rect"), "[100 100 300 250]"); }},
      {style, "Change comment properties",
       [](const Document& d) {
         const Dict l = at(d, 2);
         EXPECT_EQ(pdf(l, "C"), "[0 1 0]");
         EXPECT_EQ(pdf(l, "LE"), "[/None /OpenArrow]");
         // The line width is kept in the border style dictionary, not in the annotation itself.
         const Object* bs = l.get("BS");
         ASSERT_TRUE(bs && bs->as_dict());
         EXPECT_EQ(pdf(*bs->as_dict(), "W"), "3");
       }},
      {edit::SetCommentFill{std::nullopt, first}, "Change comment properties",
       [](const Document& d) {
         // No colour means no fill: the entry is removed, and the red outline next to it must
         // stay.
         EXPECT_FALSE(at(d, 0).contains("IC"));
         EXPECT_EQ(pdf(at(d, 0), "C"), "[1 0 0]");
       }},
      {edit::SetCommentOpacity{0.5, std::nullopt, first}, "Change comment properties",
       [](const Document& d) { EXPECT_EQ(pdf(at(d, 0), "ca"), "0.5"); }},
      {edit::SetCommentFontSize{text_box, 20}, "Change comment properties",
       [](const Document& d) { EXPECT_NE(text(at(d, 3), "DA").find("/Helv 20 Tf"), std::string::npos); }},
      {edit::SetCommentBorderColour{edit::Colour{1, 0, 0}, text_box}, "Change comment properties",
       [](const Document& d) { EXPECT_NE(text(at(d, 3), "DA").find("1 0 0 RG"), std::string::npos); }},
      {edit::SetCommentBorderShape{text_box, BorderShape::Oval}, "Change comment properties",
       [](const Document& d) { EXPECT_EQ(pdf(at(d, 3), "TQBorderShape"), "/Oval"); }},
  };
  for (const auto& c : cases) {
    // Several cases share the label "Change comment properties", so the edit's number is added to
    // show which one failed.
    SCOPED_TRACE(c.label + " (kind " + std::to_string(c.edit.number()) + ")");
    Session s;
    auto id = s.open("c.pdf", std::nullopt, base).value();
    const auto before = s.get(id)->current_bytes();
    auto applied = s.apply(id, c.edit);
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(*s.get(id)->undo_label(), c.label);
    // Makes sure the edit really wrote something; otherwise the comparison after the undo would
    // prove nothing.
    EXPECT_NE(*s.get(id)->current_bytes(), *before);
    c.check(TestHook::editor(*s.get(id))->doc);

    ASSERT_TRUE(s.undo(id));
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
  }
}

TEST(EditRunComments, RefusalsNameTheirReasonAndChangeNothing) {
  const auto base = commented();
  edit::SetCommentStyle recolour;
  recolour.colour = edit::Colour{0, 0, 0};
  recolour.target = locked;
  // The dash pattern and the cloud border are tried on the unlocked rectangle, so their refusal
  // can't come from the lock. Their error kind is Failed, where the other cases expect Annot.
  edit::SetCommentStyle dashed;
  dashed.dash = {3};
  dashed.target = first;
  edit::SetCommentStyle clouded;
  clouded.cloud_intensity = 1;
  clouded.target = first;
  struct Case {
    std::string name;
    edit::Edit edit;
    std::string message;
    error::EditError::Kind kind;
  };
  using Kind = error::EditError::Kind;
  // The locked comment refuses to be deleted, moved, resized, restyled or filled, each with the
  // same message. Positions count from 0 in the edit and from 1 in the message, so {0, 9} is
  // reported as comment 10 on page 1.
  const Case cases[] = {
      {"deleting a locked comment", edit::DeleteComment{locked}, "the comment is locked", Kind::Annot},
      {"moving a locked comment", edit::MoveComment{locked, {1, 1}}, "the comment is locked", Kind::Annot},
      {"resizing a locked comment", edit::ResizeComment{{0, 0, 50, 50}, locked}, "the comment is locked",
       Kind::Annot},
      {"restyling a locked comment", recolour, "the comment is locked", Kind::Annot},
      {"filling a locked comment", edit::SetCommentFill{edit::Colour{1, 1, 1}, locked},
       "the comment is locked", Kind::Annot},
      {"erasing a rectangle", edit::EraseInk{{{150, 150}}, first, 5}, "only drawings can be erased",
       Kind::Annot},
      {"replacing nothing", replacement({}), "select the text to replace first", Kind::Annot},
      {"a dash pattern", dashed, "a comment's dash pattern and cloud border can't be changed yet",
       Kind::Failed},
      {"a cloud border", clouded, "a comment's dash pattern and cloud border can't be changed yet",
       Kind::Failed},
      {"replying to a missing comment", edit::ReplyToComment{"Hi", "Bea", {0, 9}},
       "there is no comment 10 on page 1", Kind::Annot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    auto id = s.open("c.pdf", std::nullopt, base).value();
    const auto before = s.get(id)->current_bytes();
    auto r = s.apply(id, c.edit);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(*s.get(id)->current_bytes(), *before);
    // Nothing was applied in this session before, so any step found here would come from the
    // refused edit.
    EXPECT_EQ(s.get(id)->undo_steps(), 0u);
  }
}

// Several changes saved together make a file another tool reads without
// complaint, and the changes read back.
TEST(EditRunComments, SavedChangesPassAnIndependentCheck) {
  if (!installed("qpdf")) GTEST_SKIP() << "qpdf missing";
  Session s;
  auto id = s.open("c.pdf", std::nullopt, commented()).value();
  // The order fixes the indexes checked below: the reply becomes entry 5, and the replacement adds
  // the strike at 6 and the caret at 7. Erasing and the border shape change existing entries and
  // add none. Each edit is wrapped in edit::Edit because the list needs a single element type.
  for (const edit::Edit& e : {edit::Edit(edit::ReplyToComment{"Agreed", "Bea", first}),
                              edit::Edit(edit::EraseInk{{{350, 300}}, drawing, 5}),
                              edit::Edit(replacement({{{{100, 700}, {200, 700}, {100, 712}, {200, 712}}}})),
                              edit::Edit(edit::SetCommentBorderShape{text_box, BorderShape::Circle})}) {
    auto r = s.apply(id, e);
    ASSERT_TRUE(r) << r.error().message();
  }
  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().message();
  ScratchFolder tmp("quarn_comments_");
  auto path = tmp.write("changed.pdf", *saved);
  // Error output is joined to the normal output, so the failure message shows what qpdf complained
  // about.
  auto check = shell_output("qpdf --check '" + path.string() + "' 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

  auto reopened = Document::open(*saved).value();
  // Five annotations at the start, one reply and two for the replacement make eight.
  ASSERT_EQ(entries(reopened).size(), 8u);
  EXPECT_TRUE(answers_first(reopened, 5));
  EXPECT_EQ(text(at(reopened, 7), "Contents"), "new");
  EXPECT_EQ(pdf(at(reopened, 3), "TQBorderShape"), "/Circle");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
