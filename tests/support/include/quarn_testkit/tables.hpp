#pragma once
// Table pages the table tests share: a ruled 3 x 5 table drawn as vector
// content, the same page as a scan without a text layer, and a workbook read
// back with Debian's openpyxl.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_testkit::tables {

// Five rows of three cells; the first row is the header.
using Cells = const char* const (*)[3];
extern const char* const kCells[5][3];

// Content of a 3 x 5 ruled table whose top rule is at `top` (PDF units, y up)
// on a letter page, one text per cell in the font resource F1.
std::string ruled(double top = 700, Cells cells = kCells);

// `pages` letter pages of `content`, with the font F1.
Bytes pages_of(const std::string& content, int pages = 1);

// The first page of `vector_pdf` rendered by pdftoppm at 300 dpi in grey and
// placed as the only picture of `pages` letter pages; none when pdftoppm
// fails. Its scratch files in `dir` are removed.
std::optional<Bytes> scan_of(const std::filesystem::path& dir, const Bytes& vector_pdf, int pages = 1);

// The system's Python, which has the Debian packages.
std::string python();
// Whether that Python imports `module`.
bool have_python_module(std::string_view module);

// Every sheet of an XLSX file as rows of texts (null for empty cells); null
// when it could not be read.
nlohmann::json read_xlsx(const std::filesystem::path& path);

}  // namespace quarn_testkit::tables
