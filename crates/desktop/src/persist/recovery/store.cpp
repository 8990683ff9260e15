/*
 * Keeps crash-recovery snapshots in one folder, each a PDF with a JSON file of the same stem that
 * describes it. Every running store claims the folder with a locked file of its own and its name
 * goes into the metadata, so list() can hide the snapshots of instances still alive. claim()
 * should run before snapshots are written, or they carry no owner. The PDF is what counts: damaged
 * or missing metadata is replaced by a fallback and the snapshot is still offered.
 */
#include "quarn_desktop/persist/recovery/store.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/std.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::persist::recovery {

namespace fs = std::filesystem;
using quarn_platform::files::FileError;

namespace {

constexpr std::string_view kTarget = "quarn_desktop::persist::recovery";

// Advanced at every claim that reaches the naming step, so two stores of one
// process never pick the same lock file name.
std::atomic<std::uint64_t> CLAIMS{0};

// Metadata files are tiny; anything much larger is not ours.
constexpr std::uint64_t kMetaLimit = 1 << 20;

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

FileError io_error(const fs::path& path, int err) {
  return FileError(FileError::Kind::Io, path, errno_text(err), 0, err);
}

// The folder holds copies of the user's documents: it is made private to
// its owner, so the files in it need no bits of their own.
std::expected<void, FileError> make_folder(const fs::path& folder) {
  std::error_code ec;
  // Only the parents are made here, with default permissions. The folder itself is made below, so
  // that it gets mode 0700 from the start.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (ec) return std::unexpected(FileError(FileError::Kind::Io, folder, ec.message(), 0, ec.value()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(io_error(folder, errno));
  // An existing entry must be a folder (or a link to one): a regular file
  // standing in its place fails here rather than at the first write.
  if (!fs::is_directory(folder, ec)) return std::unexpected(io_error(folder, ENOTDIR));
  return {};
}

// A lock file name that can only name a file directly in the folder: the
// shape this program writes, letters, digits, "-" and "." only, no "..".
bool plausible_lock_name(std::string_view name) {
  // "instance-4242-0.lock" passes. "instance-../x.lock" fails on the dots, and a slash is not
  // among the allowed characters.
  if (name.size() < 9 || !name.starts_with("instance-") || !name.ends_with(".lock")) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

// Whether a snapshot naming `instance` belongs to a live other instance. An
// instance whose lock file can be locked is gone: its file is deleted.
bool owned_by_live_instance(const fs::path& folder, const std::string& instance) {
  // The lock belongs to this open of the file, so even a lock held by the same process makes the
  // attempt below fail. Callers must therefore sort out their own instance first.
  fs::path lock_path = folder / instance;
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  // A lock file that is gone or can't be opened counts as no live owner, so the snapshot is
  // offered.
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close() may overwrite errno. Only "would block" shows a live holder;
    // other failures count as none.
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK;
  }
  std::error_code ec;
  fs::remove(lock_path, ec);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return false;
}

}  // namespace

// A key becomes a file name in the folder, so it must be a single plain path component.
// "1700000000-4242-7" is accepted, while "a/b", ".." and the empty key are refused.
bool valid_key(std::string_view key) {
  if (key.empty() || key == "." || key == "..") return false;
  return key.find('/') == std::string_view::npos && key.find('\0') == std::string_view::npos;
}

std::string meta_to_json(const RecoveryMeta& meta) {
  // Written by hand so the field order is the file's documented order;
  // nlohmann only escapes the strings (invalid UTF-8 replaced, never thrown).
  auto str = [](const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // A missing value is written as a bare null, which meta_from_json() reads back as missing.
  auto opt = [&](const std::optional<std::string>& s) { return s ? str(*s) : std::string("null"); };
  return fmt::format(
      "{{\n  \"key\": {},\n  \"name\": {},\n  \"path\": {},\n  \"saved_at\": {},\n  \"instance\": {}\n}}",
      str(meta.key), str(meta.name), opt(meta.path), meta.saved_at, opt(meta.instance));
}

// Reads metadata strictly and returns a message for the first problem instead of throwing. Unknown
// keys are ignored.
std::expected<RecoveryMeta, std::string> meta_from_json(std::string_view text) {
  std::set<std::string> seen;
  std::string repeated;
  // The parser would silently keep one of two equal keys, so repeats are caught while it runs.
  // Depth 1 means the keys of the outermost object: {"key":"a","key":"b"} is refused, but a repeat
  // inside a nested object is not noticed.
  auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& k = parsed.get_ref<const std::string&>();
      if (!seen.insert(k).second && repeated.empty()) repeated = k;
    }
    // Returning true keeps every parsed value; the callback only watches.
    return true;
  };
  // The last argument turns exceptions off, so bad input gives a discarded value, tested next.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), watch_keys, false);
  if (doc.is_discarded()) return std::unexpected(std::string("not valid JSON"));
  if (!doc.is_object()) return std::unexpected(std::string("not a JSON object"));
  if (!repeated.empty()) return std::unexpected(fmt::format("repeated key \"{}\"", repeated));

  RecoveryMeta meta;
  auto required_string = [&](const char* k, std::string& out) -> std::expected<void, std::string> {
    auto it = doc.find(k);
    if (it == doc.end()) return std::unexpected(fmt::format("missing key \"{}\"", k));
    if (!it->is_string()) return std::unexpected(fmt::format("\"{}\" is not a string", k));
    out = it->get<std::string>();
    return {};
  };
  // An absent key and an explicit null both leave `out` empty. Any other value that isn't a string
  // is an error.
  auto optional_string = [&](const char* k,
                             std::optional<std::string>& out) -> std::expected<void, std::string> {
    auto it = doc.find(k);
    if (it == doc.end() || it->is_null()) return {};
    if (!it->is_string()) return std::unexpected(fmt::format("\"{}\" is not a string or null", k));
    out = it->get<std::string>();
    return {};
  };
  if (auto r = required_string("key", meta.key); !r) return std::unexpected(r.error());
  if (auto r = required_string("name", meta.name); !r) return std::unexpected(r.error());
  if (auto r = optional_string("path", meta.path); !r) return std::unexpected(r.error());
  auto at = doc.find("saved_at");
  if (at == doc.end()) return std::unexpected(std::string("missing key \"saved_at\""));
  // 1700000000 is accepted; -1, 1.5 and "5" are not.
  if (!at->is_number_unsigned())
    return std::unexpected(std::string("\"saved_at\" is not a non-negative integer"));
  meta.saved_at = at->get<std::uint64_t>();
  if (auto r = optional_string("instance", meta.instance); !r) return std::unexpected(r.error());
  return meta;
}

