#pragma once
// Shared helpers of the render tests: documents as shared bytes, the public
// oracle tools (mutool, qpdf) run on temporary files.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_render/raster.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace render_test {

inline quarn_render::raster::SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

// One folder a test process, removed when the process ends so repeated runs
// do not fill the temporary folder.
inline std::filesystem::path temp_dir() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quarn_render_test_" + std::to_string(::getpid()));
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  std::filesystem::create_directories(folder.path);
  return folder.path;
}

inline std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  auto path = temp_dir() / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Rgb {
  int width = 0, height = 0;
  std::vector<std::uint8_t> data;  // 3 bytes a pixel
};

// Reads a binary PPM (P6, maxval 255) as written by mutool.
inline std::optional<Rgb> read_ppm(const std::filesystem::path& path) {
  const std::string s = read_text(path);
  std::size_t pos = 0;
  auto token = [&]() {
    while (pos < s.size() && (std::isspace(static_cast<unsigned char>(s[pos])) || s[pos] == '#')) {
      if (s[pos] == '#')
        while (pos < s.size() && s[pos] != '\n') ++pos;
      else
        ++pos;
    }
    std::size_t start = pos;
    while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    return s.substr(start, pos - start);
  };
  if (token() != "P6") return std::nullopt;
  Rgb img;
  img.width = std::stoi(token());
  img.height = std::stoi(token());
  if (token() != "255") return std::nullopt;
  ++pos;
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height * 3;
  if (s.size() < pos + n) return std::nullopt;
  img.data.assign(s.begin() + static_cast<std::ptrdiff_t>(pos), s.begin() + static_cast<std::ptrdiff_t>(pos + n));
  return img;
}

// A page with one line of Helvetica text per entry: (x, y, size, text).
struct Line {
  double x, y, size;
  std::string text;
};
inline std::vector<std::uint8_t> text_pdf(const std::vector<Line>& lines, double w = 612, double h = 792) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  std::string content;
  for (const auto& l : lines)
    content += "BT /F1 " + std::to_string(l.size) + " Tf " + std::to_string(l.x) + " " + std::to_string(l.y) + " Td (" +
               l.text + ") Tj ET\n";
  b.add_page(content, w, h);
  return b.build();
}

}  // namespace render_test
