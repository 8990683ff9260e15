// Comments made through the creator, saved (full and incremental), reopened
// and rendered by two independent renderers, held pixel by pixel against a
// reference page whose content draws the same marks by hand. Where the look
// of a kind is fixed down to the operator, the generated appearance text is
// compared as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixture.hpp"
#include "quarn_annot/annot.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_geom::Point;
using quarn_geom::Rect;
namespace create = quarn_annot::create;
namespace lookup = quarn_annot::lookup;
namespace modify = quarn_annot::modify;
namespace t = quarn_annot::types;
namespace render = quarn_testkit::render;
using Shape = t::Shape;

using render::kStrayPixels;
using render::kTolerance;

// Numbers pass through modify::n, so the hand-written texts spell a value as the library's own
// formatter does. This matters because `exact` is compared as strings, where 0.5 and 0.50 would
// differ.
std::string n(double v) {
  return modify::n(v);
}
// No space follows the second number, so callers supply the separator or operator themselves.
std::string pt(double x, double y) {
  return n(x) + " " + n(y);
}

// The ellipse inscribed in a rectangle, as the shared symbol draws it.
std::string ellipse(double x0, double y0, double x1, double y1) {
  // Distance of a control point from the end of a quarter arc, as a fraction of the radius: 4/3 *
  // (sqrt(2) - 1).
  const double k = 0.55228475;
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
  // The path starts at the rightmost point and runs anticlockwise over the top, left and bottom.
  // It is closed but not painted, so callers append S or B. For the box 111 11 189 59 the centre
  // is 150 35, the radii are 39 and 24, and the start is 189 35.
  return fmt::format("{} m\n{} {} {} c\n{} {} {} c\n{} {} {} c\n{} {} {} c\nh\n", pt(cx + rx, cy),
                     pt(cx + rx, cy + k * ry), pt(cx + k * rx, cy + ry), pt(cx, cy + ry), pt(cx - k * rx, cy + ry),
                     pt(cx - rx, cy + k * ry), pt(cx - rx, cy), pt(cx - rx, cy - k * ry), pt(cx - k * rx, cy - ry),
                     pt(cx, cy - ry), pt(cx + k * rx, cy - ry), pt(cx + rx, cy - k * ry), pt(cx + rx, cy));
}

// The icon circle of the 20-unit grid, centred at (cx, 10).
std::string circle(double cx, double r) {
  // Shorter than the constant in ellipse(), and not interchangeable with it where text is
  // compared. With r = 8.5, 10 + k * r is 14.695 to three decimals here, but 14.694 with the
  // longer value.
  const double k = 0.5523;
  // Left unpainted so that several circles can be joined into one path. Two concentric ones
  // followed by B* give a ring, because the even-odd rule leaves the inner disc empty.
  return fmt::format("{} m {} {} {} c {} {} {} c {} {} {} c {} {} {} c h\n", pt(cx + r, 10), pt(cx + r, 10 + k * r),
                     pt(cx + k * r, 10 + r), pt(cx, 10 + r), pt(cx - k * r, 10 + r), pt(cx - r, 10 + k * r),
                     pt(cx - r, 10), pt(cx - r, 10 - k * r), pt(cx - k * r, 10 - r), pt(cx, 10 - r),
                     pt(cx + k * r, 10 - r), pt(cx + r, 10 - k * r), pt(cx + r, 10));
}

// ---- the harness ----

struct Added {
  // Kept as text, so the check after a save is plain string equality, without a tolerance for
  // numbers.
  std::string rect;
  // Stays empty when /AP is absent or its /N does not resolve to a stream.
  std::string appearance;
};

std::string pdf_text(const Object& o) {
  return quarn_testkit::compact_text(o);
}

// Every annotation of the first page with its /Rect and normal appearance
// (pop-ups have none and are listed with an empty one).
std::vector<Added> annotations_of(const Document& doc) {
  std::vector<Added> out;
  auto pages = lookup::page_refs(doc);
  EXPECT_TRUE(pages.has_value());
  // The failed expectation does not stop the function, so the list must be tested before front()
  // is used. The empty result then trips the caller's own assertion.
  if (!pages || pages->empty()) return out;
  for (const auto& entry : lookup::annots(doc, pages->front())) {
    auto ref = entry.as_ref();
    // The dictionary is looked up by reference, so an entry written directly in the array is
    // skipped.
    if (!ref) continue;
    Dict d = lookup::annot_dict(doc, *ref);
    Added a;
    if (const Object* rect = d.get("Rect")) a.rect = pdf_text(*rect);
    if (const Object* ap = d.get("AP"); ap && ap->as_dict()) {
      if (const Object* normal = ap->as_dict()->get("N")) {
        // A PDF stream is an indirect object, so /N holds a reference that has to be followed
        // before the content can be read.
        auto held = doc.resolve(*normal);
        if (held && held->as_stream()) a.appearance = annot_test::content(*held->as_stream());
      }
    }
    // Entries are added even when both texts are empty. This keeps the lists taken before and
    // after a save aligned index by index.
    out.push_back(std::move(a));
  }
  return out;
}

// Dropping the empty ones removes pop-ups, so the result lines up with Kind::exact, which holds
// one text for each comment drawn.
std::vector<std::string> appearances(const Document& doc) {
  std::vector<std::string> out;
  for (auto& a : annotations_of(doc)) {
    if (!a.appearance.empty()) out.push_back(std::move(a.appearance));
  }
  return out;
}

// Size in PDF units before turning. check_kind() gives the same Page to the annotated document and
// to the reference, so that their pixels line up.
struct Page {
  double width = 100;
  double height = 100;
  int rotate = 0;
};

// A zero turn writes no entry at all, since 0 is the PDF default.
std::string page_entries(const Page& page) {
  return page.rotate ? fmt::format("/Rotate {}", page.rotate) : std::string();
}

// The page content is empty, so whatever a renderer shows comes from the annotations added later.
Document blank(const Page& page) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", page.width, page.height, page_entries(page));
  return quarn_testkit::open_document(b);
}

