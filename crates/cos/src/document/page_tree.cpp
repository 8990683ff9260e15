#include "quarn_cos/document/page_tree.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/appended.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/reader.hpp"
#include "quarn_cos/document/skip_value.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_platform/thread.hpp"
#include "byte_class.hpp"
#include "extended.hpp"
#include "headers_seen.hpp"
#include "page_release.hpp"
#include "notes.hpp"
#include "plain_header.hpp"

namespace quarn_cos::document::page_tree {

using object::Array;
using object::Dict;
using object::Object;
using object::ObjectPtr;
using object::ObjRef;

namespace {

// The bytes of the page copies one repair may make.
constexpr std::size_t kCopyBudget = std::size_t{64} << 20;

using notes::kDirectCatalog;
constexpr std::string_view kTreeNote = notes::kPageTree;

bool type_is(const Dict& dict, std::string_view value) {
  auto type = dict.name("Type");
  return type && *type == value;
}

// The catalog's /Pages reference; none when the catalog or the entry can't
// be read.
std::optional<ObjRef> tree_root(const Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::nullopt;
  auto catalog = document.try_get_reference(root->num, root->generation);
  if (!catalog) return std::nullopt;
  const Dict* dict = (*catalog)->dict_or_stream_dict();
  return dict ? dict->reference("Pages") : std::nullopt;
}

// What glances taken ahead found of each kid's /Annots, batch by batch:
// its PageList::annots_at, and for kAnnotsAsListed its references, in the
// batch's `refs` from its `from` to the next kid's (the end for the
// batch's last). A batch whose kids note nothing holds nothing.
struct AheadAnnots {
  struct Batch {
    std::vector<std::uint32_t> at;
    std::vector<std::uint32_t> from;
    std::vector<ObjRef> refs;
  };
  std::vector<Batch> batches;
  std::size_t total = 0;
};

// A node and the array its kids are read from: the node's direct /Kids, or
// an array object of its own.
struct Level {
  ObjRef node;
  ObjectPtr node_object;
  // Set when /Kids is an array object of its own.
  std::optional<ObjRef> array_ref;
  ObjectPtr array_object;
  std::size_t next = 0;
  // The kids as repaired, made on the first repair in this array.
  std::optional<Array> edited;
  // Listings of nodes already walked, left out when the kids are stored.
  std::vector<std::size_t> dropped;
  std::int64_t count = 0;
  // A node told from a glance at its bytes (node_object empty): its kids,
  // every one a reference, without the array a whole reading builds.
  bool glanced = false;
  std::vector<ObjRef> refs;
  // For a glanced node of many kids, what glances taken ahead found of
  // each (see glance_ahead); empty when none were taken.
  std::vector<std::uint8_t> ahead;
  // Beside `ahead`: what glance_ahead found of each kid's /Annots.
  AheadAnnots ahead_annots;
  // For the kids of one batch of `ahead` (uncached_batch), whether the
  // document's cache held none of each when the walk reached the batch,
  // asked under one lock for the batch instead of one for each kid.
  std::size_t uncached_batch = SIZE_MAX;
  std::vector<std::uint8_t> uncached;

