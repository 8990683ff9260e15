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
#include "quarn_testkit/temp_dir.hpp"

namespace entry_test {

using quarn_testkit::TempDir;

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
