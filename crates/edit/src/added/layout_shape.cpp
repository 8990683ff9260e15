// One line of added text turned into pieces in drawing order, the messages
// for text the faces cannot shape, and the first character a box cannot draw.

#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/uchar.h>

#include "layout_internal.hpp"
#include "quarn_edit/added/layout.hpp"
#include "quarn_edit/text/bidi.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::added::layout {

namespace {

namespace sh = quarn_fonts::shaping;

// Turns one line of text into pieces ordered left to right for drawing, and words the errors when
// that fails. shaped_layout takes direction runs from the bidi code, cuts each into segments with
// classify, sends script segments to a Faces object and leaves the rest as plain text in a
// standard font. The caller passes the Faces in; builtin_faces supplies the one backed by the
// shaping library. shaped_width reduces the result to a number, while first_undrawable checks
// characters without laying out a line. The base direction is an input, and base_rtl works it out
// from a whole paragraph.
class BuiltinFaces final : public Faces {
 public:
  std::expected<std::vector<ShapedCluster>, ShapeError> shape(std::string_view text, bool rtl,
                                                              ShapedScript script) const override {
    return sh::shape_script(text, rtl, script);
  }
  bool has(ShapedScript script, char32_t ch) const override {
    switch (script.value()) {
      case ShapedScript::Arabic: return sh::arabic_has(ch);
      case ShapedScript::Hebrew: return sh::hebrew_has(ch);
      case ShapedScript::Thai: return sh::thai_has(ch);
    }
    return false;
  }
};

std::string utf8_of(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) quarn_platform::utf8::append(out, c);
  return out;
}

// ASCII is answered without asking ICU. Number characters such as "²" count too, so classify
// doesn't treat them as punctuation that may join a neighbouring script.
bool alphanumeric(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

enum class Class : std::uint8_t { Skipped, Thai, Hebrew, Arabic, Plain };

// The order of the tests matters. last is the class of the segment before, so in a right-to-left
// run a space after Hebrew stays Hebrew if that face has it; otherwise the Arabic face is asked,
// and what remains is Plain. Letters and digits outside the script ranges don't join either script
// this way.
Class classify(char32_t c, std::optional<Class> last, bool rtl, const Faces& faces) {
  if (detail::is_skipped(c)) return Class::Skipped;
  if (is_thai(c)) return Class::Thai;
  if (detail::in_hebrew_range(c)) return Class::Hebrew;
  // Spaces and punctuation inside right-to-left text go with the script
  // around them when its face can draw them, so the run is shaped as one.
  if (last == Class::Hebrew && rtl && !alphanumeric(c) && faces.has(ShapedScript::Hebrew, c)) return Class::Hebrew;
  if (detail::in_arabic_range(c)) return Class::Arabic;
  if (rtl && !alphanumeric(c) && faces.has(ShapedScript::Arabic, c)) return Class::Arabic;
  return Class::Plain;
}

struct Run {
  std::u32string chars;
  bool rtl = false;
};

// The line's visual runs, left to right, by the bidirectional algorithm with
// the paragraph level the caller chose.
std::expected<std::vector<Run>, EditError> visual_runs(std::u32string_view line, bool rtl) {
  // The spans are half-open ranges of characters in the decoded line, not of UTF-8 bytes.
  auto spans = bidi::visual_runs(line, rtl);
  if (!spans) return std::unexpected(EditError("the direction of the text could not be worked out"));
  std::vector<Run> runs;
  runs.reserve(spans->size());
  for (const auto& span : *spans)
    runs.push_back({std::u32string(line.substr(span.from, span.to - span.from)), span.rtl});
  return runs;
}


// Wraps the character in a one-character cluster to reuse the bidi code's mirroring, so both
// follow the same rule.
char32_t mirrored(char32_t c) { return bidi::Cluster{std::u32string(1, c), bidi::Class::Neutral}.mirror().text[0]; }

// Letter spacing is added per cluster, not per character, so a cluster of a base letter and its
// marks is spaced once.
double shaped_run_width(const AddedText& item, const std::vector<ShapedCluster>& clusters) {
  double width = 0;
  for (const auto& c : clusters) width += c.advance * item.size + item.char_spacing;
  return width;
}

}  // namespace

