#pragma once
// Small form documents for tests: fields merged with their widgets on one
// page, listed in the form dictionary.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_testkit {

// The text as a PDF hex string ("<48692>"), so that any bytes survive.
std::string hex_string(std::string_view text);

class FormBuilder {
 public:
  // A text field; a non-empty script becomes its calculate action.
  std::uint32_t field(const std::string& name, const std::string& calculate = {}, const std::string& extra = {});
  // A text field holding `value`.
  std::uint32_t text(const std::string& name, const std::string& value);
  // A check box whose on-state is `on`; `value` is the /V name ("" for none).
  std::uint32_t check(const std::string& name, const std::string& on, const std::string& value,
                      const std::string& extra = {});
  // Any widget annotation that is also a field; `entries` holds /T, /FT and
  // whatever else the test needs.
  std::uint32_t raw(const std::string& entries);
  static std::string ref(std::uint32_t num) { return std::to_string(num) + " 0 R"; }

  // The file: one page carrying the fields and `annots`, and a form
  // dictionary (with `form_entries`) when there are fields or entries.
  Bytes bytes(const std::string& form_entries = {});
  quarn_cos::document::Document open(const std::string& form_entries = {});

  PdfBuilder pdf;
  std::vector<std::uint32_t> fields;
  // Further page annotations, by number.
  std::vector<std::uint32_t> annots;
};

}  // namespace quarn_testkit
