// Placing a tagged unit on a page whose content is arbitrary bytes: the
// isolation analysis, the wrapper it decides on and the write-back answer or
// refuse, never crash. The first byte chooses how the page holds its content;
// the rest is cut at NUL bytes into at most eight content streams.
//
// A placement that succeeds leaves its unit last on top (or inside the
// backdrop run underneath), and a page whose content was balanced before is
// balanced after wrapping, when it parses cleanly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/place.hpp"

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

// Flag bits of the first byte.
constexpr std::uint8_t kUnderneath = 1;
constexpr std::uint8_t kBackgroundFirst = 2;  // the first stream is a background unit
constexpr std::uint8_t kWatermarkSecond = 4;  // the second a watermark unit
constexpr std::uint8_t kTagWraps = 8;         // streams that look like wrappers are tagged so
constexpr std::uint8_t kFlate = 16;           // streams are stored compressed
constexpr std::uint8_t kDirect = 32;          // one stream written into the page dictionary
constexpr std::uint8_t kIndirectList = 64;    // the list behind a reference
constexpr std::uint8_t kInsideWrapper = 128;  // also place a header inside the wrapper

Stream stream_of(std::string_view data, Dict dict, bool flate) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  if (flate) return Stream::flate(std::move(dict), std::span(p, data.size()));
  return Stream::from_raw(std::move(dict), quarn_cos::Buffer(p, p + data.size()));
}

ObjRef add_page(Document& doc, Dict page) {
  page.set("Type", Object::name("Page"));
  page.set("Parent", Object(ObjRef{1, 0}));
  page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
  const ObjRef ref = doc.add(Object(std::move(page)));
  Dict pages;
  pages.set("Type", Object::name("Pages"));
  pages.set("Kids", Object(Array{Object(ref)}));
  pages.set("Count", Object(1));
  doc.set(1, 0, Object(std::move(pages)));
  return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (256u << 10)) return 0;
  namespace place = quarn_edit::place;
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; pieces.size() < 8;) {
    const std::size_t nul = rest.find('\0', at);
    if (nul == std::string_view::npos || pieces.size() == 7) {
      pieces.push_back(rest.substr(at));
      break;
    }
    pieces.push_back(rest.substr(at, nul - at));
    at = nul + 1;
  }

  Document doc = Document::new_empty();
  Array list;
  std::vector<Stream> streams;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view kind;
    if (i == 0 && (flags & kBackgroundFirst)) kind = "Background";
    if (i == 1 && (flags & kWatermarkSecond)) kind = "Watermark";
    if ((flags & kTagWraps) && (pieces[i] == "q %QUARN\n" || place::is_wrap_close(pieces[i]))) kind = "Wrap";
    Dict dict = kind.empty() ? Dict{} : place::tagged(kind);
    streams.push_back(stream_of(pieces[i], std::move(dict), (flags & kFlate) && kind != "Wrap"));
  }
  Dict page;
  if ((flags & kDirect) && streams.size() == 1) {
    page.set("Contents", Object(std::move(streams[0])));
  } else {
    for (auto& s : streams) list.push_back(Object(doc.add(Object(std::move(s)))));
    if (flags & kIndirectList)
      page.set("Contents", Object(doc.add(Object(std::move(list)))));
    else
      page.set("Contents", Object(std::move(list)));
  }
  const ObjRef page_ref = add_page(doc, std::move(page));

  auto before = place::contents(doc, page_ref);
  if (!before) __builtin_trap();  // the page is a dictionary
  const place::Isolation found = place::isolation(doc, *before);
  // Nothing goes on top of content nested too deep, nor of content that
  // ends inside a string or an inline image (what follows would be read as
  // part of it); anything else takes a unit on top.
  const auto* unbalanced = std::get_if<place::Unbalanced>(&found);
  const bool refused = std::holds_alternative<place::TooDeep>(found) || (unbalanced && unbalanced->swallows);
  if (place::check_on_top(doc, page_ref).has_value() == refused) __builtin_trap();

  const bool underneath = flags & kUnderneath;
  const std::string unit = "q 0 0 1 rg 10 10 50 50 re f Q\n";
  auto placed = place::place_tagged(doc, page_ref, "Added", unit, underneath);
  if (!underneath && refused) {
    if (placed) __builtin_trap();
    return 0;
  }
  if (!placed) __builtin_trap();
  auto after = place::contents(doc, page_ref);
  if (!after) __builtin_trap();
  const auto at = std::find_if(after->begin(), after->end(),
                               [&](const Object& o) { return o.as_ref() == std::optional(*placed); });
  if (at == after->end()) __builtin_trap();
  if (!underneath) {
    if (at + 1 != after->end()) __builtin_trap();
    // Operands left without an operator at the end would be read as the
    // closer's, and an inline image whose end is not found runs over it, so
    // only content that parses cleanly is held to this.
    const auto parsed = quarn_content::Pieces::join(pieces).parse();
    const bool inline_image =
        std::any_of(parsed.ops.begin(), parsed.ops.end(), [](const auto& op) { return op.name == "BI"; });
    if (parsed.skipped == 0 && !inline_image && std::holds_alternative<place::Balanced>(found) &&
        !std::holds_alternative<place::Balanced>(place::isolation(doc, *after)))
      __builtin_trap();
  }
  if (flags & kInsideWrapper) (void)place::place_inside_wrapper(doc, page_ref, "q 1 0 0 1 0 0 cm Q\n");
  return 0;
}
