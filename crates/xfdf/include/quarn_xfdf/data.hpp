#pragma once
// Plain data files of form values (XML, CSV, tab-separated text), the values
// held by a data file, and the merged table of many files.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/error.hpp"
#include "quarn_xfdf/format.hpp"

namespace quarn_xfdf {

// Whether a spreadsheet would take the text for a formula: after leading
// white space it starts with "=" or "@", or with "+" or "-" not followed by
// a plain finite number up to the end.
bool runs_as_formula(std::string_view text);

// The values as exported: a check box's or radio button's state name becomes
// the export value of the option at the first widget whose on-state it is,
// when the field has one option per widget.
std::vector<std::string> export_values(const quarn_cos::document::Document& document,
                                       const quarn_forms::Field& field);

// XML (also for Xdp), CSV, or tab-separated text (every other format) of the
// document's field values; push buttons and signatures are left out.
std::string export_data(const quarn_cos::document::Document& document, Format format);

// The value pairs a data file holds: FDF, a filled PDF form, or XFDF.
std::expected<std::vector<ValuePair>, DataError> data_values(std::span<const std::uint8_t> bytes);

// The CSV table of many files built one file at a time: each file's values
// become its line of cells as soon as it is added, so a merge of many files
// holds the table's text and the one file being read, never every file's
// values. Columns come in the order their names are first met; a file that
// names a field twice gives the first value.
class MergedTable {
 public:
  void add(const std::vector<ValuePair>& values);

  std::size_t rows() const { return rows_.size(); }
  std::size_t columns() const { return names_.size(); }

  // The header of every field name met, then one line per file added in
  // order. The lines are released as they are copied in.
  std::string csv() &&;

 private:
  struct Row {
    std::string cells;      // the cells of the first `known` columns, comma separated
    std::size_t known = 0;  // columns named when the file was added
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<Row> rows_;
};

// One CSV table: a header of every field name met, then one line per file.
std::string merge_csv(const std::vector<std::vector<ValuePair>>& files);

}  // namespace quarn_xfdf
