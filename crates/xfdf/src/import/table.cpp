// Field values from plain data files: XML with one element per field, CSV
// and tab-separated text with a header row and a value row.

#include <string>
#include <vector>

#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xfdf/import.hpp"
#include "quarn_xfdf/xml.hpp"

namespace quarn_xfdf {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view without_boms(std::string_view text) {
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  return text;
}

// Character data at any depth, in document order.
void all_text(const xml::Element& element, std::string& out) {
  for (const xml::Node& node : element.children) {
    if (const auto* text = std::get_if<xml::Text>(&node)) {
      out += text->text;
    } else if (const auto* child = std::get_if<std::unique_ptr<xml::Element>>(&node)) {
      all_text(**child, out);
    }
  }
}

std::expected<std::vector<ValuePair>, DataError> xml_pairs(std::string_view text) {
  if (auto depth = common::check_form_xml_depth(text); !depth) return std::unexpected(depth.error());
  auto root = xml::parse(text, common::kMaxXmlNodes);
  if (!root) return std::unexpected(DataError::unreadable(root.error()));
  std::vector<ValuePair> pairs;
  for (const xml::Element* element : (*root)->elements()) {
    // The tree keeps attributes by local name, so `xfdf:original` and a
    // plain `original` are both found here.
    const std::string* original = element->attribute("original");
    std::string value;
    all_text(*element, value);
    pairs.push_back({original ? *original : element->name, {std::move(value)}});
  }
  return pairs;
}

// Whether the text is tab-separated: the first tab or line end outside
// quotation marks decides.
bool tab_separated(std::string_view text) {
  bool quoted = false, field_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      }
      continue;
    }
    if (c == '\t') return true;
    if (c == '\n' || c == '\r') return false;
    if (c == '"' && field_start) {
      quoted = true;
      field_start = false;
      continue;
    }
    field_start = c == ',';
  }
  if (!quoted) return false;
  // Quoting never closed: the first line decides.
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.size() < text.size() && first.ends_with('\r')) first.remove_suffix(1);
  return first.find('\t') != std::string_view::npos;
}

struct Record {
  std::vector<std::string> fields{std::string()};
  bool quoting = false;  // quoting opened or closed somewhere in the record

  bool blank() const { return fields.size() == 1 && fields.front().empty() && !quoting; }
};

// The first two records that are not blank; the rest is not read.
std::vector<Record> header_and_values(std::string_view text) {
  std::vector<Record> out;
  Record record;
  bool quoted = false;
  auto finish = [&] {
    if (!record.blank()) out.push_back(std::move(record));
    record = Record();
  };
  for (std::size_t i = 0; i < text.size() && out.size() < 2; ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          record.fields.back() += '"';
          ++i;
        } else {
          quoted = false;
          record.quoting = true;
        }
      } else {
        record.fields.back() += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      record.quoting = true;
    } else if (c == ',') {
      record.fields.emplace_back();
    } else if (c == '\n') {
      finish();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      finish();
      ++i;
    } else {
      record.fields.back() += c;
    }
  }
  if (out.size() < 2) finish();
  if (out.size() > 2) out.resize(2);
  return out;
}

// Undoes the formula guard of the export: one apostrophe goes when what
// follows the apostrophes would run as a formula.
std::string unguarded(std::string text) {
  if (!text.starts_with('\'')) return text;
  const std::size_t first = text.find_first_not_of('\'');
  const std::string_view rest = first == std::string::npos ? std::string_view() : std::string_view(text).substr(first);
  if (runs_as_formula(rest)) text.erase(0, 1);
  return text;
}

std::expected<std::vector<ValuePair>, DataError> csv_pairs(std::string_view text) {
  auto records = header_and_values(text);
  if (records.size() < 2) return std::unexpected(DataError::not_form_data());
  const auto& names = records[0].fields;
  const auto& values = records[1].fields;
  // One unquoted column whose value holds a comma is one value.
  if (names.size() == 1 && values.size() > 1) return tab_delimited(text);
  std::vector<ValuePair> pairs;
  for (std::size_t i = 0; i < std::min(names.size(), values.size()); ++i)
    pairs.push_back({unguarded(names[i]), {unguarded(values[i])}});
  return pairs;
}

// The line from `start` to the next line feed, without one carriage return
// before it.
std::string_view line_at(std::string_view text, std::size_t start) {
  std::string_view line = text.substr(start, text.find('\n', start) - start);
  if (start + line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

}  // namespace

std::expected<std::vector<ValuePair>, DataError> tab_delimited(std::string_view text) {
  const std::size_t feed = text.find('\n');
  if (feed == std::string_view::npos || feed + 1 == text.size()) return std::unexpected(DataError::not_form_data());
  const auto names = split_tabs(line_at(text, 0));
  const auto values = split_tabs(line_at(text, feed + 1));
  std::vector<ValuePair> pairs;
  for (std::size_t i = 0; i < std::min(names.size(), values.size()); ++i)
    pairs.push_back({std::string(names[i]), {std::string(values[i])}});
  return pairs;
}

std::expected<Report, DataError> import_table(quarn_cos::document::Document& document, std::string_view text) {
  text = without_boms(text);
  const std::string_view rest = common::trim_space(text);
  std::expected<std::vector<ValuePair>, DataError> pairs = std::unexpected(DataError::not_form_data());
  if (rest.starts_with('<')) {
    pairs = xml_pairs(text);
  } else if (tab_separated(text)) {
    pairs = tab_delimited(text);
  } else {
    pairs = csv_pairs(text);
  }
  if (!pairs) return std::unexpected(pairs.error());
  Report report;
  xfdf::apply_values(document, *pairs, report);
  return report;
}

}  // namespace quarn_xfdf
