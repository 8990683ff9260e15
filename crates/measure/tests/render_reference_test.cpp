// Measurements made as the automation tools make them, saved (full and
// incremental), reopened and rendered by two independent renderers, held
// pixel by pixel against a reference page whose content draws the same
// shape and value text by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_measure/annotation.hpp"
#include "quarn_measure/scale.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_measure::MeasureKind;
using quarn_measure::Point;
namespace render = quarn_testkit::render;

constexpr double kPageWidth = 200;
constexpr double kPageHeight = 120;

// Helvetica advance widths (thousandths of the size) of the characters the
// value texts use.
double helvetica_width(std::string_view text, double size) {
  double sum = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      sum += 556;
    } else if (c == '.' || c == ' ') {
      sum += 278;
    } else if (c == 'i') {
      sum += 222;
    } else if (c == 'n') {
      sum += 556;
    } else if (c == '^') {
      sum += 469;
    } else {
      ADD_FAILURE() << "no width for " << c;
    }
  }
  return sum * size / 1000;
}

std::string num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  return buffer;
}

// An open arrow head of size 9 (a line 1 wide) at `tip`, its arms at 30
// degrees either side of the direction (ux, uy) pointing back into the line.
std::string open_arrow(Point tip, double ux, double uy) {
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  auto arm = [&](double sign) {
    const double dx = 9 * (ux * c - sign * uy * s), dy = 9 * (uy * c + sign * ux * s);
    return num(tip.x + dx) + " " + num(tip.y + dy);
  };
  return arm(1) + " m " + num(tip.x) + " " + num(tip.y) + " l " + arm(-1) + " l S\n";
}

std::string path(const std::vector<Point>& points, bool closed) {
  std::string out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    out += num(points[i].x) + " " + num(points[i].y) + (i == 0 ? " m\n" : " l\n");
  }
  return out + (closed ? "h S\n" : "S\n");
}

struct Kind {
  const char* name;
  MeasureKind kind;
  std::vector<Point> points;
  // The reading's text, drawn above the shape.
  std::string value;
  // How far the rectangle reaches beyond the shape's box: half the width
  // and one unit, and the arrow heads' room for a distance.
  double margin;
};

