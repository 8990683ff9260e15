#include "quarn_platform/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "quarn_platform/files.hpp"
#include "quarn_platform/siphash.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_platform::staging {
namespace {

struct ThreadKeys {
  std::uint64_t k0 = siphash::random_u64();
  std::uint64_t k1 = siphash::random_u64();
};

ThreadKeys& thread_keys() {
  thread_local ThreadKeys keys;
  return keys;
}

constexpr std::size_t kMaxBaseBytes = 128;

// The target's name cut to the whole characters that fit in 128 bytes, so
// that the staging name stays within the file system's name limit.
std::string_view base_name(std::string_view name) {
  if (!utf8::valid(name)) return "save";
  std::size_t end = 0;
  while (end < name.size()) {
    const std::size_t len = utf8::decode(name, end).len;
    if (end + len > kMaxBaseBytes) break;
    end += len;
  }
  return name.substr(0, end);
}

std::string output_name(std::string_view name, std::string_view suffix) {
  return staging_file_name(NameForm::Output, name, suffix);
}
std::string tagged_name(std::string_view name, std::string_view suffix) {
  return staging_file_name(NameForm::Tagged, name, suffix);
}

}  // namespace

std::uint64_t SuffixSequence::at(std::uint64_t i) const {
  std::array<std::uint8_t, 8> le{};
  for (int b = 0; b < 8; ++b) le[b] = static_cast<std::uint8_t>(i >> (8 * b));
  return siphash::siphash13(k0_, k1_, le);
}

SuffixSequence staging_suffixes() {
  ThreadKeys& keys = thread_keys();
  SuffixSequence seq(keys.k0, keys.k1);
  ++keys.k0;
  return seq;
}

std::string suffix_text(std::uint64_t value) { return fmt::format("{:016x}", value); }

void keep_created(int, std::optional<CreationTime>) {}

std::string staging_file_name(NameForm form, std::string_view target_name, std::string_view suffix) {
  const std::string_view base = base_name(target_name);
  if (form == NameForm::Tagged) return fmt::format(".{}.quarn-{}.tmp", base, suffix);
  return fmt::format(".{}.{}.quarn-tmp", base, suffix);
}

std::string system_text(int os_error) {
  return fmt::format("{} (os error {})", std::strerror(os_error), os_error);
}

StagingError StagingError::read_only() {
  return StagingError(Kind::ReadOnly, "the file is read-only; save a copy with Save As",
                      std::make_error_code(std::errc::permission_denied));
}

StagingError StagingError::taken() {
  return StagingError(Kind::Taken, "every temporary file name tried is taken",
                      std::make_error_code(std::errc::file_exists));
}

StagingError StagingError::system(std::error_code code, std::string text) {
  return StagingError(Kind::System, std::move(text), code);
}

namespace {

// The checks on a target already there, before anything is written. The
// mode bits stand for the read-only attribute. They are checked here rather
// than left to the system because root may write any file.
std::optional<StagingError> refused(const struct stat* existing) {
  if (!existing) return std::nullopt;
  if (S_ISDIR(existing->st_mode))
    return StagingError::system(std::error_code(EISDIR, std::generic_category()), system_text(EISDIR));
  if ((existing->st_mode & 0222) == 0) return StagingError::read_only();
  return std::nullopt;
}

StagingError translated(const files::FileError& e) {
  if (e.kind() == files::FileError::Kind::Io && e.os_error() == EEXIST) return StagingError::taken();
  if (e.os_error() != 0)
    return StagingError::system(std::error_code(e.os_error(), std::generic_category()), system_text(e.os_error()));
  // A FIFO, device or socket at the target, or a path without a file name.
  return StagingError::system(std::make_error_code(std::errc::invalid_argument), "not a regular file");
}

// The one checks and translation of both forms; `write` does the writing.
template <typename Write>
std::expected<void, StagingError> staged_write(const struct stat* existing, Write write) {
  if (auto refusal = refused(existing)) return std::unexpected(std::move(*refusal));
  auto written = write();
  if (written) return {};
  return std::unexpected(translated(written.error()));
}

}  // namespace

std::expected<void, StagingError> write_atomically(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes, NameForm form) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  return staged_write(exists ? &st : nullptr, [&] {
    return files::write_atomic(target, bytes, files::Mode::Replace,
                               form == NameForm::Tagged ? tagged_name : output_name);
  });
}

std::expected<void, StagingError> write_atomically_at(int dir, std::string_view name,
                                                      std::span<const std::uint8_t> bytes, NameForm form) {
  const std::string own(name);
  struct stat st {};
  const bool exists = ::fstatat(dir, own.c_str(), &st, 0) == 0;
  return staged_write(exists ? &st : nullptr, [&] {
    return files::write_atomic_at(dir, own, bytes, own, files::Mode::Replace,
                                  form == NameForm::Tagged ? tagged_name : output_name);
  });
}

ManyWritten write_many_atomically_at(int dir, std::span<const files::BatchFile> batch,
                                    const std::filesystem::path& shown_dir, NameForm form, files::Mode mode,
                                    const files::OnPlaced& on_placed) {
  // Every target is checked before the first is written, so a refusal
  // further on still leaves the files before it written and nothing after.
  std::size_t allowed = 0;
  std::optional<StagingError> refusal;
  for (; allowed < batch.size() && !refusal; ++allowed) {
    struct stat st {};
    const bool exists = ::fstatat(dir, batch[allowed].name.c_str(), &st, 0) == 0;
    refusal = refused(exists ? &st : nullptr);
    if (refusal) break;
  }
  auto done = files::write_atomic_batch_at(dir, batch.first(allowed), shown_dir, mode,
                                           form == NameForm::Tagged ? tagged_name : output_name, on_placed);
  ManyWritten out{done.placed, std::nullopt, done.stopped};
  if (done.error)
    out.error = translated(*done.error);
  else if (refusal && !done.stopped)
    out.error = std::move(refusal);
  return out;
}

}  // namespace quarn_platform::staging
