#pragma once
// The engine's XFA script runner and the lookups apply needs around it.
// Templates can't be read in this build (see quarn_xfa), so a runner built
// for a form knows no field and no event: apply still walks its steps, which
// then run nothing.

#include <chrono>
#include <cstdint>
#include <expected>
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
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::xfa {

// What the XFA data writer and the runner pass along between calls: the
// datasets stream this program last wrote, so later writes replace it.
struct DataState {
  std::optional<quarn_cos::object::ObjRef> written_datasets;
};

// What a runner reports into and what it leaves for apply.
struct Env {
  js::JsOutput* output = nullptr;
  std::size_t page_count = 0;
  DataState state;
  std::uint32_t time_scale = 1;
  bool abandoned = false;
  // Messages the runner could not store because 100 were already gathered.
  std::size_t dropped = 0;
};

// One event script of a field.
struct Script {
  std::string source;
  // The text shown when a validation fails, when the form gives one.
  std::optional<std::string> message;
};

struct Outcome {
  std::optional<std::string> result;
  std::optional<std::string> error;
  // A validation fails when its result is not true or it raised an error.
  bool invalid() const { return error.has_value() || result != "true"; }
};

class Runner {
 public:
  Runner(const quarn_cos::document::Document& document, std::shared_ptr<const quarn_xfa::model::Template> form,
         quarn_xfa::script::Data data, quarn_xfa::script::Overrides overrides, Env& env,
         std::chrono::milliseconds budget, std::chrono::steady_clock::time_point start);

  // Field name → SOM path.
  const std::map<std::string, std::string>& by_som() const { return by_som_; }
  // SOM path → the field's current value lines.
  const std::map<std::string, std::vector<std::string>>& fields() const { return fields_; }
  // The scripts of one event ("change", "exit" or "validate") of a path.
  std::vector<Script> events_of(std::string_view path, std::string_view event) const;
  // None when skipped (budget spent, too many scripts, or one abandoned);
  // else an error text or the outcome.
  std::optional<std::expected<Outcome, std::string>> run(const Script& script, std::string_view value);
  // Runs the calculations; an error text when they failed.
  std::optional<std::string> calculates();
  // Writes the runner's changes into the document.
  std::expected<void, std::string> finish(quarn_cos::document::Document& consumed);

 private:
  Env& env_;
  std::map<std::string, std::string> by_som_;
  std::map<std::string, std::vector<std::string>> fields_;
};

// The document's parsed template, or none.
std::shared_ptr<const quarn_xfa::model::Template> template_(const quarn_cos::document::Document& document);

// A field's SOM path and value, read from its first widget's "TQSom" and "V".
std::optional<std::pair<std::string, std::string>> som_and_value(const quarn_cos::document::Document& document,
                                                                 const quarn_forms::Field& field);

}  // namespace quarn_engine::xfa