  const Array* kids() const {
    if (edited) return &*edited;
    if (glanced) return nullptr;
    if (array_ref) return array_object->as_array();
    const Dict* d = node_object->dict_or_stream_dict();
    const Object* k = d ? d->get("Kids") : nullptr;
    return k ? k->as_array() : nullptr;
  }
};

// The level for a node, or none when it has no readable array of kids.
std::optional<Level> open_level(const Document& document, ObjRef ref, ObjectPtr object) {
  const Dict* dict = object->dict_or_stream_dict();
  const Object* kids = dict ? dict->get("Kids") : nullptr;
  if (kids == nullptr) return std::nullopt;
  Level level{ref, std::move(object)};
  if (auto array_ref = kids->as_ref()) {
    auto array = document.try_get_reference(array_ref->num, array_ref->generation);
    if (!array || !(*array)->as_array()) return std::nullopt;
    level.array_ref = *array_ref;
    level.array_object = std::move(*array);
  } else if (!kids->as_array()) {
    return std::nullopt;
  }
  return level;
}

// Writes a level's repaired kids back into the overlay, into the node
// itself: an array object of kids may be shared by several nodes, whose
// listings are repaired apart.
void store(Document& document, Level& level) {
  if (!level.edited) return;
  for (auto at = level.dropped.rbegin(); at != level.dropped.rend(); ++at)
    level.edited->erase(level.edited->begin() + static_cast<std::ptrdiff_t>(*at));
  if (!level.node_object) {
    // A glanced node is read whole only now that its kids change.
    auto read = document.try_get_reference(level.node.num, level.node.generation);
    if (!read) return;
    level.node_object = std::move(*read);
  }
  Object copy = *level.node_object;
  if (Dict* d = copy.dict_or_stream_dict_mut()) d->set("Kids", Object(std::move(*level.edited)));
  document.set(level.node.num, level.node.generation, std::move(copy));
}

// ---- A glance at a page ----
//
// Most of the objects a tree walk reads are pages, and of a page the walk
// needs only that it is a dictionary, its /Type and that it has no /Kids.
// A glance tells that from the bytes without building the dictionary: it
// reads a plain dictionary the way the parser does and gives up on anything
// else (junk the parser would drop, a failing value, deep nesting, a stream),
// which is then read whole.

constexpr std::uint32_t kGlanceDepth = 32;
constexpr std::size_t kGlanceValues = 65536;

struct Glance {
  std::optional<std::string> type;
  bool kids = false;
  // PageEntry bits of the entries found.
  std::uint8_t entries = kGlanced;
  // The object stream the page was read from.
  std::optional<std::uint32_t> stream;
  // Read with kids: how many /Kids keys the dictionary has, where the last
  // one's entry lies (its key to its array's ']') and where the dictionary
  // ends, as places in the bytes read.
  std::size_t kids_keys = 0;
  std::size_t kids_from = 0, kids_to = 0, end = 0;
  // The object's place in the file, for one read from the file itself.
  std::optional<std::uint64_t> at;
  // Where the value of the dictionary's last /Annots entry begins, as a
  // place in the bytes read; 0 when the quick glance did not note one.
  std::size_t annots_value = 0;
  // Set when that value is an array of references, which are these.
  bool annots_listed = false;
  std::vector<ObjRef> annots_refs;
  // Read with kids: the value of the last /Count entry where the quick
  // glance read it as a plain non-negative integer; none for any other
  // value or none at all.
  std::optional<std::int64_t> count;
};

bool skip_dict_body(parser::Lexer& lx, std::uint32_t depth, std::size_t& values, Glance* top);

// Whether `text` is `word`, compared at a length known where it is asked,
// so that the compiler compares the bytes in place: a glance asks this of
// every key of every page, and a call to compare strings of a run-time
// length for each was a few per cent of the opening of 50,000 pages.
template <std::size_t N>
bool is_word(std::string_view text, const char (&word)[N]) {
  return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}
template <std::size_t N>
bool is_word(const std::optional<std::string>& text, const char (&word)[N]) {
  return text && is_word(std::string_view(*text), word);
}

// Whether a name holds a '#' (an escape), looked for in place: the keys of
// a page are a few bytes each, which a call to search memory costs more to
// look through.
bool has_escape(std::string_view name) {
  for (char c : name)
    if (c == '#') return true;
  return false;
}

bool digits_only(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

using parser::detail::kByteClass;
using parser::detail::kRegular;
using parser::detail::kWhite;

// The end of the run of regular bytes from `at`.
std::size_t run_end(const parser::Lexer& lx, std::size_t at) {
  while (at < lx.end && kByteClass[lx.bytes[at]] == kRegular) ++at;
  return at;
}

// The end of the run of digits from `at`.
std::size_t digits_end(const parser::Lexer& lx, std::size_t at) {
  while (at < lx.end && static_cast<unsigned>(lx.bytes[at] - '0') < 10) ++at;
  return at;
}

// Where white space and comments from `at` end, as Lexer::skip_white reads
// them.
std::size_t white_end(const parser::Lexer& lx, std::size_t at) {
  while (at < lx.end) {
    const std::uint8_t c = lx.bytes[at];
    if (kByteClass[c] == kWhite) {
      ++at;
    } else if (c == '%') {
      while (at < lx.end && lx.bytes[at] != '\r' && lx.bytes[at] != '\n') ++at;
    } else {
      break;
    }
  }
  return at;
}

// Steps over a number token at the lexer, its bytes read once: a
// non-negative integer written as plain digits, with the "gen R" after it
// that makes it a reference, where the parser's number reading stops; or a
// token the parser reads as a real (regular ASCII bytes from a digit, sign
// or point, with a point among them, which its number reading always
// accepts). False, with the lexer where it was, for anything else. Most
// values of a page are such numbers and references. Of the token after a
// plain number only its digits are read: in an array of numbers it is the
// next element, read again in its turn.
bool skip_number(parser::Lexer& lx) {
  const std::size_t start = lx.position;
  std::size_t at = digits_end(lx, start);
  // Eighteen digits always fit the parser's integer.
  if (at > start && at - start <= 18 && (at == lx.end || kByteClass[lx.bytes[at]] != kRegular)) {
    lx.position = at;
    const std::size_t gen = white_end(lx, at);
    const std::size_t gen_end = digits_end(lx, gen);
    if (gen_end == gen || (gen_end < lx.end && kByteClass[lx.bytes[gen_end]] == kRegular)) return true;
    const std::size_t r = white_end(lx, gen_end);
    if (r >= lx.end || lx.bytes[r] != 'R' || (r + 1 < lx.end && kByteClass[lx.bytes[r + 1]] == kRegular)) return true;
    std::uint64_t value = 0;
    for (std::size_t i = start; i < at; ++i) value = value * 10 + static_cast<std::uint64_t>(lx.bytes[i] - '0');
    if (value <= 4294967295ULL) lx.position = r + 1;
    return true;
  }
  // The digits passed hold no point and no byte past ASCII.
  bool point = false, high = false;
  for (; at < lx.end && kByteClass[lx.bytes[at]] == kRegular; ++at) {
    point = point || lx.bytes[at] == '.';
    high = high || lx.bytes[at] >= 0x80;
  }
  if (point && !high) {
    lx.position = at;
    return true;
  }
  return false;
}

// Steps over one value as the parser reads it; false when the parser might
// read it otherwise than whole.
bool skip_value(parser::Lexer& lx, std::uint32_t depth, std::size_t& values) {
  if (depth > kGlanceDepth || ++values > kGlanceValues) return false;
  lx.position = white_end(lx, lx.position);
  if (lx.at_end()) return false;
  const std::uint8_t c = lx.peek();
  if (c == '[') {
    ++lx.position;
    while (true) {
      lx.position = white_end(lx, lx.position);
      if (lx.at_end()) return false;
      if (lx.peek() == ']') {
        ++lx.position;
        return true;
      }
      if (!skip_value(lx, depth + 1, values)) return false;
    }
  }
  if (c == '<' && lx.position + 1 < lx.end && lx.bytes[lx.position + 1] == '<') {
    lx.position += 2;
    return skip_dict_body(lx, depth, values, nullptr);
  }
  if (((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') && skip_number(lx)) return true;
  if (c == '/') {
    // The parser's name reading spans the whole run of regular bytes,
    // whatever '#' escapes it decodes.
    lx.position = run_end(lx, lx.position + 1);
    return true;
  }
  // Strings, other numbers and references, and keywords: read as the
  // parser reads them, none of them large.
  return lx.object_depth(depth).has_value();
}

bool skip_dict_body(parser::Lexer& lx, std::uint32_t depth, std::size_t& values, Glance* top) {
  std::string decoded;
  while (true) {
    lx.position = white_end(lx, lx.position);
    if (lx.at_end()) return false;
    if (lx.peek() == '>') {
      if (lx.position + 1 >= lx.end || lx.bytes[lx.position + 1] != '>') return false;
      lx.position += 2;
      return true;
    }
    if (lx.peek() != '/') return false;
    const std::size_t key_start = lx.position + 1;
    lx.position = run_end(lx, key_start);
    std::string_view key(reinterpret_cast<const char*>(lx.bytes.data() + key_start), lx.position - key_start);
    if (top && key.find('#') != std::string_view::npos) {
      // The key as the parser decodes it.
      lx.position = key_start;
      decoded = lx.name_body();
      key = decoded;
    }
    lx.position = white_end(lx, lx.position);
    // A key without a value holds null; a later entry of the same key
    // replaces an earlier one.
    const bool bare = lx.position + 1 < lx.end && lx.bytes[lx.position] == '>' && lx.bytes[lx.position + 1] == '>';
    if (top) {
      if (key == "Kids") top->kids = true;
      else if (key == "Annots") top->entries |= kAnnots;
      else if (key == "Trans") top->entries |= kTrans;
      else if (key == "Dur") top->entries |= kDur;
      else if (key == "Type") {
        top->type.reset();
        if (!bare && !lx.at_end() && lx.peek() == '/') {
          ++lx.position;
          top->type = lx.name_body();
          continue;
        }
      }
    }
    if (!bare && !skip_value(lx, depth + 1, values)) return false;
  }
}

// ---- The quick glance ----
//
// The same reading straight over the bytes, for what page dictionaries are
// made of: names, integers, references, reals, true, false, null, arrays and
// dictionaries. On anything else (a string, a '#' in a key or in the /Type,
// a token the parser might refuse, a limit reached) it gives up, and the
// glance above reads the dictionary instead; so where it answers, it answers
// as that glance does.

struct QuickScan {
  const std::uint8_t* at;
  const std::uint8_t* end;

  void white() {
    while (at < end) {
      if (kByteClass[*at] == kWhite) {
        ++at;
      } else if (*at == '%') {
        while (at < end && *at != '\r' && *at != '\n') ++at;
      } else {
        break;
      }
    }
  }
  std::string_view run() {
    const std::uint8_t* start = at;
    while (at < end && kByteClass[*at] == kRegular) ++at;
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(at - start)};
  }
  // A value the parser reads from a run of regular bytes; false to give up.
  // With `integer`, a plain non-negative integer read is kept there.
  bool scalar(std::optional<std::int64_t>* integer = nullptr) {
    const char first = static_cast<char>(*at);
    if (first >= '0' && first <= '9') {
      // A token of plain digits read once, its value with it: most values
      // of a page are such numbers and the references they begin.
      const std::uint8_t* const start = at;
      std::uint64_t value = 0;
      while (at < end && *at >= '0' && *at <= '9') value = value * 10 + static_cast<std::uint64_t>(*at++ - '0');
      if (at == end || kByteClass[*at] != kRegular) {
        const auto size = static_cast<std::size_t>(at - start);
        if (size > 18) return false;
        // "num gen R", as skip_plain_number reads it.
        const std::uint8_t* after = at;
        white();
        if (at < end && *at >= '0' && *at <= '9') {
          while (at < end && *at >= '0' && *at <= '9') ++at;
          const bool plain = at == end || kByteClass[*at] != kRegular;
          white();
          const bool addressable = size < 10 || value <= 4294967295ULL;
          if (plain && addressable && at < end && *at == 'R' && (at + 1 == end || kByteClass[at[1]] != kRegular)) {
            ++at;
            return true;
          }
        }
        at = after;
        if (integer) *integer = static_cast<std::int64_t>(value);
        return true;
      }
      // A token that goes on past its digits is a number the parser reads
      // when it holds a point and no byte past ASCII (the digits passed hold
      // neither), its bytes read once more no further than here.
      bool point = false;
      for (; at < end && kByteClass[*at] == kRegular; ++at) {
        if (*at >= 0x80) return false;
        point = point || *at == '.';
      }
      return point;
    }
    const std::string_view token = run();
    if (first == '-' && token.size() > 1 && token.size() <= 19 && digits_only(token.substr(1))) return true;
    if ((first >= '0' && first <= '9') || first == '-' || first == '.') {
      // A real: the parser reads any ASCII number token with a point.
      bool point = false;
      for (char c : token) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        point = point || c == '.';
      }
      return point;
    }
    return token == "true" || token == "false" || token == "null";
  }
  // A token of one to `most` digits and its value, read in one pass; false
  // for an empty run, a longer one, or a token that goes on past its digits.
  bool digit_run(std::size_t most, std::uint64_t& value) {
    const std::uint8_t* start = at;
    value = 0;
    while (at < end && *at >= '0' && *at <= '9') value = value * 10 + static_cast<std::uint64_t>(*at++ - '0');
    const auto size = static_cast<std::size_t>(at - start);
    return size > 0 && size <= most && (at == end || kByteClass[*at] != kRegular);
  }
  // After the '[' of an array: its elements as references "num gen R", as
  // the parser reads them, and the ']' after them; false to give up on
  // anything else (another kind of value, a number the parser would not
  // take as the start of a reference), or past `limit` elements.
  bool references(std::vector<ObjRef>& out, std::size_t limit) {
    out.clear();
    while (true) {
      white();
      if (at >= end) return false;
      if (*at == ']') {
        ++at;
        return true;
      }
      if (out.size() >= limit) return false;
      std::uint64_t num = 0, gen = 0;
      if (!digit_run(10, num) || num > 4294967295ULL) return false;
      white();
      if (!digit_run(9, gen)) return false;
      white();
      if (at >= end || *at != 'R' || (at + 1 < end && kByteClass[at[1]] == kRegular)) return false;
      ++at;
      // The parser keeps a generation past the largest as the largest.
      out.push_back(ObjRef{static_cast<std::uint32_t>(num), static_cast<std::uint16_t>(std::min<std::uint64_t>(gen, 65535))});
    }
  }
};

// The most kids a glance at a node reads; a larger array is read whole.
constexpr std::size_t kGlanceKids = std::size_t{1} << 20;
// The most references of a page's /Annots array a glance keeps: a page of
// a book's index or contents lists a few hundred links, which its readers
// then need not read again.
constexpr std::size_t kAnnotsListed = 1024;
// The references of /Annots arrays the list keeps for all pages: this many
// a page on average.
constexpr std::size_t kAnnotsListedEach = 64;

// The glance at the dictionary whose "<<" the lexer has just passed; none
// to give up, with the lexer where it was. With `kids`, a /Kids entry of
// the dictionary is read into it, and a /Kids that is not an array of
// references gives up.
std::optional<Glance> quick_glance(parser::Lexer& lx, std::vector<ObjRef>* kids = nullptr) {
  QuickScan scan{lx.bytes.data() + lx.position, lx.bytes.data() + lx.end};
  // Open containers, the top dictionary first: whether each is a dictionary
  // and, for a dictionary, whether a value is due.
  struct Open {
    bool dict;
    bool value_due;
  };
  std::array<Open, kGlanceDepth + 1> open{};
  std::size_t top = 0;
  open[0] = {true, false};
  std::size_t values = 0;
  bool type_due = false;
  bool count_due = false;
  Glance out;
  // Ends a value in the container at `top`.
  auto done = [&] {
    if (open[top].dict) open[top].value_due = false;
  };
  while (true) {
    scan.white();
    if (scan.at >= scan.end) return std::nullopt;
    const std::uint8_t c = *scan.at;
    Open& here = open[top];
    if (here.dict && !here.value_due) {
      if (c == '>') {
        if (scan.at + 1 >= scan.end || scan.at[1] != '>') return std::nullopt;
        scan.at += 2;
        if (top == 0) {
          lx.position = static_cast<std::size_t>(scan.at - lx.bytes.data());
          out.end = lx.position;
          return out;
        }
        --top;
        done();
        continue;
      }
      if (c != '/') return std::nullopt;
      const std::uint8_t* key_at = scan.at;
      ++scan.at;
      const std::string_view key = scan.run();
      if (top == 0) {
        if (has_escape(key)) return std::nullopt;
        if (is_word(key, "Kids")) {
          out.kids = true;
        } else if (is_word(key, "Annots")) {
          out.entries |= kAnnots;
          // A later entry replaces what an earlier one noted.
          out.annots_value = 0;
          out.annots_listed = false;
          out.annots_refs.clear();
        } else if (is_word(key, "Trans")) {
          out.entries |= kTrans;
        } else if (is_word(key, "Dur")) {
          out.entries |= kDur;
        }
        type_due = is_word(key, "Type");
        if (type_due) out.type.reset();
        // Only a node's count is kept: pages are glanced without kids.
        count_due = kids != nullptr && is_word(key, "Count");
        if (count_due) out.count.reset();
      }
      scan.white();
      // A key without a value holds null.
      if (scan.at + 1 < scan.end && scan.at[0] == '>' && scan.at[1] == '>') {
        if (kids && top == 0 && is_word(key, "Kids")) return std::nullopt;
        type_due = false;
        count_due = false;
        continue;
      }
      if (top == 0 && is_word(key, "Annots")) {
        out.annots_value = static_cast<std::size_t>(scan.at - lx.bytes.data());
        // An array of a few references, as most pages list their
        // annotations, is kept as read: its readers need not read the page
        // again. Its values count as the scan below counts them.
        if (scan.at < scan.end && *scan.at == '[') {
          QuickScan probe = scan;
          ++probe.at;
          if (probe.references(out.annots_refs, kAnnotsListed)) {
            values += 1 + out.annots_refs.size();
            if (values > kGlanceValues) return std::nullopt;
            scan = probe;
            out.annots_listed = true;
            continue;
          }
          out.annots_refs.clear();
        }
      }
      if (kids && top == 0 && is_word(key, "Kids")) {
        // A later /Kids replaces an earlier one, as in the parser.
        if (scan.at >= scan.end || *scan.at != '[') return std::nullopt;
        ++scan.at;
        if (++values > kGlanceValues || !scan.references(*kids, kGlanceKids)) return std::nullopt;
        ++out.kids_keys;
        out.kids_from = static_cast<std::size_t>(key_at - lx.bytes.data());
        out.kids_to = static_cast<std::size_t>(scan.at - lx.bytes.data());
        continue;
      }
      // Inside a value, where nothing is noted, a number, reference or name
      // after its key is read here, as the value below reads it: most
      // entries of a page's resources are such.
      if (top > 0 && scan.at < scan.end) {
        const std::uint8_t v = *scan.at;
        if ((v >= '0' && v <= '9') || v == '/') {
          if (top + 1 > kGlanceDepth || ++values > kGlanceValues) return std::nullopt;
          if (v == '/') {
            ++scan.at;
            (void)scan.run();
          } else if (!scan.scalar()) {
            return std::nullopt;
          }
          continue;
        }
      }
      here.value_due = true;
      continue;
    }
    if (!here.dict && c == ']') {
      ++scan.at;
      --top;
      done();
      continue;
    }
    if (top + 1 > kGlanceDepth || ++values > kGlanceValues) return std::nullopt;
    // Only a scalar read as the value itself is the count.
    const bool count_value = count_due;
    count_due = false;
    if (type_due) {
      type_due = false;
      if (c == '/') {
        ++scan.at;
        const std::string_view type = scan.run();
        if (has_escape(type)) return std::nullopt;
        out.type = std::string(type);
        done();
        continue;
      }
    }
    if (c == '[') {
      ++scan.at;
      open[++top] = {false, false};
      continue;
    }
    if (c == '<') {
      if (scan.at + 1 >= scan.end || scan.at[1] != '<') return std::nullopt;
      scan.at += 2;
      open[++top] = {true, false};
      continue;
    }
    if (c == '/') {
      ++scan.at;
      (void)scan.run();
    } else if (kByteClass[c] != kRegular || !scan.scalar(count_value ? &out.count : nullptr)) {
      return std::nullopt;
    }
    done();
  }
}

// The glance at a dictionary at the lexer's position; with `kids`, the
// quick glance alone, reading the kids (see quick_glance).
std::optional<Glance> glance_dict(parser::Lexer& lx, std::vector<ObjRef>* kids = nullptr) {
  lx.count = 0;
  lx.skip_white();
  if (lx.position + 1 >= lx.end || lx.peek() != '<' || lx.bytes[lx.position + 1] != '<') return std::nullopt;
  lx.position += 2;
  const std::size_t body = lx.position;
  if (auto quick = quick_glance(lx, kids)) return quick;
  if (kids) return std::nullopt;
  lx.position = body;
  Glance out;
  std::size_t values = 0;
  if (!skip_dict_body(lx, 0, values, &out)) return std::nullopt;
  return out;
}

// The glance at object `ref` written in the file itself at `offset`: the
// header as the parser checks it, then a dictionary that is not the head of
// a stream. It reads the file's bytes and nothing else of the document.
// With `reached`, where the reading stopped.
std::optional<Glance> glance_in_file(std::span<const std::uint8_t> src, ObjRef ref, std::uint64_t offset,
                                     std::vector<ObjRef>* kids, std::size_t* reached = nullptr) {
  if (offset >= src.size()) return std::nullopt;
  parser::Lexer lx(src, static_cast<std::size_t>(offset));
  if (auto header = plain_header(src, lx.position); header && header->num == ref.num) {
    lx.position = header->end;
  } else {
    lx.skip_white();
    auto num = parser::parse_unsigned(lx.token());
    lx.skip_white();
    auto gen = parser::parse_unsigned(lx.token());
    if (!num || !gen || *num != ref.num || !lx.eat_keyword("obj")) return std::nullopt;
  }
  std::optional<Glance> seen = glance_dict(lx, kids);
  lx.skip_white();
  if (reached != nullptr) *reached = lx.position;
  if (seen && lx.eat_keyword("stream")) return std::nullopt;
  if (seen) seen->at = offset;
  return seen;
}

// A glance's /Annots value as PageList::annots_at notes it, for an object
// read from the file itself at `offset`: its distance from there, 0 for none.
std::uint32_t annots_noted(const Glance& seen, std::uint64_t offset) {
  if (seen.annots_listed) return kAnnotsAsListed;
  if (!seen.at || seen.annots_value <= offset || seen.annots_value - offset >= kAnnotsAsListed) return 0;
  return static_cast<std::uint32_t>(seen.annots_value - offset);
}

// A glance at object `ref` where reading it whole would find a dictionary
// at the place its entry gives, under the reference's own generation: none
// when it is cached (reading it costs nothing then), when the document's
// own edits hold it or the object stream it is in, or when a whole read
// must tell. With `kids`, as glance_dict reads them. With `cached_too`,
// an object already read is glanced at too.
std::optional<Glance> glance_object(const Document& document, ObjRef ref, std::vector<ObjRef>* kids = nullptr,
                                    bool cached_too = false) {
  if (document.overlay.contains(ref.num)) return std::nullopt;
  auto src = document.source_bytes();
  auto entry = document.xref_entry(ref.num);
  if (!entry) return std::nullopt;
  const bool compressed = entry->kind == xref::XrefEntry::Kind::Compressed;
  if (compressed && document.overlay.contains(entry->stream)) return std::nullopt;
  if ((compressed ? 0 : entry->generation) != ref.generation) return std::nullopt;
  if (!cached_too) {
    auto cached = document.object_cache->with([&](state::ObjectCache& c) { return c.find(ref.num) != nullptr; });
    if (!cached || *cached) return std::nullopt;
  }
  std::optional<Glance> seen;
  if (entry->kind == xref::XrefEntry::Kind::InUse) {
    seen = glance_in_file(src, ref, entry->offset, kids);
  } else if (entry->kind == xref::XrefEntry::Kind::Compressed) {
    auto stream = document.objstm(entry->stream);
    if (!stream || !(*stream)->data) return std::nullopt;
    const auto& entries = (*stream)->entries;
    if (entry->index >= entries.size() || !entries[entry->index] || entries[entry->index]->first != ref.num)
      return std::nullopt;
    const Contents& data = *(*stream)->data;
    const std::uint64_t at = entries[entry->index]->second;
    if (at >= data.size()) return std::nullopt;
    parser::Lexer lx(data, static_cast<std::size_t>(at));
    seen = glance_dict(lx, kids);
    if (seen) seen->stream = entry->stream;
  }
  return seen;
}

// A glance at object `ref` where reading it whole would find a page (see
// glance_object); none when it is no page.
std::optional<Glance> glance_page(const Document& document, ObjRef ref) {
  auto seen = glance_object(document, ref);
  if (!seen || seen->kids || is_word(seen->type, "Pages")) return std::nullopt;
  return seen;
}

// ---- Glances taken ahead ----
//
// The kids of a node of many (the one node of a file of fifty thousand
// pages) are glanced at on a few threads before the walk reaches them. Only
// what a glance reads from the file's own bytes is taken ahead, for kids
// whose entry places them in the file itself; whether the document's edits
// or its cache hold a kid is asked when the walk reaches it, as glance_page
// asks then, so the walk takes the answer it would have found alone.

constexpr std::size_t kAheadKids = 4096;
constexpr std::size_t kAheadBatch = 512;
// Eight: the glances are most of what a one-page command of a 50,000-page
// file costs, and eight threads take them in about half the time of four.
constexpr std::size_t kAheadThreads = 8;

// A kid's byte of glance_ahead: 0 when nothing was found ahead (the walk
// glances itself), else kAheadPage, with kAheadTyped for a page that says
// /Type /Page, and the PageEntry bits of its entries (kGlanced aside).
constexpr std::uint8_t kAheadPage = 0x80;
constexpr std::uint8_t kAheadTyped = 0x40;
static_assert(((kAnnots | kTrans | kDur) & (kAheadPage | kAheadTyped)) == 0);

// Copies of stretches of the file that glances taken ahead read in place of
// the file's own bytes, where the file is held elsewhere (a mapping): a
// mapped file's pages are then never brought into memory to be glanced at
// and given back, which cost every thread of the process a stop each time,
// and a batch's kids, written one after another, are read a stretch at a
// time.
class FileWindow {
 public:
  FileWindow(const Contents* source, Buffer& buffer) : source_(source), buffer_(buffer) {}

  // The glance_in_file of object `ref` at `offset`, from a copy of the
  // bytes from there on when the glance, with the bytes it looked at past
  // the object, ends within the copy: it then reads what it would read of
  // the file itself. Otherwise, and for a glance that fails there, from
  // `src`. `place` is where the object starts in the bytes the glance
  // read, `read` those bytes.
  std::optional<Glance> glance(std::span<const std::uint8_t> src, ObjRef ref, std::uint64_t offset,
                               std::uint64_t& place, std::span<const std::uint8_t>& read) {
    place = offset;
    read = src;
    // A stretch read for an earlier kid, then one that begins here.
    for (int attempt = 0; attempt < 2 && usable(); ++attempt) {
      const bool held = size_ > 0 && offset >= base_ && offset - base_ < size_;
      if (!held || attempt == 1) {
        if (held && offset == base_) break;
        if (!fill(offset)) break;
      }
      const std::span<const std::uint8_t> bytes(buffer_.data(), size_);
      const std::uint64_t at = offset - base_;
      std::size_t reached = 0;
      auto seen = glance_in_file(bytes, ref, at, nullptr, &reached);
      // The longest look past where the reading stops: "stream" and the
      // byte after it.
      constexpr std::size_t kLookPast = 8;
      if (seen && (base_ + size_ == src.size() || reached + kLookPast <= size_)) {
        seen->at = offset;
        place = at;
        read = bytes;
        return seen;
      }
    }
    return glance_in_file(src, ref, offset, nullptr);
  }

 private:
  // A stretch: most pages' dictionaries are a few hundred bytes.
  static constexpr std::size_t kStretch = std::size_t{64} << 10;

  bool usable() const { return source_ != nullptr && source_->copies_out() && !failed_; }
  bool fill(std::uint64_t offset) {
    size_ = 0;
    if (offset >= source_->size()) return false;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kStretch, source_->size() - offset));
    if (buffer_.size() < size) buffer_.resize(size);
    if (!source_->copy_out(offset, std::span<std::uint8_t>(buffer_.data(), size))) {
      failed_ = true;
      return false;
    }
    base_ = offset;
    size_ = size;
    return true;
  }

  const Contents* source_;
  Buffer& buffer_;
  std::uint64_t base_ = 0;
  std::size_t size_ = 0;
  bool failed_ = false;
};

// What glance_page would find of `ref` where neither the document's edits
// nor its cache hold it, as a kid's byte of glance_ahead, read through
// `window`.
std::uint8_t glance_page_in_file(const Document& document, ObjRef ref, FileWindow& window, std::uint32_t& annots,
                                 std::vector<ObjRef>& listed, std::vector<headers_seen::Seen::Entry>* headers) {
  annots = 0;
  auto entry = document.xref_entry(ref.num);
  if (!entry || entry->kind != xref::XrefEntry::Kind::InUse || entry->generation != ref.generation) return 0;
  std::uint64_t place = entry->offset;
  std::span<const std::uint8_t> read;
  auto seen = window.glance(document.source_bytes(), ref, entry->offset, place, read);
  // The header as the bytes the glance read have it.
  if (headers != nullptr)
    if (auto header = plain_header(read, static_cast<std::size_t>(std::min<std::uint64_t>(place, SIZE_MAX))))
      headers->push_back({ref.num, {header->num, header->generation, entry->offset}});
  if (!seen || seen->kids || is_word(seen->type, "Pages")) return 0;
  annots = annots_noted(*seen, place);
  if (annots == kAnnotsAsListed) listed.insert(listed.end(), seen->annots_refs.begin(), seen->annots_refs.end());
  const auto entries = static_cast<std::uint8_t>(seen->entries & (kAnnots | kTrans | kDur));
  return static_cast<std::uint8_t>(kAheadPage | (is_word(seen->type, "Page") ? kAheadTyped : 0) | entries);
}

// Each kid's byte (see kAheadPage) for a node of at least kAheadKids kids,
// glanced at in batches on a few threads; empty for fewer
// kids. It reads the document's cross-reference index and bytes, which
// nothing changes while it runs: the caller waits for it.
std::vector<std::uint8_t> glance_ahead(const Document& document, const std::vector<ObjRef>& kids,
                                       AheadAnnots& annots, headers_seen::Seen* seen) {
  annots = AheadAnnots{};
  if (kids.size() < kAheadKids) return {};
  std::vector<std::uint8_t> out(kids.size(), 0);
  const std::size_t batches = (kids.size() + kAheadBatch - 1) / kAheadBatch;
  // The headers each batch read, for `seen`.
  std::vector<std::vector<headers_seen::Seen::Entry>> headers(seen != nullptr ? batches : 0);
  // Each page's dictionary is read once here: bytes that live in a mapped
  // file give back what was read as the glances go, so a file of 50,000
  // pages holds a few batches of them at a time instead of all.
  BatchLetGo let_go(document.source.get(), kAheadThreads);
  // Copies are read where the walk would give the file's pages back while
  // it reads them: for fewer batches, which it gives back once at the end,
  // faulting the pages in costs less than copying them.
  const bool copied = batches > kAheadThreads * kLetGoRounds;
  // The buffers the batches copy the file's stretches into, one for each
  // batch at work at once.
  struct Buffers {
    std::mutex mutex;
    std::vector<Buffer> idle;
    Buffer take() {
      std::lock_guard lock(mutex);
      if (idle.empty()) return {};
      Buffer out = std::move(idle.back());
      idle.pop_back();
      return out;
    }
    void give(Buffer buffer) {
      std::lock_guard lock(mutex);
      idle.push_back(std::move(buffer));
    }
  } buffers;
  annots.batches.resize(batches);
  const std::vector<std::size_t> order = spread_order(batches, kAheadThreads);
  quarn_platform::thread::share_out(batches, kAheadThreads, "quarn-pages", [&](std::size_t item) {
    const std::size_t batch = order[item];
    const std::size_t from = batch * kAheadBatch, to = std::min(kids.size(), from + kAheadBatch);
    AheadAnnots::Batch& noted = annots.batches[batch];
    Buffer buffer = buffers.take();
    FileWindow window(copied ? document.source.get() : nullptr, buffer);
    // A kid whose glance fails (memory running out) is left to the walk,
    // which glances at it again itself.
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t before = noted.refs.size();
      std::uint32_t found = 0;
      const std::size_t heard = seen != nullptr ? headers[batch].size() : 0;
      try {
        out[i] = glance_page_in_file(document, kids[i], window, found, noted.refs,
                                     seen != nullptr ? &headers[batch] : nullptr);
        if (found != 0 && noted.at.empty()) {
          noted.at.assign(to - from, 0);
          noted.from.assign(to - from, 0);
        }
      } catch (...) {
        out[i] = 0;
        found = 0;
        noted.refs.resize(before);
        if (seen != nullptr) headers[batch].resize(heard);
      }
      if (!noted.at.empty()) {
        noted.at[i - from] = found;
        noted.from[i - from] = static_cast<std::uint32_t>(before);
      }
    }
    buffers.give(std::move(buffer));
    let_go.batch_done();
  });
  let_go.finish();
  for (const auto& noted : annots.batches) annots.total += noted.refs.size();
  if (seen != nullptr) {
    std::size_t count = seen->entries.size();
    for (const auto& batch : headers) count += batch.size();
    seen->entries.reserve(count);
    for (auto& batch : headers) {
      seen->entries.insert(seen->entries.end(), batch.begin(), batch.end());
      batch = {};
    }
  }
  return out;
}

// What the walk takes of a page told from a glance.
struct PageSeen {
  bool typed = false;
  std::uint8_t entries = kGlanced;
  std::optional<std::uint32_t> stream;
  // See PageList::annots_at; for kAnnotsAsListed, the references.
  std::uint32_t annots = 0;
  // Those a glance taken ahead keeps, or the page's own.
  std::span<const ObjRef> ahead;
  std::vector<ObjRef> own;
  std::span<const ObjRef> listed() const { return own.empty() ? ahead : std::span<const ObjRef>(own); }
};

// Whether the document's cache held kid `at` of `level` when the walk
// reached its batch of glances taken ahead; the kids of the batch are
// looked up at once. What the walk reads whole of the batch's kids after
// that is a page or node it has noted, or no dictionary a glance found
// ahead, so the answer stays the walk's.
bool uncached_kid(const Document& document, Level& level, std::size_t at, ObjRef ref) {
  if (at >= level.refs.size() || level.refs[at] != ref) {
    auto cached = document.object_cache->with([&](state::ObjectCache& c) { return c.find(ref.num) != nullptr; });
    return cached && !*cached;
  }
  const std::size_t batch = at / kAheadBatch;
  if (level.uncached_batch != batch) {
    const std::size_t from = batch * kAheadBatch, to = std::min(level.refs.size(), from + kAheadBatch);
    level.uncached.assign(to - from, 0);
    auto looked = document.object_cache->with([&](state::ObjectCache& c) {
      for (std::size_t i = from; i < to; ++i) level.uncached[i - from] = c.find(level.refs[i].num) == nullptr;
    });
    if (!looked) level.uncached.assign(to - from, 0);
    level.uncached_batch = batch;
  }
  return level.uncached[at - batch * kAheadBatch] != 0;
}

// The glance_page of kid `at` of `level`, from a glance taken ahead where
// there is one and it still holds.
std::optional<PageSeen> glance_kid(const Document& document, Level& level, std::size_t at, ObjRef ref) {
  if (at < level.ahead.size() && (level.ahead[at] & kAheadPage) != 0 && !document.overlay.contains(ref.num)) {
    if (uncached_kid(document, level, at, ref)) {
      const std::uint8_t seen = level.ahead[at];
      const auto entries = static_cast<std::uint8_t>(kGlanced | (seen & (kAnnots | kTrans | kDur)));
      PageSeen out{(seen & kAheadTyped) != 0, entries, std::nullopt};
      const std::size_t batch = at / kAheadBatch, in_batch = at % kAheadBatch;
      if (batch < level.ahead_annots.batches.size()) {
        const AheadAnnots::Batch& noted = level.ahead_annots.batches[batch];
        if (in_batch < noted.at.size()) {
          out.annots = noted.at[in_batch];
          if (out.annots == kAnnotsAsListed) {
            const std::size_t from = noted.from[in_batch];
            const std::size_t to = in_batch + 1 < noted.from.size() ? noted.from[in_batch + 1] : noted.refs.size();
            if (from <= to && to <= noted.refs.size())
              out.ahead = std::span<const ObjRef>(noted.refs).subspan(from, to - from);
            else
              out.annots = 0;
          }
        }
      }
      return out;
    }
  }
  auto glance = glance_page(document, ref);
  if (!glance) return std::nullopt;
  PageSeen out{is_word(glance->type, "Page"), glance->entries, glance->stream};
  out.annots = glance->at ? annots_noted(*glance, *glance->at) : 0;
  if (out.annots == kAnnotsAsListed) out.own = std::move(glance->annots_refs);
  return out;
}

// A node told from a glance at its bytes: its level, its /Type.
struct GlancedNode {
  Level level;
  std::optional<std::string> type;
  // Where its one /Kids entry lies, for a node read from the file itself.
  std::optional<object_peek::KidsEntry> kids_entry;
  // Its /Count, where the glance read it as a plain integer.
  std::optional<std::int64_t> count;
};

// A glance at object `ref` where reading it whole would find a node whose
// /Kids is a direct array of references (see glance_object); none when a
// glance cannot tell, or for anything else.
std::optional<GlancedNode> glance_node(const Document& document, ObjRef ref, bool cached_too = false) {
  std::vector<ObjRef> kids;
  auto seen = glance_object(document, ref, &kids, cached_too);
  // With /Kids, only /Type /Page makes it no node (is_node).
  if (!seen || !seen->kids || is_word(seen->type, "Page")) return std::nullopt;
  GlancedNode out{Level{ref, nullptr}, std::move(seen->type), std::nullopt, seen->count};
  if (seen->at && seen->kids_keys == 1)
    out.kids_entry = object_peek::KidsEntry{*seen->at, seen->kids_from, seen->kids_to, seen->end};
  out.level.glanced = true;
  out.level.refs = std::move(kids);
  return out;
}

// Where the /Kids entry of `ref`, the root of the one-node tree `list`
// describes, is written, as glance_node(document, ref, cached_too) would find
// it, taken from the opening's glance: the document's edits leave the root
// alone and its entry still places it where that glance read it, in bytes
// that begin with the ones it read. None when that cannot be told; the
// caller then glances itself.
std::optional<object_peek::KidsEntry> kids_as_opened(const Document& document, const PageList* list, ObjRef ref,
                                                bool cached_too) {
  const PageList* opened = list;
  if (opened == nullptr || !opened->root_kids || list->root != ref || document.overlay.contains(ref.num))
    return std::nullopt;
  auto entry = document.xref_entry(ref.num);
  if (!entry || entry->kind != xref::XrefEntry::Kind::InUse || entry->generation != ref.generation ||
      entry->offset != opened->root_kids->object || opened->root_kids->end > document.source_bytes().size())
    return std::nullopt;
  if (!cached_too) {
    auto cached = document.object_cache->with([&](state::ObjectCache& c) { return c.find(ref.num) != nullptr; });
    if (!cached || *cached) return std::nullopt;
  }
  return opened->root_kids;
}

// What the opening's glance at node `ref` of the tree `list` describes
// found, as glance_node(document, ref, true) would find it again: the
// document's edits leave the node alone and its entry still places it
// where that glance read it. None when that cannot be told; the caller
// then glances itself.
const NodeKids* node_kids_as_opened(const Document& document, const PageList* list, ObjRef ref) {
  if (list == nullptr || list->node_kids.empty() || document.overlay.contains(ref.num))
    return nullptr;
  auto at = std::lower_bound(list->node_kids.begin(), list->node_kids.end(), ref.num,
                             [](const NodeKids& noted, std::uint32_t num) { return noted.num < num; });
  if (at == list->node_kids.end() || at->num != ref.num) return nullptr;
  const object_peek::KidsEntry& kids = at->kids;
  auto entry = document.xref_entry(ref.num);
  if (!entry || entry->kind != xref::XrefEntry::Kind::InUse || entry->generation != ref.generation ||
      entry->offset != kids.object || kids.end > document.source_bytes().size())
    return nullptr;
  return &*at;
}

// The references a walk has met: a bit per object number for references
// of generation 0 below the document's next object number (nearly every
// page of a file), a hash set for the rest.
class RefSet {
 public:
  explicit RefSet(std::uint32_t numbers) : bits_(numbers <= kBitLimit ? numbers : 0) {}

