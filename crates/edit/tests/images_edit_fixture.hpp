#pragma once
// Reading back what an image change wrote: the page's operators, and the
// page rendered by an independent renderer for pixel comparisons.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_testkit/command.hpp"

namespace quarn_edit_test {

// The page's operators, its content streams joined.
inline std::vector<quarn_content::Op> page_ops(const quarn_cos::document::Document& doc, std::size_t page = 0) {
  auto dict = quarn_edit::text::lines::page_dict(doc, page);
  if (!dict) {
    ADD_FAILURE() << dict.error().message();
    return {};
  }
  auto streams = quarn_edit::text::lines::content_streams(doc, dict->dict);
  if (!streams) {
    ADD_FAILURE() << streams.error().message();
    return {};
  }
  std::vector<std::string> bytes;
  for (const auto& [entry, data] : *streams) bytes.emplace_back(data.begin(), data.end());
  return quarn_edit::images::joined(bytes).parse().ops;
}

// The operator names, space separated ("q cm Do Q").
inline std::string op_names(const std::vector<quarn_content::Op>& ops) {
  std::string out;
  for (const auto& op : ops) out += (out.empty() ? "" : " ") + op.name;
  return out;
}

inline std::string op_names(const quarn_cos::document::Document& doc) { return op_names(page_ops(doc)); }

inline std::vector<double> operands(const quarn_content::Op& op) {
  std::vector<double> out;
  for (const auto& o : op.operands)
    if (auto v = o.as_f64()) out.push_back(*v);
  return out;
}

inline bool have_tool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A file name in the temporary folder that no other test process uses:
// ctest runs the tests of one fixture side by side.
inline std::string scratch(const std::string& stem) {
  return testing::TempDir() + "quarn_edit_" + std::to_string(::getpid()) + "_" + stem;
}

// Writes the document to a file in the test's temporary folder.
inline std::string save(const quarn_cos::document::Document& doc, const std::string& stem) {
  auto bytes = quarn_cos::writer::write_full(doc, {});
  if (!bytes) {
    ADD_FAILURE() << bytes.error().message();
    return {};
  }
  std::string path = scratch(stem) + ".pdf";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));
  return path;
}

inline std::string command_output(const std::string& command) {
  return quarn_testkit::command_output(command + " 2>/dev/null");
}

// The first page as RGB pixels at 72 dpi (one pixel per point).
struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

inline std::optional<Raster> render(const quarn_cos::document::Document& doc, const std::string& stem) {
  const std::string pdf = save(doc, stem);
  const std::string out = scratch(stem);
  if (std::system(("pdftoppm -r 72 -f 1 -l 1 -singlefile " + pdf + " " + out + " >/dev/null 2>&1").c_str()) != 0)
    return std::nullopt;
  std::ifstream in(out + ".ppm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  Raster r;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return std::nullopt;
  r.rgb.assign(std::istreambuf_iterator<char>(in), {});
  if (r.rgb.size() != static_cast<std::size_t>(r.width) * r.height * 3) return std::nullopt;
  return r;
}

inline bool near_pixel(const unsigned char* a, const unsigned char* b, int tolerance = 40) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(int(a[k]) - int(b[k])) > tolerance) return false;
  return true;
}

}  // namespace quarn_edit_test
