// Objects, streams and references of the spooler's reader.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "quarn_filters/flate.hpp"
#include "weft_print/sheets.hpp"

namespace weft_print::sheets {
namespace {

// The first two cap a single lexer, which may get less when the shared budget is nearly used up.
// The third caps the decoded size of one stream.
constexpr std::uint64_t kLexObjects = 32000;
constexpr std::uint64_t kLexBytes = 1048576;
constexpr std::size_t kStreamLimit = 16777216;

bool is_space(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool is_delim(char c) {
  return is_space(c) || c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops at zero, since a plain unsigned subtraction would wrap to a huge allowance once the limit
// is passed.
std::uint64_t remaining(std::uint64_t limit, std::uint64_t used) { return used >= limit ? 0 : limit - used; }

// Charges one lexer's counts to the budget; false when anything went over.
bool charge_budget(const Lexer& lexer, ParseBudget& budget) {
  // The over flag is sticky: once set, every later charge fails, so one oversized object ends the
  // budget for the whole parse.
  if (lexer.over()) budget.over = true;
  if (budget.over) return false;
  if (budget.entries > ParseBudget::kEntries || budget.decoded > ParseBudget::kDecoded) budget.over = true;
  // The sums are tested before they are stored, so a refused charge leaves the counters as they
  // were.
  if (budget.objects + lexer.objects() > ParseBudget::kObjects ||
      budget.token_bytes + lexer.bytes() > ParseBudget::kTokenBytes)
    budget.over = true;
  if (budget.over) return false;
  budget.objects += lexer.objects();
  budget.token_bytes += lexer.bytes();
  return true;
}

// The lexer gets the smaller of its own cap and what the budget has left. Its use counts only once
// charge_budget is called with it.
Lexer budget_lexer(std::string_view data, std::size_t offset, const ParseBudget& budget) {
  return Lexer(data, offset, std::min(kLexObjects, remaining(ParseBudget::kObjects, budget.objects)),
               std::min(kLexBytes, remaining(ParseBudget::kTokenBytes, budget.token_bytes)));
}

// A number token as a decimal real. Read without the C library's locale,
// which a desktop toolkit may have set to one with a decimal comma.
std::optional<double> real_of(const Obj& obj) {
  auto* n = std::get_if<Obj::Number>(&obj.value);
  if (!n) return std::nullopt;
  std::string_view t = n->text;
  // from_chars takes a minus sign but no plus, so the plus is removed here; "+-1" must not slip
  // through as -1.
  if (t.starts_with('+')) {
    t.remove_prefix(1);
    if (t.starts_with('-')) return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole token must be consumed. The lexer lets "1.2.3" pass as a number, and it is refused
  // here because parsing stops at the second dot.
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Gives a value only for a plain integer token: "12.0" stops at the dot and a number beyond 64
// bits reports a range error, and both yield nothing.
std::optional<std::int64_t> Obj::int_value() const {
  auto* n = std::get_if<Number>(&value);
  if (!n) return std::nullopt;
  std::string_view t = n->text;
  // One sign at most: "+-1" is no integer.
  if (t.starts_with('+')) {
    t.remove_prefix(1);
    if (t.starts_with('-')) return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// The result points into dict, so it is valid only while dict lives unchanged. A missing key gives
// null.
const Obj* get(const Pairs& dict, std::string_view key) {
  for (const auto& [k, v] : dict)
    if (k == key) return &v;
  return nullptr;
}

// A comment ends before its CR or LF; the next turn of the loop then takes that byte as ordinary
// space.
void Lexer::skip_space() {
  while (pos_ < data_.size()) {
    char c = data_[pos_];
    if (is_space(c)) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
    } else {
      break;
    }
  }
}

// Returns an empty view when already at a delimiter, so callers must handle a word of length zero.
// Nothing is charged here.
std::string_view Lexer::word() {
  std::size_t start = pos_;
  while (pos_ < data_.size() && !is_delim(data_[pos_])) ++pos_;
  return data_.substr(start, pos_ - start);
}

// The count grows even when the charge is refused, so after one overrun all later charges of this
// lexer fail as well.
bool Lexer::charge(std::size_t n) {
  bytes_ += n;
  if (bytes_ > max_bytes_) {
    over_ = true;
    return false;
  }
  return true;
}

bool Lexer::keyword(std::string_view text) {
  skip_space();
  if (data_.substr(pos_, text.size()) != text) return false;
  std::size_t end = pos_ + text.size();
  // The match must end at a delimiter or at the end of data: "obj<<" matches "obj", while "object"
  // does not. On a mismatch only the leading space has been consumed.
  if (end < data_.size() && !is_delim(data_[end])) return false;
  pos_ = end;
  return true;
}

std::optional<std::uint64_t> Lexer::unsigned_number() {
  skip_space();
  std::size_t start = pos_;
  auto w = word();
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (w.empty() || ec != std::errc() || p != w.data() + w.size() ||
      !std::all_of(w.begin(), w.end(), is_digit)) {
    // Goes back to the start of the word, so the caller can try another reading of the same text.
    pos_ = start;
    return std::nullopt;
  }
  return v;
}

std::optional<Text> Lexer::name() {
  if (pos_ >= data_.size() || data_[pos_] != '/') return std::nullopt;
  ++pos_;
  auto w = word();
  // The charge is for the raw spelling, so an escape such as #42 costs three bytes though it
  // yields one.
  if (!charge(w.size())) return std::nullopt;
  Text out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    // An escape needs two hex digits after the #. "/A#42" gives "AB", since 4 * 16 + 2 is 66; an
    // incomplete or invalid escape stays as literal text.
    if (w[i] == '#' && i + 2 < w.size()) {
      int hi = hex_value(w[i + 1]), lo = hex_value(w[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(w[i]);
  }
  return out;
}

// Expects the position just after "<<" and consumes the closing ">>". Any malformed key or value
// discards the whole dictionary.
std::optional<Pairs> Lexer::dict_body(int depth) {
  Pairs pairs;
  while (true) {
    skip_space();
    if (pos_ >= data_.size()) return std::nullopt;
    if (data_.substr(pos_, 2) == ">>") {
      pos_ += 2;
      return pairs;
    }
    if (data_[pos_] != '/') return std::nullopt;
    // A key is a name, not an object of its own: it counts towards neither
    // the object limit nor the nesting.
    auto k = name();
    if (!k) return std::nullopt;
    auto value = object(depth + 1);
    if (!value) return std::nullopt;
    // With duplicate keys the last value wins. Removing the earlier pair keeps keys unique, which
    // lets get stop at its first match.
    std::erase_if(pairs, [&](const auto& p) { return p.first == *k; });
    pairs.emplace_back(std::move(*k), std::move(*value));
  }
}

std::optional<Obj> Lexer::object(int depth) {
  // Nested values come through here too, so array items and dictionary values each use up one
  // object. Running out sets over_, which callers can tell apart from malformed input.
  if (objects_ >= max_objects_) {
    over_ = true;
    return std::nullopt;
  }
  ++objects_;
  // Bounds the recursion through arrays and dictionaries. Excess depth is a plain parse failure
  // and does not set over_.
  if (depth > 64) return std::nullopt;
  skip_space();
  if (pos_ >= data_.size()) return std::nullopt;
  const char c = data_[pos_];
  if (c == '(') {
    int level = 0;
    std::size_t i = pos_;
    for (; i < data_.size(); ++i) {
      // The byte after a backslash is skipped, so an escaped parenthesis does not change the
      // level.
      if (data_[i] == '\\') {
        ++i;
      } else if (data_[i] == '(') {
        ++level;
      } else if (data_[i] == ')') {
        // Balanced inner parentheses belong to the string: in "(a(b)c)" the level runs 1, 2, 1, 0
        // and the string ends at the seventh byte.
        if (--level == 0) break;
      }
    }
    // Also covers a backslash as the last byte, where the extra step moves i beyond the size.
    if (i >= data_.size()) {
      pos_ = data_.size();
      return std::nullopt;
    }
    std::size_t len = i + 1 - pos_;
    if (!charge(len)) return std::nullopt;
    // The text is stored as written, with its parentheses and escapes still in place.
    Obj o{Obj::String{Text(data_.substr(pos_, len))}};
    pos_ = i + 1;
    return o;
  }
  // Must be tested before the single "<", or a dictionary would be read as a hex string.
  if (c == '<' && data_.substr(pos_, 2) == "<<") {
    pos_ += 2;
    auto body = dict_body(depth);
    if (!body) return std::nullopt;
    return Obj{Obj::Dict{std::move(*body)}};
  }
  if (c == '<') {
    auto end = data_.find('>', pos_);
    if (end == std::string_view::npos) return std::nullopt;
    std::size_t len = end + 1 - pos_;
    if (!charge(len)) return std::nullopt;
    // The hex digits are not decoded; the angle brackets stay in the text, which tells this form
    // from a parenthesized string.
    Obj o{Obj::String{Text(data_.substr(pos_, len))}};
    pos_ = end + 1;
    return o;
  }
  if (c == '[') {
    ++pos_;
    Obj::Array items;
    while (true) {
      skip_space();
      if (pos_ >= data_.size()) return std::nullopt;
      if (data_[pos_] == ']') {
        ++pos_;
        return Obj{std::move(items)};
      }
      auto item = object(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
  }
  if (c == '/') {
    auto n = name();
    if (!n) return std::nullopt;
    return Obj{Obj::Name{std::move(*n)}};
  }
  if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
    auto w = word();
    bool digit = false;
    for (char b : w) {
      // Only the character set is checked here. A token like "1-2" becomes a Number and fails
      // later, when its value is asked for.
      if (!(b == '+' || b == '-' || b == '.' || is_digit(b))) return std::nullopt;
      digit |= is_digit(b);
    }
    if (!digit) return std::nullopt;
    // An unsigned integer may begin a reference, so two more tokens are tried. "12 0 R" becomes a
    // Ref to object 12, generation 0.
    if (std::all_of(w.begin(), w.end(), is_digit)) {
      std::uint32_t num = 0;
      auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), num);
      if (ec == std::errc() && p == w.data() + w.size()) {
        std::size_t mark = pos_;
        auto gen = unsigned_number();
        if (gen && *gen < 65536 && keyword("R")) return Obj{Ref{num, static_cast<std::uint16_t>(*gen)}};
        // No reference after all: going back to the mark means that "[12 0 5]" still yields three
        // numbers.
        pos_ = mark;
      }
    }
    if (!charge(w.size())) return std::nullopt;
    return Obj{Obj::Number{Text(w)}};
  }
  auto w = word();
  if (w == "null") return Obj{Obj::Null{}};
  if (w == "true") return Obj{true};
  if (w == "false") return Obj{false};
  return std::nullopt;
}

std::optional<Indirect> indirect(std::string_view data, std::size_t offset, ParseBudget& budget) {
  // An offset equal to the size is let through and then fails at the missing object number.
  if (offset > data.size()) return std::nullopt;
  Lexer lexer = budget_lexer(data, offset, budget);
  auto num = lexer.unsigned_number();
  if (!num || *num > 0xffffffffu) return std::nullopt;
  // The generation must be present, but its value is dropped; callers compare only the object
  // number.
  if (!lexer.unsigned_number() || !lexer.keyword("obj")) return std::nullopt;
  auto object = lexer.object(0);
  // Charged before the result is looked at, so an object that fails to parse still costs budget.
  if (!charge_budget(lexer, budget)) return std::nullopt;
  if (!object) return std::nullopt;
  Indirect result{std::move(*object), std::nullopt, static_cast<std::uint32_t>(*num)};
  if (result.object.dict() && lexer.keyword("stream")) {
    std::size_t start = lexer.position();
    // CR LF counts as one line end. Taking only the CR would leave the LF as the first byte of the
    // stream.
    if (data.substr(start, 2) == "\r\n") {
      start += 2;
    } else if (start < data.size() && (data[start] == '\r' || data[start] == '\n')) {
      start += 1;
    }
    std::optional<std::size_t> end;
    if (const Obj* length = get(*result.object.dict(), "Length")) {
      auto n = length->int_value();
      // Comparing with the bytes left after start, instead of adding first, keeps a huge Length
      // from overflowing.
      if (n && *n >= 0 && static_cast<std::uint64_t>(*n) <= data.size() - start) {
        // Length is believed only if "endstream" follows, with optional space before it. Limits of
        // zero do no harm, because keyword charges nothing.
        Lexer probe(data, start + static_cast<std::size_t>(*n), 0, 0);
        if (probe.keyword("endstream")) end = start + static_cast<std::size_t>(*n);
      }
    }
    // Reached when Length is absent, wrong or not a direct integer. The first "endstream" then
    // marks the end, less one line end: in "abc\r\nendstream" the end moves from 5 to 3.
    if (!end) {
      auto found = data.find("endstream", start);
      if (found == std::string_view::npos) return std::nullopt;
      std::size_t e = found;
      if (e > start && data[e - 1] == '\n') --e;
      if (e > start && data[e - 1] == '\r') --e;
      end = e;
    }
    result.stream = data.substr(start, *end - start);
  }
  return result;
}

Inflated inflate(std::span<const std::uint8_t> input, bool zlib_header, std::size_t limit) {
  if (zlib_header) {
    // A zlib header needs method 8, a 16-bit value divisible by 31 and no preset dictionary. Bytes
    // 0x78 0x9C pass, as 30876 is 31 * 996.
    if (input.size() < 2 || (input[0] & 0x0f) != 8 || ((input[0] << 8) | input[1]) % 31 != 0 || (input[1] & 0x20))
      return {InflateOutcome::Failed, {}};
    input = input.subspan(2);
  }
  auto out = quarn_filters::flate::inflate_raw(input, limit);
  if (out) return {InflateOutcome::Complete, std::move(*out)};
  if (out.error().error.kind() == quarn_filters::FilterError::Kind::TooLarge) return {InflateOutcome::TooLarge, {}};
  // A failure still hands over what was decompressed before the error; decode makes use of it.
  return {InflateOutcome::Failed, std::move(out.error().partial)};
}

std::optional<Bytes> unpredict(Bytes data, const Pairs* params, std::size_t limit) {
  if (!params) return data;
  const Obj* pred = get(*params, "Predictor");
  // Without a usable Predictor, or with 1, the data is passed on unchanged.
  if (!pred || !pred->int_value() || *pred->int_value() == 1) return data;
  // Values 2 to 9 are refused. From 10 upwards the number itself no longer matters, because each
  // row names its filter in its first byte.
  if (*pred->int_value() < 10) return std::nullopt;
  auto param = [&](std::string_view key, std::int64_t fallback) -> std::int64_t {
    const Obj* v = get(*params, key);
    if (!v || !v->int_value()) return fallback;
    return *v->int_value();
  };
  const std::int64_t colors = param("Colors", 1), bpc = param("BitsPerComponent", 8), columns = param("Columns", 1);
  // These ranges also bound the product below: at most 32 * 16 * 1048576 bits, which fits easily
  // in 64 bits.
  if (colors < 1 || colors > 32) return std::nullopt;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return std::nullopt;
  if (columns < 1 || columns > 1048576) return std::nullopt;
  // Both sizes round up to whole bytes. Three colors of 8 bits in 4 columns give a row of 12 and a
  // pixel step of 3, and each input row takes 13 bytes with its filter byte.
  const std::size_t row = static_cast<std::size_t>((colors * bpc * columns + 7) / 8);
  const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>((colors * bpc + 7) / 8));
  // Only whole rows are accepted, so data cut off within a row is refused.
  if (row > limit || data.size() % (row + 1) != 0) return std::nullopt;
  const std::size_t rows = data.size() / (row + 1);
  if (rows * row > limit) return std::nullopt;
  Bytes out(rows * row);
  // Stands in for the row above the first one, where the filters expect zeros.
  std::vector<std::uint8_t> zero(row, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t type = data[r * (row + 1)];
    const std::uint8_t* in = &data[r * (row + 1) + 1];
    std::uint8_t* cur = &out[r * row];
    const std::uint8_t* prev = r ? &out[(r - 1) * row] : zero.data();
    for (std::size_t i = 0; i < row; ++i) {
      // Neighbours come from the output already rebuilt, not from the input, so rows and bytes
      // must be processed in order. Left of the first pixel they count as zero.
      int left = i >= bpp ? cur[i - bpp] : 0, up = prev[i], ul = i >= bpp ? prev[i - bpp] : 0;
      int add = 0;
      switch (type) {
        case 0: break;
        case 1: add = left; break;
        case 2: add = up; break;
        case 3: add = (left + up) / 2; break;
        case 4: {
          // The Paeth filter picks the neighbour closest to left + up - ul. With left 10, up 20
          // and ul 12 the target is 18, the distances are 8, 2 and 6, and up is taken.
          int p = left + up - ul, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - ul);
          add = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : ul);
          break;
        }
        default: return std::nullopt;
      }
      // The sum wraps modulo 256 as the filters require: 200 + 100 gives 44.
      cur[i] = static_cast<std::uint8_t>(in[i] + add);
    }
  }
  return out;
}

std::optional<Bytes> decode(const Pairs& dict, std::string_view raw, ParseBudget& budget) {
  if (budget.over) return std::nullopt;
  if (budget.decoded >= ParseBudget::kDecoded) {
    budget.over = true;
    return std::nullopt;
  }
  // Output is held to the smaller of the per-stream cap and the decoded bytes still left in the
  // budget.
  const std::size_t limit = std::min<std::uint64_t>(kStreamLimit, ParseBudget::kDecoded - budget.decoded);
  std::vector<std::string> filters;
  if (const Obj* f = get(dict, "Filter")) {
    if (auto* n = std::get_if<Obj::Name>(&f->value)) {
      filters.push_back(n->text);
    } else if (auto* a = f->array()) {
      for (const auto& item : *a) {
        auto* name = std::get_if<Obj::Name>(&item.value);
        if (!name) return std::nullopt;
        filters.push_back(name->text);
      }
    } else {
      return std::nullopt;
    }
  }
  const Pairs* params = nullptr;
  if (const Obj* p = get(dict, "DecodeParms")) {
    if (p->dict()) {
      // Of an array only the first dictionary is used, which suffices because at most one filter
      // is accepted below.
      params = p->dict();
    } else if (auto* a = p->array(); a && !a->empty() && (*a)[0].dict()) {
      params = (*a)[0].dict();
    }
  }
  const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
  Bytes result;
  if (filters.empty()) {
    if (raw.size() > limit) {
      // Too much output marks the budget as over and so ends further work, while a malformed
      // stream only fails by itself.
      budget.over = true;
      return std::nullopt;
    }
    result.assign(input.begin(), input.end());
  } else if (filters.size() == 1 && (filters[0] == "FlateDecode" || filters[0] == "Fl")) {
    Inflated z = inflate(input, true, limit);
    if (z.outcome == InflateOutcome::TooLarge) {
      budget.over = true;
      return std::nullopt;
    }
    // With no output at all, the data is tried again as raw deflate from its first byte, without a
    // header. Partial output skips the retry and is used as it is.
    if (z.outcome == InflateOutcome::Failed && z.data.empty()) {
      z = inflate(input, false, limit);
      if (z.outcome == InflateOutcome::TooLarge) {
        budget.over = true;
        return std::nullopt;
      }
      if (z.outcome == InflateOutcome::Failed) return std::nullopt;
    }
    auto un = unpredict(std::move(z.data), params, limit);
    if (!un) return std::nullopt;
    result = std::move(*un);
  } else {
    // Filter chains and other filters are refused, even where the first of them is known.
    return std::nullopt;
  }
  if (budget.entries > ParseBudget::kEntries || budget.decoded + result.size() > ParseBudget::kDecoded ||
      budget.objects > ParseBudget::kObjects || budget.token_bytes > ParseBudget::kTokenBytes) {
    budget.over = true;
    return std::nullopt;
  }
  budget.decoded += result.size();
  return result;
}

const ObjStm* Reader::object_stream(std::uint32_t number) {
  // Failures are remembered too: an empty slot answers null without parsing the stream again.
  if (auto it = streams_.find(number); it != streams_.end()) return it->second ? &*it->second : nullptr;
  // The empty slot goes in before any work, so each early return below leaves a recorded failure.
  auto& slot = streams_[number];
  auto entry = entries.find(number);
  // The container must lie directly in the file; one that is itself kept in an object stream is
  // refused.
  if (entry == entries.end() || entry->second.kind != Entry::Kind::Offset) return nullptr;
  auto obj = indirect(data_, static_cast<std::size_t>(std::min<std::uint64_t>(entry->second.offset, SIZE_MAX)), budget);
  if (!obj || obj->number != number || !obj->object.dict() || !obj->stream) return nullptr;
  const Pairs& dict = *obj->object.dict();
  const Obj* type = get(dict, "Type");
  const Obj* n = get(dict, "N");
  if (!type || !type->is_name("ObjStm") || !n || !n->int_value() || *n->int_value() < 0) return nullptr;
  // The declared count is charged before decoding, so a huge N is stopped before the loop that
  // relies on it.
  budget.entries += static_cast<std::uint64_t>(*n->int_value());
  if (budget.exceeded()) {
    budget.over = true;
    return nullptr;
  }
  auto bytes = decode(dict, *obj->stream, budget);
  if (!bytes) return nullptr;
  const Obj* first = get(dict, "First");
  if (!first || !first->int_value() || *first->int_value() < 0) return nullptr;
  const auto first_offset = static_cast<std::uint64_t>(*first->int_value());
  ObjStm stm{std::move(*bytes), {}};
  std::string_view text(reinterpret_cast<const char*>(stm.data.data()), stm.data.size());
  // No limits are needed here: the header holds only integers, and the loop is bounded by N,
  // already charged above.
  Lexer lexer(text, 0, UINT64_MAX, UINT64_MAX);
  for (std::int64_t i = 0; i < *n->int_value(); ++i) {
    auto num = lexer.unsigned_number();
    if (!num) break;
    auto off = lexer.unsigned_number();
    // A bad pair ends the table but keeps the pairs before it. Offsets count from First: with
    // First 20, the pair "11 5" puts object 11 at 25.
    if (!off || *num > 0xffffffffu || *off > UINT64_MAX - first_offset) break;
    stm.objects.emplace_back(static_cast<std::uint32_t>(*num), static_cast<std::size_t>(first_offset + *off));
  }
  slot = std::move(stm);
  return &*slot;
}

// Follows references until a direct value is found. When stream is given, it tells whether the
// object last read carried stream data; a value that was never a reference reports false.
std::optional<Obj> Reader::resolve(const Obj& value, bool* stream) {
  if (stream) *stream = false;
  if (!value.ref()) return value;
  Obj current = value;
  for (int step = 0; step < 8; ++step) {
    const Ref* ref = current.ref();
    if (!ref) return current;
    // At most seven lookups are made, so references that form a circle end here instead of
    // looping.
    if (step == 7 || budget.over || entries.empty()) return std::nullopt;
    auto it = entries.find(ref->num);
    if (it == entries.end() || it->second.kind == Entry::Kind::Free) return std::nullopt;
    const std::uint32_t wanted = ref->num;
    if (it->second.kind == Entry::Kind::Offset) {
      if (it->second.offset > data_.size()) return std::nullopt;
      auto obj = indirect(data_, static_cast<std::size_t>(it->second.offset), budget);
      // The object found must bear the number asked for; otherwise the entry points at the wrong
      // place. The generation is not compared.
      if (!obj || obj->number != wanted) return std::nullopt;
      if (stream) *stream = obj->stream.has_value();
      current = std::move(obj->object);
    } else {
      const Entry e = it->second;
      const ObjStm* stm = object_stream(e.stream);
      // Both the index and the object number have to agree with the stream's own table.
      if (!stm || e.index >= stm->objects.size() || stm->objects[e.index].first != wanted) return std::nullopt;
      std::string_view text(reinterpret_cast<const char*>(stm->data.data()), stm->data.size());
      if (stm->objects[e.index].second > text.size()) return std::nullopt;
      Lexer lexer = budget_lexer(text, stm->objects[e.index].second, budget);
      auto obj = lexer.object(0);
      // The charge comes first in the condition, so a failed parse is paid for as well.
      if (!charge_budget(lexer, budget) || !obj) return std::nullopt;
      if (stream) *stream = false;
      current = std::move(*obj);
    }
  }
  return std::nullopt;
}

std::optional<Rect> Reader::rect(const Obj* value) {
  if (!value) return std::nullopt;
  auto v = resolve(*value);
  if (!v || !v->array() || v->array()->size() != 4) return std::nullopt;
  double n[4];
  for (int i = 0; i < 4; ++i) {
    // Each coordinate may be a reference of its own, so it is resolved before it is read as a
    // number.
    auto e = resolve((*v->array())[i]);
    if (!e) return std::nullopt;
    auto r = real_of(*e);
    if (!r) return std::nullopt;
    n[i] = *r;
  }
  // Opposite corners may come in any order: [200 300 0 0] becomes 0, 0, 200, 300.
  return Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

}  // namespace weft_print::sheets
