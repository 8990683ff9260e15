// The OCR project file, written and read by hand: the bytes are fixed (two
// spaces a level, one member or element a line, shortest round-trip
// numbers with ".0" on whole floats, null for a float that is not finite,
// no final newline), so that saving the same work twice gives the same
// file. The reader takes each record as an object or as an array of its
// values, skips unknown keys, refuses a key given twice, and says where a
// fault is.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <span>

#include <nlohmann/json.hpp>

#include "quarn_desktop/workflows/ocr_editor.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::workflows::ocr_editor {

namespace numbers = quarn_platform::numbers;

namespace {

// ---- Writing ----

std::string number(double v) {
  // JSON has no token for infinity or NaN, so printing one would make the whole file unreadable.
  if (!std::isfinite(v)) return "null";
  std::string s = numbers::format_shortest(v);
  // A shortest form of 3 becomes 3.0, while 0.5 stays as it is. The search covers the exponent
  // letters too, because adding ".0" to 1e+20 would give 1e+20.0, which is not a number.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// A float needs its own overload: widened to double, 0.1f would print as 0.10000000149011612
// instead of 0.1. numbers_of picks the overload by its array's element type.
std::string number(float v) {
  if (!std::isfinite(v)) return "null";
  std::string s = numbers::format_shortest(v);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// The JSON library writes strings as this file wants them: the two-letter
// escapes, \u00XX for the other controls, everything else as it is. The
// text is made valid UTF-8 first so that a bad byte becomes U+FFFD as the
// rest of the program reads it.
std::string json_string(std::string_view raw) {
  // The result carries its own quotes. The -1 keeps the output compact, and the false leaves
  // characters outside ASCII unescaped, so an accented letter stays as its UTF-8 bytes.
  return nlohmann::json(quarn_platform::utf8::lossy(raw))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string boolean(bool v) {
  return v ? "true" : "false";
}

// A value laid out at `depth`: members of an object, elements of an array.
struct Writer {
  // Grows in document order as the Items run. Items made by text and numbers_of hold a pointer to
  // this Writer, so it must neither move nor be destroyed before the last of them has run.
  std::string out;

  void indent(int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

  // Each item writes its value after the indentation and key.
  using Item = std::function<void(int depth)>;
  // Called with the output already at the place where the value starts, so the opening brace isn't
  // indented. Members go one level deeper and the closing brace returns to `depth`: at depth 1 the
  // members have four spaces and the brace two.
  void object(int depth, const std::vector<std::pair<std::string_view, Item>>& members) {
    if (members.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
      indent(depth + 1);
      out += json_string(members[i].first) + ": ";
      members[i].second(depth + 1);
      // The comma depends on the position, since JSON allows none after the last member; the line
      // break is written either way so that the closing brace gets its own line.
      out += i + 1 < members.size() ? ",\n" : "\n";
    }
    indent(depth);
    out += "}";
  }
  void array(int depth, const std::vector<Item>& items) {
    if (items.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
      indent(depth + 1);
      items[i](depth + 1);
      out += i + 1 < items.size() ? ",\n" : "\n";
    }
    indent(depth);
    out += "]";
  }
  // Appends `s` unchanged, so it must already be JSON: the result of number, boolean, json_string
  // or std::to_string. Raw text passed here would lack its quotes and escapes.
  Item text(std::string s) {
    return [this, s = std::move(s)](int) { out += s; };
  }
  template <typename T, std::size_t N>
  Item numbers_of(const std::array<T, N>& values) {
    // The array is captured by value, so the Item stays usable after the caller's array is gone.
    // The element Items are built when this one runs, because the depth is known only then.
    return [this, values](int depth) {
      std::vector<Item> items;
      for (T v : values) items.push_back(text(number(v)));
      array(depth, items);
    };
  }
};

// ---- Reading ----

// An object's member: a plain aggregate rather than std::pair, whose
// constructors ask about Value while Value is still being defined.
struct Member;
// `kind` decides which of the other fields mean something. A number keeps its token instead of a
// double, so that a large integer such as 9007199254740993 reaches as_unsigned without rounding.
struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a number's token, a string's value
  std::vector<Value> items;
  std::vector<Member> members;
  std::size_t line = 1, column = 1;          // where the value begins
  std::size_t end_line = 1, end_column = 1;  // where it ends
};
struct Member {
  std::string first;
  Value second;
};

// Starts with a space so that it can be put straight after a message.
std::string at(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Nesting deeper than any project needs is refused, so that a hostile file
// can't exhaust the stack.
constexpr int kMaxDepth = 64;

// A recursive descent over a borrowed text: the characters must outlive the parser, but the Values
// it returns own copies of their strings. The first fault ends the parse and is passed up through
// the nested calls as it is.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::expected<Value, std::string> document() {
    skip();
    auto v = value(0);
    if (!v) return v;
    skip();
    if (pos_ < s_.size()) return fail("trailing characters");
    return v;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0, line_ = 1, column_ = 1;

  // Reports where the parser stands now, which may be past the start of the faulty token: for 01
  // it is the place after both digits.
  std::unexpected<std::string> fail(std::string_view what) const {
    return std::unexpected(std::string(what) + at(line_, column_));
  }
  // Needs pos_ to be inside the text. Every move goes through here, so that line and column stay
  // in step with the position. Columns count bytes, so a two-byte character takes two of them.
  void advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }
  void skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      advance();
  }
  // Moves past the whole word or not at all, so the caller can try one word after another. It
  // doesn't look at what follows: for truex it takes true, and the caller then stumbles on the x.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    for (std::size_t i = 0; i < word.size(); ++i) advance();
    return true;
  }

  // Expects leading whitespace to be gone already. The top value has depth 0 and the test is for
  // greater than, so 65 nested levels are accepted and the next is refused.
  std::expected<Value, std::string> value(int depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    if (pos_ >= s_.size()) return fail("EOF while parsing a value");
    Value v;
    v.line = line_, v.column = column_;
    const char c = s_[pos_];
    if (c == '{') {
      v.kind = Value::Kind::Object;
      advance();
      skip();
      // The empty object is settled before the loop. Inside the loop a key is required after the
      // brace or a comma, which is how {"a":1,} is refused.
      if (pos_ < s_.size() && s_[pos_] == '}') {
        v.end_line = line_, v.end_column = column_;
        advance();
        return v;
      }
      for (;;) {
        skip();
        if (pos_ >= s_.size()) return fail("EOF while parsing an object");
        if (s_[pos_] != '"') return fail("key must be a string");
        auto key = string();
        if (!key) return std::unexpected(key.error());
        skip();
        if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected `:`");
        advance();
        skip();
        auto member = value(depth + 1);
        if (!member) return member;
        // Members are kept in file order, repeated keys included; a repeat is judged later in
        // fields, where the known keys of the record are at hand.
        v.members.push_back({std::move(*key), std::move(*member)});
        skip();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          advance();
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == '}') {
          // Taken before the bracket is passed, so the end of an object or array is the place of
          // its closing bracket. A missing field is reported there.
          v.end_line = line_, v.end_column = column_;
          advance();
          return v;
        }
        return fail("expected `,` or `}`");
      }
    }
    if (c == '[') {
      v.kind = Value::Kind::Array;
      advance();
      skip();
      // As with objects, the empty array is handled apart: in the loop a closing bracket where an
      // item is due fails as "expected value", so [1,] is refused.
      if (pos_ < s_.size() && s_[pos_] == ']') {
        v.end_line = line_, v.end_column = column_;
        advance();
        return v;
      }
      for (;;) {
        skip();
        auto item = value(depth + 1);
        if (!item) return item;
        v.items.push_back(std::move(*item));
        skip();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          advance();
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == ']') {
          v.end_line = line_, v.end_column = column_;
          advance();
          return v;
        }
        return fail("expected `,` or `]`");
      }
    }
    if (c == '"') {
      v.kind = Value::Kind::String;
      auto text = string();
      if (!text) return std::unexpected(text.error());
      v.text = std::move(*text);
    } else if (literal("true")) {
      v.kind = Value::Kind::Bool, v.boolean = true;
    } else if (literal("false")) {
      v.kind = Value::Kind::Bool;
    } else if (literal("null")) {
      v.kind = Value::Kind::Null;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = Value::Kind::Number;
      // The token is scanned to the JSON grammar first and converted later by as_unsigned or
      // as_double, which know the type the field wants.
      const std::size_t start = pos_;
      if (s_[pos_] == '-') advance();
      auto digits = [&] {
        const std::size_t from = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') advance();
        return pos_ - from;
      };
      const std::size_t int_start = pos_;
      if (digits() == 0) return fail("invalid number");
      // A leading zero must stand alone: 0 and 0.5 pass, 01 doesn't. Counting from int_start
      // leaves the minus sign out, so -0 passes and -01 is refused.
      if (s_[int_start] == '0' && pos_ - int_start > 1) return fail("invalid number");
      if (pos_ < s_.size() && s_[pos_] == '.') {
        advance();
        if (digits() == 0) return fail("invalid number");
      }
      if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        advance();
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) advance();
        if (digits() == 0) return fail("invalid number");
      }
      v.text = std::string(s_.substr(start, pos_ - start));
    } else {
      return fail("expected value");
    }
    // Strings, literals and numbers arrive here already consumed, so their end is the place just
    // after the last character, unlike the bracketed kinds, which have returned above.
    v.end_line = line_, v.end_column = column_;
    return v;
  }

  // Nothing is consumed unless all four digits parse, so the error of a bad escape points to where
  // its digits should begin.
  std::optional<unsigned> hex4() {
    if (pos_ + 4 > s_.size()) return std::nullopt;
    auto v = numbers::parse_int<unsigned>(s_.substr(pos_, 4), 16);
    if (!v) return std::nullopt;
    for (int i = 0; i < 4; ++i) advance();
    return v;
  }

  // Entered with the position on the opening quote, and leaves it just past the closing one. Used
  // for keys as well as values, so both follow the same escape rules.
  std::expected<std::string, std::string> string() {
    advance();  // the opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) return fail("EOF while parsing a string");
      const char c = s_[pos_];
      if (c == '"') {
        advance();
        break;
      }
      // The cast matters where char is signed: the bytes of a multi-byte character would be
      // negative there and be refused as control characters. Line breaks inside a string must be
      // written as escapes.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character while parsing a string");
      if (c != '\\') {
        out += c;
        advance();
        continue;
      }
      advance();
      if (pos_ >= s_.size()) return fail("EOF while parsing a string");
      const char e = s_[pos_];
      advance();
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto hi = hex4();
          if (!hi) return fail("invalid escape");
          char32_t code = *hi;
          if (*hi >= 0xD800 && *hi < 0xDC00) {
            if (!literal("\\u")) return fail("lone leading surrogate in hex escape");
            auto lo = hex4();
            if (!lo || *lo < 0xDC00 || *lo >= 0xE000) return fail("invalid unicode code point");
            code = 0x10000 + ((*hi - 0xD800) << 10) + (*lo - 0xDC00);
          } else if (*hi >= 0xDC00 && *hi < 0xE000) {
            return fail("invalid unicode code point");
          }
          quarn_platform::utf8::append(out, code);
          break;
        }
        default:
          return fail("invalid escape");
      }
    }
    // Checked over the finished string because the raw bytes were copied one at a time, where a
    // broken sequence can't be seen. The reported place is therefore after the closing quote.
    if (!quarn_platform::utf8::valid(out)) return fail("invalid UTF-8 in a string");
    return out;
  }
};

