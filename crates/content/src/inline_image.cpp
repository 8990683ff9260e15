/*
 * Settles where an inline image in page content ends and collects its dictionary and data.
 * inline_image reads keys and values up to ID, then tries one source for the extent after another:
 * the installed reader, the length the dictionary implies, the length it declares, and last a
 * search for EI. A step that is in doubt answers none, which passes the question to the next. The
 * result says which source settled it, so callers can judge how far to rely on what follows the
 * image. Offsets are absolute in the content span, and the one piece of shared state is the reader
 * pointer.
 */
#include "quarn_content/inline_image.hpp"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "quarn_cos/parser.hpp"
#include "syntax.hpp"

namespace quarn_content {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using detail::is_delim;
using detail::is_white;

namespace {

// Shared by the whole process and atomic, so it can be set while other threads read content. Null
// means no reader is installed and this module's own rules decide.
std::atomic<ContentReader> g_reader{nullptr};

// `after` must not exceed the size. The end of the content counts as an ending and is tested
// first, so b[after] is not read there.
bool well_ended(std::span<const std::uint8_t> b, std::uint64_t after) {
  return after == b.size() || is_white(b[after]) || is_delim(b[after]);
}

bool is_ei(std::span<const std::uint8_t> b, std::uint64_t at) {
  return at + 2 <= b.size() && b[at] == 'E' && b[at + 1] == 'I';
}

// The value under the full key, else under its abbreviation.
const Object* lookup(const Dict& d, std::string_view full, std::string_view abbr) {
  // The full key wins when both are present. computed_length turns away pairs that disagree before
  // it relies on this.
  if (const Object* v = d.get(full)) return v;
  return d.get(abbr);
}
// The value found lives in the dictionary.
const Object* lookup(const Dict&& d, std::string_view full, std::string_view abbr) = delete;

// An integer, or a finite integral real (saturating).
std::optional<std::int64_t> whole(const Object& o) {
  if (auto i = o.kind() == Object::Kind::Integer ? o.as_int() : std::nullopt) return i;
  if (o.kind() != Object::Kind::Real) return std::nullopt;
  double v = *o.as_f64();
  if (!std::isfinite(v) || std::trunc(v) != v) return std::nullopt;
  // The constant is 2^63, the first double past the signed range. Casting such a value would be
  // undefined, so 1e30 becomes the largest integer instead.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// From `data_end`, skips white space; the next bytes must be a well-ended EI.
// Returns the offset after it and whether white space was skipped.
std::optional<std::pair<std::uint64_t, bool>> ei_after(std::span<const std::uint8_t> b, std::uint64_t data_end) {
  // For "\nEI Q" with data_end 0 this gives offset 3 and true. With no white space to skip the
  // flag is false, which computed_length looks at.
  std::uint64_t p = data_end;
  while (p < b.size() && is_white(b[p])) ++p;
  if (!is_ei(b, p) || !well_ended(b, p + 2)) return std::nullopt;
  return std::pair{p + 2, p != data_end};
}

// `data_end` is just past the data and `end` just past EI. Equal values mean that no EI was found,
// since EI itself takes two bytes.
struct Extent {
  std::uint64_t data_end, end;
};

// Works the length out from the image's size and sample format. Width 10, height 2, RGB at 8 bits
// gives rows of 240 bits or 30 bytes, so 60 bytes of data. An EI must follow at that place, or the
// answer is none.
std::optional<Extent> computed_length(std::span<const std::uint8_t> b, const Dict& dict, std::uint64_t d) {
  // Either key naming a filter makes the data's length unknowable here.
  for (std::string_view key : {"Filter", "F"}) {
    if (const Object* f = dict.get(key)) {
      bool none = f->is_null() || (f->as_array() && f->as_array()->empty());
      if (!none) return std::nullopt;
    }
  }
  static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
      {"Width", "W"}, {"Height", "H"}, {"ColorSpace", "CS"}, {"BitsPerComponent", "BPC"}, {"ImageMask", "IM"}};
  for (auto [full, abbr] : pairs) {
    const Object* x = dict.get(full);
    const Object* y = dict.get(abbr);
    // A full key and its abbreviation with different values leave no way to tell which one
    // describes the data.
    if (x && y && !(*x == *y)) return std::nullopt;
  }
  const Object* wo = lookup(dict, "Width", "W");
  const Object* ho = lookup(dict, "Height", "H");
  if (!wo || !ho) return std::nullopt;
  auto w = whole(*wo), h = whole(*ho);
  // Values below 1 must go here, because both numbers are cast to unsigned further down.
  if (!w || !h || *w < 1 || *h < 1) return std::nullopt;

  bool mask = false;
  if (const Object* m = lookup(dict, "ImageMask", "IM"); m && !m->is_null()) {
    auto v = m->as_bool();
    if (!v) return std::nullopt;
    mask = *v;
  }
  std::optional<std::int64_t> bpc;
  if (const Object* o = lookup(dict, "BitsPerComponent", "BPC"); o && !o->is_null()) {
    bpc = whole(*o);
    if (!bpc) return std::nullopt;
  }
  std::uint64_t comps = 1, bits = 1;
  if (mask) {
    // A mask has one component of one bit, which comps and bits already hold. A stated depth other
    // than 1 contradicts that.
    if (bpc && *bpc != 1) return std::nullopt;
  } else {
    const Object* cs = lookup(dict, "ColorSpace", "CS");
    if (!cs) return std::nullopt;
    // The most bits a component may have: 16 for the device spaces, 8 for an indexed one. Any
    // other name may stand for a resource, which can't be looked up here, so it ends in none.
    std::int64_t allowance = 16;
    if (auto n = cs->as_name()) {
      if (*n == "G" || *n == "DeviceGray") comps = 1;
      else if (*n == "RGB" || *n == "DeviceRGB") comps = 3;
      else if (*n == "CMYK" || *n == "DeviceCMYK") comps = 4;
      else return std::nullopt;
    } else if (const auto* a = cs->as_array(); a && a->size() == 4 && (*a)[0].as_name() &&
                                               (*(*a)[0].as_name() == "I" || *(*a)[0].as_name() == "Indexed")) {
      comps = 1;
      allowance = 8;
    } else {
      return std::nullopt;
    }
    if (!bpc) return std::nullopt;
    if (*bpc != 1 && *bpc != 2 && *bpc != 4 && *bpc != 8 && *bpc != 16) return std::nullopt;
    if (*bpc > allowance) return std::nullopt;
    bits = static_cast<std::uint64_t>(*bpc);
  }
  auto row_bits = checked_mul(static_cast<std::uint64_t>(*w), comps);
  if (!row_bits) return std::nullopt;
  row_bits = checked_mul(*row_bits, bits);
  if (!row_bits) return std::nullopt;
  // Each row fills whole bytes: a mask 10 wide takes 2 bytes a row. Adding the remainder test
  // rather than 7 before dividing can't overflow.
  std::uint64_t row_bytes = *row_bits / 8 + (*row_bits % 8 != 0);
  auto length = checked_mul(row_bytes, static_cast<std::uint64_t>(*h));
  if (!length) return std::nullopt;
  std::uint64_t data_end;
  if (__builtin_add_overflow(d, *length, &data_end) || data_end >= b.size()) return std::nullopt;
  auto ei = ei_after(b, data_end);
  if (!ei) return std::nullopt;
  // With EI directly after the computed end and white space as the last data byte, that byte may
  // be the separator rather than data, so the length is not relied on. Width and height are at
  // least 1, so there is a last byte.
  if (!ei->second && is_white(b[data_end - 1])) return std::nullopt;
  return Extent{data_end, ei->first};
}

// Takes the dictionary's word for the length, L before Length, but only when an EI follows at that
// place. Zero is accepted; a negative, fractional or overflowing length is not.
std::optional<Extent> declared_length(std::span<const std::uint8_t> b, const Dict& dict, std::uint64_t d) {
  const Object* o = dict.get("L");
  if (!o) o = dict.get("Length");
  if (!o) return std::nullopt;
  auto len = whole(*o);
  if (!len || *len < 0) return std::nullopt;
  std::uint64_t data_end;
  if (__builtin_add_overflow(d, static_cast<std::uint64_t>(*len), &data_end) || data_end >= b.size())
    return std::nullopt;
  auto ei = ei_after(b, data_end);
  if (!ei) return std::nullopt;
  return Extent{data_end, ei->first};
}

// Whether a whole BI keyword stands at `i`; the end of the gap counts as its ending.
bool bi_at(std::span<const std::uint8_t> gap, std::size_t i) {
  if (i + 2 > gap.size() || gap[i] != 'B' || gap[i + 1] != 'I') return false;
  return i + 2 == gap.size() || is_white(gap[i + 2]) || is_delim(gap[i + 2]);
}

// The end-of-data marker of the image's first filter, when that is an
// ASCII one; empty otherwise.
std::string_view ascii_marker(const Dict& dict) {
  // Only the first filter matters, since its encoding is the one the content bytes are in: [/A85
  // /Fl] gives "~>", [/Fl /A85] gives nothing.
  const Object* f = lookup(dict, "Filter", "F");
  if (!f) return {};
  std::optional<std::string_view> name = f->as_name();
  if (!name) {
    if (const auto* a = f->as_array(); a && !a->empty()) name = (*a)[0].as_name();
  }
  if (!name) return {};
  if (*name == "AHx" || *name == "ASCIIHexDecode") return ">";
  if (*name == "A85" || *name == "ASCII85Decode") return "~>";
  return {};
}

// Whether the data found ends with the ASCII filter's end marker (white
// space after it aside) and holds it nowhere before: neither filter can
// write its marker inside its data, so the data ends there and only the EI
// follows, whatever the search went past.
bool ends_at_marker(std::span<const std::uint8_t> b, std::uint64_t from, std::uint64_t to, std::string_view marker) {
  if (marker.empty() || to <= from) return false;
  std::string_view data(reinterpret_cast<const char*>(b.data()) + from, to - from);
  while (!data.empty() && is_white(static_cast<std::uint8_t>(data.back()))) data.remove_suffix(1);
  // The first marker found must also be the last thing in the data: "ab>" passes, "a>b>" does not.
  return data.size() >= marker.size() && data.find(marker) == data.size() - marker.size();
}

// Binary data can hold a chance EI, so each candidate is judged by the bytes between it and the
// next one. If they look like page content the candidate stands; if not, the search moves on. The
// last candidate stands unjudged.
Extent searched(std::span<const std::uint8_t> b, std::string_view marker, std::uint64_t d) {
  auto cand = end_of_image(b, d, marker);
  if (!cand) return Extent{b.size(), b.size()};
  for (;;) {
    auto next = end_of_image(b, cand->second, marker);
    if (!next) break;
    auto gap = b.subspan(cand->second, next->first > cand->second ? next->first - cand->second : 0);
    // An empty gap, or one that starts with another inline image, is content. So is one wholly
    // below 0x80; failing that, a BI after white space anywhere in it will do.
    bool accept = gap.empty() || bi_at(gap, 0);
    if (!accept) {
      accept = true;
      for (auto c : gap)
        if (c >= 0x80) { accept = false; break; }
    }
    for (std::size_t i = 0; !accept && i + 1 < gap.size(); ++i)
      if (is_white(gap[i]) && bi_at(gap, i + 1)) accept = true;
    if (accept) break;
    cand = next;
  }
  return Extent{cand->first, cand->second};
}

InlineImage take(std::span<const std::uint8_t> b, Dict dict, std::uint64_t from, std::uint64_t to) {
  InlineImage img{std::move(dict), {}};
  // The bytes are copied, so the image does not depend on the content span. An empty or reversed
  // range gives empty data.
  if (to > from) img.data.assign(reinterpret_cast<const char*>(b.data()) + from, to - from);
  return img;
}

}  // namespace

void set_content_reader(ContentReader reader) { g_reader.store(reader); }

// Finds the first EI at or after `s` that stands as a keyword, and returns the data's end and the
// offset past EI. In "ab\nEI" from 0 that is 2 and 5: one white byte before EI is left out of the
// data. At `s` itself no white space is needed.
std::optional<std::pair<std::uint64_t, std::uint64_t>> end_of_image(std::span<const std::uint8_t> b,
                                                                    std::uint64_t s, std::string_view m) {
  if (s + 2 > b.size()) return std::nullopt;
  if (is_ei(b, s) && well_ended(b, s + 2)) return std::pair{s, s + 2};
  for (std::uint64_t i = s + 1; i + 2 <= b.size(); ++i) {
    // The count stops one byte short of the end, so b[i + 1] exists for any hit.
    const void* hit = std::memchr(b.data() + i, 'E', b.size() - 1 - i);
    if (!hit) break;
    i = static_cast<const std::uint8_t*>(hit) - b.data();
    if (b[i + 1] != 'I') continue;
    bool before_white = is_white(b[i - 1]);
    // The filter's end marker directly before EI does in place of white space, as in "~>EI". The
    // range test keeps the comparison from reaching back before `s`.
    bool marked = !m.empty() && i >= s + m.size() &&
                  std::memcmp(b.data() + i - m.size(), m.data(), m.size()) == 0;
    if ((before_white || marked) && well_ended(b, i + 2))
      return std::pair{before_white ? i - 1 : i, i + 2};
  }
  return std::nullopt;
}

InlineImageRead inline_image(std::span<const std::uint8_t> b, std::uint64_t bi, std::uint64_t after_bi) {
  const std::uint64_t len = b.size();
  quarn_cos::parser::Lexer lx(b, static_cast<std::size_t>(std::min(after_bi, len)));
  Dict dict;
  bool malformed = false;
  std::uint64_t bad_at = 0;
  for (;;) {
    if (lx.eat_keyword("ID")) break;
    lx.skip_white();
    std::uint64_t key_at = lx.position;
    bool at_end = lx.at_end();
    lx.count = 0;
    auto key = lx.object_depth(0);
    if (key && key->as_name()) {
      lx.count = 0;
      auto value = lx.object_depth(0);
      if (value) {
        dict.set(std::string(*key->as_name()), std::move(*value));
        continue;
      }
    }
    // A dictionary cut off by the end of the content before a key is an
    // image without data; a key or value left unreadable is a malformed one.
    if (at_end) return {InlineImage{std::move(dict), {}}, len, 0, ImageExtent::ContentEnd};
    malformed = true;
    bad_at = key_at;
    break;
  }

  // Method A: a full interpreter's reading of the instruction, when one is installed.
  if (ContentReader reader = g_reader.load(); reader && bi <= len) {
    if (auto ans = reader(b.subspan(bi)); ans && ans->is_inline_image) {
      // The reader was given the content from BI on, so its offsets count from there. An answer
      // out of range or without EI at its end is dropped and the rules below decide.
      std::uint64_t ds = bi + ans->data_start, de = bi + ans->data_end;
      std::uint64_t p = bi + ans->consumed;
      if (ans->data_start <= ans->data_end && de <= len && p <= len) {
        while (p > de && is_white(b[p - 1])) --p;
        if (p >= de + 2 && b[p - 2] == 'E' && b[p - 1] == 'I') {
          if (malformed) return {std::nullopt, p, 0, ImageExtent::Reader};
          // With EI directly at the data's end, a white byte before it is the separator and not
          // data.
          if (de > ds && is_ei(b, de) && is_white(b[de - 1])) --de;
          return {take(b, std::move(dict), ds, de), p, 0, ImageExtent::Reader};
        }
      }
    }
  }
  // An unreadable dictionary gives no image, but reading can go on past the next EI. The search
  // starts at the entry that failed, not at BI.
  if (malformed) {
    auto r = end_of_image(b, bad_at, "");
    return {std::nullopt, r ? r->second : len, 1, ImageExtent::Searched};
  }
  // One byte after ID separates it from the data. The minimum covers an ID that ends the content.
  std::uint64_t d = std::min<std::uint64_t>(lx.position + 1, len);
  ImageExtent how = ImageExtent::Computed;
  std::optional<Extent> ext = computed_length(b, dict, d);
  if (!ext) {
    how = ImageExtent::Declared;
    ext = declared_length(b, dict, d);
  }
  if (!ext) {
    const std::string_view marker = ascii_marker(dict);
    ext = searched(b, marker, d);
    // Without any EI the data runs to the end of the content: not settled.
    const bool ended = ext->end > ext->data_end;
    how = ended && ends_at_marker(b, d, ext->data_end, marker) ? ImageExtent::EndMarker : ImageExtent::Searched;
  }
  return {take(b, std::move(dict), d, ext->data_end), ext->end, 1, how};
}

}  // namespace quarn_content
