// One batch of XFA scripts: budgets, the script session, output caps,
// flushes and re-layouts.

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "quarn_engine/xfa.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/scripting/changes.hpp"
#include "quarn_forms/scripting/scripts.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data/write.hpp"

namespace quarn_engine::xfa {

using quarn_cos::document::Document;
namespace jsm = quarn_js::xfa::model;

namespace {

// Per-script limits by activity: the user's own acts get more.
struct Limits {
  // Multiplied by the context's time scale when a script is started; the loop and depth limits are
  // not. At scale 2 a click script gets 6 seconds but still 1,000,000 loops.
  std::uint64_t seconds;
  std::uint64_t loops;
  std::uint64_t depth;
};

Limits limits_for(std::string_view activity) {
  if (activity == "click" || activity == "enter" || activity == "exit" || activity == "change") {
    return {3, 1'000'000, 256};
  }
  return {1, 100'000, 64};
}

// Only exactly 1 takes the singular: "1 field value", but "2 field values".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

// Orders paths step by step, by name and then by index, with a shorter path before a longer one
// that starts with it. Being a strict ordering, it can serve as the comparison of a std::map, and
// equal paths fall on the same key.
bool PathLess::operator()(const quarn_xfa::data::DataPath& a, const quarn_xfa::data::DataPath& b) const {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const auto& x, const auto& y) { return std::tie(x.name, x.index) < std::tie(y.name, y.index); });
}

// Lists only the tallies above zero, such as "1 field value, 2 added or removed rows". Without
// changes the text is empty.
std::string Changes::describe() const {
  std::vector<std::string> parts;
  if (values > 0) parts.push_back(counted(values, "field value", "field values"));
  if (rows > 0) parts.push_back(counted(rows, "added or removed row", "added or removed rows"));
  if (objects > 0) {
    parts.push_back(counted(objects, "shown, hidden or locked object", "shown, hidden or locked objects"));
  }
  return fmt::format("{}", fmt::join(parts, ", "));
}

// Loads the data and the overrides from the document once; afterwards the runner works on its own
// copies and writes them back in flush(). A negative budget becomes 0, with which run() skips
// every script.
Runner::Runner(Document& document, std::shared_ptr<const quarn_xfa::model::Template> form,
               RunContext& context, std::chrono::milliseconds budget)
    : document_(&document),
      template_(std::move(form)),
      context_(&context),
      data_(quarn_xfa::script::data_of(document)),
      budget_ms_(static_cast<std::uint64_t>(std::max<std::int64_t>(budget.count(), 0))),
      overrides_(quarn_xfa::script::overrides(document)) {
  started_ = now();
}

Runner::~Runner() = default;

std::chrono::steady_clock::time_point Runner::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// The start has to be taken again, because readings of two different clocks cannot be compared.
void Runner::set_clock(Clock clock) {
  clock_ = std::move(clock);
  started_ = now();
}

void Runner::set_executor(Executor executor) {
  executor_ = std::move(executor);
}

// Renews the time only. The number of scripts run, the skipped ones and the output limits carry on
// from before.
void Runner::restart(std::chrono::milliseconds budget) {
  budget_ms_ = static_cast<std::uint64_t>(std::max<std::int64_t>(budget.count(), 0));
  started_ = now();
}

// Beyond the limit, texts are counted instead of kept. Alerts and console lines add to the same
// tally, which finish() reports as one number.
void Runner::message(std::string text) {
  auto& list = context_->output.errors;
  if (list.size() < kMaxMessages) {
    list.push_back(std::move(text));
  } else {
    dropped_ += 1;
  }
}

void Runner::alert(quarn_js::model::Message message) {
  auto& list = context_->output.messages;
  if (list.size() >= kMaxAlerts) {
    dropped_ += 1;
    return;
  }
  list.push_back(std::move(message));
}

void Runner::console(const std::vector<std::string>& lines) {
  auto& list = context_->output.console;
  for (const auto& line : lines) {
    if (list.size() >= kMaxConsole) {
      dropped_ += 1;
    } else {
      list.push_back(line);
    }
  }
}

// Builds the form tree on demand and does nothing while one exists. Whatever changes data,
// overrides or fields must reset live_, or scripts would go on seeing the old state.
void Runner::live() {
  if (live_) return;
  const quarn_xfa::data::DataNode* data = data_ ? &*data_ : nullptr;
  auto tree =
      template_ ? std::optional(quarn_xfa::script::form_tree(*template_, data, overrides_)) : std::nullopt;
  // The tree is rebuilt many times in a batch, so the warning is given once per runner.
  if (tree && tree->capped && !cap_warned_) {
    cap_warned_ = true;
    message(
        fmt::format("The form has more than {} objects or 20000 scripted events; its scripts see only the "
                    "first ones",
                    quarn_xfa::script::kMaxWalkNodes));
  }
  live_ = tree ? std::move(*tree) : quarn_xfa::script::LiveForm{};
}

// Applies the operation to the data in memory at once, so the next script sees it, and queues it
// for flush() to write into the document. The operation is moved into the queue only after it has
// been applied.
void Runner::data_op(quarn_xfa::data::DataOp op) {
  if (!data_) data_.emplace();
  data_->apply(op);
  data_ops_.push_back(std::move(op));
  live_.reset();
}

// Returns copies, because running the first event may reset live_ and with it the list they came
// from.
std::vector<ScriptEvent> Runner::events_of(std::string_view som, std::string_view activity) {
  live();
  std::vector<ScriptEvent> out;
  for (const auto& event : live_->events) {
    if (event.som == som && event.activity == activity) out.push_back(event);
  }
  return out;
}

// Gives the outcome, or nothing if the script was skipped. A script's own error becomes a message
// and stays in the outcome; the error result is kept for effects that could not be applied.
std::expected<std::optional<XfaOutcome>, std::string> Runner::run(const ScriptEvent& event,
                                                                  std::string_view value) {
  // A clock that went backwards counts as no time spent.
  const auto spent = std::max(now() - started_, std::chrono::steady_clock::duration::zero());
  const auto spent_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
  // The budget is checked only before a script starts. With 1000 ms, a script begun at 999 ms
  // still runs under its own time limit, while one due at 1000 ms is skipped.
  if (scripts_run_ >= kMaxScripts || spent_ms >= budget_ms_ || context_->stopped) {
    skipped_ += 1;
    return std::nullopt;
  }
  scripts_run_ += 1;
  live();

  const auto limits = limits_for(event.activity);
  const std::uint64_t scale = context_->time_scale;
  quarn_js::xfa_session::Script script;
  script.tree = to_js(live_->root);
  script.source = event.source;
  script.event = jsm::XfaEvent{event.activity, event.som, std::string(value), {}};
  script.limit = std::chrono::seconds(static_cast<std::int64_t>(limits.seconds * scale));
  script.loops = limits.loops;
  script.depth = limits.depth;
  script.formcalc = event.formcalc;

  XfaOutcome outcome;
  // An executor, if set, takes the place of the script session. Otherwise the session is created
  // for the first script and reused by those that follow.
  if (executor_) {
    outcome = executor_(std::move(script));
  } else {
    if (!session_) {
      session_.emplace(quarn_js::xfa_session::native::XfaSession(context_->session_value)
                           .with_time_scale(context_->time_scale));
    }
    outcome = session_->run(std::move(script));
  }
  // An abandoned script stops the whole context, not just this batch: every later run() with the
  // same context skips its script. The session is dropped and not used again.
  if (outcome.abandoned) {
    context_->stopped = true;
    session_.reset();
  }
  console(outcome.console);
  for (const auto& text : outcome.notes) message(fmt::format("{} ({}): {}", event.som, event.activity, text));
  if (outcome.error) message(fmt::format("{} ({}): {}", event.som, event.activity, *outcome.error));
  if (outcome.effects.empty()) return outcome;
  if (auto applied = apply_effects(event, outcome.effects); !applied) return std::unexpected(applied.error());
  return outcome;
}

// Runs every calculate script once, in the order of the form tree, and stores each result in the
// script's own field. Later scripts see the values set by earlier ones.
std::expected<void, std::string> Runner::calculates() {
  live();
  // Copied up front, since each result may reset live_ while the loop is still running.
  std::vector<ScriptEvent> events;
  for (const auto& event : live_->events) {
    if (event.activity == "calculate") events.push_back(event);
  }
  for (const auto& event : events) {
    auto ran = run(event, "");
    if (!ran) return std::unexpected(ran.error());
    if (!*ran) continue;
    const auto& outcome = **ran;
    // A skipped script, one that failed or one without a result leaves its field as it was.
    if (outcome.error || !outcome.value) continue;
    // A script that assigned its own field keeps that value.
    const bool assigned_itself =
        std::any_of(outcome.effects.begin(), outcome.effects.end(), [&](const auto& e) {
          const auto* set = std::get_if<jsm::effect::SetValue>(&e);
          return set && set->path == event.som;
        });
    if (!assigned_itself) set_value(event.som, *outcome.value);
  }
  return {};
}

// Writes what is queued into the document: data operations, then field values, then overrides.
// With nothing queued it does nothing, so it can be called before any step that reads the
// document.
std::expected<void, std::string> Runner::flush() {
  bool wrote_data = false;
  if (!data_ops_.empty()) {
    auto ops = std::exchange(data_ops_, {});
    auto written = quarn_xfa::data::write::write_data_ops(*document_, ops, context_->datasets_ref);
    if (!written) return std::unexpected(written.error().message());
    // Remembered in the context, so that the next write, even by another runner with this context,
    // is handed the same reference.
    if (written->written) context_->datasets_ref = written->written;
    console(written->warnings);
    wrote_data = true;
  }
  if (!pending_values_.empty()) {
    auto pending = std::exchange(pending_values_, {});
    std::vector<quarn_forms::scripting::FieldChange> changes;
    changes.reserve(pending.size());
    for (auto& [name, values] : pending) {
      quarn_forms::scripting::FieldChange change;
      change.name = name;
      change.value = std::move(values);
      changes.push_back(std::move(change));
    }
    if (auto applied = quarn_forms::scripting::apply_changes(*document_, changes, ""); !applied) {
      return std::unexpected(applied.error().message());
    }
    const quarn_forms::scripting::NoScripts none;
    if (auto recalculated = quarn_forms::values::recalculate_with(*document_, none); !recalculated) {
      return std::unexpected(recalculated.error().message());
    }
    // Applying and recalculating may have changed more fields than the pending ones, so the
    // records are read anew.
    field_index_.reset();
  }
  if (overrides_dirty_) {
    if (auto stored = quarn_xfa::script::set_overrides(*document_, overrides_); !stored) {
      return std::unexpected(stored.error().message());
    }
    overrides_dirty_ = false;
  }
  // Read back only after all the writes, so the data in memory matches what the document now
  // holds.
  if (wrote_data) {
    data_ = quarn_xfa::script::data_of(*document_);
    live_.reset();
  }
  return {};
}

// Flushes, renders the form again from its template and redraws it. Past the limit it reports
// success but only notes that a re-layout is due; finish() makes that one, and the message appears
// once.
std::expected<void, std::string> Runner::relayout() {
  if (relayouts_ >= kMaxRelayouts) {
    if (!relayout_pending_) {
      relayout_pending_ = true;
      message(
          fmt::format("The form's scripts asked to lay it out again more than {} times; the form is laid out "
                      "once more when they finish",
                      kMaxRelayouts));
    }
    return {};
  }
  relayouts_ += 1;
  // The rendering works from the document, so queued changes must be in it first.
  if (auto flushed = flush(); !flushed) return flushed;
  if (!template_) return std::unexpected(std::string("the form has no template to lay out"));
  auto laid = quarn_xfa::script::rerender(*document_, *template_);
  if (!laid) return std::unexpected(laid.error().message());
  console(laid->warnings);
  if (auto drawn = xfa_form::xfa_redraw(*document_); !drawn) return std::unexpected(drawn.error());
  console(xfa_form::undrawn_field_warnings(*document_));
  // The layout may have replaced fields, so every index built from them is dropped and rebuilt on
  // next use.
  som_index_.reset();
  path_index_.reset();
  field_index_.reset();
  live_.reset();
  return {};
}

// Ends the batch, which is why it takes the runner as an rvalue. The postponed re-layout comes
// first, then a flush for changes that asked for none, then the closing notes on skipped scripts
// and dropped output.
std::expected<Changes, std::string> Runner::finish() && {
  if (relayout_pending_) {
    // Set back to 0 so that the postponed re-layout passes the limit that held it up.
    relayouts_ = 0;
    relayout_pending_ = false;
    if (auto laid = relayout(); !laid) return std::unexpected(laid.error());
  }
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  session_.reset();
  auto& messages = context_->output.errors;
  // The first reason that holds is named: an abandoned script, then the number of scripts, then
  // time. The budget is the latest one set, in whole seconds, so 2500 ms reads as 2.
  if (skipped_ > 0) {
    std::string reason;
    if (context_->stopped) {
      reason = "one ran too long";
    } else if (scripts_run_ >= kMaxScripts) {
      reason = fmt::format("more than {} scripts ran", kMaxScripts);
    } else {
      reason = fmt::format("the scripts took more than {} seconds", budget_ms_ / 1000);
    }
    // Added to the list directly, not through message(), so a full list cannot swallow the closing
    // notes.
    messages.push_back(
        fmt::format("The form's scripts were stopped: {}; {} more were skipped", reason, skipped_));
  }
  if (dropped_ > 0) {
    messages.push_back(
        fmt::format("The form's scripts produced too much output; {} more messages were left out", dropped_));
  }
  return changes_;
}

// Maps SOM expressions to field names and builds path_index_ in the same pass, which groups the
// fields that share a data node. The reference holds until relayout() resets the index.
const std::map<std::string, std::string>& Runner::by_som() {
  if (som_index_) return *som_index_;
  std::map<std::string, std::string> index;
  // emplace keeps the first field if a SOM expression occurs twice.
  for (auto& [som, name] : quarn_xfa::script::fields_by_som(*document_)) index.emplace(som, name);
  std::map<quarn_xfa::data::DataPath, std::vector<std::string>, PathLess> paths;
  for (const auto& [som, name] : index) {
    auto path = template_ ? quarn_xfa::data::path::data_path(*template_, som) : quarn_xfa::data::DataPath{};
    // A field bound to no data shares its node with no other field.
    if (path.empty()) continue;
    paths[path].push_back(name);
  }
  // Sorted, so the order within a group depends on the names and not on where the fields stand in
  // the form.
  for (auto& [path, names] : paths) std::sort(names.begin(), names.end());
  path_index_ = std::move(paths);
  som_index_ = std::move(index);
  return *som_index_;
}

// Reads the fields once and keeps the records until a value change or re-layout resets them. If
// reading fails, the map is empty and is cached all the same.
const std::map<std::string, FieldInfo>& Runner::fields() {
  if (field_index_) return *field_index_;
  std::map<std::string, FieldInfo> records;
  if (auto read = quarn_forms::read::enumerate(*document_)) {
    for (const auto& field : read->fields) {
      FieldInfo info;
      info.values = field.values;
      // The on state comes from the first widget; without one it stays empty.
      if (!field.widgets.empty() && field.widgets.front().on_state) info.on = *field.widgets.front().on_state;
      // The flag bit counts for lists only; on other kinds it is ignored.
      info.multi = field.kind == quarn_forms::FieldKind::List && (field.flags & 0x200000u) != 0;
      info.kind = field.kind;
      records.insert_or_assign(field.name, std::move(info));
    }
  }
  field_index_ = std::move(records);
  return *field_index_;
}

}  // namespace quarn_engine::xfa
