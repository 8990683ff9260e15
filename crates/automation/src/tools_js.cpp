// The JavaScript tools (js_enabled, js_run, js_document_scripts,
// js_set_document_script). Running scripts belongs to the engine; these
// tools choose what to run, check their arguments and shape the results.
// Requests a script makes are only reported: the agent decides what to do
// with them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/scripts.hpp"
#include "quarn_js/model.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
using Json = nlohmann::json;
namespace request = quarn_js::model::request;

constexpr std::string_view kIcons[] = {"error", "warning", "question", "status"};
constexpr std::string_view kButtons[] = {"ok", "ok_cancel", "yes_no", "yes_no_cancel"};
constexpr std::string_view kPanels[] = {"bookmarks", "pages", "attachments", "signatures", "layers"};

// A code past the table is not something the host makes; it is shown as the
// first name rather than dropped.
std::string_view name_of(std::span<const std::string_view> names, std::size_t code) {
  return code < names.size() ? names[code] : names[0];
}

Json alert_json(const quarn_js::model::Message& m) {
  return Json{{"buttons", name_of(kButtons, m.type)},
              {"icon", name_of(kIcons, m.icon)},
              {"message", m.text},
              {"title", m.title ? Json(*m.title) : Json(nullptr)}};
}

Json request_json(const quarn_js::model::Request& r) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, request::ResetForm>) {
          return Json{{"reset", v.names}};
        } else if constexpr (std::is_same_v<T, request::Print>) {
          return Json{{"print", true}};
        } else if constexpr (std::is_same_v<T, request::GoToPage>) {
          return Json{{"page", v.page + 1}};
        } else if constexpr (std::is_same_v<T, request::LaunchUrl>) {
          return Json{{"url", v.url}};
        } else if constexpr (std::is_same_v<T, request::SubmitForm>) {
          return Json{{"submit", v.url}};
        } else if constexpr (std::is_same_v<T, request::FocusField>) {
          return Json{{"focus", v.name}};
        } else if constexpr (std::is_same_v<T, request::Beep>) {
          return Json{{"beep", true}};
        } else if constexpr (std::is_same_v<T, request::SaveAs>) {
          return Json{{"save_as", true}};
        } else {
          return Json{{"panel", name_of(kPanels, static_cast<std::size_t>(v.panel))}};
        }
      },
      r);
}

Json outcome_json(const quarn_js::model::Outcome& outcome) {
  Json alerts = Json::array();
  for (const auto& m : outcome.messages) alerts.push_back(alert_json(m));
  Json requests = Json::array();
  for (const auto& r : outcome.requests) requests.push_back(request_json(r));
  return Json{{"alerts", std::move(alerts)},
              {"console", outcome.console},
              {"document_errors", outcome.script_errors},
              {"error", outcome.error ? Json(*outcome.error) : Json(nullptr)},
              {"requests", std::move(requests)},
              {"result", outcome.result ? Json(*outcome.result) : Json(nullptr)}};
}

Output js_enabled(Automation& a, const Json& args) {
  Args in(args);
  if (const Json* enabled = in.get("enabled")) {
    if (!enabled->is_boolean()) return std::unexpected(ToolError::invalid("enabled must be true or false"));
    a.session.scripts_off = !enabled->get<bool>();
  }
  return one(Json{{"enabled", !a.session.scripts_off}});
}

Output js_run(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  Args in(args);
  auto script = in.str("script");
  if (!script) return std::unexpected(script.error());
  auto field = in.opt_str("field");
  if (!field) return std::unexpected(field.error());
  auto outcome = a.session.run_javascript(id, *script, *field);
  if (!outcome) return std::unexpected(error::failed(outcome.error()));
  // The script's own errors are its result; an engine that could not run
  // it is the call's failure.
  if (outcome->host_failed) return std::unexpected(ToolError::failure(outcome->error.value_or("the script did not run")));
  Json out = outcome_json(*outcome);
  take_script_notes(a, id, out);
  return one(std::move(out));
}

// The document-level scripts of a document the engine holds. One it holds
// without an object-layer document can't say which it has: the engine's
// refusal, never "no scripts". Parts of the tree that could not be read are
// listed under "warnings".
std::expected<Json, ToolError> scripts_json(const Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto read = (*d)->document_scripts();
  if (!read) return std::unexpected(error::failed(read.error()));
  Json scripts = Json::array();
  Json warnings = Json::array();
  for (auto& [name, source] : read->scripts)
    scripts.push_back(Json{{"name", std::move(name)}, {"script", std::move(source)}});
  for (auto& part : read->unread) warnings.push_back(std::move(part));
  Json out{{"scripts", std::move(scripts)}};
  if (!warnings.empty()) out["warnings"] = std::move(warnings);
  return out;
}

Output js_document_scripts(Automation& a, const Json& args) {
  auto listed = scripts_json(a, args);
  if (!listed) return std::unexpected(listed.error());
  return one(std::move(*listed));
}

// The name and the source are checked before the document, so a wrong
// argument is reported even for an id that names no open document.
Output js_set_document_script(Automation& a, const Json& args) {
  Args in(args);
  auto name = in.str("name");
  if (!name) return std::unexpected(name.error());
  auto script = in.opt_str("script");
  if (!script) return std::unexpected(script.error());
  std::optional<std::string> source;
  if (*script) source.emplace(**script);
  quarn_engine::edit::Edit edit{quarn_engine::edit::SetDocumentScript{std::string(*name), std::move(source)}};
  if (auto applied = a.apply(args, std::move(edit)); !applied) return std::unexpected(applied.error());
  return js_document_scripts(a, args);
}

}  // namespace

void add_js(Table& t) {
  t.insert({"js_enabled", js_enabled});
  t.insert({"js_run", js_run});
  t.insert({"js_document_scripts", js_document_scripts});
  t.insert({"js_set_document_script", js_set_document_script});
}

}  // namespace quarn_automation::families
