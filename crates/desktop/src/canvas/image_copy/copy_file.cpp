/*
 * Writes a picked page image as a file into a Clipboard folder that keeps only the latest copy.
 * copied_base_name and copied_file_name build a name of the form "Plan p3 img2.png", and
 * is_copied_image_name recognises that form again. write_copy relies on this recognition twice: to
 * accept the new name and to decide which older files it may delete. A change to the naming must
 * therefore be made in both the builder and the recogniser.
 */
#include <algorithm>
#include <system_error>

#include "quarn_desktop/canvas/image_pick.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::canvas::image_pick {

namespace fs = std::filesystem;

namespace {

// An empty string fails, so a name with " p" or " img" but no number after it is not taken for a
// copy.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Control characters and the characters Windows does not allow in file names.
bool reserved(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  return std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
}

// A folder entry the copy may delete: not a folder and not a link (a link
// in the folder is left alone rather than followed).
bool plain_entry(const fs::directory_entry& entry) {
  std::error_code ec;
  const fs::file_status status = entry.symlink_status(ec);
  return !ec && !fs::is_directory(status) && !fs::is_symlink(status);
}

}  // namespace

// Reads the name from its end, so a base that itself contains " p" or " img" still parses. The
// extension must be in lower case.
bool is_copied_image_name(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  if (ext != ".png" && ext != ".jpg") return false;
  const std::string_view stem = name.substr(0, name.size() - 4);
  const std::size_t img = stem.rfind(" img");
  if (img == std::string_view::npos || !all_digits(stem.substr(img + 4))) return false;
  const std::string_view before = stem.substr(0, img);
  const std::size_t p = before.rfind(" p");
  // A position of 0 would mean an empty base name.
  if (p == std::string_view::npos || p == 0) return false;
  return all_digits(before.substr(p + 2));
}

std::string copied_base_name(std::string_view document_name) {
  const std::size_t dot = document_name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? document_name : document_name.substr(0, dot);
  // Cutting decoded characters rather than bytes keeps the limit of 80 from splitting a multi-byte
  // character.
  std::u32string chars = quarn_platform::utf8::decode_lossy(stem);
  if (chars.size() > 80) chars.resize(80);
  for (char32_t& c : chars)
    if (reserved(c)) c = U'_';
  // Spaces go first, then dots: " ..Plan. " becomes "Plan".
  std::size_t begin = 0, end = chars.size();
  while (begin < end && is_space(chars[begin])) ++begin;
  while (end > begin && is_space(chars[end - 1])) --end;
  while (begin < end && chars[begin] == U'.') ++begin;
  while (end > begin && chars[end - 1] == U'.') --end;
  // A name such as ".pdf" has nothing before its last dot and ends up here.
  if (begin == end) return "QUARN";
  return quarn_platform::utf8::encode(std::u32string_view(chars).substr(begin, end - begin));
}

// Both indices count from zero and are shown from one.
std::string copied_file_name(std::string_view base, std::size_t page, std::size_t image, std::string_view extension) {
  return std::string(base) + " p" + std::to_string(page + 1) + " img" + std::to_string(image + 1) + "." +
         std::string(extension);
}

std::optional<fs::path> copy_folder(const std::optional<fs::path>& portable_data,
                                    const std::optional<fs::path>& local_product) {
  if (portable_data) return *portable_data / "Clipboard";
  // A relative path would depend on the working directory, so it gives no folder.
  if (local_product && local_product->is_absolute()) return *local_product / "Clipboard";
  return std::nullopt;
}

std::expected<fs::path, std::string> write_copy(const fs::path& folder, const std::string& name,
                                                std::span<const std::uint8_t> bytes) {
  // The name pattern alone would let "a/b p1 img1.png" through; refusing separators keeps the file
  // directly in the folder.
  if (!is_copied_image_name(name) || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return std::unexpected(std::string("the file name is not valid"));
  std::error_code ec, made;
  // The error is kept apart and not acted on yet: what counts is whether a real folder stands
  // there afterwards.
  fs::create_directories(folder, made);
  // A link is not followed: the copy goes only into a real folder.
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (!fs::is_directory(status)) {
    if (fs::exists(status)) return std::unexpected(folder.string() + " is not a folder");
    return std::unexpected(made ? made.message() : ec.message());
  }
  // Only the latest copy stays; a file the user put there under another
  // kind of name is never touched.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry_name = it->path().filename().string();
    if (!quarn_platform::utf8::valid(entry_name) || !is_copied_image_name(entry_name) || !plain_entry(*it)) continue;
    // An old copy that cannot be deleted does not stop the new one from being written.
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
  const fs::path target = folder / name;
  if (auto written = quarn_platform::staging::write_atomically(target, bytes, quarn_platform::staging::NameForm::Tagged);
      !written)
    return std::unexpected(written.error().message());
  fs::path full = fs::weakly_canonical(target, ec);
  // The file is already written by now, so a failure to resolve its path still returns the plain
  // one.
  return ec ? target : full;
}

}  // namespace quarn_desktop::canvas::image_pick
