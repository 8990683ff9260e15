// The cross-reference index and the readers of one section (table or
// stream), in compact and in full form.

#include "quarn_cos/document/xref.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/reader.hpp"
#include "quarn_cos/parser.hpp"

namespace quarn_cos::document {

using object::Dict;
using object::Object;
using parser::Lexer;
using xref::XrefEntry;
using xref::XrefRange;
using xref::XrefSection;

namespace {

// Most objects a section may declare and still be kept in compact form. Above it,
// read_compact_section answers with an empty optional, which is not an error.
constexpr std::uint64_t kCompactEntries = 2000000;
constexpr std::uint64_t kCompactStreamBytes = 67108864;
// Multiplied by the row width, this bounds how many bytes of a cross-reference stream are decoded,
// so the bound grows with the width in /W.
constexpr std::uint64_t kMaxRows = 8388607;

// Values from 65536 to 4294967295 are held at 65535, while a token that doesn't parse or is larger
// still gives 0. So "70000" gives 65535 and "4294967296" gives 0.
std::uint16_t parse_generation(std::string_view tok) {
  auto v = parser::parse_unsigned(tok);
  if (!v || *v > 4294967295ULL) return 0;
  return *v > 65535 ? 65535 : static_cast<std::uint16_t>(*v);
}

struct RawEntry {
  std::size_t start = 0;
  std::string_view offset, generation, type;
};

// Whether the bytes at `pos` are a table row as nearly every writer writes
// it, "oooooooooo ggggg n" with single spaces and the type ending its token:
// lex_entry's three tokens are then those runs of bytes, read without the
// lexer. Every object a reader loads is looked up in such a row.
constexpr std::size_t kPlainRow = 18;
bool plain_row_at(std::span<const std::uint8_t> source, std::uint64_t pos) {
  // The size is compared with `pos` first, so the subtraction can't wrap when `pos` lies past the
  // end.
  if (pos > source.size() || source.size() - pos < kPlainRow) return false;
  const std::uint8_t* p = source.data() + pos;
  if (p[10] != ' ' || p[16] != ' ' || (p[17] != 'n' && p[17] != 'f')) return false;
  // A row that ends exactly at the end of the source passes. With a byte after it, that byte must
  // not carry on the token, so "nx" is refused here and left to the lexer.
  if (source.size() - pos > kPlainRow && parser::is_regular(p[kPlainRow])) return false;
  for (int i = 0; i < 16; ++i)
    if (i != 10 && (p[i] < '0' || p[i] > '9')) return false;
  return true;
}

// The three tokens of a plain row (see plain_row_at) at `pos`.
RawEntry plain_entry(std::span<const std::uint8_t> source, std::size_t pos) {
  // The views made here point into `source` and own nothing, so the entry must not outlive those
  // bytes.
  const auto* p = reinterpret_cast<const char*>(source.data() + pos);
  RawEntry e;
  e.start = pos;
  e.offset = {p, 10};
  e.generation = {p + 11, 5};
  e.type = {p + 17, 1};
  return e;
}

// Reads the three tokens of a table entry. The white space before a row
// (the end of the row above) is passed first, so that every plain row of a
// table, not its first alone, is read without the lexer.
RawEntry lex_entry(Lexer& lx) {
  RawEntry e;
  lx.skip_white();
  // The span is cut at lx.end, so a lexer limited to part of its bytes never takes a row that
  // reaches past its limit.
  if (lx.position < lx.end && plain_row_at(lx.bytes.first(lx.end), lx.position)) {
    e = plain_entry(lx.bytes, lx.position);
    lx.position += kPlainRow;
    return e;
  }
  // Taken after the white space, so `start` is the row's first byte on both paths. read_table
  // measures its strides between these positions.
  e.start = lx.position;
  e.offset = lx.token();
  lx.skip_white();
  e.generation = lx.token();
  lx.skip_white();
  e.type = lx.token();
  return e;
}

// Big-endian, as cross-reference stream fields are stored: the bytes 01 2C give 300. Width 0 gives
// 0, and widths up to 8 fit the result without losing high bits.
std::uint64_t read_field(const std::uint8_t* p, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

// One decoded stream row. The type decides what the others mean: for type 1 they are offset and
// generation, for type 2 the number of the containing object stream and the index within it.
struct Row {
  std::uint64_t type, f2, f3;
};

// The caller must have checked that a whole row is readable at `p`. A type field of width 0 means
// type 1; the other fields default to 0. With widths 1, 2, 1 the bytes 01 01 2C 00 give type 1, f2
// 300 and f3 0.
Row decode_row(const std::uint8_t* p, const std::uint8_t w[3]) {
  Row r;
  r.type = w[0] ? read_field(p, w[0]) : 1;
  r.f2 = w[1] ? read_field(p + w[0], w[1]) : 0;
  r.f3 = w[2] ? read_field(p + w[0] + w[1], w[2]) : 0;
  return r;
}

// Gives no entry for an in-use row at offset 0 or for a type above 2. Lookups take that as absent,
// while read_section turns it into a suspect. Values are held at the field's maximum before each
// cast, since a plain cast would turn generation 65536 into 0.
std::optional<XrefEntry> row_entry(const Row& r) {
  switch (r.type) {
    case 0: return XrefEntry::free(static_cast<std::uint16_t>(std::min<std::uint64_t>(r.f3, 65535)));
    case 1:
      if (r.f2 == 0) return std::nullopt;
      return XrefEntry::in_use(r.f2, static_cast<std::uint16_t>(std::min<std::uint64_t>(r.f3, 65535)));
    case 2:
      return XrefEntry::compressed(static_cast<std::uint32_t>(std::min<std::uint64_t>(r.f2, 4294967295ULL)),
                                   static_cast<std::uint32_t>(std::min<std::uint64_t>(r.f3, 4294967295ULL)));
    default: return std::nullopt;
  }
}

// Keeps the last object number within 32 bits: first 4294967295 passes with count 1 but not with
// count 2. The signs are tested before the casts, so a negative value can't pass as a huge
// unsigned one.
bool range_ok(std::int64_t first, std::int64_t count) {
  return first >= 0 && first <= 4294967295LL && count >= 0 &&
         static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(count) <= 4294967296ULL;
}

// The header part of a cross-reference stream.
struct StreamHeader {
  object::Stream stream;
  std::uint8_t w[3] = {0, 0, 0};
  std::uint64_t row = 0;
  // The count is 64 bits wide because range_ok lets 4294967296 through when the first number is 0.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs;  // (first, count)
};

std::expected<StreamHeader, CosError> read_stream_header(const xref::SectionSource& src,
                                                         std::uint64_t offset) {
  auto ind = parser::parse_indirect_in(src.bytes, src.source, offset, parser::LengthResolver::none(),
                                       src.endstreams);
  if (!ind) return std::unexpected(ind.error());
  const object::Stream* s = ind->object.as_stream();
  if (!s) return std::unexpected(CosError::syntax("expected xref table or stream", offset));
  if (s->dict.name("Type") != std::optional<std::string_view>("XRef"))
    return std::unexpected(CosError::syntax("stream at startxref is not /Type /XRef", offset));
  StreamHeader h;
  const Object* w = s->dict.get("W");
  const object::Array* wa = w ? w->as_array() : nullptr;
  if (!wa || wa->size() < 3) return std::unexpected(CosError::syntax("xref stream /W invalid", offset));
  for (int i = 0; i < 3; ++i) {
    auto v = (*wa)[i].as_int();
    std::int64_t x = v ? *v : 0;
    // Holding each width to 0..8 keeps read_field within 64 bits and a row within 24 bytes. An
    // element that is not an integer counts as width 0.
    h.w[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(x, 0, 8));
  }
  h.row = std::uint64_t(h.w[0]) + h.w[1] + h.w[2];
  // Both section readers divide the decoded size by the row width, so zero has to be turned away
  // here.
  if (h.row == 0) return std::unexpected(CosError::syntax("xref stream row width 0", offset));
  const Object* idx = s->dict.get("Index");
  std::vector<std::int64_t> nums;
  if (idx && idx->as_array()) {
    for (const auto& e : *idx->as_array())
      if (auto v = e.as_int()) nums.push_back(*v);
  } else {
    auto size = s->dict.integer("Size");
    // Without an /Index array the stream covers one range from 0 up to /Size. A missing or
    // non-positive /Size makes that range empty.
    nums = {0, size && *size > 0 ? *size : 0};
  }
  // Numbers are taken in pairs and a lone last one is ignored: 0 3 7 gives the single pair (0, 3).
  for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
    if (!range_ok(nums[i], nums[i + 1]))
      return std::unexpected(CosError::syntax("invalid xref object range", offset));
    h.pairs.emplace_back(static_cast<std::uint32_t>(nums[i]), static_cast<std::uint64_t>(nums[i + 1]));
  }
  // This move comes last because `s`, `w`, `wa` and `idx` all point into the parsed object and
  // must not be used after it.
  h.stream = std::move(*ind->object.as_stream_mut());
  return h;
}

}  // namespace

// ---- lookups ----

std::optional<XrefEntry> XrefSection::lookup(std::uint32_t num,
                                             std::span<const std::uint8_t> source) const {
  // Finds the first range that starts above `num`; the one before it is the sole candidate. This
  // relies on ranges being ascending and disjoint, which read_compact_section ensures. With ranges
  // 0..2 and 10..14, number 12 lands in the second at k = 2, while 5 lands in the first and fails
  // the count test below.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), num,
                             [](std::uint32_t n, const XrefRange& r) { return n < r.first; });
  if (it == ranges.begin()) return std::nullopt;
  const XrefRange& r = *(it - 1);
  if (std::uint64_t(num) >= std::uint64_t(r.first) + r.count) return std::nullopt;
  std::uint64_t k = num - r.first;
  // Rules out overflow in the sum on the next line. Stride 0 is passed over so that it is never a
  // divisor.
  if (r.stride && k > (UINT64_MAX - r.start) / r.stride) return std::nullopt;
  // The same arithmetic serves both forms: the result is an offset into the decoded rows when
  // `data` is set, and into the file's bytes otherwise.
  std::uint64_t pos = r.start + k * r.stride;
  if (data) {
    std::uint64_t row = std::uint64_t(widths[0]) + widths[1] + widths[2];
    if (pos > data->size() || data->size() - pos < row) return std::nullopt;
    return row_entry(decode_row(data->data() + pos, widths));
  }
  RawEntry e;
  if (plain_row_at(source, pos)) {
    // Its digits checked, a plain row is read in place: every object looked
    // up goes through here, the walk of a large tree fifty thousand times.
    const std::uint8_t* p = source.data() + pos;
    auto digits = [p](int from, int count) {
      std::uint64_t v = 0;
      for (int i = from; i < from + count; ++i) v = v * 10 + (p[i] - '0');
      return v;
    };
    const std::uint64_t generation = digits(11, 5);
    // Five digits reach 99999, so the value is capped just as parse_generation caps it. This
    // branch and the lexer branch must give the same entry for the same row.
    const auto gen = static_cast<std::uint16_t>(generation > 65535 ? 65535 : generation);
    // Tested before the offset, because a free row stays an entry whatever its offset says,
    // whereas an in-use row at offset 0 gives none.
    if (p[17] == 'f') return XrefEntry::free(gen);
    const std::uint64_t off = digits(0, 10);
    if (off == 0) return std::nullopt;
    return XrefEntry::in_use(off, gen);
  } else {
    Lexer lx(source, pos > source.size() ? source.size() : static_cast<std::size_t>(pos));
    e = lex_entry(lx);
  }
  if (e.type == "f") return XrefEntry::free(parse_generation(e.generation));
  if (e.type == "n") {
    auto off = parser::parse_unsigned(e.offset);
    if (!off || *off == 0) return std::nullopt;
    return XrefEntry::in_use(*off, parse_generation(e.generation));
  }
  return std::nullopt;
}

