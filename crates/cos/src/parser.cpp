// The lexer and object parser: tolerant of many kinds of damage, bounded in
// depth and object count, never copying the bytes it reads except into the
// strings, names and containers it makes.

#include "quarn_cos/parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"
#include "byte_class.hpp"
#include "text.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_cos::parser {

using object::Object;
using object::PdfString;

const std::array<std::uint8_t, 256> detail::kByteClass = [] {
  std::array<std::uint8_t, 256> out{};
  for (unsigned c = 0; c < 256; ++c)
    out[c] = is_white(static_cast<std::uint8_t>(c))       ? detail::kWhite
             : is_delimiter(static_cast<std::uint8_t>(c)) ? detail::kDelimiter
                                                          : detail::kRegular;
  return out;
}();

namespace {

using detail::kByteClass;
using detail::kRegular;
using detail::kWhite;

std::string_view as_sv(std::span<const std::uint8_t> s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The token in double quotes with backslash escapes, for error messages.
// Tokens never hold NUL (it separates tokens), so only the control escapes
// matter here.
std::string quoted(std::string_view token) {
  return quarn_platform::quote::quoted(utf8_lossy(token), quarn_platform::quote::Escape::Controls);
}

// Number tokens are almost always ASCII; only the rest need the decoder.
bool valid_utf8(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return quarn_platform::utf8::valid(s);
  return true;
}

// Plain decimal float syntax, without a leading '+'; a value past the
// range of a double saturates, as the usual reading does.
std::optional<double> parse_double(std::string_view s) {
  return quarn_platform::numbers::parse_double_saturating(s);
}

double parse_real_token(std::string_view tok) {
  std::string t(tok);
  std::size_t plus = 0;
  while (plus < t.size() && t[plus] == '+') ++plus;
  t.erase(0, plus);
  if (t.size() >= 2) {
    auto p = t.find("--");
    if (p != std::string::npos) t.erase(p, 1);
  }
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i] == '-', ++i;
  std::size_t body = i;
  bool digits = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, digits = true;
  }
  if (!digits) return 0.0;
  std::size_t mantissa_end = i;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t ds = j;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
    if (j > ds) mantissa_end = j;
  }
  std::string_view num(t.data() + body, mantissa_end - body);
  std::string fixed;
  if (!num.empty() && num.front() == '.') {
    fixed = "0";
    fixed += num;
    num = fixed;
  }
  // "5." and "5.e3" read as the digits before the point.
  std::string tmp;
  auto dot = num.find('.');
  if (dot != std::string_view::npos && (dot + 1 == num.size() || num[dot + 1] == 'e' || num[dot + 1] == 'E')) {
    tmp = std::string(num.substr(0, dot)) + std::string(num.substr(dot + 1));
    num = tmp;
  }
  auto v = parse_double(num);
  if (!v) return 0.0;
  return neg ? -*v : *v;
}

// A token that is a plain decimal: an optional '-', then at least one digit
// and at most one point, eighteen digits at most. Nearly every number a file
// holds is one, and it is read here in one pass; anything else (a '+', a
// second point or sign, an exponent, more digits) is left to the general
// reading, which gives these the same values.
struct PlainNumber {
  bool real = false;
  std::int64_t integer = 0;
  double value = 0;
};

// Powers of ten a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;