  bool insert(ObjRef ref) {
    if (fits(ref)) {
      if (bits_[ref.num]) return false;
      bits_[ref.num] = true;
    } else if (!rest_.insert(ref).second) {
      return false;
    }
    ++size_;
    return true;
  }
  bool contains(ObjRef ref) const { return fits(ref) ? bits_[ref.num] : rest_.contains(ref); }
  std::size_t size() const { return size_; }

 private:
  // Two MiB of bits at most.
  static constexpr std::uint32_t kBitLimit = 1U << 24;
  bool fits(ObjRef ref) const { return ref.generation == 0 && ref.num < bits_.size(); }

  std::vector<bool> bits_;
  std::unordered_set<ObjRef> rest_;
  std::size_t size_ = 0;
};

// The opening's list of a tree in one node, `root`, when the document still
// reads that tree as its opening did: as opened, or with edits none of
// which reaches the node, its array of kids or a page. Edits are only
// followed for a tree read from objects of their own: an edit of an object
// stream would reach the objects read from it.
// Whether an edit reaches one of the list's pages. The few edited numbers
// are looked for among the many pages, not the pages sorted to look each
// edit up.
bool edits_a_page(const Document& document, const PageList& list) {
  std::vector<std::uint32_t> edited;
  edited.reserve(document.overlay.size());
  for (const auto& [num, slot] : document.overlay) edited.push_back(num);
  std::sort(edited.begin(), edited.end());
  for (const ObjRef& page : list.pages)
    if (std::binary_search(edited.begin(), edited.end(), page.num)) return true;
  return false;
}

// Without `root_dict`, the caller knows the root's /Kids to be a direct array.
const PageList* untouched_one_node(const Document& document, ObjRef root, const Dict* root_dict) {
  const PageList* list = document.opened_pages.get();
  if (list == nullptr || list->depth != 2 || list->root != root) return nullptr;
  if (document.pages_as_opened() == list) return list;
  if (list->stream_bytes != 0 || document.overlay.contains(root.num)) return nullptr;
  if (const Object* kids = root_dict ? root_dict->get("Kids") : nullptr; kids != nullptr && kids->is_ref()) {
    if (document.overlay.contains(kids->as_ref()->num)) return nullptr;
  }
  return edits_a_page(document, *list) ? nullptr : list;
}

// The opening's list of a tree it read whole from `root` and counted, when
// no edit reaches the tree's nodes, kids arrays or pages, and its objects
// read as they did then.
const PageList* untouched_tree(const Document& document, ObjRef root) {
  const PageList* list = document.opened_pages.get();
  if (list == nullptr || list->root != root || list->node_counts.empty()) return nullptr;
  if (list->node_counts.back().first != root) return nullptr;
  if (document.pages_as_opened() == list) return list;
  if (document.stream_limit < list->stream_bytes) return nullptr;
  for (std::uint32_t num : list->tree_objects)
    if (document.overlay.contains(num)) return nullptr;
  return edits_a_page(document, *list) ? nullptr : list;
}

}  // namespace

