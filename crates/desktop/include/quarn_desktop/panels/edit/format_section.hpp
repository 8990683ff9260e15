#pragma once
// The Edit panel's format section: which format the text-format panel edits
// for what the user is working on, and the paragraph format written back to
// the page as one "Edit text" edit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/panels/format_text_ui.hpp"
#include "quarn_desktop/tool_states/line_editor.hpp"
#include "quarn_desktop/tool_states/text_extras.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::panels::edit {

// A paragraph of page text as the paragraph editor formats it: its place,
// its text, and its settings now and as last applied to the page.
struct ParagraphFormat {
  std::size_t page = 0;
  std::size_t paragraph = 0;
  std::string text;
  std::string applied_text;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
  quarn_edit::added::types::AddedText style;
  quarn_edit::added::types::AddedText applied;
  tool_states::edit_text::Extras extras;
  tool_states::edit_text::Extras applied_extras;
  std::optional<std::string> font_override;          // a page font resource chosen by name
  std::optional<std::string> applied_font_override;
  bool size_set = false;  // write the size even where it equals the applied one
  bool font_set = false;
};

// The paragraph style to write: a value only where it differs from the one
// last applied (the size also when it was set explicitly).
quarn_edit::text::blocks::BlockStyle line_style(const ParagraphFormat& format);
// The edit that writes the paragraph's whole text with that style.
quarn_engine::edit::RewriteParagraph line_format_edit(const ParagraphFormat& format);
// The paragraph after its edit was applied and the page now reads
// `page_text`: the current state becomes the applied one, the selection
// and the explicit marks are cleared, and per-line alignments follow their
// lines into the new text.
ParagraphFormat applied(ParagraphFormat format, std::string_view page_text);

// A font picked in the format panel's list, taken by the paragraph editor:
// "Keep source fonts" drops the editor's font override, goes back to the
// family last applied and clears its explicit-font mark; a page font becomes
// the override. True for these two: the pick leaves the panel's settings as
// they were, yet it is a change to apply. Other picks change nothing here.
bool take_font_pick(tool_states::edit_text::LineEditor& editor, const format_text_ui::FontAction& pick);

// The font name shown for added text: the family named in its embedded
// font, or its built-in family when it has none or the name can't be read.
std::string shown_font_name(const quarn_edit::added::types::AddedText& style);

// Why the section's controls are disabled for this page tool, or none when
// the section has nothing to show for it.
std::optional<std::string> unavailable_reason(const state::QuickTool& tool);

}  // namespace quarn_desktop::panels::edit
