// Objects written in PDF syntax, PDF dates and the modification-date stamp.

#include "quarn_cos/serialize.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"

namespace quarn_cos::writer {

using object::Dict;
using object::Object;

namespace {

void put(Buffer& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// Uppercase digits shared by hex strings and the # escapes of names.
const char kHex[] = "0123456789ABCDEF";

// Picks hex or literal form by how much of the string would need escapes. Tab, LF and CR do not
// count as unprintable, so multi-line text stays literal.
void write_string(const object::PdfString& s, Buffer& out) {
  std::size_t unprintable = 0;
  for (unsigned char c : s.bytes)
    if ((c < 0x20 || c > 0x7E) && c != 9 && c != 10 && c != 13) ++unprintable;
  std::size_t len = s.bytes.empty() ? 1 : s.bytes.size();
  // Hex is chosen when more than a quarter of the bytes are unprintable. The UTF-16 text FE FF 00
  // 41 has three of four, 12 > 4, and becomes <FEFF0041>; one of four gives 4 > 4, false, and
  // stays literal.
  if (s.hex || unprintable * 4 > len) {
    out.push_back('<');
    for (unsigned char c : s.bytes) {
      out.push_back(static_cast<std::uint8_t>(kHex[c >> 4]));
      out.push_back(static_cast<std::uint8_t>(kHex[c & 15]));
    }
    out.push_back('>');
    return;
  }
  out.push_back('(');
  for (unsigned char c : s.bytes) {
    switch (c) {
      case 0x08: put(out, "\\b"); break;
      case 0x09: put(out, "\\t"); break;
      case 0x0A: put(out, "\\n"); break;
      case 0x0C: put(out, "\\f"); break;
      // A raw CR inside a literal string is read back as LF, so it has to be escaped to survive.
      case 0x0D: put(out, "\\r"); break;
      // Parentheses are escaped even when balanced, so no nesting count is needed to find the end
      // of the string.
      case '(': case ')': case '\\':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        if (c < 0x20 || c > 0x7E) {
          out.push_back('\\');
          // Three octal digits are written each time, so a digit that follows cannot be taken into
          // the escape: 0xE9 becomes \351.
          out.push_back(static_cast<std::uint8_t>('0' + (c >> 6)));
          out.push_back(static_cast<std::uint8_t>('0' + ((c >> 3) & 7)));
          out.push_back(static_cast<std::uint8_t>('0' + (c & 7)));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back(')');
}

void write_int(std::int64_t v, Buffer& out) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.insert(out.end(), buf, r.ptr);
}

// One walk writes both plain objects and renumbered ones: with a map, each
// reference is written as its new number (generation 0), or as null when
// the map lacks it, which is what renumber() would have made of it.
void emit(const Object& obj, const RenumberMap* map, Buffer& out);

void emit_dict(const Dict& dict, const RenumberMap* map, Buffer& out) {
  put(out, "<<");
  for (const auto& [k, v] : dict) {
    write_name(k, out);
    out.push_back(' ');
    emit(v, map, out);
  }
  put(out, ">>");
}

// The dictionary with /Length holding the true length, in its place when
// the dictionary has one and last otherwise, written without copying the
// dictionary.
void emit_stream(const object::Stream& s, const RenumberMap* map, Buffer& out) {
  auto data = s.data.span();
  const auto length = static_cast<std::int64_t>(data.size());
  bool had_length = false;
  put(out, "<<");
  for (const auto& [k, v] : s.dict) {
    write_name(k, out);
    out.push_back(' ');
    // The stored value is not looked at, so a /Length that was a reference comes out as a plain
    // number, with or without a map.
    if (k == "Length") {
      had_length = true;
      write_int(length, out);
    } else {
      emit(v, map, out);
    }
  }
  if (!had_length) {
    write_name("Length", out);
    out.push_back(' ');
    write_int(length, out);
  }
  put(out, ">>");
  put(out, "\nstream\n");
  out.insert(out.end(), data.begin(), data.end());
  // The newline before endstream is not part of the data and is not counted in /Length.
  put(out, "\nendstream");
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Moves day zero to 0000-03-01. With years starting in March the leap day falls last and does
  // not shift the other months.
  z += 719468;
  // Rounds down to a 400-year era of 146097 days, also before the epoch: z = -1 gives era -1, not
  // 0.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March = 0. For 1970-01-01 the day of the year is 306, so mp is 10, d is 1
  // and m is 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so the calendar year is one more:
  // 1969 becomes 1970 in that example.
  y += m <= 2;
}

}  // namespace

void write_real(double v, Buffer& out) {
  // PDF has no notation for infinity or NaN.
  if (!std::isfinite(v)) {
    out.push_back('0');
    return;
  }
  // Whole values in this range lose their point, so 3.0 is written as 3 and reads back as an
  // integer; -0.0 becomes 0.
  if (std::trunc(v) == v && std::fabs(v) <= 2147483647.0) {
    write_int(static_cast<std::int64_t>(v), out);
    return;
  }
  char buf[512];
  // Fixed notation, since PDF numbers cannot carry an exponent. The buffer covers the longest
  // cases, a little over 300 characters for the largest and smallest doubles.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string_view s(buf, r.ptr - buf);
  put(out, s);
  // A whole value past the integer range keeps a trailing point, as in 3000000000., so that it
  // still reads as a real.
  if (s.find('.') == std::string_view::npos) out.push_back('.');
}

void write_name(std::string_view name, Buffer& out) {
  out.push_back('/');
  for (unsigned char c : name) {
    // Whitespace, control and non-ASCII bytes are escaped, and below also the delimiters and #
    // itself: "A B" becomes /A#20B.
    bool escape = c <= 0x20 || c >= 0x7F;
    switch (c) {
      case '#': case '%': case '(': case ')': case '/': case '<': case '>':
      case '[': case ']': case '{': case '}':
        escape = true;
    }
    if (escape) {
      out.push_back('#');
      out.push_back(static_cast<std::uint8_t>(kHex[c >> 4]));
      out.push_back(static_cast<std::uint8_t>(kHex[c & 15]));
    } else {
      out.push_back(c);
    }
  }
}

void write_dict(const Dict& dict, Buffer& out) { emit_dict(dict, nullptr, out); }

namespace {

void emit(const Object& obj, const RenumberMap* map, Buffer& out) {
  switch (obj.kind()) {
    case Object::Kind::Null: put(out, "null"); break;
    case Object::Kind::Boolean: put(out, *obj.as_bool() ? "true" : "false"); break;
    case Object::Kind::Integer: write_int(std::get<std::int64_t>(obj.value()), out); break;
    case Object::Kind::Real: write_real(std::get<double>(obj.value()), out); break;
    case Object::Kind::String: write_string(*obj.as_string(), out); break;
    case Object::Kind::Name: write_name(*obj.as_name(), out); break;
    case Object::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : *obj.as_array()) {
        // Without the space, neighbours such as 1 and 2 would read as 12.
        if (!first) out.push_back(' ');
        first = false;
        emit(e, map, out);
      }
      out.push_back(']');
      break;
    }
    case Object::Kind::Dictionary: emit_dict(*obj.as_dict(), map, out); break;
    case Object::Kind::Stream: emit_stream(*obj.as_stream(), map, out); break;
    case Object::Kind::Reference: {
      auto r = *obj.as_ref();
      if (map) {
        auto it = map->find(r);
        if (it == map->end()) {
          put(out, "null");
          break;
        }
        r = object::ObjRef{it->second, 0};
      }
      write_int(r.num, out);
      out.push_back(' ');
      write_int(r.generation, out);
      put(out, " R");
      break;
    }
  }
}

// write_full records the buffer's size as the object's offset just before this runs, so the object
// number must be the first thing appended.
void frame(std::uint32_t num, std::uint16_t generation, const Object& obj, const RenumberMap* map, Buffer& out) {
  write_int(num, out);
  out.push_back(' ');
  write_int(generation, out);
  put(out, " obj\n");
  emit(obj, map, out);
  put(out, "\nendobj\n");
}

}  // namespace

void serialize(const Object& obj, Buffer& out) { emit(obj, nullptr, out); }

// Writes the bare value without obj and endobj, the form write_full packs into object streams.
void serialize_renumbered(const Object& obj, const RenumberMap& map, Buffer& out) { emit(obj, &map, out); }

void write_indirect(std::uint32_t num, std::uint16_t generation, const Object& obj, Buffer& out) {
  frame(num, generation, obj, nullptr, out);
}

void write_indirect_renumbered(std::uint32_t num, const Object& obj, const RenumberMap& map, Buffer& out) {
  frame(num, 0, obj, &map, out);
}

std::string pdf_date(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t secs = seconds % 86400;
  // Division truncates toward zero, so times before 1970 borrow a day: -1 becomes day -1 and
  // second 86399, giving D:19691231235959Z.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  // Only the date falls back to 1970-01-01; the time of day is kept.
  if (y < -262144 || y > 262143) {
    y = 1970;
    m = 1;
    d = 1;
  }
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", y, m, d, secs / 3600, (secs / 60) % 60, secs % 60);
}

// write_full calls this before it works out the save order, so that an information dictionary
// added here is reached and numbered.
void stamp_mod_date(document::Document& doc, const std::optional<std::string>& mod_date) {
  if (!mod_date) return;
  Object date = Object::string(*mod_date);
  const Object* info = doc.trailer.get("Info");
  if (info) {
    if (auto r = info->as_ref()) {
      auto got = doc.try_get_reference(r->num, r->generation);
      // When the referenced object cannot be read, or below is no dictionary, the document stays
      // unstamped and no replacement is made.
      if (!got) return;
      Object copy = **got;
      Dict* d = copy.dict_or_stream_dict_mut();
      if (!d) return;
      d->set("ModDate", std::move(date));
      // Stored as an edit of an existing object would be; a reference that
      // no longer matches is left alone.
      (void)doc.set_existing(r->num, r->generation, std::move(copy));
      return;
    }
  }
  // A direct information dictionary keeps its entries; it moves into a new
  // object of its own.
  Dict fresh;
  // Copied before the trailer entry is replaced, since info points into the trailer. An /Info that
  // is neither reference nor dictionary gives way to one holding only /ModDate.
  if (info && info->as_dict()) fresh = *info->as_dict();
  fresh.set("ModDate", std::move(date));
  auto ref = doc.add(Object(std::move(fresh)));
  doc.trailer.set("Info", ref);
}

}  // namespace quarn_cos::writer
