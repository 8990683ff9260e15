// The page text the automation text tools read (the document as it stands,
// default settings) for each file of the shared collection: per page its
// text and each glyph's text and box, compared by digest with
// data/page_text_parity.txt. A change in what a page says or where its
// glyphs sit shows up here.
//
// QUARN_WRITE_PARITY=1 rewrites the expectation; QUARN_PARITY_DUMP=<folder>
// writes each file's text whole, to compare before and after with diff -r
// (quarn_testkit/parity.hpp).

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/parity.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

std::string num(float v) {
  if (std::fabs(v) < 0.005f) return "0.00";
  return fmt::format("{:.2f}", v);
}

std::string read_file_text(const quarn_testkit::CorpusFile& file) {
  quarn_automation::Automation a;
  a.root = std::filesystem::canonical(file.path.parent_path());
  auto opened = a.call("doc_open", {{"path", file.path.filename().string()}});
  if (!opened) return "open: " + opened.error().message() + "\n";
  const auto id = (*opened->front().as_json())["doc"].get<std::uint64_t>();
  std::vector<std::size_t> pages;
  for (std::size_t p = 0; p < a.session.documents.front().info().pages.size(); ++p) pages.push_back(p);
  auto results = a.page_text_results(id, pages);
  if (!results) return "text: " + results.error().message() + "\n";
  std::string out;
  for (std::size_t i = 0; i < results->size(); ++i) {
    out += fmt::format("== page {}\n", i + 1);
    const auto& r = (*results)[i];
    if (!r) {
      out += "error: " + r.error() + "\n";
      continue;
    }
    const auto& text = **r;
    out += text.text_of(0, text.glyphs.size());
    out += "\n-- glyphs\n";
    for (std::size_t g = 0; g < text.glyphs.size(); ++g) {
      const auto& glyph = text.glyphs[g];
      out += fmt::format("{}\t{}\t{} {} {} {}{}\n", text.lines[g], glyph.text, num(glyph.rect[0]), num(glyph.rect[1]),
                         num(glyph.rect[2]), num(glyph.rect[3]), text.spaces[g] ? "\tspace" : "");
    }
  }
  return out;
}

TEST(PageTextParity, EveryCorpusPageMatchesTheExpectation) {
  quarn_testkit::ParityAnswers found;
  for (const auto& file : quarn_testkit::corpus_files()) found[file.name] = read_file_text(file);
  quarn_testkit::check_parity("page_text", std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data" / "page_text_parity.txt",
                              found);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
