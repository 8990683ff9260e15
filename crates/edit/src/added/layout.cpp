// Breaking added text into lines that fit its box, and the widths and
// rectangle that follow from them; placing pasted copies of added items.

#include "quarn_edit/added/layout.hpp"

#include <algorithm>
#include <cmath>

#include "layout_internal.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::added::layout {

namespace {

// Turns the text of a box into lines and measurements, and finds a spot for pasted items. wrapped
// cuts the text at newlines, mode_of picks one way of measuring per paragraph, and word_lines or
// thai_lines appends finished lines to a shared vector, tagged with paragraph index and direction.
// Widths come from the box's own font file, the script faces or a standard font, which also steps
// in when shaping fails. Nothing is cached: lines and text_rect each wrap the text anew. Pasting
// is separate: paste_place tries rectangles from paste_rect until one isn't taken by an equal
// item.
enum class Mode : std::uint8_t { Face, Complex, Thai, Standard };

// The parts are views into text and must not outlive it. There is one part more than there are
// separators: empty text gives one empty part, and "a\n" cut at the newline gives "a" and "", so a
// trailing blank line is kept.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The box's own font wins whatever the script. After that a single Arabic or Hebrew character
// makes the paragraph Complex, even beside Thai; this test must come first because thai_lines
// shapes with a left-to-right base.
Mode mode_of(const AddedText& item, std::u32string_view paragraph) {
  if (item.font) return Mode::Face;
  const bool complex = std::any_of(paragraph.begin(), paragraph.end(), [](char32_t c) {
    return detail::in_arabic_range(c) || detail::in_hebrew_range(c);
  });
  if (complex) return Mode::Complex;
  if (std::any_of(paragraph.begin(), paragraph.end(), is_thai)) return Mode::Thai;
  return Mode::Standard;
}

// The box's width, but never narrower than one size, so that a sliver of a
// box still holds a letter per line.
double available_width(const AddedText& item) {
  // Corners come in any order.
  const double box = std::fabs(item.rect[2] - item.rect[0]);
  if (std::isnan(item.size)) return box;
  return std::max(box, item.size);
}

// Greedy filling by words: a word never splits, a line that takes no more
// is closed at the space, which the break consumes.
void word_lines(const AddedText& item, std::string_view paragraph, Mode mode, bool rtl, std::size_t index,
                double available, const Faces& faces, std::vector<LaidLine>& out) {
  // Complex lines are measured as a running sum of word widths and this space, so words already on
  // the line aren't shaped again. The other modes measure the whole candidate line.
  const double space = mode == Mode::Complex ? shaped_width(item, " ", rtl, faces) : 0;
  auto measure = [&](const std::string& text) {
    if (mode == Mode::Face) {
      if (auto w = quarn_fonts::embedding::face_text_width(*detail::font_file(item), text, item.size)) return *w;
    }
    return standard_width(item, text);
  };
  std::string line;
  double width = 0;
  for (std::string_view word : split(paragraph, ' ')) {
    const std::string alone(word);
    std::string candidate = line.empty() ? alone : line + " " + alone;
    double candidate_width = 0;
    if (mode == Mode::Complex) {
      candidate_width =
          line.empty() ? shaped_width(item, word, rtl, faces) : width + space + shaped_width(item, word, rtl, faces);
    } else {
      candidate_width = measure(candidate);
    }
    // The first word of a line is taken even if it is wider than the box, as there is nothing to
    // close before it. In Complex mode with 100 available, a space of 5 and words of 40, 50 and
    // 30, the second word gives 95 and stays; the third would give 130, so the line closes and
    // width restarts at 30.
    if (!line.empty() && candidate_width > available) {
      out.push_back({std::move(line), rtl, index});
      line = alone;
      width = mode == Mode::Complex ? shaped_width(item, word, rtl, faces) : measure(alone);
    } else {
      line = std::move(candidate);
      width = candidate_width;
    }
  }
  // Pushed even when empty, so a blank paragraph still takes up a line.
  out.push_back({std::move(line), rtl, index});
}

// Thai has no spaces between words: lines break between any two clusters
// (and between any two characters of Latin text among them).
bool thai_lines(const AddedText& item, std::string_view paragraph, std::size_t index, double available,
                const Faces& faces, std::vector<LaidLine>& out) {
  // The paragraph is shaped once as a whole and its finished clusters are then dealt out to lines.
  // A failure returns before out is touched, so wrapped can lay out the same paragraph with
  // word_lines without doubling lines.
  auto shaped = shaped_layout(item, paragraph, false, faces);
  if (!shaped) return false;
  std::string line;
  double width = 0;
  auto add = [&](const std::string& text, double w) {
    if (!line.empty() && width + w > available) {
      out.push_back({std::move(line), false, index});
      // The string was moved from, so it is cleared to a known state before more text is added.
      line.clear();
      width = 0;
    }
    line += text;
    width += w;
  };
  for (const Piece& piece : shaped->pieces) {
    if (const auto* plain = std::get_if<Plain>(&piece)) {
      // Decoding first keeps a break from falling inside a multi-byte UTF-8 sequence.
      for (char32_t c : quarn_platform::utf8::decode_lossy(plain->text)) {
        std::string one;
        quarn_platform::utf8::append(one, c);
        add(one, standard_width(item, one));
      }
    } else {
      for (const auto& cluster : std::get<Shaped>(piece).clusters) {
        // Advances are fractions of the font size: 0.5 at size 12 with a spacing of 1 adds 7. Keep
        // this in step with shaped_run_width.
        add(cluster.text, cluster.advance * item.size + item.char_spacing);
      }
    }
  }
  out.push_back({std::move(line), false, index});
  return true;
}

}  // namespace

