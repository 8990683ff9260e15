// Following a file's cross-reference chain through every revision, in a
// compact pass for regular files and a tolerant full pass for the rest; the
// scan for object headers used when the chain cannot be used at all.

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/parser.hpp"
#include "extended.hpp"
#include "notes.hpp"

namespace quarn_cos::document {

// Null turns off the shortcut in read_compact_xref_chain that takes over an already loaded
// document's sections. The pointer is per thread, so setting it on one thread leaves reads on the
// others unaffected.
thread_local const Document* extended::prior = nullptr;

using object::Dict;
using object::Object;
using reader::XrefChain;
using xref::XrefEntry;

namespace {

// Both passes count the offsets they visit. The 10001st distinct offset stops the walk just as a
// repeated one does: the chain is marked looped and what was read so far is kept.
constexpr std::size_t kMaxSections = 10000;
// Going over either compact limit makes the compact pass give up without an error, and the full
// pass starts over. Going over kFullEntries fails the read.
constexpr std::uint64_t kCompactEntries = 2000000;
constexpr std::uint64_t kCompactStreamBytes = 67108864;
constexpr std::uint64_t kFullEntries = 8388607;

// These keys describe one section and how it is stored. The trailer kept for the document stands
// for the merged chain, where a leftover /Prev or /W would no longer be true.
const char* const kChainKeys[] = {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"};

void strip_chain_keys(Dict& d) {
  for (const char* k : kChainKeys) d.remove(k);
}

// Takes the last "startxref" in the final 4096 bytes, because an updated file has one for each
// update and the newest comes last. For 10000 bytes the search runs from position 9991, the last
// where nine bytes fit, down to 5904. A file under nine bytes is refused first, since size minus 9
// would wrap.
std::expected<std::uint64_t, CosError> find_start(std::span<const std::uint8_t> b) {
  if (b.size() < 9) return std::unexpected(CosError::syntax("no startxref", b.size()));
  std::size_t from = b.size() > 4096 ? b.size() - 4096 : 0;
  std::optional<std::size_t> at;
  for (std::size_t p = b.size() - 9 + 1; p-- > from;) {
    if (std::memcmp(b.data() + p, "startxref", 9) == 0) {
      at = p;
      break;
    }
  }
  if (!at) return std::unexpected(CosError::syntax("no startxref", b.size()));
  parser::Lexer lx(b, *at + 9);
  auto v = lx.object();
  if (!v || v->kind() != Object::Kind::Integer || *v->as_int() < 0)
    return std::unexpected(CosError::syntax("bad startxref value", *at));
  return static_cast<std::uint64_t>(*v->as_int());
}

// A missing, negative or non-numeric value counts as no hybrid stream, without a note. A real is
// accepted as long as as_int gives a value for it.
std::optional<std::uint64_t> xrefstm_offset(const Dict& t) {
  const Object* v = t.get("XRefStm");
  if (!v) return std::nullopt;
  auto k = v->kind();
  if (k != Object::Kind::Integer && k != Object::Kind::Real) return std::nullopt;
  auto i = v->as_int();
  if (!i || *i < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*i);
}

// /Prev: the next offset, none to end the chain.
template <typename Lookup>
std::optional<std::uint64_t> prev_offset(const xref::SectionSource& src, std::uint64_t section,
                                         const Dict& trailer, Lookup&& lookup,
                                         std::vector<std::string>& notes) {
  // A plain non-negative integer is used at once. For "12 0 R" the offset is the integer held by
  // object 12 if that object can be read; failing that, the object number 12 is itself taken as
  // the offset. Anything else, a negative integer included, adds a note and ends the chain.
  const Object* p = trailer.get("Prev");
  if (!p) return std::nullopt;
  if (p->kind() == Object::Kind::Integer && *p->as_int() >= 0) return static_cast<std::uint64_t>(*p->as_int());
  if (auto r = p->as_ref()) {
    // The chain is still being walked, so the lookup sees just the sections read up to now, the
    // current one included. Callers must therefore add the section before they call this.
    auto e = lookup(r->num);
    if (e && e->kind == XrefEntry::Kind::InUse && e->generation == r->generation) {
      auto ind = parser::parse_indirect_in(src.bytes, src.source, e->offset, parser::LengthResolver::none(),
                                           src.endstreams);
      // The entry's offset may point at some other object, so the number and generation found
      // there must match the reference before the value is used.
      if (ind && ind->num == r->num && ind->generation == r->generation &&
          ind->object.kind() == Object::Kind::Integer && *ind->object.as_int() >= 0) {
        auto off = static_cast<std::uint64_t>(*ind->object.as_int());
        notes.push_back(fmt::format("the trailer at {} gives /Prev as the reference {} {} R; reading the offset {} it holds",
                                    section, r->num, r->generation, off));
        return off;
      }
    }
    notes.push_back(fmt::format("the trailer at {} gives /Prev as the reference {} {} R; reading it as offset {}",
                                section, r->num, r->generation, r->num));
    return r->num;
  }
  notes.push_back(fmt::format(
      "the trailer at {} has a /Prev that is not an offset; the sections before it are unreachable", section));
  return std::nullopt;
}

// Saturates, so that a huge offset plus the header's position can't wrap round to a small one that
// lies inside the file.
std::uint64_t shifted(std::uint64_t off, std::uint64_t by) { return off > UINT64_MAX - by ? UINT64_MAX : off + by; }

}  // namespace

// Walks from the newest section to the oldest and keeps the sections in their stored form rather
// than as a map of entries. No value means the file needs the full pass, not that it is broken.
// Notes gather in a local list and reach out_notes on success alone, so the full pass doesn't
// repeat them.
std::optional<XrefChain> Document::read_compact_xref_chain(const xref::SectionSource& src,
                                                           std::vector<std::string>& out_notes) {
  auto start = find_start(src.bytes);
  if (!start) return std::nullopt;
  std::vector<std::string> notes;
  std::unordered_set<std::uint64_t> visited;
  XrefChain chain;
  xref::XrefIndex::Sections secs;
  bool have_trailer = false;
  std::uint64_t entries = 0, stream_bytes = 0;
  std::uint64_t offset = *start;
  auto lookup_so_far = [&](std::uint32_t n) -> std::optional<XrefEntry> {
    // Builds a temporary index over a copy of the sections read so far. The 0 and false are
    // placeholders, as the highest number and the entry flag are worked out after the loop. The
    // cost arises only when /Prev is a reference.
    xref::XrefIndex tmp{xref::XrefIndex::Sections{secs.sections, 0, false}};
    return tmp.lookup(n, src.bytes);
  };
  while (true) {
    // The insert fails for an offset already read, which is how a /Prev that points back into the
    // chain is caught.
    if (!visited.insert(offset).second || visited.size() > kMaxSections) {
      notes.push_back(fmt::format("{}{}; stopped", notes::kChainLoop, offset));
      chain.looped = true;
      break;
    }
    // The update's section leads to the newest section of the document it
    // extends: the rest of the chain is that document's, as it read it.
    if (const Document* before = extended::prior; before != nullptr && secs.sections.size() == 1) {
      const auto& old = before->xref->sections()->sections;
      const auto& revisions = *before->revisions;
      if (!revisions.empty() && revisions.size() == old.size() && offset == revisions.back().offset &&
          visited.size() - 1 + revisions.size() <= kMaxSections) {
        // The break below skips the limit check at the end of the loop, so the sections taken over
        // are counted and checked here.
        for (const auto& rev : old) {
          entries += rev.section.entry_count;
          if (rev.section.data) stream_bytes += rev.section.data->size();
          if (rev.stream) {
            entries += rev.stream->entry_count;
            if (rev.stream->data) stream_bytes += rev.stream->data->size();
          }
        }
        if (entries > kCompactEntries || stream_bytes > kCompactStreamBytes) return std::nullopt;
        // A finished document lists its revisions oldest first, while this walk collects them
        // newest first until the reversal at the end. The sections are already stored newest first
        // and are copied as they stand.
        for (auto rev = revisions.rbegin(); rev != revisions.rend(); ++rev) chain.revisions.push_back(*rev);
        secs.sections.insert(secs.sections.end(), old.begin(), old.end());
        break;
      }
    }
    auto r = read_compact_section(src, offset);
    bool relative = false;
    // An error gets a second try, with the offset counted from the header instead of the start of
    // the bytes. A result that is present but empty is no error: it means this section is not for
    // the compact pass, and it isn't retried.
    if (!r && src.header_offset != 0) {
      notes.push_back(fmt::format("xref at {} unreadable ({}); retrying relative to the header", offset,
                                  r.error().message()));
      r = read_compact_section(src, shifted(offset, src.header_offset));
      relative = true;
    }
    if (!r || !*r) return std::nullopt;
    auto& cs = **r;
    // Records the offset as the file wrote it, not the shifted one; the relative flag tells the
    // two cases apart.
    chain.revisions.push_back({offset, cs.is_stream, relative});
    entries += cs.section.entry_count;
    if (cs.section.data) stream_bytes += cs.section.data->size();
    if (cs.section.renumbered)
      notes.push_back(fmt::format(
          "xref subsection at {} is numbered from 1 but begins with object 0's entry; read from 0", offset));
    // Only the section is moved out. The trailer in cs stays whole and is still needed for
    // /XRefStm, the kept trailer and /Prev.
    xref::XrefRevisionSection rev{std::move(cs.section), std::nullopt};
    if (auto xo = xrefstm_offset(cs.trailer)) {
      auto h = read_compact_section(src, *xo);
      if (!h) {
        notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *xo, h.error().message()));
      } else if (!*h) {
        return std::nullopt;
      } else {
        auto& hs = (*h)->section;
        entries += hs.entry_count;
        if (hs.data) stream_bytes += hs.data->size();
        std::vector<std::uint32_t> nums;
        hs.extend_numbers(nums);
        // The table and its hybrid stream may both list an object if they agree or the table calls
        // it free. If the table puts object 5 in use at offset 100 and the stream at 200, the
        // compact pass gives up, and the full pass records 5 as a suspect.
        for (auto n : nums) {
          auto a = rev.section.lookup(n, src.bytes);
          auto b = hs.lookup(n, src.bytes);
          if (a && b && a->kind != XrefEntry::Kind::Free && !(*a == *b)) return std::nullopt;
        }
        rev.stream = std::move(hs);
      }
    }
    if (entries > kCompactEntries || stream_bytes > kCompactStreamBytes) return std::nullopt;
    secs.sections.push_back(std::move(rev));
    // The first section read is the newest, so its trailer becomes the document's. Older trailers
    // serve only to lead further back.
    if (!have_trailer) {
      chain.trailer = cs.trailer;
      have_trailer = true;
    }
    auto next = prev_offset(src, offset, cs.trailer, lookup_so_far, notes);
    if (!next) break;
    offset = *next;
  }
  if (!have_trailer) return std::nullopt;
  // Without a /Size from 1 to 4294967295 the compact form is refused.
  const Object* size = chain.trailer.get("Size");
  auto sz = size ? size->as_int() : std::nullopt;
  if (!sz || *sz < 1 || *sz > 4294967295LL) return std::nullopt;
  for (const auto& rev : secs.sections) {
    secs.max_number = std::max(secs.max_number, rev.section.max_number);
    secs.any_entry = secs.any_entry || rev.section.any_entry;
    if (rev.stream) {
      secs.max_number = std::max(secs.max_number, rev.stream->max_number);
      secs.any_entry = secs.any_entry || rev.stream->any_entry;
    }
  }
  // Object numbers must lie below /Size: with /Size 10 the highest allowed is 9, and an entry for
  // object 10 sends the file to the full pass.
  if (secs.max_number >= static_cast<std::uint64_t>(*sz)) return std::nullopt;
  chain.index = xref::XrefIndex(std::move(secs));
  std::reverse(chain.revisions.begin(), chain.revisions.end());
  strip_chain_keys(chain.trailer);
  out_notes.insert(out_notes.end(), notes.begin(), notes.end());
  return chain;
}