bool is_node(const Dict& dict) {
  return type_is(dict, "Pages") || (dict.contains("Kids") && !type_is(dict, "Page"));
}

bool may_hold(const PageList& list, std::size_t index, std::uint8_t wanted) {
  if (index >= list.entries.size()) return true;
  const std::uint8_t noted = list.entries[index];
  return (noted & kGlanced) == 0 || (noted & wanted) != 0;
}

namespace {

// The most parts read_apart makes in one repair.
constexpr std::size_t kMaxParts = 65536;

// Whether a reading of object `num` left out a value nested too deep.
bool lost_too_deep(const Document& document, std::uint32_t num) {
  if (!document.dropped_values) return false;
  const std::string note = fmt::format("{}{}", notes::kTooDeep, num);
  auto found = document.dropped_values->with([&](const std::vector<std::string>& all) {
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& n) { return n == note || n.starts_with(note + " "); });
  });
  return found && *found;
}

// Object `ref` of the tree read again with what lies past the parser's
// depth limit kept: each array or dictionary the parser would leave out
// becomes an object of its own, referred to where it was written and read
// the same way, so that nodes and pages written inside each other deeper
// than the limit are still found. The object and its parts are stored in
// the overlay, and the note that a value was left out is taken back. None
// when the object is not read from the file itself or made no part.
std::optional<ObjectPtr> read_apart(Document& document, ObjRef ref, std::size_t& parts) {
  auto entry = document.xref_entry(ref.num);
  if (!entry || entry->kind != xref::XrefEntry::Kind::InUse || entry->generation != ref.generation)
    return std::nullopt;
  struct Apart {
    Document& document;
    std::size_t& parts;
    std::vector<std::pair<ObjRef, std::size_t>> work;
  } apart{document, parts, {}};
  const parser::Splitter splitter{[](void* ctx, std::size_t position) -> std::optional<ObjRef> {
                                    auto& a = *static_cast<Apart*>(ctx);
                                    if (a.parts >= kMaxParts) return std::nullopt;
                                    ++a.parts;
                                    const ObjRef made = a.document.add(Object());
                                    a.work.emplace_back(made, position);
                                    return made;
                                  },
                                  &apart};
  const auto src = document.source_bytes();
  auto top = parser::parse_indirect_in(src, &document.source, entry->offset, parser::LengthResolver::none(),
                                       document.endstream_index.get(), splitter);
  if (!top || top->num != ref.num || apart.work.empty()) {
    for (const auto& [made, at] : apart.work) document.overlay.erase(made.num);
    return std::nullopt;
  }
  // Parts are read in turn, each perhaps adding more: no recursion.
  for (std::size_t i = 0; i < apart.work.size(); ++i) {
    parser::Lexer lx(src, apart.work[i].second);
    lx.splitter = splitter;
    auto part = lx.object();
    document.set(apart.work[i].first.num, 0, part ? std::move(*part) : Object());
  }
  document.set(ref.num, ref.generation, std::move(top->object));
  const std::string note = fmt::format("{}{}", notes::kTooDeep, ref.num);
  (void)document.dropped_values->with([&](std::vector<std::string>& all) {
    std::erase_if(all, [&](const std::string& n) { return n == note || n.starts_with(note + " "); });
  });
  return document.get(ref.num, ref.generation);
}

}  // namespace

