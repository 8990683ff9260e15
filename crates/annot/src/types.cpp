/*
 * Converts annotation enums to the names stored in a PDF and back, and does the rectangle
 * arithmetic for outlined text, fill marks and stamps. The lookups run on constant tables in which
 * a value's position is its enum number: the name functions index by the enum, and the parsers
 * cast the found index back. Reordering a table or its enum alone would therefore change what
 * files mean. The geometry functions are pure: around() grows a text rectangle to its outline, and
 * inside() undoes that for an oval.
 */
#include "quarn_annot/types.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_annot::types {

namespace private_keys = quarn_cos::private_keys;

namespace {

// Entry i belongs to the LineEnding with value i, so a new ending needs the same position here and
// in the enum.
constexpr std::array<std::string_view, 10> kEndings = {
    "None",        "Square", "Circle",     "Diamond",      "OpenArrow",
    "ClosedArrow", "Butt",   "ROpenArrow", "RClosedArrow", "Slash",
};
constexpr std::array<std::string_view, 3> kShapes = {"Rectangle", "Oval", "Circle"};
constexpr std::array<std::string_view, 14> kIcons = {
    "Comment", "Note",   "Help",  "Insert",     "Key",  "NewParagraph", "Paragraph",
    "Check",   "Circle", "Cross", "CrossHairs", "Star", "RightArrow",   "UpArrow",
};

// The three texts serve different callers: name is what stamp_kind_from_name matches, label is
// what size() measures, and debug only feeds debug_name().
struct StampRow {
  std::string_view name;
  std::string_view label;
  std::string_view debug;
};
// Row order carries meaning beyond the lookup, because icon_kind() and size() compare enum values
// as ranges. Labels repeat, for instance APPROVED for both Approved and TQDynApproved, so a label
// can't identify a kind, while a name can.
constexpr std::array<StampRow, kStampKinds> kStamps = {{
    {"Approved", "APPROVED", "Approved"},
    {"TQCompleted", "COMPLETED", "Completed"},
    {"Confidential", "CONFIDENTIAL", "Confidential"},
    {"Draft", "DRAFT", "Draft"},
    {"Final", "FINAL", "Final"},
    {"ForComment", "FOR COMMENT", "ForComment"},
    {"ForPublicRelease", "FOR PUBLIC RELEASE", "ForPublicRelease"},
    {"TQInformationOnly", "INFORMATION ONLY", "InformationOnly"},
    {"NotApproved", "NOT APPROVED", "NotApproved"},
    {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE", "NotForPublicRelease"},
    {"TQPreliminaryResults", "PRELIMINARY RESULTS", "PreliminaryResults"},
    {"TQVoid", "VOID", "Void"},
    {"TQAccepted", "ACCEPTED", "Accepted"},
    {"TQInitialHere", "INITIAL HERE", "InitialHere"},
    {"TQRejected", "REJECTED", "Rejected"},
    {"TQSignHere", "SIGN HERE", "SignHere"},
    {"TQWitness", "WITNESS", "Witness"},
    {"TQDynApproved", "APPROVED", "DynApproved"},
    {"TQDynConfidential", "CONFIDENTIAL", "DynConfidential"},
    {"TQDynReceived", "RECEIVED", "DynReceived"},
    {"TQDynReviewed", "REVIEWED", "DynReviewed"},
    {"TQDynRevised", "REVISED", "DynRevised"},
}};

// The index is not checked, so kind has to be one of the declared values; a number cast from
// outside needs a range check before it gets here.
const StampRow& row(StampKind kind) {
  return kStamps[static_cast<std::size_t>(kind)];
}

// Ordered corners; where one of a pair is NaN the other is taken.
std::array<double, 4> ordered(const std::array<double, 4>& r) {
  // Corners [100 200 50 150] become [50 150 100 200]. If both values of a pair are NaN, the result
  // stays NaN.
  return {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]), std::fmax(r[1], r[3])};
}

using quarn_platform::ascii::equal_fold;

}  // namespace