// ---- Records from values ----

using Fail = std::unexpected<std::string>;

// Describes a value for an error message. Numbers and booleans are quoted as found; strings and
// containers are only named, which keeps the message short whatever they hold.
std::string found(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return v.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Number:
      return "number `" + v.text + "`";
    case Value::Kind::String:
      return "a string";
    case Value::Kind::Array:
      return "a sequence";
    case Value::Kind::Object:
      return "a map";
  }
  return "a value";
}

// Places the fault at the start of the value, where fail would give the parser's last position.
Fail wrong(const Value& v, std::string_view expected) {
  return Fail("invalid type: " + found(v) + ", expected " + std::string(expected) + at(v.line, v.column));
}

// `most` is inclusive. Callers that narrow the result pass the limit of their own type, so that
// the later cast can't cut off high bits.
std::expected<std::uint64_t, std::string> as_unsigned(const Value& v, std::uint64_t most) {
  if (v.kind != Value::Kind::Number) return wrong(v, "an unsigned integer");
  const auto n = numbers::parse_int<std::uint64_t>(v.text);
  if (!n || *n > most)
    return Fail("invalid value: " + found(v) + ", expected an unsigned integer in range" +
                at(v.line, v.column));
  return *n;
}

std::expected<double, std::string> as_double(const Value& v) {
  if (v.kind != Value::Kind::Number) return wrong(v, "a number");
  const auto n = numbers::parse_double(v.text);
  // The token has already passed the parser's number grammar, so a refusal here is reported as a
  // matter of range.
  if (!n) return Fail("number out of range" + at(v.line, v.column));
  return *n;
}

