// The snapping geometry of every page of the sample collection, held
// against a recorded expectation: per file, per page the counts and every
// segment, end point and middle point (three decimals), so that a moved
// point, a lost path or a form walked differently shows up here.
// QUARN_WRITE_PARITY=1 rewrites the expectation from the current code;
// QUARN_PARITY_DUMP=<folder> writes each file's geometry there
// (quarn_testkit/parity.hpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "quarn_measure/snap.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/parity.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  // -0.000 and 0.000 are the same answer.
  return std::string(buf) == "-0.000" ? "0.000" : buf;
}

std::string point(quarn_measure::Point p) {
  return fixed3(p.x) + " " + fixed3(p.y);
}

std::string page_text(const quarn_measure::snap::Geometry& g) {
  std::string text = "seg=" + std::to_string(g.segments.size()) + " end=" + std::to_string(g.endpoints.size()) +
                     " mid=" + std::to_string(g.midpoints.size()) + " unreadable=" + std::to_string(g.unreadable) +
                     " truncated=" + std::to_string(g.truncated) + "\n";
  for (const auto& [a, b] : g.segments) text += "s " + point(a) + " " + point(b) + "\n";
  for (const auto& p : g.endpoints) text += "e " + point(p) + "\n";
  for (const auto& p : g.midpoints) text += "m " + point(p) + "\n";
  return text;
}

}  // namespace

TEST(SnapCorpusParity, GeometryOfEveryPageMatchesTheRecord) {
  quarn_testkit::ParityAnswers found;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted) continue;
    const auto bytes = quarn_testkit::read_file(file.path);
    auto doc = quarn_cos::document::Document::open(
        std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!doc) {
      found[file.name] = "unopened\n";
      continue;
    }
    std::string text;
    const std::size_t pages = quarn_model::pages(*doc).size();
    for (std::size_t page = 0; page < pages; ++page) {
      auto g = quarn_measure::snap::geometry(*doc, page);
      text += "#" + std::to_string(page) + " ";
      text += g ? page_text(*g) : "error " + g.error().message() + "\n";
    }
    found[file.name] = text;
  }
  quarn_testkit::check_parity("snap", std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data" / "snap_corpus_parity.txt",
                              found);
}

}  // namespace QUARN_TEST_FILE
