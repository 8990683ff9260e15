// Tools that run a desktop workflow as an agent would give it: the
// superscript and subscript toggle of one paragraph (rewritten through
// text_edit, so that the undo step and the report are that tool's), and
// a field's script for one event, the merge of many forms' data into one
// spreadsheet, a field's actions per trigger, and the Action Wizard's named step sequences run over files.

#include <fmt/format.h>

#include <optional>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/actions.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/field_actions.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_engine/text_script.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfdf/data.hpp"

namespace quarn_automation::families {

namespace {

using error::ToolError;
using json::Args;
using Json = nlohmann::json;

bool starts_character(std::string_view text, std::size_t at) {
  return at == 0 || at == text.size() ||
         (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

dispatch::Output text_script(Automation& a, const Json& args) {
  Args in(args);
  auto script = in.str("script");
  if (!script) return std::unexpected(script.error());
  if (*script != "superscript" && *script != "subscript")
    return std::unexpected(
        ToolError::invalid(fmt::format("unknown script {} (superscript, subscript)", quote_name(*script))));
  const bool subscript = *script == "subscript";
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  auto number = in.int_("paragraph");
  if (!number) return std::unexpected(number.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto blocks = (*d)->text_blocks(*page);
  if (!blocks) return std::unexpected(error::failed(blocks.error()));
  auto index = a.listings.index((*d)->id().value, *page, *number, *blocks);
  if (!index) return std::unexpected(index.error());
  if (*index >= blocks->size())
    return std::unexpected(ToolError::invalid(fmt::format("paragraph {} is out of range", *number)));
  const std::string text = (*blocks)[*index].editor_text;

  auto range = in.opt_ints("range");
  if (!range) return std::unexpected(range.error());
  std::optional<quarn_engine::text_script::Selection> selection;
  if (*range) {
    const auto& r = **range;
    const bool fits = r.size() == 2 && r[0] >= 0 && r[0] < r[1] && static_cast<std::uint64_t>(r[1]) <= text.size() &&
                      starts_character(text, static_cast<std::size_t>(r[0])) &&
                      starts_character(text, static_cast<std::size_t>(r[1]));
    if (!fits)
      return std::unexpected(ToolError::invalid(
          fmt::format("range must be [start, end]: UTF-8 byte offsets of the paragraph's editor_text (from "
                      "text_paragraphs) with start < end <= {}",
                      text.size())));
    selection = quarn_engine::text_script::Selection{static_cast<std::size_t>(r[0]), static_cast<std::size_t>(r[1])};
  }
  auto toggled = quarn_engine::text_script::toggle(text, selection, subscript);
  if (!toggled)
    return std::unexpected(ToolError::invalid(
        fmt::format("nothing to change: no character of the text has a {} form", *script)));

  Json edit_args = {{"doc", *Args(args).get("doc")},
                    {"page", *Args(args).get("page")},
                    {"paragraph", *number},
                    {"text", toggled->text}};
  auto out = a.call("text_edit", edit_args);
  if (!out) return std::unexpected(out.error());
  Json result = Json::object();
  if (!out->empty())
    if (const Json* first = out->front().as_json()) result = *first;
  if (!result.is_object()) result = Json::object();
  result["script"] = std::string(*script);
  return one(std::move(result));
}

// The cells of a CSV line as a reader counts them: a comma inside double
// quotes does not end a cell. An empty line is one cell.
std::size_t csv_cells(std::string_view line) {
  std::size_t cells = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) ++cells;
  }
  return cells;
}

// How many bytes of inputs the merge holds at once between reading them
// all and merging them.
constexpr std::uint64_t kHeldInputBytes = std::uint64_t(512) << 20;

// Every input is read before any is merged, so that a file that can't be
// read is reported ahead of another file's bad data. Their bytes are held
// while they come to at most kHeldInputBytes together; a file past that is
// read to know it can be, dropped, and read again when its turn to merge
// comes. Each file's bytes and values are dropped once its line of the
// table is made. Nothing is written unless every input was read and merged.
dispatch::Output form_merge_data(Automation& a, const Json& args) {
  Args in(args);
  auto paths = in.strs("paths");
  if (!paths) return std::unexpected(paths.error());
  std::vector<std::filesystem::path> inputs;
  std::vector<std::optional<std::vector<std::uint8_t>>> held;
  inputs.reserve(paths->size());
  held.reserve(paths->size());
  std::uint64_t holding = 0;
  for (const auto& text : *paths) {
    auto resolved = a.resolve_for(text, false, false);
    if (!resolved) return std::unexpected(resolved.error());
    inputs.push_back(*resolved);
    auto bytes = a.read_input_bytes(*resolved);
    if (!bytes) return std::unexpected(ToolError::failure(text + ": " + bytes.error()));
    if (bytes->size() <= kHeldInputBytes - holding) {
      holding += bytes->size();
      held.emplace_back(std::move(*bytes));
    } else {
      held.emplace_back(std::nullopt);
    }
  }
  quarn_xfdf::MergedTable table;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& text = (*paths)[i];
    std::vector<std::uint8_t> bytes;
    if (held[i]) {
      bytes.swap(*held[i]);
    } else {
      auto again = a.read_input_bytes(inputs[i]);
      if (!again) return std::unexpected(ToolError::failure(text + ": " + again.error()));
      bytes = std::move(*again);
    }
    auto taken = quarn_xfdf::data_values(bytes);
    std::vector<std::uint8_t>().swap(bytes);
    if (!taken) return std::unexpected(ToolError::failure(text + ": " + taken.error().message()));
    table.add(*taken);
  }
  const std::size_t rows = table.rows();
  const std::string csv = std::move(table).csv();
  auto target_text = in.str("path");
  if (!target_text) return std::unexpected(target_text.error());
  auto target = a.resolve_for(*target_text, true, true);
  if (!target) return std::unexpected(target.error());
  // The table replaces a file of its name, but never one of its inputs or
  // an open document's file.
  if (auto claimed = claim_output(a, *target_text, *target, inputs, std::nullopt, true); !claimed)
    return std::unexpected(claimed.error());
  auto wrote = write_replacing(a, *target, std::span(reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size()));
  if (!wrote) return std::unexpected(wrote.error());
  const std::string_view header = std::string_view(csv).substr(0, csv.find('\n'));
  return one(Json{{"columns", csv_cells(header)},
                  {"path", quarn_platform::utf8::lossy(target->native())},
                  {"rows", rows}});
}

// Sets (or, without a script, removes) the field's JavaScript for one
// event as one undo step; the answer carries what the form's scripts
// printed or failed with meanwhile.
dispatch::Output form_set_script(Automation& a, const Json& args) {
  Args in(args);
  auto field = in.str("field");
  if (!field) return std::unexpected(field.error());
  auto event = in.str("event");
  if (!event) return std::unexpected(event.error());
  auto script = in.opt_str("script");
  if (!script) return std::unexpected(script.error());
  quarn_engine::edit::SetFieldScript change{std::string(*field), std::string(*event),
                                            *script ? std::optional<std::string>(std::string(**script)) : std::nullopt};
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  auto applied = a.session.apply(id, quarn_engine::edit::Edit(std::move(change)));
  if (!applied) return std::unexpected(error::failed(applied.error()));
  auto output = a.session.take_js_output(id);
  return one(Json{{"console", output.console},
                  {"errors", output.errors},
                  {"event", std::string(*event)},
                  {"field", std::string(*field)}});
}

// ---- Field actions ----

Json names(const std::vector<std::string>& fields) {
  Json out = Json::array();
  for (const auto& name : fields) out.push_back(name);
  return out;
}

// One trigger's action as the tools give it: the trigger and one kind key.
Json action_item(quarn_forms::actions::Trigger trigger, const quarn_forms::actions::FieldAction& action) {
  using A = quarn_forms::actions::FieldAction;
  Json item = Json::object();
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, A::JavaScript>) item["javascript"] = v.script;
        else if constexpr (std::is_same_v<V, A::Uri>) item["url"] = v.url;
        else if constexpr (std::is_same_v<V, A::ResetForm>) item["reset"] = names(v.fields);
        else if constexpr (std::is_same_v<V, A::Named>) item["menu"] = v.name;
        else if constexpr (std::is_same_v<V, A::GoTo>) item["page"] = v.page + 1;
        else if constexpr (std::is_same_v<V, A::Hide>) item[v.hide ? "hide" : "show"] = names(v.fields);
        else if constexpr (std::is_same_v<V, A::SubmitForm>) item["submit"] = v.url;
        else item["other"] = v.type;
      },
      action.value);
  item["trigger"] = std::string(quarn_forms::actions::id(trigger));
  return item;
}

