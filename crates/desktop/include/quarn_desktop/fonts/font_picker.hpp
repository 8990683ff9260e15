#pragma once
// The in-window picker of installed fonts for the Edit panel's text
// formatting: a searchable list of faces grouped by family whose chosen file
// answers the panel's font request as a file picked in a dialog would. And
// the profile of faces the user worked with: the recent faces (newest
// first, at most 10) and the bounded read of a face's file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_engine/text_fonts.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::fonts::font_profile {

using FontFace = prefs::FontFace;

inline constexpr std::size_t kMaxRecentFaces = 10;
inline constexpr std::uintmax_t kMaxFaceBytes = 16'777'216;

// The file's bytes; none when it cannot be read or is larger than 16 MiB.
std::optional<std::vector<std::uint8_t>> read_face_bytes(const std::filesystem::path& path);

// Puts the face at the front of `recent` (an entry with the same path moves
// there), keeping at most 10. Names come from the font's name table, else
// both are the file's stem.
void record_recent_face(std::vector<FontFace>& recent, const std::filesystem::path& path,
                        std::span<const std::uint8_t> bytes);

// The face new text gets before the user has used any: of the installed
// files grouped by family, PT Astra Serif when installed (ASCII case
// ignored), else the first family; in it the plainest face: a face name
// ending in none of "-Bold", "-Italic" and "-BoldItalic" before one ending
// in "-Bold", then "-Italic", then "-BoldItalic", the first of equals. None
// without installed files.
std::optional<FontFace> installed_default_face(const std::vector<quarn_engine::text_fonts::FontFile>& files);

}  // namespace quarn_desktop::fonts::font_profile

namespace quarn_desktop::fonts::font_picker {

// What the chosen font is for: the paragraph being formatted on a page, or
// the added text's format.
struct ParagraphFont {
  std::size_t page = 0;
  bool operator==(const ParagraphFont&) const = default;
};
struct TextBoxFont {
  bool operator==(const TextBoxFont&) const = default;
};
using FontRequest = std::variant<ParagraphFont, TextBoxFont>;

// The families with their font files, ordered by lower-cased family name,
// then by the exact family name; within a family regular faces first, then
// bold, italic and bold italic, each by PostScript name.
std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> grouped_by_family(
    const std::vector<quarn_engine::text_fonts::FontFile>& files);

struct FontPicker {
  FontRequest target;
  std::string query;
  bool typing = false;  // a text field held the keyboard at the end of the last frame
};

class Host {
 public:
  virtual ~Host() = default;
  // The installed font files, or none while they are still being found.
  virtual std::optional<std::vector<quarn_engine::text_fonts::FontFile>> installed_font_files(
      weft_ui::tk::Context& ctx);
  virtual void use_paths(const FontRequest& /*target*/, std::vector<std::filesystem::path> /*paths*/) {}
};

// Once per frame after the dialogs; nothing while no picker is open.
void show(std::optional<FontPicker>& picker, Host& host, weft_ui::tk::Context& ctx);

// The face's row label: its name without the family prefix and hyphen.
std::string face_label(std::string_view family, std::string_view face);
// The query trimmed and in lower case.
std::string search_key(std::string_view query);
bool face_matches(std::string_view key, std::string_view family, std::string_view face);

struct PickerSize {
  float width = 0;
  float list_max_height = 0;
};
PickerSize picker_size(weft_ui::tk::Rect screen);

// Where the picker's window was drawn this frame, for clicks outside it.
std::optional<weft_ui::tk::Rect> window_rect(const weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::fonts::font_picker
