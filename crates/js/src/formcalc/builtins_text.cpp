// FormCalc's string functions, Encode and Decode, and Format and Parse.
// Positions and counts are in characters (Unicode scalar values); the limits
// on built texts are in bytes.
#include <fmt/format.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>

#include "builtins.hpp"
#include "quarn_js/formcalc/dates.hpp"
#include "quarn_js/formcalc/words.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::formcalc::builtins {

using value::Val;

namespace {

namespace utf8 = quarn_platform::utf8;

// Serves as the "no cap" argument to count_of where the length of the text bounds the result
// anyway, and as the saturation value when sizes are summed.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

// Writes the characters from..to as UTF-8. The end is clamped to the text, so callers may leave it
// out to mean "to the end", and an empty or reversed range gives an empty text.
std::string encode(const std::u32string& s, std::size_t from = 0, std::size_t to = std::u32string::npos) {
  std::string out;
  to = std::min(to, s.size());
  for (std::size_t i = from; i < to; ++i) utf8::append(out, s[i]);
  return out;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) pos += utf8::decode(s, pos).len;
  return n;
}

// Evaluates the argument expression on every call, so a function fetches each argument once and
// keeps the result. An argument past the end of the list reads as null and so becomes an empty
// text.
Res<std::string> text(Interp& in, Args a, std::size_t i) {
  return in.arg_str(a, i);
}

// The fallback applies when the argument is absent, not when it is null: a null second argument to
// Encode gives an empty kind, not "url".
Res<std::string> text_if(Interp& in, Args a, std::size_t i, std::string fallback) {
  if (a.size() <= i) return fallback;
  return in.arg_str(a, i);
}

// The caller must pass a non-empty search text, because an empty one is found at pos again and
// again and the loop would not end. Replaced text is not scanned again: "aa" to "b" turns "aaa"
// into "ba".
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// --- Simple string functions ----------------------------------------------------

Res<Val> fn_at(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  auto t = text(in, a, 1);
  if (!t) return fail(std::move(t.error()));
  // Without this check an empty needle would be found at index 0 and reported as position 1.
  if (t->empty()) return Val::num(0);
  // Both texts are decoded before the search so that the hit is a character index. A two-byte
  // character ahead of the match counts once.
  const std::u32string hay = utf8::decode_lossy(*s), needle = utf8::decode_lossy(*t);
  const std::size_t hit = hay.find(needle);
  // Turns the zero-based hit into a one-based position and leaves 0 free for "not found":
  // searching "abcd" for "c" hits index 2 and gives 3.
  return Val::num(hit == std::u32string::npos ? 0 : static_cast<double>(hit + 1));
}

Res<Val> fn_concat(Interp& in, Args a) {
  std::string out;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto s = text(in, a, i);
    if (!s) return fail(std::move(s.error()));
    out += *s;
    // Checked after each argument, so an oversized result is refused before the remaining
    // arguments are evaluated and appended.
    if (out.size() > kStringLimit) return fail("a string is too long");
  }
  return Val::str(std::move(out));
}

// Left and Right in one body. The count is clamped to the length, which keeps u.size() - k from
// wrapping: Right of "abcde" with 2 gives k = 2 and copies from index 3, "de".
template <bool FromLeft>
Res<Val> take_end(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  auto n = in.arg_num(a, 1);
  if (!n) return fail(std::move(n.error()));
  const std::u32string u = utf8::decode_lossy(*s);
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(count_of(*n, kMaxCount), u.size()));
  return Val::str(FromLeft ? encode(u, 0, k) : encode(u, u.size() - k));
}

Res<Val> fn_len(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  return Val::num(static_cast<double>(char_count(*s)));
}

