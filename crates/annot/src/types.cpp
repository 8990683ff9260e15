#include "quarn_annot/types.hpp"

#include <array>
#include "quarn_cos/private_keys.hpp"

namespace quarn_annot::types {

namespace private_keys = quarn_cos::private_keys;

namespace {

constexpr std::array<std::string_view, 10> kEndings = {
    "None", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "Butt", "ROpenArrow", "RClosedArrow", "Slash",
};
constexpr std::array<std::string_view, 3> kShapes = {"Rectangle", "Oval", "Circle"};
constexpr std::array<std::string_view, 14> kIcons = {
    "Comment", "Note",  "Help",   "Insert",     "Key",  "NewParagraph", "Paragraph",
    "Check",   "Circle", "Cross", "CrossHairs", "Star", "RightArrow",   "UpArrow",
};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view name(LineEnding ending) { return kEndings[static_cast<std::size_t>(ending)]; }

std::optional<LineEnding> parse_line_ending(std::string_view text) {
  for (std::size_t i = 0; i < kEndings.size(); ++i) {
    if (kEndings[i] == text) return static_cast<LineEnding>(i);
  }
  return std::nullopt;
}

std::string_view name(BorderShape shape) { return kShapes[static_cast<std::size_t>(shape)]; }

std::optional<BorderShape> parse_border_shape(std::string_view text) {
  for (std::size_t i = 0; i < kShapes.size(); ++i) {
    if (equal_ignoring_ascii_case(kShapes[i], text)) return static_cast<BorderShape>(i);
  }
  return std::nullopt;
}

BorderShape border_shape_of(const quarn_cos::object::Dict& annotation) {
  if (annotation.contains("CL")) return BorderShape::Rectangle;
  auto stored = annotation.name(private_keys::kBorderShape);
  if (stored == std::optional<std::string_view>("Circle")) return BorderShape::Circle;
  if (stored == std::optional<std::string_view>("Oval")) return BorderShape::Oval;
  return BorderShape::Rectangle;
}

std::string_view name(NoteIcon icon) { return kIcons[static_cast<std::size_t>(icon)]; }

std::optional<NoteIcon> note_icon_from_name(std::string_view text) {
  for (std::size_t i = 0; i < kIcons.size(); ++i) {
    if (kIcons[i] == text) return static_cast<NoteIcon>(i);
  }
  return std::nullopt;
}

}  // namespace quarn_annot::types
