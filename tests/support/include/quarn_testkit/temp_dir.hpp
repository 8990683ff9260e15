#pragma once
// A folder of its own for each test that asks: made with mkdtemp, so that
// parallel test runs and repeated runs never share or inherit files, and
// removed with the value.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace quarn_testkit {

class TempDir {
 public:
  TempDir() : TempDir("quarn-test") {}
  explicit TempDir(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // A test without its folder can only fail in confusing ways later.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes `bytes` as the file `name` in the folder and returns its path.
  std::filesystem::path write(std::string_view name, std::span<const std::uint8_t> bytes) const {
    auto file = path_ / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  // A few bytes written out in place: write("a.bin", {1, 2, 3}).
  std::filesystem::path write(std::string_view name, std::initializer_list<std::uint8_t> bytes) const {
    return write(name, std::span(bytes.begin(), bytes.size()));
  }
  std::filesystem::path write(std::string_view name, std::string_view text) const {
    return write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // A small file whose contents do not matter.
  std::filesystem::path touch(std::string_view name) const { return write(name, std::string_view("x")); }

 private:
  std::filesystem::path path_;
};

}  // namespace quarn_testkit
