/*
 * Turns a source file's bytes into the facts a Combine entry holds, and works out names and page
 * ranges for it. source_verdict tries to open the bytes, assess joins that verdict with what the
 * renderer reports, and CombineFile::take stores the outcome under a fresh revision. After that
 * checked_range answers from the range text and the stored page count, keeping its answer until
 * the range changes or take runs again. The remaining functions map sort keys and file names and
 * keep no state.
 */
#include "quarn_desktop/workflows/combine_ui/files.hpp"

#include <sys/stat.h>

#include <array>
#include <atomic>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/combine_ui/parts.hpp"
#include "quarn_engine/sources.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_render/inspect/core.hpp"

namespace quarn_desktop::workflows::combine_ui::files {

namespace {

// Every reading result put into an entry gets a number no other one has,
// so pictures made from an older result are never shown for a newer one.
std::atomic<std::uint64_t> g_revisions{0};

constexpr std::size_t kReaderWarnings = 5;

// Written in lower case without the dot; combinable_extension ignores case when it compares
// against them.
constexpr std::array<std::string_view, 14> kExtensions = {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif",
                                                          "bmp", "jp2", "j2k", "jpx", "pcx", "txt", "text"};

// The text after the last "." of a name, unless that "." begins it.
std::optional<std::string_view> extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

// Follows symbolic links, as stat does, and gives nothing when the file can't be examined.
std::optional<Time> modified_time(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                         std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Yields only a default Verdict or Unreadable with the engine's own sentence; the password kinds
// that assess handles don't come from here.
Verdict source_verdict(const SharedBytes& bytes) {
  auto opened = quarn_engine::sources::source_document(bytes);
  if (opened) return Verdict{};
  return Verdict{Verdict::Kind::Unreadable, opened.error()};
}

// Unreadable is returned only when the renderer fails too. If it can still inspect the file, the
// result is an Assessed that carries a problem text next to its page count and sizes.
Assessment assess(const SharedBytes& bytes, const std::optional<std::string>& password, const Verdict& verdict) {
  using Kind = Verdict::Kind;
  if (verdict.kind == Kind::WrongPassword) return WrongPassword{};
  auto info = quarn_render::inspect::core::inspect(bytes);
  if (verdict.kind == Kind::Unreadable && !info) return Unreadable{verdict.sentence};
  Assessed out;
  auto sizes = std::make_shared<std::vector<std::pair<float, float>>>();
  if (info) {
    sizes->reserve(info->pages.size());
    for (const auto& page : info->pages) sizes->emplace_back(page.size[0], page.size[1]);
    out.page_count = sizes->size();
  } else {
    // Without the renderer's report only the count is known, so page_sizes stays empty and can be
    // shorter than page_count.
    out.page_count = quarn_engine::sources::source_page_count(bytes).value_or(0);
  }
  out.page_sizes = std::move(sizes);
  switch (verdict.kind) {
    case Kind::PasswordProtected:
      out.problem = i18n::t("Password-protected");
      out.lock = FileLock::NeedsPassword;
      break;
    case Kind::CopyingNotAllowed:
      out.problem = password ? i18n::t("Opened, but its security settings don't allow combining. Enter the "
                                       "permissions password.")
                             : i18n::t("Its security settings don't allow copying pages");
      out.lock = FileLock::NeedsPermissions;
      break;
    case Kind::Unreadable:
      out.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", verdict.sentence}});
      break;
    default:
      break;
  }
  // The note on lost protection is for files that can be combined; one with a problem shows that
  // instead.
  if (!out.problem && (password || (info && info->encrypted)))
    out.warnings.push_back(password ? i18n::t("Unlocked: the combined file won't be password-protected")
                                    : i18n::t("Protected: the combined file won't keep its security settings"));
  if (info)
    for (std::size_t i = 0; i < info->warnings.size() && i < kReaderWarnings; ++i)
      out.warnings.push_back(info->warnings[i]);
  return out;
}

// Gives the number of pages and the first one, or the error text. Pages 4, 5, 2 give {3, 4}; an
// empty list gives {0, 0}.
RangeCheck CombineFile::checked_range() {
  // The key is the range text alone, so a new page count goes unnoticed here; take resets
  // range_check for that reason.
  if (range_check && range_check->first == range) return range_check->second;
  RangeCheck result = std::string();
  auto pages = pages_taken();
  if (auto* list = std::get_if<std::vector<std::size_t>>(&pages))
    result = std::pair<std::uint64_t, std::size_t>{list->size(), list->empty() ? 0 : list->front()};
  else
    result = std::get<std::string>(pages);
  range_check = std::pair{range, result};
  return result;
}

std::variant<std::vector<std::size_t>, std::string> CombineFile::pages_taken() const {
  return parts::pages_of(range, page_count);
}

void CombineFile::take(Assessed assessed, std::optional<std::string> given) {
  page_count = assessed.page_count;
  page_sizes = std::move(assessed.page_sizes);
  problem = std::move(assessed.problem);
  lock = assessed.lock;
  password = std::move(given);
  // Incremented before use, so the first reading gets 1 and no reading gets 0.
  revision = ++g_revisions;
  warnings.clear();
  // The list is rebuilt on each reading, so the entry's own note has to be put back, ahead of the
  // new warnings.
  if (note) warnings.push_back(*note);
  for (auto& w : assessed.warnings) warnings.push_back(std::move(w));
  range_check.reset();
}

// Indexed by the enumerator's value, so the order of kNames must follow SortKey, and a new key
// needs a name here and a higher bound in sort_key_named.
std::string_view saved_name(SortKey key) {
  static constexpr std::array<std::string_view, 5> kNames = {"name", "pages", "size", "modified", "warnings"};
  return kNames[static_cast<std::size_t>(key)];
}

std::optional<SortKey> sort_key_named(std::string_view name) {
  for (std::uint8_t k = 0; k < 5; ++k)
    if (saved_name(static_cast<SortKey>(k)) == name) return static_cast<SortKey>(k);
  return std::nullopt;
}

bool combinable_extension(std::string_view name) {
  const auto ext = extension(name);
  if (!ext) return false;
  for (auto known : kExtensions)
    if (quarn_platform::ascii::equal_fold(*ext, known)) return true;
  return false;
}

// Cuts only a known extension: "scan.PDF" becomes "scan", while "notes.v2" and ".pdf" stay whole.
std::string part_name(std::string_view name) {
  if (!combinable_extension(name)) return std::string(name);
  return std::string(name.substr(0, name.rfind('.')));
}

}  // namespace quarn_desktop::workflows::combine_ui::files
