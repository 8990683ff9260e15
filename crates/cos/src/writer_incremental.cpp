#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_cos/writer_update.hpp"

namespace quarn_cos::writer {
namespace {

using document::Document;
using document::state::Freed;
using document::state::Stored;
using document::state::StoredDual;
using document::xref::XrefEntry;
using object::Dict;
using object::Object;
using object::ObjectPtr;

constexpr std::uint64_t kMinSaveStreamLimit = 1073741824;

// Whether the file's own cross-reference index holds the number as a live
// object (in use or compressed).
bool in_file(const Document& doc, std::uint32_t num) {
  if (!doc.xref) return false;
  auto entry = doc.xref->lookup(num, doc.source_bytes());
  return entry && entry->kind != XrefEntry::Kind::Free;
}

struct SlotView {
  std::uint16_t generation;
  const ObjectPtr* object;  // null for a freed slot
};

SlotView view(const document::state::Slot& slot) {
  if (const auto* s = std::get_if<Stored>(&slot)) return {s->generation, &s->object};
  if (const auto* s = std::get_if<StoredDual>(&slot)) return {s->generation, &s->object};
  return {std::get<Freed>(slot).next_generation, nullptr};
}

// The trailer's /Size when it is a whole number; anything else is ignored.
std::optional<std::uint64_t> trailer_size(const Dict& trailer) {
  const Object* size = trailer.get("Size");
  if (size == nullptr) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&size->value())) {
    return *i < 0 ? 0 : static_cast<std::uint64_t>(*i);
  }
  if (const auto* d = std::get_if<double>(&size->value())) {
    if (!std::isfinite(*d) || std::trunc(*d) != *d) return std::nullopt;
    if (*d <= 0) return 0;
    return *d >= 4294967295.0 ? 4294967295ULL : static_cast<std::uint64_t>(*d);
  }
  return std::nullopt;
}

}  // namespace

std::unordered_set<std::uint32_t> unlinked_additions(const Document& document) {
  std::unordered_set<std::uint32_t> pending;
  for (const auto& [num, slot] : document.overlay) {
    if (view(slot).object != nullptr && !in_file(document, num)) pending.insert(num);
  }
  if (pending.empty()) return pending;

  std::vector<std::uint32_t> work;
  auto push = [&](object::ObjRef r) { work.push_back(r.num); };
  for (const auto& [key, value] : document.trailer) collect_refs(value, push);
  for (const auto& [num, slot] : document.overlay) {
    SlotView v = view(slot);
    if (v.object != nullptr && in_file(document, num) && *v.object) collect_refs(**v.object, push);
  }
  while (!work.empty()) {
    std::uint32_t num = work.back();
    work.pop_back();
    if (pending.erase(num) == 0) continue;
    const SlotView v = view(document.overlay.at(num));
    if (*v.object) collect_refs(**v.object, push);
  }
  return pending;
}

