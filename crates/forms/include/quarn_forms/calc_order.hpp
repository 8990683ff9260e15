#pragma once
// The form's calculation order (/CO): in which order calculated fields run,
// what is wrong with the stored order and how a new order is stored.

#include <cstddef>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::calc_order {

struct RunEntry {
  // Index into the field list passed in.
  std::size_t position = 0;
  // From /CO, rather than appended because /CO does not list the field.
  bool listed = false;
  bool operator==(const RunEntry&) const = default;
};

struct RunOrder {
  std::vector<RunEntry> entries;
  // One description per /CO element that does not run, in /CO order.
  std::vector<std::string> stray;
};

struct CalculationIssue {
  // The calculation reads a name no field has.
  struct MissingField {
    std::string name;
    bool operator==(const MissingField&) const = default;
  };
  // A calculated field read here runs later, outside this field's loop.
  struct RunsTooEarly {
    std::string name;
    bool operator==(const RunsTooEarly&) const = default;
  };
  // The calculated fields read here that are in this field's own loop.
  struct Cycle {
    std::vector<std::string> names;
    bool operator==(const Cycle&) const = default;
  };
  struct NotInOrder {
    bool operator==(const NotInOrder&) const = default;
  };
  // The script builds field names at run time, so its reads are incomplete.
  struct BuiltNames {
    bool operator==(const BuiltNames&) const = default;
  };
  std::variant<MissingField, RunsTooEarly, Cycle, NotInOrder, BuiltNames> value;
  bool operator==(const CalculationIssue&) const = default;
};

struct CalculatedField {
  std::string name;
  std::vector<std::string> reads;
  std::vector<CalculationIssue> issues;
  quarn_cos::object::ObjRef object;
  bool listed = false;
  bool operator==(const CalculatedField&) const = default;
};

struct CalculationOrder {
  // In run order.
  std::vector<CalculatedField> fields;
  std::vector<std::string> stray;
  // A permutation of 0..fields.size()-1: the order the fields should run in.
  std::vector<std::size_t> suggested;

  std::vector<std::string> fixed() const;
  bool fixable() const;
  bool operator==(const CalculationOrder&) const = default;
};

// A field is calculated when it has a recognised calculation or a custom
// calculate script.
bool is_calculated(const Field& field);

// The elements of /CO as stored (references stay references).
std::vector<quarn_cos::object::Object> co_entries(const quarn_cos::document::Document& document);

RunOrder run_order(const quarn_cos::document::Document& document, const std::vector<Field>& fields);

// The diagnosis of the present order; never fails.
CalculationOrder calculation_order(const quarn_cos::document::Document& document,
                                   const std::vector<Field>& fields);

// Stores the named calculated fields first, in the given order, then every
// other calculated field in its present order.
std::expected<void, FormError> set_calculation_order(quarn_cos::document::Document& document,
                                                     const std::vector<std::string>& names);

// Writes /CO (removed when the list is empty), creating the form if needed.
std::expected<void, FormError> write_co(quarn_cos::document::Document& document,
                                        const std::vector<quarn_cos::object::Object>& entries);

// Adds the field to the end of /CO, or removes every reference to it.
std::expected<void, FormError> keep_listed(quarn_cos::document::Document& document,
                                           quarn_cos::object::ObjRef field, bool listed);

}  // namespace quarn_forms::calc_order