std::expected<bool, std::string> as_bool(const Value& v) {
  if (v.kind != Value::Kind::Bool) return wrong(v, "a boolean");
  return v.boolean;
}

std::expected<std::string, std::string> as_string(const Value& v) {
  if (v.kind != Value::Kind::String) return wrong(v, "a string");
  return v.text;
}

template <std::size_t N>
std::expected<std::array<double, N>, std::string> as_numbers(const Value& v) {
  if (v.kind != Value::Kind::Array) return wrong(v, "an array of " + std::to_string(N) + " numbers");
  // The count must match exactly: a rect with three values gives "invalid length 3, expected an
  // array of 4 numbers" and the place of the array.
  if (v.items.size() != N)
    return Fail("invalid length " + std::to_string(v.items.size()) + ", expected an array of " +
                std::to_string(N) + " numbers" + at(v.line, v.column));
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto d = as_double(v.items[i]);
    if (!d) return Fail(d.error());
    out[i] = *d;
  }
  return out;
}

// Numbers kept as floats: one past a float's range would turn infinite,
// which the writer can only write as null, so it is refused as the
// doubles' reader refuses one past a double's.
template <std::size_t N>
std::expected<std::array<float, N>, std::string> as_floats(const Value& v) {
  auto numbers = as_numbers<N>(v);
  if (!numbers) return Fail(std::move(numbers).error());
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    // Compared as doubles before the cast, since casting a value outside float's range is
    // undefined. 1e39 is refused here, float's largest being about 3.4e38, and the error points to
    // that element rather than to the array.
    if (std::abs((*numbers)[i]) > std::numeric_limits<float>::max())
      return Fail("number out of range" + at(v.items[i].line, v.items[i].column));
    out[i] = static_cast<float>((*numbers)[i]);
  }
  return out;
}

