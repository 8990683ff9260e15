#include "quarn_organize/carry.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "quarn_organize/import_copy.hpp"

namespace quarn_organize::import::carry {

using quarn_cos::CosError;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

AttachmentListing read_attachments(const Document& document) {
  AttachmentListing out;
  auto root = document.trailer.reference("Root");
  if (!root) return out;
  auto catalog = document.get(*root);
  const Dict* catalog_dict = catalog ? catalog->dict_or_stream_dict() : nullptr;
  const Object* names_value = catalog_dict ? catalog_dict->get("Names") : nullptr;
  if (!names_value) return out;
  auto names = document.resolve(*names_value);
  const Dict* names_dict = names ? names->dict_or_stream_dict() : nullptr;
  const Object* tree = names_dict ? names_dict->get("EmbeddedFiles") : nullptr;
  if (!tree) return out;
  auto read = quarn_model::name_tree::entries(document, *tree);
  out.entries = std::move(read.entries);
  out.gaps = std::move(read.gaps);
  return out;
}

std::expected<void, OrganizeError> collect_attachments(Document& target, const Document& source,
                                                       std::vector<AttachmentEntry>& out) {
  auto listed = read_attachments(source);
  if (listed.entries.empty()) return {};
  copy::Copier copier(source);
  for (auto& [key, value] : listed.entries) {
    auto copied = copier.copy_value(target, value, std::nullopt);
    if (!copied) return std::unexpected(copied.error());
    out.emplace_back(std::move(key), std::move(*copied));
  }
  return {};
}

std::expected<void, OrganizeError> set_attachments(Document& document, std::vector<AttachmentEntry> entries) {
  if (entries.empty()) return {};

  std::unordered_set<std::string> used;
  for (auto& entry : entries) {
    const std::string text = PdfString{entry.first, false}.to_text();
    std::string chosen = text;
    for (std::uint64_t n = 2; used.contains(chosen); ++n) chosen = fmt::format("{} ({})", text, n);
    if (chosen != text) entry.first = PdfString::text(chosen).bytes;
    used.insert(std::move(chosen));
  }
  // std::string compares bytes as unsigned, so a UTF-16 name (FE FF ...)
  // sorts after every plain one.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AttachmentEntry& a, const AttachmentEntry& b) { return a.first < b.first; });

  Array names;
  names.reserve(entries.size() * 2);
  for (auto& [key, value] : entries) {
    names.push_back(Object::string(key));
    names.push_back(std::move(value));
  }
  Dict node;
  node.set("Names", Object(std::move(names)));
  const ObjRef tree = document.add(Object(std::move(node)));

  auto root = document.trailer.reference("Root");
  if (!root) return std::unexpected(OrganizeError::no_page_tree());
  Object catalog = *document.get(*root);
  Dict* catalog_dict = catalog.dict_or_stream_dict_mut();

  // A /Names held in its own object is changed there, leaving the catalog
  // alone.
  if (catalog_dict) {
    if (auto names_ref = catalog_dict->reference("Names")) {
      Object shared = *document.get(*names_ref);
      if (Dict* dict = shared.dict_or_stream_dict_mut()) {
        dict->set("EmbeddedFiles", Object(tree));
        if (auto stored = document.set_existing(names_ref->num, names_ref->generation, std::move(shared)); !stored)
          return std::unexpected(OrganizeError::cos(stored.error()));
        return {};
      }
    }
  }
  if (!catalog_dict) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(*root)));
  Dict names_dict;
  if (const Object* current = catalog_dict->get("Names"); current && current->is_dict())
    names_dict = *current->as_dict();
  names_dict.set("EmbeddedFiles", Object(tree));
  catalog_dict->set("Names", Object(std::move(names_dict)));
  if (auto stored = document.set_existing(root->num, root->generation, std::move(catalog)); !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

}  // namespace quarn_organize::import::carry
