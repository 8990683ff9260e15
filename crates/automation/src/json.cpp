/*
 * Reads JSON for the automation layer, checks tool arguments taken from it, and writes replies
 * back as text. Parsing runs a recursive-descent reader over one byte position, and the first
 * fault ends the run and becomes a message with a column. The argument accessors share one lookup
 * and one integer conversion, so absent, null and mistyped values are treated alike across them.
 * Failures travel as std::expected values rather than as exceptions thrown here. Positions arrive
 * counted from 1 and leave counted from 0.
 */
#include "quarn_automation/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "quarn_engine/document.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation::json {

using error::ToolError;

Args::Args(const Json& value) : value_(value) {}

// Gives nullptr for a non-object value, an absent key and an explicit null alike, so callers
// cannot tell these apart. Otherwise the pointer refers into value_ and is not a copy.
const Json* Args::get(std::string_view key) const {
  if (!value_.is_object()) return nullptr;
  auto it = value_.find(key);
  if (it == value_.end() || it->is_null()) return nullptr;
  return &*it;
}

ToolError Args::wrong(std::string_view key, std::string_view expected) {
  return ToolError::invalid(fmt::format("{} must be {}", key, expected));
}

static ToolError missing(std::string_view key) {
  return ToolError::invalid(fmt::format("missing argument {}", key));
}

// The library's is_number_integer is also true for unsigned values, hence the extra test that
// sends those to the range check below. A float such as 3.0 is refused even though it is whole.
std::optional<std::int64_t> as_int(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    // The comparison is done in unsigned arithmetic, so 9223372036854775807 passes and
    // 9223372036854775808 gives nullopt instead of wrapping to a negative number.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::expected<std::int64_t, ToolError> Args::int_(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::unexpected(missing(key));
  auto n = as_int(*v);
  if (!n) return std::unexpected(wrong(key, "an integer"));
  return *n;
}

// The view points at the string stored inside the JSON value, so it must not be used after that
// value is changed or destroyed.
std::expected<std::string_view, ToolError> Args::str(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::unexpected(missing(key));
  if (!v->is_string()) return std::unexpected(wrong(key, "a string"));
  return std::string_view(v->get_ref<const std::string&>());
}