namespace detail {

// Four faces per family, italic adding 2 and bold 1: family 1 in bold italic gives 4 + 2 + 1 = 7.
// Capping the family at 2 keeps the index at 11 or below, which the unchecked dereference relies
// on.
quarn_fonts::std14::Std14 standard_font(const AddedText& item) {
  const std::size_t family = std::min<std::size_t>(static_cast<std::size_t>(item.family), 2);
  const std::size_t index = family * 4 + (item.italic ? 2 : 0) + (item.bold ? 1 : 0);
  return *quarn_fonts::std14::Std14::from_index(index);
}

}  // namespace detail

// Spacing is counted per decoded character, not per byte, and the last character gets it too: "né"
// is three bytes but adds two spacings.
double standard_width(const AddedText& item, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) quarn_platform::utf8::next_lossy(text, pos);
  return detail::standard_font(item).text_width(text, item.size) + item.char_spacing * static_cast<double>(count);
}

std::vector<LaidLine> wrapped(const AddedText& item, const Faces& faces) {
  const double available = available_width(item);
  std::vector<LaidLine> out;
  const auto paragraphs = split(item.text, '\n');
  for (std::size_t index = 0; index < paragraphs.size(); ++index) {
    const std::string_view paragraph = paragraphs[index];
    const std::u32string chars = quarn_platform::utf8::decode_lossy(paragraph);
    const Mode mode = mode_of(item, chars);
    if (mode == Mode::Thai) {
      if (thai_lines(item, paragraph, index, available, faces, out)) continue;
      // Without the Thai face the paragraph is measured as unshaped text.
      word_lines(item, paragraph, Mode::Complex, false, index, available, faces, out);
      continue;
    }
    // Direction is settled on the whole paragraph and given to each of its lines. Judged alone, a
    // line holding just Latin words from a Hebrew paragraph would come out left to right.
    const bool rtl = mode == Mode::Complex && detail::base_rtl(chars);
    word_lines(item, paragraph, mode, rtl, index, available, faces, out);
  }
  return out;
}

std::vector<std::string> lines(const AddedText& item, const Faces& faces) {
  std::vector<std::string> out;
  for (auto& line : wrapped(item, faces)) out.push_back(std::move(line.text));
  return out;
}

// The height follows the wrapped lines, not the box's own bottom edge: three lines at size 10
// reach 36 below the top. Corners may come in either order.
quarn_geom::Rect text_rect(const AddedText& item, const Faces& faces) {
  const auto& r = item.rect;
  const double top = std::max(r[1], r[3]);
  const std::size_t count = std::max<std::size_t>(wrapped(item, faces).size(), 1);
  return {std::min(r[0], r[2]), top - 1.2 * item.size * static_cast<double>(count), std::max(r[0], r[2]), top};
}

// The widest newline-separated part with no wrapping, so the box's width plays no role. A part the
// font file can't measure counts as 0.
double text_width(const AddedText& item, const Faces& faces) {
  if (item.text.empty()) return 0;
  double widest = 0;
  for (std::string_view part : split(item.text, '\n')) {
    double width = 0;
    if (auto file = detail::font_file(item)) {
      width = quarn_fonts::embedding::face_text_width(*file, part, item.size).value_or(0);
    } else {
      width = shaped_width(item, part, detail::base_rtl(quarn_platform::utf8::decode_lossy(part)), faces);
    }
    widest = std::max(widest, width);
  }
  return widest;
}

