// Snapping end points held against an independent interpreter: the points
// mutool's trace device reports for every painted path of a page, mapped
// back to page space, are exactly the end points the snapping walk
// collects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "helpers.hpp"
#include "quarn_measure/snap.hpp"

namespace QUARN_TEST_FILE {

namespace {

std::string key(double x, double y) {
  char buf[64];
  // -0.000 and 0.000 are the same point.
  std::snprintf(buf, sizeof buf, "%.3f %.3f", std::abs(x) < 0.0005 ? 0.0 : x, std::abs(y) < 0.0005 ? 0.0 : y);
  return buf;
}

// The path points of mutool's trace, each through the transform of its
// path and turned from device rows (top down) back to page space.
std::set<std::string> traced_points(const std::string& trace, double page_height) {
  std::set<std::string> out;
  const std::regex path(R"re(<(?:fill|stroke)_path[^>]*transform="([^"]+)"[^>]*>([\s\S]*?)</(?:fill|stroke)_path>)re");
  const std::regex point(R"re(<(?:moveto|lineto) x="([^"]+)" y="([^"]+)"/>)re");
  for (std::sregex_iterator p(trace.begin(), trace.end(), path), end; p != end; ++p) {
    double m[6];
    if (std::sscanf((*p)[1].str().c_str(), "%lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) !=
        6) {
      ADD_FAILURE() << "unreadable transform " << (*p)[1];
      continue;
    }
    const std::string body = (*p)[2];
    for (std::sregex_iterator q(body.begin(), body.end(), point); q != end; ++q) {
      double x = std::stod((*q)[1]), y = std::stod((*q)[2]);
      out.insert(key(m[0] * x + m[2] * y + m[4], page_height - (m[1] * x + m[3] * y + m[5])));
    }
  }
  return out;
}

TEST(SnapTrace, EndPointsAreThePointsMutoolTraces) {
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) GTEST_SKIP() << "mutool is not installed";
  // A stroked corner, a filled rectangle, a closed triangle under a turned
  // and moved matrix, and a path inside a form drawn twice.
  const std::string content =
      "1 0 0 RG 10 10 m 90 10 l 90 60 l S\n20 70 30 20 re f\n"
      "q 0.8 0.6 -0.6 0.8 120 20 cm 0 0 m 40 0 l 20 30 l h S Q\n"
      "q 1 0 0 1 100 60 cm /Fx Do Q q 0.5 0 0 0.5 150 70 cm /Fx Do Q\n";
  quarn_testkit::PdfBuilder b;
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 m 25 40 l 50 0 l S");
  b.add_resources_entry("/XObject << /Fx " + std::to_string(form) + " 0 R >>");
  b.add_page(content, 200, 100);
  const auto bytes = b.build();
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(doc.has_value());

  auto geometry = quarn_measure::snap::geometry(*doc, 0);
  ASSERT_TRUE(geometry.has_value());
  std::set<std::string> snapped;
  for (const auto& p : geometry->endpoints) snapped.insert(key(p.x, p.y));

  const auto dir = std::filesystem::temp_directory_path() / ("quarn_measure_trace_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto pdf = dir / "page.pdf";
  const auto trace = dir / "trace.xml";
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::string command =
      "mutool draw -q -r 72 -F trace -o '" + trace.string() + "' '" + pdf.string() + "' 1 >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(trace, std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0);

  const auto traced = traced_points(xml, 100);
  // 3 + 4 + 3 points, and 3 for each drawing of the form.
  EXPECT_EQ(traced.size(), 16u);
  EXPECT_EQ(snapped, traced);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