// One case, stating the same marks twice: as library calls in `add` and as page operators in
// `reference`. The builders below fill in both from the same coordinates.
struct Kind {
  std::string name;
  Page page;
  // Adds the comments through the library; answers "" or what failed.
  std::function<std::string(Document&)> add;
  // The page content that draws the same by hand, and the resources it uses.
  std::string reference;
  // Text of a resource entry, or empty for none. The two fonts need no mention here, because
  // reference_page() adds them for each kind.
  std::string resources;
  // The appearance texts, where their operators are fixed exactly.
  std::vector<std::string> exact = {};
};

// The names Helv and HelvB must be the ones used by the Tf operators in the hand-written texts.
quarn_cos::Buffer reference_page(const Kind& kind) {
  quarn_testkit::PdfBuilder b;
  b.add_font("Helv", "Helvetica");
  b.add_font("HelvB", "Helvetica-Bold");
  if (!kind.resources.empty()) b.add_resources_entry(kind.resources);
  b.add_page(kind.reference, kind.page.width, kind.page.height, page_entries(kind.page));
  return b.build();
}

// Checks run from cheap to costly: adding, appearance text, rereading after each save, then
// pixels. An ASSERT leaves only this function, so a caller looping over kinds goes on with the
// next one.
void check_kind(const Kind& kind) {
  SCOPED_TRACE(kind.name);
  Document doc = blank(kind.page);
  const std::string failure = kind.add(doc);
  ASSERT_EQ(failure, "");
  // Taken before any save, this list is the standard that both reopened files are held against.
  const auto made = annotations_of(doc);
  ASSERT_FALSE(made.empty());
  // Comparing whole vectors also catches a missing, extra or reordered appearance. Kinds with an
  // empty `exact` are judged by their pixels alone.
  if (!kind.exact.empty()) {
    EXPECT_EQ(appearances(doc), kind.exact);
  }

  render::TempDir dir("quarn_annot_render");
  const auto reference_file = dir / "reference.pdf";
  render::write_file(reference_file, reference_page(kind));
  std::vector<render::Tool> tools;
  // A tool that is not installed is left out without failing. With neither renderer present the
  // text and reread checks still run, but no pixels are compared.
  if (render::installed("mutool")) tools.push_back(render::Tool::Mutool);
  if (render::installed("pdftoppm")) tools.push_back(render::Tool::Pdftoppm);
  const bool qpdf = render::installed("qpdf");

  // The pointer type is taken from write_full, so write_incremental must keep the same signature
  // for the table below to compile.
  struct Save {
    const char* name;
    decltype(&quarn_cos::writer::write_full) write;
  };
  for (const Save& save : {Save{"full", &quarn_cos::writer::write_full},
                           Save{"incremental", &quarn_cos::writer::write_incremental}}) {
    SCOPED_TRACE(save.name);
    // Each writer is handed the same in-memory document; the incremental save does not start from
    // the bytes of the full one.
    auto bytes = save.write(doc, {.id_seed = quarn_cos::writer::kDefaultIdSeed});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    Document again = quarn_testkit::open_document(*bytes);
    const auto read = annotations_of(again);
    // Fatal, because the loop below uses an index bounded by `read` to reach into `made`.
    ASSERT_EQ(read.size(), made.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].rect, made[i].rect) << i;
      EXPECT_EQ(read[i].appearance, made[i].appearance) << i;
    }
    const auto file = dir / (std::string(save.name) + ".pdf");
    render::write_file(file, *bytes);
    if (qpdf) {
      EXPECT_TRUE(render::qpdf_check(file));
    }
    for (auto tool : tools) {
      auto drawn = render::render(tool, file);
      // The reference is drawn by the same tool as the result. Differences in antialiasing between
      // the two renderers therefore never enter the comparison.
      auto expected = render::render(tool, reference_file);
      ASSERT_TRUE(drawn && expected) << render::tool_name(tool);
      // Two allowances apply: kTolerance for how far a pixel may be off before it counts, and
      // kStrayPixels for how many may count before the check fails.
      auto d = render::compare(*drawn, *expected, kTolerance);
      EXPECT_LE(d.beyond, kStrayPixels) << render::tool_name(tool) << ": " << d.beyond
                                        << " pixels differ, first at (" << d.x << ", " << d.y
                                        << "), worst by " << d.worst;
    }
  }
}

// ---- making comments ----

t::NewAnnotation with(Shape::Value shape, t::Colour colour = {1, 0, 0}) {
  // Only shape and colour are set, red unless told otherwise. Width, fill, border and contents
  // keep their defaults until the caller changes them.
  t::NewAnnotation a;
  a.shape.value = std::move(shape);
  a.style.color = colour;
  return a;
}

// On success the index of the new annotation is dropped. Tests that need it later call
// create::add_annotation themselves.
std::string add(Document& doc, const t::NewAnnotation& a) {
  auto added = create::add_annotation(doc, a, {});
  return added ? std::string() : added.error().message();
}

// The returned function owns its list, because it runs in check_kind() after the builder that made
// it has returned. It stops at the first failure, leaving the later comments unadded.
std::function<std::string(Document&)> adding(std::vector<t::NewAnnotation> list) {
  return [list = std::move(list)](Document& doc) {
    for (const auto& a : list) {
      if (auto failure = add(doc, a); !failure.empty()) return failure;
    }
    return std::string();
  };
}

// ---- the kinds ----

struct Icon {
  t::NoteIcon icon;
  // Path and paint operators on the 20-unit grid. Colours and the initial line style are left to
  // the prefix in notes().
  std::string drawing;
};

std::string star() {
  std::string points;
  for (int i = 0; i < 10; ++i) {
    // Ten points 36 degrees apart, beginning straight up. Even ones are tips at radius 9.5 and odd
    // ones notches at 3.9, so the first point is 10 19.
    double a = i * std::numbers::pi / 5 + std::numbers::pi / 2;
    double r = i % 2 == 0 ? 9.5 : 3.9;
    // A PDF operator follows its operands, so each round first writes the operator of the point
    // before it: nothing at 0, m at 1, then l. The tenth point gets its l from the return
    // statement.
    points += (i == 0 ? "" : i == 1 ? " m " : " l ") + pt(10 + r * std::cos(a), 9.5 + r * std::sin(a));
  }
  return points + " l h B\n";
}