InstanceLock::~InstanceLock() {
  ::flock(fd_, LOCK_UN);
  std::error_code ec;
  fs::remove(path_, ec);
  ::close(fd_);
}

// The state of one claim, held through a shared pointer so that the lock lasts as long as any
// holder of the slot. `ready` is set after `lock` is final, which lets claim_name() read the lock
// without going through the once flag.
struct RecoveryStore::Slot {
  std::once_flag once;
  std::atomic<bool> ready{false};
  std::unique_ptr<InstanceLock> lock;
};

RecoveryStore::RecoveryStore(fs::path folder) : folder_(std::move(folder)), slot_(std::make_shared<Slot>()) {}

std::optional<fs::path> RecoveryStore::default_dir(const std::optional<fs::path>& data_folder) {
  // An empty path is refused as well, since it would give the relative folder "Recovery" under the
  // current directory.
  if (!data_folder || data_folder->empty()) return std::nullopt;
  return *data_folder / "Recovery";
}

void RecoveryStore::claim() const {
  // Runs once per slot, and a failed claim counts as done: later calls don't try again. The store
  // still works without a lock, but claim_name() returns nothing and its snapshots name no owner.
  std::call_once(slot_->once, [this] {
    if (auto made = make_folder(folder_); !made) {
      quarn_platform::log::warn(kTarget, "recovery folder {} can't be made: {}", folder_.string(),
                                made.error().detail());
      slot_->ready = true;
      return;
    }
    std::string name = fmt::format("instance-{}-{}.lock", ::getpid(), CLAIMS.fetch_add(1));
    fs::path path = folder_ / name;
    std::string failure;
    // Close-on-exec matters for the lock: a child program that inherited the descriptor would keep
    // it held after this process ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      failure = errno_text(errno);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      failure = errno == EWOULDBLOCK ? std::string("held by another instance") : errno_text(errno);
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) {
      std::error_code ec;
      fs::remove(path, ec);
      quarn_platform::log::warn(kTarget, "recovery folder {} can't be claimed: {}", folder_.string(),
                                failure);
    } else {
      slot_->lock = std::make_unique<InstanceLock>(std::move(name), std::move(path), fd);
    }
    slot_->ready = true;
  });
}

std::optional<std::string> RecoveryStore::claim_name() const {
  if (!slot_->ready.load() || !slot_->lock) return std::nullopt;
  return slot_->lock->name();
}

