/*
 * Supplies the text and content operators for page marks and checks that their text can be drawn.
 * expand replaces the macros written between double angle brackets for one page, and bands works
 * out the height that the header and footer texts need. For a picture, add_picture_resource
 * registers the object with the page and picture writes the operators that draw it; both take the
 * name from picture_name, so drawing needs both. No state is kept between calls.
 */
#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quarn_edit/marks.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::marks {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

bool white(char32_t c) { return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Drawable in the standard fonts with WinAnsiEncoding: a tab, printable
// ASCII, Latin-1 above the controls, and the encoding's 27 further
// characters.
bool drawable(char32_t c) {
  if (c == '\t' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return true;
  return c > 0xFF && quarn_fonts::win_ansi_byte(c).has_value();
}

// The first undrawable character of the text taken line by line: a carriage
// return that ends a line with its line feed is part of the line end.
std::optional<char32_t> first_undrawable_in(std::string_view text) {
  const std::u32string chars = quarn_platform::utf8::decode_lossy(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == '\n') continue;
    if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') continue;
    if (!drawable(c)) return c;
  }
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  // Starting with begin at the end and end at 0 makes text of white space alone come out empty.
  // The result is a view into the argument and must not outlive it.
  std::size_t begin = text.size(), end = 0, pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (white(quarn_platform::utf8::next_lossy(text, pos))) continue;
    begin = std::min(begin, at);
    end = pos;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

// An empty string counts as one line and a final line feed adds one, so bands skips blank texts
// before asking.
std::size_t line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::string two(std::uint64_t v) { return fmt::format("{:02}", v); }

Dict dict_copy(const Document& document, const Object* value) {
  if (!value) return {};
  ObjectPtr object = document.resolve(*value);
  const Dict* dict = object->dict_or_stream_dict();
  return dict ? *dict : Dict{};
}

// The digits of a Bates macro: field 1 of the name split at "#".
std::size_t bates_digits(const std::vector<std::string_view>& fields) {
  if (fields.size() < 2) return 6;
  std::string_view f = fields[1];
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  if (f.empty() || !std::all_of(f.begin(), f.end(), [](char c) { return c >= '0' && c <= '9'; })) return 6;
  std::uint64_t v = 0;
  // Leaving at the first value above 15 keeps a long run of digits from overflowing v. "+8" gives
  // 8, "0" is raised to 1 and "200" gives 15.
  for (char c : f) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 15) return 15;
  }
  return std::clamp<std::uint64_t>(v, 1, 15);
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(sep, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

std::optional<std::string> macro(std::string_view name, std::uint32_t p, std::uint64_t count, std::uint64_t bates,
                                 const Date& date) {
  const std::string P = std::to_string(p), N = std::to_string(count);
  const std::string d = std::to_string(date.day), m = std::to_string(date.month), Y = std::to_string(date.year);
  // Adding 100 before the second modulo keeps a negative year within 0 to 99: -1 gives 99, while
  // 2031 gives 31.
  const std::int64_t y = ((date.year % 100) + 100) % 100;
  const std::string y2 = two(static_cast<std::uint64_t>(y)), d2 = two(date.day), m2 = two(date.month);
  if (name == "1") return P;
  if (name == "n") return N;
  if (name == "1/n") return P + "/" + N;
  if (name == "1 of n") return P + " of " + N;
  if (name == "Page 1") return "Page " + P;
  if (name == "Page 1 of n") return "Page " + P + " of " + N;
  if (name == "m/d") return m + "/" + d;
  if (name == "m/d/yy") return m + "/" + d + "/" + y2;
  if (name == "d/m/yy") return d + "/" + m + "/" + y2;
  if (name == "d.m.yy") return d + "." + m + "." + y2;
  if (name == "m/d/yyyy") return m + "/" + d + "/" + Y;
  if (name == "d/m/yyyy") return d + "/" + m + "/" + Y;
  if (name == "d.m.yyyy") return d + "." + m + "." + Y;
  if (name == "yyyy/m/d") return Y + "/" + m + "/" + d;
  if (name == "mm/dd/yy") return m2 + "/" + d2 + "/" + y2;
  if (name == "dd.mm.yy") return d2 + "." + m2 + "." + y2;
  if (name == "mm/dd/yyyy") return m2 + "/" + d2 + "/" + Y;
  if (name == "dd/mm/yyyy") return d2 + "/" + m2 + "/" + Y;
  if (name == "dd.mm.yyyy") return d2 + "." + m2 + "." + Y;
  if (name == "yyyy-mm-dd") return Y + "-" + m2 + "-" + d2;
  if (name == "yyyy/mm/dd") return Y + "/" + m2 + "/" + d2;
  if (name == "mmmm d, yyyy") {
    // Month 0 is read as January and anything above 12 as December, so the index stays inside
    // kMonths.
    const std::size_t month = date.month == 0 ? 0 : std::min<std::size_t>(date.month, 12) - 1;
    return std::string(kMonths[month]) + " " + d + ", " + Y;
  }
  // Field 1 sets the width, field 3 is the prefix and field 4 the suffix; field 2 is not read.
  // With bates 42, "Bates Number#6#1#AB-#X" gives "AB-000042X". A number longer than the width
  // keeps all its digits.
  if (name.size() >= 12 && name.starts_with("Bates Number")) {
    const auto fields = split(name, '#');
    const std::size_t digits = bates_digits(fields);
    std::string number = std::to_string(bates);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    const std::string_view prefix = fields.size() > 2 + 1 ? fields[3] : std::string_view();
    const std::string_view suffix = fields.size() > 4 ? fields[4] : std::string_view();
    return std::string(prefix) + number + std::string(suffix);
  }
  return std::nullopt;
}

}  // namespace

std::string_view kind_name(MarkKind kind) {
  switch (kind) {
    case MarkKind::HeaderFooter: return "HeaderFooter";
    case MarkKind::Watermark: return "Watermark";
    case MarkKind::Background: return "Background";
  }
  return "HeaderFooter";
}

std::string rgb(const std::array<double, 3>& c) {
  auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return n(clamp(c[0])) + " " + n(clamp(c[1])) + " " + n(clamp(c[2])) + " rg";
}

// The name depends on the object number alone, so adding the same picture twice reuses one
// resource entry.
std::string picture_name(const Picture& picture) { return "TQPic" + std::to_string(picture.xobject.num); }

// Writes no q or Q, so the caller must save and restore the graphics state around the result, or
// the matrix carries over to later content. The first cm moves the origin to the centre of the w
// by h area plus the offsets and turns it; the second sizes the picture and shifts it back by
// half. A 200 by 100 picture in 600 by 800 has ratios 3 and 8, takes 3 and is drawn 600 by 300 at
// scale 1.
std::string picture(const Picture& pic, double w, double h, double scale, double rotation, double offset_x,
                    double offset_y) {
  // The floor of 0.01 keeps a zero or negative size from dividing by zero or flipping the picture.
  const double width = std::max(pic.size[0], 0.01), height = std::max(pic.size[1], 0.01);
  const double fw = w / width, fh = h / height;
  const double fit = std::isnan(fh) ? fw : std::min(fw, fh);
  const double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  const double k = s * fit;
  const double u = width * k, v = height * k;
  const double angle = rotation * 0.017453292519943295;
  const double c = std::cos(angle), sn = std::sin(angle);
  std::string out = n(c) + " " + n(sn) + " " + n(-sn) + " " + n(c) + " " + n(w * 0.5 + offset_x) + " " +
                    n(h * 0.5 + offset_y) + " cm\n";
  // An image fills the unit square, so it is scaled by its full drawn size; a form already has its
  // own units and takes only the factor k.
  if (pic.is_image)
    out += n(u) + " 0 0 " + n(v) + " " + n(-u * 0.5) + " " + n(-v * 0.5) + " cm\n";
  else
    out += n(k) + " 0 0 " + n(k) + " " + n(-u * 0.5) + " " + n(-v * 0.5) + " cm\n";
  out += "/" + picture_name(pic) + " Do\n";
  return out;
}

std::expected<void, EditError> add_picture_resource(Document& document, ObjRef page, const Picture& pic) {
  ObjectPtr object = document.get(page);
  const Dict* page_dict = object->dict_or_stream_dict();
  Dict resources = page_dict ? place::page_resources(document, page) : Dict{};
  Dict xobjects = dict_copy(document, resources.get("XObject"));
  xobjects.set(picture_name(pic), Object(pic.xobject));
  resources.set("XObject", Object(std::move(xobjects)));
  // Checked before update_dict, so a page that is not a dictionary is left untouched.
  if (!page_dict) {
    return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(page)));
  }
  auto written = document.update_dict(page.num, page.generation,
                                      [&](Dict& d) { d.set("Resources", Object(std::move(resources))); });
  if (!written) return std::unexpected(EditError::cos(written.error()));
  return {};
}