std::string_view name(LineEnding ending) {
  return kEndings[static_cast<std::size_t>(ending)];
}

// The match is exact, case included: "Butt" is found, "butt" gives nullopt.
std::optional<LineEnding> parse_line_ending(std::string_view text) {
  for (std::size_t i = 0; i < kEndings.size(); ++i) {
    if (kEndings[i] == text) return static_cast<LineEnding>(i);
  }
  return std::nullopt;
}

std::string_view name(BorderShape shape) {
  return kShapes[static_cast<std::size_t>(shape)];
}

// Unlike the parsers for line endings and icons, this one compares with equal_fold, so "oval" also
// finds Oval.
std::optional<BorderShape> parse_border_shape(std::string_view text) {
  for (std::size_t i = 0; i < kShapes.size(); ++i) {
    if (equal_fold(kShapes[i], text)) return static_cast<BorderShape>(i);
  }
  return std::nullopt;
}

// A callout line (/CL) wins over a stored shape, so a callout counts as a rectangle whatever the
// key says. A missing or unknown name also ends as Rectangle, which means callers need no error
// path.
BorderShape border_shape_of(const quarn_cos::object::Dict& annotation) {
  if (annotation.contains("CL")) return BorderShape::Rectangle;
  auto stored = annotation.name(private_keys::kBorderShape);
  if (stored == std::optional<std::string_view>("Circle")) return BorderShape::Circle;
  if (stored == std::optional<std::string_view>("Oval")) return BorderShape::Oval;
  return BorderShape::Rectangle;
}

std::string_view name(NoteIcon icon) {
  return kIcons[static_cast<std::size_t>(icon)];
}

std::optional<NoteIcon> note_icon_from_name(std::string_view text) {
  for (std::size_t i = 0; i < kIcons.size(); ++i) {
    if (kIcons[i] == text) return static_cast<NoteIcon>(i);
  }
  return std::nullopt;
}

// A rectangle is only put in order, without a margin. For an oval around [100 100 200 150] with
// width 0, m is 1 and ax is 1 + 50 * sqrt 2 = 71.71, so the left edge moves from 100 to 78.29.
std::array<double, 4> around(BorderShape shape, const std::array<double, 4>& rect, double width,
                             std::optional<std::pair<double, double>> text_extent) {
  auto r = ordered(rect);
  if (shape == BorderShape::Rectangle) return r;
  double cx = (r[0] + r[2]) / 2;
  double cy = (r[1] + r[3]) / 2;
  double hw = (r[2] - r[0]) / 2;
  double hh = (r[3] - r[1]) / 2;
  double m = std::max(width, 0.0) + 1;
  if (shape == BorderShape::Oval) {
    // The ellipse through the corners of the text rectangle grown by m.
    double ax = m + hw * std::numbers::sqrt2;
    double ay = m + hh * std::numbers::sqrt2;
    return {cx - ax, cy - ay, cx + ax, cy + ay};
  }
  // The circle needs half the diagonal of what it encloses. A text extent of 60 by 80 with width 1
  // gives 2 + hypot(30, 40) = 52; in a box 200 wide the radius stays 100.
  double radius = 0;
  if (text_extent) {
    // Never smaller than the box already is, so refitting does not shrink it.
    radius = std::max({m + std::hypot(text_extent->first / 2, text_extent->second / 2), hw, hh});
  } else {
    radius = m + std::hypot(hw, hh);
  }
  return {cx - radius, cy - radius, cx + radius, cy + radius};
}