// Tries the compact pass, then walks the chain again from startxref, unpacking entries into one
// map. Here conflicts are recorded as suspects instead of ending the pass, but a main section that
// stays unreadable fails the whole read.
std::expected<XrefChain, CosError> Document::read_xref_chain(const xref::SectionSource& src,
                                                             std::vector<std::string>& notes) {
  if (auto compact = read_compact_xref_chain(src, notes)) return std::move(*compact);

  auto start = find_start(src.bytes);
  if (!start) return std::unexpected(start.error());
  XrefChain chain;
  xref::EntryMap merged;
  std::vector<std::string> inspection_notes;
  std::unordered_set<std::uint32_t> noted;
  bool inspecting = true;
  std::unordered_set<std::uint64_t> visited;
  // Hybrid streams already read, by offset, so that many sections naming the same stream cost one
  // read.
  std::unordered_map<std::uint64_t, xref::EntryMap> hybrids;
  std::uint64_t counter = 0;
  bool have_trailer = false;
  std::uint64_t offset = *start;
  // Once the check returns false, inspecting stays false for the rest of the chain, later sections
  // included. The noted set and the notes are shared by all calls.
  auto inspect = [&](const xref::EntryMap& m) {
    for (const auto& [n, e] : m) {
      if (!inspecting) return;
      inspecting = inspect_xref_generation_repair(src.bytes, src.header_offset, n, e, noted, inspection_notes);
    }
  };
  while (true) {
    if (!visited.insert(offset).second || visited.size() > kMaxSections) {
      notes.push_back(fmt::format("{}{}; stopped", notes::kChainLoop, offset));
      chain.looped = true;
      break;
    }
    xref::EntryMap section;
    std::vector<std::uint32_t> sus;
    auto r = read_section(src, offset, section, sus, counter, notes);
    bool relative = false;
    if (!r && src.header_offset != 0) {
      notes.push_back(fmt::format("xref at {} unreadable ({}); retrying relative to the header", offset,
                                  r.error().message()));
      // The failed attempt may have left entries and suspects behind; they must not mix with those
      // of the retry.
      section.clear();
      sus.clear();
      r = read_section(src, shifted(offset, src.header_offset), section, sus, counter, notes);
      relative = true;
    } else if (!r && have_trailer) {
      notes.push_back(fmt::format("older cross-reference section at {} is unreadable: {}", offset,
                                  r.error().message()));
    }
    if (!r) return std::unexpected(r.error());
    if (counter > kFullEntries)
      return std::unexpected(CosError::syntax(
          fmt::format("cross-reference chain lists more than {} entries", kFullEntries), offset));
    chain.revisions.push_back({offset, r->is_stream, relative});
    // Must run before the hybrid entries are folded in, because those are inspected separately
    // from smap.
    inspect(section);
    if (auto xo = xrefstm_offset(r->trailer)) {
      auto differs = [&](std::uint32_t n, const XrefEntry& stream_entry) {
        auto it = section.find(n);
        return it != section.end() && it->second.kind != XrefEntry::Kind::Free && !(it->second == stream_entry);
      };
      if (auto h = hybrids.find(*xo); h != hybrids.end()) {
        notes.push_back(
            fmt::format("hybrid /XRefStm at {} named again by the section at {}; read once", *xo, offset));
        // Nothing is merged from a stream seen before: its numbers entered the merged map with the
        // newer section that first named it. This section's table can still disagree with it, so
        // only the suspects are worked out.
        for (const auto& [n, e] : h->second)
          if (differs(n, e)) sus.push_back(n);
      } else {
        xref::EntryMap smap;
        std::vector<std::uint32_t> ssus;
        auto hr = read_section(src, *xo, smap, ssus, counter, notes);
        if (!hr) {
          notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *xo, hr.error().message()));
        } else {
          if (counter > kFullEntries)
            return std::unexpected(CosError::syntax(
                fmt::format("cross-reference chain lists more than {} entries", kFullEntries), offset));
          sus.insert(sus.end(), ssus.begin(), ssus.end());
          inspect(smap);
          // The table wins over its hybrid stream except where it has no entry or a free one,
          // which is how a hybrid file hides its compressed objects from older readers. A real
          // conflict keeps the table's entry and marks the number as suspect.
          for (const auto& [n, e] : smap) {
            auto it = section.find(n);
            if (it == section.end()) section.emplace(n, e);
            else if (it->second.kind == XrefEntry::Kind::Free) it->second = e;
            else if (!(it->second == e)) sus.push_back(n);
          }
          hybrids.emplace(*xo, std::move(smap));
        }
      }
    }
    // emplace leaves an existing number alone, so the newest section's entry wins. If the newest
    // puts object 7 at 900 and an older one at 300, 900 stays. Reading the chain in another order
    // would break this.
    for (const auto& [n, e] : section) merged.emplace(n, e);
    for (auto n : sus) chain.suspects.emplace_back(offset, n);
    if (!have_trailer) {
      chain.trailer = r->trailer;
      have_trailer = true;
    }
    auto lookup = [&](std::uint32_t n) -> std::optional<XrefEntry> {
      auto it = merged.find(n);
      if (it == merged.end()) return std::nullopt;
      return it->second;
    };
    auto next = prev_offset(src, offset, r->trailer, lookup, notes);
    if (!next) break;
    offset = *next;
  }
  // Said at the section startxref names, where the trailer was looked for.
  if (!have_trailer) return std::unexpected(CosError::syntax("no trailer", *start));
  chain.index = xref::XrefIndex::from_map(std::move(merged), std::move(inspection_notes));
  std::reverse(chain.revisions.begin(), chain.revisions.end());
  strip_chain_keys(chain.trailer);
  return chain;
}

