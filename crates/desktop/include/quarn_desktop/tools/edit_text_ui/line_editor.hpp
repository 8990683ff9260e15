#pragma once
// Editing one paragraph of page text in place: what the line editor a
// document view holds (tool_states/line_editor.hpp) does, the style change
// it turns into, what the format panel shows for it, and opening and
// finishing the edit.
// Everything the user changes stays here, beside the state last applied,
// until it becomes one "Edit text" edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tool_states/line_editor.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::edit_text_ui {

namespace tk = weft_ui::tk;
using quarn_edit::added::types::AddedText;
using quarn_edit::text::TextLine;
using quarn_edit::text::blocks::BlockStyle;
using quarn_edit::text::blocks::TextBlock;
// The state a view holds for an open paragraph (tool_states/line_editor.hpp).
using tool_states::edit_text::Extras;
using tool_states::edit_text::LineEditor;
using tool_states::edit_text::Paragraph;

// One font the editor offers: its resource name (the key) and its name
// without a subset tag (what is shown).
struct EditorFont {
  std::string key;
  std::string display;
};

struct SelectionFormat {
  std::optional<double> size;                 // none: mixed
  std::optional<std::array<double, 3>> color;  // none: mixed
  std::string font_label;
  std::uint8_t bold = 0;    // 2: mixed
  std::uint8_t italic = 0;  // 2: mixed
  std::uint8_t family = 0;  // 255: mixed
  bool operator==(const SelectionFormat&) const = default;
};

// The look put aside by "Copy style", for "Apply style".
struct TextStyleClip {
  std::optional<std::string> chosen_font;
  Extras extras;
  double size = 12;
  std::array<double, 3> color{};
  double char_spacing = 0;
  std::shared_ptr<const quarn_cos::Contents> font;
  bool bold = false;
  bool italic = false;
  bool standard_font_set = false;
  bool size_set = false;
  quarn_edit::added::types::Family family = quarn_edit::added::types::Family::Helvetica;
  quarn_edit::added::types::Align align = quarn_edit::added::types::Align::Left;
};
inline constexpr std::string_view kStyleClipKey = "edit-text-style-clip";

// ---- The record's operations ----
BlockStyle style(const LineEditor& editor);
SelectionFormat selection_formatting(const LineEditor& editor, std::span<const EditorFont> fonts);
std::string font_shown(const LineEditor& editor, std::span<const EditorFont> fonts);
void applied(LineEditor& editor);
// After the paragraph was rewritten: the editor takes its box, rows, lines
// and text as the page now reads them, its alignments following their
// lines, and (with `ctx`) the paragraph's faces. Nothing changes when the
// paragraph is no longer on the page or the page cannot be read.
void reread_paragraph(LineEditor& editor, const quarn_engine::document::Document& document, tk::Context* ctx);
void copy_style(tk::Context& ctx, const LineEditor& editor);
// "ABCDEF+Garamond" without its subset tag; other names unchanged.
std::string_view strip_subset(std::string_view name);
// Whether a style asks for nothing.
bool empty_style(const BlockStyle& style);

// ---- Opening and finishing ----
enum class GrabKind : std::uint8_t { Body, LeftEdge, RightEdge };
using ScreenBox = std::array<float, 4>;  // min x, min y, max x, max y

// The paragraph under the point; later boxes win over earlier ones.
std::optional<std::pair<std::size_t, GrabKind>> grab_at(std::span<const ScreenBox> boxes, float x, float y,
                                                       bool edge_grabs);
// The width of the editor of a paragraph with one line, whose box starts at
// `min_x`: its box width, or when wider, the room up to 6 points short of
// the nearer of the two right edges (the drawing area's and the canvas's).
// An edge that is not a number is passed over; a width that is not a number
// gives way to the other.
float one_line_width(float box_width, float min_x, float area_right, float canvas_right);
// Puts a line editor on block `index` of the page into the view. `area` is
// the caller's drawing area; `lines` the page's text lines, or none when
// they could not be read.
void open_editor(tk::Context& ctx, tk::Rect area, const quarn_engine::document::Document* document,
                 std::size_t page, std::span<const TextBlock> blocks, std::span<const ScreenBox> boxes,
                 std::size_t index, canvas::DocView& view);
// A screen box as a page box (left, bottom, right, top); none for a page
// the list does not have.
std::optional<std::array<double, 4>> user_box(const canvas::xform::PageXform& xf,
                                              std::span<const quarn_render::inspect::model::PageInfo> pages,
                                              std::size_t page, ScreenBox box);
std::optional<tk::Vec2> focus_pos(const tk::Context& ctx);
// The "Edit text" edit the editor's changes make; none when nothing changed.
std::optional<quarn_engine::edit::Edit> finished_edit(LineEditor editor);

// ---- Typing memory ----
using AlignList = std::vector<std::optional<quarn_edit::added::types::Align>>;
struct TypingEntry {
  std::string text;
  std::vector<AlignList> lists;
};
using TypingMemory = std::vector<TypingEntry>;
inline constexpr std::size_t kTypingEntries = 100;

void remember(TypingMemory& memory, std::string text, std::vector<AlignList> lists);
// An editor opened again on a paragraph it rewrote takes over the alignments
// of the editor it replaces, both chosen and applied.
void carry_alignments(LineEditor& opened, const LineEditor& before);
void follow_typing(tk::Context& ctx, tk::Id field, std::string_view old_text, std::string_view new_text,
                   std::span<AlignList* const> lists);
void forget_typing_before(tk::Context& ctx, tk::Id field, quarn_engine::doc_state::DocId doc,
                          std::optional<std::string>& typing_base, std::string_view applied_text);
void reselect(tk::Context& ctx, tk::Id field, std::string_view text, std::size_t start, std::size_t end);

// The one text field all paragraph editors share.
tk::Id field_id();

}  // namespace quarn_desktop::tools::edit_text_ui
