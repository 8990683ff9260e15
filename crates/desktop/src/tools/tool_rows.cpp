// The tables of comment and Fill & Sign tools and the remembered tool of
// each group.

#include "quarn_desktop/tools/tool_rows.hpp"

#include <algorithm>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::tools::tool_rows {

namespace {

// Rows stand in the order of CommentTool, because row() uses the enum value as the index. The last
// column is the tool's group and has to agree with group_members().
constexpr std::array<ToolRow, kCommentTools> kCommentRows = {{
    {"message-square-plus", "Add a sticky note", "comment.note", 0},
    {"type", "Add a text box", "comment.freetext", 0},
    {"highlighter", "Highlight", "comment.highlight", 1},
    {"underline", "Underline", "comment.underline", 1},
    {"strikethrough", "Strikethrough", "comment.strikeout", 1},
    {"spline", "Squiggly underline", "comment.squiggly", 1},
    {"pencil", "Draw", "comment.ink", 2},
    {"highlighter", "Freehand-Highlight", "comment.freehand_highlight", 1},
    {"minus", "Line", "comment.line", 2},
    {"move-right", "Arrow", "comment.arrow", 2},
    {"square", "Rectangle", "comment.square", 2},
    {"circle", "Oval", "comment.circle", 2},
    {"pentagon", "Polygon", "comment.polygon", 2},
    {"spline", "Connected lines", "comment.polyline", 2},
    {"cloud", "Cloud", "comment.cloud", 2},
    {"message-square-quote", "Add a callout", "comment.callout", 0},
    {"text-cursor-input", "Insert text", "comment.caret", 1},
    {"replace", "Replace text", "comment.replace", 1},
    {"paperclip", "Attach file", "comment.attach", 0},
    {"eraser", "Eraser", "comment.eraser", 2},
}};

// The order follows FillTool, as row() and fill_from_command() convert between index and enum
// value. Signature and initials have blank labels because fill_label() words them by state.
constexpr std::array<ToolRow, kFillTools> kFillRows = {{
    {"type", "Add text", "sign.fill.text", 0},
    {"check", "Checkmark", "sign.fill.check", 0},
    {"x", "Cross", "sign.fill.cross", 0},
    {"circle-dot", "Dot", "sign.fill.dot", 0},
    {"minus", "Line", "sign.fill.line", 0},
    {"clock-3", "Date", "sign.fill.date", 0},
    {"signature", "", "sign.fill.signature", 0},
    {"signature", "", "sign.fill.initials", 0},
}};

constexpr std::string_view kFillPrefix = "sign.fill.";

// Drops the prefix by length without comparing it, so the command must begin with it. A command
// shorter than the prefix makes substr throw.
std::string_view tail(std::string_view command, std::string_view prefix) { return command.substr(prefix.size()); }

}  // namespace

const ToolRow& row(CommentTool tool) { return kCommentRows[static_cast<std::size_t>(tool)]; }
const ToolRow& row(FillTool tool) { return kFillRows[static_cast<std::size_t>(tool)]; }

std::optional<CommentTool> comment_from_command(std::string_view id) { return state::comments::from_command(id); }

// The position of the matching row is the tool itself. An unknown command gives nullopt.
std::optional<FillTool> fill_from_command(std::string_view id) {
  for (std::size_t i = 0; i < kFillRows.size(); ++i)
    if (kFillRows[i].command == id) return static_cast<FillTool>(i);
  return std::nullopt;
}

std::optional<CommentTool> active_comment(const state::QuickTool& tool) {
  const auto* c = std::get_if<state::tool::Comment>(&tool);
  if (!c) return std::nullopt;
  return c->tool;
}

// The quick tool keeps only the end of the command, so the prefix goes back on before the lookup:
// "check" becomes "sign.fill.check", which is row 1. A name that matches no row gives nullopt, as
// does a tool of another kind.
std::optional<FillTool> active_fill(const state::QuickTool& tool) {
  const auto* f = std::get_if<state::tool::Fill>(&tool);
  if (!f) return std::nullopt;
  return fill_from_command(std::string(kFillPrefix) + f->name);
}

state::QuickTool quick_tool(CommentTool tool) {
  return state::tool::Comment{tool};
}
// Stores the command without its prefix, the form that active_fill() reads back: "sign.fill.date"
// is kept as "date".
state::QuickTool quick_tool(FillTool tool) {
  return state::tool::Fill{std::string(tail(row(tool).command, kFillPrefix))};
}

// The order here is the list's own, not that of the table: Callout follows TextBox, for one. Any
// group other than 0 and 1 gets the drawing tools.
std::vector<CommentTool> group_members(std::uint8_t group) {
  using C = CommentTool;
  switch (group) {
    case 0: return {C::Note, C::TextBox, C::Callout, C::Attach};
    case 1: return {C::Highlight, C::FreehandHighlight, C::Underline, C::StrikeOut, C::Squiggly, C::Caret,
                    C::ReplaceText};
    default: return {C::Ink, C::Line, C::Arrow, C::Rectangle, C::Oval, C::PolyLine, C::Polygon, C::Cloud,
                     C::Eraser};
  }
}

// Remembers a comment tool under its own group, so choosing Arrow replaces what group 2 held and
// leaves groups 0 and 1 alone. A fill tool goes to last_fill, and any other tool changes nothing.
void ToolMemory::chose(const state::QuickTool& tool) {
  if (auto c = active_comment(tool)) groups[row(*c).group] = *c;
  if (auto f = active_fill(tool)) last_fill = *f;
}

std::string fill_label(FillTool tool, bool active, bool have_signature, bool have_initials) {
  if (tool != FillTool::Signature && tool != FillTool::Initials) return i18n::t(row(tool).label);
  const bool initials = tool == FillTool::Initials;
  // Being active comes before being saved, so an active tool reads "Sign" or "Initials" whether or
  // not something is stored.
  if (active) return initials ? i18n::t("Initials") : i18n::t("Sign");
  // The noun is translated by itself and then put into the translated sentence, giving "Place
  // saved signature" or "Add initials" in English.
  const std::string what = initials ? i18n::t("initials") : i18n::t("signature");
  const bool saved = initials ? have_initials : have_signature;
  return saved ? i18n::fmt(i18n::t("Place saved {what}"), {{"what", what}})
               : i18n::fmt(i18n::t("Add {what}"), {{"what", what}});
}

// ---- Values of the controls ----

}  // namespace quarn_desktop::tools::tool_rows
