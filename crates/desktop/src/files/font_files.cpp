// Reading and checking a picked font file before a font purpose uses it.

#include "quarn_desktop/files/font_files.hpp"

#include "quarn_desktop/files/files.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_desktop::files {

std::expected<PickedFont, FontRefusal> read_font_file(const std::filesystem::path& path) {
  std::string name = picked_name(path);
  quarn_platform::files::ReadOptions options;
  options.max_bytes = kFontReadLimit;
  auto bytes = quarn_platform::files::read_file(path, options);
  if (!bytes) {
    // A file past the cap is the face check's size refusal, not a reading
    // failure: the user chose a font that is too large.
    if (bytes.error().kind() == quarn_platform::files::FileError::Kind::TooLarge)
      return std::unexpected(FontRefusal{FontRefusal::Kind::Unusable, std::move(name), "the selected font exceeds 16 MiB"});
    return std::unexpected(FontRefusal{FontRefusal::Kind::Unreadable, std::move(name), bytes.error().message()});
  }
  // The names come only from a face that passed the embedding rules and
  // that FreeType opens.
  auto names = quarn_fonts::embedding::names(*bytes);
  if (!names) return std::unexpected(FontRefusal{FontRefusal::Kind::Unusable, std::move(name), names.error().message()});
  PickedFont out;
  out.name = std::move(name);
  out.program = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  out.family = std::move(names->family);
  out.postscript = std::move(names->postscript);
  return out;
}

}  // namespace quarn_desktop::files
