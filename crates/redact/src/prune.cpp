/*
 * Takes names out of resource dictionaries once the content that reads them no longer uses them,
 * so that removed objects lose their links. Content is parsed into operators, and the search goes
 * on into forms and Type 3 glyph procedures that have no resources of their own, because these
 * look names up in the dictionary of whatever draws them. One walk answers for a single XObject
 * name with drawn, not drawn or unknown; another builds a flat operator list from which used names
 * are collected. The document-wide functions apply this to the resource holders of the page tree
 * first and then to nested forms. Where a use can't be told, the link is kept or an error is
 * returned.
 */
#include "quarn_redact/prune.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/type3.hpp"

namespace quarn_redact::interp::prune {

namespace {

using quarn_content::Op;
using quarn_content::OpCode;
using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

constexpr std::string_view kPropertyMessage = "redaction could not fully inspect property resources";
constexpr std::string_view kInheritedMessage = "redaction could not fully inspect inherited form resources";
constexpr std::string_view kSharedMessage = "redaction could not fully inspect shared form resources";

CosError refusal(std::string_view message) {
  return CosError::syntax(std::string(message), 0);
}

quarn_content::Parsed parse_content(const Content& content) {
  return quarn_content::Pieces::join(content).parse();
}

quarn_content::Parsed parse_bytes(const quarn_cos::Buffer& bytes) {
  return quarn_content::parse(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

// The last operand counts, so stray operands in front of the name don't hide it. The returned view
// belongs to the operator and must not outlive it.
std::optional<std::string_view> drawn_name(const Op& op) {
  if (quarn_content::op_code(op.name) != OpCode::Do || op.operands.empty()) return std::nullopt;
  return op.operands.back().as_name();
}

// Operand 0 is the tag. Operand 1 is a name only when the property list sits in the Properties
// category; an inline dictionary there uses no entry.
std::optional<std::string_view> property_name(const Op& op) {
  const OpCode code = quarn_content::op_code(op.name);
  if ((code != OpCode::BDC && code != OpCode::DP) || op.operands.size() < 2) return std::nullopt;
  return op.operands[1].as_name();
}

bool usable_dict(const Document& document, const Object* value) {
  if (!value) return false;
  auto held = document.resolve(*value);
  return held->dict_or_stream_dict() != nullptr;
}

// A form that reads the resources of whatever draws it. `strict`: only a
// form without any Resources entry; otherwise also one whose Resources
// can't serve as a dictionary.
bool inheriting_form(const Document& document, const Object& object, bool strict) {
  const auto* stream = object.as_stream();
  if (!stream || stream->dict.name("Subtype") != "Form") return false;
  const Object* resources = stream->dict.get("Resources");
  // draws_ops asks the strict question and with_inherited_ops the loose one. The loose one follows
  // more streams, which can only add to the names counted as used.
  if (strict) return resources == nullptr;
  return !usable_dict(document, resources);
}

// Tf, and gs with an ExtGState that may carry a font.
bool selects_font(const Op& op) {
  const OpCode code = quarn_content::op_code(op.name);
  return code == OpCode::Tf || code == OpCode::gs;
}

// The Type 3 font selected by a Tf or gs operator, when its glyph
// procedures read the resources of the text that shows it: the font value
// as stored in the Font (or ExtGState) category.
std::optional<Object> selected_font(const Document& document, const Op& op, const Dict& fonts,
                                    const Dict& gstates) {
  if (op.operands.empty()) return std::nullopt;
  auto name = op.operands[0].as_name();
  if (!name) return std::nullopt;
  const OpCode code = quarn_content::op_code(op.name);
  if (code == OpCode::Tf) {
    // The value is handed back unresolved, because callers need its reference to recognise a font
    // they have already followed.
    if (const Object* value = fonts.get(*name)) return *value;
  } else if (code == OpCode::gs) {
    if (const Object* value = gstates.get(*name)) return type3::gs_font_object(document, *value);
  }
  return std::nullopt;
}

// The CharProcs of a Type 3 font without usable resources of its own, when
// `value` names one. `strict` as for inheriting_form.
std::optional<Dict> inheriting_glyphs(const Document& document, const Object& value, bool strict) {
  auto held = document.resolve(value);
  const Dict* font = held->dict_or_stream_dict();
  if (!font || font->name("Subtype") != "Type3") return std::nullopt;
  const Object* resources = font->get("Resources");
  if (strict ? resources != nullptr : usable_dict(document, resources)) return std::nullopt;
  const Object* procs = font->get("CharProcs");
  // An empty dictionary is not the same as nullopt: the font does inherit but has no glyphs to
  // follow. Callers still stop on it when the font is a direct value, before they look at the
  // glyphs.
  if (!procs) return Dict{};
  auto procs_held = document.resolve(*procs);
  if (const Dict* d = procs_held->dict_or_stream_dict()) return *d;
  return Dict{};
}

// Whether `ops`, read with the given categories, draw `name`.
Draws draws_ops(const Document& document, const std::vector<Op>& ops, const Dict& xobjects, const Dict* fonts,
                const Dict* gstates, std::string_view name, unsigned depth,
                std::unordered_set<ObjRef>& visited) {
  // The nested stream is searched with the same categories, since it has none of its own, and with
  // the same visited set, so an object reached again by another path is not searched twice. A
  // stream that can't be decoded within the limit gives Unknown, not NotDrawn.
  auto descend = [&](const quarn_cos::object::Stream& stream) {
    auto decoded = stream.decoded_within(kFormDecodeLimit);
    if (!decoded) return Draws::Unknown;
    auto parsed = parse_bytes(*decoded);
    return draws_ops(document, parsed.ops, xobjects, fonts, gstates, name, depth + 1, visited);
  };
  for (const Op& op : ops) {
    if (auto drawn = drawn_name(op)) {
      // The comparison comes before the lookup, so a drawn name counts even when the dictionary
      // has no entry for it.
      if (*drawn == name) return Draws::Drawn;
      const Object* value = xobjects.get(*drawn);
      auto ref = value ? value->as_ref() : std::nullopt;
      // A visited form can be passed over because its search either found nothing or is still
      // running further up; any other answer would already have ended the walk.
      if (!ref || visited.contains(*ref)) continue;
      auto object = document.get(*ref);
      // A form with a Resources entry looks names up there, so its content says nothing about the
      // name searched for here.
      if (!inheriting_form(document, *object, true)) continue;
      visited.insert(*ref);
      if (depth >= kMaxDrawDepth) return Draws::Unknown;
      // The first Drawn or Unknown is final, even if a later operator would have given a different
      // answer.
      if (Draws inner = descend(*object->as_stream()); inner != Draws::NotDrawn) return inner;
      continue;
    }
    // Passing no fonts switches off the search in Type 3 glyphs. When fonts is given, gstates must
    // be given too, as it is dereferenced without a check.
    if (!fonts || !selects_font(op)) continue;
    auto font = selected_font(document, op, *fonts, *gstates);
    if (!font) continue;
    auto glyphs = inheriting_glyphs(document, *font, true);
    if (!glyphs) continue;
    // A direct font has no identity to stop a loop on; it can't be shown to
    // draw nothing.
    auto ref = font->as_ref();
    if (!ref) return Draws::Unknown;
    if (!visited.insert(*ref).second) continue;
    if (depth >= kMaxDrawDepth) return Draws::Unknown;
    for (const auto& [glyph, proc] : *glyphs) {
      auto held = document.resolve(proc);
      const auto* stream = held->as_stream();
      if (!stream) return Draws::Unknown;
      if (Draws inner = descend(*stream); inner != Draws::NotDrawn) return inner;
    }
  }
  return Draws::NotDrawn;
}

// Edits only the dictionary passed in. Removing while looping doesn't disturb later names: a name
// found not drawn is one the walk doesn't meet, so its entry isn't looked up again.
void prune_names(const Document& document, const Dict* resources, Dict& xobjects,
                 const std::vector<std::string>& names, const Content& content) {
  if (names.empty()) return;
  auto parsed = parse_content(content);
  Dict fonts, gstates;
  if (resources) {
    fonts = category(document, *resources, "Font");
    gstates = category(document, *resources, "ExtGState");
  }
  for (const auto& name : names) {
    // The set must be new for each name, because a visited form is one already searched for that
    // particular name.
    std::unordered_set<ObjRef> visited;
    Draws draws = draws_ops(document, parsed.ops, xobjects, resources ? &fonts : nullptr,
                            resources ? &gstates : nullptr, name, 0, visited);
    // A name whose use can't be told stays linked.
    if (draws == Draws::NotDrawn) xobjects.remove(name);
  }
}

// Drops the key when nothing is left instead of storing an empty dictionary. The values are stored
// directly, so a category that was a shared indirect object stays as it is and only this
// dictionary gets the shorter copy.
void store_category(Dict& resources, std::string_view key, Dict values) {
  if (values.empty())
    resources.remove(key);
  else
    resources.set(std::string(key), Object(std::move(values)));
}

// The names of `dict` whose values are references in `doomed`.
std::vector<std::string> doomed_names(const Dict& dict, const std::unordered_set<ObjRef>& doomed) {
  // The names are copied out, so callers can remove entries from the same dictionary while looping
  // over the result.
  std::vector<std::string> out;
  for (const auto& [key, value] : dict)
    if (auto ref = value.as_ref(); ref && doomed.contains(*ref)) out.push_back(key);
  return out;
}

// The shading names sh operators paint.
std::unordered_set<std::string_view> shading_names(const std::vector<Op>& ops) {
  // The views point into ops, so the set is valid only as long as the operator list is.
  std::unordered_set<std::string_view> used;
  for (const Op& op : ops)
    if (quarn_content::op_code(op.name) == OpCode::sh && !op.operands.empty())
      if (auto name = op.operands.back().as_name()) used.insert(*name);
  return used;
}

// Compares whole values, not references, so direct property lists are found as well. Each name
// with an equal value is listed, even when several share one.
std::vector<std::string> retired_names(const Dict& dict, std::span<const Object> retired) {
  std::vector<std::string> out;
  if (retired.empty()) return out;
  for (const auto& [key, value] : dict)
    if (std::find(retired.begin(), retired.end(), value) != retired.end()) out.push_back(key);
  return out;
}

// One node with its own Resources entry, and the leaf pages for which it is the nearest such node.
// If the root has Resources and two kids, A with its own and B without, the root lists B and A
// lists itself. The page flag is true for a leaf.
struct TreeHolder {
  ObjRef ref{};
  std::vector<ObjRef> pages;
  bool page = false;
};

// The resource holders of the page tree, depth first from the catalog's
// Pages. `strict`: the tree must be regular (Parent links back, no node
// reached twice, within the node cap); none when it is not.
std::optional<std::vector<TreeHolder>> tree_holders(const Document& document, bool strict) {
  std::vector<TreeHolder> holders;
  auto root = document.root();
  // A missing catalog or Pages reference gives an empty list even in strict mode; nullopt is kept
  // for an irregular tree.
  if (!root) return holders;
  ObjRef pages_ref{};
  {
    auto catalog = document.get(*root);
    const Dict* d = catalog->dict_or_stream_dict();
    auto pages = d ? d->reference("Pages") : std::nullopt;
    if (!pages) return holders;
    pages_ref = *pages;
  }
  struct Node {
    ObjRef ref;
    // An index into holders, not a pointer, because the vector grows during the walk.
    std::optional<std::size_t> holder;
    std::optional<ObjRef> parent;
  };
  std::vector<Node> stack{{pages_ref, std::nullopt, std::nullopt}};
  std::unordered_set<ObjRef> visited;
  while (!stack.empty()) {
    Node node = stack.back();
    stack.pop_back();
    if (!visited.insert(node.ref).second) {
      if (strict) return std::nullopt;
      continue;
    }
    if (visited.size() > kMaxTreeNodes) {
      if (strict) return std::nullopt;
      continue;
    }
    auto object = document.get(node.ref);
    const Dict* d = object->dict_or_stream_dict();
    if (!d) continue;
    if (strict) {
      auto parent = d->reference("Parent");
      // Parent must be exactly the node this one was reached from, and the root must have no
      // Parent entry at all.
      if (node.parent ? parent != node.parent : d->contains("Parent")) return std::nullopt;
    }
    auto type = d->name("Type");
    // Kids decides when Type is missing or odd, but an explicit Page stays a leaf even if it has
    // Kids.
    const bool inner = type == "Pages" || (d->contains("Kids") && type != "Page");
    std::optional<std::size_t> nearest = node.holder;
    // This has to come before the leaf is assigned below, so that a page with its own Resources is
    // listed under itself and not under an ancestor.
    if (d->contains("Resources")) {
      holders.push_back({node.ref, {}, !inner});
      nearest = holders.size() - 1;
    }
    if (!inner) {
      if (nearest) holders[*nearest].pages.push_back(node.ref);
      continue;
    }
    const Object* kids = d->get("Kids");
    if (!kids) continue;
    auto held = document.resolve(*kids);
    // The last kid is popped first, so pages gather in reverse order; unlink_doomed therefore
    // finds page numbers by reference, not by position. Kids that are not references are skipped.
    if (const auto* array = held->as_array())
      for (const Object& kid : *array)
        if (auto ref = kid.as_ref()) stack.push_back({*ref, nearest, node.ref});
  }
  return holders;
}

// Returns a copy, so edits take effect only once the caller stores them in the node. A holder
// whose Resources can't serve as a dictionary gives nullopt and is passed over.
std::optional<Dict> holder_resources(const Document& document, ObjRef ref) {
  auto object = document.get(ref);
  const Dict* d = object->dict_or_stream_dict();
  if (!d) return std::nullopt;
  const Object* value = d->get("Resources");
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  if (const Dict* r = held->dict_or_stream_dict()) return *r;
  return std::nullopt;
}

}  // namespace

// A missing or unusable category looks the same as an empty one. The result is a copy, and changes
// to it have to be put back into the resources.
Dict category(const Document& document, const Dict& resources, std::string_view key) {
  const Object* value = resources.get(key);
  if (!value) return {};
  auto held = document.resolve(*value);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return {};
}

// Extends ops with the operators of the forms and Type 3 glyphs that read the same resources.
// Whatever can't be followed is an error and not a shorter list, because a missed use would let a
// caller remove a name that is still needed.
std::expected<std::vector<Op>, CosError> with_inherited_ops(const Document& document, const Dict& resources,
                                                            std::vector<Op> ops, std::string_view message) {
  const Dict xobjects = category(document, resources, "XObject");
  const Dict fonts = category(document, resources, "Font");
  const Dict gstates = category(document, resources, "ExtGState");
  std::unordered_set<ObjRef> visited;
  auto append = [&](const quarn_cos::object::Stream& stream) -> std::expected<void, CosError> {
    auto decoded = stream.decoded_within(kFormDecodeLimit);
    if (!decoded) return std::unexpected(decoded.error());
    auto parsed = parse_bytes(*decoded);
    // The cap applies to the whole list so far, not to this stream alone, and is checked before
    // anything is appended.
    if (parsed.searched_images > 0 || ops.size() + parsed.ops.size() > kMaxOps)
      return std::unexpected(refusal(message));
    std::move(parsed.ops.begin(), parsed.ops.end(), std::back_inserter(ops));
    return {};
  };
  // Gives true on the first visit, false on a repeat and an error past the cap. The repeat case
  // ends loops: a form that draws itself is appended once.
  auto visit = [&](ObjRef ref) -> std::expected<bool, CosError> {
    if (!visited.insert(ref).second) return false;
    if (visited.size() > kMaxVisited) return std::unexpected(refusal(message));
    return true;
  };
  // Operators appended here are scanned in turn.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    // The loop runs by index because appending can move the whole vector. For the same reason
    // neither the operator nor the drawn name may be used after an append; the font further down
    // is a copy and stays valid.
    if (auto drawn = drawn_name(ops[i])) {
      const Object* value = xobjects.get(*drawn);
      auto ref = value ? value->as_ref() : std::nullopt;
      if (!ref) continue;
      auto fresh = visit(*ref);
      if (!fresh) return std::unexpected(fresh.error());
      if (!*fresh) continue;
      auto object = document.get(*ref);
      if (!inheriting_form(document, *object, false)) continue;
      if (auto done = append(*object->as_stream()); !done) return std::unexpected(done.error());
      continue;
    }
    if (!selects_font(ops[i])) continue;
    auto font = selected_font(document, ops[i], fonts, gstates);
    if (!font) continue;
    auto glyphs = inheriting_glyphs(document, *font, false);
    if (!glyphs) continue;
    auto ref = font->as_ref();
    // Without a reference the font can't be entered in the visited set, so a glyph that selects it
    // again would be appended over and over.
    if (!ref) return std::unexpected(refusal(message));
    auto fresh = visit(*ref);
    if (!fresh) return std::unexpected(fresh.error());
    if (!*fresh) continue;
    // Every glyph: which of them the text shows is not a name question.
    for (const auto& [glyph, proc] : *glyphs) {
      auto held = document.resolve(proc);
      const auto* stream = held->as_stream();
      if (!stream) return std::unexpected(refusal(message));
      if (auto done = append(*stream); !done) return std::unexpected(done.error());
    }
  }
  return ops;
}

// Shared first step of the functions that collect used names: the content's own operators,
// followed by those of the streams that inherit its resources.
std::expected<std::vector<Op>, CosError> resource_ops(const Document& document, const Dict& resources,
                                                      const Content& content) {
  auto parsed = parse_content(content);
  if (parsed.searched_images > 0 || parsed.ops.size() > kMaxOps)
    return std::unexpected(refusal(kPropertyMessage));
  return with_inherited_ops(document, resources, std::move(parsed.ops), kInheritedMessage);
}

// The dictionary of XObjects is passed apart from the resources so that a caller can search with
// an edited copy that isn't stored yet. Without resources, forms are still followed but Type 3
// glyphs are not.
Draws content_draws(const Document& document, const Content& content, const Dict& xobjects,
                    std::string_view name, unsigned depth, std::unordered_set<ObjRef>& visited,
                    const Dict* resources) {
  auto parsed = parse_content(content);
  if (!resources) return draws_ops(document, parsed.ops, xobjects, nullptr, nullptr, name, depth, visited);
  const Dict fonts = category(document, *resources, "Font");
  const Dict gstates = category(document, *resources, "ExtGState");
  return draws_ops(document, parsed.ops, xobjects, &fonts, &gstates, name, depth, visited);
}

void prune(const Document& document, Dict& xobjects, const std::vector<std::string>& names,
           const Content& content) {
  prune_names(document, nullptr, xobjects, names, content);
}

// Only xobjects changes here; putting it back into the resources is left to the caller.
void prune(const Document& document, const Dict& resources, Dict& xobjects,
           const std::vector<std::string>& names, const Content& content) {
  prune_names(document, &resources, xobjects, names, content);
}

// Returns the removed values, not their names, since the same property list can be linked under
// another name elsewhere; unlink_doomed accepts such values and compares them by equality.
std::expected<std::vector<Object>, CosError> prune_properties(const Document& document, Dict& resources,
                                                              const Content& content) {
  Dict properties = category(document, resources, "Properties");
  // With nothing to remove, the content isn't parsed, so content that would be refused causes no
  // error here.
  if (properties.empty()) return std::vector<Object>{};
  auto ops = resource_ops(document, resources, content);
  if (!ops) return std::unexpected(ops.error());
  // The set holds views into ops, so ops has to stay alive and unchanged until the loop below is
  // done.
  std::unordered_set<std::string_view> used;
  for (const Op& op : *ops)
    if (auto name = property_name(op)) used.insert(*name);
  std::vector<Object> retired;
  Dict kept;
  for (const auto& [key, value] : properties) {
    if (used.contains(key))
      kept.set(key, value);
    else
      retired.push_back(value);
  }
  store_category(resources, "Properties", std::move(kept));
  return retired;
}

std::expected<void, CosError> prune_form_resources(const Document& document, Dict& resources,
                                                   const Content& content) {
  auto ops = resource_ops(document, resources, content);
  if (!ops) return std::unexpected(ops.error());
  std::unordered_set<std::string_view> used;
  for (const Op& op : *ops)
    if (auto name = drawn_name(op)) used.insert(*name);
  Dict kept;
  for (const auto& [key, value] : category(document, resources, "XObject"))
    if (used.contains(key)) kept.set(key, value);
  // Written in any case, so the key ends up as an empty dictionary when nothing is drawn, unlike
  // in store_category, which removes it.
  resources.set("XObject", Object(std::move(kept)));
  return {};
}

// Reports the references of the entries it drops. A direct shading is dropped as well but has no
// reference to report.
std::expected<std::vector<ObjRef>, CosError> prune_shadings(const Document& document, Dict& resources,
                                                            const Content& content) {
  std::vector<ObjRef> dropped;
  Dict shadings = category(document, resources, "Shading");
  if (shadings.empty()) return dropped;
  auto ops = resource_ops(document, resources, content);
  if (!ops) return std::unexpected(ops.error());
  std::unordered_set<std::string_view> used = shading_names(*ops);
  Dict kept;
  for (const auto& [key, value] : shadings) {
    if (used.contains(key))
      kept.set(key, value);
    else if (auto ref = value.as_ref())
      dropped.push_back(*ref);
  }
  // The sizes differ only if something was dropped; otherwise the stored category is left
  // untouched, even when it is an indirect object.
  if (kept.size() != shadings.size()) store_category(resources, "Shading", std::move(kept));
  return dropped;
}

// The names are candidates only: one goes if none of the contents uses it. The caller must pass
// the content of each page or form that shares these resources, or a name still in use could be
// removed. The result tells whether a write is needed.
std::expected<bool, CosError> prune_retired_properties(const Document& document, Dict& resources,
                                                       const std::vector<std::string>& names,
                                                       const std::vector<Content>& contents) {
  if (names.empty()) return false;
  // Owns its strings, because each round's operator list is gone before the set is read.
  std::unordered_set<std::string> used;
  for (const Content& content : contents) {
    auto ops = resource_ops(document, resources, content);
    if (!ops) return std::unexpected(ops.error());
    for (const Op& op : *ops)
      if (auto name = property_name(op)) used.insert(std::string(*name));
  }
  Dict properties = category(document, resources, "Properties");
  bool removed = false;
  for (const auto& name : names)
    if (!used.contains(name) && properties.remove(name)) removed = true;
  if (removed) store_category(resources, "Properties", std::move(properties));
  return removed;
}

// Handles Type 3 fonts first, even with both lists empty, then the page tree, then nested forms.
// Holders are written one by one, so an error at a later one leaves the earlier ones already
// changed.
std::expected<void, RedactError> unlink_doomed(Document& document, std::span<const ObjRef> doomed_list,
                                               std::span<const Object> retired) {
  if (auto done = type3::unlink_type3(document); !done) return std::unexpected(done.error());
  if (doomed_list.empty() && retired.empty()) return {};
  const std::unordered_set<ObjRef> doomed(doomed_list.begin(), doomed_list.end());
  auto holders = tree_holders(document, false);
  if (!holders) return {};

  // Maps a page's reference to its index for reading its streams; a leaf that the page list
  // doesn't contain is passed on as 0.
  std::unordered_map<ObjRef, std::size_t> page_numbers;
  {
    auto pages = quarn_model::pages(document);
    for (std::size_t i = 0; i < pages.size(); ++i) page_numbers.emplace(pages[i].id, i);
  }

  for (const TreeHolder& holder : *holders) {
    auto resources = holder_resources(document, holder.ref);
    if (!resources) continue;
    Dict xobjects = category(document, *resources, "XObject");
    const auto gone = doomed_names(xobjects, doomed);
    Dict shadings = category(document, *resources, "Shading");
    const auto gone_shadings = doomed_names(shadings, doomed);
    const auto old = retired_names(category(document, *resources, "Properties"), retired);
    // Leaves before any page is decoded, so holders without an affected name cost only the
    // dictionary lookups.
    if (gone.empty() && gone_shadings.empty() && old.empty()) continue;

    // Gathers the content of all listed pages, because they share these resources: a name used on
    // one of them must stay for the others too.
    std::vector<Content> contents;
    for (ObjRef page : holder.pages) {
      Dict page_dict;
      {
        auto object = document.get(page);
        if (const Dict* d = object->dict_or_stream_dict()) page_dict = *d;
      }
      auto number = page_numbers.find(page);
      // A new budget for each page, so what one page uses up doesn't count against the next.
      auto budget = quarn_cos::budget::DecodeBudget::page();
      auto streams =
          page_streams_within(document, page_dict, number == page_numbers.end() ? 0 : number->second, budget);
      if (!streams) return std::unexpected(streams.error());
      contents.push_back(std::move(streams->decoded));
    }

    bool changed = false;
    for (const auto& name : gone) {
      Draws draws = Draws::NotDrawn;
      for (const Content& content : contents) {
        std::unordered_set<ObjRef> visited;
        draws = content_draws(document, content, xobjects, name, 0, visited, &*resources);
        if (draws != Draws::NotDrawn) break;
      }
      // Unlike in prune_names, an unknown answer is an error here: the object is doomed, and a
      // link that may or may not be in use can't just be left. A name that is certainly drawn
      // keeps its link.
      if (draws == Draws::Unknown) return std::unexpected(RedactError::not_verified(1));
      if (draws == Draws::NotDrawn) {
        xobjects.remove(name);
        changed = true;
      }
    }
    if (changed) resources->set("XObject", Object(std::move(xobjects)));
    if (!gone_shadings.empty()) {
      // Copies the names, since the views from shading_names end with each page's operator list.
      std::unordered_set<std::string> painted;
      for (const Content& content : contents) {
        auto ops = resource_ops(document, *resources, content);
        if (!ops) return std::unexpected(RedactError::cos(ops.error()));
        for (auto name : shading_names(*ops)) painted.emplace(name);
      }
      bool dropped = false;
      for (const auto& name : gone_shadings)
        if (!painted.contains(name) && shadings.remove(name)) dropped = true;
      if (dropped) {
        store_category(*resources, "Shading", std::move(shadings));
        changed = true;
      }
    }
    auto props = prune_retired_properties(document, *resources, old, contents);
    if (!props) return std::unexpected(RedactError::cos(props.error()));
    changed = changed || *props;
    if (!changed) continue;
    // The edited resources are stored directly in the node. If Resources was a reference shared
    // with other nodes, that object isn't changed, and each holder is judged by its own pages.
    if (auto stored = document.update_dict(holder.ref.num, holder.ref.generation,
                                           [&](Dict& d) { d.set("Resources", Object(*resources)); });
        !stored)
      return std::unexpected(RedactError::cos(stored.error()));
  }

  // Reads the resources again after the writes above, so the walk through the forms doesn't start
  // from links that have just been removed.
  std::vector<Dict> roots;
  for (const TreeHolder& holder : *holders)
    if (auto resources = holder_resources(document, holder.ref)) roots.push_back(std::move(*resources));
  return unlink_from_forms(document, std::move(roots), doomed, retired);
}

// Walks the forms reachable from the given resources and checks each one's own dictionary against
// its own content. The work list replaces recursion, so deep nesting doesn't use up the call
// stack.
std::expected<void, RedactError> unlink_from_forms(Document& document, std::vector<Dict> roots,
                                                   const std::unordered_set<ObjRef>& doomed,
                                                   std::span<const Object> retired) {
  if (doomed.empty() && retired.empty()) return {};
  std::vector<Dict> work = std::move(roots);
  std::unordered_set<ObjRef> visited;
  while (!work.empty()) {
    const Dict resources = std::move(work.back());
    work.pop_back();
    for (const auto& [key, value] : category(document, resources, "XObject")) {
      auto ref = value.as_ref();
      // A form shared by several dictionaries is handled once, which also ends cycles. The cap
      // below counts each referenced XObject, images included, since the kind is looked at only
      // later.
      if (!ref || !visited.insert(*ref).second) continue;
      if (visited.size() > kMaxSharedForms) return std::unexpected(RedactError::cos(refusal(kSharedMessage)));
      auto object = document.get(*ref);
      const auto* stream = object->as_stream();
      if (!stream) continue;
      Dict form_resources;
      {
        const Object* r = stream->dict.get("Resources");
        // A form without Resources needs no edit: it reads its drawer's dictionary, and its
        // content was taken into account when that one was searched.
        if (!r) continue;
        auto held = document.resolve(*r);
        const Dict* d = held->dict_or_stream_dict();
        if (!d) continue;
        form_resources = *d;
      }
      Dict xobjects = category(document, form_resources, "XObject");
      const auto gone = doomed_names(xobjects, doomed);
      const auto old = retired_names(category(document, form_resources, "Properties"), retired);
      if (!gone.empty() || !old.empty()) {
        auto decoded = stream->decoded_within(kFormDecodeLimit);
        if (!decoded) return std::unexpected(RedactError::cos(decoded.error()));
        const Content content{std::string(decoded->begin(), decoded->end())};
        bool changed = false;
        for (const auto& name : gone) {
          // Kept apart from visited: this set belongs to the search for one name, while visited
          // covers the walk over all forms.
          std::unordered_set<ObjRef> seen;
          Draws draws = content_draws(document, content, xobjects, name, 0, seen, &form_resources);
          if (draws == Draws::Unknown) return std::unexpected(RedactError::cos(refusal(kSharedMessage)));
          if (draws == Draws::NotDrawn) {
            xobjects.remove(name);
            changed = true;
          }
        }
        // Must come before the property step, which edits the same dictionary, so that both
        // changes go out in one write. The edited dictionary is also the one walked next, so a
        // form unlinked here isn't entered from here.
        if (changed) form_resources.set("XObject", Object(xobjects));
        auto props = prune_retired_properties(document, form_resources, old, {content});
        if (!props) return std::unexpected(RedactError::cos(props.error()));
        if (changed || *props) {
          // Edits a copy of the whole object and puts it back, so the stream's data and its other
          // keys are carried over.
          Object updated = *document.get(*ref);
          Dict* d = updated.dict_or_stream_dict_mut();
          if (!d) return std::unexpected(RedactError::cos(CosError::not_dictionary(*ref)));
          d->set("Resources", Object(form_resources));
          if (auto stored = document.set_existing(ref->num, ref->generation, std::move(updated)); !stored)
            return std::unexpected(RedactError::cos(stored.error()));
        }
      }
      // Forms drawn by forms are reached through the form's own resources.
      work.push_back(std::move(form_resources));
    }
  }
  return {};
}

// No content is read here: a listed pattern loses its link in the inner tree nodes whatever the
// pages below paint, so the list may hold only patterns that are to go from all of them.
std::expected<void, RedactError> unlink_pruned_patterns(Document& document,
                                                        std::span<const ObjRef> patterns) {
  if (patterns.empty()) return {};
  const std::unordered_set<ObjRef> pruned(patterns.begin(), patterns.end());
  // An irregular tree is left alone: its nodes can't be told apart safely.
  auto holders = tree_holders(document, true);
  if (!holders) return {};
  for (const TreeHolder& holder : *holders) {
    // Leaf pages are skipped; only resources held by inner nodes, which pages inherit, are edited.
    if (holder.page) continue;
    auto resources = holder_resources(document, holder.ref);
    if (!resources) continue;
    Dict category_copy = category(document, *resources, "Pattern");
    const auto gone = doomed_names(category_copy, pruned);
    if (gone.empty()) continue;
    for (const auto& name : gone) category_copy.remove(name);
    store_category(*resources, "Pattern", std::move(category_copy));
    Object updated = *document.get(holder.ref);
    Dict* d = updated.dict_or_stream_dict_mut();
    if (!d) return std::unexpected(RedactError::cos(CosError::not_dictionary(holder.ref)));
    // As in unlink_doomed, the resources become a direct dictionary of this node, so an indirect
    // Resources object used elsewhere keeps its entries.
    d->set("Resources", Object(std::move(*resources)));
    if (auto stored = document.set_existing(holder.ref.num, holder.ref.generation, std::move(updated));
        !stored)
      return std::unexpected(RedactError::cos(stored.error()));
  }
  return {};
}

}  // namespace quarn_redact::interp::prune
