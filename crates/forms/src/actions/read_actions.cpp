/*
 * Reads the scripts and button actions stored on a form field into the af types. Control enters
 * through actions_of for the format, keystroke, validate and calculate triggers, and through
 * button_action for what a press does; the latter finds the stored action and lets button_of
 * translate it by its /S type. Both get script text from script, which draws on the caller's
 * decode budget, so the scripts held in streams share one allowance. The field's own dictionary is
 * asked first and its widgets after it.
 */
#include <algorithm>

#include "../text.hpp"
#include "quarn_cos/private_keys.hpp"
#include "form_access.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_forms/actions.hpp"
#include "quarn_forms/af/script.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_forms::read {

using quarn_cos::budget::DecodeBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// A push button marked so takes an image as its icon, whatever its action.
constexpr std::string_view kXfaImage = quarn_cos::private_keys::kXfaImage;
// Layer lists longer than this are not read further.
constexpr std::size_t kMaxLayerItems = 1024;

// Returns a copy, so the dictionary outlives the object it was read from; actions_of relies on
// this when /AA comes from a widget that is released at the end of its block.
std::optional<Dict> aa_of(const Document& document, const Dict& dict) {
  if (auto held = quarn_cos::held::dict_in_place(document, dict.get("AA"))) return *held;
  return std::nullopt;
}

std::optional<std::string> text_or_name(const Object& object) {
  if (const auto* s = object.as_string()) return s->to_text();
  if (auto n = object.as_name()) return name_text(*n);
  return std::nullopt;
}

// The push button's action entry: /A, else /AA /U, as stored.
std::optional<Object> press_action(const Document& document, const Dict& dict) {
  // An /A of whatever kind ends the search, so one that button_of cannot read does not fall back
  // to /AA.
  if (const Object* a = dict.get("A")) return *a;
  if (auto aa = aa_of(document, dict)) {
    if (const Object* u = aa->get("U")) return *u;
  }
  return std::nullopt;
}