namespace {

void repair_walk(Document& document, std::vector<std::string>& notes, headers_seen::Seen* seen) {
  // Page operations and the writers address the catalog by object: one
  // written directly in the trailer is given one.
  if (const Object* direct = document.trailer.get("Root"); direct && direct->is_dict()) {
    Object catalog = *direct;
    document.trailer.set("Root", Object(document.add(std::move(catalog))));
    notes.emplace_back(kDirectCatalog);
  }

  auto root = tree_root(document);
  if (!root) return;
  // A root told from a glance is read whole only if its kids are mended:
  // the array of a file's one node of fifty thousand pages is large.
  std::optional<GlancedNode> root_glance = glance_node(document, *root);
  ObjectPtr root_object;
  std::size_t parts = 0;
  if (!root_glance) {
    auto read = document.try_get_reference(root->num, root->generation);
    if (!read) return;
    root_object = std::move(*read);
    if (root_object->dict_or_stream_dict() && is_node(*root_object->dict_or_stream_dict()) &&
        lost_too_deep(document, root->num))
      if (auto apart = read_apart(document, *root, parts)) root_object = std::move(*apart);
    const Dict* root_dict = root_object->dict_or_stream_dict();
    if (root_dict == nullptr || !is_node(*root_dict)) return;
  }

  std::vector<Level> stack;
  std::unordered_set<ObjRef> nodes{*root};
  RefSet pages(document.next_number);
  std::size_t steps = 0, made_direct = 0, copied = 0, loops = 0;
  std::size_t copy_budget = kCopyBudget;
  Buffer scratch;
  // The pages in order while the walk finds nothing to mend or skip.
  PageList list;
  bool whole = document.overlay.empty() && (root_glance || root_object->as_dict() != nullptr);
  list.typed = root_glance ? root_glance->type == "Pages" : type_is(*root_object->dict_or_stream_dict(), "Pages");
  list.catalog = *document.trailer.reference("Root");
  list.root = *root;
  std::optional<std::uint32_t> last_stream;
  // Notes the decoded size of an object stream the tree was read from.
  auto note_stream = [&](std::uint32_t num) {
    if (num == last_stream) return;
    last_stream = num;
    auto stream = document.objstm(num);
    if (!stream || !(*stream)->data) {
      whole = false;
      return;
    }
    list.stream_bytes = std::max<std::uint64_t>(list.stream_bytes, (*stream)->data->size());
  };
  // Checks an object of the tree read whole against its entry: a reference
  // whose generation is not the object's own (which other walks of ours
  // refuse) ends the list.
  auto note_entry = [&](ObjRef ref) {
    auto entry = document.xref_entry(ref.num);
    const bool compressed = entry && entry->kind == xref::XrefEntry::Kind::Compressed;
    const std::uint16_t generation = entry && !compressed ? entry->generation : 0;
    if (generation != ref.generation) whole = false;
    if (compressed) note_stream(entry->stream);
    list.tree_objects.push_back(ref.num);
  };
  // The root's kids as the glance listed them: a one-node tree read whole
  // lists exactly them as its pages.
  std::size_t root_refs = 0;
  // Notes the /Annots of the page just listed (see PageList::annots_at).
  // Until a page's is noted the lists stay empty: a book whose pages list
  // no annotations holds nothing for them.
  auto note_annots = [&](std::uint32_t annots, std::span<const ObjRef> listed) {
    // The references kept stay within kAnnotsListedEach a page on average
    // (a page past that is read as usual), however many a page lists.
    const std::size_t kept = list.annots_refs.size() + listed.size();
    const std::size_t budget =
        std::max(kAnnotsListed, kAnnotsListedEach * std::max(root_refs, list.pages.size()));
    if (annots == kAnnotsAsListed && (kept >= kAnnotsAsListed || kept > budget)) annots = 0;
    if (annots == 0 && list.annots_at.empty()) return;
    if (list.annots_at.empty()) {
      list.annots_at.reserve(std::max(list.pages.size(), root_refs));
      list.annots_from.reserve(std::max(list.pages.size(), root_refs));
      list.annots_at.assign(list.pages.size() - 1, 0);
      list.annots_from.assign(list.pages.size() - 1, 0);
    }
    list.annots_at.push_back(annots);
    list.annots_from.push_back(static_cast<std::uint32_t>(list.annots_refs.size()));
    if (annots == kAnnotsAsListed) list.annots_refs.insert(list.annots_refs.end(), listed.begin(), listed.end());
  };
  note_entry(*root);

  if (root_glance) {
    root_refs = root_glance->level.refs.size();
    list.root_kids = root_glance->kids_entry;
    if (root_glance->kids_entry)
      list.node_kids.push_back({root->num, *root_glance->kids_entry, root_glance->count});
    if (whole) {
      // Most such roots list pages alone: the list is sized for them once.
      list.pages.reserve(root_refs);
      list.entries.reserve(root_refs);
      root_glance->level.ahead =
          glance_ahead(document, root_glance->level.refs, root_glance->level.ahead_annots, seen);
      list.annots_refs.reserve(std::min<std::size_t>(root_glance->level.ahead_annots.total, kAnnotsAsListed - 1));
    }
    stack.push_back(std::move(root_glance->level));
    list.depth = 2;
  } else if (auto first = open_level(document, *root, std::move(root_object))) {
    stack.push_back(std::move(*first));
    if (stack.back().array_ref) note_entry(*stack.back().array_ref);
    list.depth = 2;
  } else {
    whole = false;
  }
  while (!stack.empty()) {
    Level& level = stack.back();
    const Array* kids = level.kids();
    const bool by_refs = level.glanced && !level.edited;
    const std::size_t listed = by_refs ? level.refs.size() : kids ? kids->size() : 0;
    if ((kids == nullptr && !by_refs) || level.next >= listed || ++steps > kMaxNodes) {
      if (steps > kMaxNodes) whole = false;
      store(document, level);
      const ObjRef node = level.node;
      const std::int64_t below = level.count;
      stack.pop_back();
      if (whole) list.node_counts.emplace_back(node, below);
      if (!stack.empty()) stack.back().count += below;
      continue;
    }
    const std::size_t at = level.next++;
    // What glances taken ahead noted of a batch of kids the walk has passed
    // is let go: the list holds it now.
    if (at != 0 && at % kAheadBatch == 0 && at / kAheadBatch <= level.ahead_annots.batches.size())
      level.ahead_annots.batches[at / kAheadBatch - 1] = AheadAnnots::Batch{};
    const Object glanced_kid = by_refs ? Object(level.refs[at]) : Object();
    const Object& kid = by_refs ? glanced_kid : (*kids)[at];
    // The kids as listed, to be mended: a glanced node's are references.
    auto as_listed = [&] {
      if (!by_refs) return *kids;
      Array out;
      out.reserve(level.refs.size());
      for (const ObjRef& r : level.refs) out.emplace_back(r);
      return out;
    };
    auto replace = [&](ObjRef with) {
      if (!level.edited) level.edited = as_listed();
      (*level.edited)[at] = Object(with);
    };
    if (!kid.is_ref()) whole = false;

    if (const Dict* direct = kid.as_dict()) {
      // Readers address pages by object: a direct kid is given one, under
      // the node that lists it.
      Dict own = *direct;
      own.set("Parent", Object(level.node));
      const bool node = is_node(own);
      ObjRef made = document.add(Object(std::move(own)));
      replace(made);
      ++made_direct;
      if (!node) {
        pages.insert(made);
        continue;
      }
      nodes.insert(made);
      if (auto child = open_level(document, made, document.get(made))) stack.push_back(std::move(*child));
      continue;
    }

    auto ref = kid.as_ref();
    if (!ref) continue;
    if (nodes.contains(*ref)) {
      // A node listed again (a loop back to an ancestor, or a subtree
      // listed twice) is walked once by every reader of ours; other readers
      // refuse the loop, so the listing is left out.
      if (!level.edited) level.edited = as_listed();
      level.dropped.push_back(at);
      ++loops;
      continue;
    }
    if (whole && !pages.contains(*ref)) {
      if (auto glance = glance_kid(document, level, at, *ref)) {
        if (glance->stream) note_stream(*glance->stream);
        pages.insert(*ref);
        if (!glance->typed) list.typed = false;
        if (whole) {
          list.pages.push_back(*ref);
          list.entries.push_back(glance->entries);
          note_annots(glance->annots, glance->listed());
          ++level.count;
        }
        continue;
      }
      if (auto node = glance_node(document, *ref)) {
        note_entry(*ref);
        if (node->kids_entry) list.node_kids.push_back({ref->num, *node->kids_entry, node->count});
        nodes.insert(*ref);
        if (node->type != "Pages") list.typed = false;
        node->level.ahead = glance_ahead(document, node->level.refs, node->level.ahead_annots, seen);
        stack.push_back(std::move(node->level));  // `level` is not used past here
        list.depth = std::max(list.depth, stack.size() + 1);
        continue;
      }
    }
    auto read = document.try_get_reference(ref->num, ref->generation);
    // A node whose kids lie past the nesting limit has them read apart; a
    // page keeps only what the limit leaves.
    if (read && (*read)->dict_or_stream_dict() && is_node(*(*read)->dict_or_stream_dict()) &&
        lost_too_deep(document, ref->num)) {
      if (auto apart = read_apart(document, *ref, parts)) {
        *read = std::move(*apart);
        whole = false;
      }
    }
    const Dict* dict = read ? (*read)->as_dict() : nullptr;
    if (dict == nullptr) whole = false;
    if (!read) continue;
    dict = (*read)->dict_or_stream_dict();
    if (dict == nullptr) continue;
    if (whole) note_entry(*ref);
    if (is_node(*dict)) {
      nodes.insert(*ref);
      if (!type_is(*dict, "Pages")) list.typed = false;
      if (auto child = open_level(document, *ref, std::move(*read))) {
        stack.push_back(std::move(*child));
        if (whole && stack.back().array_ref) note_entry(*stack.back().array_ref);
        list.depth = std::max(list.depth, stack.size() + 1);
      } else {
        whole = false;
      }
      continue;
    }
    if (pages.insert(*ref)) {
      if (!type_is(*dict, "Page")) list.typed = false;
      if (whole) {
        list.pages.push_back(*ref);
        list.entries.push_back(0);
        note_annots(0, {});
        ++level.count;
      }
      continue;
    }
    whole = false;
    if (!(*read)->as_dict()) continue;
    // A page listed again is shown again by other readers: a copy of it
    // keeps every listing a page of its own. A file that lists one large
    // page a million times would make a million copies, so the copies share
    // a budget; past it a listing stays as written.
    scratch.clear();
    writer::serialize(**read, scratch);
    if (scratch.size() > copy_budget) continue;
    copy_budget -= scratch.size();
    Dict again = *dict;
    again.set("Parent", Object(level.node));
    ObjRef made = document.add(Object(std::move(again)));
    pages.insert(made);
    replace(made);
    ++copied;
  }

  // A walk that mended nothing leaves the tree as the file has it.
  whole = whole && made_direct == 0 && loops == 0 && copied == 0 && nodes.size() + pages.size() <= kMaxNodes;
  if (list.depth != 2 || list.pages.size() != root_refs) list.root_kids.reset();
  std::sort(list.node_kids.begin(), list.node_kids.end(),
            [](const NodeKids& a, const NodeKids& b) { return a.num < b.num; });
  // A list of no page is not kept: a tree that leads to no page may still
  // have its pages found among the file's objects, by the walk every
  // reader then makes.
  if (whole && !list.pages.empty()) document.opened_pages = std::make_shared<const PageList>(std::move(list));

  if (made_direct == 1) {
    notes.push_back(fmt::format("{}1 page as a direct dictionary; it was made an object of its own", kTreeNote));
  } else if (made_direct > 1) {
    notes.push_back(fmt::format(
        "{}{} pages as direct dictionaries; each was made an object of its own", kTreeNote, made_direct));
  }
  if (parts > 0)
    notes.push_back(fmt::format("{}kids nested deeper than 128 levels; they were read as {} {} of their own",
                                kTreeNote, parts, parts == 1 ? "object" : "objects"));
  if (loops > 0) {
    notes.push_back(fmt::format("{}{} of its own nodes again (a loop or a repeated subtree); those listings were left out",
                                kTreeNote, loops));
  }
  if (copied == 1) {
    notes.push_back(fmt::format("{}1 page a second time; that listing became a copy of the page", kTreeNote));
  } else if (copied > 1) {
    notes.push_back(fmt::format(
        "{}{} pages again; each further listing became a copy of its page", kTreeNote, copied));
  }
}

}  // namespace