// Inverts the oval case of around() for the same width: a half width of 71.71 with m = 1 gives
// (71.71 - 1) / sqrt 2 = 50 again. The centre stays where it was.
std::array<double, 4> inside(const std::array<double, 4>& rect, double width) {
  auto r = ordered(rect);
  double cx = (r[0] + r[2]) / 2;
  double cy = (r[1] + r[3]) / 2;
  double m = std::max(width, 0.0) + 1;
  // At least half a unit each way, so the text always has somewhere to go.
  double hw = std::max(((r[2] - r[0]) / 2 - m) / std::numbers::sqrt2, 0.5);
  double hh = std::max(((r[3] - r[1]) / 2 - m) / std::numbers::sqrt2, 0.5);
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

std::optional<FillMark> fill_mark_from_name(std::string_view name) {
  if (name == private_keys::kCheck) return FillMark::Check;
  if (name == private_keys::kCross) return FillMark::Cross;
  if (name == private_keys::kDot) return FillMark::Dot;
  if (name == private_keys::kLine) return FillMark::Line;
  return std::nullopt;
}

// The outer list holds separate strokes, the inner ones their points. The corners are not put in
// order here, so a swapped pair mirrors the mark. For [0 0 100 100] the check runs (15, 50), (40,
// 20), (88, 85).
std::vector<std::vector<std::array<double, 2>>> strokes(FillMark mark, const std::array<double, 4>& rect) {
  auto [x0, y0, x1, y1] = rect;
  double w = x1 - x0;
  double h = y1 - y0;
  switch (mark) {
    case FillMark::Check:
      return {{{x0 + 0.15 * w, y0 + 0.5 * h}, {x0 + 0.4 * w, y0 + 0.2 * h}, {x0 + 0.88 * w, y0 + 0.85 * h}}};
    case FillMark::Cross: {
      double dx = 0.18 * w;
      double dy = 0.18 * h;
      return {{{x0 + dx, y0 + dy}, {x1 - dx, y1 - dy}}, {{x0 + dx, y1 - dy}, {x1 - dx, y0 + dy}}};
    }
    case FillMark::Line:
      return {{{x0, y0 + h / 2}, {x1, y0 + h / 2}}};
    case FillMark::Dot:
      break;  // a filled disc, not strokes
  }
  return {};
}

std::array<double, 4> rect_at(FillMark mark, std::array<double, 2> centre, int rotation) {
  // The remainder keeps the sign of the rotation, so -90 stays -90 and needs the added 360 to be
  // recognised as 270.
  int turn = rotation % 360;
  if (turn < 0) turn += 360;
  double w = 12;
  double h = 12;
  if (mark == FillMark::Line) {
    // The line runs along the page as the reader sees it.
    bool sideways = turn == 90 || turn == 270;
    w = sideways ? 4 : 36;
    h = sideways ? 36 : 4;
  }
  return {centre[0] - w / 2, centre[1] - h / 2, centre[0] + w / 2, centre[1] + h / 2};
}

std::string_view name(StampKind kind) {
  return row(kind).name;
}
std::string_view label(StampKind kind) {
  return row(kind).label;
}
std::string_view debug_name(StampKind kind) {
  return row(kind).debug;
}

// Relies on Accepted to Witness being contiguous in the enum; a kind inserted between them would
// count as a sign kind too.
bool icon_kind(StampKind kind) {
  return kind >= StampKind::Accepted && kind <= StampKind::Witness;
}

std::pair<double, double> size(StampKind kind) {
  // The label in bold at 16 points, estimated as regular Helvetica widened
  // by 12 %, with a margin; the sign kinds leave room for their tag.
  double width = quarn_fonts::helvetica_width(row(kind).label, 16) * 1.12 + 24;
  if (icon_kind(kind)) width += 14;
  // DynApproved and whatever follows it in the enum get the taller box, so a kind appended at the
  // end inherits 42.
  double height = kind >= StampKind::DynApproved ? 42 : 30;
  // A label 40 units wide gives 40 * 1.12 + 24 = 68.8, which is raised to 80; with the 14 for a
  // sign kind it is 82.8 and stays.
  return {std::max(width, 80.0), height};
}

std::optional<StampKind> stamp_kind_from_name(std::string_view text) {
  for (std::size_t i = 0; i < kStamps.size(); ++i) {
    if (kStamps[i].name == text) return static_cast<StampKind>(i);
  }
  return std::nullopt;
}

}  // namespace quarn_annot::types
