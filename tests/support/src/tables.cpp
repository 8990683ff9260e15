/*
 * Makes test PDFs with tables, as drawn vectors or as a picture of a page, and reads spreadsheets
 * back as JSON. ruled gives page content that pages_of turns into a file, and scan_of can take
 * such a file and replace its first page by an image of it. Rendering and spreadsheet reading are
 * left to pdftoppm and Python, run through command_run, and a failing run gives an empty, false or
 * null result.
 */
#include "quarn_testkit/tables.hpp"

#include <cstdint>
#include <fstream>

#include <fmt/format.h>

#include "quarn_testkit/command.hpp"

namespace quarn_testkit::tables {

const char* const kCells[5][3] = {
    {"Item", "Colour", "Count"}, {"Apple", "Green", "12"}, {"Pear", "Yellow", "7"},
    {"Plum", "Purple", "31"},    {"Cherry", "Red", "250"},
};

// PDF y grows upward, so rows go down from top by 32 each: with top 700 the first row lies between
// 700 and 668 and its text stands at 678. Cell text goes into the string unescaped, so it must
// have no backslash or unpaired parenthesis.
std::string ruled(double top, Cells cells) {
  std::string c = "0 0 0 rg\n";
  const double left = 72, cw = 150, rh = 32;
  auto rule = [&](double x, double y, double w, double h) { c += fmt::format("{} {} {} {} re f\n", x, y, w, h); };
  for (int r = 0; r <= 5; ++r) rule(left, top - r * rh, 3 * cw, 1.5);
  // The extra 1.5 carries the vertical rules through the thickness of the top rule, which closes
  // the upper corners.
  for (int k = 0; k <= 3; ++k) rule(left + k * cw, top - 5 * rh, 1.5, 5 * rh + 1.5);
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      c += fmt::format("BT /F1 16 Tf {} {} Td ({}) Tj ET\n", left + k * cw + 10, top - (r + 1) * rh + 10, cells[r][k]);
  return c;
}

Bytes pages_of(const std::string& content, int pages) {
  PdfBuilder b;
  b.add_font("F1");
  for (int i = 0; i < pages; ++i) b.add_page(content);
  return b.build();
}

std::optional<Bytes> scan_of(const std::filesystem::path& dir, const Bytes& vector_pdf, int pages) {
  const auto source = dir / "scan-source.pdf";
  const auto picture = dir / "scan-source";
  // The unnamed stream is closed at the end of this statement, so the whole file is on disk before
  // pdftoppm opens it.
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(vector_pdf.data()), static_cast<std::streamsize>(vector_pdf.size()));
  // -singlefile leaves the page number out of the output name, which is why the picture is
  // expected at scan-source.pgm. The paths stand in single quotes and so can't contain one.
  const bool drawn = command_run("pdftoppm -r 300 -gray -singlefile -f 1 -l 1 '" + source.string() + "' '" +
                                 picture.string() + "'")
                         .status == 0;
  std::filesystem::remove(source);
  if (!drawn) return std::nullopt;
  const auto pgm = dir / "scan-source.pgm";
  std::string magic, gray;
  std::uint32_t w = 0, h = 0, max = 0;
  {
    std::ifstream in(pgm, std::ios::binary);
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte separates the header from the samples. The reads above leave it
    // in place, and keeping it would shift every pixel by one.
    in.get();
    if (magic == "P5" && w > 0 && h > 0 && w <= 20000 && h <= 20000) {
      gray.assign(std::size_t{w} * h, '\0');
      in.read(gray.data(), static_cast<std::streamsize>(gray.size()));
      // A short read counts as no picture, so a partly filled image is never used.
      if (!in) gray.clear();
    }
  }
  std::filesystem::remove(pgm);
  if (gray.empty()) return std::nullopt;
  PdfBuilder b;
  const auto image = b.add_flate_stream(
      fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray /BitsPerComponent 8", w, h),
      gray);
  b.add_resources_entry(fmt::format("/XObject << /Im0 {} 0 R >>", image));
  // Every page draws the same image object, stretched over the full 612 by 792 page, so more pages
  // hardly enlarge the file.
  for (int i = 0; i < pages; ++i) b.add_page("q 612 0 0 792 0 0 cm /Im0 Do Q");
  return b.build();
}

std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

bool have_python_module(std::string_view module) {
  return command_run(python() + " -c 'import " + std::string(module) + "' 2>/dev/null").status == 0;
}

// The result maps each sheet's title to its rows. Empty cells are null and all other values become
// text, so a count of 12 reads as "12".
nlohmann::json read_xlsx(const std::filesystem::path& path) {
  const auto script = path.parent_path() / "dump.py";
  std::ofstream(script) << "import sys, json, openpyxl\n"
                           "wb = openpyxl.load_workbook(sys.argv[1])\n"
                           "print(json.dumps({ws.title: [[None if c.value is None else str(c.value) for c in row]"
                           " for row in ws.iter_rows()] for ws in wb.worksheets}))\n";
  const auto run = command_run(python() + " '" + script.string() + "' '" + path.string() + "'");
  std::filesystem::remove(script);
  if (run.status != 0) return nullptr;
  // With exceptions off, output that isn't JSON gives a discarded value, which is not the same as
  // the null returned when the script fails.
  return nlohmann::json::parse(run.out, nullptr, false);
}

}  // namespace quarn_testkit::tables
