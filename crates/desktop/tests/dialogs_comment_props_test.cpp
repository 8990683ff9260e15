/*
 * Checks which edits a comment properties draft turns into. A draft holds the props as they were,
 * a working copy and the other comments changed along with it, and the tests read the list that
 * edits() gives for it. Each test first makes the working copy equal to the initial props, so only
 * what it alters afterwards can lead to an edit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "../src/dialogs/comment_props.hpp"

namespace {

namespace cp = quarn_desktop::dialogs::comment_props;
namespace edit = quarn_engine::edit;
using quarn_annot::info::Props;
using quarn_annot::types::BorderShape;

Props text_box(BorderShape shape, double width) {
  Props p;
  p.subtype = "FreeText";
  p.restylable = true;
  p.font_size = 12;
  p.width = width;
  p.border_shape = shape;
  return p;
}

// The border shapes the edits set, by the comment's page index.
std::vector<std::pair<std::size_t, BorderShape>> shapes_set(const std::vector<edit::Edit>& edits) {
  // Edits of other kinds are passed over, so a case compares shapes alone even when its new width
  // gives edits too.
  std::vector<std::pair<std::size_t, BorderShape>> out;
  for (const auto& e : edits)
    if (const auto* shape = std::get_if<edit::SetCommentBorderShape>(&e.value)) out.emplace_back(shape->target.page, shape->shape);
  return out;
}

TEST(CommentPropsEdits, ABoxLeftWithoutALineIsARectangleWhateverItsShape) {
  struct Case {
    const char* what;
    BorderShape primary;
    double new_width;
    std::optional<BorderShape> chosen;  // the working copy's shape, none: as it was
    BorderShape other;
    std::vector<std::pair<std::size_t, BorderShape>> want;
  } cases[] = {
      {"no line: the other oval box too", BorderShape::Rectangle, 0, std::nullopt, BorderShape::Oval,
       {{1, BorderShape::Rectangle}}},
      {"no line on an oval box and a circle", BorderShape::Oval, 0, BorderShape::Rectangle, BorderShape::Circle,
       {{0, BorderShape::Rectangle}, {1, BorderShape::Rectangle}}},
      {"a thicker line keeps every shape", BorderShape::Rectangle, 3, std::nullopt, BorderShape::Oval, {}},
      {"a chosen circle with a line", BorderShape::Rectangle, 2, BorderShape::Circle, BorderShape::Oval,
       {{0, BorderShape::Circle}, {1, BorderShape::Circle}}},
  };
  for (const Case& c : cases) {
    cp::PropsDraft draft;
    draft.initial = text_box(c.primary, 1);
    draft.props = draft.initial;
    cp::set_width(draft.props, c.new_width);
    // Set after set_width, so a case's shape replaces whatever shape that call left in the working
    // copy.
    if (c.chosen) draft.props.border_shape = c.chosen;
    draft.address = {0, 0};
    draft.others.emplace_back(cp::Address{1, 0}, text_box(c.other, 1));
    EXPECT_EQ(shapes_set(cp::edits(draft)), c.want) << c.what;
  }
}

TEST(CommentPropsEdits, AnOpacityWithinAMillionthOfWhereItWasIsNoChange) {
  cp::PropsDraft draft;
  draft.initial = text_box(BorderShape::Rectangle, 1);
  draft.initial.opacity = 0.5;
  draft.initial.text_opacity = 0.5;
  draft.props = draft.initial;
  draft.props.opacity = 0.5 + 1e-9;
  draft.props.text_opacity = 0.5 - 1e-9;
  EXPECT_TRUE(cp::edits(draft).empty());
  // Only opacity moves here, by 0.1; text_opacity stays 1e-9 off its start.
  draft.props.opacity = 0.6;
  EXPECT_FALSE(cp::edits(draft).empty());
}

}  // namespace
