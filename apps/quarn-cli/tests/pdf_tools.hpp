#pragma once
// What the command tests share: a scratch folder per test, numbered pages,
// and the outside readers (qpdf, poppler's tools) that judge the outputs.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_testkit/command.hpp"

namespace cli_test {

// A fresh folder named after the running test, removed afterwards.
using TempDir = quarn_testkit::TempDir;

// Pages whose text is "w1", "w2", … so that order shows in the text.
inline std::vector<std::uint8_t> numbered(int pages, const std::string& word = "w") {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= pages; ++i)
    b.add_page("BT /F1 24 Tf 72 700 Td (" + word + std::to_string(i) + ") Tj ET");
  return b.build();
}

// A shell command's standard output; its errors are dropped.
inline std::string shell(const std::string& command) {
  return quarn_testkit::command_output(command + " 2>/dev/null");
}

// The page texts as pdftotext reads them, one word per page, space-joined.
inline std::string words(const std::filesystem::path& pdf) {
  std::string text = shell("pdftotext -layout '" + pdf.string() + "' -");
  std::string out;
  std::string word;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      if (!out.empty()) out += ' ';
      out += word;
      word.clear();
    }
  }
  return out;
}

// qpdf finds no errors (warnings allowed).
inline bool qpdf_clean(const std::filesystem::path& pdf) {
  int status = std::system(("qpdf --check '" + pdf.string() + "' > /dev/null 2>&1").c_str());
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

}  // namespace cli_test
