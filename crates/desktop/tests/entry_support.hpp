#pragma once
// Small helpers the entry tests share: a private temporary folder, a
// captured log, and environment variables set for one test.

#include <gtest/gtest.h>

#include "quarn_testkit/env.hpp"
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "quarn_platform/log.hpp"

namespace entry_test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quarn-entry-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void touch(const std::filesystem::path& p, const std::string& text = {}) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Records logged while it lives, as "LEVEL target: message".
class CapturedLog {
 public:
  CapturedLog() {
    quarn_platform::log::set_sink([this](const quarn_platform::log::Record& r) {
      lines.push_back(std::string(quarn_platform::log::level_name(r.level)) + " " + std::string(r.target) +
                      ": " + std::string(r.message));
    });
  }
  ~CapturedLog() { quarn_platform::log::set_sink({}); }
  std::vector<std::string> lines;
};

using quarn_testkit::Env;

}  // namespace entry_test
