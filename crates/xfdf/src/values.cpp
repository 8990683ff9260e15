// The values held by one data file, and the table of many.

#include "fields.hpp"
#include "plain.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xfdf/fdf.hpp"
#include "quarn_xfdf/xml.hpp"

#include <unordered_map>

namespace quarn_xfdf {

namespace {

// Streams in a data file are read up to this size.
constexpr std::uint64_t kStreamLimit = 1ull << 30;

std::expected<quarn_cos::document::Document, DataError> open(std::span<const std::uint8_t> bytes) {
  auto buffer = std::make_shared<const quarn_cos::Buffer>(bytes.begin(), bytes.end());
  auto document = quarn_cos::document::Document::open_as(std::move(buffer), kStreamLimit);
  if (!document) return std::unexpected(DataError::unreadable(document.error().message()));
  return std::move(*document);
}

std::string utf8_replacing(std::span<const std::uint8_t> bytes) {
  return quarn_platform::utf8::lossy(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<ValuePair>, DataError> fdf_values(std::span<const std::uint8_t> bytes) {
  auto document = open(bytes);
  if (!document) return std::unexpected(document.error());
  auto body = fdf::fdf_body(*document);
  if (!body) return std::unexpected(body.error());
  std::vector<ValuePair> pairs;
  const quarn_cos::object::Object* fields = body->get("Fields");
  if (fields == nullptr) return pairs;
  const auto list = document->resolve(*fields);
  const auto* array = list->as_array();
  if (array == nullptr) return pairs;
  std::vector<quarn_cos::object::ObjRef> visiting;
  fdf::Budget budget;
  if (auto walked = fdf::walk_fdf(*document, *array, "", pairs, 0, visiting, budget); !walked) {
    return std::unexpected(walked.error());
  }
  return pairs;
}

std::expected<std::vector<ValuePair>, DataError> xfdf_values(std::span<const std::uint8_t> bytes) {
  const std::string decoded = utf8_replacing(bytes);
  std::string_view text = decoded;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  {
    const std::string_view trimmed = common::trim_space(text);
    text = trimmed.empty() ? std::string_view() : text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
  }
  if (auto depth = common::check_form_xml_depth(text); !depth) return std::unexpected(depth.error());
  auto root = xml::parse(text, common::kMaxXmlNodes);
  if (!root || (*root)->name != "xfdf") return std::unexpected(DataError::not_form_data());
  std::vector<ValuePair> pairs;
  const xml::Element* fields = (*root)->first_child("fields");
  if (fields == nullptr) return pairs;
  if (auto walked = common::walk_xfdf(*fields, "", pairs, 0); !walked) return std::unexpected(walked.error());
  return pairs;
}

// Cells of the merged table: no apostrophe look-through, so a cell already
// guarded by hand is not guarded twice.
std::string table_cell(std::string_view text) {
  std::string cell = runs_as_formula(text) ? "'" + std::string(text) : std::string(text);
  return quote_cell(std::move(cell));
}

}  // namespace

std::expected<std::vector<ValuePair>, DataError> data_values(std::span<const std::uint8_t> bytes) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (head.starts_with("%FDF")) return fdf_values(bytes);
  const bool pdf = head.starts_with("%PDF") ||
                   (head.size() > 4 && head.substr(0, 1024 + 4).find("%PDF-") != std::string_view::npos);
  if (pdf) {
    auto document = open(bytes);
    if (!document) return std::unexpected(document.error());
    auto fields = read_fields(*document);
    if (!fields) return std::unexpected(fields.error());
    return field_pairs(*document, *fields);
  }
  return xfdf_values(bytes);
}

std::string merge_csv(const std::vector<std::vector<ValuePair>>& files) {
  std::vector<std::string_view> columns;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const auto& file : files) {
    for (const auto& [name, values] : file) {
      if (index.emplace(name, columns.size()).second) columns.push_back(name);
    }
  }
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ',';
    out += table_cell(columns[i]);
  }
  out += '\n';
  for (const auto& file : files) {
    std::vector<const std::vector<std::string>*> cells(columns.size(), nullptr);
    for (const auto& [name, values] : file) {
      auto& slot = cells[index.at(name)];
      if (slot == nullptr) slot = &values;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out += ',';
      if (cells[i] == nullptr) continue;
      std::string joined;
      for (std::size_t k = 0; k < cells[i]->size(); ++k) {
        if (k > 0) joined += ", ";
        joined += (*cells[i])[k];
      }
      out += table_cell(joined);
    }
    out += '\n';
  }
  return out;
}

}  // namespace quarn_xfdf