std::expected<std::optional<Update>, CosError> write_update(const Document& document, const WriteOptions& options) {
  if (document.stream_limit < kMinSaveStreamLimit) return std::unexpected(CosError::read_only());
  if (!document.revisions || document.revisions->empty() || document.full_save_required()) return std::nullopt;

  // The document is copied only when the update changes something of its
  // own (the date stamp, a false page count); otherwise it is written as it
  // stands.
  const Document* doc = &document;
  std::optional<Document> copy;
  auto changed = [&]() -> Document& {
    if (!copy) {
      copy.emplace(document);
      doc = &*copy;
    }
    return *copy;
  };
  // A direct /Info becomes an object of its own, its entries kept, so the
  // stamp adds /ModDate to it rather than replacing title and author.
  if (options.mod_date) {
    hoist_direct_info(changed());
    stamp_mod_date(changed(), options.mod_date);
  }

  const auto source = document.source_bytes();
  const bool separator = source.empty() || (source.back() != '\n' && source.back() != '\r');
  const document::xref::Revision& newest = document.revisions->back();
  std::uint64_t base = source.size() + (separator ? 1 : 0);
  if (newest.relative_to_header) base = base >= document.header_offset ? base - document.header_offset : 0;

  std::unordered_set<std::uint32_t> unlinked;
  if (options.skip_unlinked) unlinked = unlinked_additions(*doc);

  // A node of the page tree whose count is false is written again with the
  // count of the pages below it, changed or not.
  for (const auto& [num, count] : document::page_tree::counts(*doc)) {
    const std::uint16_t generation = doc->generation(num);
    // The one node of a large tree is read without its kids where they
    // leave its count to be read.
    if (document::object_peek::count_written(*doc, object::ObjRef{num, generation}, count)) continue;
    auto node = doc->try_get_reference(num, generation);
    if (!node) continue;
    if (auto fixed = document::page_tree::with_count(**node, count))
      changed().set(num, generation, std::move(*fixed));
  }

  // Both branches of the choice below are lvalues, so each object is
  // written where it lies rather than copied first.
  static const Object kNull;
  Buffer update;
  TableRows rows;
  for (const auto& [num, slot] : doc->overlay) {
    SlotView v = view(slot);
    if (v.object == nullptr || unlinked.contains(num)) {
      rows[num] = TableRow{0, v.generation, false};
      continue;
    }
    rows[num] = TableRow{base + update.size(), v.generation, true};
    write_indirect(num, v.generation, *v.object ? **v.object : kNull, update);
  }

  Dict trailer = doc->trailer;
  ensure_id(trailer, options.id_seed, source);
  trailer.set("Prev", Object(static_cast<std::int64_t>(newest.offset)));

  std::uint64_t size = doc->next_number;
  if (auto s = trailer_size(trailer)) size = std::max(size, *s);
  size = std::min<std::uint64_t>(size, 4294967295ULL);
  const auto size32 = static_cast<std::uint32_t>(size);

  if (newest.is_stream) {
    // The stream takes the number Size. Once numbering is saturated that
    // number may already belong to an object; taking it would make the
    // object unreachable, so the save is refused instead.
    auto row = rows.find(size32);
    bool taken = (row != rows.end() && row->second.in_use) ||
                 (row == rows.end() && in_file(*doc, size32));
    if (taken) return std::unexpected(CosError::syntax("too many objects to save", 0));
    Rows stream_rows;
    for (const auto& [num, r] : rows) {
      if (r.in_use) {
        stream_rows[num] = InUseRow{r.generation, r.offset};
      } else {
        stream_rows[num] = FreeRow{r.generation};
      }
    }
    write_xref_stream(update, base, trailer, std::move(stream_rows), size32);
  } else {
    trailer.set("Size", Object(static_cast<std::int64_t>(size)));
    const std::uint64_t position = base + update.size();
    write_xref_table(update, rows, false);
    write_table_tail(update, trailer, position);
  }

  Update out;
  if (separator) {
    out.bytes.reserve(1 + update.size());
    out.bytes.push_back('\n');
    out.bytes.insert(out.bytes.end(), update.begin(), update.end());
  } else {
    out.bytes = std::move(update);
  }
  out.numbers.reserve(rows.size() + 1);
  for (const auto& [num, row] : rows) out.numbers.push_back(num);
  if (newest.is_stream) out.numbers.push_back(size32);
  std::sort(out.numbers.begin(), out.numbers.end());
  out.numbers.erase(std::unique(out.numbers.begin(), out.numbers.end()), out.numbers.end());
  return std::optional<Update>(std::move(out));
}

std::expected<Buffer, CosError> write_incremental(const Document& document, const WriteOptions& options) {
  auto update = write_update(document, options);
  if (!update) return std::unexpected(std::move(update.error()));
  if (!*update) return write_full(document, options);
  const auto source = document.source_bytes();
  const Buffer& tail = (*update)->bytes;
  Buffer out;
  out.reserve(source.size() + tail.size());
  out.insert(out.end(), source.begin(), source.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace quarn_cos::writer
