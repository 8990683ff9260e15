#pragma once
// The framework's persistent key-value store: string values by key, kept as
// one JSON object in a file of the settings folder and written atomically.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace weft_ui::store {

class StoreError {
 public:
  StoreError(std::filesystem::path path, std::string detail) : path_(std::move(path)), detail_(std::move(detail)) {}
  const std::filesystem::path& path() const { return path_; }
  const std::string& detail() const { return detail_; }
  std::string message() const;

 private:
  std::filesystem::path path_;
  std::string detail_;
};

class Store {
 public:
  // The store of `path`. A missing file is an empty store; a file that is not
  // a JSON object (or larger than the limit) is logged and read as empty, so
  // settings never stop the program from starting. Non-string members are
  // skipped.
  static Store open(std::filesystem::path path);
  static Store in_memory() { return Store({}); }

  std::optional<std::string> get_string(std::string_view key) const;
  void set_string(std::string key, std::string value);
  void remove(std::string_view key);
  const std::map<std::string, std::string, std::less<>>& entries() const { return values_; }
  bool dirty() const { return dirty_; }

  // Writes the file when something changed since the last write.
  std::expected<void, StoreError> flush();

  static constexpr std::uint64_t max_file_bytes = 64ull << 20;

 private:
  explicit Store(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  std::map<std::string, std::string, std::less<>> values_;
  bool dirty_ = false;
};

}  // namespace weft_ui::store
