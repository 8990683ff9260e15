#pragma once
// The text-format panel: the controls that format edited page text, a text
// box or the default format of new text boxes, the small widgets they are
// built from, and the font choices as the panel and the font picker list
// them. The panel edits the settings it is lent and reports what the user
// asked for; it never changes a document.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/fonts/font_picker.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tool_states/text_extras.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_engine/text_fonts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::panels::format_text_ui {

namespace tk = weft_ui::tk;
using quarn_edit::added::types::AddedText;
using tool_states::edit_text::Extras;

// The families with their font files (fonts/font_picker.hpp).
using fonts::font_picker::grouped_by_family;

// ---- What the panel reports ----

struct KeepSourceFonts {
  bool operator==(const KeepSourceFonts&) const = default;
};
struct UsePageFont {
  std::string name;
  bool operator==(const UsePageFont&) const = default;
};
struct UseFontFile {
  std::filesystem::path path;
  bool checked = false;  // the panel always leaves it false
  bool operator==(const UseFontFile&) const = default;
};
struct RescanFonts {
  bool operator==(const RescanFonts&) const = default;
};
using FontAction = std::variant<KeepSourceFonts, UsePageFont, UseFontFile, RescanFonts>;

enum class Script : std::uint8_t { Superscript, Subscript };

struct Outcome {
  std::optional<FontAction> font;  // the last choice of the frame
  bool changed = false;
  bool size_set = false;  // a size was committed, even an unchanged one while sizes are mixed
  std::optional<Script> script;
};

// ---- What the panel is given ----

// A font of the document: its name and the label shown for it.
struct PageFont {
  std::string name;
  std::string label;
};

struct PanelFonts {
  std::string family_label;  // the font drop-down's caption
  std::vector<quarn_engine::text_fonts::FontFile> installed;
  std::vector<PageFont> page_fonts;  // empty for text boxes
  bool size_mixed = false;
};

// The selection the style row and the alignment look at.
struct FormatTarget {
  std::optional<std::pair<std::size_t, std::size_t>> selection;  // byte range [start, end)
  std::string text;
  bool per_line_alignment = false;  // text boxes may align single lines, page text may not
};

// ---- Values and rules ----

// Alignment bytes: left 0, centre 1, right 2, justify 3; in per-line lists
// 255 means the line follows the paragraph's alignment.
inline constexpr std::uint8_t kFollows = 255;
std::uint8_t align_byte(quarn_edit::added::types::Align align);
// The per-line list as bytes, and back; trailing 255 entries are not stored.
std::vector<std::uint8_t> per_line(const AddedText& text);
void set_per_line(AddedText& text, std::vector<std::uint8_t> bytes);

// The alignment the button shows: the per-line entry of the selection's
// first line when a non-empty selection has one, otherwise the box's.
std::uint8_t shown_alignment(const AddedText& text, const std::optional<FormatTarget>& target);
// Why an alignment cannot be chosen now (the planned hover's label), or none
// when it can: page text aligns whole paragraphs only.
std::optional<std::string> alignment_unavailable(const std::optional<FormatTarget>& target);
// Applies an alignment choice; false when it cannot apply (see above).
bool apply_alignment(AddedText& text, const std::optional<FormatTarget>& target, std::uint8_t value);

// Two decimals, trailing zeros and a trailing point removed: 1.5 "1.5",
// 100 "100", -0.001 "-0".
std::string number(double value);
// The shortest decimal form that reads back exactly, without ".0".
std::string shortest(double value);
// The size field's text: "Mixed" (translated) when mixed or not above 0.
std::string size_text(double value, bool mixed);
// A typed size: a decimal number from 1 to 500 after trimming.
std::optional<double> parse_size(std::string_view text);

inline constexpr std::array<double, 16> kSizePresets = {4, 6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};
inline constexpr std::array<double, 8> kLineSpacings = {0, 1, 1.15, 1.2, 1.5, 2, 2.5, 3};  // 0: "Auto"

// A drag-number field with presets.
struct NumberField {
  std::string_view suffix;
  double step = 1;
  double min = 0;
  double max = 0;
  std::array<double, 8> presets{};
  std::string_view label;  // English
};
inline constexpr NumberField kHorizontalScale{" %", 1, 10, 400, {50, 75, 90, 100, 110, 125, 150, 200},
                                             "Horizontal scale"};
inline constexpr NumberField kCharacterSpacing{" pt", 0.1, -5, 50, {-1, -0.5, 0, 0.5, 1, 2, 3, 5},
                                              "Character spacing"};

// The width of the number fields and spacing drop-downs for the panel's
// available width.
float number_width(float available);

// An installed file's entry label: "Inter — Bold" for Inter-Bold, else its
// full name.
std::string font_file_label(const quarn_engine::text_fonts::FontFile& file);
// Page fonts the editor made up for installed faces are not offered again.
bool page_font_listed(std::string_view name);
// Whether the frame changed anything: an explicit size always counts.
bool changed(const AddedText& before, const AddedText& after, const std::optional<Extras>& extras_before,
             const std::optional<Extras>& extras_after, bool size_set);

// ---- Widgets ----

// The 22 x 26 arrow that opens a preset list.
tk::Response preset_arrow(tk::Ui& ui, std::string_view hover);
// A 22 x 26 icon that names the field after it; muted while disabled.
tk::Response labelled_icon(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view label);
// A disabled 30-point icon button for a control that is not available yet;
// hovering shows "{label} — Planned".
tk::Response planned(tk::Ui& ui, std::string_view icon, std::string_view label);
// The planned hover text for an English label.
std::string planned_text(std::string_view label);
// The bordered field frame around a field and its arrow, `size` wide and high.
void boxed(tk::Ui& ui, const theme::Tokens& tokens, tk::Vec2 size, const std::function<void(tk::Ui&)>& add);
// The font-size field with its presets; true when a size was committed.
bool font_size_input(tk::Ui& ui, double& size, bool mixed, tk::Vec2 margin);
// A drag-number field with its suffix, range and presets in its box;
// `width` is the number width.
tk::Response number_with_presets(tk::Ui& ui, const theme::Tokens& tokens, const NumberField& field, double& value,
                                 float width, std::optional<tk::Id> labelled_by);

// The panel under the heading "Format text".
Outcome panel(tk::Ui& ui, const theme::Tokens& tokens, AddedText& text, Extras* extras, const PanelFonts& fonts,
              const std::optional<FormatTarget>& target);

}  // namespace quarn_desktop::panels::format_text_ui
