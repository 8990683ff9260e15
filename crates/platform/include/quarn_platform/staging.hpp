#pragma once
// Names for staging files of atomic saves. A file is written to a staging
// file beside its target and then moved over it in one step; each attempt at
// a free staging name takes the next value of a suffix sequence.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "quarn_platform/error.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_platform::staging {

// An endless sequence of 64-bit suffixes: value i is SipHash-1-3 of i (eight
// little-endian bytes) under a key pair that no other sequence of this thread
// shares.
class SuffixSequence {
 public:
  SuffixSequence(std::uint64_t k0, std::uint64_t k1) : k0_(k0), k1_(k1) {}
  std::uint64_t next() { return at(index_++); }
  std::uint64_t at(std::uint64_t i) const;
  std::uint64_t key0() const { return k0_; }
  std::uint64_t key1() const { return k1_; }

 private:
  std::uint64_t k0_, k1_;
  std::uint64_t index_ = 0;
};

// Takes the thread's current key pair (drawn once per thread from the system
// random source) and advances its first key, so two calls never share keys.
SuffixSequence staging_suffixes();

// A suffix as the atomic writers put it into a name: 16 lower-case hex digits.
std::string suffix_text(std::uint64_t value);

using CreationTime = std::chrono::system_clock::time_point;

// Gives the staged file the creation time of the file it replaces. Linux
// file systems keep the birth time to themselves (it cannot be set), so this
// does nothing; a save never fails over it.
void keep_created(int fd, std::optional<CreationTime> created);

// ---- Whole-file writes that readers see complete or not at all ----

// How the staging file beside the target is named; {base} is the target's
// file name ("save" when it is not UTF-8) cut to whole characters within 128
// bytes, {suffix} 16 lower-case hex digits.
enum class NameForm {
  Output,  // ".{base}.{suffix}.quarn-tmp", the command line's output files
  Tagged,  // ".{base}.quarn-{suffix}.tmp"
};

std::string staging_file_name(NameForm form, std::string_view target_name, std::string_view suffix);

enum class StagingErrorKind : std::uint8_t {
  ReadOnly,  // the target is a file nobody may write
  Taken,     // every staging name tried exists
  System,    // the system refused a step; code() says why
};

class StagingError : public quarn_platform::Error<StagingErrorKind> {
 public:
  using Kind = StagingErrorKind;

  static StagingError read_only();
  static StagingError taken();
  // `text` is the system's description; for an errno the caller passes
  // system_text(errno).
  static StagingError system(std::error_code code, std::string text);

  // permission_denied for ReadOnly, file_exists for Taken, the system's for
  // System.
  std::error_code code() const { return code_; }
  // The sentence: "the file is read-only; save a copy with Save As", "every
  // temporary file name tried is taken", or "{system text} (os error {n})".
  const std::string& message() const { return text(); }

 private:
  StagingError(Kind kind, std::string text, std::error_code code)
      : Error(kind, std::move(text)), code_(code) {}
  std::error_code code_;
};

// "{strerror} (os error {n})".
std::string system_text(int os_error);

// Writes `bytes` to a private staging file in the target's folder (the
// current folder when the path names none), flushes it, gives it the
// replaced file's permission bits and renames it over the target. A target
// whose permission bits allow nobody to write it is refused as read-only,
// whoever runs the program (root could write it anyway). On failure the
// target is untouched and no staging file is left.
std::expected<void, StagingError> write_atomically(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes, NameForm form);

// As write_atomically for the file `name` in the open folder `dir`, which
// holds the staging file too.
std::expected<void, StagingError> write_atomically_at(int dir, std::string_view name,
                                                      std::span<const std::uint8_t> bytes, NameForm form);

struct ManyWritten {
  std::size_t written = 0;            // files written, from the first, in order
  std::optional<StagingError> error;  // why the file after them was not
  bool stopped = false;               // `on_placed` ended the batch
};

// As write_atomically_at for each file of `batch` in the open folder `dir`,
// in order, flushed to disk together (files::write_atomic_batch_at); stops
// at the first failure, keeping the files written before it. `shown_dir`
// names the folder in errors. With Mode::NeverReplace a name that is taken
// by the time its file is placed stops the batch there. `on_placed` is as
// for files::write_atomic_batch_at.
ManyWritten write_many_atomically_at(int dir, std::span<const files::BatchFile> batch,
                                    const std::filesystem::path& shown_dir, NameForm form,
                                    files::Mode mode = files::Mode::Replace, const files::OnPlaced& on_placed = {});

}  // namespace quarn_platform::staging
