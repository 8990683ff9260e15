/*
 * Runs the external jbig2dec command on a stream and converts its PBM output to the row layout
 * used here. Input and output pass through files in a temporary directory named after the process,
 * which is removed before each return. Calls in one process share that directory and its file
 * names, so they must not overlap.
 */
#pragma once
// The jbig2dec command as an oracle for our JBIG2 output.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarn_filters::test {

inline void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Decodes an embedded-form page stream (with optional globals) with the
// jbig2dec command; returns rows in our layout (1 white), or nothing when it
// fails.
inline std::optional<std::vector<std::uint8_t>> jbig2dec_decode(const std::vector<std::uint8_t>& page,
                                                                const std::vector<std::uint8_t>* globals,
                                                                std::uint32_t& width, std::uint32_t& height) {
  const auto dir = std::filesystem::temp_directory_path() / ("quarn-jbig2-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto page_path = dir / "page.jb2", globals_path = dir / "globals.jb2", out_path = dir / "out.pbm";
  // Output left by an earlier run must not pass for this one's.
  std::filesystem::remove(out_path);
  write_file(page_path, page);
  std::string cmd = "jbig2dec -q -e -t pbm -o '" + out_path.string() + "' ";
  // The command takes the globals file ahead of the page file, so this order matters.
  if (globals) {
    write_file(globals_path, *globals);
    cmd += "'" + globals_path.string() + "' ";
  }
  cmd += "'" + page_path.string() + "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream f(out_path, std::ios::binary);
  if (rc != 0 || !f) {
    std::filesystem::remove_all(dir);
    return std::nullopt;
  }
  std::string magic;
  // Width and height are set here, before the checks below, so they mean something to the caller
  // only when a result is returned.
  f >> magic >> width >> height;
  // Exactly one whitespace byte ends the PBM header. Skipping more could eat pixel bytes that
  // happen to look like spaces.
  f.get();
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  if (magic != "P4") return std::nullopt;
  const std::size_t stride = (width + 7) / 8;
  if (data.size() < stride * height) return std::nullopt;
  data.resize(stride * height);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // PBM stores black as 1, so the bits are inverted. That would also set the unused bits at a
    // row's end, so they are cleared: at width 10 a row takes 2 bytes and the last is masked with
    // 0xC0.
    std::uint8_t v = static_cast<std::uint8_t>(~data[i]);
    if (i % stride == stride - 1 && width % 8) v &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    data[i] = v;
  }
  return data;
}

}  // namespace quarn_filters::test
