#pragma once
// The staged files of the Combine tab: one record per entry of the list,
// the file on its way in, what reading a staged PDF found, the column and
// sort key, and one step of the staging history.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::workflows::combine_ui::files {

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;
using PageSizes = std::shared_ptr<const std::vector<std::pair<float, float>>>;
using Time = std::chrono::system_clock::time_point;
using DocId = quarn_engine::doc_state::DocId;

// Whether a password stands between the entry and combining.
enum class FileLock : std::uint8_t { NeedsPassword = 0, NeedsPermissions = 1, Unlocked = 2 };

// The pages a range text takes: (count, first page written) or why not.
using RangeCheck = std::variant<std::pair<std::uint64_t, std::size_t>, std::string>;

// What reading a staged PDF found.
struct Assessed {
  std::vector<std::string> warnings;  // a security note, then at most five of the reader's
  std::optional<std::string> problem;
  PageSizes page_sizes;
  std::uint64_t page_count = 0;
  FileLock lock = FileLock::Unlocked;
};

// The engine's word on a source: it opened, or why not.
struct Verdict {
  enum class Kind : std::uint8_t { Opened, PasswordProtected, WrongPassword, CopyingNotAllowed, Unreadable };
  Kind kind = Kind::Opened;
  std::string sentence;  // Unreadable only
};

// Reading failed: the password was wrong, or neither the engine nor the
// document reader could read the bytes (the engine's sentence).
struct WrongPassword {};
struct Unreadable {
  std::string sentence;
};
using Assessment = std::variant<Assessed, WrongPassword, Unreadable>;

// Reads a staged PDF: the engine's verdict (from `verdict`, normally the
// engine's own source check), then the document reader for pages, sizes,
// the encryption flag and its warnings.
Assessment assess(const SharedBytes& bytes, const std::optional<std::string>& password, const Verdict& verdict);
// The engine's source check of the bytes, opened without a password.
Verdict source_verdict(const SharedBytes& bytes);

// The last-modified time of the file at `path` (links followed); none when
// the file system gives none.
std::optional<Time> modified_time(const std::filesystem::path& path);

// A file on its way into the list.
struct Incoming {
  std::optional<DocId> document;
  std::string name;
  std::optional<std::string> note;
  SharedBytes bytes;
  std::optional<Time> modified;
};

// One entry of the staged list.
struct CombineFile {
  std::optional<DocId> document;
  std::string name;
  std::string range;
  std::vector<std::string> warnings;
  std::optional<std::string> problem;
  std::optional<std::string> password;
  std::optional<std::string> note;
  std::optional<std::pair<std::string, RangeCheck>> range_check;
  SharedBytes bytes;
  SharedBytes file_bytes;
  PageSizes page_sizes;
  std::uint64_t entry_id = 0;
  std::uint64_t source_id = 0;
  std::uint64_t page_count = 0;
  std::uint64_t revision = 0;
  std::optional<Time> modified;
  FileLock lock = FileLock::Unlocked;

  bool unreadable() const { return problem.has_value() && lock == FileLock::Unlocked; }
  bool locked() const { return lock != FileLock::Unlocked; }
  std::uint64_t size() const { return bytes ? bytes->size() : 0; }
  // The range check, cached by the text it was made for.
  RangeCheck checked_range();
  // Every page taken, in order, or why the range text takes none.
  std::variant<std::vector<std::size_t>, std::string> pages_taken() const;
  // Puts a reading result into the entry: a new revision, the note first
  // among the warnings, the range cache emptied.
  void take(Assessed assessed, std::optional<std::string> password);
};

// A column of the file table and a key to sort the list by.
enum class SortKey : std::uint8_t { Name, Pages, Size, Modified, Warnings };
std::string_view saved_name(SortKey key);
std::optional<SortKey> sort_key_named(std::string_view name);

// One step of the staging history.
struct Snapshot {
  std::vector<CombineFile> files;
  std::set<std::uint64_t> selection;
  std::optional<std::pair<SortKey, bool>> sort;
};

// The open unlock prompt: whom the password is for and what was typed.
// The password lives here while it is typed and nowhere else.
struct UnlockPrompt {
  std::vector<std::uint64_t> targets;
  std::pair<float, float> anchor{0, 0};  // screen point the prompt hangs from
  std::string password;
  std::optional<std::string> error;
  bool show = false;
  bool focused = false;
};

// The page preview of one staged file: which file, the position of the
// page shown in the pages it takes, the page index once it was laid out,
// and the page list in use with the range text and page count it was made
// for.
struct Preview {
  struct Pages {
    std::string range;
    std::uint64_t page_count = 0;
    std::shared_ptr<const std::vector<std::size_t>> pages;
  };
  std::uint64_t entry = 0;
  std::size_t position = 0;
  std::optional<std::size_t> page;
  std::optional<Pages> pages;
};

// The extensions staged from folders and cut off names when combining,
// after "pdf": pictures and text.
bool combinable_extension(std::string_view name);
// The name of a part: the name without its extension when that is "pdf"
// or a picture or text extension, else the whole name.
std::string part_name(std::string_view name);

}  // namespace quarn_desktop::workflows::combine_ui::files

namespace quarn_desktop::workflows::combine_grid {

// The pages an expanded file shows in the grid, kept while the file's range
// text and page count are the ones it was built for. Copies share the lists.
struct PageList {
  std::string range;
  std::uint64_t page_count = 0;
  std::shared_ptr<const std::vector<std::size_t>> pages;         // in the order the range gives
  std::shared_ptr<const std::vector<std::size_t>> sorted_pages;  // ascending
};

}  // namespace quarn_desktop::workflows::combine_grid