// The plain decimal the token at `from` is, read up to the first byte that
// is neither a digit nor the first point: `stop` is left there, and the
// token is the number only when that byte ends it (the end, white space or
// a delimiter).
std::optional<PlainNumber> plain_number(const std::uint8_t* from, const std::uint8_t* end,
                                        const std::uint8_t*& stop) {
  const std::uint8_t* p = from;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  // More than eighteen digits are no plain number, so the mantissa's
  // wrapping past them never matters.
  std::uint64_t mantissa = 0;
  const std::uint8_t* const whole = p;
  while (p < end && static_cast<std::uint8_t>(*p - '0') <= 9) mantissa = mantissa * 10 + (*p++ - '0');
  std::size_t digits = static_cast<std::size_t>(p - whole), fraction = 0;
  const bool point = p < end && *p == '.';
  if (point) {
    const std::uint8_t* const part = ++p;
    while (p < end && static_cast<std::uint8_t>(*p - '0') <= 9) mantissa = mantissa * 10 + (*p++ - '0');
    fraction = static_cast<std::size_t>(p - part);
    digits += fraction;
  }
  stop = p;
  if (digits == 0 || digits > 18) return std::nullopt;
  PlainNumber out;
  if (!point) {
    const auto magnitude = static_cast<std::int64_t>(mantissa);
    out.integer = negative ? -magnitude : magnitude;
    return out;
  }
  // Both the digits and the power of ten are exact doubles, so the one
  // division rounds the decimal's value correctly, as from_chars does.
  if (mantissa > kExactMantissa) return std::nullopt;
  out.real = true;
  out.value = static_cast<double>(mantissa);
  if (fraction > 0) out.value /= kExactTens[fraction];
  if (negative) out.value = -out.value;
  return out;
}

// The bytes a literal string copies as they stand: all but the parentheses,
// the backslash and a carriage return.
const std::array<bool, 256> kStringPlain = [] {
  std::array<bool, 256> out{};
  for (unsigned c = 0; c < 256; ++c) out[c] = c != '(' && c != ')' && c != '\\' && c != '\r';
  return out;
}();

// The elements of the arrays being read on this thread, gathered here so
// that each array is made at its size once its end is found, instead of
// growing an element at a time (three allocations for a rectangle). An
// array holds at most kGathered of its own here; a longer one moves them
// into itself and grows as before, so what stays gathered is bounded by the
// nesting limit.
constexpr std::size_t kGathered = 16;

template <typename T>
class Gathered {
 public:
  explicit Gathered(std::vector<T>& stack) : stack_(stack), base_(stack.size()) {}
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;
  // What a failed reading gathered is dropped with it.
  ~Gathered() { stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base_), stack_.end()); }

  std::size_t size() const { return stack_.size() - base_; }
  void push(T&& item) { stack_.push_back(std::move(item)); }
  template <typename... A>
  void emplace(A&&... args) {
    stack_.emplace_back(std::forward<A>(args)...);
  }
  std::span<T> items() { return std::span<T>(stack_).subspan(base_); }
  void clear() { stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base_), stack_.end()); }

 private:
  std::vector<T>& stack_;
  std::size_t base_;
};

std::vector<Object>& gathered_items() {
  thread_local std::vector<Object> items;
  return items;
}

void move_into(Gathered<Object>& from, object::Array& to) {
  to.reserve(to.size() + from.size());
  for (auto& item : from.items()) to.push_back(std::move(item));
  from.clear();
}

// The entries of the dictionaries being read on this thread, gathered as
// the elements of arrays are, so that each dictionary is made at its size.
std::vector<object::Dict::Entry>& gathered_entries() {
  thread_local std::vector<object::Dict::Entry> entries;
  return entries;
}

using Parsed = std::expected<Object, CosError>;

// A parsed object made where the caller receives it, rather than made
// first and moved there.
template <typename V>
Parsed made(V&& value) {
  return Parsed(std::in_place, std::forward<V>(value));
}

// What object_depth would read straight away at the position, for the
// elements of arrays and the values of dictionaries (most of them numbers,
// references, names and strings): the lexer stands on the object's first
// byte (white space and comments passed), and `depth` is the object's. Any
// other object, or one past the nesting or object-count limit, is Other and
// left to object_depth; for the rest the object is counted as object_depth
// counts it, and read by number_or_ref or by simple_value.
enum class Simple : std::uint8_t { Other, Number, Name, String };

