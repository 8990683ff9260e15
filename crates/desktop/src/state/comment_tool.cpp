/*
 * Ties each CommentTool to fixed strings and a group number, and works out which tool an
 * annotation record belongs to. The plain lookups go through row(), which uses the enum value as
 * an index into kRows, while from_command searches the same table the other way. tool_for does not
 * use the table: it decides from the record's subtype and, for some subtypes, its intent.
 */
#include "quarn_desktop/state/comment_tool.hpp"

#include <array>

#include "quarn_render/inspect/model.hpp"

namespace quarn_desktop::state::comments {

namespace {

struct Row {
  std::string_view command;
  std::string_view debug;
  std::uint8_t group;
};

constexpr std::string_view kPrefix = "comment.";

// Row i describes the CommentTool whose value is i, so the rows must stay in the enumerators'
// order. A row moved alone would give one tool another's command, name and group, and from_command
// would return the wrong tool.
constexpr std::array<Row, kCommentToolCount> kRows = {{
    {"comment.note", "Note", 0},
    {"comment.freetext", "TextBox", 0},
    {"comment.highlight", "Highlight", 1},
    {"comment.underline", "Underline", 1},
    {"comment.strikeout", "StrikeOut", 1},
    {"comment.squiggly", "Squiggly", 1},
    {"comment.ink", "Ink", 2},
    {"comment.freehand_highlight", "FreehandHighlight", 1},
    {"comment.line", "Line", 2},
    {"comment.arrow", "Arrow", 2},
    {"comment.square", "Rectangle", 2},
    {"comment.circle", "Oval", 2},
    {"comment.polygon", "Polygon", 2},
    {"comment.polyline", "PolyLine", 2},
    {"comment.cloud", "Cloud", 2},
    {"comment.callout", "Callout", 0},
    {"comment.caret", "Caret", 1},
    {"comment.replace", "ReplaceText", 1},
    {"comment.attach", "Attach", 0},
    {"comment.eraser", "Eraser", 2},
}};

// The remainder keeps the index inside the table for any value: with 20 rows, a value of 21 reads
// row 1.
const Row& row(CommentTool tool) { return kRows[static_cast<std::size_t>(tool) % kRows.size()]; }

}  // namespace

std::string_view command_id(CommentTool tool) { return row(tool).command; }
// Relies on each command starting with kPrefix: "comment.ink" loses 8 characters and gives "ink".
// A command shorter than the prefix would make substr throw.
std::string_view short_name(CommentTool tool) { return command_id(tool).substr(kPrefix.size()); }
std::string_view debug_name(CommentTool tool) { return row(tool).debug; }
std::uint8_t group(CommentTool tool) { return row(tool).group; }

// Only a whole, case-sensitive command matches; "ink" without its prefix gives nullopt.
std::optional<CommentTool> from_command(std::string_view id) {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (kRows[i].command == id) return static_cast<CommentTool>(i);
  return std::nullopt;
}

std::optional<CommentTool> tool_for(const quarn_render::inspect::model::Annotation& record) {
  using C = CommentTool;
  const std::string_view subtype = record.subtype;
  // A missing intent stays an empty optional, which equals none of the strings below, so such a
  // record gets its subtype's general tool.
  const std::optional<std::string_view> intent =
      record.intent ? std::optional<std::string_view>(*record.intent) : std::nullopt;
  if (subtype == "Text") return C::Note;
  if (subtype == "FreeText") {
    if (intent == "FreeTextCallout") return C::Callout;
    if (intent == "FreeTextTypeWriter") return std::nullopt;  // Fill & Sign's, not a comment tool's
    return C::TextBox;
  }
  // Every Line record maps to Line, so Arrow is not returned from here.
  if (subtype == "Line") return C::Line;
  if (subtype == "Square") return C::Rectangle;
  if (subtype == "Circle") return C::Oval;
  if (subtype == "Polygon") return intent == "PolygonCloud" ? C::Cloud : C::Polygon;
  if (subtype == "PolyLine") return C::PolyLine;
  if (subtype == "Highlight") return C::Highlight;
  if (subtype == "Underline") return C::Underline;
  if (subtype == "Squiggly") return C::Squiggly;
  if (subtype == "StrikeOut") return intent == "StrikeOutTextEdit" ? C::ReplaceText : C::StrikeOut;
  if (subtype == "Caret") return C::Caret;
  if (subtype == "Ink") return intent == "FreehandHighlight" ? C::FreehandHighlight : C::Ink;
  if (subtype == "FileAttachment") return C::Attach;
  return std::nullopt;
}

}  // namespace quarn_desktop::state::comments
