#pragma once
// The engine's XFA script runner: one batch of a form's event scripts, run
// through the XFA script session within counted and timed budgets, with what
// they change collected here and written into the document in flushes (data
// operations into the datasets packet, values into the AcroForm fields the
// layout made, presence and access into the form's override record). Around
// it: user events on one field, the lookups a batch builds on first use, the
// marking of script buttons and typed dates.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_js/xfa/model.hpp"
#include "quarn_js/xfa_session.hpp"
#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::xfa {

// What the XFA data writers pass along between calls: the datasets stream
// this program last wrote, so later writes replace it.
struct DataState {
  std::optional<quarn_cos::object::ObjRef> written_datasets;
};

// Budgets of one batch (times are multiplied by the document's time scale).
inline constexpr std::uint64_t kMaxScripts = 2000;
inline constexpr std::uint64_t kBatchMs = 3000;
inline constexpr std::uint64_t kUserEventMs = 5000;
inline constexpr std::uint64_t kMaxRelayouts = 50;
inline constexpr std::size_t kMaxConsole = 1000;
inline constexpr std::size_t kMaxMessages = 100;
inline constexpr std::size_t kMaxAlerts = 100;
inline constexpr std::uint64_t kStartLimitS = 10;
// Nodes more than this many levels below the root are never searched for a
// repeated instance's container.
inline constexpr std::size_t kMaxContainerDepth = 64;

// Said when a batch came back stopped because a script ran too long.
inline constexpr std::string_view kScriptsOff =
    "A script of this form ran too long and was abandoned; the form's scripts are off for this document "
    "(reopen it "
    "to run them again)";

// What the caller lends a runner for one batch. The runner's "messages" are
// the output's `errors` list, its alerts the output's `messages`.
struct RunContext {
  js::JsOutput& output;
  // Handed unchanged to the script session the batch starts.
  quarn_js::xfa::model::HostInfo session_value;
  std::optional<quarn_cos::object::ObjRef> datasets_ref;
  std::uint32_t time_scale = 1;
  // Set when a script of the batch was abandoned.
  bool stopped = false;
};

// What a batch changed.
struct Changes {
  std::uint64_t values = 0;
  std::uint64_t rows = 0;
  std::uint64_t objects = 0;
  // "1 field value, 2 added or removed rows"; empty when nothing changed.
  std::string describe() const;
  bool operator==(const Changes&) const = default;
};

// One AcroForm field as the runner keeps it.
struct FieldInfo {
  std::vector<std::string> values;
  std::string on = "1";  // the first widget's on state
  bool multi = false;    // a list box that takes several choices
  quarn_forms::FieldKind kind = quarn_forms::FieldKind::Text;
  bool operator==(const FieldInfo&) const = default;
};

// A repeated instance's data path split at its last step.
struct InstanceSplit {
  quarn_xfa::data::DataPath parent;
  std::string container;  // the SOM before the instance's own step
  quarn_xfa::data::DataStep last;
  bool operator==(const InstanceSplit&) const = default;
};

// Data paths in step order, each step by name and then index.
struct PathLess {
  bool operator()(const quarn_xfa::data::DataPath& a, const quarn_xfa::data::DataPath& b) const;
};

using quarn_js::xfa::model::XfaOutcome;
using quarn_xfa::script::ScriptEvent;

class Runner {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Runs one script job; by default the batch's script session does.
  using Executor = std::function<XfaOutcome(quarn_js::xfa_session::Script)>;

  // Reads the form's data and stored overrides from `document`; the budget
  // starts now.
  Runner(quarn_cos::document::Document& document, std::shared_ptr<const quarn_xfa::model::Template> form,
         RunContext& context, std::chrono::milliseconds budget);
  Runner(Runner&&) = default;
  ~Runner();

  // A script's outcome, none when a budget refused it, or a failure text
  // (an effect that could not be applied, or a failed re-layout).
  std::expected<std::optional<XfaOutcome>, std::string> run(const ScriptEvent& event, std::string_view value);
  // Every calculate script once; their results become field values.
  std::expected<void, std::string> calculates();
  // The owed re-layout, the last flush and the batch's summary messages.
  std::expected<Changes, std::string> finish() &&;
  std::expected<void, std::string> flush();
  std::expected<void, std::string> relayout();
  // Makes sure the live form is present.
  void live();
  void data_op(quarn_xfa::data::DataOp op);
  void alert(quarn_js::model::Message message);
  // A message of the batch: kept while the output holds fewer than its cap,
  // else counted as dropped.
  void message(std::string text);
  void console(const std::vector<std::string>& lines);
  // One value reaches the fields bound to its data node, the data and the
  // live form.
  void set_value(std::string_view som, std::string_view value);
  // Resets the fields the expressions name (every field when none) and
  // brings the data in line.
  std::expected<void, std::string> reset(const std::vector<std::string>& names);