// The values of a record by key: from an object (unknown keys skipped, a
// repeated key refused) or from an array in member order.
struct Fields {
  // Borrows everything: the pointers lead into the Value given to fields, and the keys into its
  // members or into the caller's key list. That Value must outlive this map.
  std::map<std::string_view, const Value*> values;
  std::size_t end_line = 1, end_column = 1;

  const Value* get(std::string_view key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : it->second;
  }
  // For required fields. With no value to point at, the error gives the end of the record.
  std::expected<const Value*, std::string> need(std::string_view key) const {
    if (const Value* v = get(key)) return v;
    return Fail("missing field `" + std::string(key) + "`" + at(end_line, end_column));
  }
};

// `keys` has two roles: the set of known names for an object, and the meaning of the positions for
// an array. Reordering a key list therefore changes how array records are read.
std::expected<Fields, std::string> fields(const Value& v, std::span<const std::string_view> keys,
                                          std::string_view what) {
  Fields out;
  out.end_line = v.end_line, out.end_column = v.end_column;
  if (v.kind == Value::Kind::Object) {
    // Bound by reference so that &member is the address inside `v`; a copy would leave the map
    // with dangling pointers.
    for (const auto& [key, member] : v.members) {
      // Unknown keys are passed over before the duplicate test, so a repeated key is refused only
      // when it is one of `keys`.
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
      if (!out.values.emplace(std::string_view(key), &member).second)
        return Fail("duplicate field `" + key + "`" + at(member.line, member.column));
    }
    return out;
  }
  if (v.kind == Value::Kind::Array) {
    // A shorter array is accepted here, and the keys it doesn't reach count as absent. With [0,
    // [1, 2, 3, 4], false] for an area, page, rect and picture are found, and need then refuses
    // the missing offset.
    if (v.items.size() > keys.size())
      return Fail("invalid length " + std::to_string(v.items.size()) + ", expected " + std::string(what) +
                  at(v.line, v.column));
    for (std::size_t i = 0; i < v.items.size(); ++i) out.values.emplace(keys[i], &v.items[i]);
    return out;
  }
  return wrong(v, what);
}

