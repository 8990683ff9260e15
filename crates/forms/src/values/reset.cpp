// Putting fields back to their defaults, as a form's reset button does.

#include <unordered_set>

#include "common.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;
using namespace detail;

namespace {

// Whether the entry `key` that the field has or inherits (the nearest of at
// most 64 dictionaries) is a stream holding data. A field or parent that is
// no dictionary is an error, as everywhere else in the form.
std::expected<bool, FormError> stream_with_data(const Document& document, ObjRef field, std::string_view key) {
  ObjRef at = field;
  for (int looked = 0; looked < 64; ++looked) {
    auto held = document.get(at);
    const Dict* dict = held->dict_or_stream_dict();
    if (!dict) return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(at)));
    if (const Object* entry = dict->get(key)) {
      auto value = document.resolve(*entry);
      const auto* stream = value->as_stream();
      return stream && !stream->data.span().empty();
    }
    auto parent = dict->reference("Parent");
    if (!parent) return false;
    at = *parent;
  }
  return false;
}

}  // namespace

std::expected<std::size_t, FormError> reset(Document& document, const std::optional<std::vector<std::string>>& names) {
  const std::vector<Field> fields = read::fields(document);
  if (fields.empty()) return std::unexpected(FormError::no_form());
  std::unordered_set<std::string> wanted;
  if (names) {
    for (const std::string& name : *names) {
      bool known = false;
      for (const Field& f : fields) known = known || f.name == name;
      if (!known) return std::unexpected(FormError::no_field(name));
      wanted.insert(name);
    }
  }

  const scripting::NoScripts none;
  std::size_t count = 0;
  for (const Field& field : fields) {
    if (names && !wanted.contains(field.name)) continue;
    // Defaults the reader could not take in are not guessed at.
    if (field.defaults.empty()) {
      auto unread = stream_with_data(document, field.object, "DV");
      if (!unread) return std::unexpected(unread.error());
      if (*unread) continue;
    }
    if (field.values == field.defaults) {
      // Both empty while /V is a stream: the value was never read, so it
      // is not known to be the default.
      bool unread_value = false;
      if (field.values.empty()) {
        auto unread = stream_with_data(document, field.object, "V");
        if (!unread) return std::unexpected(unread.error());
        unread_value = *unread;
      }
      if (!unread_value) continue;
    }

    // A group without a default must be able to go off.
    Field writable = field;
    writable.flags &= ~kFlagNoToggleToOff;
    const std::string first = field.defaults.empty() ? std::string() : field.defaults.front();
    std::expected<void, FormError> written;
    switch (field.kind) {
      case FieldKind::Text: written = write_value(document, writable, FieldValue::text(first), none); break;
      case FieldKind::CheckBox:
        written = write_value(document, writable, FieldValue::check(!field.defaults.empty()), none);
        break;
      case FieldKind::Radio:
        written = write_value(document, writable,
                              FieldValue::radio(field.defaults.empty() ? std::nullopt : std::optional(first)), none);
        break;
      case FieldKind::Combo:
      case FieldKind::List: written = write_value(document, writable, FieldValue::choice(field.defaults), none); break;
      case FieldKind::PushButton:
      case FieldKind::Signature: continue;
    }
    if (!written) return std::unexpected(written.error());
    ++count;
  }
  if (auto r = recalculate_with(document, none); !r) return std::unexpected(r.error());
  return count;
}

}  // namespace quarn_forms::values
