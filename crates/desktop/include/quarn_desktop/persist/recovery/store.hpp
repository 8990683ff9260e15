#pragma once
// The recovery folder: one snapshot (key.pdf) and one metadata file
// (key.json) per autosaved document, and one lock file per running instance
// that claimed the folder. The lock is what tells a later start whether the
// instance that wrote a snapshot is still alive (its snapshots are not ours to
// offer) or gone (crashed or killed: offer them).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/files.hpp"

namespace quarn_desktop::persist::recovery {

// The metadata of one snapshot, in the order its file lists the fields.
struct RecoveryMeta {
  std::string key;                      // identity and stem of both file names
  std::string name;                     // the document's display name
  std::optional<std::string> path;      // the file it came from, if ever saved
  std::uint64_t saved_at = 0;           // UNIX seconds, 0 before 1970
  std::optional<std::string> instance;  // lock file name of the writer

  bool operator==(const RecoveryMeta&) const = default;
};

// The metadata file's text: pretty-printed, fields in the order above,
// null for an absent path or instance, no final newline.
std::string meta_to_json(const RecoveryMeta& meta);

// Reads a metadata file's text. Fields may come in any order and unknown keys
// are ignored; a repeated or missing required key, or a value of the wrong
// type, is an error whose text says which.
std::expected<RecoveryMeta, std::string> meta_from_json(std::string_view text);

// This process's claim on the folder: an open lock file held with an
// exclusive whole-file lock. Dropping it unlocks, deletes and closes the file.
class InstanceLock {
 public:
  InstanceLock(std::string name, std::filesystem::path path, int fd)
      : name_(std::move(name)), path_(std::move(path)), fd_(fd) {}
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  const std::string& name() const { return name_; }  // "instance-812-0.lock"
  const std::filesystem::path& path() const { return path_; }

 private:
  std::string name_;
  std::filesystem::path path_;
  int fd_;
};

// A cheap-to-copy handle on the recovery folder. Every copy shares one claim
// slot, so the folder is claimed at most once per store and the claim lives
// until the last copy is gone.
class RecoveryStore {
 public:
  explicit RecoveryStore(std::filesystem::path folder);

  // The recovery folder inside the program's data folder (the portable data
  // folder, or the per-user one): "Recovery" there; none without a data
  // folder. Computes the path only; creates nothing.
  static std::optional<std::filesystem::path> default_dir(
      const std::optional<std::filesystem::path>& data_folder);

  const std::filesystem::path& folder() const { return folder_; }

  // Claims the folder the first time it is called on this store; later calls
  // do nothing. Failures are logged and leave the store without a claim,
  // which still autosaves (its snapshots then name no instance).
  void claim() const;

  // The lock file name of this store's claim, when it holds one.
  std::optional<std::string> claim_name() const;

  // The snapshots this process may offer, newest first. Never fails: what
  // cannot be read is logged and skipped, or offered with metadata built from
  // the snapshot file itself.
  std::vector<RecoveryMeta> list() const;

  // The bytes of key.pdf. Safe to call from any thread.
  std::expected<std::vector<std::uint8_t>, quarn_platform::files::FileError> read(std::string_view key) const;

  // Writes key.pdf, then key.json, each atomically, creating the folder.
  std::expected<void, quarn_platform::files::FileError> write(const RecoveryMeta& meta,
                                                              std::span<const std::uint8_t> bytes) const;

  // Deletes key.json, then key.pdf; every error (missing files too) ignored.
  void remove(std::string_view key) const;

  // Rewrites key.json from `meta` unless it already holds metadata of that
  // key. Failures are logged.
  void repair_meta(const RecoveryMeta& meta) const;

 private:
  struct Slot;
  std::filesystem::path folder_;
  std::shared_ptr<Slot> slot_;
};

// True for a text usable as a snapshot key: it must stay a plain file stem
// inside the folder (not empty, no "/", no NUL, not "." or "..").
bool valid_key(std::string_view key);

}  // namespace quarn_desktop::persist::recovery
