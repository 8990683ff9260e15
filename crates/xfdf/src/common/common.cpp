/*
 * Helpers that turn form-data text into numbers, colours and field values, and write numbers and
 * text back out. Those that read the document resolve references before testing an object's kind,
 * and take it as const. Text is parsed leniently by `csv`, which skips what is not a number, while
 * `rect_strict` and `parse_hex` give all or nothing. The XML side has two steps on different
 * inputs: `check_form_xml_depth` scans raw text, `walk_xfdf` flattens an element tree already
 * built. No state is kept between calls.
 */
#include "quarn_xfdf/common.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "quarn_forms/field.hpp"
#include "quarn_xml/escape.hpp"

namespace quarn_xfdf::common {

using quarn_cos::object::Object;

// DEL and the C1 controls are legal XML and may be part of a value, so they
// go out as they are; only what no reader accepts is dropped.
std::string esc(std::string_view text) {
  return quarn_xml::escaped(text, {.quoting = quarn_xml::Quoting::Attribute, .controls = quarn_xml::Controls::Legal});
}

// Fixed notation with at most four decimals, so no exponent is ever written: 1.5 becomes "1.5000"
// and then "1.5". Infinity and NaN come out as "0".
std::string n(double value) {
  if (!std::isfinite(value)) return "0";
  std::string s = fmt::format("{:.4f}", value);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point goes after the zeros, which is what keeps whole numbers intact: "100.0000" shrinks
  // to "100." and stops there, then loses the point.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
  if (s == "-0") s = "0";
  return s;
}

namespace {

// Length of the Unicode white-space character at `at`, or 0.
std::size_t space_at(std::string_view s, std::size_t at) {
  // `at` must lie inside `s`, since the first byte is read unchecked; later bytes are read only
  // once `left` shows they exist.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const std::size_t left = s.size() - at;
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && left >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (left >= 3) {
    const unsigned c1 = b(1), c2 = b(2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                     // U+1680
    // U+2000 to U+200A, U+2028, U+2029 and U+202F.
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                     // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                     // U+3000
  }
  return 0;
}

}  // namespace

// Returns a view into the caller's text, so it lives no longer than that text does.
std::string_view trim_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t k = space_at(s, start);
    if (k == 0) break;
    start += k;
  }
  s.remove_prefix(start);
  // Trailing: step back over whole characters.
  for (;;) {
    bool cut = false;
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
      // The match must be exactly `len` bytes long, so that the character found ends where the
      // text ends. For a trailing U+00A0 (C2 A0), length 1 sees a bare A0 and fails, and length 2
      // matches and is cut.
      if (space_at(s, s.size() - len) == len) {
        s.remove_suffix(len);
        cut = true;
        break;
      }
    }
    if (!cut) break;
  }
  return s;
}

// Numbers separated by commas, semicolons or spaces. A piece that is no number is skipped, so
// "1,x,3" gives 1 and 3, but one too large for a double empties the whole result: "1,1e999,3"
// gives nothing. Callers that need a fixed count must check the size.
std::vector<double> csv(std::string_view text) {
  std::vector<double> out;
  bool non_finite = false;
  std::size_t start = 0;
  // `<=` together with `end + 1` ends the loop: after the last piece `start` is one past the size.
  // Empty text makes one pass with an empty piece.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",; ", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = trim_space(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    // from_chars takes no leading plus, so one is removed here: "+5" reads as 5, while "+-5" and
    // "++5" are dropped.
    if (piece.front() == '+') {
      piece.remove_prefix(1);
      if (piece.empty() || piece.front() == '-' || piece.front() == '+') continue;
    }
    // Digits with a fraction and an exponent only: "inf" and "nan" are
    // words, not numbers.
    const std::string_view digits = piece.front() == '-' ? piece.substr(1) : piece;
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.')) continue;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The whole piece must be consumed, so "12pt" is skipped rather than read as 12.
    if (ptr != piece.data() + piece.size()) continue;
    if (ec == std::errc::result_out_of_range) {
      // Too large is infinite; too small is a harmless zero.
      const auto e = piece.find_first_of("eE");
      // A negative exponent marks the underflow: "1e-999" is stored as 0, "1e999" voids the list.
      if (e != std::string_view::npos && e + 1 < piece.size() && piece[e + 1] == '-') {
        out.push_back(0.0);
        continue;
      }
      non_finite = true;
      continue;
    }
    if (ec != std::errc()) continue;
    if (!std::isfinite(value)) non_finite = true;
    out.push_back(value);
  }
  if (non_finite) return {};
  return out;
}

// Elements that are not numbers are left out, so the result can be shorter than the array and its
// indexes need not match.
std::vector<double> nums_of(const quarn_cos::document::Document& document, const Object* object) {
  std::vector<double> out;
  if (object == nullptr) return out;
  const auto resolved = document.resolve(*object);
  const auto* array = resolved->as_array();
  if (array == nullptr) return out;
  for (const Object& element : *array) {
    const auto item = document.resolve(element);
    if (item->kind() == Object::Kind::Integer || item->kind() == Object::Kind::Real) {
      out.push_back(*item->as_f64());
    }
  }
  return out;
}

// All or nothing, unlike `nums_of`: a wrong length, a non-number or a non-finite value gives no
// rectangle. The corners keep their written order; left may exceed right.
std::optional<std::array<double, 4>> rect_strict(const quarn_cos::document::Document& document,
                                                 const Object* object) {
  if (object == nullptr) return std::nullopt;
  const auto resolved = document.resolve(*object);
  const auto* array = resolved->as_array();
  if (array == nullptr || array->size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto item = document.resolve((*array)[i]);
    if (item->kind() != Object::Kind::Integer && item->kind() != Object::Kind::Real) return std::nullopt;
    const double v = *item->as_f64();
    if (!std::isfinite(v)) return std::nullopt;
    out[i] = v;
  }
  return out;
}

