#pragma once
// Small forms for the document and field object tests: fields made in code,
// one run of a script through the real run frame.

#include <string>
#include <utility>
#include <vector>

#include "quarn_js/model.hpp"
#include "quarn_js/run.hpp"

namespace quarn_js::testing {

inline model::FieldState field(std::string name, std::uint8_t kind = 0,
                               std::vector<std::string> values = {}) {
  model::FieldState f;
  f.name = std::move(name);
  f.kind = kind;
  f.values = std::move(values);
  return f;
}

// A field with options: (export value, display text) pairs.
inline model::FieldState with_items(model::FieldState f,
                                    std::vector<std::pair<std::string, std::string>> items) {
  f.items = std::move(items);
  return f;
}

// A box field whose widgets have the given on-states.
inline model::FieldState box(std::string name, std::uint8_t kind, const std::vector<std::string>& states,
                             std::vector<std::string> values = {}) {
  model::FieldState f = field(std::move(name), kind, std::move(values));
  for (const std::string& s : states) f.items.emplace_back(s, s);
  return f;
}

inline model::Outcome run_doc(std::string_view source, const std::vector<model::FieldState>& fields,
                              const model::DocInfo& doc = {}) {
  return run::run(source, model::Event::doc("Exec"), doc, fields, {}, 1'000'000, 256);
}

inline model::Outcome run_field(std::string_view source, const std::vector<model::FieldState>& fields,
                                std::string target, std::string value = {}) {
  return run::run(source, model::Event::field("Calculate", std::move(target), std::move(value)), {}, fields,
                  {}, 1'000'000, 256);
}

}  // namespace quarn_js::testing