Kind notes() {
  // The order here fixes both the place on the page and the position in `exact`. Two entries
  // change the line width part-way, for strokes heavier than the prefix gives.
  const std::vector<Icon> icons = {
      {t::NoteIcon::Comment,
       "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c 9.5 6.5 l 5 2 l 5.5 6.5 "
       "l 3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 3 18.5 c h B\n"
       "4.5 15 m 15.5 15 l 4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n"},
      {t::NoteIcon::Note,
       "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n"
       "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n"},
      {t::NoteIcon::Help, circle(10, 8.5) +
                              "B\n1.6 w 7 12.8 m 7 15.6 13 15.6 13 12.8 c 13 10.6 10 10.8 10 8.2 c S\n10 5 m 10 5.1 l S\n"},
      {t::NoteIcon::Insert, "1.5 3 m 10 18 l 18.5 3 l 14.5 3 l 10 11 l 5.5 3 l h B\n"},
      {t::NoteIcon::Key, circle(5.5, 4.5) + circle(5, 1.5) +
                             "9.5 11.2 m 18.5 11.2 l 18.5 8.8 l 17 8.8 l 17 6 l 15 6 l 15 8.8 l 13.5 8.8 l 13.5 6.8 l "
                             "11.5 6.8 l 11.5 8.8 l 9.5 8.8 l h B*\n"},
      {t::NoteIcon::NewParagraph, "3.5 9 m 10 18.5 l 16.5 9 l h B\n3 2 14 4 re B\n"},
      {t::NoteIcon::Paragraph,
       "11 18.5 m 7 18.5 4 16.3 4 13.2 c 4 10.1 7 8 11 8 c h B\n"
       "11 18.5 m 16 18.5 l 16 1.5 l 14 1.5 l 14 16.5 l 13 16.5 l 13 1.5 l 11 1.5 l h B\n"},
      {t::NoteIcon::Check, "1.5 10.5 m 4.5 13.5 l 8 9.5 l 16 18.5 l 18.5 15.5 l 8 3.5 l h B\n"},
      {t::NoteIcon::Circle, circle(10, 8.5) + circle(10, 5) + "B*\n"},
      {t::NoteIcon::Cross,
       "4 1.5 m 10 7.5 l 16 1.5 l 18.5 4 l 12.5 10 l 18.5 16 l 16 18.5 l 10 12.5 l 4 18.5 l 1.5 16 l 7.5 10 l 1.5 4 "
       "l h B\n"},
      {t::NoteIcon::CrossHairs,
       circle(10, 7) + circle(10, 4.5) + "B*\n1.2 w 10 0.5 m 10 19.5 l 0.5 10 m 19.5 10 l S\n"},
      {t::NoteIcon::Star, star()},
      {t::NoteIcon::RightArrow, "1.5 7 m 11 7 l 11 2.5 l 18.5 10 l 11 17.5 l 11 13 l 1.5 13 l h B\n"},
      {t::NoteIcon::UpArrow, "7 1.5 m 7 11 l 2.5 11 l 10 18.5 l 17.5 11 l 13 11 l 13 1.5 l h B\n"},
  };
  // Seven columns of 22 units make the width of 154. Two rows hold the fourteen icons.
  Kind kind{"notes", {154, 50}, {}, "", ""};
  std::vector<t::NewAnnotation> list;
  // The fill must repeat the colour passed to with() below. The dark outline does not depend on
  // the comment's colour.
  const std::string prefix = "1 0.82 0 rg\n0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n";
  for (std::size_t i = 0; i < icons.size(); ++i) {
    // Icon 8 falls in column 1 of the second row: x = 2 + 22 = 24 and top = 47 - 24 = 23.
    double x = 2 + 22.0 * static_cast<double>(i % 7), top = 47 - 24.0 * static_cast<double>(i / 7);
    list.push_back(with(Shape::Note{icons[i].icon, {x, top}}, {1, 0.82, 0}));
    // The note is placed by its top left corner, while the drawing starts at the bottom left of
    // the grid, hence the 20 taken off. Icon 8 is moved by 24 3.
    kind.reference += fmt::format("q 1 0 0 1 {} cm\n{}{}Q\n", pt(x, top - 20), prefix, icons[i].drawing);
    // No cm appears here: the appearance stays in its own grid, and the viewer moves it to the
    // annotation's rectangle.
    kind.exact.push_back(prefix + icons[i].drawing);
  }
  kind.add = adding(std::move(list));
  return kind;
}

Kind attachments() {
  const std::vector<std::pair<t::AttachIcon, std::string>> icons = {
      {t::AttachIcon::PushPin,
       "10 2 m 10 9 l S\n6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 l 6.5 17 l 8 16 l 8 12 "
       "l 6 11 l h f\n"},
      {t::AttachIcon::Paperclip, "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n"},
      {t::AttachIcon::Graph, "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n"},
      {t::AttachIcon::Tag,
       "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 11.3 4.7 10.7 4.7 10 c 4.7 "
       "9.3 5.3 8.7 6 8.7 c 6.7 8.7 7.3 9.3 7.3 10 c f\n"},
  };
  Kind kind{"attachments", {100, 30}, {}, "", ""};
  std::vector<t::NewAnnotation> list;
  // Fill and stroke share the comment's colour, unlike the note icons with their grey outline.
  const std::string prefix = "0 0.47 0.84 rg\n0 0.47 0.84 RG\n1.2 w 1 j 1 J\n";
  for (std::size_t i = 0; i < icons.size(); ++i) {
    // Icons start at 4, 28, 52 and 76. The last one ends at 96, inside the page width of 100.
    double x = 4 + 24.0 * static_cast<double>(i);
    list.push_back(with(Shape::FileAttachment{icons[i].first, {x, 25}, "a.txt", {'a'}}, {0, 0.47, 0.84}));
    kind.reference += fmt::format("q 1 0 0 1 {} cm\n{}{}Q\n", pt(x, 5), prefix, icons[i].second);
    kind.exact.push_back(prefix + icons[i].second);
  }
  kind.add = adding(std::move(list));
  return kind;
}

