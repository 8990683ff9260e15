#pragma once
// The modal window every dialog and prompt is drawn in, and the few pieces
// they all share: the pill buttons and right-to-left button rows, the title
// row, wrapped text and the theme colours.
//
// A modal dims the screen with a backdrop layer that covers everything drawn
// before it, so the pointer reaches nothing underneath; its window lies on a
// layer of its own above the backdrop, centred on the screen. While it is
// shown the keyboard focus is kept inside it (on its primary button unless
// the user moved it to another of its widgets), so Enter and Space act on the
// dialog and never on what is under it.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "weft_ui/tk.hpp"

namespace quarn_desktop::dialogs {

// The theme colours dialogs draw with, taken from the program's theme in
// force (the light palette before one is applied).
struct Tokens {
  weft_ui::tk::Color32 text = weft_ui::tk::Color32::rgb(34, 34, 38);
  weft_ui::tk::Color32 secondary_text = weft_ui::tk::Color32::rgb(94, 94, 102);
  weft_ui::tk::Color32 muted_text = weft_ui::tk::Color32::rgb(107, 107, 115);
  weft_ui::tk::Color32 border = weft_ui::tk::Color32::rgb(218, 218, 222);
  weft_ui::tk::Color32 panel_fill = weft_ui::tk::Color32::rgb(240, 240, 243);
  weft_ui::tk::Color32 pressed_fill = weft_ui::tk::Color32::rgb(228, 228, 233);
  weft_ui::tk::Color32 accent = weft_ui::tk::Color32::rgb(27, 99, 224);
  weft_ui::tk::Color32 surface = weft_ui::tk::Color32::rgb(255, 255, 255);  // the window's fill
  bool dark = false;

  static Tokens get(const weft_ui::tk::Context& ctx);
};

// Warnings and errors inside dialogs and prompts.
inline constexpr weft_ui::tk::Color32 kWarningRed = weft_ui::tk::Color32::rgb(209, 59, 59);

// Space between the content and the window's edge, left and right, and above
// and below; the stored rectangle is the content's grown by these.
inline constexpr weft_ui::tk::Vec2 kModalMargin{20.0f, 16.0f};

// The height of a dialog's pill buttons, and the least height of its
// interactive widgets.
inline constexpr float kButtonHeight = 30.0f;

// The dialog style: 1-point outlines and 4-point corners on widgets, a
// 1.5-point accent selection stroke, interactive widgets at least 30 points
// high, and no vertical gap between items but those the body gives.
weft_ui::tk::Style dialog_style(const weft_ui::tk::Context& ctx, const Tokens& tokens);

struct Modal {
  weft_ui::tk::Id id;
};

// A modal window under an identifier made from `id_text` ("dialog",
// "link_prompt"...).
Modal modal(std::string_view id_text);

// Draws the modal: the dimmed backdrop, then the window `width` points wide
// inside its margins, centred on the screen, with `content` drawn in it in
// the dialog style (1-point outlines and 4-point corners on widgets, a
// 1.5-point accent selection stroke, interactive widgets at least 30 points
// high). Stores the window's rectangle in the context's memory under the
// modal's identifier (see modal_rect). Answers whether the user asked to
// close it this frame: Escape while it is the top modal (the key is then
// consumed), or a click on the backdrop outside the window.
bool show_modal(weft_ui::tk::Context& ctx, const Modal& modal, float width,
                const std::function<void(weft_ui::tk::Ui&)>& content);

// The rectangle of the modal's window as last shown: the content's rectangle
// grown by kModalMargin.
std::optional<weft_ui::tk::Rect> modal_rect(const weft_ui::tk::Context& ctx, const Modal& modal);

// Whether a modal was shown in the previous frame: its backdrop still covers
// the screen until this frame's modals are drawn.
bool modal_layer_on_top(const weft_ui::tk::Context& ctx);

// A pill-shaped text button. `primary` fills it in the accent colour with
// white text and makes it the button that takes the keyboard focus when the
// modal opens; `marked` gives it the keyboard focus now. A press is a click
// with the primary pointer button, or Enter or Space while it has the focus.
weft_ui::tk::Response pill_button_marked(weft_ui::tk::Ui& ui, std::string_view label, bool primary,
                                         bool marked);

// One button of a row: its English text (shown translated), and how it looks.
struct RowButton {
  std::string_view english;
  bool primary = false;
  bool enabled = true;
  float space_before = 0.0f;  // extra space between it and the button to its right
};

// A row of pill buttons laid out from the right edge of the available width,
// the first listed rightmost. Answers the English text of the button pressed.
std::optional<std::string_view> button_row(weft_ui::tk::Ui& ui, std::span<const RowButton> buttons);

// The title of a dialog or prompt: the named icon 22 × 22 points in the
// secondary text colour (the icon "square" for a name the icon set lacks, no
// icon for an empty name), then the text in the semibold family at `size`.
// The text also becomes the modal window's accessible name.
void title_row(weft_ui::tk::Ui& ui, std::string_view icon, std::string_view text, float size);

// Text wrapped to the available width; `break_anywhere` also breaks inside
// words (addresses and paths have few spaces).
weft_ui::tk::Response wrapped_text(weft_ui::tk::Ui& ui, std::string_view text,
                                   const weft_ui::tk::FontId& font, weft_ui::tk::Color32 color,
                                   bool break_anywhere = false);

// The label cell of a row in a dialog's grid: `text` at 13 points in
// `colour`, `size` points large and centred on its height, reported as a
// label for assistive tools. Answers its identifier, which labels the
// control beside it.
weft_ui::tk::Id grid_label(weft_ui::tk::Ui& row, std::string_view text, weft_ui::tk::Vec2 size,
                           weft_ui::tk::Color32 colour);
// The space after a grid's label column: `gap` points from the label cell to
// the control beside it, the row's own item spacing counted in.
void column_gap(weft_ui::tk::Ui& row, float gap);

// A page-number drag field over 1..most, `size` large, in a dialog's row.
// `typing` says whether the user is typing into it (its text field has the
// focus); the value changes only once the typing ends.
struct PageField {
  weft_ui::tk::Id id;
  bool typing = false;
};
PageField page_field(weft_ui::tk::Ui& row, std::string_view salt, std::size_t& value, std::size_t most,
                     weft_ui::tk::Vec2 size, std::optional<weft_ui::tk::Id> labelled_by);
// The page typed so far into the page field `field` over 1..most, while it
// is typed into and its text reads as a number.
std::optional<std::size_t> typed_page(const weft_ui::tk::Context& ctx, weft_ui::tk::Id field, std::size_t most);
// A button that acts in the frame it is clicked in calls this before it
// reads `value`: a page still being typed into the field counts.
void take_typed_page(weft_ui::tk::Context& ctx, weft_ui::tk::Id field, std::size_t& value, std::size_t most);

// A font of a named family ("semibold", "medium", "monospace"), or of the
// proportional family when the context has no such family.
weft_ui::tk::FontId family_font(const weft_ui::tk::Context& ctx, std::string_view family, float size);

}  // namespace quarn_desktop::dialogs
