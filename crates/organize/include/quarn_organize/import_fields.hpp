#pragma once
// Form fields of imported pages: names that clash with the target's are
// renamed "{name}-{n}", copied fields are listed in the target's /AcroForm,
// and a dictionary that is both field and widget is split in two.

#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::import::fields {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;

// Field trees are read down to this depth (the top-level field is 0).
inline constexpr std::uint8_t kFieldDepthLimit = 32;

using NameSet = std::unordered_set<std::string>;
// (old full name, new full name).
using RenamePair = std::pair<std::string, std::string>;

struct RenameWalk {
  std::unordered_set<ObjRef> visited;
  // The suffix to try first the next time this full name clashes.
  std::unordered_map<std::string, std::uint32_t> next_suffix;
};

struct PlannedRename {
  ObjRef field;
  std::string new_partial;
  std::string old_full;
  std::string new_full;
};

// The top-level fields: /AcroForm /Fields, then the topmost ancestor of every
// widget on the pages (references may repeat).
std::expected<std::vector<ObjRef>, OrganizeError> field_roots(const Document& document);

// parent + "." + partial, leaving out an empty side.
std::string qualified_optional(const std::string& parent, const std::string& partial);

void collect_names(const Document& document, ObjRef field, const std::string& parent,
                   std::unordered_set<ObjRef>& visited, std::uint8_t depth, NameSet& taken);

std::vector<PlannedRename> plan_renames(const Document& document, const std::vector<ObjRef>& roots,
                                        NameSet& taken);

void plan_renames_under(const Document& document, ObjRef field, const std::string& parent, NameSet& taken,
                        RenameWalk& walk, std::uint8_t depth, std::vector<PlannedRename>& out);

// The renames combining `documents` in this order would make; nothing changes.
std::vector<std::vector<RenamePair>> combine_field_conflicts(const std::vector<const Document*>& documents);

// Renames the newly copied top-level fields whose names the target already
// has; answers the renames in plan order.
std::expected<std::vector<RenamePair>, OrganizeError> resolve_field_conflicts(Document& target,
                                                                            const std::vector<ObjRef>& new_fields);

// Lists the new top-level fields in the target's /AcroForm /Fields.
std::expected<void, OrganizeError> register_fields(Document& target, const std::vector<ObjRef>& new_fields);

// Splits the entries of a merged field-and-widget dictionary into
// (field part, widget part).
std::pair<Dict, Dict> field_and_widget(const Document& document, const Dict& entries);

// Makes top-level fields listed in /AcroForm /Fields under one name and of
// one kind a single field: the widgets of later ones become kids of the
// first, whose value stands. Answers how many fields were folded in.
std::expected<std::size_t, OrganizeError> merge_same_named_fields(Document& document);

// Appends (kid_number 0 R) to the field's /Kids.
std::expected<void, OrganizeError> add_kid(Document& document, ObjRef field, std::uint32_t kid_number);

}  // namespace quarn_organize::import::fields