// A plain text box on a page shown turned by `rotate`: the box is drawn in
// its own upright space and turned onto the rectangle with the page.
Kind text_box(int rotate) {
  Kind kind{fmt::format("text box on a page turned {}", rotate), {100, 80, rotate}, {}, "", ""};
  auto a = with(Shape::TextBox{12, {20, 20, 80, 60}}, {0, 0, 1});
  a.style.border_color = t::Colour{1, 0, 0};
  a.contents = "Quarn";
  kind.add = adding({a});
  // The box in its own space: 60 x 40 upright, or 40 x 60 for a quarter turn.
  const bool swap = rotate == 90 || rotate == 270;
  // The border rectangle is inset by 0.5 and made 1 smaller than the box, so a stroke 1 wide stays
  // inside. The baseline h - 3 - 10.8 lands at 26.2 for a height of 40 and at 46.2 for 60.
  const double w = swap ? 40 : 60, h = swap ? 60 : 40;
  // Each matrix carries the upright box onto 20 20 80 60. At 90 degrees a point (x, y) goes to (80
  // - y, 20 + x), so the corner (0, 0) lands on (80, 20) and (40, 60) on (20, 60).
  const char* matrix = rotate == 90    ? "0 1 -1 0 80 20"
                       : rotate == 180 ? "-1 0 0 -1 80 60"
                       : rotate == 270 ? "0 -1 1 0 20 60"
                                       : "1 0 0 1 20 20";
  // pad = border 1 + 2; the first baseline lies 0.9 of the size below it.
  kind.reference = fmt::format(
      "q {} cm\n1 0 0 RG\n1 w\n0.5 0.5 {} {} re S\n[] 0 d\n0 0 {} {} re W n\nBT\n/Helv 12 Tf\n0 0 1 rg\n"
      "1 0 0 1 3 {} Tm (Quarn) Tj\nET\nQ\n",
      matrix, n(w - 1), n(h - 1), n(w), n(h), n(h - 3 - 10.8));
  return kind;
}

Kind callout() {
  Kind kind{"callout", {100, 80}, {}, "", ""};
  // After the two corners of the box come the knee at 20 20 and the tip at 10 10, the reverse of
  // the order in which the leader is drawn.
  auto a = with(Shape::Callout{t::LineEnding::OpenArrow, {40, 40}, {90, 70}, {20, 20}, {10, 10}, 12}, {0, 0, 1});
  a.style.border_color = t::Colour{1, 0, 0};
  a.contents = "Hi";
  kind.add = adding({a});
  // The leader from the tip through the knee to the middle of the box's
  // left side, an open arrow of size 9 at the tip (30 degrees either side
  // of the line's 45), then the box over it.
  const double size = 9;
  // End of an arrow arm, measured from the tip at 10 10. The angle of 75 degrees gives about
  // 12.329 18.693, which lies back along the leader.
  auto arm = [&](double degrees) {
    double r = degrees * std::numbers::pi / 180;
    return pt(10 + size * std::cos(r), 10 + size * std::sin(r));
  };
  // The leader ends at 40 55, halfway up a box from 40 to 70. The text starts 3 in from the left
  // at 43, with its baseline at 70 - 3 - 10.8 = 56.2.
  kind.reference = "1 0 0 RG\n1 1 1 rg\n1 w 1 J 1 j\n10 10 m\n20 20 l\n40 55 l\nS\n" + arm(75) + " m 10 10 l " +
                   arm(15) +
                   " l S\n1 0 0 RG\n1 w\n40.5 40.5 49 29 re S\n[] 0 d\n40 40 50 30 re W n\nBT\n/Helv 12 Tf\n0 0 1 "
                   "rg\n1 0 0 1 43 56.2 Tm (Hi) Tj\nET\n";
  return kind;
}

Kind oval() {
  Kind kind{"oval text box", {100, 100}, {}, "", ""};
  auto a = with(Shape::TextBox{12, {30, 40, 70, 60}}, {0, 0, 1});
  a.style.border_color = t::Colour{1, 0, 0};
  a.border_shape = t::BorderShape::Oval;
  a.contents = "Hi";
  kind.add = adding({a});
  // The ellipse through the text box's corners grows by the border and one
  // unit; the text is centred in the box.
  const double hx = 20 * std::numbers::sqrt2 + 2, hy = 10 * std::numbers::sqrt2 + 2;
  // Measured with the library's own font metrics, so the centring does not rest on a width typed
  // in by hand.
  const double width = quarn_fonts::helvetica_width("Hi", 12);
  // An ellipse through the corners of a 40 by 20 box has half axes of 20 and 10 times sqrt(2),
  // about 28.284 and 14.142. Adding 2 and taking off half the stroke leaves 29.784 and 15.642. The
  // text has 34 units from x = 33, which is the box less 3 on each side.
  kind.reference = "1 0 0 RG\n1 w\n" + ellipse(50 - hx + 0.5, 50 - hy + 0.5, 50 + hx - 0.5, 50 + hy - 0.5) +
                   "S\n[] 0 d\n30 40 40 20 re W n\nBT\n/Helv 12 Tf\n0 0 1 rg\n1 0 0 1 " +
                   pt((34 - width) / 2 + 33, 46.2) + " Tm (Hi) Tj\nET\n";
  return kind;
}

