// The comment tools' names: command ids both ways, groups, and which tool
// edits an annotation already on the page.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/state/types.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_render/inspect/model.hpp"

namespace QUARN_TEST_FILE {
namespace {

using quarn_desktop::state::comments::CommentTool;
namespace cm = quarn_desktop::tools::comments;

// Checks the comment tools' lookups against fixed tables, without a window or a page. The first
// test walks the whole enum and holds command ids, short names, groups and hotbar rows to one
// another, so a tool added to one of them but not the others shows up here. The later tests take
// chosen cases: which group a tool is in, whether it marks text, which tool an annotation record
// maps to, and how a quick tool compares and prints.
TEST(CommentTools, CommandIdsNameExactlyOneToolEach) {
  for (std::size_t i = 0; i < cm::kCommentToolCount; ++i) {
    // The cast relies on the tools being numbered from 0 without gaps, up to kCommentToolCount -
    // 1.
    const auto tool = static_cast<CommentTool>(i);
    // Going to the id and back also proves the ids distinct: if two tools shared one, it could
    // lead back to only one of them.
    EXPECT_EQ(cm::from_command(cm::command_id(tool)), tool) << cm::debug_name(tool);
    EXPECT_EQ(std::string("comment.") + std::string(cm::short_name(tool)), cm::command_id(tool));
    // The hotbar's rows (icons and labels) follow the same ids and groups.
    EXPECT_EQ(quarn_desktop::hotbar::row(tool).command, cm::command_id(tool));
    EXPECT_EQ(quarn_desktop::hotbar::row(tool).group, cm::group(tool));
  }
  // Ids may differ from the enumerator, as square does for Rectangle and freetext for TextBox.
  // Matching is exact, so a capital, a trailing space, a missing prefix or a bare prefix finds no
  // tool.
  const struct {
    const char* id;
    std::optional<CommentTool> tool;
  } cases[] = {
      {"comment.note", CommentTool::Note},         {"comment.square", CommentTool::Rectangle},
      {"comment.circle", CommentTool::Oval},       {"comment.freetext", CommentTool::TextBox},
      {"comment.replace", CommentTool::ReplaceText}, {"comment.Note", std::nullopt},
      {"note", std::nullopt},                      {"comment.note ", std::nullopt},
      {"", std::nullopt},                          {"comment.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cm::from_command(c.id), c.tool) << '"' << c.id << '"';
}

TEST(CommentTools, GroupsAndTextMarkup) {
  // Marking text does not follow from the group: FreehandHighlight and Caret share group 1 with
  // Highlight but do not mark text.
  const struct {
    CommentTool tool;
    std::uint8_t group;
    bool marks_text;
  } cases[] = {
      {CommentTool::Note, 0, false},      {CommentTool::Attach, 0, false},
      {CommentTool::Callout, 0, false},   {CommentTool::Highlight, 1, true},
      {CommentTool::FreehandHighlight, 1, false}, {CommentTool::Caret, 1, false},
      {CommentTool::ReplaceText, 1, true}, {CommentTool::Ink, 2, false},
      {CommentTool::Eraser, 2, false},    {CommentTool::Cloud, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cm::group(c.tool), c.group) << cm::debug_name(c.tool);
    EXPECT_EQ(cm::marks_text(c.tool), c.marks_text) << cm::debug_name(c.tool);
  }
}

TEST(CommentTools, ExistingAnnotationsMapBySubtypeAndIntent) {
  // The intent refines the subtype. An unknown intent falls back to the subtype's plain tool, as
  // FreeText with Other gives TextBox, but FreeTextTypeWriter is known and has no tool. Subtypes
  // are case-sensitive, so text finds nothing.
  const struct {
    const char* subtype;
    std::optional<std::string> intent;
    std::optional<CommentTool> tool;
  } cases[] = {
      {"Text", std::nullopt, CommentTool::Note},
      {"FreeText", std::nullopt, CommentTool::TextBox},
      {"FreeText", "FreeTextCallout", CommentTool::Callout},
      {"FreeText", "FreeTextTypeWriter", std::nullopt},
      {"FreeText", "Other", CommentTool::TextBox},
      {"Line", "LineArrow", CommentTool::Line},
      {"Square", std::nullopt, CommentTool::Rectangle},
      {"Circle", std::nullopt, CommentTool::Oval},
      {"Polygon", "PolygonCloud", CommentTool::Cloud},
      {"Polygon", std::nullopt, CommentTool::Polygon},
      {"PolyLine", std::nullopt, CommentTool::PolyLine},
      {"StrikeOut", "StrikeOutTextEdit", CommentTool::ReplaceText},
      {"StrikeOut", std::nullopt, CommentTool::StrikeOut},
      {"Ink", "FreehandHighlight", CommentTool::FreehandHighlight},
      {"Ink", std::nullopt, CommentTool::Ink},
      {"FileAttachment", std::nullopt, CommentTool::Attach},
      {"Caret", std::nullopt, CommentTool::Caret},
      {"Stamp", std::nullopt, std::nullopt},
      {"Link", std::nullopt, std::nullopt},
      {"Popup", std::nullopt, std::nullopt},
      {"text", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new record for each case keeps an intent from carrying over into the next.
    quarn_render::inspect::model::Annotation record;
    record.subtype = c.subtype;
    record.intent = c.intent;
    EXPECT_EQ(cm::tool_for(record), c.tool) << c.subtype << ' ' << c.intent.value_or("-");
  }
}

TEST(CommentTools, QuickToolCarriesTheToolItself) {
  namespace st = quarn_desktop::state;
  const st::QuickTool quick = st::tool::Comment{CommentTool::Polygon};
  EXPECT_EQ(st::debug_text(quick), "Comment(Polygon)");
  // Both sides hold a Comment, so a comparison of the kind alone would call them equal; the tool
  // inside has to count.
  EXPECT_NE(quick, st::QuickTool(st::tool::Comment{CommentTool::PolyLine}));
}

}  // namespace
}  // namespace QUARN_TEST_FILE
