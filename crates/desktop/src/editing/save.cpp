/*
 * Supplies the small pieces a save is put together from: the atomic write, the test for a mail
 * program's temporary copy, the proposed file name and the recent list. The functions share no
 * state and take what they need as arguments. The mail test compares path text only and reads
 * nothing from the disk.
 */
#include "quarn_desktop/editing/save.hpp"

#include <algorithm>

#include "quarn_desktop/open/open.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::editing::save {

namespace {

// After the first `marker`: exactly a cache folder and a file name, both
// non-empty, nothing deeper.
bool folder_and_file_after(std::string_view text, std::string_view marker) {
  // After the marker, "ab12/a.pdf" passes, while "a.pdf", "ab12/" and "ab12/x/a.pdf" do not.
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return false;
  const std::string_view rest = text.substr(at + marker.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size()) return false;
  return rest.find('/', slash + 1) == std::string_view::npos;
}

}  // namespace

std::expected<void, WriteError> write_atomically(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes) {
  return quarn_platform::staging::write_atomically(target, bytes, quarn_platform::staging::NameForm::Tagged);
}

std::string short_name(const std::filesystem::path& path) { return open::file_display_name(path); }

bool is_mail_temp_copy(const std::filesystem::path& path) {
  std::string text = quarn_platform::utf8::lossy(path.native());
  // The markers are written in lower case with forward slashes, so the path is brought to that
  // form before it is searched.
  std::replace(text.begin(), text.end(), '\\', '/');
  text = quarn_platform::ascii::lower(text);
  return folder_and_file_after(text, "/inetcache/content.outlook/") ||
         folder_and_file_after(text, "/temporary internet files/content.outlook/") ||
         text.find("/packages/microsoft.outlookforwindows_") != std::string::npos ||
         text.find("/library/containers/com.apple.mail/data/library/mail downloads/") != std::string::npos;
}

std::string proposed_file_name(std::string_view display_name) {
  // The ending counts in any case: "Plan.PDF" stays as it is and "Plan" becomes "Plan.pdf".
  if (display_name.size() >= 4 && quarn_platform::ascii::equal_fold(display_name.substr(display_name.size() - 4), ".pdf"))
    return std::string(display_name);
  return std::string(display_name) + ".pdf";
}

void put_first_recent(std::vector<prefs::RecentFile>& recent, prefs::RecentFile entry, std::size_t limit) {
  // Dropping the path's old entry first keeps each save from adding a duplicate; a file saved
  // again moves to the front, and entries past the limit fall off the end.
  std::erase_if(recent, [&](const prefs::RecentFile& r) { return r.path == entry.path; });
  recent.insert(recent.begin(), std::move(entry));
  if (recent.size() > limit) recent.resize(limit);
}

}  // namespace quarn_desktop::editing::save