// A null pointer, an unresolved object and a non-array give an empty vector, the same as an empty
// array. Elements that aren't numbers are dropped and the rest close up, so an index here may
// differ from the index in the array.
std::vector<double> nums(const quarn_cos::document::Document& document, const quarn_cos::object::Object* object) {
  std::vector<double> out;
  if (!object) return out;
  const auto held = document.resolve(*object);
  if (!held) return out;
  const auto* array = held->as_array();
  if (!array) return out;
  for (const auto& element : *array) {
    const auto kind = element.kind();
    if (kind != quarn_cos::object::Object::Kind::Integer && kind != quarn_cos::object::Object::Kind::Real) continue;
    if (auto v = element.as_f64()) out.push_back(*v);
  }
  return out;
}

// Takes its argument by value, so the caller's item keeps its rectangle and image. Two items with
// equal keys count as copies of one another wherever they sit.
Content copy_key(Content content) {
  std::visit([](auto& item) { item.rect = {}; }, content);
  if (auto* picture = std::get_if<types::AddedImage>(&content)) picture->image = {};
  return content;
}

// Each copy moves 18 right and 18 down, y growing upwards: {100, 600, 200, 650} with copy 1 on a
// 612 by 792 page gives {118, 582, 218, 632}. A given top_left replaces both the old place and the
// shift.
std::array<double, 4> paste_rect(const std::array<double, 4>& rect, double page_width, double page_height,
                                 std::uint32_t copy, std::optional<std::array<double, 2>> top_left) {
  const double w = std::fabs(rect[2] - rect[0]), h = std::fabs(rect[3] - rect[1]);
  double left = top_left ? (*top_left)[0] : std::fmin(rect[0], rect[2]) + 18.0 * copy;
  double top = top_left ? (*top_left)[1] : std::fmax(rect[1], rect[3]) - 18.0 * copy;
  for (double v : {page_width, page_height, w, h, left, top})
    if (!std::isfinite(v)) return rect;
  // The order of the clamps decides what happens to a box larger than the page: its left edge ends
  // at 0 and its top at the page's top, and it overhangs on the right and below.
  left = std::fmax(std::fmin(left, page_width - w), 0.0);
  top = std::fmin(std::fmax(top, h), page_height);
  return {left, top - h, left + w, top};
}

namespace {

std::array<double, 4> normalised(const std::array<double, 4>& b) {
  return {std::fmin(b[0], b[2]), std::fmin(b[1], b[3]), std::fmax(b[0], b[2]), std::fmax(b[1], b[3])};
}

std::array<double, 4> rect_of(const Content& content) {
  return std::visit([](const auto& item) { return item.rect; }, content);
}

}  // namespace

std::array<double, 4> paste_place(std::span<const Content> on_page, const Content& pasted, double page_width,
                                  double page_height) {
  const Content key = copy_key(pasted);
  std::vector<std::array<double, 4>> copies;
  for (const auto& item : on_page)
    if (copy_key(item) == key) copies.push_back(normalised(rect_of(item)));
  const std::array<double, 4> own = rect_of(pasted);
  // Copy 0 is the item's own place moved onto the page, so a paste stays there if no equal item
  // holds it.
  std::array<double, 4> candidate = paste_rect(own, page_width, page_height, 0);
  for (std::uint32_t copy = 1; copy <= 64; ++copy) {
    const std::array<double, 4> at = normalised(candidate);
    // A place is taken if all four edges lie within 0.5 of a copy's, which absorbs small rounding
    // differences. Both sides are normalised, so corner order doesn't matter.
    const bool taken = std::any_of(copies.begin(), copies.end(), [&](const std::array<double, 4>& other) {
      for (int k = 0; k < 4; ++k)
        if (!(std::fabs(other[k] - at[k]) < 0.5)) return false;
      return true;
    });
    if (!taken) return candidate;
    // Shifts are counted from the original rectangle, not from the last candidate. Near a page
    // corner the clamps can make candidates repeat, and the limit of 64 ends the search.
    candidate = paste_rect(own, page_width, page_height, copy);
  }
  return candidate;
}

}  // namespace quarn_edit::added::layout