// One line per ending, both ends alike, and one plain line with a caption.
Kind lines() {
  const std::vector<t::LineEnding> endings = {
      t::LineEnding::None,       t::LineEnding::Square,     t::LineEnding::Circle,      t::LineEnding::Diamond,
      t::LineEnding::OpenArrow,  t::LineEnding::ClosedArrow, t::LineEnding::Butt,       t::LineEnding::ROpenArrow,
      t::LineEnding::RClosedArrow, t::LineEnding::Slash};
  // One row of 20 units for each ending and one more for the captioned line: 11 rows, 220 high.
  Kind kind{"lines", {100, 20.0 * static_cast<double>(endings.size() + 1)}, {}, "", ""};
  std::vector<t::NewAnnotation> list;
  // Size 9 for width 1; u points into the line, p to its left.
  const double size = 9, h = 4.5;
  // The lines are horizontal, so a single sign gives the direction: ux is 1 at the left end and -1
  // at the right.
  auto ending = [&](t::LineEnding e, double ex, double y, double ux) {
    // Both offsets are multiplied by ux, which is a half turn and not a mirror image. The order of
    // the points depends on this, and the exact text with it.
    auto at = [&](double du, double dp) { return pt(ex + du * ux, y + dp * ux); };
    // Arms that lie over the line. At the left end, 20 + 9 * cos(30) = 27.794 and the first arm is
    // 4.5 above; at the right end the first arm is 4.5 below.
    auto turned = [&](double degrees) {
      double r = degrees * std::numbers::pi / 180;
      return pt(ex + size * std::cos(r) * ux, y + size * std::sin(r) * ux);
    };
    // The same arms carried to the far side of the end point, for the reversed arrows: at the left
    // end they reach 12.206 in place of 27.794.
    auto back = [&](double degrees) {
      double r = degrees * std::numbers::pi / 180;
      return pt(ex - size * std::cos(r) * ux, y - size * std::sin(r) * ux);
    };
    // Gives the slash a length of 9 at 45 degrees: it runs from (q, -q) to (-q, q), where q is
    // about 3.182.
    const double q = h / std::numbers::sqrt2;
    switch (e) {
      case t::LineEnding::None: return std::string();
      case t::LineEnding::Square: return fmt::format("{} 9 9 re h B\n", pt(ex - h, y - h));
      case t::LineEnding::Circle: return ellipse(ex - h, y - h, ex + h, y + h) + "B\n";
      case t::LineEnding::Diamond:
        return fmt::format("{} m {} l {} l {} l h B\n", at(h, 0), at(0, h), at(-h, 0), at(0, -h));
      case t::LineEnding::OpenArrow: return fmt::format("{} m {} l {} l S\n", turned(30), pt(ex, y), turned(-30));
      case t::LineEnding::ClosedArrow:
        return fmt::format("{} m {} l {} l h B\n", turned(30), pt(ex, y), turned(-30));
      case t::LineEnding::ROpenArrow: return fmt::format("{} m {} l {} l S\n", back(30), pt(ex, y), back(-30));
      case t::LineEnding::RClosedArrow:
        return fmt::format("{} m {} l {} l h B\n", back(30), pt(ex, y), back(-30));
      case t::LineEnding::Butt: return fmt::format("{} m {} l S\n", at(0, -h), at(0, h));
      case t::LineEnding::Slash: return fmt::format("{} m {} l S\n", at(q, -q), at(-q, q));
    }
    return std::string();
  };
  for (std::size_t i = 0; i < endings.size(); ++i) {
    double y = 10 + 20.0 * static_cast<double>(i);
    list.push_back(with(Shape::Line{endings[i], endings[i], {20, y}, {80, y}}));
    // The dash pattern is reset after the line and before the endings, so a dashed line would not
    // break up its end symbols.
    kind.exact.push_back(fmt::format("1 0 0 RG\n1 0 0 rg\n1 w 1 J 1 j\n20 {0} m 80 {0} l S\n[] 0 d\n{1}{2}", n(y),
                                     ending(endings[i], 20, y, 1), ending(endings[i], 80, y, -1)));
    // These appearances are written in page coordinates, so the same text serves as page content.
    // Each sets its own colours and width, so they can follow one another without q and Q.
    kind.reference += kind.exact.back();
  }
  // adding() is not enough here, because the captioned line has to be changed and redrawn after it
  // is added.
  kind.add = [list, y = 10 + 20.0 * static_cast<double>(endings.size())](Document& doc) {
    for (const auto& a : list) {
      if (auto failure = add(doc, a); !failure.empty()) return failure;
    }
    auto captioned = with(Shape::Line{t::LineEnding::None, t::LineEnding::None, {20, y}, {80, y}});
    captioned.contents = "Cap";
    auto at = create::add_annotation(doc, captioned, {});
    if (!at) return at.error().message();
    auto page = (*lookup::page_refs(doc)).front();
    // The index returned by the creator is a position in the page's annotation array, which is how
    // its reference is found.
    auto ref = *lookup::annots(doc, page)[*at].as_ref();
    Dict d = lookup::annot_dict(doc, ref);
    d.set("Cap", Object(true));
    // Room for the caption, which the creator did not know about.
    d.set("Rect", create::num_array(std::vector<double>{18.5, y - 8, 81.5, y + 8}));
    // The edits were made to a separate dictionary, so it has to be stored before set_appearance()
    // is called. In the other order the new appearance would lack the caption.
    doc.set(ref.num, ref.generation, Object(std::move(d)));
    auto drawn = quarn_annot::draw::set_appearance(doc, ref.num, ref.generation);
    return drawn ? std::string() : drawn.error().message();
  };
  // The caption is centred on the line, 3.5 below it, and the line is cut
  // two units either side of the text.
  const double y = 10 + 20.0 * static_cast<double>(endings.size());
  const double w = quarn_fonts::helvetica_width("Cap", 10);
  // The line's middle is x = 50. Each half stops 2 units short of the text, leaving a gap of w +
  // 4. The caption is black whatever the line's colour, and q and Q keep that to itself.
  kind.exact.push_back(fmt::format(
      "1 0 0 RG\n1 0 0 rg\n1 w 1 J 1 j\n20 {0} m {1} {0} l S\n{2} {0} m 80 {0} l S\n[] 0 d\n"
      "q 0 g BT /Helv 10 Tf 1 0 0 1 {3} Tm (Cap) Tj ET Q\n",
      n(y), n(50 - w / 2 - 2), n(50 + w / 2 + 2), pt(50 - w / 2, y - 3.5)));
  kind.reference += kind.exact.back();
  return kind;
}

