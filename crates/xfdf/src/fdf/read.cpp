/*
 * Takes an opened FDF file apart into plain data for the import. fdf_body finds the dictionary
 * with the content, walk_fdf flattens its field tree into full names with texts, and deep turns a
 * value into a copy without references into the file. The last two draw on the caller's Budget,
 * which keeps counting across calls, and use visiting, the references on the current path, to stop
 * at circles. An overspent budget is an error, while parts that are circular or too deep are left
 * out.
 */
#include <algorithm>

#include <fmt/format.h>

#include "quarn_forms/field.hpp"
#include "quarn_xfdf/fdf.hpp"

namespace quarn_xfdf::fdf {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Fields this far below the top list are left out rather than refused.
constexpr std::uint32_t kMaxFieldLevel = 33;
// Copied values deeper than this become null.
constexpr std::uint32_t kMaxCopyLevel = 16;

// The figures only fill the message; they have to agree with what Budget starts with.
DataError spent() {
  return DataError::unreadable(fmt::format("the file expands to more than {} values or {} MiB of text", 1000000, 64));
}

}  // namespace

// Returns a copy, so the caller need not keep the catalog alive.
std::expected<Dict, DataError> fdf_body(const quarn_cos::document::Document& fdf) {
  const Object* root = fdf.trailer.get("Root");
  if (root == nullptr || !root->is_ref()) return std::unexpected(DataError::unreadable("no /Root"));
  const auto catalog = fdf.get(*root->as_ref());
  const Dict* dict = catalog->dict_or_stream_dict();
  if (dict == nullptr) return std::unexpected(DataError::not_form_data());
  const Object* body = dict->get("FDF");
  if (body == nullptr) return std::unexpected(DataError::not_form_data());
  const auto resolved = fdf.resolve(*body);
  const Dict* body_dict = resolved->dict_or_stream_dict();
  if (body_dict == nullptr) return std::unexpected(DataError::not_form_data());
  return *body_dict;
}

// Appends a field's own pair before those of its kids. After an error, pairs still holds what was
// read until then.
std::expected<void, DataError> walk_fdf(const quarn_cos::document::Document& fdf, const Array& fields,
                                        const std::string& prefix, std::vector<ValuePair>& pairs, std::uint32_t level,
                                        std::vector<ObjRef>& visiting, Budget& budget) {
  if (level >= kMaxFieldLevel) return {};
  for (const Object& element : fields) {
    // Charged before the element is looked at, so that entries skipped below count as well.
    if (budget.values == 0) return std::unexpected(spent());
    --budget.values;
    const auto reached_by = element.as_ref();
    // Only references on the path down to here are barred. An object listed under two separate
    // parents is read twice, under both names.
    if (reached_by && std::find(visiting.begin(), visiting.end(), *reached_by) != visiting.end()) continue;
    const auto target = fdf.resolve(element);
    const Dict* dict = target->dict_or_stream_dict();
    if (dict == nullptr) continue;
    const Object* t = dict->get("T");
    if (t == nullptr) continue;
    const auto t_value = fdf.resolve(*t);
    const auto* partial = t_value->as_string();
    // Without a partial name the element is passed over together with its kids.
    if (partial == nullptr) continue;
    // Kid city below address becomes address.city. The full length is charged, because a long
    // prefix is repeated for every field below it.
    const std::string full = prefix.empty() ? partial->to_text() : prefix + "." + partial->to_text();
    if (budget.data < full.size()) return std::unexpected(spent());
    budget.data -= full.size();

    // Without /V there is no pair; with a /V of another type there is a pair without texts.
    if (const Object* v = dict->get("V")) {
      const auto value = fdf.resolve(*v);
      std::vector<std::string> texts;
      if (const auto* s = value->as_string()) {
        texts.push_back(s->to_text());
      } else if (const auto name = value->as_name()) {
        texts.push_back(quarn_forms::name_text(*name));
      } else if (const auto* array = value->as_array()) {
        // Array items are charged before they are resolved and the texts found again below: an
        // array of three strings costs 6 values, a single string 1.
        if (budget.values < array->size()) return std::unexpected(spent());
        budget.values -= array->size();
        for (const Object& item : *array) {
          const auto resolved = fdf.resolve(item);
          if (const auto* s = resolved->as_string()) texts.push_back(s->to_text());
        }
      }
      std::uint64_t bytes = 0;
      for (const auto& text : texts) bytes = std::min<std::uint64_t>(bytes + text.size(), UINT64_MAX - 1);
      if (budget.values < texts.size() || budget.data < bytes) return std::unexpected(spent());
      budget.values -= texts.size();
      budget.data -= bytes;
      pairs.emplace_back(full, std::move(texts));
    }

    if (const Object* kids = dict->get("Kids")) {
      const auto resolved = fdf.resolve(*kids);
      if (const auto* array = resolved->as_array()) {
        if (reached_by) visiting.push_back(*reached_by);
        auto walked = walk_fdf(fdf, *array, full, pairs, level + 1, visiting, budget);
        // Taken off before the result is checked, so that visiting leaves the call as it came in,
        // also on failure.
        if (reached_by && !visiting.empty()) visiting.pop_back();
        if (!walked) return walked;
      }
    }
  }
  return {};
}

// Each reference is replaced by a copy of its target, so an object used twice is copied and
// charged twice. The step through a reference counts as a level of its own.
std::expected<Object, DataError> deep(const quarn_cos::document::Document& fdf, const Object& value,
                                     std::uint32_t level, std::vector<ObjRef>& visiting, Budget& budget) {
  if (budget.values == 0) return std::unexpected(spent());
  --budget.values;
  // Levels 0 to 16 are copied. A value below them becomes null, though it has already been
  // charged.
  if (level > kMaxCopyLevel) return Object();
  switch (value.kind()) {
    case Object::Kind::String:
    case Object::Kind::Name: {
      const std::size_t bytes = value.as_string() ? value.as_string()->bytes.size() : value.as_name()->size();
      if (budget.data < bytes) return std::unexpected(spent());
      budget.data -= bytes;
      return value;
    }
    case Object::Kind::Array: {
      Array out;
      out.reserve(value.as_array()->size());
      for (const Object& item : *value.as_array()) {
        auto copied = deep(fdf, item, level + 1, visiting, budget);
        if (!copied) return copied;
        out.push_back(std::move(*copied));
      }
      return Object(std::move(out));
    }
    case Object::Kind::Dictionary: {
      Dict out;
      for (const auto& [key, item] : *value.as_dict()) {
        auto copied = deep(fdf, item, level + 1, visiting, budget);
        if (!copied) return copied;
        out.set(key, std::move(*copied));
      }
      return Object(std::move(out));
    }
    case Object::Kind::Stream:
      // Appearances, files and sounds stay behind; the placing draws anew.
      return Object();
    case Object::Kind::Reference: {
      const ObjRef ref = *value.as_ref();
      // A reference back to something still being copied becomes null. The caller can put an
      // object's own reference into visiting first, and links back to it then end here.
      if (std::find(visiting.begin(), visiting.end(), ref) != visiting.end()) return Object();
      visiting.push_back(ref);
      // The holder stays alive for the whole copy of what it points at.
      const auto target = fdf.get(ref);
      auto copied = deep(fdf, *target, level + 1, visiting, budget);
      visiting.pop_back();
      return copied;
    }
    // Null, booleans and numbers contain neither text nor references and go over unchanged.
    default:
      return value;
  }
}

}  // namespace quarn_xfdf::fdf