// An empty array is accepted and gives an empty vector. One element of another type fails the
// whole call, and null elements count as another type.
std::expected<std::vector<std::string>, ToolError> Args::strs(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::unexpected(missing(key));
  if (!v->is_array()) return std::unexpected(wrong(key, "an array of strings"));
  std::vector<std::string> out;
  for (const auto& e : *v) {
    if (!e.is_string()) return std::unexpected(wrong(key, "an array of strings"));
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Absent or null gives success with an empty optional, while a present value of the wrong type is
// still an error. The other optional accessors follow the same rule.
std::expected<std::optional<std::int64_t>, ToolError> Args::opt_int(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::optional<std::int64_t>();
  auto n = as_int(*v);
  if (!n) return std::unexpected(wrong(key, "an integer"));
  return std::optional<std::int64_t>(*n);
}

std::expected<std::optional<double>, ToolError> Args::opt_num(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::optional<double>();
  if (!v->is_number()) return std::unexpected(wrong(key, "a number"));
  return std::optional<double>(v->get<double>());
}

std::expected<std::optional<std::string_view>, ToolError> Args::opt_str(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::optional<std::string_view>();
  if (!v->is_string()) return std::unexpected(wrong(key, "a string"));
  return std::optional<std::string_view>(v->get_ref<const std::string&>());
}

std::expected<std::optional<bool>, ToolError> Args::opt_bool(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::optional<bool>();
  if (!v->is_boolean()) return std::unexpected(wrong(key, "true or false"));
  return std::optional<bool>(v->get<bool>());
}

std::expected<std::optional<std::vector<std::int64_t>>, ToolError> Args::opt_ints(
    std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::optional<std::vector<std::int64_t>>();
  if (!v->is_array()) return std::unexpected(wrong(key, "an array of integers"));
  std::vector<std::int64_t> out;
  for (const auto& e : *v) {
    auto n = as_int(e);
    if (!n) return std::unexpected(wrong(key, "an array of integers"));
    out.push_back(*n);
  }
  return std::optional<std::vector<std::int64_t>>(std::move(out));
}

// Optional despite the plain name: an absent key succeeds with an empty optional. A present array
// must hold exactly count finite numbers, so with count 4 the input [1, 2, 3] is refused. Integer
// elements are accepted and converted to double.
std::expected<std::optional<std::vector<double>>, ToolError> Args::nums(std::string_view key,
                                                                        std::size_t count) const {
  const Json* v = get(key);
  if (!v) return std::optional<std::vector<double>>();
  auto bad = [&] { return std::unexpected(wrong(key, fmt::format("an array of {} numbers", count))); };
  if (!v->is_array() || v->size() != count) return bad();
  std::vector<double> out;
  for (const auto& e : *v) {
    if (!e.is_number()) return bad();
    double d = e.get<double>();
    if (!std::isfinite(d)) return bad();
    out.push_back(d);
  }
  return std::optional<std::vector<double>>(std::move(out));
}

// The sign is stripped only to recognise the words for infinity and NaN in either letter case, so
// "-Infinity" gives negative infinity and "-nan" gives plain NaN. For the rest the untouched text,
// sign included, goes to the number parser.
std::optional<double> decimal(std::string_view text) {
  std::string_view body = text;
  const bool negative = body.starts_with('-');
  if (body.starts_with('+') || negative) body.remove_prefix(1);
  const std::string lower = quarn_platform::ascii::lower(body);
  if (lower == "inf" || lower == "infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  // Plain decimal, read the same whatever the process locale; beyond the
  // double range it is infinite, or zero when an exponent below zero made
  // it tiny.
  return quarn_platform::numbers::parse_double_saturating(text, quarn_platform::numbers::Plus::Allowed);
}

// Converts positions counted from 1 to indexes counted from 0, so [1, 3] becomes [0, 2]. An empty
// array passes through as a present but empty path, which differs from an absent key.
std::expected<std::optional<std::vector<std::size_t>>, ToolError> Args::opt_path(std::string_view key) const {
  auto ints = opt_ints(key);
  if (!ints) return std::unexpected(ints.error());
  if (!*ints) return std::optional<std::vector<std::size_t>>();
  std::vector<std::size_t> out;
  for (auto n : **ints) {
    // Checked before the subtraction, since 0 would become -1 and turn into a huge index in the
    // cast to size_t.
    if (n < 1) return std::unexpected(wrong(key, "1-based positions"));
    out.push_back(static_cast<std::size_t>(n - 1));
  }
  return std::optional<std::vector<std::size_t>>(std::move(out));
}

// The required form of opt_path, fixed to the key "path". The outer expected carries type and
// range errors, the inner optional tells absence, and an empty list gets its own message.
std::expected<std::vector<std::size_t>, ToolError> Args::path() const {
  auto p = opt_path("path");
  if (!p) return std::unexpected(p.error());
  if (!*p) return std::unexpected(missing("path"));
  if ((*p)->empty()) return std::unexpected(ToolError::invalid("path must not be empty"));
  return std::move(**p);
}

std::expected<std::optional<float>, ToolError> Args::bookmark_coordinate(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::optional<float>();
  if (!v->is_number()) return std::unexpected(wrong(key, "a number"));
  double d = v->get<double>();
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too. Both limits are themselves allowed, and the check precedes the narrowing to float.
  if (!(d >= -1000000.0 && d <= 1000000.0))
    return std::unexpected(
        ToolError::invalid(fmt::format("{} must be between -1000000 and 1000000 points", key)));
  return std::optional<float>(static_cast<float>(d));
}

// Page numbers counted from 1 become indexes counted from 0, in the same order and with duplicates
// kept. The first number below 1 ends the conversion, and the message quotes it.
std::expected<std::vector<std::size_t>, std::string> one_based(const std::vector<std::int64_t>& numbers) {
  std::vector<std::size_t> out;
  out.reserve(numbers.size());
  for (auto n : numbers) {
    if (n < 1) return std::unexpected(fmt::format("page numbers start at 1 (got {})", n));
    out.push_back(static_cast<std::size_t>(n - 1));
  }
  return out;
}

// ---------------------------------------------------------------------------
// The strict reader. Its fault texts and column numbers are part of the
// protocol's error replies, so it is our own rather than the library's.

namespace {

// Each open array or object uses one level, which bounds the reader's recursion and so its call
// stack. 127 nested brackets are read, and the 128th is a fault.
constexpr int kMaxDepth = 127;

// The text points at a string literal, so nothing is owned or freed. The column counts bytes from
// the start of the whole input, newlines included, and not characters.
struct Fault {
  const char* text;
  std::size_t column;
};

// Good for one document, since pos_ only moves forward and is never reset. It holds a view, so the
// text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  std::expected<Json, Fault> document() {
    skip_ws();
    auto v = value(0);
    if (!v) return v;
    // Whitespace after the value is allowed, but anything else is a fault: "1 2" gives trailing
    // characters at column 3.
    skip_ws();
    if (pos_ < s_.size()) return fault("trailing characters", pos_);
    return v;
  }

 private:
  // Takes an offset counted from 0 and reports it counted from 1. Returning std::unexpected lets
  // the same helper serve methods with different result types.
  std::unexpected<Fault> fault(const char* text, std::size_t at) {
    return std::unexpected(Fault{text, at + 1});
  }
  // Running out of input is reported at the last byte, so the column equals the text length, and
  // is 0 for empty input.
  std::unexpected<Fault> eof(const char* text) { return std::unexpected(Fault{text, s_.size()}); }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  // Chooses the reader from the first byte alone. It does not skip leading whitespace, so callers
  // must do that first. The depth passed in is the number of containers already open.
  std::expected<Json, Fault> value(int depth) {
    if (pos_ >= s_.size()) return eof("EOF while parsing a value");
    char c = s_[pos_];
    switch (c) {
      case 'n':
        return ident("null", Json(nullptr));
      case 't':
        return ident("true", Json(true));
      case 'f':
        return ident("false", Json(false));
      case '"': {
        auto str = string();
        if (!str) return std::unexpected(str.error());
        return Json(std::move(*str));
      }
      case '[':
        if (depth + 1 > kMaxDepth) return fault("recursion limit exceeded", pos_);
        return array(depth + 1);
      case '{':
        if (depth + 1 > kMaxDepth) return fault("recursion limit exceeded", pos_);
        return object(depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        return fault("expected value", pos_);
    }
  }

  // Compares byte by byte so the column names the first mismatch: "nulx" faults at column 4, while
  // "nul" is an end-of-input fault. What follows the word is left to the caller.
  std::expected<Json, Fault> ident(std::string_view word, Json result) {
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (pos_ + k >= s_.size()) {
        pos_ = s_.size();
        return eof("EOF while parsing a value");
      }
      if (s_[pos_ + k] != word[k]) return fault("expected ident", pos_ + k);
    }
    pos_ += word.size();
    return result;
  }

  // Scans the JSON grammar first and converts afterwards, so the conversion sees only text of the
  // right shape. Whole numbers are stored as unsigned without a minus sign and as signed with one,
  // which as_int later has to reconcile. A fraction or exponent makes the result a double, even
  // for 1.0.
  std::expected<Json, Fault> number() {
    std::size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= s_.size()) return eof("EOF while parsing a value");
    if (s_[pos_] == '0') {
      ++pos_;
      // A zero may not be followed by another digit, so "01" faults at column 2.
      if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') return fault("invalid number", pos_);
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    } else {
      return fault("invalid number", pos_);
    }
    bool is_float = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (pos_ >= s_.size()) return eof("EOF while parsing a value");
      if (!(s_[pos_] >= '0' && s_[pos_] <= '9')) return fault("invalid number", pos_);
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size()) return eof("EOF while parsing a value");
      if (!(s_[pos_] >= '0' && s_[pos_] <= '9')) return fault("invalid number", pos_);
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    const std::string_view text = s_.substr(start, pos_ - start);
    if (!is_float) {
      if (negative) {
        if (auto v = quarn_platform::numbers::parse_int<std::int64_t>(text)) return Json(*v);
      } else {
        if (auto v = quarn_platform::numbers::parse_int<std::uint64_t>(text)) return Json(*v);
      }
      // Whole numbers beyond 64 bits are kept as floating point.
    }
    const auto d = quarn_platform::numbers::parse_double_saturating(text);
    // The saturating parse turns a value such as 1e400 into infinity, which JSON cannot express,
    // so it is refused here. The column is that of the number's last byte, 5 for this example.
    if (!d || !std::isfinite(*d)) return fault("number out of range", pos_ - 1);
    return Json(*d);
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly four hex digits and leaves pos_ just past them. For "00e9" the value grows 0, 0,
  // 14, 14 * 16 + 9 = 233.
  std::expected<std::uint32_t, Fault> hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (pos_ >= s_.size()) return eof("EOF while parsing a string");
      int h = hex(s_[pos_]);
      if (h < 0) return fault("invalid escape", pos_);
      v = v * 16 + static_cast<std::uint32_t>(h);
      ++pos_;
    }
    return v;
  }

  static void utf8(std::string& out, std::uint32_t cp) {
    quarn_platform::utf8::append(out, static_cast<char32_t>(cp));
  }

  // Expects pos_ on the opening quote and leaves it past the closing one. Unescaped bytes are
  // copied as they stand, without a check that they form valid UTF-8. Object keys are read here as
  // well as string values.
  std::expected<std::string, Fault> string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) return eof("EOF while parsing a string");
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      // The cast matters where char is signed: bytes of 0x80 and above would otherwise be negative
      // and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20)
        return fault("control character (\\u0000-\\u001F) found while parsing a string", pos_);
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return eof("EOF while parsing a string");
      char e = s_[pos_++];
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
          auto first = hex4();
          if (!first) return std::unexpected(first.error());
          std::uint32_t cp = *first;
          // A low surrogate cannot begin a pair, so it is refused before the pair handling. Code
          // points past this block are therefore not lone surrogates when they are encoded.
          if (quarn_platform::utf16::is_low(cp))
            return fault("lone leading surrogate in hex escape", pos_ - 1);
          if (quarn_platform::utf16::is_high(cp)) {
            if (pos_ >= s_.size()) return eof("EOF while parsing a string");
            if (s_[pos_] != '\\') return fault("lone leading surrogate in hex escape", pos_);
            ++pos_;
            if (pos_ >= s_.size()) return eof("EOF while parsing a string");
            if (s_[pos_] != 'u') return fault("unexpected end of hex escape", pos_);
            ++pos_;
            auto second = hex4();
            if (!second) return std::unexpected(second.error());
            const char16_t pair[2] = {static_cast<char16_t>(cp), static_cast<char16_t>(*second)};
            const auto step = quarn_platform::utf16::decode(std::u16string_view(pair, 2), 0);
            if (!step.valid) return fault("invalid unicode code point", pos_ - 1);
            cp = step.cp;
          }
          utf8(out, cp);
          break;
        }
        default:
          return fault("invalid escape", pos_ - 1);
      }
    }
  }

  // The depth already counts this array, so elements are read with it unchanged. Elements
  // collected before a fault are dropped with the result.
  std::expected<Json, Fault> array(int depth) {
    ++pos_;
    Json out = Json::array();
    skip_ws();
    if (pos_ >= s_.size()) return eof("EOF while parsing a list");
    if (s_[pos_] == ']') {
      ++pos_;
      return out;
    }
    while (true) {
      auto v = value(depth);
      if (!v) return v;
      out.push_back(std::move(*v));
      skip_ws();
      if (pos_ >= s_.size()) return eof("EOF while parsing a list");
      if (s_[pos_] == ']') {
        ++pos_;
        return out;
      }
      if (s_[pos_] != ',') return fault("expected `,` or `]`", pos_);
      ++pos_;
      skip_ws();
      if (pos_ >= s_.size()) return eof("EOF while parsing a value");
      // Tested here because value() would otherwise report the bracket as "expected value".
      if (s_[pos_] == ']') return fault("trailing comma", pos_);
    }
  }

  std::expected<Json, Fault> object(int depth) {
    ++pos_;
    Json out = Json::object();
    skip_ws();
    if (pos_ >= s_.size()) return eof("EOF while parsing an object");
    if (s_[pos_] == '}') {
      ++pos_;
      return out;
    }
    while (true) {
      // Reading s_[pos_] needs no bounds check because both ways into the loop body, the opening
      // brace and the comma, have just tested for the end of input.
      if (s_[pos_] != '"') return fault("key must be a string", pos_);
      auto key = string();
      if (!key) return std::unexpected(key.error());
      skip_ws();
      if (pos_ >= s_.size()) return eof("EOF while parsing an object");
      if (s_[pos_] != ':') return fault("expected `:`", pos_);
      ++pos_;
      skip_ws();
      auto v = value(depth);
      if (!v) return v;
      // Assignment by key means a repeated key is not a fault and the last value wins:
      // {"a":1,"a":2} yields 2.
      out[*key] = std::move(*v);
      skip_ws();
      if (pos_ >= s_.size()) return eof("EOF while parsing an object");
      if (s_[pos_] == '}') {
        ++pos_;
        return out;
      }
      if (s_[pos_] != ',') return fault("expected `,` or `}`", pos_);
      ++pos_;
      skip_ws();
      if (pos_ >= s_.size()) return eof("EOF while parsing an object");
      if (s_[pos_] == '}') return fault("trailing comma", pos_);
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

namespace {

// Turns the first fault into the final message. The whole input is treated as one line, which is
// why the line number is constant.
std::expected<Json, std::string> read_document(Reader& reader) {
  auto v = reader.document();
  if (!v) return std::unexpected(fmt::format("{} at line 1 column {}", v.error().text, v.error().column));
  return std::move(*v);
}

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) {
  Reader reader(text);
  return read_document(reader);
}

std::string compact(const Json& value) {
  // An indent of -1 puts everything on one line, and non-ASCII text is written unescaped. The
  // replace handler matters because strings can hold invalid UTF-8: such bytes become U+FFFD,
  // where the library's default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Every key is present in the result, with null standing for a missing path, reason or label, so
// readers need not test for absent keys. The editable flag is true exactly when read_only_reason
// is null.
Json summary(const quarn_engine::document::Document& document) {
  Json out = Json::object();
  out["dirty"] = document.is_modified();
  out["doc"] = document.id().value;
  out["editable"] = !document.read_only_reason().has_value();
  out["encrypted"] = document.info().encrypted;
  out["name"] = document.display_name();
  out["pages"] = document.info().pages.size();
  out["path"] = document.path() ? Json(*document.path()) : Json(nullptr);
  out["read_only_reason"] = document.read_only_reason() ? Json(*document.read_only_reason()) : Json(nullptr);
  Json undo = nullptr, redo = nullptr;
  // Labels are asked for only when the document has an object layer. Without one, or with no label
  // to give, both entries stay null.
  if (document.has_object_layer()) {
    if (auto label = document.undo_label()) undo = *label;
    if (auto label = document.redo_label()) redo = *label;
  }
  out["redo"] = redo;
  out["undo"] = undo;
  return out;
}

}  // namespace quarn_automation::json
