#pragma once
// What every tool test starts from: a folder of its own that the tools are
// rooted in, and readers that turn a tool's answer into the JSON value it
// gave or the message it refused with, recording a failure when the answer
// is not the one the test expected.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_testkit/command.hpp"

namespace quarn_automation_test {

// What a shell command prints (qpdf, pdftotext, …).
inline std::string run_command(const std::string& command) { return quarn_testkit::command_output(command); }

class ToolFixture : public ::testing::Test {
 protected:
  ToolFixture() { a.root = std::filesystem::canonical(dir); }

  // Writes a file of the root folder (or at an absolute path) and answers its path.
  std::filesystem::path write(const std::filesystem::path& name, std::span<const std::uint8_t> bytes) const {
    return temp.write((dir / name).string(), bytes);
  }
  std::filesystem::path write(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) const {
    return write(name, std::span<const std::uint8_t>(bytes));
  }
  std::filesystem::path write(const std::filesystem::path& name, std::string_view text) const {
    return temp.write((dir / name).string(), text);
  }

  // The JSON value a tool answered; null, with a failure recorded, when it
  // refused or answered no value.
  nlohmann::json value(const char* tool, const nlohmann::json& args) {
    auto out = a.call(tool, args);
    EXPECT_TRUE(out) << tool << " " << args.dump() << ": " << (out ? "" : out.error().message());
    if (!out || out->empty() || !out->front().as_json()) return nullptr;
    return *out->front().as_json();
  }
  // The message a tool refused with; empty, with a failure recorded, when it
  // did what was asked.
  std::string refused(const char* tool, const nlohmann::json& args) {
    auto out = a.call(tool, args);
    EXPECT_FALSE(out) << tool << " " << args.dump() << " was accepted";
    return out ? std::string() : out.error().message();
  }
  // Opens a file of the root folder and answers its document id; 0, with a
  // failure recorded, when it could not be opened.
  int open_doc(const std::string& path) {
    const nlohmann::json opened = value("doc_open", {{"path", path}});
    return opened.is_object() && opened.contains("doc") ? opened["doc"].get<int>() : 0;
  }

  // A file of the root folder with its streams written out plain, as qpdf
  // gives it; nothing without qpdf.
  std::optional<std::string> uncompressed(const std::string& name) const {
    if (std::system("qpdf --version >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string d = dir.string();
    const std::string command =
        "qpdf --qdf --object-streams=disable '" + d + "/" + name + "' '" + d + "/plain.pdf'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir / "plain.pdf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  quarn_testkit::TempDir temp{"quarn-automation"};
  // The folder the tools are rooted in: the temporary folder unless a test
  // roots them in a folder of it.
  std::filesystem::path dir = temp.path();
  quarn_automation::Automation a;
};

}  // namespace quarn_automation_test
