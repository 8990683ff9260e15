#pragma once
// What a comment copy text holds, read without a document: its comment
// elements and the outlines the commenting tools draw where a paste will
// land. Coordinates are those written in the text. Unreadable text gives an
// empty list.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarn_xfdf::xfdf {

// One comment element of the first `annots` element, replies included.
struct CommentNode {
  // The element's local name as written.
  std::string name;
  // The `inreplyto` value: present for a reply.
  std::optional<std::string> reply_to;
  // The numbers of `rect`, however many; empty without one.
  std::vector<double> rect;

  bool operator==(const CommentNode&) const = default;
};

using Point = std::pair<double, double>;
using Colour = std::array<double, 3>;

namespace outline {

struct Frame {
  std::optional<Colour> colour;
  Point lower_left;
  Point upper_right;
  // An ellipse inside the box instead of the box.
  bool oval = false;
  bool operator==(const Frame&) const = default;
};
struct Line {
  std::optional<Colour> colour;
  std::vector<Point> points;
  bool operator==(const Line&) const = default;
};
struct Path {
  std::optional<Colour> colour;
  std::vector<Point> points;
  bool closed = false;
  bool operator==(const Path&) const = default;
};
struct Ink {
  std::optional<Colour> colour;
  std::vector<std::vector<Point>> strokes;
  bool operator==(const Ink&) const = default;
};
struct Quads {
  std::optional<Colour> colour;
  // Eight numbers each, in the corner order of /QuadPoints.
  std::vector<std::array<double, 8>> quads;
  bool operator==(const Quads&) const = default;
};
struct Text {
  Colour colour{0, 0, 0};
  std::string text;
  // left, bottom, right, top
  std::array<double, 4> box{};
  double size = 12;
  bool operator==(const Text&) const = default;
};

}  // namespace outline

using Outline = std::variant<outline::Frame, outline::Line, outline::Path, outline::Ink, outline::Quads,
                             outline::Text>;

std::vector<CommentNode> comment_nodes(std::string_view text);

// One or more outlines per top-level comment, in document order.
std::vector<Outline> comment_outlines(std::string_view text);

}  // namespace quarn_xfdf::xfdf
