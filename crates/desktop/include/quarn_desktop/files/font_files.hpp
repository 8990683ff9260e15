#pragma once
// A font file picked for a paragraph or for added text boxes: read with a
// cap and checked as a face before anything uses it, so that a file the
// embedding would refuse never reaches the document or the text-box state.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarn_desktop::files {

// A font purpose reads one byte past the 16 MiB the embedding accepts, so
// that a file just over it is refused for its size by the face check.
inline constexpr std::uint64_t kFontReadLimit = 16'777'217;

// A face that passed the checks: the name the file is shown by, the program
// (shared by the edit, the application state and the recent-fonts record
// without copies) and the face's names.
struct PickedFont {
  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> program;
  std::string family;
  std::string postscript;
};

// Why a picked font is not used: the file could not be read, or its face is
// one the embedding refuses (the reason is the face check's own sentence).
struct FontRefusal {
  enum class Kind : std::uint8_t { Unreadable, Unusable };
  Kind kind = Kind::Unreadable;
  std::string name;
  std::string reason;
};

// Reads the file through the shared reader (a folder, FIFO or device is
// refused unread; at most kFontReadLimit bytes), then checks the face: the
// embedding rules (a standalone static TrueType/OpenType face with
// outlines, metrics, a Unicode map and permissions that allow editable
// embedding, at most 16 MiB) and FreeType's opening of it.
std::expected<PickedFont, FontRefusal> read_font_file(const std::filesystem::path& path);

}  // namespace quarn_desktop::files