// Appends candidates without sorting them or leaving out free ones; object_numbers does both. For
// stream data each range is cut to the whole rows present, so a large declared count adds no
// numbers without rows.
void XrefSection::extend_numbers(std::vector<std::uint32_t>& out) const {
  std::uint64_t row = std::uint64_t(widths[0]) + widths[1] + widths[2];
  for (const auto& r : ranges) {
    std::uint64_t n = r.count;
    if (data && row) {
      std::uint64_t avail = r.start <= data->size() ? (data->size() - r.start) / row : 0;
      n = std::min(n, avail);
    }
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint32_t>(r.first + i));
  }
}

// For a table this returns the flag set while reading. For a stream it scans until a row that
// row_entry would accept, so the test on type and f2 must change together with row_entry.
bool XrefSection::has_any_entry() const {
  if (!data) return any_entry;
  std::uint64_t row = std::uint64_t(widths[0]) + widths[1] + widths[2];
  for (const auto& r : ranges)
    for (std::uint64_t i = 0; i < r.count; ++i) {
      std::uint64_t pos = r.start + i * row;
      // Later rows of this range lie further on still, so just the inner loop ends and the next
      // range is tried.
      if (pos > data->size() || data->size() - pos < row) break;
      Row rw = decode_row(data->data() + pos, widths);
      if (rw.type == 0 || rw.type == 2 || (rw.type == 1 && rw.f2 != 0)) return true;
    }
  return false;
}

