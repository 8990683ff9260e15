// Reading bookmarks for display: titles, target pages, views, colours and
// styles, with destinations resolved the way a viewer resolves them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "outline_internal.hpp"
#include "quarn_model/name_tree.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_organize::outline {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::PdfString;

namespace detail {

// Lists the pages in tree order, so an element's position is the zero-based page index that `list`
// gives it. A trailer without a /Root reference, or a catalog whose /Pages is not a reference, is
// an error rather than an empty list.
std::expected<std::vector<ObjRef>, OrganizeError> page_refs(const Document& document) {
  auto no_tree = [] { return std::unexpected(OrganizeError::no_page_tree()); };
  auto root = document.trailer.reference("Root");
  if (!root) return no_tree();
  auto catalog = document.get(*root);
  const Dict* dict = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (!dict || !dict->reference("Pages")) return no_tree();
  std::vector<ObjRef> out;
  quarn_model::PageTree walk(document);
  while (auto page = walk.next()) out.push_back(page->id);
  return out;
}

namespace {

// The code points with Unicode's White_Space property: a no-break space (U+00A0) or an ideographic
// space (U+3000) counts, a zero-width space (U+200B) does not.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// Strips NUL bytes from both ends first and whitespace second, since `is_space` does not count
// NUL: "\0 A \0" becomes " A " and then "A".
std::string trim_title(std::string_view text) {
  while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  while (!text.empty()) {
    const auto first = quarn_platform::utf8::decode(text, 0);
    if (!is_space(first.cp)) break;
    text.remove_prefix(first.len);
  }
  while (!text.empty()) {
    const auto last = quarn_platform::utf8::decode_before(text, text.size());
    if (!is_space(last.cp)) break;
    text.remove_suffix(last.len);
  }
  return std::string(text);
}

}  // namespace detail

namespace {

std::string title_of(const Document& document, const Dict& item) {
  const Object* value = item.get("Title");
  if (!value) return {};
  auto resolved = document.resolve(*value);
  std::string text;
  if (const auto* s = resolved->as_string()) {
    text = s->to_text();
  } else if (auto name = resolved->as_name()) {
    // A name's bytes read as UTF-8 with bad sequences replaced: the text
    // decoder does exactly that behind a UTF-8 mark.
    text = PdfString{"\xEF\xBB\xBF" + std::string(*name), false}.to_text();
  }
  return detail::trim_title(text);
}

std::optional<double> finite_number(const Object& value) {
  if (value.kind() != Object::Kind::Integer && value.kind() != Object::Kind::Real) return std::nullopt;
  auto d = value.as_f64();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Reads what follows the page in a destination: [page /XYZ 0 792 null] gives the name XYZ and the
// values 0, 792 and nullopt. An unusable operand keeps its slot, because a value's meaning depends
// on its position.
std::optional<View> view_of(const Document& document, const Array& target) {
  if (target.size() < 2) return std::nullopt;
  auto type = document.resolve(target[1]);
  auto name = type->as_name();
  if (!name) return std::nullopt;
  View view{std::string(*name), {}};
  for (std::size_t i = 2; i < target.size() && view.values.size() < 4; ++i)
    view.values.push_back(finite_number(*document.resolve(target[i])));
  return view;
}

// Black is reported as no colour, the same as a missing /C, since black is the default for outline
// items. A wrong length or one non-numeric component discards the whole colour.
std::optional<Colour> colour_of(const Document& document, const Dict& item) {
  const Object* value = item.get("C");
  if (!value) return std::nullopt;
  auto resolved = document.resolve(*value);
  const Array* array = resolved->as_array();
  if (!array || array->size() != 3) return std::nullopt;
  Colour out{};
  bool black = true;
  for (std::size_t i = 0; i < 3; ++i) {
    auto element = document.resolve((*array)[i]);
    if (element->kind() != Object::Kind::Integer && element->kind() != Object::Kind::Real) return std::nullopt;
    double d = *element->as_f64();
    // NaN passes through std::clamp unchanged, so it is turned away first; infinities clamp to 0
    // or 1.
    if (std::isnan(d)) return std::nullopt;
    out[i] = static_cast<float>(std::clamp(d, 0.0, 1.0));
    // Black is judged on the clamped value, so [-1 0 0] counts as black too.
    black = black && out[i] == 0.0f;
  }
  if (black) return std::nullopt;
  return out;
}

// Takes the path from where `visit` stands now, so it must run before the next `step()`. An object
// that cannot be read as a dictionary still yields an entry with its path and reference.
Bookmark describe(const Document& document, Targets& targets, const Visit& visit, ObjRef ref) {
  Bookmark out;
  out.path = visit.path();
  out.object = ref;
  ObjectPtr object = document.get(ref);
  const Dict* item = object ? object->dict_or_stream_dict() : nullptr;
  if (!item) return out;

  out.title = title_of(document, *item);
  auto count = item->integer("Count");
  out.open = count && *count > 0;

  std::optional<Array> target;
  if (const Object* dest = item->get("Dest")) {
    // /Dest wins only if it leads to a known page; otherwise the action's /D is tried, so a dead
    // /Dest does not hide a working action.
    auto found = explicit_dest(document, targets, *dest, 0);
    if (found && page_of_explicit(targets, *found)) target = std::move(found);
  }
  if (!target) {
    if (const Object* action = item->get("A")) {
      auto resolved = document.resolve(*action);
      const Dict* a = resolved->dict_or_stream_dict();
      if (const Object* d = a ? a->get("D") : nullptr) target = explicit_dest(document, targets, *d, 0);
    }
  }
  if (target) {
    out.page = page_of_explicit(targets, *target);
    if (out.page) out.view = view_of(document, *target);
  }

  out.color = colour_of(document, *item);
  if (const Object* flags = item->get("F")) {
    if (auto f = document.resolve(*flags)->as_int()) {
      // Only the low byte counts: /F 3 sets both italic and bold, /F 256 sets neither.
      auto bits = static_cast<std::uint64_t>(*f) & 0xFF;
      out.italic = (bits & 1) != 0;
      out.bold = (bits & 2) != 0;
    }
  }
  return out;
}

}  // namespace

// Looks in the /Names tree first and in the catalog's older /Dests dictionary second. The tree is
// read once into `named_dests`, so later changes to it are not seen through the same Targets; the
// old dictionary is read afresh whenever the tree lacks the name.
std::optional<Object> Targets::named(const Document& document, std::string_view name) {
  // Hands back a copy, so that entry pointers taken from it depend on the local holding it and not
  // on the lambda's own `catalog`, which is gone on return.
  auto catalog_dict = [&]() -> std::optional<Dict> {
    auto root = document.trailer.reference("Root");
    if (!root) return std::nullopt;
    auto catalog = document.get(*root);
    const Dict* d = catalog ? catalog->dict_or_stream_dict() : nullptr;
    if (!d) return std::nullopt;
    return *d;
  };

  if (!named_dests) {
    named_dests.emplace();
    auto catalog = catalog_dict();
    const Object* names_entry = catalog ? catalog->get("Names") : nullptr;
    ObjectPtr names = names_entry ? document.resolve(*names_entry) : nullptr;
    const Dict* names_dict = names ? names->dict_or_stream_dict() : nullptr;
    const Object* dests = names_dict ? names_dict->get("Dests") : nullptr;
    if (dests) {
      // The first occurrence of a name in document order wins.
      quarn_model::name_tree::DocumentSource source(document);
      std::unordered_set<ObjRef> visited;
      quarn_model::name_tree::walk(source, *dests, visited, [&](const Object& k, const Object& value) {
        auto key = document.resolve(k);
        if (const auto* s = key->as_string())
          named_dests->emplace(s->bytes, value);
        else if (auto n = key->as_name())
          named_dests->emplace(std::string(*n), value);
        return true;
      });
    }
  }

  if (auto it = named_dests->find(std::string(name)); it != named_dests->end()) return it->second;

  auto catalog = catalog_dict();
  const Object* old_dests = catalog ? catalog->get("Dests") : nullptr;
  if (!old_dests) return std::nullopt;
  auto resolved = document.resolve(*old_dests);
  const Dict* dict = resolved->dict_or_stream_dict();
  const Object* value = dict ? dict->get(name) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

// Follows strings, names and /D dictionaries until an array turns up. A named target may take
// three calls: the string at depth 0, a dictionary holding /D at depth 1, the array at depth 2.
// Depth 8 is the last one read, so a name leading back to itself ends in nullopt.
std::optional<Array> explicit_dest(const Document& document, Targets& targets, const Object& value,
                                   std::uint8_t depth) {
  if (depth > 8) return std::nullopt;
  auto resolved = document.resolve(value);
  if (const Array* array = resolved->as_array()) return *array;
  std::optional<Object> next;
  if (const auto* s = resolved->as_string()) {
    next = targets.named(document, s->bytes);
  } else if (auto n = resolved->as_name()) {
    next = targets.named(document, *n);
  } else if (const Dict* d = resolved->as_dict()) {
    if (const Object* inner = d->get("D")) next = *inner;
  }
  if (!next) return std::nullopt;
  return explicit_dest(document, targets, *next, static_cast<std::uint8_t>(depth + 1));
}

// An integer is a zero-based page index: with 3 pages, 2 is accepted and 3 is not. A reference is
// looked up unresolved, because the reference itself is the key in `targets.pages`.
std::optional<std::size_t> page_of_explicit(const Targets& targets, const Array& elements) {
  if (elements.empty()) return std::nullopt;
  const Object& first = elements.front();
  if (first.kind() == Object::Kind::Integer) {
    auto n = *first.as_int();
    if (n < 0 || static_cast<std::uint64_t>(n) >= targets.pages.size()) return std::nullopt;
    return static_cast<std::size_t>(n);
  }
  if (auto ref = first.as_ref()) {
    if (auto it = targets.pages.find(*ref); it != targets.pages.end()) return it->second;
  }
  return std::nullopt;
}

// With offset 10 and limit 5, this describes items 10 to 14 and sets `next` to 15 if another item
// follows.
Listing list(const Document& document, std::size_t max_depth, std::size_t offset, std::size_t limit) {
  Listing out;
  if (!outline_root(document)) return out;
  Visit visit(document, max_depth);
  for (std::size_t i = 0; i < offset; ++i)
    if (!visit.step()) return out;

  Targets targets;
  // When the page list cannot be read, `pages` stays empty and bookmarks are still listed, only
  // without pages.
  if (auto pages = detail::page_refs(document)) {
    for (std::size_t i = 0; i < pages->size(); ++i) targets.pages[(*pages)[i]] = i;
  }

  while (out.bookmarks.size() < limit) {
    auto item = visit.step();
    if (!item) return out;
    out.bookmarks.push_back(describe(document, targets, visit, *item));
  }
  // One step past the limit tells whether more remain, so a listing that ends exactly there leaves
  // `next` unset.
  if (visit.step()) {
    // Saturates, as a wrapped sum would send the caller back to an early offset.
    out.next = offset > std::numeric_limits<std::size_t>::max() - limit ? std::numeric_limits<std::size_t>::max()
                                                                         : offset + limit;
  }
  return out;
}

bool nests_deeper(const Document& document, std::size_t max_depth) {
  Visit visit(document, max_depth);
  // Stops at the first cut, without walking the rest of the outline.
  while (!visit.cut && visit.step()) {
  }
  return visit.cut;
}

std::vector<Bookmark> top_level_bookmarks(const Document& document) {
  return list(document, 0, 0, kNoLimit).bookmarks;
}

}  // namespace quarn_organize::outline
