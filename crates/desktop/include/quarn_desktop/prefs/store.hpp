#pragma once
// The persistent key-value store of strings: one JSON object of string
// values in a file of the settings folder, replaced atomically on flush. The
// preferences record lives under "quarn" (read also under the older
// "printweft"), the window geometry under "window".

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_desktop::prefs {

inline constexpr std::string_view kStoreFile = "storage.json";
inline constexpr std::string_view kPrefsKey = "quarn";
inline constexpr std::string_view kOlderPrefsKey = "printweft";
inline constexpr std::string_view kWindowKey = "window";

class StoreError {
 public:
  StoreError(std::filesystem::path path, std::string reason) : path_(std::move(path)), reason_(std::move(reason)) {}
  const std::filesystem::path& path() const { return path_; }
  // "couldn't save settings to {path}: {reason}"
  std::string message() const;

 private:
  std::filesystem::path path_;
  std::string reason_;
};

class KeyValueStore {
 public:
  // An empty store that flushes nowhere (tests, and runs without a folder).
  KeyValueStore() = default;
  // The store of `settings_folder`. A missing file is an empty store; a file
  // that cannot be read or is not a JSON object also starts empty (settings
  // never stop the program from starting), and non-string values are
  // skipped.
  static KeyValueStore open(const std::filesystem::path& settings_folder);

  std::optional<std::string> get_string(std::string_view key) const;
  void set_string(std::string_view key, std::string value);
  void remove_string(std::string_view key);

  // Writes the whole store to its file (temporary beside it, then renamed
  // over it), creating the settings folder when missing.
  std::expected<void, StoreError> flush() const;

  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::optional<std::filesystem::path> file_;
  std::optional<std::filesystem::path> folder_;
};

// The stored preferences text: "quarn", else the older "printweft"; none when
// neither is present (restoring is then skipped).
std::optional<std::string> stored_preferences(const KeyValueStore& store);

}  // namespace quarn_desktop::prefs
