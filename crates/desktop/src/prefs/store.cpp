#include "quarn_desktop/prefs/store.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "quarn_platform/files.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop::prefs {

namespace {
// The settings store is small; anything far larger is not ours.
constexpr std::uint64_t kMaxStoreBytes = 64ull << 20;

// Why the file at `file` is not a settings store this program wrote, or
// nothing when it is one or is not there (an empty file counts as none).
std::optional<std::string> unreadable(const std::filesystem::path& file) {
  auto bytes = quarn_platform::files::read_file(file, {.max_bytes = kMaxStoreBytes});
  if (!bytes) {
    if (bytes.error().kind() == quarn_platform::files::FileError::Kind::NotFound) return std::nullopt;
    return bytes.error().message();
  }
  if (bytes->empty() || nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false).is_object())
    return std::nullopt;
  return std::string("it is not a settings file this program can read");
}
}  // namespace

std::string StoreError::message() const {
  return fmt::format("couldn't save settings to {}: {}", path_.string(), reason_);
}

KeyValueStore KeyValueStore::open(const std::filesystem::path& settings_folder) {
  KeyValueStore store;
  store.folder_ = settings_folder;
  store.file_ = settings_folder / kStoreFile;
  auto bytes = quarn_platform::files::read_file(*store.file_, {.max_bytes = kMaxStoreBytes});
  if (!bytes) {
    if (bytes.error().kind() != quarn_platform::files::FileError::Kind::NotFound)
      quarn_platform::log::warn("quarn_desktop::prefs", "settings store not read: {}", bytes.error().message());
    return store;
  }
  const auto value = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!value.is_object()) {
    quarn_platform::log::warn("quarn_desktop::prefs", "settings store {} is not a JSON object; starting empty",
                   store.file_->string());
    return store;
  }
  for (const auto& [key, v] : value.items())
    if (v.is_string()) store.values_.emplace(key, v.get<std::string>());
  return store;
}

std::optional<std::string> KeyValueStore::get_string(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void KeyValueStore::set_string(std::string_view key, std::string value) {
  values_.insert_or_assign(std::string(key), std::move(value));
}

void KeyValueStore::remove_string(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

std::expected<void, StoreError> KeyValueStore::flush() const {
  if (!file_) return {};
  // A file there that cannot be read as settings may still hold what the
  // user had: it is left for them, never written over.
  if (auto why = unreadable(*file_)) return std::unexpected(StoreError(*file_, *why + "; it was left as it is"));
  std::error_code ec;
  std::filesystem::create_directories(*folder_, ec);
  if (ec) return std::unexpected(StoreError(*file_, ec.message()));
  // The store keeps the saved signature and initials: the folder is the
  // user's alone and the file readable by nobody else, also when an older
  // run left them open to others.
  using std::filesystem::perms;
  std::filesystem::permissions(*folder_, perms::owner_all, ec);
  if (ec) return std::unexpected(StoreError(*file_, ec.message()));
  if (std::filesystem::exists(*file_, ec)) {
    std::filesystem::permissions(*file_, perms::owner_read | perms::owner_write, ec);
    if (ec) return std::unexpected(StoreError(*file_, ec.message()));
  }
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : values_) object[key] = value;
  const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto written = quarn_platform::files::write_atomic(
      *file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) return std::unexpected(StoreError(*file_, written.error().message()));
  return {};
}

std::optional<std::string> stored_preferences(const KeyValueStore& store) {
  if (auto text = store.get_string(kPrefsKey)) return text;
  return store.get_string(kOlderPrefsKey);
}

}  // namespace quarn_desktop::prefs