Simple simple_at(Lexer& lx, std::uint32_t depth) {
  if (depth > kMaxDepth || lx.count >= kMaxObjects || lx.position >= lx.end) return Simple::Other;
  const std::uint8_t c = lx.bytes[lx.position];
  Simple kind = Simple::Other;
  if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') kind = Simple::Number;
  else if (c == '/') kind = Simple::Name;
  else if (c == '(') kind = Simple::String;
  else return Simple::Other;
  ++lx.count;
  return kind;
}

Parsed simple_value(Lexer& lx, Simple kind) {
  ++lx.position;
  if (kind == Simple::Name) return made(object::Name{lx.name_body()});
  auto s = lx.literal_string();
  if (!s) return std::unexpected(s.error());
  return made(std::move(*s));
}

}  // namespace

std::optional<std::uint64_t> parse_unsigned(std::string_view token) {
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::uint64_t v = 0;
  // Nineteen digits never overflow: only longer tokens need the check.
  if (token.size() <= 19) {
    for (char ch : token) {
      if (ch < '0' || ch > '9') return std::nullopt;
      v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return v;
  }
  for (char ch : token) {
    if (ch < '0' || ch > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

void Lexer::skip_white() {
  while (position < end) {
    std::uint8_t c = bytes[position];
    if (kByteClass[c] == kWhite) {
      ++position;
    } else if (c == '%') {
      while (position < end && bytes[position] != '\r' && bytes[position] != '\n') ++position;
    } else {
      break;
    }
  }
}

std::string_view Lexer::token() {
  std::size_t start = position;
  while (position < end && kByteClass[bytes[position]] == kRegular) ++position;
  return as_sv(bytes.subspan(start, position - start));
}

bool Lexer::eat_keyword(std::string_view keyword) {
  skip_white();
  if (end - position < keyword.size()) return false;
  if (std::memcmp(bytes.data() + position, keyword.data(), keyword.size()) != 0) return false;
  std::size_t after = position + keyword.size();
  if (after < end && is_regular(bytes[after])) return false;
  position = after;
  return true;
}

CosError Lexer::err(std::size_t at) const { return CosError::syntax("unterminated array", at); }

std::expected<Object, CosError> Lexer::object() {
  count = 0;
  return object_depth(0);
}

std::expected<Object, CosError> Lexer::object_depth(std::uint32_t depth) {
  if (depth > kMaxDepth) {
    if (splitter.fn != nullptr && position < end &&
        (bytes[position] == '[' || (bytes[position] == '<' && position + 1 < end && bytes[position + 1] == '<'))) {
      if (auto apart = splitter.fn(splitter.ctx, position)) {
        skip_dropped();
        return made(Object(*apart));
      }
    }
    ++too_deep;
    return std::unexpected(CosError::syntax("nesting too deep", position));
  }
  if (count < std::numeric_limits<std::size_t>::max()) ++count;
  if (count > kMaxObjects) return std::unexpected(CosError::syntax("object too large", position));
  skip_white();
  if (position >= end) return std::unexpected(CosError::syntax("unexpected end of data", end));
  std::uint8_t c = bytes[position];
  switch (c) {
    case '(': {
      ++position;
      auto s = literal_string();
      if (!s) return std::unexpected(s.error());
      return made(std::move(*s));
    }
    case '<':
      if (position + 1 < end && bytes[position + 1] == '<') {
        position += 2;
        return dict_body(depth);
      } else {
        ++position;
        auto s = hex_string();
        if (!s) return std::unexpected(s.error());
        return made(std::move(*s));
      }
    case '/':
      ++position;
      return made(object::Name{name_body()});
    case '[':
      ++position;
      return array(depth);
    case '+':
    case '-':
    case '.':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return number_or_ref();
    default:
      return keyword();
  }
}

std::expected<Object, CosError> Lexer::keyword() {
  std::size_t start = position;
  auto tok = token();
  if (tok.empty()) {
    std::uint8_t b = bytes[position];
    ++position;
    return std::unexpected(CosError::syntax(fmt::format("unexpected byte 0x{:02x}", b), start));
  }
  if (tok == "true") return made(true);
  if (tok == "false") return made(false);
  if (tok == "null") return made(object::Null{});
  return std::unexpected(CosError::syntax("unexpected keyword " + quoted(tok), start));
}

std::expected<Object, CosError> Lexer::array(std::uint32_t depth) {
  Gathered<Object> gathered(gathered_items());
  object::Array items;
  bool spilled = false;
  // For each parity of element index, where the latest unbroken run of
  // names at every second element began: an array that runs into the end
  // of the dictionary around it ends where its last elements read as that
  // dictionary's entries (a name, a value, a name, a value ...).
  constexpr std::size_t kNoRun = std::numeric_limits<std::size_t>::max();
  std::array<std::pair<std::size_t, std::size_t>, 2> runs{{{kNoRun, 0}, {kNoRun, 0}}};
  std::size_t kept = 0;
  while (true) {
    skip_white();
    if (position >= end) return std::unexpected(err(end));
    if (bytes[position] == ']') {
      ++position;
      if (!spilled) move_into(gathered, items);
      return made(std::move(items));
    }
    std::size_t before = position;
    const Simple simple = simple_at(*this, depth + 1);
    auto el = simple == Simple::Number  ? number_or_ref()
              : simple == Simple::Other ? object_depth(depth + 1)
                                        : simple_value(*this, simple);
    if (el) {
      auto& run = runs[kept & 1];
      if (simple == Simple::Name || (simple == Simple::Other && el->kind() == Object::Kind::Name)) {
        if (run.first == kNoRun) run = {kept, before};
      } else {
        run.first = kNoRun;
      }
      ++kept;
      // An array inside this one ended where the dictionary's entries
      // begin: this one was never closed either, and ends there too.
      const bool ends_here = cut_pending;
      if (spilled) {
        items.push_back(std::move(*el));
      } else if (gathered.size() < kGathered) {
        gathered.push(std::move(*el));
      } else {
        items.reserve(2 * kGathered);
        move_into(gathered, items);
        items.push_back(std::move(*el));
        spilled = true;
      }
      if (ends_here) {
        if (!spilled) move_into(gathered, items);
        return made(std::move(items));
      }
      continue;
    }
    // The end of a dictionary, which no element starts: the array was never
    // closed. Inside a dictionary, the array ends before its last elements
    // when they read as entries of that dictionary, so that an unclosed
    // array does not take the entries written after it; otherwise it fails
    // as an element at that depth would.
    if (bytes[before] == '>' && before + 1 < end && bytes[before + 1] == '>' && count <= kMaxObjects) {
      const auto& run = runs[kept & 1];
      if (open_dicts > 0 && kept >= 2 && run.first != kNoRun) {
        if (!spilled) move_into(gathered, items);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(run.first), items.end());
        position = run.second;
        cut_pending = true;
        ++cut_short;
        return made(std::move(items));
      }
      position = before + 1;
      return std::unexpected(CosError::syntax("unexpected byte 0x3e", before));
    }
    if (position == before && count <= kMaxObjects) {
      // A too-deep element is dropped a byte at a time; the names before
      // it are no entries of the dictionary around.
      runs = {{{kNoRun, 0}, {kNoRun, 0}}};
      ++position;
      continue;
    }
    return std::unexpected(el.error());
  }
}

std::expected<Object, CosError> Lexer::dict_body(std::uint32_t depth) {
  // Entries are gathered and set in the order read once the end is found,
  // so a key written again replaces the earlier value in its place, as
  // setting each at once would. Past kGathered the dictionary is made and
  // grows as before.
  Gathered<object::Dict::Entry> gathered(gathered_entries());
  object::Dict dict;
  bool spilled = false;
  // The arrays inside know a dictionary is open around them.
  struct Open {
    std::uint32_t& dicts;
    explicit Open(std::uint32_t& d) : dicts(d) { ++dicts; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    ~Open() { --dicts; }
  } open(open_dicts);
  const auto set_gathered = [&] {
    for (auto& [key, value] : gathered.items()) dict.set(std::move(key), std::move(value));
    gathered.clear();
  };
  const auto keep = [&](std::string&& key, Object&& value) {
    if (spilled) {
      dict.set(std::move(key), std::move(value));
    } else if (gathered.size() < kGathered) {
      gathered.emplace(std::move(key), std::move(value));
    } else {
      dict.reserve(2 * kGathered);
      set_gathered();
      dict.set(std::move(key), std::move(value));
      spilled = true;
    }
  };
  while (true) {
    skip_white();
    if (position >= end) return std::unexpected(CosError::syntax("unterminated dictionary", end));
    if (bytes[position] != '/') {
      if (bytes[position] == '>' && position + 1 < end && bytes[position + 1] == '>') {
        position += 2;
        if (!spilled) {
          dict.reserve(gathered.size());
          set_gathered();
        }
        return made(std::move(dict));
      }
      // Junk in key position: parse it and throw it away. An unclosed
      // array or dictionary there is passed over as a value left out is,
      // so that it ends where a container around it closes rather than
      // taking the entries after it.
      std::size_t before = position;
      auto junk = object_depth(depth + 1);
      cut_pending = false;
      if (count > kMaxObjects) return std::unexpected(CosError::syntax("object too large", position));
      if (!junk && position < end &&
          (bytes[before] == '[' || (bytes[before] == '<' && before + 1 < end && bytes[before + 1] == '<'))) {
        position = before;
        skip_dropped();
      }
      if (position == before) ++position;
      continue;
    }
    ++position;
    std::string key = name_body();
    skip_white();
    if (position + 1 < end && bytes[position] == '>' && bytes[position + 1] == '>') {
      keep(std::move(key), Object());
      continue;
    }
    const std::size_t value_at = position, lost_before = too_deep + unreadable + cut_short;
    const std::size_t deep_before = too_deep, unreadable_before = unreadable;
    const Simple simple = simple_at(*this, depth + 1);
    auto value = simple == Simple::Number  ? number_or_ref()
                 : simple == Simple::Other ? object_depth(depth + 1)
                                           : simple_value(*this, simple);
    // An unclosed array in the value ended where this dictionary's next
    // entries begin; they are read from there.
    cut_pending = false;
    if (!value) {
      // A value that cannot be read fails the dictionary: what the entry
      // held, and so what the dictionary means, is unknown. The object's
      // reader decides what that costs (an object closed by "endobj"
      // reads as null, and is noted). Only a value nested past the limit
      // costs just its entry, passed over whole (an unclosed one up to
      // where a container around it closes), so that trees of any depth
      // keep their other entries; so does a value that failed because of
      // what was passed over in it. The innermost failed dictionary counts
      // the failure.
      const bool deep = too_deep != deep_before;
      if (!deep || position >= end || count > kMaxObjects) {
        if (unreadable == unreadable_before) ++unreadable;
        if (depth == 0 && left_out_key.empty()) left_out_key = key;
        return std::unexpected(value.error());
      }
      position = value_at;
      skip_dropped();
    }
    if (too_deep + unreadable + cut_short != lost_before && depth == 0 && left_out_key.empty()) left_out_key = key;
    if (value) keep(std::move(key), std::move(*value));
  }
}

// Passes over a value that is being left out: brackets are counted (not
// parsed), strings and names passed whole. A closing bracket that closes
// no bracket of the value belongs to a container around it, so an
// unclosed value ends there; otherwise the value ends with the bracket
// that closes its first one, or with the data.
void Lexer::skip_dropped() {
  std::vector<std::uint8_t> open;
  do {
    skip_white();
    if (position >= end) return;
    const std::uint8_t c = bytes[position];
    const bool pair = position + 1 < end && bytes[position + 1] == c;
    if (c == '[' || (c == '<' && pair)) {
      open.push_back(c);
      position += c == '[' ? 1 : 2;
    } else if (c == ']' || (c == '>' && pair)) {
      if (open.empty() || open.back() != (c == ']' ? '[' : '<')) return;
      open.pop_back();
      position += c == ']' ? 1 : 2;
    } else if (c == '(') {
      ++position;
      (void)literal_string();
    } else if (c == '<') {
      while (position < end && bytes[position] != '>') ++position;
      if (position < end) ++position;
    } else if (c == '/') {
      ++position;
      (void)token();
    } else if (token().empty()) {
      ++position;
    }
  } while (!open.empty());
}

std::string Lexer::name_body() {
  std::string out;
  std::size_t start = position;
  while (position < end && kByteClass[bytes[position]] == kRegular && bytes[position] != '#') ++position;
  out.assign(reinterpret_cast<const char*>(bytes.data() + start), position - start);
  while (position < end && is_regular(bytes[position])) {
    std::uint8_t c = bytes[position];
    if (c == '#' && position + 2 < end &&
        hex_value(bytes[position + 1]) >= 0 && hex_value(bytes[position + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(bytes[position + 1]) * 16 + hex_value(bytes[position + 2])));
      position += 3;
    } else {
      out.push_back(static_cast<char>(c));
      ++position;
    }
  }
  return out;
}

std::expected<PdfString, CosError> Lexer::literal_string() {
  std::string out;
  int depth = 1;
  while (position < end) {
    std::size_t run = position;
    while (run < end && kStringPlain[bytes[run]]) ++run;
    out.append(reinterpret_cast<const char*>(bytes.data() + position), run - position);
    position = run;
    if (position >= end) break;
    std::uint8_t c = bytes[position++];
    switch (c) {
      case ')':
        if (depth == 1) return PdfString{std::move(out), false};
        --depth;
        out.push_back(')');
        break;
      case '(':
        ++depth;
        out.push_back('(');
        break;
      case '\r':
        if (position < end && bytes[position] == '\n') ++position;
        out.push_back('\n');
        break;
      case '\\': {
        if (position >= end) return std::unexpected(CosError::syntax("unterminated string", end));
        std::uint8_t e = bytes[position++];
        switch (e) {
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case '\n': break;
          case '\r':
            if (position < end && bytes[position] == '\n') ++position;
            break;
          default:
            if (e >= '0' && e <= '7') {
              unsigned v = e - '0';
              for (int k = 0; k < 2 && position < end && bytes[position] >= '0' && bytes[position] <= '7'; ++k)
                v = v * 8 + (bytes[position++] - '0');
              out.push_back(static_cast<char>(v & 0xFF));
            } else {
              out.push_back(static_cast<char>(e));
            }
        }
        break;
      }
      default:
        out.push_back(static_cast<char>(c));
    }
  }
  return std::unexpected(CosError::syntax("unterminated string", end));
}

std::expected<PdfString, CosError> Lexer::hex_string() {
  std::string out;
  int high = -1;
  while (position < end) {
    std::uint8_t c = bytes[position++];
    if (is_white(c)) continue;
    if (c == '>') {
      if (high >= 0) out.push_back(static_cast<char>(high << 4));
      return PdfString{std::move(out), true};
    }
    int v = hex_value(c);
    if (v < 0) return std::unexpected(CosError::syntax("invalid hex digit", position));
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
  }
  return std::unexpected(CosError::syntax("unterminated hex string", end));
}

namespace {

// The reading of a number token that is not a plain decimal (a '+', a
// doubled sign, an exponent, many digits...), kept apart from the plain
// reading every other number takes: a real or an error, or none with `iv`
// set to the integer the token is.
[[gnu::noinline]] std::optional<Parsed> general_number(Lexer& lx, std::int64_t& iv) {
  const std::size_t start = lx.position;
  std::string_view tok = lx.token();
  if (!valid_utf8(tok)) return std::unexpected(CosError::syntax("bad number", lx.position));
  if (tok.find('.') != std::string_view::npos) return made(parse_real_token(tok));

  std::string_view t = tok;
  while (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.size() >= 2 && t[0] == '-' && t[1] == '-') t.remove_prefix(1);
  bool ok = false;
  if (!t.empty() && t != "-") {
    auto r = std::from_chars(t.data(), t.data() + t.size(), iv);
    ok = r.ec == std::errc() && r.ptr == t.data() + t.size();
  }
  if (!ok) {
    std::string_view f = t;
    bool neg = false;
    if (!f.empty() && (f[0] == '-')) neg = true, f.remove_prefix(1);
    else if (!f.empty() && f[0] == '+') f.remove_prefix(1);
    std::optional<double> v;
    if (!f.empty() && f[0] != '+' && f[0] != '-') v = parse_double(f);
    if (!v) return std::unexpected(CosError::syntax("bad number " + quoted(tok), start));
    return made(neg ? -*v : *v);
  }
  return std::nullopt;
}

}  // namespace

std::expected<Object, CosError> Lexer::number_or_ref() {
  std::int64_t iv = 0;
  const std::uint8_t* stop = nullptr;
  auto plain = plain_number(bytes.data() + position, bytes.data() + end, stop);
  if (plain && (stop == bytes.data() + end || kByteClass[*stop] != kRegular)) {
    position = static_cast<std::size_t>(stop - bytes.data());
    if (plain->real) return made(plain->value);
    iv = plain->integer;
  } else if (auto done = general_number(*this, iv)) {
    return std::move(*done);
  }
  if (iv < 0) return made(iv);

  // A non-negative integer may begin a reference "num gen R": a token of
  // digits, then the keyword. The generation reads as 0 past 32 bits and
  // stops at 65535 below that.
  std::size_t after = position;
  skip_white();
  if (position < end && bytes[position] >= '0' && bytes[position] <= '9') {
    std::uint64_t generation = 0;
    bool wide = false;
    while (position < end && bytes[position] >= '0' && bytes[position] <= '9') {
      generation = generation * 10 + (bytes[position] - '0');
      if (generation > 4294967295ULL) wide = true, generation = 4294967296ULL;
      ++position;
    }
    if (position >= end || kByteClass[bytes[position]] != kRegular) {
      skip_white();
      if (position < end && bytes[position] == 'R' &&
          (position + 1 >= end || kByteClass[bytes[position + 1]] != kRegular) && iv <= 4294967295LL) {
        ++position;
        const std::uint16_t g = wide ? 0 : generation > 65535 ? 65535 : static_cast<std::uint16_t>(generation);
        return made(object::ObjRef{static_cast<std::uint32_t>(iv), g});
      }
    }
  }
  position = after;
  return made(iv);
}

// ---- endstream search ----

namespace {
constexpr std::string_view kEndstream = "endstream";

std::optional<std::uint64_t> scan_endstream(std::span<const std::uint8_t> bytes, std::uint64_t from) {
  if (from >= bytes.size()) return std::nullopt;
  const void* p = memmem(bytes.data() + from, bytes.size() - from, kEndstream.data(), kEndstream.size());
  if (!p) return std::nullopt;
  return static_cast<const std::uint8_t*>(p) - bytes.data();
}
}  // namespace

const std::vector<std::uint64_t>& EndstreamIndex::positions(std::span<const std::uint8_t> bytes) {
  std::call_once(once_, [&] {
    std::uint64_t at = 0;
    while (auto p = scan_endstream(bytes, at)) {
      positions_.push_back(*p);
      at = *p + 1;
    }
  });
  return positions_;
}

std::optional<std::uint64_t> find_endstream(std::span<const std::uint8_t> bytes, std::uint64_t from,
                                            EndstreamIndex* index) {
  if (!index) return scan_endstream(bytes, from);
  const auto& pos = index->positions(bytes);
  auto it = std::lower_bound(pos.begin(), pos.end(), from);
  if (it == pos.end()) return std::nullopt;
  return *it;
}

// ---- indirect objects ----

std::expected<Indirect, CosError> parse_indirect_in(std::span<const std::uint8_t> bytes,
                                                    const SharedBuffer* source, std::uint64_t offset,
                                                    LengthResolver length,
                                                    EndstreamIndex* endstreams, Splitter splitter) {
  Lexer lx(bytes, offset > bytes.size() ? bytes.size() : static_cast<std::size_t>(offset));
  lx.splitter = splitter;
  lx.skip_white();
  auto t1 = lx.token();
  lx.skip_white();
  auto t2 = lx.token();
  auto num = parse_unsigned(t1);
  auto gen = parse_unsigned(t2);
  if (!num || !gen) return std::unexpected(CosError::syntax("expected object header", offset));
  if (!lx.eat_keyword("obj")) return std::unexpected(CosError::syntax("expected 'obj'", lx.position));
  Indirect out;
  out.num = *num > 4294967295ULL ? 4294967295U : static_cast<std::uint32_t>(*num);
  out.generation = *gen > 65535 ? 65535 : static_cast<std::uint16_t>(*gen);

  lx.count = 0;
  auto obj = lx.object_depth(0);
  out.too_deep = lx.too_deep;
  out.unreadable = lx.unreadable;
  out.cut_short = lx.cut_short;
  out.left_out_key = std::move(lx.left_out_key);
  if (!obj) {
    if (lx.eat_keyword("endobj")) return out;  // a null under that number
    return std::unexpected(obj.error());
  }
  lx.skip_white();
  if (!obj->is_dict() || !lx.eat_keyword("stream")) {
    out.object = std::move(*obj);
    return out;
  }

  std::size_t data_start = lx.position;
  {
    std::size_t p = lx.position;
    while (p < lx.end && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
    if (p < lx.end && bytes[p] == '\r') {
      ++p;
      if (p < lx.end && bytes[p] == '\n') ++p;
      data_start = p;
    } else if (p < lx.end && bytes[p] == '\n') {
      data_start = p + 1;
    }
  }

  object::Dict dict = std::move(*obj->as_dict_mut());
  std::optional<std::int64_t> declared;
  if (const Object* len = dict.get("Length")) {
    if (auto i = std::get_if<std::int64_t>(&len->value()))
      declared = *i;
    else if (auto r = len->as_ref())
      declared = length(r->num, r->generation);
  }

  std::uint64_t data_len = 0;
  bool accepted = false;
  if (declared && *declared >= 0 &&
      static_cast<std::uint64_t>(*declared) <= bytes.size() - data_start) {
    Lexer check(bytes, data_start + static_cast<std::size_t>(*declared));
    if (check.eat_keyword(kEndstream)) {
      accepted = true;
      data_len = static_cast<std::uint64_t>(*declared);
    }
  }
  if (!accepted) {
    auto found = find_endstream(bytes, data_start, endstreams);
    if (!found) return std::unexpected(CosError::syntax("stream without endstream", data_start));
    std::uint64_t e = *found;
    if (e > data_start && bytes[e - 1] == '\n') --e;
    if (e > data_start && bytes[e - 1] == '\r') --e;
    data_len = e - data_start;
  }
  std::uint64_t limit = source && *source ? (*source)->size() : bytes.size();
  if (data_start + data_len > limit)
    return std::unexpected(CosError::syntax("stream data past the end of the file", data_start));

  bytes::Bytes data;
  if (source && *source) {
    data = bytes::Bytes(*source, data_start, data_start + data_len);
  } else {
    data = bytes::Bytes::from(Buffer(bytes.begin() + data_start, bytes.begin() + data_start + data_len));
  }
  dict.set("Length", static_cast<std::int64_t>(data_len));
  out.object = Object(object::Stream(std::move(dict), std::move(data)));
  return out;
}

}  // namespace quarn_cos::parser