// Built on the first call and shared afterwards, so the reference can be kept by callers.
const Faces& builtin_faces() {
  static const BuiltinFaces faces;
  return faces;
}

bool is_thai(char32_t ch) { return ch >= 0x0E00 && ch <= 0x0E7F; }

// U+061C lies inside the Arabic range but is a direction mark that isn't drawn, hence the second
// test.
bool shaped_arabic(char32_t ch) { return detail::in_arabic_range(ch) && !detail::is_skipped(ch); }

// kind 0 means no face, 1 a face that can't show the text, and other values glyphs that are too
// complex. Thai leaves the switch and gets its wording from thai_error.
EditError script_error(ShapedScript script, int kind, std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  switch (script.value()) {
    case ShapedScript::Arabic:
      if (kind == 0) {
        return EditError(
            "Arabic text needs QUARN's Arabic font, which this build doesn't include (to build it in, set "
            "WEFT_FONTS_DIR to a weft-fonts checkout that has an Arab face)");
      }
      if (kind == 1) return EditError("the Arabic font can't show " + quoted);
      return EditError("the Arabic font's glyphs for " + quoted + " are too complex");
    case ShapedScript::Hebrew:
      if (kind == 0) {
        return EditError(
            "Hebrew text needs QUARN's Hebrew font, which this build doesn't include (to build it in, set "
            "WEFT_FONTS_DIR to a weft-fonts checkout that has a Hebr face)");
      }
      if (kind == 1) return EditError("the Hebrew font can't show " + quoted);
      return EditError("the Hebrew font's glyphs for " + quoted + " are too complex");
    case ShapedScript::Thai: break;
  }
  return thai_error(kind, text);
}

EditError thai_error(int kind, std::string_view text) {
  if (kind == 0) {
    return EditError(
        "Thai text needs a Thai font in this build; rebuild with WEFT_FONTS_DIR pointing to weft-fonts with a "
        "Thai face");
  }
  if (kind == 1) return EditError("the Thai font can't show \"" + std::string(text) + "\"");
  return EditError("the Thai glyphs are too complex; use a shorter text box");
}

// The pieces are in visual order and width is their sum. The first segment that can't be shaped
// fails the whole line, so a caller doesn't get part of one. Empty input gives no pieces and width
// 0.
std::expected<ShapedLine, EditError> shaped_layout(const AddedText& item, std::string_view line, bool rtl,
                                                   const Faces& faces) {
  ShapedLine out;
  if (line.empty()) return out;
  auto runs = visual_runs(quarn_platform::utf8::decode_lossy(line), rtl);
  if (!runs) return std::unexpected(runs.error());
  for (const Run& run : *runs) {
    std::vector<std::pair<Class, std::u32string>> segments;
    for (char32_t c : run.chars) {
      std::optional<Class> last;
      // Read from the segments rather than the previous character, so a skipped direction mark
      // between two Hebrew letters doesn't split them into separately shaped segments.
      if (!segments.empty()) last = segments.back().first;
      const Class cls = classify(c, last, run.rtl, faces);
      if (cls == Class::Skipped) continue;
      if (last == cls) {
        segments.back().second.push_back(c);
      } else {
        segments.emplace_back(cls, std::u32string(1, c));
      }
    }
    // Characters in a run are in reading order but pieces go left to right. A right-to-left run of
    // Hebrew followed by Arabic must therefore give the Arabic piece first.
    if (run.rtl) std::reverse(segments.begin(), segments.end());
    for (auto& [cls, chars] : segments) {
      if (cls == Class::Plain) {
        // Plain text has no shaper to order it, so a right-to-left segment is reversed here.
        // Mirroring goes with that: a reversed pair of brackets would otherwise face outwards.
        // Script segments stay in reading order and pass their direction to shape.
        if (run.rtl) {
          std::reverse(chars.begin(), chars.end());
          for (char32_t& c : chars) c = mirrored(c);
        }
        Plain plain{utf8_of(chars)};
        out.width += standard_width(item, plain.text);
        out.pieces.emplace_back(std::move(plain));
        continue;
      }
      const ShapedScript script = cls == Class::Arabic   ? ShapedScript::Arabic
                                  : cls == Class::Hebrew ? ShapedScript::Hebrew
                                                         : ShapedScript::Thai;
      const std::string text = utf8_of(chars);
      // Thai is shaped left to right even inside a right-to-left run.
      auto clusters = faces.shape(text, script == ShapedScript::Thai ? false : run.rtl, script);
      if (!clusters) {
        // Errors other than a missing face are reported as text the font can't show; kind 2
        // doesn't arise here.
        return std::unexpected(script_error(script, clusters.error() == ShapeError::NoFace ? 0 : 1, text));
      }
      out.width += shaped_run_width(item, *clusters);
      out.pieces.emplace_back(Shaped{script, std::move(*clusters)});
    }
  }
  return out;
}