// The field's action per trigger. A name the form does not have (or a
// document without a form) runs no actions, so it lists none; a field whose
// actions could not be read is the reader's failure, never an empty list.
dispatch::Output form_actions(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Args in(args);
  auto field = in.str("field");
  if (!field) return std::unexpected(field.error());
  auto listed = quarn_engine::field_actions::list(**d, *field);
  Json actions = Json::array();
  if (listed) {
    for (const auto& [trigger, action] : *listed) actions.push_back(action_item(trigger, action));
  } else {
    const auto kind = listed.error().kind();
    if (kind != quarn_forms::FormError::Kind::NoField && kind != quarn_forms::FormError::Kind::NoForm)
      return std::unexpected(error::failed(listed.error()));
  }
  return one(Json{{"actions", std::move(actions)}, {"field", std::string(*field)}});
}

// A field's scripts are read back under one allowance; a longer set could
// be written but would then list as empty scripts.
constexpr std::uint64_t kMaxFieldScripts = quarn_forms::read::kScriptAllowance;

// The field names under `reset`, `show` or `hide`: an array's strings in
// order; any other value names none.
std::vector<std::string> name_list(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& item : value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// One item as the trigger and the first kind it gives, keys tried in the
// order the tool describes; keys after the first match are ignored.
std::expected<quarn_forms::actions::TriggerAction, ToolError> parsed_item(const Json& item) {
  using A = quarn_forms::actions::FieldAction;
  std::string id;
  if (item.is_object())
    if (auto it = item.find("trigger"); it != item.end() && it->is_string()) id = it->get<std::string>();
  auto trigger = quarn_forms::actions::from_id(id);
  if (!trigger) return std::unexpected(ToolError::invalid(fmt::format("unknown trigger {}", quote_name(id))));
  auto text = [&](const char* key) -> const std::string* {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  auto present = [&](const char* key) -> const Json* {
    auto it = item.find(key);
    return it != item.end() ? &*it : nullptr;
  };
  if (const std::string* s = text("javascript")) return std::pair{*trigger, A{A::JavaScript{*s}}};
  // The addresses a field's actions send the reader to are vetted as a
  // link's are: a "javascript:" address would run code on a click.
  if (const std::string* s = text("url")) {
    auto address = address_to_write("url", *s);
    if (!address) return std::unexpected(address.error());
    return std::pair{*trigger, A{A::Uri{std::move(*address)}}};
  }
  if (const Json* v = present("reset")) return std::pair{*trigger, A{A::ResetForm{name_list(*v)}}};
  if (const std::string* s = text("menu")) return std::pair{*trigger, A{A::Named{*s}}};
  // A negative or fractional page is no page; 0 counts as the first.
  if (const Json* v = present("page");
      v && (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0))) {
    const auto n = v->get<std::uint64_t>();
    return std::pair{*trigger, A{A::GoTo{static_cast<std::size_t>(n == 0 ? 0 : n - 1)}}};
  }
  if (const Json* v = present("show")) return std::pair{*trigger, A{A::Hide{name_list(*v), false}}};
  if (const Json* v = present("hide")) return std::pair{*trigger, A{A::Hide{name_list(*v), true}}};
  if (const std::string* s = text("submit")) {
    auto address = address_to_write("submit", *s);
    if (!address) return std::unexpected(address.error());
    return std::pair{*trigger, A{A::SubmitForm{std::move(*address)}}};
  }
  return std::unexpected(ToolError::invalid(
      fmt::format("{}: give one action (javascript, url, reset, menu, page, show, hide or submit)", id)));
}

// Replaces all six triggers' actions of the field as one undo step; every
// item is checked before the document is touched. The answer is the
// field's listing after the change.
dispatch::Output form_set_actions(Automation& a, const Json& args) {
  Args in(args);
  const Json* items = in.get("actions");
  if (!items || !items->is_array()) return std::unexpected(ToolError::invalid("actions must be an array"));
  std::vector<quarn_forms::actions::TriggerAction> actions;
  std::uint64_t script_bytes = 0;
  for (const Json& item : *items) {
    auto parsed = parsed_item(item);
    if (!parsed) return std::unexpected(parsed.error());
    if (const auto* js = std::get_if<quarn_forms::actions::FieldAction::JavaScript>(&parsed->second.value)) {
      script_bytes += js->script.size();
      if (script_bytes > kMaxFieldScripts)
        return std::unexpected(ToolError::invalid(
            fmt::format("{}: the field's scripts come to more than {} bytes (64 MiB)",
                        quarn_forms::actions::id(parsed->first), kMaxFieldScripts)));
    }
    actions.push_back(std::move(*parsed));
  }
  auto field = in.str("field");
  if (!field) return std::unexpected(field.error());
  quarn_forms::author::FieldProps props;
  props.actions = std::move(actions);
  auto applied = a.apply(args, quarn_engine::edit::Edit(quarn_engine::edit::SetFieldProps{std::string(*field),
                                                                                          std::move(props)}));
  if (!applied) return std::unexpected(applied.error());
  return form_actions(a, args);
}

// ---- The Action Wizard ----

namespace act = quarn_engine::actions;

Json step_items(const std::vector<act::Step>& steps) {
  Json out = Json::array();
  for (const auto& step : steps)
    out.push_back(Json{{"arg", act::Step::has_text(step.kind) ? Json(step.text) : Json(nullptr)},
                       {"step", std::string(step.id())}});
  return out;
}

dispatch::Output action_list(Automation&, const Json&) {
  Json actions = Json::array();
  for (const auto& action : act::builtin())
    actions.push_back(
        Json{{"description", action.description}, {"name", action.name}, {"steps", step_items(action.steps)}});
  Json steps = Json::array();
  for (const auto& step : act::Step::all())
    steps.push_back(Json{{"label", std::string(step.label())},
                         {"step", std::string(step.id())},
                         {"takes_arg", act::Step::has_text(step.kind)}});
  return one(Json{{"actions", std::move(actions)}, {"steps", std::move(steps)}});
}

std::expected<act::Action, ToolError> chosen_action(const Json& args) {
  Args in(args);
  if (const Json* name = in.get("action")) {
    if (!name->is_string()) return std::unexpected(ToolError::invalid("action must be a string"));
    const std::string& text = name->get_ref<const std::string&>();
    for (auto& action : act::builtin())
      if (quarn_platform::ascii::equal_fold(action.name, text)) return std::move(action);
    return std::unexpected(ToolError::invalid(fmt::format("no built-in action {}", quote_name(text))));
  }
  const Json* steps = in.get("steps");
  if (!steps || !steps->is_array()) return std::unexpected(ToolError::invalid("give action or steps"));
  act::Action custom{"Custom", "", {}, false};
  for (const Json& item : *steps) {
    auto text_of = [&](const char* key) {
      if (!item.is_object()) return std::string();
      auto it = item.find(key);
      return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string id = text_of("step");
    auto step = act::Step::from_id(id, text_of("arg"));
    if (!step) return std::unexpected(ToolError::invalid(fmt::format("unknown step {}", quote_name(id))));
    custom.steps.push_back(std::move(*step));
  }
  return custom;
}

// The name a file is opened and written under: the last part of the path
// as written.
std::string input_name(std::string_view text) {
  const std::filesystem::path last = std::filesystem::path(std::string(text)).filename();
  return last.empty() ? std::string("document.pdf") : quarn_platform::utf8::lossy(last.native());
}

// One input through the action in a session of its own: the saved bytes
// and the step log, or the entry's error.
std::expected<std::pair<quarn_engine::doc_state::SharedBytes, std::vector<std::string>>, std::string> run_one(
    Automation& a, const act::Action& action, const std::string& text, const std::string& name) {
  auto resolved = a.resolve_for(text, false, false);
  if (!resolved) return std::unexpected(resolved.error().message());
  auto bytes = a.read_input_bytes(*resolved);
  if (!bytes) return std::unexpected(bytes.error());
  quarn_engine::session::Session session;
  // A fresh session for the file, but JavaScript the agent turned off
  // stays off: a run_javascript step must not run a script past the
  // switch (docs/tools.md says script steps follow js_enabled).
  session.scripts_off = a.session.scripts_off;
  auto opened =
      session.open(name, std::nullopt, std::make_shared<const quarn_cos::Contents>(std::move(*bytes)));
  if (!opened) return std::unexpected(opened.error().message());
  if (const auto* doc = session.get(*opened); doc && doc->read_only_reason())
    return std::unexpected(*doc->read_only_reason());
  quarn_engine::doc_state::DocId id = *opened;
  std::vector<std::string> log;
  for (const auto& step : action.steps) {
    auto applied = act::apply_step(session, id, step, log);
    if (!applied) return std::unexpected(fmt::format("{}: {}", step.label(), applied.error().message()));
    if (*applied) id = **applied;
  }
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(std::string("the document was lost"));
  // A signed file keeps its signatures valid as an incremental update.
  auto saved = doc->is_signed() ? session.save_bytes(id) : session.save_full_bytes(id);
  if (!saved) return std::unexpected(saved.error().message());
  return std::pair{std::move(*saved), std::move(log)};
}

dispatch::Output action_run(Automation& a, const Json& args) {
  auto action = chosen_action(args);
  if (!action) return std::unexpected(action.error());
  Args in(args);
  auto folder_text = in.str("folder");
  if (!folder_text) return std::unexpected(folder_text.error());
  auto folder = a.resolve_for(*folder_text, true, true);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failure(ec.message()));
  auto paths = in.strs("paths");
  if (!paths) return std::unexpected(paths.error());
  Json files = Json::array();
  for (const auto& text : *paths) {
    const std::string name = input_name(text);
    auto result = run_one(a, *action, text, name);
    if (!result) {
      files.push_back(Json{{"error", result.error()}, {"path", text}});
      continue;
    }
    // Never over a file already there: the input's own name while it is
    // free, else "{stem}.pdf", "{stem} (2).pdf" and on to (9999); the write
    // itself refuses a name taken meanwhile and moves on.
    std::string stem = std::filesystem::path(name).stem().native();
    if (stem.empty()) stem = "document";
    stem = quarn_platform::utf8::lossy(stem);
    const std::filesystem::path own = paths::child(*folder, name);
    auto target = publish_numbered(a, *result->first, 10000, [&](int n) {
      if (n == 1) return own;
      if (n == 2) return paths::child(*folder, stem + ".pdf");
      return paths::child(*folder, fmt::format("{} ({}).pdf", stem, n - 1));
    });
    if (!target) return std::unexpected(target.error());
    // Every name is taken: the one named is "{stem}.pdf", where the
    // numbered names start.
    if (!*target)
      return std::unexpected(ToolError::failure(fmt::format(
          "{}: no unused output name available",
          quarn_platform::utf8::lossy(paths::child(*folder, stem + ".pdf").native()))));
    files.push_back(Json{{"log", result->second},
                         {"output", quarn_platform::utf8::lossy((*target)->native())},
                         {"path", text}});
  }
  return one(Json{{"action", action->name}, {"files", std::move(files)}});
}

}  // namespace

void add_workflow(Table& t) {
  t.insert({"action_list", action_list});
  t.insert({"action_run", action_run});
  t.insert({"form_set_script", form_set_script});
  t.insert({"form_actions", form_actions});
  t.insert({"text_script", text_script});
  t.insert({"form_merge_data", form_merge_data});
  t.insert({"form_set_actions", form_set_actions});
}

}  // namespace quarn_automation::families