// Returns the snapshots to offer, newest first. It starts from the PDFs, so metadata without a PDF
// is never listed. A folder that can't be opened gives an empty list.
std::vector<RecoveryMeta> RecoveryStore::list() const {
  std::vector<RecoveryMeta> found;
  std::error_code ec;
  fs::directory_iterator it(folder_, ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      // The folder's reader can't step past a failed read; what was listed
      // until then is still offered.
      quarn_platform::log::warn(kTarget, "recovery folder {} can't be read further: {}", folder_.string(),
                                ec.message());
      break;
    }
    const fs::directory_entry& entry = *it;
    std::error_code sec;
    fs::file_status st = entry.symlink_status(sec);
    if (sec) {
      quarn_platform::log::warn(kTarget, "recovery entry {} skipped: {}", entry.path().string(), sec.message());
      continue;
    }
    // The status was taken without following links, so a symbolic link is skipped here even if it
    // points to a PDF.
    if (!fs::is_regular_file(st)) continue;
    std::string file = entry.path().filename().string();
    auto dot = file.rfind('.');
    // Splits at the last dot: "a.b.pdf" has the stem "a.b", while ".pdf" has none and is skipped.
    if (dot == std::string::npos || dot == 0 || file.substr(dot + 1) != "pdf") continue;
    std::string stem = file.substr(0, dot);
    if (!quarn_platform::utf8::valid(stem)) continue;

    std::expected<RecoveryMeta, std::string> meta = [&]() -> std::expected<RecoveryMeta, std::string> {
      quarn_platform::files::ReadOptions options;
      options.max_bytes = kMetaLimit;
      options.follow_links = false;
      auto bytes = quarn_platform::files::read_file(folder_ / (stem + ".json"), options);
      if (!bytes) return std::unexpected(bytes.error().message());
      auto parsed =
          meta_from_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      // The key is later used to build the file names for reading and removing, so one that
      // differs from the stem would lead to another snapshot's files.
      if (parsed && parsed->key != stem) return std::unexpected(std::string("snapshot key mismatch"));
      return parsed;
    }();
    if (!meta) {
      quarn_platform::log::warn(kTarget, "recovering snapshot without metadata: {}: {}",
                                entry.path().string(), meta.error());
      // Built from the file alone. It names no instance, so the filter below always lets it
      // through.
      RecoveryMeta fallback;
      fallback.key = stem;
      fallback.name = stem + ".pdf";
      struct stat st {};
      // Only a positive time is used: a negative one would wrap to a huge unsigned number and sort
      // as the newest.
      if (::lstat(entry.path().c_str(), &st) == 0 && st.st_mtim.tv_sec > 0) {
        fallback.saved_at = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
      }
      meta = std::move(fallback);
    }
    found.push_back(std::move(*meta));
  }

  std::optional<std::string> own = claim_name();
  std::erase_if(found, [&](const RecoveryMeta& m) {
    if (!m.instance) return false;
    // This store's own lock would look like a live holder in the test below, so its snapshots are
    // let through before that.
    if (own && *m.instance == *own) return false;
    // The name comes from a file, so it is checked before it is joined to the folder and opened.
    // An implausible one counts as no owner.
    if (!plausible_lock_name(*m.instance)) return false;
    return owned_by_live_instance(folder_, *m.instance);
  });
  // Snapshots with equal times keep the order in which the folder listed them.
  std::stable_sort(found.begin(), found.end(),
                   [](const RecoveryMeta& a, const RecoveryMeta& b) { return a.saved_at > b.saved_at; });
  return found;
}

// An invalid key is reported as not found without touching the disk.
std::expected<std::vector<std::uint8_t>, FileError> RecoveryStore::read(std::string_view key) const {
  if (!valid_key(key))
    return std::unexpected(FileError(FileError::Kind::NotFound, folder_ / std::string(key)));
  quarn_platform::files::ReadOptions options;
  options.follow_links = false;  // only what this program wrote there is read back
  return quarn_platform::files::read_file(folder_ / (std::string(key) + ".pdf"), options);
}

// Stores a snapshot, replacing an earlier one with the same key. The PDF goes first: if the
// metadata then fails to be written, list() can still offer the document.
std::expected<void, FileError> RecoveryStore::write(const RecoveryMeta& meta,
                                                    std::span<const std::uint8_t> bytes) const {
  if (!valid_key(meta.key)) {
    return std::unexpected(
        FileError(FileError::Kind::Io, folder_, fmt::format("invalid snapshot key \"{}\"", meta.key)));
  }
  if (auto made = make_folder(folder_); !made) return made;
  if (auto r = quarn_platform::files::write_atomic(folder_ / (meta.key + ".pdf"), bytes); !r) return r;
  std::string json = meta_to_json(meta);
  return quarn_platform::files::write_atomic(
      folder_ / (meta.key + ".json"),
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

// Takes the metadata first, so a removal cut short leaves a PDF that is still listed. Errors are
// ignored and a missing file is fine.
void RecoveryStore::remove(std::string_view key) const {
  if (!valid_key(key)) return;
  std::error_code ec;
  fs::remove(folder_ / (std::string(key) + ".json"), ec);
  fs::remove(folder_ / (std::string(key) + ".pdf"), ec);
}

// Gives a snapshot readable metadata after list() had to make up a fallback for it. A file that
// parses and carries the right key is left untouched.
void RecoveryStore::repair_meta(const RecoveryMeta& meta) const {
  if (!valid_key(meta.key)) return;
  fs::path path = folder_ / (meta.key + ".json");
  quarn_platform::files::ReadOptions options;
  options.max_bytes = kMetaLimit;
  options.follow_links = false;
  if (auto bytes = quarn_platform::files::read_file(path, options)) {
    auto parsed =
        meta_from_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (parsed && parsed->key == meta.key) return;
  }
  std::string json = meta_to_json(meta);
  auto r = quarn_platform::files::write_atomic(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  // Only logged, because the snapshot can still be listed from its PDF.
  if (!r)
    quarn_platform::log::warn(kTarget, "couldn't replace recovery metadata {}: {}", path.string(),
                              r.error().message());
}

}  // namespace quarn_desktop::persist::recovery
