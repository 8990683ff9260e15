// Opening a PDF from bytes: the header, the cross-reference chain, the
// completion and rebuilding from object headers, the catalog check and the
// refusal of encrypted documents.

#include <algorithm>
#include <atomic>
#include <cstring>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/appended.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_platform/thread.hpp"
#include "extended.hpp"
#include "headers_seen.hpp"
#include "page_release.hpp"
#include "notes.hpp"
#include "text.hpp"

namespace quarn_cos::document {

using object::Dict;
using object::Object;
using object::ObjRef;
using xref::XrefEntry;

namespace {

constexpr const char* kEncryptMissing =
    "the trailer names an /Encrypt dictionary that does not exist; reading the file as unencrypted";

std::string trim_white(std::string s) {
  auto white = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && white(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && white(s[i])) ++i;
  return s.substr(i);
}

// The document an opening on this thread may take its page list from (see
// open_appended), handed over without widening the opening's interface.
thread_local const Document* t_prior = nullptr;

bool looks_like_catalog(const Object& o) {
  const Dict* d = o.as_dict();
  return d && (d->name("Type") == std::optional<std::string_view>("Catalog") || d->contains("Pages"));
}

constexpr std::size_t kDoubtRows = 4096;
constexpr std::size_t kDoubtBatch = 1024;
// As many as the page tree's glances take (page_tree.cpp).
constexpr std::size_t kDoubtThreads = 8;
// The batches of rows a thread takes where most headers were read already.
constexpr std::size_t kDoubtBatchesEach = 4;

// For a section of at least kDoubtRows rows: its entries, in the order
// for_each gives them, that Document::inspect_xref_generation_repair would
// note when nothing was noted before (an object in use whose header gives
// another generation), found in batches on a few threads. Every other
// entry passes that check without a word whatever was noted before. None
// for a smaller section, or when a row could not be read ahead. The check
// reads every object's first bytes: `source` (which `src` views) gives back
// the pages read as the batches go where it lives in a mapped file.
std::optional<std::vector<std::pair<std::uint32_t, XrefEntry>>> generation_doubts(
    const xref::XrefSection& section, std::span<const std::uint8_t> src, std::uint64_t header_offset,
    const Contents* source, const headers_seen::Seen* seen) {
  // Where each range's rows start among all the section's rows.
  std::vector<std::uint64_t> starts;
  std::uint64_t rows = 0;
  for (const auto& r : section.ranges) {
    starts.push_back(rows);
    rows += r.count;
  }
  if (rows < kDoubtRows) return std::nullopt;
  const auto count = static_cast<std::size_t>(rows);
  using Doubts = std::vector<std::pair<std::uint32_t, XrefEntry>>;
  std::vector<Doubts> found((count + kDoubtBatch - 1) / kDoubtBatch);
  std::atomic<bool> failed{false};
  BatchLetGo let_go(source, kDoubtThreads);
  // Where the tree walk read most headers already, a batch costs little
  // more than reading its rows: a thread for every few batches.
  const std::size_t threads = seen != nullptr && 2 * seen->entries.size() >= count
                                  ? std::clamp<std::size_t>(found.size() / kDoubtBatchesEach, 1, kDoubtThreads)
                                  : kDoubtThreads;
  const std::vector<std::size_t> order = spread_order(found.size(), threads);
  quarn_platform::thread::share_out(found.size(), threads, "quarn-xref", [&](std::size_t item) {
    const std::size_t batch = order[item];
    const std::size_t from = batch * kDoubtBatch, to = std::min(count, from + kDoubtBatch);
    try {
      auto& out = found[batch];
      std::unordered_set<std::uint32_t> none;
      std::vector<std::string> said;
      std::size_t range = static_cast<std::size_t>(
          std::upper_bound(starts.begin(), starts.end(), std::uint64_t{from}) - starts.begin() - 1);
      // The header a glance read where the entry places the object, if any.
      using Heard = headers_seen::Seen::Entry;
      const Heard* const heard_end = seen != nullptr ? seen->entries.data() + seen->entries.size() : nullptr;
      const Heard* heard = seen != nullptr ? seen->entries.data() : nullptr;
      const auto heard_of = [&](std::uint32_t n) -> const Heard* {
        if (seen == nullptr) return nullptr;
        if (heard == heard_end || heard->entry_num > n)
          heard = std::lower_bound(seen->entries.data(), heard_end, n,
                                   [](const Heard& h, std::uint32_t num) { return h.entry_num < num; });
        while (heard != heard_end && heard->entry_num < n) ++heard;
        return heard != heard_end && heard->entry_num == n ? heard : nullptr;
      };
      for (std::size_t row = from; row < to; ++row) {
        while (range + 1 < starts.size() && row >= starts[range + 1]) ++range;
        const auto n = static_cast<std::uint32_t>(section.ranges[range].first + (row - starts[range]));
        auto e = section.lookup(n, src);
        if (!e) continue;
        if (e->kind != XrefEntry::Kind::InUse) continue;
        if (const Heard* h = heard_of(n); h != nullptr && h->header.offset == e->offset) {
          // The check's answer from the header already read: only a header
          // naming another object, with bytes in front of the file's own
          // header, sends it to the file again.
          if (const auto generation = headers_seen::generation_of(h->header, n)) {
            if (*generation != e->generation) out.emplace_back(n, *e);
            continue;
          }
          if (header_offset == 0) continue;
        }
        Document::inspect_xref_generation_repair(src, header_offset, n, *e, none, said);
        if (said.empty()) continue;
        out.emplace_back(n, *e);
        none.clear();
        said.clear();
      }
    } catch (...) {
      failed = true;
    }
    let_go.batch_done();
  });
  let_go.finish();
  if (failed) return std::nullopt;
  Doubts out;
  for (auto& batch : found) out.insert(out.end(), batch.begin(), batch.end());
  return out;
}

}  // namespace

std::expected<Document, CosError> Document::open(SharedBuffer bytes) { return open_as(std::move(bytes), kStreamLimit); }

std::expected<Document, CosError> Document::open_with_stream_limit(SharedBuffer bytes, std::uint64_t limit) {
  return open_as(std::move(bytes), limit);
}

std::expected<void, CosError> Document::reject_encryption(const Object& value, std::vector<std::string>& notes) {
  if (value.is_dict()) return std::unexpected(CosError::encrypted());
  if (auto r = value.as_ref()) {
    // A dictionary that cannot be read is no proof that the file is not
    // encrypted: only a reference that truly leads nowhere is dropped.
    auto got = try_get_reference(r->num, r->generation);
    if (!got) return std::unexpected(CosError::encrypted());
    if ((*got)->is_dict() || (*got)->is_stream()) return std::unexpected(CosError::encrypted());
    if ((*got)->is_null()) {
      // Under another generation the object may still be there.
      auto any = try_get(r->num);
      if (!any || (*any)->is_dict() || (*any)->is_stream()) return std::unexpected(CosError::encrypted());
    }
  }
  notes.push_back(kEncryptMissing);
  trailer.remove("Encrypt");
  return {};
}

bool Document::full_save_required() const {
  if (needs_full_save) return true;
  return std::any_of(overlay.begin(), overlay.end(),
                     [](const auto& kv) { return std::holds_alternative<state::StoredDual>(kv.second); });
}

Document Document::new_empty() {
  Document d;
  d.source = std::make_shared<const quarn_cos::Contents>();
  d.version = "1.7";
  Dict pages;
  pages.set("Type", Object::name("Pages"));
  pages.set("Kids", object::Array{});
  pages.set("Count", 0);
  auto pages_ref = d.add(Object(std::move(pages)));
  Dict catalog;
  catalog.set("Type", Object::name("Catalog"));
  catalog.set("Pages", pages_ref);
  auto cat_ref = d.add(Object(std::move(catalog)));
  d.trailer.set("Root", cat_ref);
  return d;
}

std::expected<Document, CosError> open_appended(const Document& prior, SharedBuffer bytes, std::uint64_t limit) {
  t_prior = &prior;
  struct Reset {
    ~Reset() { t_prior = nullptr; }
  } reset;
  return Document::open_as(std::move(bytes), limit);
}

std::optional<Header> find_header(std::span<const std::uint8_t> b) {
  for (std::size_t p = 0; p + 5 <= std::min<std::size_t>(b.size(), 1024); ++p) {
    if (std::memcmp(b.data() + p, "%PDF-", 5) == 0) {
      std::size_t n = std::min<std::size_t>(3, b.size() - (p + 5));
      return Header{p, trim_white(utf8_lossy(std::string_view(reinterpret_cast<const char*>(b.data() + p + 5), n)))};
    }
  }
  return std::nullopt;
}

std::expected<Document, CosError> Document::open_as(SharedBuffer bytes, std::uint64_t limit) {
  // Taken at once: an opening made on the way opens as it always does.
  const Document* prior = std::exchange(t_prior, nullptr);
  if (!bytes) bytes = std::make_shared<const quarn_cos::Contents>();
  const Contents& b = *bytes;
  std::vector<std::string> notes;

  // Header.
  std::string version;
  std::uint64_t header_at = 0;
  if (auto header = find_header(b)) {
    version = std::move(header->version);
    header_at = header->offset;
  } else {
    std::size_t window = std::min<std::size_t>(b.size(), 4096);
    if (window >= 4 && memmem(b.data(), window, " obj", 4)) {
      version = "1.4";
      notes.push_back("the %PDF- header is missing; reading the file as PDF 1.4");
    } else {
      return std::unexpected(CosError::not_pdf());
    }
  }

  // The record.
  Document doc;
  doc.source = bytes;
  doc.version = version;
  doc.header_offset = header_at;
  doc.stream_limit = std::min(limit, kStreamLimit);
  const auto src = doc.source_bytes();
  xref::SectionSource ss{src, &doc.source, doc.stream_limit, doc.header_offset, doc.endstream_index.get()};

  // The chain.
  bool rebuild = false;
  const bool extends = prior != nullptr && prior->xref && prior->xref->sections() && prior->revisions &&
                       !prior->revisions->empty() && !prior->revisions->back().relative_to_header &&
                       (!prior->repairs || prior->repairs->empty()) && (!prior->suspects || prior->suspects->empty()) &&
                       (!prior->headers || prior->headers->empty()) && prior->header_offset == header_at &&
                       prior->stream_limit == doc.stream_limit && prior->source_bytes().size() <= src.size() &&
                       std::equal(prior->source_bytes().begin(), prior->source_bytes().end(), src.begin());
  struct Extended {
    explicit Extended(const Document* d) { extended::prior = d; }
    ~Extended() { extended::prior = nullptr; }
  };
  std::optional<Extended> extended_reading;
  if (extends) extended_reading.emplace(prior);
  auto chain = read_xref_chain(ss, notes);
  extended_reading.reset();
  if (!chain) {
    notes.push_back("cross-reference data unreadable (" + chain.error().message() +
                    "); rebuilding from object headers");
    rebuild = true;
  } else {
    doc.trailer = std::move(chain->trailer);
    doc.xref = std::make_shared<const xref::XrefIndex>(std::move(chain->index));
    doc.revisions = std::make_shared<const std::vector<xref::Revision>>(std::move(chain->revisions));
    doc.suspects = std::make_shared<const Suspects>(std::move(chain->suspects));

    // Completion from object headers. A chain cut at a loop may have left
    // out older sections: every object it does not list is looked for by
    // its header.
    const bool looped = chain->looped;
    bool scan = looped;
    if (auto e0 = doc.xref->lookup(0, src); e0 && e0->kind == XrefEntry::Kind::InUse) scan = true;
    for (const auto& [off, n] : *doc.suspects)
      if (!doc.xref->lookup(n, src)) {
        scan = true;
        break;
      }
    if (scan) {
      HeaderMap headers;
      for (const auto& h : reader::object_headers(src)) headers[h.number] = {h.offset, h.generation};
      std::unordered_set<std::uint32_t> doubtful;
      for (const auto& rev : *doc.revisions) {
        if (rev.is_stream) continue;
        std::uint64_t at = rev.relative_to_header ? rev.offset + doc.header_offset : rev.offset;
        at = std::min<std::uint64_t>(at, src.size());
        parser::Lexer lx(src, static_cast<std::size_t>(at));
        if (!lx.eat_keyword("xref")) continue;
        auto a = lx.object();
        auto c = a ? lx.object() : a;
        if (!a || !c || a->kind() != Object::Kind::Integer || c->kind() != Object::Kind::Integer) continue;
        if (*a->as_int() != 0) continue;
        std::int64_t count = *c->as_int();
        lx.skip_white();
        auto off = parser::parse_unsigned(lx.token());
        lx.skip_white();
        (void)lx.token();
        lx.skip_white();
        auto type = lx.token();
        if (off && *off != 0 && type == "n" && count >= 1 && count <= 4294967295LL)
          doubtful.insert(static_cast<std::uint32_t>(count));
      }
      for (const auto& [off, n] : *doc.suspects) doubtful.insert(n);
      xref::EntryMap added;
      for (const auto& [n, h] : headers)
        if (n != 0 && (looped || doubtful.contains(n)) && !doc.xref->lookup(n, src))
          added.emplace(n, XrefEntry::in_use(h.first, h.second));
      doc.headers = std::make_shared<const HeaderMap>(std::move(headers));
      if (!added.empty()) {
        notes.push_back(fmt::format(
            "the cross-reference data leaves out {} objects the file contains; located them by their object headers",
            added.size()));
        xref::EntryMap all;
        // Free entries matter too: a newer free entry hides an older one.
        if (auto m = doc.xref->map()) {
          all = *m->entries;
        } else {
          auto take = [&](std::uint32_t n, const XrefEntry&) {
            if (!all.contains(n))
              if (auto e = doc.xref->lookup(n, src)) all.emplace(n, *e);
          };
          for (const auto& rev : doc.xref->sections()->sections) {
            rev.section.for_each(src, take);
            if (rev.stream) rev.stream->for_each(src, take);
          }
        }
        for (const auto& [n, e] : added) all.emplace(n, e);
        doc.xref = std::make_shared<const xref::XrefIndex>(xref::XrefIndex::from_map(std::move(all)));
      }
    }

    // Encryption, first check.
    if (const Object* enc = doc.trailer.get("Encrypt")) {
      Object value = *enc;
      auto r = doc.reject_encryption(value, notes);
      if (!r) return std::unexpected(r.error());
    }

    // Catalog check.
    bool catalog_ok = false;
    if (const Object* direct = doc.trailer.get("Root"); direct && direct->is_dict()) {
      catalog_ok = looks_like_catalog(*direct);
    } else if (auto root = doc.trailer.reference("Root")) {
      auto obj = doc.try_get_reference(root->num, root->generation);
      catalog_ok = obj && looks_like_catalog(**obj);
    }
    if (!catalog_ok) {
      bool any = false;
      if (auto m = doc.xref->map()) any = !m->entries->empty();
      else any = doc.xref->sections()->any_entry;
      if (any) notes.emplace_back(notes::kNoCatalog);
      rebuild = true;
    }
  }

  // Rebuild from object headers.
  if (rebuild) {
    auto headers = reader::object_headers(src);
    if (headers.empty()) return std::unexpected(CosError::syntax("no objects found", 0));
    xref::EntryMap map;
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> xref_candidates;
    for (const auto& h : headers) {
      map[h.number] = XrefEntry::in_use(h.offset, h.generation);
      order.push_back(h.number);
      std::size_t from = static_cast<std::size_t>(h.end);
      std::size_t len = std::min<std::size_t>(1024, src.size() - from);
      if (len >= 5 && memmem(src.data() + from, len, "/XRef", 5)) xref_candidates.push_back(h.offset);
    }
    doc.xref = std::make_shared<const xref::XrefIndex>(xref::XrefIndex::from_map(map));
    if (!doc.object_cache->with([](state::ObjectCache& c) { c.clear(); }))
      return std::unexpected(CosError::lock_poisoned());
    xref::EntryMap completed = map;
    for (auto n : order) {
      auto obj = doc.try_get(n);
      if (!obj) continue;
      const object::Stream* s = (*obj)->as_stream();
      if (!s || s->dict.name("Type") != std::optional<std::string_view>("ObjStm")) continue;
      auto stm = doc.objstm(n);
      if (!stm) continue;
      const auto& entries = (*stm)->entries;
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] && !completed.contains(entries[i]->first))
          completed.emplace(entries[i]->first, XrefEntry::compressed(n, static_cast<std::uint32_t>(i)));
    }
    std::size_t rebuilt_count = completed.size();
    doc.xref = std::make_shared<const xref::XrefIndex>(xref::XrefIndex::from_map(std::move(completed)));
    if (!doc.object_cache->with([](state::ObjectCache& c) { c.clear(); }))
      return std::unexpected(CosError::lock_poisoned());