// Chooses the result by the action's /S name. A missing type, an unlisted type or a missing
// essential entry gives nothing, while optional entries fall back to defaults. The allowance is
// spent by JavaScript actions alone.
std::optional<af::ButtonAction> button_of(const Document& document, const Object& action,
                                          const std::vector<ObjRef>& pages, DecodeBudget& allowance) {
  using B = af::ButtonAction;
  auto dict = quarn_cos::held::dict_in_place(document, action);
  if (!dict) return std::nullopt;
  auto type = dict->name("S");
  if (!type) return std::nullopt;
  const std::string_view s = *type;
  auto resolved = [&](std::string_view key) {
    return quarn_cos::held::resolve_in_place(document, dict->get(key));
  };

  if (s == "URI") {
    auto uri = resolved("URI");
    auto text = uri ? text_or_name(*uri) : std::nullopt;
    if (!text) return std::nullopt;
    return B{B::Uri{std::move(*text)}};
  }
  if (s == "Hide") {
    std::vector<std::string> fields;
    // The array is resolved but its items are passed on as stored, because field_list_name needs
    // the reference itself to climb from a field to its ancestors. The branch for a single field
    // passes the unresolved /T for the same reason.
    if (auto t = resolved("T"); t && t->as_array()) {
      for (const auto& item : *t->as_array()) {
        if (auto name = field_list_name(document, item)) fields.push_back(std::move(*name));
      }
    } else if (const Object* stored = dict->get("T")) {
      if (auto name = field_list_name(document, *stored)) fields.push_back(std::move(*name));
    }
    auto h = resolved("H");
    // A missing /H, or one that is not a boolean, means hide; a stored false means show.
    auto hide = h ? h->as_bool() : std::nullopt;
    return B{B::Hide{std::move(fields), hide.value_or(true)}};
  }
  if (s == "GoTo") {
    auto page = detail::goto_page(document, *dict, pages);
    if (!page) return std::nullopt;
    return B{B::GoToPage{*page}};
  }
  if (s == "Named") {
    auto n = dict->name("N");
    if (!n) return std::nullopt;
    return B{B::Named{quarn_platform::utf8::lossy(*n)}};
  }
  if (s == "ResetForm") {
    // A field given by reference is named by its own /T only; its
    // ancestors are not climbed. Without an array there is no list, which
    // resets every field; an array is a list even when nothing in it names
    // a field.
    std::optional<std::vector<std::string>> fields;
    if (auto list = resolved("Fields"); list && list->as_array()) {
      fields.emplace();
      for (const auto& item : *list->as_array()) {
        auto held = quarn_cos::held::resolve_in_place(document, item);
        std::optional<std::string> name;
        // The test is on the item as stored, not on what it resolves to: a reference must lead to
        // a field dictionary, while a direct item must be text. Items that give no name are
        // skipped.
        if (item.as_ref()) {
          if (const Dict* field = held ? held->dict_or_stream_dict() : nullptr) {
            if (auto t = quarn_cos::held::resolve_in_place(document, field->get("T"))) name = text_or_name(*t);
          }
        } else if (held) {
          name = text_or_name(*held);
        }
        if (name) fields->push_back(std::move(*name));
      }
    }
    auto flags = resolved("Flags");
    auto bits = flags ? flags->as_f64() : std::nullopt;
    // The lowest bit turns the list into an exclusion list: flags 1 and 3 set it, 0 and 2 do not,
    // and missing flags count as not set.
    const bool exclude = bits && (static_cast<std::int64_t>(*bits) & 1);
    return B{B::ResetForm{std::move(fields), exclude}};
  }
  if (s == "JavaScript") {
    auto text = script(document, action, allowance);
    if (!text) return std::nullopt;
    return af::button_script(*text);
  }
  if (s == "SubmitForm") {
    std::string url;
    // The address is either text directly or the /F inside a file specification dictionary. When
    // neither can be read the action is still a submit, with an empty address.
    if (auto f = resolved("F")) {
      if (const Dict* spec = f->dict_or_stream_dict()) {
        if (auto inner = quarn_cos::held::resolve_in_place(document, spec->get("F"))) {
          url = text_or_name(*inner).value_or("");
        }
      } else {
        url = text_or_name(*f).value_or("");
      }
    }
    return B{B::Submit{std::move(url)}};
  }
  if (s == "SetOCGState") {
    B::SetLayers layers;
    auto preserve = resolved("PreserveRB");
    layers.preserve_radio = (preserve ? preserve->as_bool() : std::nullopt).value_or(true);
    auto state = resolved("State");
    if (const Array* array = state ? state->as_array() : nullptr) {
      // The state array is a running list in which a name sets the operation for the references
      // after it. [ON a b OFF c] gives On a, On b, Off c. References before the first name are
      // skipped, and an unknown name clears the operation so that the references after it are not
      // given the previous one.
      std::optional<af::LayerOp> op;
      // The limit counts names and references together, not just layers.
      const std::size_t n = std::min(array->size(), kMaxLayerItems);
      for (std::size_t i = 0; i < n; ++i) {
        const Object& item = (*array)[i];
        if (auto name = item.as_name()) {
          if (*name == "ON")
            op = af::LayerOp::On;
          else if (*name == "OFF")
            op = af::LayerOp::Off;
          else if (*name == "Toggle")
            op = af::LayerOp::Toggle;
          else
            op.reset();
        } else if (auto ref = item.as_ref(); ref && op) {
          layers.layers.emplace_back(*op, *ref);
        }
      }
    }
    return B{std::move(layers)};
  }
  return std::nullopt;
}

}  // namespace