// Unicode case mapping with full mappings (one character may become
// several), through ICU's root locale.
template <bool Upper>
Res<Val> change_case(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  if (s->empty()) return Val::str({});
  UErrorCode err = U_ZERO_ERROR;
  std::int32_t n16 = 0;
  // This first call has no buffer and only measures the UTF-16 length. ICU reports that as a
  // buffer overflow, which is expected here. Ill-formed bytes are replaced by U+FFFD.
  u_strFromUTF8WithSub(nullptr, 0, &n16, s->data(), static_cast<std::int32_t>(s->size()), 0xFFFD, nullptr,
                       &err);
  // ICU functions return at once when the code passed in already holds a failure, so the overflow
  // from measuring must be cleared before the real conversion.
  err = U_ZERO_ERROR;
  std::u16string src(static_cast<std::size_t>(n16), u'\0');
  u_strFromUTF8WithSub(src.data(), n16, nullptr, s->data(), static_cast<std::int32_t>(s->size()), 0xFFFD,
                       nullptr, &err);
  if (U_FAILURE(err)) return fail("the text could not be converted");
  // Case mapping can lengthen the text, as when one sharp s becomes "SS". The 16 spare units let
  // usual growth fit on the first attempt.
  std::u16string dst(src.size() + 16, u'\0');
  // Two attempts are enough: if the first overflows, len is the exact size needed, and the second
  // runs with a buffer of that size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    err = U_ZERO_ERROR;
    const std::int32_t len =
        Upper ? u_strToUpper(dst.data(), static_cast<std::int32_t>(dst.size()), src.data(), n16, "", &err)
              : u_strToLower(dst.data(), static_cast<std::int32_t>(dst.size()), src.data(), n16, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      dst.assign(static_cast<std::size_t>(len), u'\0');
      continue;
    }
    if (U_FAILURE(err)) return fail("the text could not be converted");
    // Cuts off the spare units, which would otherwise be converted to UTF-8 as trailing NUL
    // characters.
    dst.resize(static_cast<std::size_t>(len));
    break;
  }
  std::string out;
  std::int32_t n8 = 0;
  err = U_ZERO_ERROR;
  // Measures first and converts second, as above, with the same reset of the error code in
  // between.
  u_strToUTF8(nullptr, 0, &n8, dst.data(), static_cast<std::int32_t>(dst.size()), &err);
  out.resize(static_cast<std::size_t>(n8));
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), n8, nullptr, dst.data(), static_cast<std::int32_t>(dst.size()), &err);
  if (U_FAILURE(err)) return fail("the text could not be converted");
  return Val::str(std::move(out));
}

template <bool Start>
Res<Val> trim_side(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  return Val::str(std::string(Start ? value::trim_start(*s) : value::trim_end(*s)));
}

Res<Val> fn_replace(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  auto find = text(in, a, 1);
  if (!find) return fail(std::move(find.error()));
  auto with = text_if(in, a, 2, "");
  if (!with) return fail(std::move(with.error()));
  // An empty search text leaves the input unchanged. The check must come before the counting loop
  // and replace_all, since neither would advance past an empty match.
  if (find->empty()) return Val::str(std::move(*s));
  // Counts matches by the same non-overlapping rule as replace_all, so the size can be bounded
  // before any result is built.
  std::uint64_t matches = 0;
  for (std::size_t pos = s->find(*find); pos != std::string::npos; pos = s->find(*find, pos + find->size()))
    ++matches;
  // The product and the sum below saturate instead of wrapping. The bound does not subtract the
  // bytes taken out: five matches with a two-byte replacement in a ten-byte text count as 20,
  // whatever the search text's length.
  const std::uint64_t grow = with->empty()                        ? 0
                             : matches > kMaxCount / with->size() ? kMaxCount
                                                                  : matches * with->size();
  const std::uint64_t total = grow > kMaxCount - s->size() ? kMaxCount : s->size() + grow;
  if (total > kStringLimit) return fail("a string is too long");
  replace_all(*s, *find, *with);
  return Val::str(std::move(*s));
}

Res<Val> fn_space(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  // The limit is handed to count_of as its cap, so a huge count is not reported as an error here.
  return Val::str(std::string(static_cast<std::size_t>(count_of(*n, kStringLimit)), ' '));
}