// The statics are built once, and each empty map shares the same two constant objects instead of
// allocating its own.
xref::XrefIndex::Map xref::XrefIndex::empty_map() {
  static const auto entries = std::make_shared<const EntryMap>();
  static const auto notes = std::make_shared<const std::vector<std::string>>();
  return Map{entries, notes};
}

xref::XrefIndex xref::XrefIndex::from_map(EntryMap entries, std::vector<std::string> notes) {
  return XrefIndex(Map{std::make_shared<const EntryMap>(std::move(entries)),
                       std::make_shared<const std::vector<std::string>>(std::move(notes))});
}

std::optional<XrefEntry> xref::XrefIndex::lookup(std::uint32_t num,
                                                 std::span<const std::uint8_t> source) const {
  if (auto m = map()) {
    auto it = m->entries->find(num);
    if (it == m->entries->end()) return std::nullopt;
    return it->second;
  }
  // The first section with an answer wins, so the list must run from newest to oldest. A free
  // entry is an answer too: an object freed in the first section is not brought back by an older
  // one that has it in use.
  for (const auto& rev : sections()->sections) {
    auto e = rev.section.lookup(num, source);
    // A table may be paired with a stream that holds what the table leaves out or marks free, as
    // in hybrid-reference files. If the stream has nothing either, the table's free entry stands.
    if (rev.stream && (!e || e->kind == XrefEntry::Kind::Free)) {
      if (auto s = rev.stream->lookup(num, source)) e = s;
    }
    if (e) return e;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> xref::XrefIndex::object_numbers(std::span<const std::uint8_t> source) const {
  std::vector<std::uint32_t> out;
  if (auto m = map()) {
    out.reserve(m->entries->size());
    for (const auto& [n, e] : *m->entries)
      if (e.kind != XrefEntry::Kind::Free) out.push_back(n);
    return out;
  }
  const auto& secs = sections()->sections;
  std::vector<std::uint32_t> all;
  for (const auto& rev : secs) {
    rev.section.extend_numbers(all);
    if (rev.stream) rev.stream->extend_numbers(all);
  }
  // A lone section without a paired stream has ascending, disjoint ranges, so its numbers are
  // already sorted and unique. With more sections the same number can occur several times.
  if (!(secs.size() == 1 && !secs[0].stream)) {
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
  }
  out.reserve(all.size());
  for (auto n : all) {
    // Asking the whole index, not the section that named the number, lets newer sections override
    // older ones and drops objects whose current entry is free.
    auto e = lookup(n, source);
    if (e && e->kind != XrefEntry::Kind::Free) out.push_back(n);
  }
  return out;
}

// For a map this is the highest key, even if its entry is free, so it can exceed the last of
// object_numbers.
std::uint32_t xref::XrefIndex::max_number() const {
  if (auto m = map()) return m->entries->empty() ? 0 : m->entries->rbegin()->first;
  return sections()->max_number;
}

// ---- subsection start ----

std::uint32_t reader::subsection_start(std::span<const std::uint8_t> source, std::uint64_t header_offset,
                                       std::uint64_t after_header, std::uint32_t first,
                                       std::uint32_t count) {
  // Detects a table headed "1 n" whose rows really begin with object 0. The proof needs two rows:
  // the first must be object 0's usual free entry, the second must lead to object 1. If rows
  // "0000000000 65535 f" and "0000000017 00000 n" are followed by object 1's header at 17, the
  // answer is 0; any failed test keeps the declared number.
  if (first != 1 || count < 2) return first;
  // A lexer of its own looks ahead, so the caller's position stays at the first row.
  Lexer lx(source, after_header > source.size() ? source.size() : static_cast<std::size_t>(after_header));
  auto e0 = lex_entry(lx);
  auto off0 = parser::parse_unsigned(e0.offset);
  auto gen0 = parser::parse_unsigned(e0.generation);
  if (!off0 || *off0 != 0 || !gen0 || *gen0 != 65535 || e0.type != "f") return first;
  auto e1 = lex_entry(lx);
  auto off1 = parser::parse_unsigned(e1.offset);
  if (!off1 || e1.type == "f") return first;
  if (Document::indexed_header_reference(source, 1, *off1)) return 0;
  if (header_offset != 0) {
    // Tries the offset as counted from the file header instead of the first byte. The sum is held
    // at the maximum, since a wrapped one could point at unrelated bytes near the start.
    std::uint64_t shifted = *off1 > UINT64_MAX - header_offset ? UINT64_MAX : *off1 + header_offset;
    if (Document::indexed_header_reference(source, 1, shifted)) return 0;
  }
  return first;
}

// ---- reading a section ----

namespace {

// Reads a table. With `compact`, fills `section` and answers false when the
// table cannot be represented compactly; otherwise fills `entries`.
std::expected<bool, CosError> read_table(const xref::SectionSource& src, std::uint64_t offset,
                                         bool compact, XrefSection* section, xref::EntryMap* entries,
                                         std::vector<std::uint32_t>* suspects, std::uint64_t* counter,
                                         std::vector<std::string>* notes, Dict& trailer) {
  // In compact mode just `section` is used and the other output pointers may be null; in full mode
  // it is the reverse. Code added here must keep each pointer behind the matching `compact` test.
  Lexer lx(src.bytes, offset > src.bytes.size() ? src.bytes.size() : static_cast<std::size_t>(offset));
  lx.eat_keyword("xref");
  // Once this turns false the walk still goes on to the trailer, so syntax errors further on are
  // reported and the trailer is filled.
  bool representable = true;
  std::uint64_t prev_end = 0;
  bool have_prev = false;
  std::uint64_t total = 0;
  while (true) {
    lx.skip_white();
    if (lx.eat_keyword("trailer")) {
      lx.count = 0;
      auto obj = lx.object_depth(0);
      if (!obj) return std::unexpected(obj.error());
      const Dict* d = obj->dict_or_stream_dict();
      if (!d) return std::unexpected(CosError::syntax("trailer is not a dictionary", lx.position));
      trailer = std::move(*obj->dict_or_stream_dict_mut());
      return representable;
    }
    auto a = lx.object();
    // When the first object fails, its error is copied and nothing more is read; the test below
    // then covers both.
    auto b = a ? lx.object() : a;
    if (!a || !b || a->kind() != Object::Kind::Integer || b->kind() != Object::Kind::Integer)
      return std::unexpected(CosError::syntax("bad xref subsection header", lx.position));
    std::int64_t first_decl = *a->as_int();
    std::int64_t count = *b->as_int();
    if (!range_ok(first_decl, count) || count > 10000000)
      return std::unexpected(CosError::syntax("invalid xref object range", lx.position));
    // The answer is the declared number or 0 in place of 1, so the limits checked by range_ok
    // still hold for it.
    auto first = reader::subsection_start(src.bytes, src.header_offset, lx.position,
                                          static_cast<std::uint32_t>(first_decl),
                                          static_cast<std::uint32_t>(count));
    if (first != first_decl) {
      if (compact)
        section->renumbered = true;
      else
        notes->push_back(fmt::format(
            "xref subsection at {} is numbered from 1 but begins with object 0's entry; read from 0", offset));
    }
    XrefRange range;
    range.first = first;
    range.count = static_cast<std::uint32_t>(count);
    if (compact && representable) {
      // XrefSection::lookup searches by halves and needs ascending ranges without overlap. A
      // subsection 0 5 followed by 3 2 breaks that, as 3 is below the previous end of 5.
      if (have_prev && first < prev_end) representable = false;
      total += static_cast<std::uint64_t>(count);
      if (total > kCompactEntries) representable = false;
      have_prev = true;
      prev_end = std::uint64_t(first) + count;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      auto e = lex_entry(lx);
      // The row is lexed even when the compact form is already given up, because reading it is
      // what moves the lexer to the next row.
      if (e.type.size() != 1 || (e.type[0] != 'n' && e.type[0] != 'f'))
        return std::unexpected(CosError::syntax("bad xref entry", lx.position));
      std::uint32_t num = static_cast<std::uint32_t>(first + i);
      bool in_use = e.type[0] == 'n';
      std::optional<std::uint64_t> off;
      if (in_use) {
        off = parser::parse_unsigned(e.offset);
        if (!off) return std::unexpected(CosError::syntax("bad xref entry", lx.position));
      }
      if (compact) {
        if (!representable) continue;
        // A compact range stores no rows, just the first one's position and the distance to the
        // second; each later row must fit. Starts at 100, 120 and 140 give stride 20, while a
        // third row at 141 makes the table unrepresentable. A single row keeps stride 1, which
        // then gets multiplied by 0.
        if (i == 0) {
          range.start = e.start;
          range.stride = 1;
        } else if (i == 1) {
          range.stride = e.start - range.start;
        } else if (e.start != range.start + std::uint64_t(i) * range.stride) {
          representable = false;
        }
        if (in_use && *off == 0) {
          // An in-use row at offset 0 is tolerated for object 0. For another number the compact
          // form is refused, because it has no place to record the suspect that the full form
          // notes.
          if (num != 0) representable = false;
          continue;
        }
        section->any_entry = true;
        section->max_number = std::max(section->max_number, num);
        section->entry_count += 1;
      } else {
        if (*counter < UINT64_MAX) ++*counter;
        XrefEntry entry;
        if (!in_use) {
          entry = XrefEntry::free(parse_generation(e.generation));
        } else if (*off == 0) {
          if (num != 0) suspects->push_back(num);
          continue;
        } else {
          entry = XrefEntry::in_use(*off, parse_generation(e.generation));
        }
        // emplace keeps the entry already in the map. A repeated number with an equal entry passes
        // silently; a differing one makes the number suspect.
        auto [it, inserted] = entries->emplace(num, entry);
        if (!inserted && !(it->second == entry)) suspects->push_back(num);
      }
    }
    // Empty subsections leave no range, so each stored range has a valid start.
    if (compact && representable && count > 0) section->ranges.push_back(range);
  }
}

}  // namespace

std::expected<std::optional<xref::CompactSection>, CosError> Document::read_compact_section(
    const xref::SectionSource& src, std::uint64_t offset) {
  // Used just to tell a table from a stream; read_table starts again at the same offset with its
  // own lexer.
  Lexer probe(src.bytes, offset > src.bytes.size() ? src.bytes.size() : static_cast<std::size_t>(offset));
  xref::CompactSection out;
  if (probe.eat_keyword("xref")) {
    auto ok = read_table(src, offset, true, &out.section, nullptr, nullptr, nullptr, nullptr, out.trailer);
    if (!ok) return std::unexpected(ok.error());
    // An empty optional says the section was read but doesn't fit the compact form, unlike an
    // error. read_section has no such restriction.
    if (!*ok) return std::optional<xref::CompactSection>();
    // The entry count of a table is the sum of its subsection counts.
    std::uint64_t n = 0;
    for (const auto& r : out.section.ranges) n += r.count;
    out.section.entry_count = n;
    return std::optional<xref::CompactSection>(std::move(out));
  }
  auto h = read_stream_header(src, offset);
  if (!h) return std::unexpected(h.error());
  std::uint64_t sum = 0;
  std::uint64_t prev_end = 0;
  bool have_prev = false;
  for (auto [first, count] : h->pairs) {
    sum += count;
    if (sum > kCompactEntries) return std::optional<xref::CompactSection>();
    if (count > 0) {
      // The same order rule as for tables, checked before any data is decoded.
      if (have_prev && first < prev_end) return std::optional<xref::CompactSection>();
      have_prev = true;
      prev_end = std::uint64_t(first) + count;
    }
  }
  if (sum * h->row > kCompactStreamBytes) return std::optional<xref::CompactSection>();
  std::uint64_t limit = std::min({src.stream_limit, h->row * kMaxRows, kCompactStreamBytes});
  auto data = h->stream.decoded_within(limit);
  if (!data) return std::unexpected(data.error());
  if (data->size() > kCompactStreamBytes) return std::optional<xref::CompactSection>();
  auto& sec = out.section;
  std::copy(h->w, h->w + 3, sec.widths);
  // Rounds down, so an incomplete row at the end of the data is left out.
  std::uint64_t rows_left = data->size() / h->row;
  std::uint64_t row_at = 0;
  for (auto [first, count] : h->pairs) {
    // The declared count is cut to the rows really there; ranges after the data runs out get
    // nothing and are skipped.
    std::uint64_t got = std::min(count, rows_left);
    if (got == 0) continue;
    for (std::uint64_t i = 0; i < got; ++i) {
      Row r = decode_row(data->data() + (row_at + i) * h->row, h->w);
      // This row type and the zero offset below would simply look absent in a compact lookup, so
      // such streams are left to the full form, which records suspects.
      if (r.type > 2) return std::optional<xref::CompactSection>();
      if (r.type == 1 && r.f2 == 0 && first + i != 0) return std::optional<xref::CompactSection>();
    }
    // Rows of successive ranges follow each other without gaps, whatever the object numbers. With
    // 4-byte rows and pairs (0, 3) and (10, 2), the second range starts at byte 12 and object 11
    // is read at 16.
    sec.ranges.push_back(XrefRange{row_at * h->row, h->row, first, static_cast<std::uint32_t>(got)});
    sec.entry_count += got;
    sec.max_number = std::max<std::uint32_t>(sec.max_number, static_cast<std::uint32_t>(first + got - 1));
    row_at += got;
    rows_left -= got;
  }
  sec.data = std::make_shared<const quarn_cos::Contents>(std::move(*data));
  // Must follow the assignment of `data` and the ranges: without data, has_any_entry would just
  // return the flag's old value.
  sec.any_entry = sec.has_any_entry();
  // The dictionary is moved out after decoding, since it holds the stream's filter settings.
  out.trailer = std::move(h->stream.dict);
  out.is_stream = true;
  return std::optional<xref::CompactSection>(std::move(out));
}

// Adds to the caller's containers as rows are read. When an error ends a table midway, the
// entries, suspects and notes gathered before it stay there.
std::expected<xref::SectionTrailer, CosError> Document::read_section(
    const xref::SectionSource& src, std::uint64_t offset, xref::EntryMap& entries,
    std::vector<std::uint32_t>& suspects, std::uint64_t& counter, std::vector<std::string>& notes) {
  Lexer probe(src.bytes, offset > src.bytes.size() ? src.bytes.size() : static_cast<std::size_t>(offset));
  xref::SectionTrailer out;
  if (probe.eat_keyword("xref")) {
    auto ok = read_table(src, offset, false, nullptr, &entries, &suspects, &counter, &notes, out.trailer);
    if (!ok) return std::unexpected(ok.error());
    return out;
  }
  auto h = read_stream_header(src, offset);
  if (!h) return std::unexpected(h.error());
  std::uint64_t limit = std::min(src.stream_limit, h->row * kMaxRows);
  auto data = h->stream.decoded_within(limit);
  if (!data) return std::unexpected(data.error());
  std::uint64_t rows_left = data->size() / h->row;
  std::uint64_t row_at = 0;
  for (auto [first, count] : h->pairs) {
    std::uint64_t got = std::min(count, rows_left);
    for (std::uint64_t i = 0; i < got; ++i) {
      auto num = static_cast<std::uint32_t>(first + i);
      Row r = decode_row(data->data() + (row_at + i) * h->row, h->w);
      if (counter < UINT64_MAX) ++counter;
      auto e = row_entry(r);
      if (!e) {
        // A type above 2 is suspect for each number, object 0 included. An in-use row at offset 0
        // is suspect for numbers other than 0, matching read_table.
        if (r.type > 2 || num != 0) suspects.push_back(num);
        continue;
      }
      auto [it, inserted] = entries.emplace(num, *e);
      if (!inserted && !(it->second == *e)) suspects.push_back(num);
    }
    row_at += got;
    rows_left -= got;
  }
  out.trailer = std::move(h->stream.dict);
  out.is_stream = true;
  return out;
}

}  // namespace quarn_cos::document