// The annotation's /NM as text, whether stored as a string or as a name; other kinds give nothing.
std::optional<std::string> text_of(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& dict) {
  const Object* nm = dict.get("NM");
  if (nm == nullptr) return std::nullopt;
  const auto resolved = document.resolve(*nm);
  if (const auto* s = resolved->as_string()) return s->to_text();
  if (const auto name = resolved->as_name()) return quarn_forms::name_text(*name);
  return std::nullopt;
}

// Takes exactly six hex digits after white space and leading '#' signs are removed; a three-digit
// form is refused. "#FF8000" gives 1, 128/255 (about 0.502) and 0.
std::optional<std::array<double, 3>> parse_hex(std::string_view text) {
  text = trim_space(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    unsigned value = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const char c = text[i * 2 + k];
      unsigned d = 0;
      if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
      value = value * 16 + d;
    }
    out[i] = static_cast<double>(value) / 255.0;
  }
  return out;
}

// Measures element nesting without building a tree. In "<a><b/></a>" the deepest level is 2, while
// `depth` goes 1, 1, 0. Markup that never closes ends the scan without an error of its own; only
// the depth reached so far is judged.
std::expected<void, DataError> check_form_xml_depth(std::string_view xml) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t at = 0;
  const auto starts = [&](std::size_t pos, std::string_view what) { return xml.substr(pos, what.size()) == what; };
  while (true) {
    const std::size_t lt = xml.find('<', at);
    if (lt == std::string_view::npos) break;
    // Stays npos when the construct at `lt` has no end, which stops the loop below.
    std::size_t next = std::string_view::npos;
    if (starts(lt, "<!--")) {
      const std::size_t end = xml.find("-->", lt + 4);
      if (end != std::string_view::npos) next = end + 3;
    } else if (starts(lt, "<![CDATA[")) {
      const std::size_t end = xml.find("]]>", lt + 9);
      if (end != std::string_view::npos) next = end + 3;
    } else if (starts(lt, "<?")) {
      const std::size_t end = xml.find("?>", lt + 2);
      if (end != std::string_view::npos) next = end + 2;
    } else if (starts(lt, "<!")) {
      const std::size_t end = xml.find('>', lt + 2);
      if (end != std::string_view::npos) next = end + 1;
    } else if (starts(lt, "</")) {
      const std::size_t end = xml.find('>', lt + 2);
      if (end != std::string_view::npos) {
        next = end + 1;
        // Surplus end tags must not wrap the unsigned counter.
        if (depth > 0) --depth;
      }
    } else {
      // Counted before the tag is known to be self-closing, because an empty element also occupies
      // a level.
      deepest = std::max(deepest, depth + 1);
      char last = 0;
      std::size_t i = lt + 1;
      while (i < xml.size()) {
        const char c = xml[i];
        // Quoted values are jumped over whole, so a '>' inside one does not end the tag. `last`
        // becomes the quote, so in <a b="x/"> the slash in the value does not pass for a
        // self-closing one.
        if (c == '"' || c == '\'') {
          const std::size_t close = xml.find(c, i + 1);
          if (close == std::string_view::npos) {
            i = xml.size();
            break;
          }
          last = c;
          i = close + 1;
          continue;
        }
        if (c == '>') break;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') last = c;
        ++i;
      }
      if (i < xml.size()) {
        if (last != '/') ++depth;
        next = i + 1;
      }
    }
    if (next == std::string_view::npos) break;
    at = next;
  }
  if (deepest > kMaxXmlDepth) {
    return std::unexpected(DataError::unreadable(
        fmt::format("the file nests XML elements {} deep, past the {} the reader accepts", deepest, kMaxXmlDepth)));
  }
  return {};
}

// Appends one pair per field that holds data, parent before children, with names joined by dots:
// field "b" with value 1 inside field "a" yields "a.b" with {"1"}. Pairs added before a depth
// failure stay in `pairs`.
std::expected<void, DataError> walk_xfdf(const xml::Element& element, const std::string& prefix,
                                         std::vector<ValuePair>& pairs, std::size_t depth) {
  // Tested on entry, and the recursion enters childless fields too, so a leaf can trip the limit.
  if (depth > kMaxFieldDepth) {
    return std::unexpected(DataError::unreadable(fmt::format("XFDF fields nest more than {} deep", kMaxFieldDepth)));
  }
  for (const xml::Element* field : element.elements()) {
    if (field->name != "field") continue;
    const std::string* name = field->attribute("name");
    // A field without a name is skipped together with everything beneath it.
    if (name == nullptr) continue;
    std::string full = prefix.empty() ? *name : prefix + "." + *name;
    std::vector<std::string> values;
    bool has_value = false;
    bool groups = false;
    for (const xml::Element* child : field->elements()) {
      if (child->name == "value") {
        has_value = true;
        values.push_back(child->own_text());
      } else if (child->name == "field" || child->name == "value-richtext") {
        groups = true;
      }
    }
    // A field with neither values nor subfields still gives a pair, with an empty list. One that
    // only groups others, or has only a `value-richtext`, gives none.
    if (has_value || !groups) pairs.emplace_back(full, std::move(values));
    auto walked = walk_xfdf(*field, full, pairs, depth + 1);
    if (!walked) return walked;
  }
  return {};
}

}  // namespace quarn_xfdf::common