Kind polygons() {
  Kind kind{"polygon, polyline and cloud", {200, 100}, {}, "", ""};
  // The flag is false for straight edges; the cloud below passes true.
  auto polygon = with(Shape::Polygon{false, {{10, 10}, {90, 10}, {50, 90}}});
  polygon.style.fill = t::Colour{0, 0, 1};
  polygon.style.width = 2;
  // The start gets the closed arrow and the end the open one. An arm of 9 at 30 degrees reaches
  // 7.794 along the line and 4.5 across it, giving 117.794 and 94.5 at the start and 57.794 at the
  // end.
  auto polyline = with(Shape::PolyLine{t::LineEnding::ClosedArrow, t::LineEnding::OpenArrow,
                                       {{110, 90}, {150, 90}, {150, 50}}});
  auto cloud = with(Shape::Polygon{true, {{120, 10}, {180, 10}, {180, 40}, {120, 40}}}, {0, 0.5, 0});
  kind.add = adding({polygon, polyline, cloud});
  const std::string polygon_ap = "0 0 1 rg\n1 0 0 RG\n2 w 1 J 1 j\n10 10 m\n90 10 l\n50 90 l\nh\nB\n";
  // Arrows of size 9: the start points right along the line, the end up.
  const std::string polyline_ap =
      "1 0 0 RG\n1 w 1 J 1 j\n110 90 m\n150 90 l\n150 50 l\nS\n[] 0 d\n1 0 0 rg\n"
      "117.794 94.5 m 110 90 l 117.794 85.5 l h B\n145.5 57.794 m 150 50 l 154.5 57.794 l S\n";
  // Arcs of 7.5 make bumps 15 long: four along the bottom and top, two on
  // each side, each bulging outwards by 4/3 of half its length.
  std::string cloud_ap = "0 0.5 0 RG\n1 w 1 J 1 j\n120 10 m\n";
  struct Edge {
    double x, y, ux, uy;
    int bumps;
  };
  // The corners are visited anticlockwise, which makes (uy, -ux) the outward side of each edge.
  // The 60-unit edges take four bumps and the 30-unit ones two.
  for (const Edge& e : {Edge{120, 10, 1, 0, 4}, Edge{180, 10, 0, 1, 2}, Edge{180, 40, -1, 0, 4},
                        Edge{120, 40, 0, -1, 2}}) {
    for (int i = 0; i < e.bumps; ++i) {
      double sx = e.x + 15 * i * e.ux, sy = e.y + 15 * i * e.uy;
      double tx = sx + 15 * e.ux, ty = sy + 15 * e.uy;
      // Both control points stand 10 out from the ends of the bump, that is 4/3 of 7.5, so the
      // curve peaks 7.5 from the edge. The first bump is 120 0 135 0 135 10 c. Its start is the
      // current point and is not written.
      cloud_ap += fmt::format("{} {} {} c\n", pt(sx + 10 * e.uy, sy - 10 * e.ux), pt(tx + 10 * e.uy, ty - 10 * e.ux),
                              pt(tx, ty));
    }
  }
  // The cloud has no fill, so its closed path is stroked with S where the filled polygon uses B.
  cloud_ap += "h\nS\n";
  kind.exact = {polygon_ap, polyline_ap, cloud_ap};
  kind.reference = polygon_ap + polyline_ap + cloud_ap;
  return kind;
}

Kind boxes() {
  Kind kind{"square and circle", {200, 70}, {}, "", ""};
  // The stroke is kept inside the rectangle by insetting half its width. With width 4 the 80 by 50
  // box becomes 76 by 46 starting at 12 12.
  auto square = with(Shape::Square{{10, 10, 90, 60}});
  square.style.fill = t::Colour{0, 1, 0};
  square.style.width = 4;
  // Width 2 moves each side in by 1, giving the ellipse 111 11 189 59. With no fill set, no rg is
  // written.
  auto circle_box = with(Shape::Circle{{110, 10, 190, 60}}, {0, 0, 1});
  circle_box.style.width = 2;
  kind.add = adding({square, circle_box});
  const std::string square_ap = "0 1 0 rg\n1 0 0 RG\n4 w\n12 12 76 46 re\nB\n";
  const std::string circle_ap = "0 0 1 RG\n2 w\n" + ellipse(111, 11, 189, 59) + "S\n";
  kind.exact = {square_ap, circle_ap};
  kind.reference = square_ap + circle_ap;
  return kind;
}

Kind markups() {
  // The reference page needs its own graphics state under the name GS0, because the highlight text
  // selects that name.
  Kind kind{"text markup", {100, 100}, {}, "", "/ExtGState << /GS0 << /BM /Multiply /CA 1 /ca 1 >> >>"};
  // k picks the kind: 0 highlight, 1 underline, 2 strikeout, 3 squiggly. The corners are given as
  // top left, top right, bottom left, bottom right.
  auto mark = [](std::uint8_t k, double top, t::Colour c) {
    return with(Shape::Markup{k, {{10, top, 90, top, 10, top - 15, 90, top - 15}}}, c);
  };
  kind.add = adding({mark(0, 95, {1, 1, 0}), mark(1, 70, {1, 0, 0}), mark(2, 45, {0, 0, 1}), mark(3, 20, {0, 0.5, 0})});
  // The last two corners change places against the order in which they were given. Drawn in the
  // given order, the path would cross itself.
  const std::string highlight = "/GS0 gs\n1 1 0 rg\n10 95 m 90 95 l 90 80 l 10 80 l h f\n";
  // 15 high: lines 1.05 wide at 0.08 and 0.42 of the height.
  const std::string underline = "1 0 0 RG\n1.05 w\n10 56.2 m 90 56.2 l S\n";
  // The area runs from 30 to 45, and 30 + 0.42 * 15 = 36.3. The underline follows the same way
  // from 55 + 0.08 * 15 = 56.2.
  const std::string strikeout = "0 0 1 RG\n1.05 w\n10 36.3 m 90 36.3 l S\n";
  // Amplitude 0.9 and period 3.75: 22 teeth along the 80-unit edge.
  std::string squiggly = "0 0.5 0 RG\n0.75 w 1 j\n";
  for (int i = 0; i <= 22; ++i) {
    // Points alternate between 1.8 above the bottom edge and the edge itself: 10 6.8, then 13.636
    // 5. Since 80 / 3.75 is 21.3, the count goes up to 22, and the teeth are narrowed to 3.636 so
    // that the last point falls exactly on 90.
    squiggly += pt(10 + 80.0 * i / 22, 5 + (i % 2 == 0 ? 1.8 : 0)) + (i == 0 ? " m\n" : " l\n");
  }
  squiggly += "S\n";
  kind.exact = {highlight, underline, strikeout, squiggly};
  // On the page, q and Q confine the Multiply blend to the highlight. As an appearance it is a
  // stream of its own and needs no such bracket.
  kind.reference = "q\n" + highlight + "Q\n" + underline + strikeout + squiggly;
  return kind;
}

