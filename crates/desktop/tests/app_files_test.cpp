// Matching path texts to one file, and colours and font faces read from
// stored preferences.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "quarn_desktop/open/same_file.hpp"
#include "quarn_desktop/prefs/nested.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_desktop::open::same_file;

TEST(AppFiles, SameFileComparesAbsoluteComponentsExactly) {
  // Relative paths are read against the current folder, so the expected side is built from it:
  // both "a.pdf" and "./a.pdf" equal here / "a.pdf".
  const fs::path here = fs::current_path();
  struct Case {
    fs::path a, b;
    bool same;
  };
  // Single dots, doubled separators and a trailing slash drop out of the comparison. Letter case
  // and a backslash count, as they are part of a name.
  const Case cases[] = {
      {"/docs/a.pdf", "/docs/a.pdf", true},
      {"/docs/./a.pdf", "/docs/a.pdf", true},
      {"/docs//a.pdf", "/docs/a.pdf", true},
      {"/docs/a.pdf/", "/docs/a.pdf", true},
      {"./a.pdf", here / "a.pdf", true},
      // ".." is a name here: "x" may be a link to another folder.
      {"/docs/x/../a.pdf", "/docs/a.pdf", false},
      {"/docs/x/./../a.pdf", "/docs/x/../a.pdf", true},
      {"/docs\\a.pdf", "/docs/a.pdf", false},
      {"a.pdf", here / "a.pdf", true},
      {"/docs/A.pdf", "/docs/a.pdf", false},
      {"/docs/a.pdf", "/docs/b.pdf", false},
      // An empty text names nothing, not the current folder.
      {"", here, false},
      {here, "", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(AppFiles, StoredColourIsThreeFiniteNumbersClamped) {
  using nlohmann::json;
  using quarn_desktop::prefs::Color;
  using quarn_desktop::prefs::read_color_clamped;
  EXPECT_EQ(read_color_clamped(json::array({1, 0.5, 0})), (Color{1.0f, 0.5f, 0.0f}));
  // Each channel is clamped to 0..1 by itself: 2 becomes 1, -1 becomes 0 and 0.5 stays.
  EXPECT_EQ(read_color_clamped(json::array({2, -1, 0.5})), (Color{1.0f, 0.0f, 0.5f}));
  // 255 is clamped to 1 like any larger number; the values are not taken as bytes and divided by
  // 255.
  EXPECT_EQ(read_color_clamped(json::array({255, 0, 0})), (Color{1.0f, 0.0f, 0.0f}));
  // A wrong count, a string, or a value that is no array gives no colour at all. NaN and infinity
  // are refused too instead of being clamped, so infinity does not turn into 1.
  for (const json& bad : {json::array({1, 2}), json::array({"1", 0, 0}), json::array({1, 0, 0, 0}),
                          json::array({std::numeric_limits<double>::quiet_NaN(), 0, 0}),
                          json::array({std::numeric_limits<double>::infinity(), 0, 0}), json(0.5)})
    EXPECT_FALSE(read_color_clamped(bad)) << bad.dump();
}

TEST(AppFiles, StoredFontFaceReadsAsObjectOrArray) {
  using nlohmann::json;
  using quarn_desktop::prefs::FontFace;
  const FontFace face{"/f/a.ttf", "A Sans", "Bold"};
  // The unknown member "x" is ignored, so a record with extra members still reads.
  EXPECT_EQ(FontFace::from_json(json::parse(R"({"path":"/f/a.ttf","family":"A Sans","face":"Bold","x":1})")), face);
  // In the array form the position decides: path, then family, then face.
  EXPECT_EQ(FontFace::from_json(json::parse(R"(["/f/a.ttf","A Sans","Bold"])")), face);
  EXPECT_EQ(FontFace::from_json(face.to_json()), face);
  // Written in the order path, family, face.
  EXPECT_EQ(face.to_json().dump(), R"({"path":"/f/a.ttf","family":"A Sans","face":"Bold"})");
  // An unreadable record says which member it lacks.
  const std::string shape =
      R"(a font face is an object with "path", "family" and "face" or an array of three strings)";
  // For an object the message names the one member that is missing or of the wrong type. An array
  // with too few entries or a non-string entry, and a bare string, get the description of the
  // whole shape.
  const std::pair<const char*, std::string> bad[] = {
      {R"({"path":"/f/a.ttf","family":"A Sans"})", R"(missing member "face")"},
      {R"({"family":"A Sans","face":"Bold"})", R"(missing member "path")"},
      {R"({"path":"/f/a.ttf","face":"Bold","x":1})", R"(missing member "family")"},
      {R"({"path":"/f/a.ttf","family":7,"face":"Bold"})", R"(member "family" is not a string)"},
      {R"(["/f/a.ttf","A Sans"])", shape},
      {R"(["/f/a.ttf","A Sans",1])", shape},
      {R"("/f/a.ttf")", shape},
  };
  for (const auto& [text, error] : bad) {
    const auto read = FontFace::from_json(json::parse(text));
    // The assertion ends the test on a successful read, because error() below may only be asked of
    // a failed one.
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), error) << text;
  }
}

}  // namespace QUARN_TEST_FILE