// Scans the bytes for "number generation obj" and returns the hits in file order, duplicates
// included.
std::vector<reader::ObjectHeader> reader::object_headers(std::span<const std::uint8_t> b) {
  std::vector<ObjectHeader> out;
  std::size_t p = 0;
  const std::size_t n = b.size();
  while (p < n) {
    std::uint8_t c = b[p];
    // A header may start at the first byte, after white space or after '>', as in ">>12 0 obj".
    // The test also stops a scan from starting inside a number, so "12 0 obj" isn't found again as
    // "2 0 obj".
    if (c < '0' || c > '9' || (p != 0 && !parser::is_white(b[p - 1]) && b[p - 1] != '>')) {
      ++p;
      continue;
    }
    parser::Lexer lx(b, p);
    auto t1 = lx.token();
    lx.skip_white();
    auto t2 = lx.token();
    auto digits = [](std::string_view t) {
      return !t.empty() && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    // Moves on one byte only, not past the tokens read. In "7 12 0 obj" the try at 7 fails, and
    // the header of object 12 is still found from its own first digit.
    if (!digits(t1) || !digits(t2) || !lx.eat_keyword("obj")) {
      ++p;
      continue;
    }
    auto num = parser::parse_unsigned(t1);
    auto gen = parser::parse_unsigned(t2);
    // An object number beyond 32 bits is dropped, though the scan still moves past it. A
    // generation above 65535 is recorded as 0, since the object itself may be usable.
    if (num && *num <= 4294967295ULL)
      out.push_back({p, static_cast<std::uint32_t>(*num),
                     static_cast<std::uint16_t>(gen && *gen <= 65535 ? *gen : 0), lx.position});
    p = lx.position;
  }
  return out;
}

std::optional<std::pair<bool, std::uint64_t>> Document::reconstruct(std::uint64_t position,
                                                                   const Dict& candidate) const {
  // Only a reference can name the catalog of the rebuilt index.
  auto root_ref = candidate.reference("Root");
  if (!root_ref) return std::nullopt;
  auto obj = try_get_reference(root_ref->num, root_ref->generation);
  if (!obj) return std::nullopt;
  const Dict* d = (*obj)->as_dict();
  if (!d) return std::nullopt;
  // A dictionary without /Type still counts as a catalog if it has /Pages. One with neither is
  // returned with false, so the caller can tell a weak candidate from none at all.
  bool catalog = d->name("Type") == std::optional<std::string_view>("Catalog") || d->contains("Pages");
  return std::pair{catalog, position};
}

}  // namespace quarn_cos::document