void repair(Document& document, std::vector<std::string>& notes) { repair_walk(document, notes, nullptr); }

}  // namespace quarn_cos::document::page_tree

namespace quarn_cos::document {

void headers_seen::repair_noting(Document& document, std::vector<std::string>& notes, Seen* seen) {
  page_tree::repair_walk(document, notes, seen);
}

bool object_peek::reads_as_dictionary(const Document& document, object::ObjRef ref) {
  // A node's kids are read as references, past the count of values a
  // glance at a page follows.
  std::vector<object::ObjRef> kids;
  return page_tree::glance_object(document, ref, &kids) || page_tree::glance_object(document, ref);
}

bool object_peek::references_at(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t limit,
                                std::vector<object::ObjRef>& out) {
  out.clear();
  if (at >= bytes.size() || bytes[at] != '[') return false;
  page_tree::QuickScan scan{bytes.data() + at + 1, bytes.data() + bytes.size()};
  if (scan.references(out, limit)) return true;
  out.clear();
  return false;
}

std::optional<object_peek::KidsEntry> object_peek::root_kids(const Document& document) {
  const page_tree::PageList* list = document.pages_as_opened();
  if (list == nullptr || list->depth != 2) return std::nullopt;
  if (auto opened = page_tree::kids_as_opened(document, list, list->root, true)) return opened;
  // Where the entry is written is read from the bytes even when the root
  // was read whole since.
  auto node = page_tree::glance_node(document, list->root, true);
  if (!node || node->level.refs != list->pages) return std::nullopt;
  return node->kids_entry;
}

bool object_peek::skip_value(parser::Lexer& lx, std::uint32_t depth, std::size_t& values) {
  return page_tree::skip_value(lx, depth, values);
}

bool object_peek::count_written(const Document& document, object::ObjRef ref, std::int64_t count) {
  auto found = page_tree::kids_as_opened(document, document.opened_pages.get(), ref, true);
  const page_tree::NodeKids* noted =
      found ? nullptr : page_tree::node_kids_as_opened(document, document.opened_pages.get(), ref);
  if (noted) {
    // The glance read the count the node's bytes less that entry hold.
    if (noted->count) return *noted->count == count;
    found = noted->kids;
  }
  if (!found) {
    auto node = page_tree::glance_node(document, ref, true);
    if (!node || !node->kids_entry) return false;
    found = node->kids_entry;
  }
  const KidsEntry& kids = *found;
  const auto src = document.source_bytes();
  if (!(kids.object < kids.from && kids.from < kids.to && kids.to <= kids.end && kids.end <= src.size()))
    return false;
  // The header and the dictionary as written, the entry left out: the
  // space keeps the bytes on either side of it apart.
  auto at = [&](std::uint64_t place) { return src.begin() + static_cast<std::ptrdiff_t>(place); };
  Buffer text(at(kids.object), at(kids.from));
  text.push_back(' ');
  text.insert(text.end(), at(kids.to), at(kids.end));
  parser::Lexer lx(text, 0);
  lx.skip_white();
  auto num = parser::parse_unsigned(lx.token());
  lx.skip_white();
  auto gen = parser::parse_unsigned(lx.token());
  if (!num || !gen || *num != ref.num || !lx.eat_keyword("obj")) return false;
  auto read = lx.object();
  const object::Dict* dict = read ? read->as_dict() : nullptr;
  const object::Object* written = dict ? dict->get("Count") : nullptr;
  return written != nullptr && written->kind() == object::Object::Kind::Integer &&
         *written->as_int() == count;
}

const page_tree::PageList* Document::pages_as_opened() const {
  const page_tree::PageList* list = opened_pages.get();
  if (list == nullptr || !overlay.empty() || stream_limit < list->stream_bytes) return nullptr;
  auto root = trailer.reference("Root");
  if (!root || *root != list->catalog) return nullptr;
  return list;
}

}  // namespace quarn_cos::document

