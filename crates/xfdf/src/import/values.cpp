// Storing imported field values: each pair goes to the first field of its
// full name, as a value of that field's kind, with no document script run.

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_forms/field.hpp"
#include "quarn_forms/field_value.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_xfdf/import.hpp"
#include "quarn_forms/values.hpp"

namespace quarn_xfdf::xfdf {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_forms::FieldKind;
using quarn_forms::FieldValue;

namespace {

constexpr std::uint32_t kMultiSelect = 0x200000;

// "A, B" as the texts a multiple choice exports to one cell.
std::vector<std::string> split_choices(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(", ", start);
    std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) out.push_back(std::move(piece));
    if (comma == std::string::npos) return out;
    start = comma + 2;
  }
}

// The value the pair gives a field of this kind; none for kinds that take
// no imported value.
std::optional<FieldValue> value_for(const quarn_forms::Field& field, const std::vector<std::string>& texts) {
  const std::string first = texts.empty() ? std::string() : texts.front();
  switch (field.kind) {
    case FieldKind::Text:
      return FieldValue::text(first);
    case FieldKind::CheckBox:
      return FieldValue::check(!first.empty() && first != "Off");
    case FieldKind::Radio:
      if (first.empty() || first == "Off") return FieldValue::radio(std::nullopt);
      return FieldValue::radio(first);
    case FieldKind::Combo:
    case FieldKind::List: {
      if (field.kind == FieldKind::List && (field.flags & kMultiSelect) && texts.size() == 1) {
        bool is_option = false;
        for (const auto& [export_value, display] : field.options) is_option = is_option || export_value == texts[0];
        if (!is_option) return FieldValue::choice(split_choices(texts[0]));
      }
      std::vector<std::string> chosen;
      for (const auto& text : texts)
        if (!text.empty()) chosen.push_back(text);
      return FieldValue::choice(std::move(chosen));
    }
    case FieldKind::PushButton:
    case FieldKind::Signature:
      return std::nullopt;
  }
  return std::nullopt;
}

// Sets /Ff of the field's own dictionary.
std::expected<void, quarn_cos::CosError> store_flags(Document& document, ObjRef field, std::uint32_t flags) {
  return document.update_dict(field.num, field.generation,
                              [&](Dict& dict) { dict.set("Ff", Object(static_cast<std::int64_t>(flags))); });
}

}  // namespace

void apply_values(Document& document, const std::vector<ValuePair>& pairs, Report& report) {
  if (pairs.empty()) return;
  // The form reader skips what it cannot read and never takes its error
  // side; a document it could not read at all has no fields to fill.
  auto read = quarn_forms::read::enumerate(document);
  if (!read || read->fields.empty()) return;
  const auto& fields = read->fields;
  std::unordered_map<std::string, std::size_t> first_of;
  for (std::size_t i = 0; i < fields.size(); ++i) first_of.try_emplace(fields[i].name, i);

  std::vector<std::pair<std::string, FieldValue>> entries;
  std::vector<std::size_t> targets;
  for (const auto& [name, texts] : pairs) {
    const auto it = first_of.find(name);
    if (it == first_of.end()) continue;
    auto value = value_for(fields[it->second], texts);
    if (!value) continue;
    entries.emplace_back(name, std::move(*value));
    targets.push_back(it->second);
  }
  if (entries.empty()) return;

  // A read-only field takes its imported value too: its flag is lifted for
  // the write and put back after it, so that its dictionary ends with the
  // flags in effect before, written out.
  std::vector<std::size_t> locked;
  for (std::size_t target : targets) {
    if (!(fields[target].flags & quarn_forms::kFlagReadOnly)) continue;
    if (std::find(locked.begin(), locked.end(), target) != locked.end()) continue;
    locked.push_back(target);
    // A lift that fails leaves the field refusing the value, which lists it.
    (void)store_flags(document, fields[target].object, fields[target].flags & ~quarn_forms::kFlagReadOnly);
  }

  auto results = quarn_forms::values::set_values(document, entries);
  // The flag goes back whatever the write found. A dictionary that took the
  // lift takes this store as well; one that refused both stayed read-only.
  for (std::size_t target : locked) (void)store_flags(document, fields[target].object, fields[target].flags);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A failed recalculation after the writes refuses every value of the call.
    const bool stored = results && i < results->size() && (*results)[i].has_value();
    if (stored) {
      ++report.values;
    } else {
      report.unset.push_back(entries[i].first);
    }
  }
}

}  // namespace quarn_xfdf::xfdf