    // Trailer candidates: "trailer" keywords, then cross-reference streams.
    std::optional<Dict> best;
    int best_score = -1;
    std::uint64_t best_pos = 0;
    auto consider = [&](std::uint64_t pos, Dict cand) {
      auto score = doc.reconstruct(pos, cand);
      if (!score) return;
      int s = score->first ? 1 : 0;
      if (s > best_score || (s == best_score && pos >= best_pos)) {
        best_score = s;
        best_pos = pos;
        best = std::move(cand);
      }
    };
    {
      std::size_t at = 0;
      while (at < src.size()) {
        const void* p = memmem(src.data() + at, src.size() - at, "trailer", 7);
        if (!p) break;
        std::size_t pos = static_cast<const std::uint8_t*>(p) - src.data();
        at = pos + 1;
        parser::Lexer lx(src, pos + 7);
        auto obj = lx.object();
        if (obj && obj->is_dict()) consider(pos, std::move(*obj->as_dict_mut()));
      }
    }
    for (auto pos : xref_candidates) {
      if (best_score == 1 && pos <= best_pos) continue;
      auto ind = parser::parse_indirect_in(src, &doc.source, pos, parser::LengthResolver::none(),
                                           doc.endstream_index.get());
      if (!ind) continue;
      object::Stream* s = ind->object.as_stream_mut();
      if (!s || s->dict.name("Type") != std::optional<std::string_view>("XRef")) continue;
      consider(pos, std::move(s->dict));
    }
    Dict chosen;
    if (best) {
      chosen = std::move(*best);
    } else {
      bool got = false;
      for (auto n : doc.xref->object_numbers(src)) {
        auto obj = doc.try_get(n);
        if (!obj) continue;
        const Dict* d = (*obj)->as_dict();
        if (d && d->name("Type") == std::optional<std::string_view>("Catalog")) {
          chosen.set("Root", ObjRef{n, doc.generation(n)});
          got = true;
          break;
        }
      }
      if (!got) return std::unexpected(CosError::syntax("no document catalog found", 0));
    }
    for (const char* k : {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"}) chosen.remove(k);
    doc.trailer = std::move(chosen);
    doc.revisions = std::make_shared<const std::vector<xref::Revision>>();
    notes.push_back(fmt::format("rebuilt cross-reference index from {} object headers", rebuilt_count));
  }

  // Finish.
  // Every object's header against its entry. Where the page tree is walked
  // afresh, the check waits for the walk: the walk's glances read the
  // headers of the pages, most objects of a large file, which the check then
  // need not read again. Its notes keep their place in the list.
  const auto check_generations = [&](std::vector<std::string>& said, const headers_seen::Seen* seen) {
    std::unordered_set<std::uint32_t> noted;
    bool going = true;
    for (const auto& rev : doc.xref->sections()->sections) {
      auto inspect = [&](std::uint32_t n, const XrefEntry& e) {
        if (going) going = inspect_xref_generation_repair(src, doc.header_offset, n, e, noted, said);
      };
      auto inspect_all = [&](const xref::XrefSection& section) {
        // Of a large section only the entries the check could note are
        // checked in turn: the others pass without a word.
        if (auto doubts = generation_doubts(section, src, doc.header_offset, doc.source.get(), seen)) {
          for (const auto& [n, e] : *doubts) inspect(n, e);
        } else {
          section.for_each(src, inspect);
        }
      };
      if (!going) break;
      inspect_all(rev.section);
      if (rev.stream && going) inspect_all(*rev.stream);
    }
  };
  const bool check_after_walk = prior == nullptr && !doc.xref->map();
  const std::size_t generations_at = notes.size();
  if (auto m = doc.xref->map()) {
    notes.insert(notes.end(), m->notes->begin(), m->notes->end());
  } else if (!check_after_walk) {
    check_generations(notes, nullptr);
  }
  doc.repairs = std::make_shared<const std::vector<std::string>>(notes);
  if (const Object* enc = doc.trailer.get("Encrypt")) {
    Object value = *enc;
    std::vector<std::string> copy = notes;
    auto r = doc.reject_encryption(value, copy);
    if (!r) return std::unexpected(r.error());
    notes = std::move(copy);
    doc.repairs = std::make_shared<const std::vector<std::string>>(notes);
  }
  if (auto m = doc.xref->map(); m && m->entries->contains(4294967295U)) {
    auto entries = *m->entries;
    entries.erase(4294967295U);
    doc.xref = std::make_shared<const xref::XrefIndex>(xref::XrefIndex(xref::XrefIndex::Map{
        std::make_shared<const xref::EntryMap>(std::move(entries)), m->notes}));
    doc.note_repair("skipped exhausted xref object number 4294967295");
  }
  std::uint64_t next = std::uint64_t(doc.xref->max_number()) + 1;
  if (next > 4294967295ULL) next = 4294967295ULL;
  if (const Object* size = doc.trailer.get("Size")) {
    if (auto sz = size->as_int()) {
      std::uint64_t s = 0;
      if (*sz >= 4294967295LL) {
        doc.note_repair("exhausted trailer /Size; new objects use unused object numbers");
        s = 4294967295ULL;
      } else if (*sz > 0) {
        s = static_cast<std::uint64_t>(*sz);
      }
      next = std::max(next, s);
    }
  }
  doc.next_number = static_cast<std::uint32_t>(next);

  std::vector<std::string> tree_notes;
  // The bytes compared once: the chain's reading took the same answer.
  const bool adopted = prior != nullptr && (extends ? extended::adopt_pages(doc, *prior)
                                                    : page_tree::adopt_prior_pages(doc, *prior));
  if (!adopted) {
    headers_seen::Seen seen;
    headers_seen::repair_noting(doc, tree_notes, check_after_walk ? &seen : nullptr);
    if (check_after_walk) {
      // The glances note pages in the tree's order, which for most files
      // is already the objects' own: those need no sorting. Headers noted
      // for one number twice are the same.
      const auto by_number = [](const auto& a, const auto& b) { return a.entry_num < b.entry_num; };
      if (!std::is_sorted(seen.entries.begin(), seen.entries.end(), by_number))
        std::sort(seen.entries.begin(), seen.entries.end(), by_number);
      std::vector<std::string> said;
      check_generations(said, &seen);
      if (!said.empty()) {
        auto list = *doc.repairs;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(generations_at, list.size())),
                    std::make_move_iterator(said.begin()), std::make_move_iterator(said.end()));
        doc.repairs = std::make_shared<const std::vector<std::string>>(std::move(list));
      }
    }
  }
  for (auto& note : tree_notes) doc.note_repair(std::move(note));
  // Values the opening's own reading left out as nested too deep.
  for (auto& note : doc.values_left_out()) doc.note_repair(std::move(note));
  return doc;
}

}  // namespace quarn_cos::document
