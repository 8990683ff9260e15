#include "quarn_engine/xfa.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_engine::xfa {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::document::Document;

// Without a readable template there is no field, event or script to hold:
// the form, its data and the time budget have nothing to act on.
Runner::Runner(const Document&, std::shared_ptr<const quarn_xfa::model::Template>, quarn_xfa::script::Data,
               quarn_xfa::script::Overrides, Env& env, std::chrono::milliseconds, std::chrono::steady_clock::time_point)
    : env_(env) {}

std::vector<Script> Runner::events_of(std::string_view, std::string_view) const { return {}; }

std::optional<std::expected<Outcome, std::string>> Runner::run(const Script&, std::string_view) {
  // No script engine for XFA forms is built in: every script is skipped.
  return std::nullopt;
}

std::optional<std::string> Runner::calculates() { return std::nullopt; }

std::expected<void, std::string> Runner::finish(Document&) { return {}; }

std::shared_ptr<const quarn_xfa::model::Template> template_(const Document& document) {
  auto parsed = quarn_xfa::script::template_of(document);
  if (!parsed) return nullptr;
  return *parsed;
}

std::optional<std::pair<std::string, std::string>> som_and_value(const Document& document,
                                                                 const quarn_forms::Field& field) {
  if (field.widgets.empty()) return std::nullopt;
  auto widget = document.get(field.widgets.front().object);
  const auto* dict = widget->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  const auto* som = dict->get(private_keys::kSom);
  const auto* value = dict->get("V");
  if (!som || !value) return std::nullopt;
  auto s = document.resolve(*som);
  auto v = document.resolve(*value);
  const auto* som_text = s->as_string();
  if (!som_text) return std::nullopt;
  std::string text;
  if (const auto* str = v->as_string()) {
    text = str->to_text();
  } else if (auto name = v->as_name()) {
    text = std::string(*name);
  } else {
    return std::nullopt;
  }
  return std::pair{som_text->to_text(), std::move(text)};
}

}  // namespace quarn_engine::xfa
