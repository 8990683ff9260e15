#pragma once
// Stand-ins for two pieces built elsewhere: the script runner as the data
// step drives it (run context, changes, re-layout, calculations, finish)
// and the conversion of an XFA form into a static one.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::xfa::next {

// What the caller lends a runner for one batch.
struct RunContext {
  js::JsOutput& output;
  std::uint64_t session_value = 0;
  std::optional<quarn_cos::object::ObjRef> datasets_ref;
  std::uint32_t time_scale = 1;
  bool stopped = false;
};

// What a batch changed.
struct Changes {
  std::uint64_t values = 0;
  std::uint64_t rows = 0;
  std::uint64_t objects = 0;
  std::string describe() const;
};

class Runner {
 public:
  Runner(quarn_cos::document::Document& document, std::shared_ptr<const quarn_xfa::model::Template> form,
         quarn_xfa::script::Data data, quarn_xfa::script::Overrides overrides, RunContext& context,
         std::uint64_t budget_ms, std::chrono::steady_clock::time_point started);
  std::optional<std::string> relayout();
  std::optional<std::string> calculates();
  std::expected<Changes, std::string> finish() &&;

 private:
  quarn_cos::document::Document& document_;
  std::shared_ptr<const quarn_xfa::model::Template> form_;
  RunContext& context_;
};

}  // namespace quarn_engine::xfa::next

namespace quarn_xfa::pdf::strip {

struct Stripped {
  std::optional<std::uint64_t> unbound;
  std::vector<std::string> packets;
  std::vector<std::string> kept;
  std::uint64_t buttons = 0;
  std::uint64_t images = 0;
  std::uint64_t keys_removed = 0;
  bool usage_rights_removed = false;
  std::vector<std::string> notes() const;
};

std::expected<Stripped, quarn_cos::CosError> strip(quarn_cos::document::Document& document);

}  // namespace quarn_xfa::pdf::strip