Kind ink_and_caret() {
  Kind kind{"ink and caret", {200, 100}, {}, "", ""};
  // Each inner control point lies a sixth of the distance between its neighbours away. The first
  // is 10 + 40 / 6 = 16.667, with the end point standing in for its missing neighbour; the second
  // is 50 - 80 / 6 = 36.667. The second stroke has just two points and is a straight line.
  auto ink = with(Shape::Pencil{{{{10, 50}, {50, 90}, {90, 50}}, {{10, 10}, {90, 30}}}}, {0, 0, 1});
  ink.style.width = 2;
  auto caret = with(Shape::Caret{{110, 10, 150, 60}}, {0, 0, 1});
  kind.add = adding({ink, caret});
  // Catmull-Rom through three points, the end points repeated.
  const std::string ink_ap =
      "0 0 1 RG\n2 w 1 J 1 j\n10 50 m\n16.667 56.667 36.667 90 50 90 c\n63.333 90 83.333 56.667 90 50 c\nS\n"
      "10 10 m\n90 30 l\nS\n";
  // The two curves mirror each other about x = 130 and meet at the top of the box. The shape is
  // filled without a stroke, so nothing reaches past the rectangle.
  const std::string caret_ap = "0 0 1 rg\n110 10 m 126 20 130 47.5 130 60 c 130 47.5 134 20 150 10 c h f\n";
  kind.exact = {ink_ap, caret_ap};
  kind.reference = ink_ap + caret_ap;
  return kind;
}

Kind redaction() {
  Kind kind{"redaction", {100, 100}, {}, "", ""};
  kind.add = adding({with(Shape::Redact{0, {0, 0, 0}, 0, 0, false, {{20, 60, 80, 60, 20, 40, 80, 40}}, ""})});
  // The reference page does not clip this outline, so an appearance box that cut off its outer
  // half would show up as differing pixels.
  kind.reference = "1 0 0 RG\n1 w\n20 60 m 80 60 l 80 40 l 20 40 l h S\n";
  kind.exact = {kind.reference};
  return kind;
}

struct StampRow {
  t::StampKind kind;
  t::Colour colour;
};

// The 22 standard stamps in two columns, the dynamic ones with a by-line.
Kind stamps() {
  const t::Colour green{0.13, 0.55, 0.13}, red{0.8, 0.1, 0.1}, blue{0.1, 0.3, 0.7}, orange{0.85, 0.35, 0.05};
  using K = t::StampKind;
  // Static and dynamic stamps share the loop below, and the list order sets the place on the page,
  // two to a row from the top.
  const std::vector<StampRow> rows = {
      {K::Approved, green},       {K::Completed, green},         {K::Confidential, red},
      {K::Draft, blue},           {K::Final, green},             {K::ForComment, blue},
      {K::ForPublicRelease, blue}, {K::InformationOnly, blue},   {K::NotApproved, red},
      {K::NotForPublicRelease, red}, {K::PreliminaryResults, blue}, {K::Void, red},
      {K::Accepted, green},       {K::InitialHere, orange},      {K::Rejected, red},
      {K::SignHere, orange},      {K::Witness, orange},          {K::DynApproved, green},
      {K::DynConfidential, red},  {K::DynReceived, green},       {K::DynReviewed, green},
      {K::DynRevised, blue}};
  Kind kind{"stamps", {330, 11 * 46 + 4}, {}, "", ""};
  std::vector<t::NewAnnotation> list;
  const double k = 0.55228475;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Relies on the order of the enumerators: the dynamic kinds must come from DynApproved
    // onwards.
    const bool dynamic = rows[i].kind >= K::DynApproved;
    // Rows are counted from the top, while y grows upwards. Stamp 0 sits at 5 464 and stamp 21 at
    // 167 4. The tallest stamp is 42, so the step of 46 keeps rows apart.
    const double x0 = 5 + 162.0 * static_cast<double>(i % 2), y0 = 4 + 46.0 * static_cast<double>(10 - i / 2);
    const double h = dynamic ? 42 : 30, x1 = x0 + 155, y1 = y0 + h;
    std::optional<std::string> by_line;
    // Name and date are fixed text, so the expected appearance is the same on any day.
    if (dynamic) by_line = "by Ann, 2024-01-31";
    list.push_back(with(Shape::Stamp{rows[i].kind, {x0, y0, x1, y1}, by_line}, rows[i].colour));

    const auto& c = rows[i].colour;
    const std::string colour = fmt::format("{} {} {}", n(c[0]), n(c[1]), n(c[2]));
    const bool sign = t::icon_kind(rows[i].kind);
    // A height of 30 gives a border of 2.1 and 42 gives 2.94, both inside the clamp. z adds half a
    // unit to half the border, which keeps the whole stroke inside the rectangle.
    const double bw = std::clamp(0.07 * h, 1.0, 3.0), z = bw / 2 + 0.5;
    std::string out;
    if (sign) {
      // A five-sided tag pointing left: the tip is halfway up the left side, and the shoulders
      // start 0.45 of the height in, 13.5 units here.
      out = fmt::format("{0} rg\n{0} RG\n{1} w 1 j\n{2} m {3} l {4} l {5} l {6} l h B\n", colour, n(bw),
                        pt(x0 + z, y0 + h / 2), pt(x0 + 0.45 * h, y1 - z), pt(x1 - z, y1 - z), pt(x1 - z, y0 + z),
                        pt(x0 + 0.45 * h, y0 + z));
    } else {
      // The cap matters for the taller stamps: 0.2 * 42 would be 8.4 and becomes 8, while a height
      // of 30 gives 6.
      const double r = std::min(0.2 * h, 8.0), l = x0 + z, b = y0 + z, rt = x1 - z, tp = y1 - z;
      // The background is a pale tint of the stamp's colour, each channel moved into 0.88 to 1. A
      // green channel of 0.55 becomes 0.946.
      out = fmt::format("{} {} {} rg\n{} RG\n{} w\n", n(0.88 + 0.12 * c[0]), n(0.88 + 0.12 * c[1]),
                        n(0.88 + 0.12 * c[2]), colour, n(bw));
      // Runs anticlockwise from the bottom edge just past the lower left corner, with one straight
      // side and one quarter arc in turn.
      out += fmt::format("{} m {} l {} {} {} c {} l {} {} {} c {} l {} {} {} c {} l {} {} {} c h B\n",
                         pt(l + r, b), pt(rt - r, b), pt(rt - r + k * r, b), pt(rt, b + r - k * r), pt(rt, b + r),
                         pt(rt, tp - r), pt(rt, tp - r + k * r), pt(rt - r + k * r, tp), pt(rt - r, tp),
                         pt(l + r, tp), pt(l + r - k * r, tp), pt(l, tp - r + k * r), pt(l, tp - r),
                         pt(l, b + r), pt(l, b + r - k * r), pt(l + r - k * r, b), pt(l + r, b));
    }
    // On a sign the text area begins at the shoulders, beyond the pointed part. A plain stamp 30
    // high has 155 - 8.4 = 146.6 units, of which 142.6 may be used.
    const double xl = sign ? x0 + 0.45 * h : x0 + 2 * bw, aw = x1 - 2 * bw - xl, uw = aw - 4;
    const std::string label(t::label(rows[i].kind));
    double size = dynamic ? 0.5 * h : 0.52 * h;
    // The label is set in bold but measured with the regular widths, and the factor 1.12 makes up
    // for that. Width grows in step with size, so one scaling brings a long label to exactly the
    // usable width.
    if (double est = quarn_fonts::helvetica_width(label, size) * 1.12; est > uw) size *= uw / est;
    const double est = quarn_fonts::helvetica_width(label, size) * 1.12;
    // A lone label is centred by taking its letters as 0.72 of the size high: at 15.6 the baseline
    // is 9.384 above the bottom. A dynamic one moves up to 0.48 of the height to leave room for
    // the by-line.
    const double y = dynamic ? y0 + 0.48 * h : y0 + (h - 0.72 * size) / 2;
    out += fmt::format("BT\n{} rg\n/HelvB {} Tf\n1 0 0 1 {} Tm ({}) Tj\n", sign ? "1 1 1" : colour, n(size),
                       pt(xl + (aw - est) / 2, y), label);
    if (by_line) {
      double by_size = 0.22 * h;
      // The by-line uses the regular face, so its measured width needs no correction. It is
      // narrowed to the same usable width as the label.
      if (double w = quarn_fonts::helvetica_width(*by_line, by_size); w > uw) by_size *= uw / w;
      const double w = quarn_fonts::helvetica_width(*by_line, by_size);
      // Tm replaces the text matrix, so this position is absolute and does not depend on where the
      // label ended.
      out += fmt::format("/Helv {} Tf\n1 0 0 1 {} Tm ({}) Tj\n", n(by_size), pt(xl + (aw - w) / 2, y0 + 0.18 * h),
                         *by_line);
    }
    out += "ET\n";
    kind.reference += out;
    kind.exact.push_back(out);
  }
  kind.add = adding(std::move(list));
  return kind;
}