namespace quarn_cos::document::page_tree {

bool adopt_prior_pages(Document& document, const Document& prior) {
  // The same bytes before the update, read under the same limit, and
  // neither opening mended anything: what the walk read before sits at the
  // same places and reads the same.
  const auto before = prior.source_bytes();
  const auto after = document.source_bytes();
  if (after.size() < before.size() || !std::equal(before.begin(), before.end(), after.begin())) return false;
  return extended::adopt_pages(document, prior);
}

bool update_keeps_pages(const Document& prior, const Document& updated, std::span<const std::uint32_t> numbers) {
  const PageList* list = prior.pages_as_opened();
  if (list == nullptr || updated.source != prior.source || updated.stream_limit != prior.stream_limit ||
      updated.header_offset != prior.header_offset)
    return false;
  const auto clean = [](const Document& d) {
    return (!d.repairs || d.repairs->empty()) && (!d.suspects || d.suspects->empty()) &&
           (!d.headers || d.headers->empty());
  };
  // A trailer that names a second table (a hybrid file's) is read with it
  // again at the update: whether that reads the older sections as before
  // is left to a full opening.
  if (!clean(prior) || updated.trailer.contains("XRefStm")) return false;
  const Object* root_entry = updated.trailer.get("Root");
  if (root_entry == nullptr || root_entry->as_ref() != std::optional<ObjRef>(list->catalog)) return false;
  if (!std::is_sorted(numbers.begin(), numbers.end())) return false;
  return !extended::reaches_tree(prior, *list, updated, numbers);
}

}  // namespace quarn_cos::document::page_tree