// A width comes back even when shaping fails, from the standard font, so wrapping can go on
// without a script face. Code that needs the reason for a failure has to call shaped_layout.
double shaped_width(const AddedText& item, std::string_view line, bool rtl, const Faces& faces) {
  auto shaped = shaped_layout(item, line, rtl, faces);
  if (shaped) return shaped->width;
  return standard_width(item, line);
}

// With no font file the checks run by script: Thai, then Arabic and Hebrew, then the standard
// font. The result is the first failure in that order, not necessarily in the text: for "中ก"
// without a Thai face it is "ก", though "中" stands before it.
std::optional<char32_t> first_undrawable(const AddedText& item, const Faces& faces) {
  if (auto file = detail::font_file(item)) {
    // A file that does not open as a font draws nothing, so its first
    // character is the one it cannot draw.
    if (!quarn_fonts::script::ParsedFont::parse(*file)) {
      for (char32_t c : quarn_platform::utf8::decode_lossy(item.text)) {
        if (c != '\r' && c != '\n') return c;
      }
      return std::nullopt;
    }
    return quarn_fonts::embedding::first_missing(*file, item.text);
  }
  std::u32string chars = quarn_platform::utf8::decode_lossy(item.text);
  if (std::any_of(chars.begin(), chars.end(), is_thai)) {
    for (char32_t c : chars) {
      if (is_thai(c) && !faces.has(ShapedScript::Thai, c)) return c;
    }
    // The Thai characters have passed their own check; left in, they would be tested against the
    // standard font's bytes in the last loop.
    std::erase_if(chars, is_thai);
  }
  for (char32_t c : chars) {
    // U+061C is exempt because it is dropped before drawing and needs no glyph.
    if (c != 0x061C && detail::in_arabic_range(c) && !faces.has(ShapedScript::Arabic, c)) return c;
    if (detail::in_hebrew_range(c) && !faces.has(ShapedScript::Hebrew, c)) return c;
  }
  // Letters the script faces cover are shaped and drawn with those faces,
  // and the direction controls are dropped before drawing: neither needs a
  // standard-font byte.
  for (char32_t c : chars) {
    if (c == '\n' || c == '\t' || detail::is_skipped(c)) continue;
    if (detail::in_arabic_range(c) || detail::in_hebrew_range(c)) continue;
    if (!quarn_fonts::win_ansi_byte(c)) return c;
  }
  return std::nullopt;
}

namespace detail {

// Digits, spaces and punctuation don't decide: "123 " followed by Hebrew is right-to-left. Text
// without a strong character falls back to left-to-right.
bool base_rtl(std::u32string_view text) {
  int isolates = 0;
  for (char32_t c : text) {
    // Isolates nest, so they are counted rather than flagged. One that isn't closed hides the rest
    // of the text from the test.
    if (c >= 0x2066 && c <= 0x2068) {
      ++isolates;
      continue;
    }
    if (c == 0x2069) {
      // A closing mark without an opener is ignored; letting the count go below zero would make a
      // later isolate look closed.
      if (isolates > 0) --isolates;
      continue;
    }
    if (isolates > 0) continue;
    const auto dir = u_charDirection(static_cast<UChar32>(c));
    if (dir == U_LEFT_TO_RIGHT) return false;
    if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return false;
}

}  // namespace detail

}  // namespace quarn_edit::added::layout
