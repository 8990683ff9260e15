/*
 * Keeps string settings in memory and saves them as one JSON object. Opening fills the map from
 * disk, setters change only the map and mark it dirty, and nothing reaches the disk until flush is
 * called.
 */
#include "weft_ui/store.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quarn_platform/files.hpp"
#include "quarn_platform/log.hpp"

namespace weft_ui::store {

namespace log = quarn_platform::log;
namespace files = quarn_platform::files;

std::string StoreError::message() const {
  return fmt::format("The settings store {} could not be saved: {}", path_.string(), detail_);
}

Store Store::open(std::filesystem::path path) {
  Store store(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return store;
  // A failed or refused read is logged and yields an empty store, so open has no error for the
  // caller to handle.
  auto bytes = files::read_file(path, {.max_bytes = max_file_bytes});
  if (!bytes) {
    log::warn("weft_ui::store", "settings store not read: {}", bytes.error().message());
    return store;
  }
  // With exceptions off, malformed text gives a discarded value, which the object check below also
  // catches.
  nlohmann::json doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!doc.is_object()) {
    log::warn("weft_ui::store", "settings store {} is not a JSON object; starting empty", path.string());
    return store;
  }
  // Values that are not strings are skipped. Filling the map directly leaves the dirty flag alone,
  // so loading by itself causes no save.
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.value().is_string()) store.values_.emplace(it.key(), it.value().get<std::string>());
  return store;
}

std::optional<std::string> Store::get_string(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void Store::set_string(std::string key, std::string value) {
  auto it = values_.find(key);
  // Setting an equal value must not mark the store dirty, or the next flush would rewrite an
  // unchanged file.
  if (it != values_.end() && it->second == value) return;
  values_.insert_or_assign(std::move(key), std::move(value));
  dirty_ = true;
}

void Store::remove(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

std::expected<void, StoreError> Store::flush() {
  // A store without a path lives in memory only, and flushing it counts as success.
  if (!dirty_ || path_.empty()) {
    dirty_ = false;
    return {};
  }
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [k, v] : values_) doc[k] = v;
  // Text that is not valid UTF-8 is replaced rather than failing the save.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\n');
  auto written = files::write_atomic(
      path_, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) return std::unexpected(StoreError(path_, written.error().message()));
  // Cleared only after the write succeeds, so a failed save is tried again by the next flush.
  dirty_ = false;
  return {};
}

}  // namespace weft_ui::store