// Takes /JS as a string or a stream without looking at the action's /S, so callers that care about
// the type must check it first, as button_of does. A stream that the allowance does not decode
// gives nothing, the same as a missing script.
std::optional<std::string> script(const Document& document, const Object& action, DecodeBudget& allowance) {
  auto dict = quarn_cos::held::dict_in_place(document, action);
  if (!dict) return std::nullopt;
  auto js = quarn_cos::held::resolve_in_place(document, dict->get("JS"));
  if (!js) return std::nullopt;
  if (const auto* s = js->as_string()) return s->to_text();
  if (const auto* stream = js->as_stream()) {
    auto bytes = allowance.decode(*stream);
    if (!bytes) return std::nullopt;
    return quarn_platform::utf8::lossy(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  return std::nullopt;
}

af::Actions actions_of(const Document& document, const Dict& field, const std::vector<ObjRef>& widgets,
                       DecodeBudget& allowance) {
  af::Actions out;
  auto aa = aa_of(document, field);
  // A widget stands in for the field just when it is the sole one; with several, their entries
  // could differ and none is chosen.
  if (!aa && widgets.size() == 1) {
    auto widget = document.get(widgets.front());
    if (const Dict* wd = widget ? widget->dict_or_stream_dict() : nullptr) aa = aa_of(document, *wd);
  }
  if (!aa) return out;
  auto text_of = [&](std::string_view key) -> std::optional<std::string> {
    const Object* entry = aa->get(key);
    return entry ? script(document, *entry, allowance) : std::nullopt;
  };
  // Stores an unrecognised script and its trigger name together, so out.custom lists exactly the
  // triggers whose script slot is filled. Blank scripts leave no trace in either.
  auto keep = [&](std::string_view trigger, std::optional<std::string>& slot, std::string text) {
    if (detail::is_blank(text)) return;
    out.custom.emplace_back(trigger);
    slot = std::move(text);
  };

  bool format_recognised = false;
  if (auto text = text_of("F")) {
    if (auto format = af::script::parse_format(*text)) {
      out.format = std::move(*format);
      format_recognised = true;
    } else {
      keep("format", out.format_script, std::move(*text));
    }
  }
  // A recognised format already says how typing is checked; a keystroke
  // script beside it adds nothing.
  if (auto text = text_of("K"); text && !format_recognised) {
    if (auto format = af::script::parse_format(*text)) {
      // A mask is the one format taken from the keystroke trigger. Other formats recognised here
      // are dropped, and not kept as custom scripts either.
      if (std::holds_alternative<af::Format::Mask>(format->value)) out.format = std::move(*format);
    } else {
      keep("keystroke", out.keystroke_script, std::move(*text));
    }
  }
  if (auto text = text_of("V")) {
    if (auto validate = af::script::parse_validate(*text))
      out.validate = std::move(*validate);
    else
      keep("validate", out.validate_script, std::move(*text));
  }
  if (auto text = text_of("C")) {
    if (auto calculate = af::script::parse_calculate(*text))
      out.calculate = std::move(*calculate);
    else
      keep("calculate", out.calculate_script, std::move(*text));
  }
  return out;
}

std::optional<af::ButtonAction> button_action(const Document& document, const Dict& field,
                                              const std::vector<ObjRef>& widgets,
                                              const std::vector<ObjRef>& pages, DecodeBudget& allowance) {
  // The mark has to be a boolean true; with false or another type the stored action decides as
  // usual.
  if (auto marked = quarn_cos::held::resolve_in_place(document, field.get(kXfaImage));
      marked && marked->as_bool() == std::optional(true)) {
    return af::ButtonAction{af::ButtonAction::ImportIcon{}};
  }
  auto action = press_action(document, field);
  // Widgets are tried in order until one has an action, which is then used even if button_of can
  // make nothing of it.
  for (std::size_t i = 0; !action && i < widgets.size(); ++i) {
    auto widget = document.get(widgets[i]);
    if (const Dict* wd = widget ? widget->dict_or_stream_dict() : nullptr)
      action = press_action(document, *wd);
  }
  if (!action) return std::nullopt;
  return button_of(document, *action, pages, allowance);
}

}  // namespace quarn_forms::read