Res<Val> fn_str(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  // Defaults for absent arguments: ten columns and no decimals. The caps of 1000 and 20 below
  // bound the padding and the digits asked of value::fixed.
  std::uint64_t width = 10, precision = 0;
  if (a.size() >= 2) {
    auto w = in.arg_num(a, 1);
    if (!w) return fail(std::move(w.error()));
    width = count_of(*w, 1000);
  }
  if (a.size() >= 3) {
    auto p = in.arg_num(a, 2);
    if (!p) return fail(std::move(p.error()));
    precision = count_of(*p, 20);
  }
  std::string t = value::fixed(*n, static_cast<int>(precision));
  // A number that does not fit is shown as a full row of stars, never cut: 12345 in width 3 gives
  // "***". One that fits is right-aligned, so 7 in width 10 gets nine spaces in front.
  if (t.size() > width) return Val::str(std::string(static_cast<std::size_t>(width), '*'));
  return Val::str(std::string(static_cast<std::size_t>(width) - t.size(), ' ') + t);
}

Res<Val> fn_stuff(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  auto start = in.arg_num(a, 1);
  if (!start) return fail(std::move(start.error()));
  auto count = in.arg_num(a, 2);
  if (!count) return fail(std::move(count.error()));
  auto insert = text_if(in, a, 3, "");
  if (!insert) return fail(std::move(insert.error()));
  const std::u32string u = utf8::decode_lossy(*s);
  // A start of 0 is treated as 1, which also keeps first - 1 from wrapping below.
  const std::uint64_t first = std::max<std::uint64_t>(count_of(*start, kMaxCount), 1);
  const std::uint64_t skip = count_of(*count, kMaxCount);
  const std::uint64_t head = std::min<std::uint64_t>(first - 1, u.size());
  // Compares before adding, since first - 1 + skip could wrap for a huge count. For "ABCDE" with
  // start 2, count 3 and insert "x", head is 1 and tail is 4, giving "AxE". A start past the end
  // makes both equal the length, so the insert is appended.
  const std::uint64_t tail =
      (first - 1) > kMaxCount - skip ? u.size() : std::min<std::uint64_t>(first - 1 + skip, u.size());
  std::string out = encode(u, 0, static_cast<std::size_t>(head));
  out += *insert;
  out += encode(u, static_cast<std::size_t>(tail));
  if (out.size() > kStringLimit) return fail("a string is too long");
  return Val::str(std::move(out));
}

Res<Val> fn_substr(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  auto start = in.arg_num(a, 1);
  if (!start) return fail(std::move(start.error()));
  auto count = in.arg_num(a, 2);
  if (!count) return fail(std::move(count.error()));
  const std::u32string u = utf8::decode_lossy(*s);
  const std::uint64_t first = std::max<std::uint64_t>(count_of(*start, kMaxCount), 1) - 1;
  const std::uint64_t n = count_of(*count, kMaxCount);
  // Must come before the next line, where u.size() - first would wrap for a start past the end.
  if (first >= u.size()) return Val::str({});
  // Compares against what is left rather than adding first, so a huge count cannot wrap. For
  // "ABCDEFG" with start 3 and count 4, first is 2 and end is 6, giving "CDEF".
  const std::uint64_t end = n > u.size() - first ? u.size() : first + n;
  return Val::str(encode(u, static_cast<std::size_t>(first), static_cast<std::size_t>(end)));
}

// A per-run identifier from the step count: distinct whenever the count
// moved, and no clock or random source is read.
Res<Val> fn_uuid(Interp& in, Args) {
  // The multiplier is odd, so multiplying modulo 2^128 is one-to-one and two different step counts
  // cannot give the same identifier. An even multiplier would lose that.
  const unsigned __int128 k =
      (static_cast<unsigned __int128>(0x9E3779B97F4A7C15ULL) << 64) | 0xF39CC0605CEDC835ULL;
  const unsigned __int128 v = static_cast<unsigned __int128>(in.steps()) * k;
  return Val::str(
      fmt::format("{:016x}{:016x}", static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)));
}

Res<Val> fn_wordnum(Interp& in, Args a) {
  auto n = in.arg_num(a, 0);
  if (!n) return fail(std::move(n.error()));
  double form = 0;
  if (a.size() >= 2) {
    auto f = in.arg_num(a, 1);
    if (!f) return fail(std::move(f.error()));
    form = *f;
  }
  // An absent form stays 0 and, like every value other than exactly 2, passes false.
  return Val::str(words::word_num(*n, form == 2));
}

