#pragma once
// Removing XObjects that no page draws. Page content and the forms it draws
// are walked by the content interpreter; the names drawn through each
// /XObject subdictionary are collected, and after every page has been read
// the entries nobody drew are removed. A subdictionary is left whole wherever
// a use could be missed: content or forms that can't be read, forms nested
// too deep, and whatever the pass does not walk itself (Type 3 glyph
// procedures, tiling patterns, soft-mask groups, annotation appearances) may
// draw. When a limit is hit the pass changes nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::prune {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// The holder of a resource dictionary: an indirect object whose own
// dictionary is the resources (an indirect /Resources, or a form with direct
// /Resources), or a page whose /Resources is direct.
struct Owner {
  enum class Kind : std::uint8_t { Resources, Page };
  Kind kind;
  ObjRef ref;
  static Owner resources(ObjRef r) { return {Kind::Resources, r}; }
  static Owner page(ObjRef r) { return {Kind::Page, r}; }
  auto operator<=>(const Owner&) const = default;
};

// The identity of one /XObject subdictionary: an indirect object of its own,
// or direct inside the resources of an Owner::Resources or Owner::Page holder.
struct XKey {
  enum class Kind : std::uint8_t { Object, Resources, Page };
  Kind kind;
  ObjRef ref;
  static XKey object(ObjRef r) { return {Kind::Object, r}; }
  static XKey resources(ObjRef r) { return {Kind::Resources, r}; }
  static XKey page(ObjRef r) { return {Kind::Page, r}; }
  auto operator<=>(const XKey&) const = default;
};

struct XKeyHash {
  std::size_t operator()(const XKey& k) const noexcept {
    return std::hash<ObjRef>{}(k.ref) * 3 + static_cast<std::size_t>(k.kind);
  }
};

// Nodes the walk that protects what unread content may draw may visit.
inline constexpr std::uint64_t kProtectBudget = 10000;
// Fonts in one /Font dictionary past which the pass gives up.
inline constexpr std::size_t kMaxFonts = 10000;
// Forms nested below the page that are still read; a form deeper than this
// leaves its subdictionary whole.
inline constexpr std::size_t kMaxFormDepth = 8;

class Pruner {
 public:
  explicit Pruner(const quarn_cos::document::Document& document) : document(document) {}

  // Reads one content stream with its resources: every name it (and the
  // forms it draws) draws is recorded under its subdictionary.
  void content(std::span<const std::uint8_t> bytes, const Dict& resources, std::optional<Owner> owner,
               std::size_t depth);
  // The resources' /XObject subdictionary with its key, or none.
  std::optional<std::pair<quarn_cos::held::HeldDict, XKey>> xobjects(const Dict& resources,
                                                                     std::optional<Owner> owner) const;
  void distrust(const Dict& resources, std::optional<Owner> owner);

  // Type 3 glyph procedures are not read: what they may draw is kept.
  void protect_type3_resources(const Dict& resources, std::optional<Owner> owner);
  // Tiling patterns and soft-mask groups are not read either.
  void protect_unread(const Dict& resources, std::optional<Owner> owner);
  // Nor are annotation appearances: those of the page's /Annots (the page's
  // resources, when it has any, stand in for an appearance without its own).
  void protect_appearances(const Dict& page, const Dict* resources, std::optional<Owner> owner);
  // Leaves whole every subdictionary that the value reaches.
  void protect_glyph_object(const Object& value);
  void protect_glyph_tree(const Object& value, std::vector<ObjRef>& pending);

  const quarn_cos::document::Document& document;
  std::unordered_map<XKey, std::set<std::string>, XKeyHash> used;
  std::unordered_set<XKey, XKeyHash> distrusted;
  std::unordered_set<ObjRef> glyph_seen;
  std::unordered_set<ObjRef> type3_seen;
  // Forms already read, by form and the subdictionary their names were
  // looked up in: reading again would record the same names.
  std::set<std::pair<ObjRef, std::optional<XKey>>> forms_seen;
  // Patterns, soft-mask groups and appearances already protected.
  std::unordered_set<ObjRef> unread_seen;
  std::uint64_t budget = kProtectBudget;
  bool gave_up = false;

 private:
  void protect_form_like(const Object& value, const Dict* resources, std::optional<Owner> owner);
};

// Removes, from every /XObject subdictionary of the document's resources,
// the entries that no page draws. Fails on a page tree that can't be walked
// or a changed object that can't be stored.
std::expected<void, OrganizeError> prune_xobjects(quarn_cos::document::Document& document);

// A page's decoded content streams, each followed by one space, under one
// page's decode budget; the first stream that fails is the answer.
std::expected<quarn_cos::Buffer, quarn_cos::CosError> content_bytes(const quarn_cos::document::Document& document,
                                                                    const Object& contents);

// Removes one subdictionary's unused entries.
std::expected<void, quarn_cos::CosError> filter_at(quarn_cos::document::Document& document, const XKey& key,
                                                   const std::set<std::string>& names);
// Removes every entry whose key is not among the names; answers how many.
std::size_t drop_unused(Dict& dict, const std::set<std::string>& names);

}  // namespace quarn_organize::prune
