/*
 * Runs the measure_* tools through Automation against a small two-page PDF that the fixture writes
 * and opens as document 1 before each test. Points go in and come out in displayed coordinates,
 * with the origin at the top left and y growing downwards, while scales are kept per PDF user
 * unit; page 2 exists to make those two differ. Successful calls go through value(), refusals
 * through error_of(), and listed() reads the measurements back to show what a call did or did not
 * leave behind. The expected numbers follow from 72 points to the inch unless a test sets another
 * scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Page 1 (612 x 792) draws one line from displayed (100, 100) to (200, 100)
// and holds a dimension annotation without a scale; page 2 has /UserUnit 2.
class MeasureTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    // A dimension line without a /Measure entry. It takes index 1 on page 1, so measurements added
    // there start at index 2, and it is reported as unsupported instead of being counted.
    const auto bare =
        b.add("<< /Type /Annot /Subtype /Line /IT /LineDimension /Rect [0 0 10 10] /L [0 0 10 0] >>");
    // Page content counts y from the bottom, so the line at 692 on a page 792 high is displayed at
    // 792 - 692 = 100.
    b.add_page("100 692 m 200 692 l S", 612, 792, "/Annots [" + std::to_string(bare) + " 0 R]");
    b.add_page("", 612, 792, "/UserUnit 2");
    const auto bytes = b.build();
    write("in.pdf", bytes);
    EXPECT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  // Overwrites any doc the caller passed, so this helper cannot address another document; error_of
  // fills doc in only when it is absent, which lets a case name one that is not open.
  Json value(const char* tool, Json args) {
    args["doc"] = 1;
    return ToolFixture::value(tool, args);
  }
  std::string error_of(const char* tool, Json args) {
    if (!args.contains("doc")) args["doc"] = 1;
    auto out = a.call(tool, args);
    // A call that unexpectedly succeeds yields "ok", so a comparison with the expected refusal
    // fails with a readable difference instead of reading an error that is not there.
    return out ? std::string("ok") : out.error().message();
  }
  // A null page means all pages.
  Json listed(Json page = nullptr) { return value("measure_list", {{"page", page}}); }
};

// 216 points across and 288 down are 3 and 4 inches, so the path is 7 inches long and the triangle
// it spans has 3 * 4 / 2 = 6 square inches.
const Json kCorner = Json::array({Json::array({0, 0}), Json::array({216, 0}), Json::array({216, 288})});

}  // namespace

// Hand-computed at the default 1/72 inch per point.
TEST_F(MeasureTools, AddsEachKindAsOneUndoStepAndListsItBack) {
  struct Case {
    const char* tool;
    Json points;
    const char* undo;
    const char* label;
  } cases[] = {
      {"measure_distance", Json::array({Json::array({100, 100}), Json::array({244, 100})}),
       "Measure distance", "2.00 in"},
      {"measure_perimeter", kCorner, "Measure perimeter", "7.00 in"},
      {"measure_area", kCorner, "Measure area", "6.00 in^2"},
  };
  for (const Case& c : cases) {
    // A null label counts as not given, and the list below shows it as an empty string. The
    // distance case spans 144 points, hence 2.00 in.
    Json summary = value(c.tool, {{"page", 1}, {"points", c.points}, {"label", nullptr}});
    EXPECT_EQ(summary["undo"], c.undo);
    EXPECT_EQ(summary["dirty"], true);
  }
  Json out = listed();
  ASSERT_EQ(out["count"], 3);
  const Json& m = out["measurements"];
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].tool);
    EXPECT_EQ(m[i]["page"], 1);
    EXPECT_EQ(m[i]["index"], i + 2);  // after the unsupported one
    EXPECT_EQ(m[i]["reading"]["label"], cases[i].label);
    EXPECT_EQ(m[i]["author"], "QUARN");
    EXPECT_EQ(m[i]["label"], "");
    // The points return exactly as they were sent, although they pass through the PDF's
    // upward-growing y axis on the way.
    EXPECT_EQ(m[i]["points"], cases[i].points);
    EXPECT_DOUBLE_EQ(m[i]["scale"]["x"].get<double>(), 1.0 / 72);
  }
  EXPECT_EQ(m[2]["reading"]["unit"], "in^2");
  EXPECT_DOUBLE_EQ(m[2]["reading"]["value"].get<double>(), 6);
  // The length reported with an area is that of the open path, 3 + 4 = 7. The closing side of 5
  // inches is not added.
  EXPECT_DOUBLE_EQ(m[2]["reading"]["length"].get<double>(), 7);
  EXPECT_FALSE(m[0]["id"].get<std::string>().empty());

  // The scale record's keys; a label and author of the caller's.
  value("measure_distance", {{"page", 1},
                             {"points", Json::array({Json::array({0, 0}), Json::array({72, 0})})},
                             {"label", "Wall"},
                             {"author", "Bo"}});
  // The fourth entry, after the three added by the loop.
  const Json last = listed()["measurements"][3];
  EXPECT_EQ(last["label"], "Wall");
  EXPECT_EQ(last["author"], "Bo");
  EXPECT_EQ(last["scale"], (Json{{"unit", "in"},
                                 {"area_unit", "in^2"},
                                 {"ratio", "1 pt = 0.013888888888888888 in"},
                                 {"x", 1.0 / 72},
                                 {"y", 1.0 / 72},
                                 {"distance_factor", 1},
                                 {"area_factor", 1},
                                 {"precision", 2}}));
}

TEST_F(MeasureTools, AddRefusesBadPointsAndShapesWithoutChangingTheDocument) {
  // 2048 points are just within the limit, so that list gets as far as the rule that a distance
  // has two points. The longer list ends in a malformed point but is refused for its size, which
  // shows that the count is checked before any point is read.
  Json many = Json::array();
  for (int i = 0; i < 2048; ++i) many.push_back(Json::array({i, 0}));
  Json too_many = many;
  too_many.push_back(Json::array({"not", "checked"}));
  const Json two = Json::array({Json::array({0, 0}), Json::array({72, 0})});
  // Where a point starts with a string, Json::array is spelled out: in plain braces {{"1", 2}}
  // would become the object {"1": 2}. In the crossing case, the edge from (10,0) to (0,10) meets
  // the closing edge from (10,10) to (0,0) at (5,5); the three points on one line enclose no area.
  // The case for document 9 also has no points, yet the document is what is reported.
  struct Case {
    const char* tool;
    Json args;
    const char* expected;
  } cases[] = {
      {"measure_distance", {{"page", 1}, {"points", "0,0"}}, "points must be arrays of [x,y]"},
      {"measure_distance",
       {{"page", 1}, {"points", too_many}},
       "at most 2048 measurement vertices are allowed"},
      {"measure_distance", {{"page", 1}, {"points", many}}, "distance needs exactly two points"},
      {"measure_distance",
       {{"page", 1}, {"points", {{1, 2, 3}}}},
       "each measurement point needs two coordinates"},
      {"measure_distance",
       {{"page", 1}, {"points", Json::array({Json::array({"1", 2})})}},
       "invalid x coordinate"},
      {"measure_distance", {{"page", 1}, {"points", {{1, "2"}}}}, "invalid y coordinate"},
      {"measure_distance",
       {{"page", 1}, {"points", {{1e10, 0}}}},
       "measurement coordinates must be finite and within 1e9 points"},
      {"measure_distance", {{"page", 1}, {"points", Json::array()}}, "measurement needs points"},
      {"measure_distance",
       {{"doc", 9}, {"page", 1}, {"points", Json::array()}},
       "no open document with id 9 (see doc_list)"},
      {"measure_distance",
       {{"page", 3}, {"points", two}},
       "page 3 is out of range: the document has 2 pages"},
      {"measure_distance", {{"page", 1}, {"points", two}, {"label", 5}}, "label must be a string"},
      {"measure_distance", {{"page", 1}, {"points", two}, {"author", true}}, "author must be a string"},
      {"measure_distance",
       {{"page", 1}, {"points", two}, {"label", std::string(513, 'x')}},
       "measurement label and author must be at most 512 bytes"},
      {"measure_perimeter", {{"page", 1}, {"points", {{0, 0}}}}, "perimeter needs at least two points"},
      {"measure_area",
       {{"page", 1}, {"points", {{0, 0}, {10, 0}, {0, 10}, {10, 10}}}},
       "area boundary must not intersect itself"},
      {"measure_area",
       {{"page", 1}, {"points", {{0, 0}, {10, 0}, {20, 0}}}},
       "measurement must have a positive length or area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(error_of(c.tool, c.args), c.expected);
  }
  // None of the refusals may leave an annotation or mark the document as changed, including those
  // found late, such as a crossing boundary.
  EXPECT_EQ(listed()["count"], 0);
  EXPECT_FALSE(a.session.documents.front().is_modified());
}

TEST_F(MeasureTools, InfoReadsWithoutAdding) {
  // Displayed y grows downwards, user y upwards: 72 points down is -1 in.
  Json out = value("measure_info", {{"page", 1}, {"points", {{0, 0}, {0, 72}}}});
  const Json& r = out["reading"];
  EXPECT_EQ(r["kind"], "distance");
  EXPECT_EQ(r["label"], "1.00 in");
  EXPECT_DOUBLE_EQ(r["delta_x"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(r["delta_y"].get<double>(), -1);
  // The angle is taken in user space, counterclockwise from the x axis, so a line drawn downwards
  // on the display gives -90.
  EXPECT_DOUBLE_EQ(r["angle"].get<double>(), -90);
  EXPECT_EQ(out["scale"]["unit"], "in");

  const Json one_point =
      value("measure_info", {{"page", 1}, {"points", {{5, 5}}}, {"type", "area"}})["reading"];
  // Reading accepts a single point and gives zeros, even for an area, so a shape can be shown
  // while it is still being drawn; adding one needs enough points for its kind.
  for (const char* key : {"value", "length", "area"}) EXPECT_EQ(one_point[key], 0) << key;
  EXPECT_EQ(one_point["unit"], "in^2");

  // The type is matched with letter case, so "Area" is refused.
  EXPECT_EQ(error_of("measure_info", {{"page", 1}, {"points", {{5, 5}}}, {"type", "Area"}}),
            "type must be distance, perimeter or area");
  EXPECT_EQ(error_of("measure_info", {{"page", 1}, {"points", {{5, 5}}}, {"type", 2}}),
            "type must be a string");
  EXPECT_EQ(error_of("measure_info", {{"page", 1}, {"points", Json::array()}}), "measurement needs points");
  // /UserUnit 2 doubles the default factor, and a displayed point is half
  // a user unit there: 72 displayed points are still an inch.
  const Json doubled = value("measure_info", {{"page", 2}, {"points", {{0, 0}, {72, 0}}}});
  // 72 displayed points are 36 user units on this page, and 36 * 2/72 is one inch. The scale's x
  // factor is per user unit, hence 2/72.
  EXPECT_EQ(doubled["reading"]["label"], "1.00 in");
  EXPECT_DOUBLE_EQ(doubled["scale"]["x"].get<double>(), 2.0 / 72);
  EXPECT_EQ(listed()["count"], 0);
}

TEST_F(MeasureTools, ListSelectsPagesAndReportsUnsupported) {
  value("measure_distance", {{"page", 2}, {"points", {{0, 0}, {72, 0}}}});
  Json all = listed();
  EXPECT_EQ(all["count"], 1);
  EXPECT_EQ(all["truncated"], false);
  // The annotation without a scale is left out of count but named with its page and position, so a
  // caller can tell that the list is incomplete.
  EXPECT_EQ(all["unsupported"],
            Json::array({Json{{"page", 1}, {"index", 1}, {"reason", "measurement has no scale"}}}));
  // Page 0 is refused; past the end lists nothing.
  EXPECT_EQ(error_of("measure_list", {{"page", 0}}), "ok");
  Json first = listed(1);
  EXPECT_EQ(first["count"], 0);
  EXPECT_EQ(first["unsupported"].size(), 1u);
  EXPECT_EQ(listed(2)["measurements"][0]["page"], 2);
  // The document has two pages. A page past the end gives empty lists, not an error and not null.
  Json past = listed(7);
  EXPECT_EQ(past["count"], 0);
  EXPECT_EQ(past["measurements"], Json::array());
  EXPECT_EQ(past["unsupported"], Json::array());
  EXPECT_EQ(error_of("measure_list", {{"page", "1"}}), "page must be an integer");
}

TEST_F(MeasureTools, ExportWritesGuardedCsv) {
  // Having nothing to export is no error: the file is still written with its header row, and the
  // annotation without a scale is only counted in the reply.
  Json empty = value("measure_export", {{"out", "empty.csv"}});
  EXPECT_EQ(empty["count"], 0);
  EXPECT_EQ(empty["unsupported"], 1);
  const auto read = [&](const char* name) {
    // Binary mode keeps the \r\n line ends, which text mode would change on Windows.
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read("empty.csv"), "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n");

  // The labels cover the two things a cell must survive. A text that a spreadsheet could run as a
  // formula gets a leading apostrophe, also when a space precedes the sign, as in " -1"; a quote
  // inside the text is doubled.
  for (const char* label : {"=SUM(A1)", "say \"hi\"", " -1"})
    value("measure_distance", {{"page", 1}, {"points", {{0, 0}, {36, 0}}}, {"label", label}});
  Json out = value("measure_export", {{"out", "m.csv"}});
  EXPECT_EQ(out["count"], 3);
  EXPECT_EQ(out["unsupported"], 1);
  EXPECT_EQ(out["truncated"], false);
  // The reply gives the resolved path, so the folder is made canonical here as well; a temporary
  // folder may be reached through a symbolic link.
  EXPECT_EQ(out["path"], (fs::canonical(dir) / "m.csv").string());
  const std::string ratio = "\"1 pt = 0.013888888888888888 in\"";
  // The index column starts at 2 because the unsupported annotation holds 1. The value is the
  // plain number, 36 / 72 = 0.5, without the two-decimal rounding and the unit that a label has.
  EXPECT_EQ(read("m.csv"),
            "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n"
            "1,2,distance,0.5,\"in\",\"'=SUM(A1)\",\"QUARN\"," +
                ratio +
                "\r\n"
                "1,3,distance,0.5,\"in\",\"say \"\"hi\"\"\",\"QUARN\"," +
                ratio +
                "\r\n"
                "1,4,distance,0.5,\"in\",\"' -1\",\"QUARN\"," +
                ratio + "\r\n");
  EXPECT_EQ(error_of("measure_export", {{"out", 3}}), "out must be a string");
}

TEST_F(MeasureTools, ScaleReadsAndSetsViewports) {
  // With nothing but a page, the tool only reads the scale; the arguments further down are what
  // make it set one.
  Json read = value("measure_scale", {{"page", 1}})["scale"];
  EXPECT_EQ(read["unit"], "in");
  EXPECT_EQ(read["precision"], 2);
  EXPECT_DOUBLE_EQ(read["x"].get<double>(), 1.0 / 72);
  EXPECT_DOUBLE_EQ(value("measure_scale", {{"page", 2}})["scale"]["y"].get<double>(), 2.0 / 72);

  // Both points lie inside the rectangle scaled below, so the same line can be measured before and
  // after the change.
  const Json before = Json::array({Json::array({150, 150}), Json::array({222, 150})});
  value("measure_distance", {{"page", 1}, {"points", before}});
  // Given in reversed corner order; covers displayed x 100..300, y 50..400.
  Json set = value("measure_scale", {{"page", 1},
                                     {"page_distance", 1},
                                     {"page_unit", "mm"},
                                     {"distance", 50},
                                     {"unit", "mm"},
                                     {"rect", {300, 400, 100, 50}}});
  EXPECT_EQ(set["undo"], "Set measurement scale");
  EXPECT_EQ(set["scale"]["ratio"], "1 mm = 50 mm");
  value("doc_save", {{"doc", 1}, {"path", "scaled.pdf"}});
  // The stored name is looked for only if the helper could supply the uncompressed text; otherwise
  // this check is passed over.
  if (const auto plain = uncompressed("scaled.pdf"))
    EXPECT_NE(plain->find("/Name (Drawing scale)"), std::string::npos) << "a viewport named by default";
  // One millimetre is 72 / 25.4 = 2.8346 points and stands for 50 mm, so each point is worth 50 /
  // 2.8346, about 17.64 mm.
  EXPECT_NEAR(set["scale"]["x"].get<double>(), 50 / 2.834645669291339, 1e-9);
  const auto unit_at = [&](double x, double y) {
    return value("measure_scale", {{"page", 1}, {"at", {x, y}}})["scale"]["unit"];
  };
  // The first point is inside the rectangle, the second left of x 100 and the third below y 400;
  // outside, the page's default inch scale still holds.
  EXPECT_EQ(unit_at(200, 200), "mm");
  EXPECT_EQ(unit_at(50, 200), "in");
  EXPECT_EQ(unit_at(200, 450), "in");

  // New measurements inside take the new scale; the earlier one keeps its own.
  value("measure_distance", {{"page", 1}, {"points", before}});
  const Json m = listed(1)["measurements"];
  // The old measurement carries its own scale and stays at one inch. The new one covers the same
  // 72 points, 25.4 mm on the page, times 50 = 1270 mm.
  EXPECT_EQ(m[0]["reading"]["label"], "1.00 in");
  EXPECT_EQ(m[1]["reading"]["label"], "1270.00 mm");

  // Units per point and calibration make "1 pt = ..." scales per user unit,
  // which is two displayed points on page 2.
  Json per =
      value("measure_scale", {{"page", 2}, {"units_per_point", 0.5}, {"unit", "ft"}, {"precision", 1}});
  // 0.5 ft for each displayed point, with two of them to a user unit, makes 1 ft per user unit.
  EXPECT_EQ(per["scale"]["ratio"], "1 pt = 1 ft");
  EXPECT_EQ(per["scale"]["precision"], 1);
  // Ten displayed points are five user units here, so a distance of 5 gives 1 per unit. With no
  // unit passed the result is in inches, not in the feet set just before.
  Json calibrated = value("measure_scale", {{"page", 2}, {"points", {{0, 0}, {0, 10}}}, {"distance", 5}});
  EXPECT_EQ(calibrated["scale"]["ratio"], "1 pt = 1 in");
}

TEST_F(MeasureTools, ScaleRefusals) {
  const Json two = Json::array({Json::array({0, 0}), Json::array({10, 0})});
  // Most cases break one rule each, so the sentence shows which check stopped them. Precision has
  // two checks with different wording: 300, -1 and the largest 64-bit number are stopped by the
  // first, while 7 gets past it and is refused along with the scale. The rectangle with x from 10
  // to 10 has no width.
  struct Case {
    Json args;
    const char* expected;
  } cases[] = {
      {{{"precision", 300}}, "precision must be between 0 and 6"},
      {{{"precision", -1}}, "precision must be between 0 and 6"},
      {{{"precision", 2.5}}, "precision must be an integer"},
      {{{"precision", 7}, {"units_per_point", 1}}, "precision must be between 0 and 6 decimal places"},
      {{{"units_per_point", 1}, {"page_distance", 1}},
       "pass one of calibration points, units_per_point or page_distance"},
      {{{"page_unit", "mm"}}, "page_unit is the unit of page_distance; pass page_distance too"},
      {{{"points", {{0, 0}, {1, 1}, {2, 2}}}, {"distance", 1}}, "scale calibration needs exactly two points"},
      {{{"points", two}}, "calibration needs a real-world distance"},
      {{{"points", {{3, 3}, {3, 3}}}, {"distance", 1}}, "calibration needs two distinct points"},
      {{{"page_distance", 1}, {"distance", 50}, {"unit", "ft"}},
       "pass page_unit (pt, in, mm or cm) when unit is not one of them"},
      {{{"page_distance", 1}, {"distance", 50}, {"page_unit", "yd"}}, "page_unit must be pt, in, mm or cm"},
      {{{"page_distance", 1}, {"unit", "mm"}}, "a scale ratio needs the real-world distance"},
      {{{"units_per_point", 0}}, "calibration distance must be finite and positive"},
      {{{"points", two}, {"distance", -2}}, "calibration distance must be finite and positive"},
      {{{"page_distance", 0}, {"distance", 50}, {"unit", "mm"}},
       "both sides of a scale ratio must be finite and positive"},
      {{{"precision", 18446744073709551615ULL}}, "precision must be between 0 and 6"},
      {{{"units_per_point", 1}, {"rect", {0, 0, 2e9, 10}}}, "viewport coordinates must be within 1e9 points"},
      {{{"units_per_point", 1}, {"rect", {10, 0, 10, 50}}},
       "viewport needs a positive rectangle and a name of at most 256 bytes"},
      {{{"units_per_point", 1}, {"name", std::string(257, 'n')}},
       "viewport needs a positive rectangle and a name of at most 256 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The case is const, so the page is added to a copy.
    Json args = c.args;
    args["page"] = 1;
    EXPECT_EQ(error_of("measure_scale", args), c.expected);
  }
  // No refusal may have stored a viewport or otherwise changed the document.
  EXPECT_FALSE(a.session.documents.front().is_modified());
}

TEST_F(MeasureTools, SnapFindsTheDrawnLine) {
  const auto snap = [&](Json args) {
    args["page"] = 1;
    return value("measure_snap", args);
  };
  Json end = snap({{"at", {102, 101}}});
  EXPECT_EQ(end["snap"]["kind"], "endpoint");
  EXPECT_EQ(end["snap"]["point"], Json::array({100, 100}));
  // The point lies 2 across and 1 down from the line's end. The path itself is nearer, at distance
  // 1, so an endpoint within reach wins over a closer point on the line.
  EXPECT_NEAR(end["snap"]["distance"].get<double>(), std::hypot(2, 1), 1e-9);
  // Only the drawn line counts as a segment; the dimension annotation on the same page adds none.
  EXPECT_EQ(end["segments"], 1);
  EXPECT_EQ(end["truncated"], false);
  EXPECT_EQ(end["intersection_limited"], false);
  // The midpoint (150,100) is about 3.16 away and the path only 3, so a midpoint is preferred to
  // the nearer path as well.
  EXPECT_EQ(snap({{"at", {151, 103}}})["snap"]["kind"], "midpoint");
  // On the line itself with no tolerance only the path is met.
  Json on = snap({{"at", {120, 100}}, {"tolerance", 0}});
  EXPECT_EQ(on["snap"]["kind"], "path");
  EXPECT_EQ(on["snap"]["point"], Json::array({120, 100}));
  // With a tolerance of 0, half a point beside the line is already a miss, and a miss is a null
  // snap and not an error.
  EXPECT_EQ(snap({{"at", {120, 100.5}}, {"tolerance", 0}})["snap"], nullptr);
  // The same position found an endpoint above; with all four kinds switched off there is nothing
  // left to snap to.
  EXPECT_EQ(snap({{"at", {102, 101}},
                  {"endpoints", false},
                  {"midpoints", false},
                  {"intersections", false},
                  {"paths", false}})["snap"],
            nullptr);
  EXPECT_EQ(snap({{"at", {400, 400}}})["snap"], nullptr);
  // The switches take real booleans only, so the number 1 is not read as true.
  EXPECT_EQ(error_of("measure_snap", {{"page", 1}, {"at", {1, 1}}, {"paths", 1}}),
            "paths must be true or false");
  // The limit is given in user units, and a tolerance outside it is refused at either end, not
  // clamped; the negative one follows below.
  EXPECT_EQ(error_of("measure_snap", {{"page", 1}, {"at", {1, 1}}, {"tolerance", 20000}}),
            "snap tolerance must be between 0 and 10000 user units");
  EXPECT_EQ(error_of("measure_snap", {{"page", 1}}), "snapping needs at");
  EXPECT_EQ(error_of("measure_snap", {{"page", 1}, {"at", {1, 1}}, {"tolerance", -5}}),
            "snap tolerance must be between 0 and 10000 user units");
}

}  // namespace QUARN_TEST_FILE
