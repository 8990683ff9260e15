/*
 * Counts characters and words in page text, and finds the marked content to leave out when tables,
 * code or figures are excluded. The exclusions come first: the document is opened, its structure
 * tree walked, and the identifiers below excluded elements gathered per page index. That result
 * then goes to page_counts(), which turns it into a text filter for each listed page and counts
 * what the filter lets through. Both steps must use the same page numbering and options. Where
 * identifiers cannot be told apart or a limit ends the walk, the result is marked approximate
 * instead of failing.
 */
#include "quarn_engine/word_count.hpp"

#include <unicode/uchar.h>

#include <array>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_a11y/alt.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_render/raster.hpp"
#include "word_breaks.hpp"

namespace quarn_engine::word_count {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

bool alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

}  // namespace

// Works on decoded code points, not bytes. A segment between two boundaries is a word if it holds
// at least one letter or digit: "Hi, you" splits into "Hi", ",", " " and "you", giving 2 words, 7
// characters and 6 without spaces. Empty text has no boundaries, so the loop from 1 never starts
// and all counts stay 0.
Counts Counts::of(std::string_view text) {
  const std::u32string chars = quarn_platform::utf8::decode_lossy(text);
  Counts out;
  out.characters = chars.size();
  for (char32_t c : chars)
    if (!u_isUWhiteSpace(static_cast<UChar32>(c))) ++out.characters_without_spaces;
  const std::vector<std::size_t> bounds = detail::word_boundaries(chars);
  for (std::size_t b = 1; b < bounds.size(); ++b) {
    for (std::size_t i = bounds[b - 1]; i < bounds[b]; ++i) {
      if (alphanumeric(chars[i])) {
        ++out.words;
        break;
      }
    }
  }
  return out;
}

namespace {

// The walk's bounds: entries taken, entries waiting, nesting, role steps.
constexpr std::size_t kMaxTaken = 100'000;
constexpr std::size_t kMaxStack = 100'000;
constexpr std::size_t kMaxDepth = 128;
constexpr int kMaxRoleSteps = 32;

constexpr std::array<std::string_view, 7> kTableTypes{"Table", "TR", "TH", "TD", "THead", "TBody", "TFoot"};

// One object waiting in the walk. `object` points into `holder`, which
// keeps it alive however the object cache evicts.
struct Entry {
  ObjectPtr holder;
  const Object* object = nullptr;
  std::optional<ObjRef> page;
  bool excluded = false;
  std::size_t depth = 0;
};

// Depth-first walk over the structure tree with a stack of its own, so deep nesting in a document
// cannot exhaust the call stack. Page and exclusion are handed down from entry to entry. Call
// run() first, then drop_pages_with_forms(), then take(), which moves the result out.
class Walk {
 public:
  Walk(const Document& doc, ExclusionOptions options, Dict role_map,
       std::unordered_map<ObjRef, std::size_t> page_index)
      : doc_(doc), options_(options), role_map_(std::move(role_map)), page_index_(std::move(page_index)) {}

  void run(ObjectPtr kids_holder, const Object& kids) {
    std::vector<Entry> stack;
    stack.push_back({std::move(kids_holder), &kids, std::nullopt, false, 0});
    std::size_t taken = 0;
    std::unordered_set<ObjRef> visited;
    while (!stack.empty()) {
      Entry entry = std::move(stack.back());
      stack.pop_back();
      // Reaching either limit ends the whole walk, not just this branch; identifiers gathered so
      // far are kept.
      if (taken >= kMaxTaken || entry.depth > kMaxDepth) {
        out_.approximate = true;
        return;
      }
      ++taken;
      if (auto ref = entry.object->as_ref()) {
        // A reference met twice is not followed again. This breaks cycles, and a shared element
        // counts only under the parent that reached it first.
        if (!visited.insert(*ref).second) {
          out_.approximate = true;
          continue;
        }
        // The holder has to be replaced together with the pointer, since the old one does not own
        // the referenced object.
        entry.holder = doc_.get(*ref);
        entry.object = entry.holder.get();
      }
      const Object& value = *entry.object;
      if (value.kind() == Object::Kind::Integer) {
        mcid(*value.as_int(), entry);
      } else if (const auto* items = value.as_array()) {
        // Checked before the array is spread out, so one huge array cannot push the stack past its
        // limit.
        if (stack.size() + items->size() > kMaxStack) {
          out_.approximate = true;
          return;
        }
        for (const Object& item : *items)
          stack.push_back({entry.holder, &item, entry.page, entry.excluded, entry.depth + 1});
      } else if (const Dict* dict = value.as_dict()) {
        // An element's own page replaces the inherited one, for itself and everything below it.
        if (auto pg = dict->reference("Pg")) entry.page = *pg;
        if (dict->contains("Stm")) {
          // Marked content of another stream (a form, say) cannot be told
          // apart by its identifier on the page.
          out_.approximate = true;
        } else if (const Object* m = dict->get("MCID"); m && quarn_a11y::alt::number(*m)) {
          mcid(*quarn_a11y::alt::number(*m), entry);
        } else if (const Object* k = dict->get("K")) {
          // Exclusion only ever switches on along the way down: a paragraph inside an excluded
          // table stays excluded.
          const bool excluded = entry.excluded || excluded_type(*dict);
          stack.push_back({entry.holder, k, entry.page, excluded, entry.depth + 1});
        }
      }
    }
  }

  // Pages whose marked content may also be drawn through forms, where the
  // identifiers do not reach, are counted whole.
  void drop_pages_with_forms(const std::vector<quarn_model::Page>& pages) {
    // Keys are indices into `pages`, so this must be the same list the page index was built from.
    // erase() returns the next iterator, hence no increment in that branch.
    for (auto it = out_.pages.begin(); it != out_.pages.end();) {
      if (draws_forms(pages[it->first].dict)) {
        it = out_.pages.erase(it);
        out_.approximate = true;
      } else {
        ++it;
      }
    }
  }

