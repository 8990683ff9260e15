#include "quarn_forms/read.hpp"
#include "quarn_forms/scripting/changes.hpp"

#include "../values/common.hpp"
#include "quarn_forms/values.hpp"

namespace quarn_forms::scripting {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
namespace detail = values::detail;

namespace {

constexpr std::int64_t kDisplayBits = 2 | 4 | 32;

// The value a script's texts stand for in a field of this kind; none for
// kinds that hold no value.
std::optional<FieldValue> value_for(FieldKind kind, const std::vector<std::string>& texts) {
  switch (kind) {
    case FieldKind::Text: return FieldValue::text(texts.empty() ? std::string() : texts.front());
    case FieldKind::CheckBox: return FieldValue::check(!texts.empty());
    case FieldKind::Radio:
      return FieldValue::radio(texts.empty() ? std::nullopt : std::optional<std::string>(texts.front()));
    case FieldKind::Combo:
    case FieldKind::List: return FieldValue::choice(texts);
    case FieldKind::PushButton:
    case FieldKind::Signature: return std::nullopt;
  }
  return std::nullopt;
}

// /F as a whole number: a fractional, infinite or missing value counts as 0.
std::int64_t annotation_flags(const Dict& widget) {
  const Object* f = widget.get("F");
  if (!f) return 0;
  return detail::whole_number(*f).value_or(0);
}

}  // namespace

std::expected<void, FormError> apply_changes(Document& document, const std::vector<FieldChange>& changes,
                                             std::string_view source) {
  if (changes.empty()) return {};
  const std::vector<Field> fields = read::fields(document);
  for (const FieldChange& change : changes) {
    const Field* field = nullptr;
    for (const Field& f : fields) {
      if (f.name == change.name) {
        field = &f;
        break;
      }
    }
    if (!field) continue;

    if (change.value && (source.empty() || change.name != source) && *change.value != field->values) {
      auto value = value_for(field->kind, *change.value);
      if (!value) continue;
      // A script's value runs no further scripts or standard rules, and a
      // script may clear a radio group that the user could not.
      Field plain = *field;
      plain.actions = af::Actions{};
      plain.flags &= ~detail::kFlagNoToggleToOff;
      if (auto w = values::write_value(document, plain, *value, NoScripts{}); !w) return w;
    }

    std::uint32_t flags = field->flags;
    if (change.read_only) flags = *change.read_only ? (flags | kFlagReadOnly) : (flags & ~kFlagReadOnly);
    if (change.required)
      flags = *change.required ? (flags | kFlagRequired) : (flags & ~kFlagRequired);
    if (flags != field->flags) {
      auto r = detail::update(document, field->object,
                              [&](Dict& d) { d.set("Ff", Object(static_cast<std::int64_t>(flags))); });
      if (!r) return r;
    }

    if (change.display) {
      for (const Widget& widget : field->widgets) {
        auto dict = detail::dict_at(document, widget.object);
        if (!dict) return std::unexpected(dict.error());
        const std::int64_t old_flags = annotation_flags(*dict);
        const std::int64_t new_flags = (old_flags & ~kDisplayBits) | display_flags(*change.display);
        if (new_flags == old_flags) continue;
        auto r = detail::update(document, widget.object, [&](Dict& d) { d.set("F", Object(new_flags)); });
        if (!r) return r;
      }
    }
  }
  return {};
}

std::expected<std::string, FormError> accept(Document& document, const Field& field, std::string value,
                                             const Scripts& scripts) {
  struct Step {
    const std::optional<std::string>& script;
    FieldEvent event;
    std::string_view refusal;
  };
  const Step steps[] = {
      {field.actions.keystroke_script, FieldEvent::Keystroke,
       "The value entered does not match the format of the field"},
      {field.actions.validate_script, FieldEvent::Validate, "The value entered is not valid for the field"},
  };
  for (const Step& step : steps) {
    if (!step.script) continue;
    const std::vector<Field> fields = read::fields(document);
    ScriptResult result = scripts.run(step.event, *step.script, field, value, fields);
    if (auto r = apply_changes(document, result.changes, field.name); !r) return std::unexpected(r.error());
    if (!result.accepted) {
      return std::unexpected(FormError::invalid(
          result.message ? *result.message : std::string(step.refusal) + " [ " + field.name + " ]"));
    }
    value = std::move(result.value);
  }
  return value;
}

std::expected<std::size_t, FormError> apply_script_changes(Document& document,
                                                           const std::vector<FieldChange>& changes,
                                                           const Scripts& scripts) {
  if (auto r = apply_changes(document, changes, {}); !r) return std::unexpected(r.error());
  return values::recalculate_with(document, scripts);
}

}  // namespace quarn_forms::scripting