// Reads the optional boolean `key` into `out`, leaving it when absent.
std::expected<void, std::string> optional_bool(const Fields& f, std::string_view key, bool& out) {
  // Absent differs from null: a key that is present with null fails in as_bool.
  if (const Value* v = f.get(key)) {
    auto b = as_bool(*v);
    if (!b) return Fail(b.error());
    out = *b;
  }
  return {};
}

// Declares `var` in the enclosing scope and returns from the function on failure. It expands to
// several statements, so it can't be the body of an if without braces, and `var` must be a new
// name there.
#define QUARN_TRY(var, expr) \
  auto var = (expr);         \
  if (!var) return Fail(std::move(var).error())

std::expected<ProjectArea, std::string> read_area(const Value& v) {
  // The same order as write_project uses for an area. In the array form the optional table sits
  // before offset, so it can't be left out there.
  static constexpr std::string_view kKeys[] = {"page", "rect", "picture", "table", "offset"};
  QUARN_TRY(f, fields(v, kKeys, "struct ProjectArea"));
  ProjectArea a;
  QUARN_TRY(page, f->need("page"));
  // Two stars because need yields an expected holding a pointer: the first unwraps it, the second
  // reaches the Value. need puts no null pointer in it, so the second is valid once the macro has
  // passed.
  QUARN_TRY(page_value, as_unsigned(**page, UINT64_MAX));
  a.page = *page_value;
  QUARN_TRY(rect, f->need("rect"));
  QUARN_TRY(rect_value, as_numbers<4>(**rect));
  a.rect = *rect_value;
  QUARN_TRY(picture, f->need("picture"));
  QUARN_TRY(picture_value, as_bool(**picture));
  a.picture = *picture_value;
  // Files without this key still load, and the area keeps the default of ProjectArea.
  if (auto r = optional_bool(*f, "table", a.table); !r) return Fail(r.error());
  QUARN_TRY(offset, f->need("offset"));
  QUARN_TRY(offset_value, as_floats<2>(**offset));
  a.offset = *offset_value;
  return a;
}

std::expected<ProjectLine, std::string> read_line(const Value& v) {
  static constexpr std::string_view kKeys[] = {"page",  "bbox", "text",   "edited",    "verified",
                                               "table", "bold", "italic", "underline", "superscript"};
  QUARN_TRY(f, fields(v, kKeys, "struct ProjectLine"));
  ProjectLine l;
  QUARN_TRY(page, f->need("page"));
  QUARN_TRY(page_value, as_unsigned(**page, UINT64_MAX));
  l.page = *page_value;
  QUARN_TRY(bbox, f->need("bbox"));
  QUARN_TRY(bbox_value, as_numbers<4>(**bbox));
  l.bbox = *bbox_value;
  QUARN_TRY(text, f->need("text"));
  QUARN_TRY(text_value, as_string(**text));
  l.text = std::move(*text_value);
  QUARN_TRY(edited, f->need("edited"));
  QUARN_TRY(edited_value, as_bool(**edited));
  l.edited = *edited_value;
  QUARN_TRY(verified, f->need("verified"));
  QUARN_TRY(verified_value, as_bool(**verified));
  l.verified = *verified_value;
  // The pointers lead into `l`, so copying the pairs in the loop still sets the line's own flags.
  // The first entry spells out the pair type that the braces after it take on.
  for (auto [key, flag] : {std::pair<std::string_view, bool*>{"table", &l.table},
                           {"bold", &l.bold},
                           {"italic", &l.italic},
                           {"underline", &l.underline},
                           {"superscript", &l.superscript}})
    if (auto r = optional_bool(*f, key, *flag); !r) return Fail(r.error());
  return l;
}

