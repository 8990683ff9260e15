// Around the XFA runner: a user's event as a batch of its own, the form as
// the script session sees it, the template kept only for scripted forms,
// script buttons and laid-out fields whose text changed.

#include "quarn_engine/xfa.hpp"

#include <fmt/format.h>

#include "quarn_cos/private_keys.hpp"
#include "quarn_xfa/layout/layouter.hpp"

namespace quarn_engine::xfa {

namespace private_keys = quarn_cos::private_keys;
namespace jsm = quarn_js::xfa::model;
using quarn_cos::document::Document;

namespace {

// Set by the layout on push buttons whose clicks run XFA click scripts.
constexpr std::string_view kXfaClick = quarn_cos::private_keys::kXfaClick;

// A script of nothing but white space counts as no script.
bool has_text(const std::vector<quarn_xfa::model::Script>& scripts) {
  for (const auto& script : scripts) {
    if (!jsm::trim_white(script.source).empty()) return true;
  }
  return false;
}

// The result points into the object, so the caller must keep its ObjectPtr for as long as the
// dictionary is used. A null object gives null.
const quarn_cos::object::Dict* dict_of(const quarn_cos::object::ObjectPtr& object) {
  return object ? object->dict_or_stream_dict() : nullptr;
}

}  // namespace

// Runs the matching scripts, then the form's calculations, then finish(), which writes out what is
// still queued. An error on the way returns before finish(), so operations not yet flushed are not
// written.
std::expected<void, std::string> on_event(Document& document,
                                          std::shared_ptr<const quarn_xfa::model::Template> form,
                                          std::string_view som, std::string_view activity,
                                          RunContext& context) {
  const std::int64_t scale = context.time_scale;
  Runner runner(document, std::move(form), context, std::chrono::milliseconds(kUserEventMs * scale));
  auto events = runner.events_of(som, activity);
  if (events.empty()) return std::unexpected(fmt::format("{} has no {} script", som, activity));
  for (const auto& event : events) {
    if (auto ran = runner.run(event, ""); !ran) return std::unexpected(ran.error());
  }
  // The calculations get a fresh time budget, so slow event scripts do not use up their time.
  runner.restart(std::chrono::milliseconds(kBatchMs * scale));
  if (auto calculated = runner.calculates(); !calculated) return calculated;
  auto finished = std::move(runner).finish();
  if (!finished) return std::unexpected(finished.error());
  return {};
}

// Copies the node and, by recursion, everything below it, so the session works on a tree of its
// own. A display picture adds the formatted value beside the raw one.
jsm::XfaNode to_js(const quarn_xfa::script::FormNode& node) {
  jsm::XfaNode out;
  out.name = node.name;
  out.som = node.som;
  out.value = node.value;
  out.presence = node.presence;
  out.access = node.access;
  // Left unset when the node has no maximum.
  if (node.max) out.occur_max = *node.max;
  out.occur_min = node.min;
  out.instance_index = node.index;
  out.numeric = node.numeric;
  out.repeatable = node.repeatable;
  // The session counts one kind more, its own form object first.
  out.kind =
      node.kind ? static_cast<jsm::NodeKind>(static_cast<std::uint8_t>(*node.kind) + 1) : jsm::NodeKind::Form;
  if (node.display_picture)
    out.formatted = quarn_xfa::layout::common::formatted_value(*node.display_picture, node.value);
  out.children.reserve(node.children.size());
  for (const auto& child : node.children) out.children.push_back(to_js(child));
  return out;
}

// Null if the template cannot be read, is absent or carries no scripts, which lets callers treat
// all three alike.
std::shared_ptr<const quarn_xfa::model::Template> template_(const Document& document) {
  auto parsed = quarn_xfa::script::template_of(document);
  if (!parsed || !*parsed) return nullptr;
  const auto& root = (*parsed)->root;
  if (has_text(root.events) || quarn_xfa::script::has_scripts(root)) return *parsed;
  return nullptr;
}

void mark_script_buttons(const Document& document, std::vector<quarn_forms::Field>& fields) {
  auto clicks = [&](quarn_cos::object::ObjRef ref) {
    auto object = document.get(ref);
    const auto* dict = dict_of(object);
    return dict && dict->get(kXfaClick) != nullptr;
  };
  for (auto& field : fields) {
    // A button that already has an action keeps it; only those without one are looked at.
    if (field.kind != quarn_forms::FieldKind::PushButton || field.button_action) continue;
    // The mark may sit on the field itself or on one of its widgets, and the search stops at the
    // first hit.
    bool marked = clicks(field.object);
    for (std::size_t i = 0; !marked && i < field.widgets.size(); ++i)
      marked = clicks(field.widgets[i].object);
    if (!marked) continue;
    field.button_action = quarn_forms::af::ButtonAction{quarn_forms::af::ButtonAction::Script{}};
    field.xfa_script_button = true;
  }
}

// Gives the field's SOM expression if its first value differs from the stored V, otherwise
// nothing. A missing V and an empty value list both read as empty text, so such a field is
// unchanged. A field without a stored SOM expression also gives nothing.
std::optional<std::string> relayout_changed_text(const Document& document, const quarn_forms::Field& field) {
  auto object = document.get(field.object);
  const auto* dict = dict_of(object);
  if (!dict) return std::nullopt;
  std::string stored;
  if (const auto* v = dict->get("V")) {
    auto resolved = document.resolve(*v);
    if (const auto* text = resolved ? resolved->as_string() : nullptr) stored = text->to_text();
  }
  const std::string current = field.values.empty() ? std::string() : field.values.front();
  if (stored == current) return std::nullopt;
  const auto* som = dict->get(private_keys::kSom);
  if (!som) return std::nullopt;
  auto resolved = document.resolve(*som);
  const auto* text = resolved ? resolved->as_string() : nullptr;
  if (!text) return std::nullopt;
  return text->to_text();
}

}  // namespace quarn_engine::xfa
