// The snapping geometry of every page of the sample collection, held
// against a recorded expectation: per page the counts and a digest of every
// segment, end point and middle point (three decimals), so that a moved
// point, a lost path or a form walked differently shows up here.
// QUARN_WRITE_PARITY=1 rewrites the expectation from the current code.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "quarn_measure/snap.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"

namespace {

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string fixed3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  // -0.000 and 0.000 are the same answer.
  return std::string(buf) == "-0.000" ? "0.000" : buf;
}

std::string point(quarn_measure::Point p) {
  return fixed3(p.x) + " " + fixed3(p.y);
}

std::filesystem::path expectation() {
  return std::filesystem::path(QUARN_TEST_DATA_DIR) / "data" / "snap_corpus_parity.txt";
}

std::string page_line(const quarn_measure::snap::Geometry& g) {
  std::string text;
  for (const auto& [a, b] : g.segments) text += "s " + point(a) + " " + point(b) + "\n";
  for (const auto& p : g.endpoints) text += "e " + point(p) + "\n";
  for (const auto& p : g.midpoints) text += "m " + point(p) + "\n";
  std::ostringstream out;
  out << "seg=" << g.segments.size() << " end=" << g.endpoints.size() << " mid=" << g.midpoints.size()
      << " unreadable=" << g.unreadable << " truncated=" << g.truncated << " digest=" << std::hex
      << fnv1a(text);
  return out.str();
}

}  // namespace

TEST(SnapCorpusParity, GeometryOfEveryPageMatchesTheRecord) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  std::string actual;
  for (const auto& file : files) {
    if (file.encrypted) continue;
    const auto bytes = quarn_testkit::read_file(file.path);
    auto doc = quarn_cos::document::Document::open(
        std::make_shared<const quarn_cos::Buffer>(bytes.begin(), bytes.end()));
    if (!doc) {
      actual += file.name + " unopened\n";
      continue;
    }
    const std::size_t pages = quarn_model::pages(*doc).size();
    for (std::size_t page = 0; page < pages; ++page) {
      auto g = quarn_measure::snap::geometry(*doc, page);
      actual += file.name + "#" + std::to_string(page) + " ";
      actual += g ? page_line(*g) : "error " + g.error().message();
      actual += "\n";
    }
  }
  if (std::getenv("QUARN_WRITE_PARITY")) {
    std::ofstream(expectation(), std::ios::binary) << actual;
    GTEST_SKIP() << "expectation written to " << expectation();
  }
  std::ifstream in(expectation(), std::ios::binary);
  ASSERT_TRUE(in) << "no expectation at " << expectation();
  std::stringstream expected;
  expected << in.rdbuf();
  // Line by line, so that a difference names its page.
  std::istringstream want(expected.str()), got(actual);
  std::string w, a;
  std::size_t line = 0;
  while (true) {
    const bool more_w = static_cast<bool>(std::getline(want, w));
    const bool more_a = static_cast<bool>(std::getline(got, a));
    if (!more_w && !more_a) break;
    ++line;
    EXPECT_EQ(more_w ? w : "<none>", more_a ? a : "<none>") << "line " << line;
  }
}