namespace quarn_cos::document {

bool extended::adopt_pages(Document& document, const Document& prior) {
  using namespace page_tree;
  const PageList* list = prior.pages_as_opened();
  if (list == nullptr || !document.overlay.empty() || document.opened_pages) return false;
  if (document.stream_limit != prior.stream_limit || document.header_offset != prior.header_offset) return false;
  const auto clean = [](const Document& d) {
    return (!d.repairs || d.repairs->empty()) && (!d.suspects || d.suspects->empty()) &&
           (!d.headers || d.headers->empty());
  };
  if (!clean(document) || !clean(prior)) return false;
  // One section more than before, the older ones where they were.
  const auto* now = document.xref ? document.xref->sections() : nullptr;
  const auto* then = prior.xref ? prior.xref->sections() : nullptr;
  if (now == nullptr || then == nullptr || now->sections.size() != then->sections.size() + 1) return false;
  if (!document.revisions || !prior.revisions || document.revisions->size() != prior.revisions->size() + 1 ||
      !std::equal(prior.revisions->begin(), prior.revisions->end(), document.revisions->begin()))
    return false;
  const Object* root_entry = document.trailer.get("Root");
  if (root_entry == nullptr || root_entry->as_ref() != std::optional<ObjRef>(list->catalog)) return false;

  // Every object the update gives an entry that differs from before must be
  // none the walk read: the tree's root, a page, a node, an array of kids or
  // an object stream any of them could lie in. The catalog may change while
  // its /Pages stays.
  // The update's few entries are looked for among the many pages, not the
  // pages sorted to look each entry up; then each entry is checked in turn.
  const auto src = document.source_bytes();
  const auto& newest = now->sections.front();
  std::vector<std::pair<std::uint32_t, xref::XrefEntry>> given;
  auto gather = [&](std::uint32_t num, const xref::XrefEntry& entry) { given.emplace_back(num, entry); };
  newest.section.for_each(src, gather);
  if (newest.stream) newest.stream->for_each(src, gather);
  std::vector<std::uint32_t> numbers;
  for (const auto& [num, entry] : given)
    if (prior.xref_entry(num) != std::optional<xref::XrefEntry>(entry)) numbers.push_back(num);
  std::sort(numbers.begin(), numbers.end());
  if (reaches_tree(prior, *list, document, numbers)) return false;
  document.opened_pages = prior.opened_pages;
  return true;
}

bool extended::reaches_tree(const Document& prior, const page_tree::PageList& list, const Document& updated,
                            std::span<const std::uint32_t> numbers) {
  using namespace page_tree;
  std::vector<std::uint32_t> pages;
  for (const ObjRef& page : list.pages)
    if (std::binary_search(numbers.begin(), numbers.end(), page.num)) pages.push_back(page.num);
  std::sort(pages.begin(), pages.end());
  for (const std::uint32_t num : numbers) {
    if (num == list.root.num || std::binary_search(pages.begin(), pages.end(), num)) return true;
    if (num == list.catalog.num) {
      if (tree_root(updated) != std::optional<ObjRef>(list.root)) return true;
      continue;
    }
    // A number the document did not hold before is no object of the tree.
    if (!prior.xref_entry(num)) continue;
    auto was = prior.try_get(num);
    if (!was) return true;
    const Object& old = **was;
    if (old.is_null()) continue;
    const Dict* dict = old.dict_or_stream_dict();
    if (dict == nullptr || dict->contains("Kids") || is_node(*dict) || type_is(*dict, "ObjStm")) return true;
  }
  return false;
}

}  // namespace quarn_cos::document

namespace quarn_cos::document::page_tree {

bool changes_pages(std::string_view note) {
  return note == notes::kNoCatalog || note == kDirectCatalog || note.starts_with(notes::kChainLoop) ||
         note.starts_with(kTreeNote);
}

bool drops_value(std::string_view note) {
  return note.starts_with(notes::kTooDeep) || note.starts_with(notes::kUnreadableValue) ||
         note.starts_with(notes::kUnreadableObject);
}

bool tree_root_readable(const Document& document) {
  auto root = tree_root(document);
  if (!root) return false;
  auto node = document.try_get_reference(root->num, root->generation);
  return node && (*node)->dict_or_stream_dict() != nullptr;
}

std::string found_among_objects(const Document& document, std::size_t found) {
  if (tree_root_readable(document))
    return fmt::format("the page tree leads to no page; {} {} found among the file's objects", found,
                       found == 1 ? "page was" : "pages were");
  const auto claimed = claimed_pages(document);
  if (claimed && static_cast<std::uint64_t>(*claimed) > found)
    return fmt::format("the page tree could not be read; {} of the {} pages the file gives were found among its objects",
                       found, *claimed);
  return fmt::format("the page tree could not be read; {} {} found among the file's objects", found,
                     found == 1 ? "page was" : "pages were");
}

std::optional<std::int64_t> claimed_pages(const Document& document) {
  auto non_negative = [](const Dict* dict, std::string_view key) -> std::optional<std::int64_t> {
    const Object* v = dict ? dict->get(key) : nullptr;
    auto n = v && v->kind() == Object::Kind::Integer ? v->as_int() : std::nullopt;
    if (n && *n >= 0) return n;
    return std::nullopt;
  };
  if (auto root = tree_root(document))
    if (auto node = document.try_get_reference(root->num, root->generation))
      if (auto count = non_negative((*node)->dict_or_stream_dict(), "Count")) return count;
  // A linearized file's first object, within its first kilobyte.
  const auto src = document.source_bytes();
  const std::size_t from = std::min<std::size_t>(document.header_offset, src.size());
  const auto head = reader::object_headers(src.subspan(from, std::min<std::size_t>(src.size() - from, 1024)));
  if (head.empty()) return std::nullopt;
  auto first = parser::parse_indirect_in(src, &document.source, from + head.front().offset,
                                         parser::LengthResolver::none(), nullptr);
  if (!first) return std::nullopt;
  const Dict* dict = first->object.as_dict();
  if (dict == nullptr || !dict->contains("Linearized")) return std::nullopt;
  return non_negative(dict, "N");
}

std::unordered_map<std::uint32_t, std::int64_t> counts(const Document& document) {
  std::unordered_map<std::uint32_t, std::int64_t> out;
  auto root = tree_root(document);
  if (!root) return out;
  // A root in one node of fifty thousand pages is not read whole to learn
  // what the opening's list says: a glance tells that it is still such a
  // node, its kids a direct array.
  if (const PageList* list = document.opened_pages.get(); list && list->depth == 2 && list->root == *root) {
    if (document.pages_as_opened() == list || kids_as_opened(document, list, *root, false) ||
        glance_node(document, *root)) {
      if (const PageList* opened = untouched_one_node(document, *root, nullptr)) {
        out[root->num] = static_cast<std::int64_t>(opened->pages.size());
        return out;
      }
    }
  }
  // A tree its opening read whole that no edit reaches: the opening
  // counted its nodes' pages already.
  if (const PageList* opened = untouched_tree(document, *root)) {
    for (const auto& [node, below] : opened->node_counts) out[node.num] = below;
    return out;
  }
  auto root_object = document.try_get_reference(root->num, root->generation);
  if (!root_object) return out;
  const Dict* root_dict = (*root_object)->dict_or_stream_dict();
  if (root_dict == nullptr || !is_node(*root_dict)) return out;

  // A tree its opening read whole, in one node, that no edit reaches: that
  // node holds every page.
  if (const PageList* opened = untouched_one_node(document, *root, root_dict)) {
    out[root->num] = static_cast<std::int64_t>(opened->pages.size());
    return out;
  }

  std::vector<Level> stack;
  RefSet visited(document.next_number);
  visited.insert(*root);
  std::size_t steps = 0;
  auto descend = [&](ObjRef ref, ObjectPtr object) {
    if (auto level = open_level(document, ref, std::move(object))) {
      stack.push_back(std::move(*level));
    } else {
      out[ref.num] = 0;
    }
  };
  descend(*root, std::move(*root_object));
  while (!stack.empty()) {
    Level& level = stack.back();
    const Array* kids = level.kids();
    if (kids == nullptr || level.next >= kids->size() || steps >= kMaxNodes) {
      const std::int64_t count = level.count;
      out[level.node.num] = count;
      stack.pop_back();
      if (!stack.empty()) stack.back().count += count;
      continue;
    }
    auto ref = (*kids)[level.next++].as_ref();
    if (!ref) continue;
    ++steps;
    if (!visited.insert(*ref)) continue;
    // Most kids are pages, which a glance tells without reading them whole.
    if (glance_page(document, *ref)) {
      ++level.count;
      continue;
    }
    auto read = document.try_get_reference(ref->num, ref->generation);
    if (!read) continue;
    const Dict* dict = (*read)->dict_or_stream_dict();
    if (dict == nullptr) continue;
    if (is_node(*dict)) {
      descend(*ref, std::move(*read));  // `level` is not used past here
      continue;
    }
    ++level.count;
  }
  return out;
}

std::optional<Object> with_count(const Object& node, std::int64_t count) {
  const Dict* dict = node.dict_or_stream_dict();
  if (dict == nullptr) return std::nullopt;
  const Object* written = dict->get("Count");
  if (written != nullptr && written->kind() == Object::Kind::Integer && *written->as_int() == count)
    return std::nullopt;
  Object copy = node;
  copy.dict_or_stream_dict_mut()->set("Count", Object(count));
  return copy;
}

}  // namespace quarn_cos::document::page_tree
