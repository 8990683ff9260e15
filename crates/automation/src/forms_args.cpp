#include "forms_args.hpp"

#include <string_view>
#include <variant>

namespace quarn_automation::forms {

namespace {

std::string_view op_name(quarn_forms::af::SimpleOp op) {
  switch (op) {
    case quarn_forms::af::SimpleOp::Sum: return "sum";
    case quarn_forms::af::SimpleOp::Product: return "product";
    case quarn_forms::af::SimpleOp::Average: return "average";
    case quarn_forms::af::SimpleOp::Min: return "min";
    case quarn_forms::af::SimpleOp::Max: return "max";
  }
  return "sum";
}

}  // namespace

std::optional<nlohmann::json> calculate_json(const quarn_forms::af::Actions& actions) {
  using nlohmann::json;
  using quarn_forms::af::Calculate;
  if (const auto* simple = std::get_if<Calculate::Simple>(&actions.calculate.value))
    return json{{"fields", simple->fields}, {"op", op_name(simple->op)}};
  if (const auto* notation = std::get_if<Calculate::Notation>(&actions.calculate.value))
    return json{{"notation", notation->text}};
  if (actions.calculate_script) return json{{"script", *actions.calculate_script}};
  return std::nullopt;
}

}  // namespace quarn_automation::forms