// Fields are checked in the order written here, so a file with several faults reports the first of
// these, which need not be the first in the text.
std::expected<ProjectFile, std::string> read_file_value(const Value& v) {
  static constexpr std::string_view kKeys[] = {"version",           "document", "language", "page",
                                               "ignore_text_layer", "areas",    "lines"};
  QUARN_TRY(f, fields(v, kKeys, "struct ProjectFile"));
  ProjectFile out;
  QUARN_TRY(version, f->need("version"));
  QUARN_TRY(version_value, as_unsigned(**version, UINT32_MAX));
  // The bound passed above makes this cast lossless. The number is handed on in the result without
  // being compared with a supported version here.
  out.version = static_cast<std::uint32_t>(*version_value);
  QUARN_TRY(document, f->need("document"));
  QUARN_TRY(document_value, as_string(**document));
  out.document = std::move(*document_value);
  QUARN_TRY(language, f->need("language"));
  QUARN_TRY(language_value, as_string(**language));
  out.language = std::move(*language_value);
  QUARN_TRY(page, f->need("page"));
  QUARN_TRY(page_value, as_unsigned(**page, UINT64_MAX));
  out.page = *page_value;
  if (auto r = optional_bool(*f, "ignore_text_layer", out.ignore_text_layer); !r) return Fail(r.error());
  QUARN_TRY(areas, f->need("areas"));
  // The key must be present and hold an array, but an empty array is fine and gives no areas. The
  // same goes for lines below.
  if ((*areas)->kind != Value::Kind::Array) return wrong(**areas, "a sequence");
  for (const auto& item : (*areas)->items) {
    QUARN_TRY(a, read_area(item));
    out.areas.push_back(*a);
  }
  QUARN_TRY(lines, f->need("lines"));
  if ((*lines)->kind != Value::Kind::Array) return wrong(**lines, "a sequence");
  for (const auto& item : (*lines)->items) {
    QUARN_TRY(l, read_line(item));
    out.lines.push_back(std::move(*l));
  }
  return out;
}

#undef QUARN_TRY

}  // namespace

std::string write_project(const ProjectFile& file) {
  Writer w;
  using Item = Writer::Item;
  // Nothing is written while these lists are filled; their Items run inside the w.object call at
  // the end. Lines are captured by reference into `file`, which stays alive for the whole call.
  std::vector<Item> areas, lines;
  for (const auto& a : file.areas)
    areas.push_back([&w, a](int depth) {
      w.object(depth, {{"page", w.text(std::to_string(a.page))},
                       {"rect", w.numbers_of(a.rect)},
                       {"picture", w.text(boolean(a.picture))},
                       {"table", w.text(boolean(a.table))},
                       {"offset", w.numbers_of(a.offset)}});
    });
  for (const auto& l : file.lines)
    lines.push_back([&w, &l](int depth) {
      w.object(depth, {{"page", w.text(std::to_string(l.page))},
                       {"bbox", w.numbers_of(l.bbox)},
                       {"text", w.text(json_string(l.text))},
                       {"edited", w.text(boolean(l.edited))},
                       {"verified", w.text(boolean(l.verified))},
                       {"table", w.text(boolean(l.table))},
                       {"bold", w.text(boolean(l.bold))},
                       {"italic", w.text(boolean(l.italic))},
                       {"underline", w.text(boolean(l.underline))},
                       {"superscript", w.text(boolean(l.superscript))}});
    });
  // The nesting sets the indentation: areas is a member at depth 1, an area is laid out at depth
  // 2, its keys stand at depth 3 and the numbers of its rect at depth 4, behind eight spaces.
  w.object(0, {{"version", w.text(std::to_string(file.version))},
               {"document", w.text(json_string(file.document))},
               {"language", w.text(json_string(file.language))},
               {"page", w.text(std::to_string(file.page))},
               {"ignore_text_layer", w.text(boolean(file.ignore_text_layer))},
               {"areas", [&](int depth) { w.array(depth, areas); }},
               {"lines", [&](int depth) { w.array(depth, lines); }}});
  // A member of a local isn't moved on return by itself, so the move spares a copy of the whole
  // text. By now the Items have run.
  return std::move(w.out);
}

std::expected<ProjectFile, std::string> read_project(std::string_view text) {
  // Tested before parsing, so an oversized text costs no tree of Values. A text of exactly the
  // limit passes. The size in the message is written out and must follow kProjectMaxBytes if that
  // changes.
  if (text.size() > kProjectMaxBytes)
    return std::unexpected(std::string("the project is larger than 16 MiB"));
  Parser parser(text);
  auto value = parser.document();
  if (!value) return std::unexpected(value.error());
  // The record readers point into `value`, which lives until this call returns; the ProjectFile
  // that comes back holds its own copies.
  return read_file_value(*value);
}

}  // namespace quarn_desktop::workflows::ocr_editor