  std::vector<ScriptEvent> events_of(std::string_view som, std::string_view activity);
  // SOM expression → full name of the AcroForm field made for it.
  const std::map<std::string, std::string>& by_som();
  // Full field name → its record.
  const std::map<std::string, FieldInfo>& fields();

  // A new budget from now (a user event's calculations get their own).
  void restart(std::chrono::milliseconds budget);

  // Seams for tests: a clock for the time budget, a stand-in for the session.
  void set_clock(Clock clock);
  void set_executor(Executor executor);

  // What the batch holds so far.
  const Changes& changes() const { return changes_; }
  const std::optional<quarn_xfa::data::DataNode>& data() const { return data_; }
  const std::vector<quarn_xfa::data::DataOp>& data_ops() const { return data_ops_; }
  const quarn_xfa::script::Overrides& overrides() const { return overrides_; }
  const std::map<std::string, std::vector<std::string>>& pending_values() const { return pending_values_; }
  const std::optional<quarn_xfa::script::LiveForm>& live_form() const { return live_; }
  std::uint64_t scripts_run() const { return scripts_run_; }
  std::uint64_t skipped() const { return skipped_; }
  std::uint64_t relayouts() const { return relayouts_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::expected<void, std::string> apply_effects(const ScriptEvent& event,
                                                 const std::vector<quarn_js::xfa::model::XfaEffect>& effects);
  void host_request(const ScriptEvent& event, const quarn_js::xfa::model::XfaEffect& effect);
  std::chrono::steady_clock::time_point now() const;

  quarn_cos::document::Document* document_;
  std::shared_ptr<const quarn_xfa::model::Template> template_;
  RunContext* context_;
  std::optional<quarn_xfa::script::LiveForm> live_;
  std::optional<quarn_js::xfa_session::native::XfaSession> session_;
  std::vector<quarn_xfa::data::DataOp> data_ops_;
  std::optional<quarn_xfa::data::DataNode> data_;
  std::uint64_t budget_ms_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::uint64_t scripts_run_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t relayouts_ = 0;
  std::uint64_t dropped_ = 0;
  quarn_xfa::script::Overrides overrides_;
  std::map<std::string, std::vector<std::string>> pending_values_;
  std::optional<std::map<std::string, std::string>> som_index_;
  std::optional<std::map<quarn_xfa::data::DataPath, std::vector<std::string>, PathLess>> path_index_;
  std::optional<std::map<std::string, FieldInfo>> field_index_;
  Changes changes_;
  bool relayout_pending_ = false;
  bool cap_warned_ = false;
  bool overrides_dirty_ = false;
  Clock clock_;
  Executor executor_;
};

// The scripts of one user event on one field, then the calculations, as a
// batch of their own.
std::expected<void, std::string> on_event(quarn_cos::document::Document& document,
                                          std::shared_ptr<const quarn_xfa::model::Template> form,
                                          std::string_view som, std::string_view activity,
                                          RunContext& context);

// The form node as the script session takes it.
quarn_js::xfa::model::XfaNode to_js(const quarn_xfa::script::FormNode& node);

// The document's template when the form carries scripts; none otherwise,
// also when it can't be read.
std::shared_ptr<const quarn_xfa::model::Template> template_(const quarn_cos::document::Document& document);

// Gives the push buttons whose clicks run XFA click scripts a script action.
void mark_script_buttons(const quarn_cos::document::Document& document,
                         std::vector<quarn_forms::Field>& fields);

// The field's SOM expression when its stored text no longer matches its value.
std::optional<std::string> relayout_changed_text(const quarn_cos::document::Document& document,
                                                 const quarn_forms::Field& field);

// The container (not a field) whose SOM expression is `som`, searched depth
// first from `node`; `parent_depth` is 0 for the root.
const quarn_xfa::script::FormNode* find_container(const quarn_xfa::script::FormNode& node,
                                                  std::string_view som, std::size_t parent_depth);

// The SOM expression without its instance indexes.
std::string plain_som(std::string_view som);

// None when the SOM expression is bound to no data.
std::optional<InstanceSplit> split_instance(const quarn_xfa::model::Template& form, std::string_view som);

// A typed date in one of the field's other edit patterns, written in its
// primary pattern; none when there is nothing to convert.
std::optional<std::string> typed_date(const quarn_cos::document::Document& document,
                                      const quarn_xfa::model::Template* form, std::string_view field_name,
                                      const quarn_forms::FieldValue& value);

}  // namespace quarn_engine::xfa