// The page content that draws the measurement by hand: the shape in the
// tools' blue, 1 wide with round caps and joins, and the value in 10-point
// Helvetica centred over the shape, 4 units above its rectangle's margin.
std::string reference_content(const Kind& k) {
  double x0 = k.points[0].x, x1 = x0, y1 = k.points[0].y;
  for (const Point& p : k.points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  std::string out = "0 0.47 0.84 RG\n1 w 1 J 1 j\n";
  if (k.kind == MeasureKind::Distance) {
    const Point a = k.points.front(), b = k.points.back();
    const double length = std::hypot(b.x - a.x, b.y - a.y), ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    out += path({a, b}, false) + open_arrow(a, ux, uy) + open_arrow(b, -ux, -uy);
  } else {
    out += path(k.points, k.kind == MeasureKind::Area);
  }
  const double x = (x0 + x1) / 2 - helvetica_width(k.value, 10) / 2;
  const double y = y1 + k.margin + 4;
  out += "0 0.47 0.84 rg\nBT /Helv 10 Tf " + num(x) + " " + num(y) + " Td (" + k.value + ") Tj ET\n";
  return out;
}

quarn_testkit::Bytes reference_page(const Kind& k) {
  quarn_testkit::PdfBuilder b;
  b.add_font("Helv", "Helvetica");
  b.add_page(reference_content(k), kPageWidth, kPageHeight);
  return b.build();
}

// As the measurement tools add one: the scale that applies at the first
// point (here the default inch scale), blue, 1 wide, no fill.
std::string add_as_tools_do(Document& doc, const Kind& k) {
  quarn_measure::NewMeasurement m;
  m.style.color = {0, 0.47, 0.84};
  m.style.opacity = 1;
  m.style.width = 1;
  m.style.fill = std::nullopt;
  m.points = k.points;
  auto scale = quarn_measure::scale_at_or(doc, 0, k.points.front(), 1.0 / 72, "in");
  if (!scale) return scale.error().message();
  m.scale = std::move(*scale);
  m.author = "QUARN";
  m.page = 0;
  m.kind = k.kind;
  auto added = quarn_measure::add(doc, m, {"measure-1", "D:20260101120000Z"});
  return added ? std::string() : added.error().message();
}

struct Stored {
  std::string rect;
  std::string appearance;
};

Stored stored(const Document& doc) {
  Stored out;
  auto a = quarn_measure::annot(doc, 0, 0);
  EXPECT_TRUE(a.has_value());
  if (!a) return out;
  if (const Object* rect = a->dict.get("Rect")) out.rect = quarn_testkit::compact_text(*rect);
  const Object* ap = a->dict.get("AP");
  const auto normal = ap && ap->as_dict() ? ap->as_dict()->reference("N") : std::nullopt;
  if (!normal) return out;
  const auto held = doc.get(*normal);
  if (const auto* s = held->as_stream()) {
    auto bytes = s->decoded();
    if (bytes) out.appearance.assign(bytes->begin(), bytes->end());
  }
  return out;
}

void check_kind(const Kind& k) {
  SCOPED_TRACE(k.name);
  quarn_testkit::PdfBuilder blank;
  blank.add_page("", kPageWidth, kPageHeight);
  Document doc = quarn_testkit::open_document(blank);
  ASSERT_EQ(add_as_tools_do(doc, k), "");
  const Stored made = stored(doc);
  ASSERT_FALSE(made.appearance.empty());

  render::TempDir dir("quarn_measure_render");
  const auto reference_file = dir / "reference.pdf";
  render::write_file(reference_file, reference_page(k));
  std::vector<render::Tool> tools;
  if (render::installed("mutool")) tools.push_back(render::Tool::Mutool);
  if (render::installed("pdftoppm")) tools.push_back(render::Tool::Pdftoppm);
  const bool qpdf = render::installed("qpdf");

  struct Save {
    const char* name;
    decltype(&quarn_cos::writer::write_full) write;
  };
  for (const Save& save : {Save{"full", &quarn_cos::writer::write_full},
                           Save{"incremental", &quarn_cos::writer::write_incremental}}) {
    SCOPED_TRACE(save.name);
    auto bytes = save.write(doc, {.id_seed = quarn_cos::writer::kDefaultIdSeed});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    Document again = quarn_testkit::open_document(*bytes);
    const Stored read = stored(again);
    EXPECT_EQ(read.rect, made.rect);
    EXPECT_EQ(read.appearance, made.appearance);
    const auto listing = quarn_measure::list(again);
    ASSERT_EQ(listing.measurements.size(), 1u);
    EXPECT_EQ(listing.measurements[0].reading.label, k.value);
    EXPECT_EQ(listing.measurements[0].points, k.points);

    const auto file = dir / (std::string(save.name) + ".pdf");
    render::write_file(file, *bytes);
    if (qpdf) {
      EXPECT_TRUE(render::qpdf_check(file));
    }
    for (auto tool : tools) {
      auto drawn = render::render(tool, file);
      auto expected = render::render(tool, reference_file);
      ASSERT_TRUE(drawn && expected) << render::tool_name(tool);
      auto d = render::compare(*drawn, *expected, render::kTolerance);
      EXPECT_LE(d.beyond, render::kStrayPixels) << render::tool_name(tool) << ": " << d.beyond
                                                << " pixels differ, first at (" << d.x << ", " << d.y
                                                << "), worst by " << d.worst;
    }
  }
}

TEST(MeasureRenderReference, EachKindMatchesItsHandDrawnPage) {
  // 144, 72 + 36 units, and 108 × 48 square units under 1/72 inch a unit.
  const std::vector<Kind> kinds = {
      {"distance", MeasureKind::Distance, {{40, 50}, {184, 50}}, "2.00 in", 0.5 + 1 + 9},
      {"perimeter", MeasureKind::Perimeter, {{30, 30}, {102, 30}, {102, 66}}, "1.50 in", 0.5 + 1},
      {"area", MeasureKind::Area, {{40, 30}, {148, 30}, {148, 78}, {40, 78}}, "1.00 in^2", 0.5 + 1},
  };
  for (const Kind& k : kinds) check_kind(k);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