  Exclusions take() { return std::move(out_); }

 private:
  // Content that is not excluded returns before the checks, so a bad identifier there does not
  // make the result approximate. An excluded one needs a known page and a number from 0 to the
  // largest 32-bit value.
  void mcid(std::int64_t number, const Entry& entry) {
    if (!entry.excluded) return;
    const auto page = entry.page ? page_index_.find(*entry.page) : page_index_.end();
    if (page == page_index_.end() || number < 0 || number > std::numeric_limits<std::int32_t>::max()) {
      out_.approximate = true;
      return;
    }
    out_.pages[page->second].insert(static_cast<std::int32_t>(number));
  }

  bool excluded_type(const Dict& element) const {
    const Object* s = element.get("S");
    if (!s) return false;
    ObjectPtr held = doc_.resolve(*s);
    auto name = held->as_name();
    if (!name) return false;
    std::string type(*name);
    // Follows the role map until a type has no further mapping or maps to itself. With Grid mapped
    // to Matrix and Matrix to Table, Grid ends as Table. The step limit ends a loop such as A to B
    // to A.
    for (int step = 0; step < kMaxRoleSteps; ++step) {
      const Object* mapped = role_map_.get(type);
      if (!mapped) break;
      ObjectPtr target = doc_.resolve(*mapped);
      auto next = target->as_name();
      if (!next || *next == type) break;
      type = std::string(*next);
    }
    if (options_.tables)
      for (auto t : kTableTypes)
        if (type == t) return true;
    return (options_.code && type == "Code") || (options_.figures && type == "Figure");
  }

  // True as soon as one XObject of the page has the subtype Form. Each part may be a reference, so
  // every level is resolved and its holder kept while the dictionary inside is read.
  bool draws_forms(const Dict& page) const {
    const Object* resources = page.get("Resources");
    if (!resources) return false;
    ObjectPtr res_holder = doc_.resolve(*resources);
    const Dict* res = res_holder->dict_or_stream_dict();
    if (!res) return false;
    const Object* xobjects = res->get("XObject");
    if (!xobjects) return false;
    ObjectPtr xobj_holder = doc_.resolve(*xobjects);
    const Dict* xobj = xobj_holder->as_dict();
    if (!xobj) return false;
    for (const auto& [name, value] : *xobj) {
      ObjectPtr held = doc_.resolve(value);
      const auto* stream = held->as_stream();
      if (!stream) continue;
      const Object* subtype = held->dict_or_stream_dict()->get("Subtype");
      if (!subtype) continue;
      ObjectPtr sub = doc_.resolve(*subtype);
      if (sub->as_name() == std::optional<std::string_view>("Form")) return true;
    }
    return false;
  }

  const Document& doc_;
  ExclusionOptions options_;
  Dict role_map_;
  std::unordered_map<ObjRef, std::size_t> page_index_;
  Exclusions out_;
};

std::expected<Exclusions, std::string> find(doc_state::SharedBytes bytes, ExclusionOptions options) {
  auto doc = Document::open_as(std::move(bytes), quarn_cos::document::kStreamLimit);
  if (!doc) return std::unexpected(doc.error().message());
  auto root = quarn_a11y::alt::tree_root(*doc);
  if (!root) {
    // Untagged tables and code cannot be found, so they stay counted.
    Exclusions none;
    // A request for figures alone does not set the flag.
    none.approximate = options.tables || options.code;
    return none;
  }
  const std::vector<quarn_model::Page> pages = quarn_model::pages(*doc);
  std::unordered_map<ObjRef, std::size_t> page_index;
  // try_emplace keeps the first index if an id occurs twice in the page list.
  for (std::size_t i = 0; i < pages.size(); ++i) page_index.try_emplace(pages[i].id, i);
  Walk walk(*doc, options, quarn_a11y::alt::role_map(*doc, *root), std::move(page_index));
  if (const Object* k = root->get("K")) {
    // The root is a copy; hold it so the entries can point into it.
    auto held = std::make_shared<const Object>(*k);
    walk.run(held, *held);
  }
  walk.drop_pages_with_forms(pages);
  return walk.take();
}

}  // namespace

std::expected<Exclusions, std::string> exclusions(doc_state::SharedBytes bytes, ExclusionOptions options) {
  auto result = doc_state::guard([&] { return find(std::move(bytes), options); });
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*result);
}

std::expected<std::vector<Counts>, std::string> page_counts(doc_state::SharedBytes bytes,
                                                            std::span<const std::size_t> pages,
                                                            const Exclusions& excluded,
                                                            ExclusionOptions options) {
  // One renderer serves all the pages, so the document bytes are handed over once. Results follow
  // the order of `pages`, and a page that fails discards the counts made before it.
  quarn_render::raster::PageRenderer renderer(std::move(bytes), quarn_render::raster::RenderConfig{});
  std::vector<Counts> out;
  out.reserve(pages.size());
  for (std::size_t page : pages) {
    quarn_render::text::TextFilter filter;
    if (auto it = excluded.pages.find(page); it != excluded.pages.end()) filter.excluded_mcids = it->second;
    filter.exclude_tables = options.tables;
    filter.exclude_code = options.code;
    filter.exclude_images = options.figures;
    auto text = renderer.filtered_text(page, std::move(filter));
    if (!text) return std::unexpected(std::move(text.error()));
    out.push_back(Counts::of((*text)->plain_text()));
  }
  return out;
}

}  // namespace quarn_engine::word_count