TEST(RenderReference, EachKindMatchesItsHandDrawnPage) {
  for (const Kind& kind : {notes(), attachments(), text_box(0), text_box(90), text_box(180), text_box(270),
                           callout(), oval(), lines(), polygons(), boxes(), markups(), ink_and_caret(), stamps()}) {
    check_kind(kind);
  }
}

// A reply and a review-state reply survive both saves and are listed with
// the comment they answer.
TEST(RenderReference, RepliesAndStatesAreListedAfterSaving) {
  Document doc = blank({100, 100});
  // The name given here, "root", is what the reply's summary must report as the comment it
  // answers.
  auto note = create::add_annotation(doc, with(Shape::Note{t::NoteIcon::Comment, {10, 90}}), {"root", std::nullopt});
  ASSERT_TRUE(note.has_value()) << note.error().message();
  auto reply = modify::add_reply(doc, 0, *note, "Agreed", "Bo", {"r1", std::nullopt});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  auto state = modify::set_review_state(doc, 0, *note, t::ReviewState::Accepted, "Bo", {"s1", std::nullopt});
  ASSERT_TRUE(state.has_value()) << state.error().message();
  for (auto* write : {&quarn_cos::writer::write_full, &quarn_cos::writer::write_incremental}) {
    auto bytes = write(doc, {.id_seed = quarn_cos::writer::kDefaultIdSeed});
    ASSERT_TRUE(bytes.has_value());
    Document again = quarn_testkit::open_document(*bytes);
    // Page index and annotation index, the form in which summaries report the comment a reply
    // belongs to.
    const std::pair<std::size_t, std::size_t> target{0, *note};
    // Without these flags the loop would pass silently if a reply were missing from the summaries,
    // since its checks would simply not run.
    bool replied = false, stated = false;
    for (const auto& s : quarn_annot::info::summaries(again)) {
      // Indices obtained before saving are used on the reopened file, so this also requires that a
      // save keeps the order of the annotations.
      if (s.index == *reply) {
        replied = true;
        EXPECT_EQ(s.reply_to, target);
        EXPECT_EQ(s.reply_to_name, "root");
        EXPECT_EQ(s.contents, "Agreed");
        // A plain reply must not be read as a review state; only the second one carries
        // "Accepted".
        EXPECT_EQ(s.state, std::nullopt);
      }
      if (s.index == *state) {
        stated = true;
        EXPECT_EQ(s.reply_to, target);
        EXPECT_EQ(s.state, "Accepted");
      }
    }
    EXPECT_TRUE(replied && stated);
  }
}

// The outline is stroked 1 wide on the edges of the marked area: the
// rectangle (and so the appearance's box) must take in its outer half, or
// every renderer cuts it away.
TEST(RenderReference, RedactionOutlineIsWhole) {
  check_kind(redaction());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