// --- Encode and Decode ----------------------------------------------------------

bool entity_kind(Interp& in, Args a, Res<std::string>& kind) {
  // The kind is handed back through the reference because false has two meanings: percent-coding,
  // or a failed argument. Callers must test kind before they trust the result. Names other than
  // "xml" and "html" select percent-coding.
  kind = text_if(in, a, 1, "url");
  if (!kind) return false;
  const std::string k = quarn_platform::ascii::lower(*kind);
  return k == "xml" || k == "html";
}

Res<Val> fn_encode(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  Res<std::string> kind;
  const bool entities = entity_kind(in, a, kind);
  if (!kind) return fail(std::move(kind.error()));
  std::string out;
  if (entities) {
    out = std::move(*s);
    // The ampersand must go first. Done later, it would escape the ampersands that the other
    // replacements bring in, turning "<" into "&amp;lt;".
    replace_all(out, "&", "&amp;");
    replace_all(out, "<", "&lt;");
    replace_all(out, ">", "&gt;");
    replace_all(out, "\"", "&quot;");
  } else {
    for (char c : *s) {
      // Works on unsigned bytes because char may be signed, and a negative value would not print
      // as two hexadecimal digits. Each byte of a multi-byte character is escaped separately, so
      // U+00E9 becomes "%C3%A9".
      const auto b = static_cast<unsigned char>(c);
      const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                        b == '-' || b == '.' || b == '_' || b == '~';
      if (keep)
        out += c;
      else
        out += fmt::format("%{:02X}", b);
    }
  }
  if (out.size() > kStringLimit) return fail("a string is too long");
  return Val::str(std::move(out));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Res<Val> fn_decode(Interp& in, Args a) {
  auto s = text(in, a, 0);
  if (!s) return fail(std::move(s.error()));
  Res<std::string> kind;
  const bool entities = entity_kind(in, a, kind);
  if (!kind) return fail(std::move(kind.error()));
  if (entities) {
    std::string out = std::move(*s);
    replace_all(out, "&lt;", "<");
    replace_all(out, "&gt;", ">");
    replace_all(out, "&quot;", "\"");
    // The ampersand goes last, mirroring fn_encode: "&amp;lt;" must decode to "&lt;" and not on to
    // "<".
    replace_all(out, "&amp;", "&");
    return Val::str(std::move(out));
  }
  std::string bytes;
  for (std::size_t i = 0; i < s->size(); ++i) {
    // An escape needs two characters after the percent sign. A short or non-hexadecimal one, as in
    // "100%" or "%zz", is copied as it stands, and so is a plus sign.
    if ((*s)[i] == '%' && i + 2 < s->size()) {
      const int hi = hex_digit((*s)[i + 1]), lo = hex_digit((*s)[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += (*s)[i];
  }
  // Escapes can spell any byte sequence, so the bytes are turned into valid UTF-8 only once all
  // are collected. Doing it per byte would break multi-byte characters.
  return Val::str(utf8::lossy(bytes));
}

// --- Format and Parse -------------------------------------------------------------

std::string format_number(double x, std::string_view picture) {
  // Digits after the first point set the decimals (9, Z and z), while only 9 before it forces
  // leading zeros. For 1234.5 and "$z,zz9.99" that is two decimals and at least one integer digit,
  // giving "$1,234.50".
  const std::size_t point = picture.find('.');
  std::uint64_t fraction = 0, integer = 0;
  if (point != std::string_view::npos)
    for (char c : picture.substr(point + 1))
      if (c == '9' || c == 'Z' || c == 'z') ++fraction;
  for (char c : picture.substr(0, point))
    if (c == '9') ++integer;
  const std::uint64_t f = std::min<std::uint64_t>(fraction, 20), i = std::min<std::uint64_t>(integer, 20);
  // The magnitude is formatted alone so that a minus sign cannot count towards the padding or the
  // comma positions.
  std::string t = value::fixed(std::fabs(x), static_cast<int>(f));
  // The point takes one place when there are decimals: "999.99" gives 2 + 1 + 3 = 6, so 5 becomes
  // "005.00".
  const std::size_t width = static_cast<std::size_t>((f > 0 ? f + 1 : 0) + i);
  if (t.size() < width) t.insert(0, width - t.size(), '0');
  if (picture.find(',') != std::string_view::npos) {
    // With no point, find gives npos and the minimum makes the whole text the integer part.
    const std::size_t int_end = std::min(t.find('.'), t.size());
    std::string grouped;
    for (std::size_t k = 0; k < int_end; ++k) {
      const std::size_t from_end = int_end - k;
      if (k > 0 && from_end % 3 == 0) grouped += ',';
      grouped += t[k];
    }
    t = grouped + t.substr(int_end);
  }
  if (picture.find('$') != std::string_view::npos) t.insert(0, "$");
  // The sign goes on last, ahead of any dollar sign. It is left out when rounding has removed
  // every non-zero digit, so -0.001 with two decimals shows "0.00".
  if (x < 0 && t.find_first_of("123456789") != std::string::npos) t.insert(0, "-");
  return t;
}

Res<Val> fn_format(Interp& in, Args a) {
  auto picture = text(in, a, 0);
  if (!picture) return fail(std::move(picture.error()));
  auto v = in.arg(a, 1);
  if (!v) return v;
  const std::string upper = value::ascii_upper(*picture);
  // A picture with neither YY nor DD is a number picture, so one made of month letters alone is
  // too. The upper-case copy is for this test; the original goes on because format_date tells "E"
  // from "e".
  if (upper.find("YY") == std::string::npos && upper.find("DD") == std::string::npos)
    return Val::str(format_number(in.to_num(*v), *picture));
  const std::string t = in.to_str(*v);
  std::optional<dates::Civil> date;
  if (value::is_numeric_text(t)) {
    const double n = *value::parse_num(t);
    // Numeric text is a day number, with any fraction dropped: "1" is 1900-01-01. The bound keeps
    // the cast in range, and larger numbers fall through to the date parser.
    if (std::fabs(n) < 100'000'000) date = dates::civil_from_days(static_cast<std::int64_t>(n));
  }
  if (!date) date = dates::parse_date(t, "YYYY-MM-DD");
  // Text that is neither a usable day number nor a YYYY-MM-DD date comes back unchanged.
  if (!date) return Val::str(t);
  return Val::str(dates::format_date(*date, *picture));
}

Res<Val> fn_parse(Interp& in, Args a) {
  auto picture = text(in, a, 0);
  if (!picture) return fail(std::move(picture.error()));
  auto s = text(in, a, 1);
  if (!s) return fail(std::move(s.error()));
  if (value::ascii_upper(*picture).find("YY") != std::string::npos) {
    const auto date = dates::parse_date(*s, *picture);
    if (!date) return Val();
    return Val::str(dates::format_date(*date, "YYYY-MM-DD"));
  }
  // Everything but digits, points and minus signs is dropped before reading, so "$1,234.50" is
  // read as "1234.50". Beyond choosing this branch, the picture has no effect on a number.
  std::string kept;
  for (char c : *s)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') kept += c;
  const auto n = value::parse_num(kept);
  if (!n) return Val();
  return Val::num(*n);
}

constexpr Entry kEntries[] = {
    {"at", fn_at},
    {"concat", fn_concat},
    {"decode", fn_decode},
    {"encode", fn_encode},
    {"format", fn_format},
    {"left", take_end<true>},
    {"len", fn_len},
    {"lower", change_case<false>},
    {"ltrim", trim_side<true>},
    {"parse", fn_parse},
    {"replace", fn_replace},
    {"right", take_end<false>},
    {"rtrim", trim_side<false>},
    {"space", fn_space},
    {"str", fn_str},
    {"stuff", fn_stuff},
    {"substr", fn_substr},
    {"upper", change_case<true>},
    {"uuid", fn_uuid},
    {"wordnum", fn_wordnum},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const Entry> text_functions() {
  return kEntries;
}

}  // namespace quarn_js::formcalc::builtins
