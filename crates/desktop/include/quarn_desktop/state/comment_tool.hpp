#pragma once
// The twenty comment tools: their command ids, the group whose remembered
// member each becomes, and the tool that edits an existing annotation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn_render::inspect::model {
struct Annotation;
}

namespace quarn_desktop::state::comments {

// The numbering is the order tools are stored and compared in.
enum class CommentTool : std::uint8_t {
  Note,
  TextBox,
  Highlight,
  Underline,
  StrikeOut,
  Squiggly,
  Ink,
  FreehandHighlight,
  Line,
  Arrow,
  Rectangle,
  Oval,
  Polygon,
  PolyLine,
  Cloud,
  Callout,
  Caret,
  ReplaceText,
  Attach,
  Eraser
};
inline constexpr std::size_t kCommentToolCount = 20;

// "comment.note", "comment.square", …
std::string_view command_id(CommentTool tool);
// The id without its "comment." prefix: the tool's name in options and preferences.
std::string_view short_name(CommentTool tool);
// The variant's own name ("Rectangle"), its debug text.
std::string_view debug_name(CommentTool tool);
// The tool an exact, case-sensitive command id names, or none.
std::optional<CommentTool> from_command(std::string_view id);

// 0 notes and boxes, 1 text markup, 2 drawing.
std::uint8_t group(CommentTool tool);

// Whether the tool marks up the canvas's text selection instead of taking a gesture.
constexpr bool marks_text(CommentTool tool) {
  return tool == CommentTool::Highlight || tool == CommentTool::Underline || tool == CommentTool::StrikeOut ||
         tool == CommentTool::Squiggly || tool == CommentTool::ReplaceText;
}

// The tool that edits an existing annotation, from its subtype and intent
// only. Never Arrow or Eraser: callers that tell a line from an arrow look
// at the line endings themselves.
std::optional<CommentTool> tool_for(const quarn_render::inspect::model::Annotation& record);

}  // namespace quarn_desktop::state::comments