std::string expand(std::string_view text, std::uint32_t page, std::uint64_t page_count, std::uint64_t bates,
                   const Date& date) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find("<<", at);
    if (open == std::string_view::npos) {
      out += text.substr(at);
      return out;
    }
    out += text.substr(at, open - at);
    const std::size_t close = text.find(">>", open + 2);
    std::optional<std::string> value;
    if (close != std::string_view::npos && close > open + 2)
      value = macro(text.substr(open + 2, close - open - 2), page, page_count, bates, date);
    // An unknown, empty or unclosed macro stays as written. Only one bracket is passed over, so a
    // macro starting one character later is still found: on page 7, "<<<1>>" gives "<7".
    if (!value) {
      out += '<';
      at = open + 1;
      continue;
    }
    out += *value;
    at = close + 2;
  }
}

std::pair<double, double> HeaderFooter::bands() const {
  const auto texts = band_texts();
  const double a = font_size;
  // The tallest of the three texts sets the height, and a band whose texts are all blank takes
  // none, not even its margin. At size 10 with a margin of 36, two lines need 36 + 10 + 12 + 5 =
  // 63 in the first band and 61 in the second, which starts from 0.8 of the size.
  auto height = [&](std::size_t from, double margin, double first) {
    std::size_t k = 0;
    for (std::size_t b = from; b < from + 3; ++b) {
      if (trim(*texts[b]).empty()) continue;
      k = std::max(k, line_count(*texts[b]));
    }
    if (k == 0) return 0.0;
    return margin + first + static_cast<double>(k - 1) * 1.2 * a + 0.5 * a;
  };
  return {height(0, margins[0], a), height(3, margins[1], 0.8 * a)};
}

std::optional<char32_t> HeaderFooter::first_undrawable() const {
  for (const std::string* band : band_texts())
    if (auto c = first_undrawable_in(*band)) return c;
  return std::nullopt;
}

std::optional<char32_t> Watermark::first_undrawable() const {
  if (picture) return std::nullopt;
  // White space at the ends is dropped first, so an undrawable space there, such as U+3000, is not
  // reported; HeaderFooter checks its texts untrimmed and does report it.
  return first_undrawable_in(trim(text));
}

std::string_view trimmed(std::string_view text) { return trim(text); }

}  // namespace quarn_edit::marks
