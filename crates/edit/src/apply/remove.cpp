/*
 * Takes marks of one kind off the listed pages and returns how many content streams were dropped.
 * For backgrounds it first switches the page's own backdrop fill on again, using the record kept
 * in the altered stream's dictionary. It then filters the Contents list by tag and strips the
 * wrapper streams that no remaining mark needs. Changes go straight into the given document page
 * by page, so an error midway leaves earlier pages already changed.
 */
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/apply.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::apply {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

namespace {

// The most decoded bytes a stream may have to be examined here; a longer one is treated as
// unreadable.
constexpr std::uint64_t kLimit = 65536;

std::optional<std::string> decoded(const Stream& stream) {
  auto data = stream.decoded_strict_within_counted(kLimit);
  if (!data || data->bytes.size() > kLimit) return std::nullopt;
  return std::string(data->bytes.begin(), data->bytes.end());
}

// A whole non-negative number: an integer or an integral real.
std::optional<std::uint64_t> whole(const Object* value) {
  if (!value) return std::nullopt;
  // The kind is tested as well as the value, so that reals go through the stricter branch below.
  if (auto i = value->as_int(); i && value->kind() == Object::Kind::Integer) {
    if (*i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*i);
  }
  if (value->kind() == Object::Kind::Real) {
    const double v = *value->as_f64();
    // The bound lies just under 2^64, which keeps the cast to an unsigned 64-bit value defined.
    // 3.0 gives 3; 3.5, NaN and negative numbers give none.
    if (std::isfinite(v) && v >= 0 && v == std::trunc(v) && v < 1.8e19) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

std::expected<void, EditError> write_contents(Document& document, ObjRef page, const std::vector<Object>& list) {
  ObjectPtr object = document.get(page);
  if (!object->dict_or_stream_dict()) {
    return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(page)));
  }
  Array array(list.begin(), list.end());
  auto written = document.update_dict(page.num, page.generation,
                                      [&](Dict& d) { d.set("Contents", Object(std::move(array))); });
  if (!written) return std::unexpected(EditError::cos(written.error()));
  return {};
}

// The stream that a switched-off backdrop stream goes back to, or none when
// its record no longer matches what it holds.
std::optional<ObjRef> restored(Document& document, std::size_t page, ObjRef ref) {
  // The record names the position of the switched-off operator (Index), its original bytes (Op), a
  // hash of the operations before it (Before) and the stream it was copied from (Was). Each check
  // that fails returns none, and the caller then keeps the stream as it is.
  ObjectPtr object = document.get(ref);
  const Stream* stream = object->as_stream();
  if (!stream) return std::nullopt;
  const Object* record_value = stream->dict.get(quarn_cos::private_keys::kBackdrop);
  if (!record_value) return std::nullopt;
  ObjectPtr record_object = document.resolve(*record_value);
  const Dict* record = record_object->as_dict();
  if (!record) return std::nullopt;
  const auto index = whole(record->get("Index"));
  const Object* op_value = record->get("Op");
  const Object* before_value = record->get("Before");
  if (!index || !op_value || !op_value->as_string() || !before_value || !before_value->as_string())
    return std::nullopt;
  const std::string op_bytes = op_value->as_string()->bytes;
  using quarn_content::OpCode;
  const OpCode painted = quarn_content::op_code(op_bytes);
  // Only the three fill operators are accepted, so a record can't bring any other operator into
  // the page.
  if (painted != OpCode::f && painted != OpCode::F && painted != OpCode::f_star) return std::nullopt;

  const auto data = decoded(*stream);
  if (!data) return std::nullopt;
  const std::string_view head = std::string_view(*data).substr(0, kLimit);
  const auto parsed =
      quarn_content::parse({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()});
  if (*index >= parsed.ops.size()) return std::nullopt;
  const auto& n = parsed.ops[*index];
  // The operation at Index must still be the bare n that replaced the fill; otherwise the stream
  // was edited and the record no longer applies.
  if (quarn_content::op_code(n.name) != OpCode::n || !n.operands.empty()) return std::nullopt;
  // The hash covers the operations ahead of the n. If any of them changed, the path or colour may
  // differ and turning the fill on could paint something else.
  const auto digest = backdrop::ops_hash(std::span(parsed.ops.data(), *index));
  const std::string& before = before_value->as_string()->bytes;
  if (before.size() != digest.size() || !std::equal(digest.begin(), digest.end(), before.begin(),
                                                     [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
    return std::nullopt;

  // With Op "f", the stream "0 0 9 9 re n" becomes "0 0 9 9 re f"; everything around the operator
  // is kept byte for byte.
  std::string bytes = data->substr(0, n.start) + op_bytes + data->substr(n.end);
  const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // The rebuilt bytes are scanned in place of the stored ones. They count only if the scan finds a
  // backdrop fill in this same stream, at the same offset and of the same length, so the page must
  // still see it as its backdrop.
  auto found = backdrop::scan(document, page, std::pair(ref, span));
  if (!found || found->image || !found->found) return std::nullopt;
  auto place = found->found->place();
  if (!place || place->first >= found->found->streams.size() || found->found->streams[place->first].second != ref ||
      place->second != n.start || found->found->end - found->found->start != op_bytes.size())
    return std::nullopt;

  Dict dict = stream->dict;
  // Length and DL describe the old data and would be wrong for the newly compressed bytes. The
  // private record goes too, as the fill is on again.
  dict.remove("Length");
  dict.remove("DL");
  dict.remove(quarn_cos::private_keys::kBackdrop);
  if (const Object* was_value = record->get("Was")) {
    const Array* was = was_value->as_array();
    if (was && was->size() == 2) {
      const auto num = whole(&(*was)[0]);
      const auto generation = whole(&(*was)[1]);
      // An object number has to fit 32 bits and a generation 16, or the casts below would point at
      // a different object.
      if (num && generation && *num < (1ull << 32) && *generation < 65536) {
        const ObjRef old{static_cast<std::uint32_t>(*num), static_cast<std::uint16_t>(*generation)};
        ObjectPtr old_object = document.get(old);
        const Stream* old_stream = old_object->as_stream();
        // The original stream is reused only if it carries none of the private keys, has no
        // Subtype and decodes to exactly the rebuilt bytes. Otherwise a new stream is added below,
        // so a changed original is never put back by mistake.
        if (old_stream && !old_stream->dict.contains(quarn_cos::private_keys::kBackdrop) &&
            !old_stream->dict.contains(quarn_cos::private_keys::kMark) && !old_stream->dict.contains("Subtype")) {
          if (auto old_bytes = decoded(*old_stream); old_bytes && *old_bytes == bytes) return old;
        }
      }
    }
  }
  return document.add(Object(Stream::flate(std::move(dict), span)));
}

}  // namespace

std::expected<std::size_t, EditError> remove_marks(Document& document, std::span<const std::size_t> pages,
                                                   marks::MarkKind kind) {
  const auto all = quarn_model::pages(document);
  for (std::size_t page : pages)
    if (page >= all.size()) return std::unexpected(EditError::no_page(page));
  if (pages.empty()) return 0;
  const std::string name(marks::kind_name(kind));
  // Streams can be shared between pages. Each is worked out once, failures included, so sharing
  // pages get the same replacement and no duplicate streams are added.
  std::map<ObjRef, std::optional<ObjRef>> memo;
  std::size_t removed = 0;

  for (std::size_t page : pages) {
    const ObjRef page_ref = all[page].id;
    if (kind == marks::MarkKind::Background) {
      auto list = place::contents(document, page_ref);
      if (!list) return std::unexpected(list.error());
      bool replaced = false;
      for (auto& entry : *list) {
        auto ref = entry.as_ref();
        // The memo is keyed by reference, so an entry that isn't one is left alone.
        if (!ref) continue;
        auto known = memo.find(*ref);
        if (known == memo.end()) known = memo.emplace(*ref, restored(document, page, *ref)).first;
        if (known->second) {
          entry = Object(*known->second);
          replaced = true;
        }
      }
      if (replaced)
        if (auto written = write_contents(document, page_ref, *list); !written) return std::unexpected(written.error());
    }

    // Read again because the backdrop step may just have rewritten the list.
    auto list = place::contents(document, page_ref);
    if (!list) return std::unexpected(list.error());
    std::vector<Object> kept;
    for (auto& entry : *list)
      if (place::stream_tag(document, entry) != name) kept.push_back(std::move(entry));
    const std::size_t dropped = list->size() - kept.size();
    removed += dropped;
    // A page without such a mark keeps its Contents and its wrappers untouched.
    if (dropped == 0) continue;

    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const place::Isolation found = place::isolation(document, kept);
    if (const auto* balanced = std::get_if<place::Balanced>(&found)) {
      pairs = balanced->wrap_pairs;
    } else {
      // Without a balanced result the wrappers are paired by their bytes, using a stack: open,
      // open, close, close at 0 to 3 gives the pairs (1, 2) and (0, 3). A close without an open is
      // ignored.
      std::vector<std::size_t> open;
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (place::stream_tag(document, kept[i]) != "Wrap") continue;
        ObjectPtr object = document.resolve(kept[i]);
        const Stream* stream = object->as_stream();
        if (!stream) continue;
        auto bytes = decoded(*stream);
        if (!bytes) continue;
        if (*bytes == "q %QUARN\n") {
          open.push_back(i);
        } else if (place::is_wrap_close(*bytes) && !open.empty()) {
          pairs.emplace_back(open.back(), i);
          open.pop_back();
        }
      }
    }
    std::vector<bool> marked(kept.size(), false);
    // Works back from the end and stops at the first stream that doesn't close a wrapper. For
    // open, page, close both wrapper streams go and only the page's stream remains. If another
    // mark follows the close, the walk ends at once and the wrapper stays, since that mark still
    // relies on the graphics state it restores.
    for (std::size_t i = kept.size(); i > 0; --i) {
      const std::size_t at = i - 1;
      if (marked[at]) continue;
      auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.second == at; });
      if (pair == pairs.end()) break;
      marked[at] = true;
      marked[pair->first] = true;
    }
    std::vector<Object> remaining;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (!marked[i]) remaining.push_back(std::move(kept[i]));
    if (auto written = write_contents(document, page_ref, remaining); !written) return std::unexpected(written.error());
  }
  return removed;
}

}  // namespace quarn_edit::apply
