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

// The document gets its own shared copy of the bytes, so it does not depend on the caller's span
// staying alive.
std::expected<quarn_cos::document::Document, DataError> open(std::span<const std::uint8_t> bytes) {
  auto buffer = std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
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
  // A file with no field list, or with something other than an array there, holds no values; that
  // is an empty result and not an error.
  if (fields == nullptr) return pairs;
  // `array` points into the object held by `list`, so `list` has to live until the walk is over.
  const auto list = document->resolve(*fields);
  const auto* array = list->as_array();
  if (array == nullptr) return pairs;
  // One visiting list and one budget serve the whole walk, so they must be created here, outside
  // the recursion.
  std::vector<quarn_cos::object::ObjRef> visiting;
  fdf::Budget budget;
  if (auto walked = fdf::walk_fdf(*document, *array, "", pairs, 0, visiting, budget); !walked) {
    return std::unexpected(walked.error());
  }
  return pairs;
}

std::expected<std::vector<ValuePair>, DataError> xfdf_values(std::span<const std::uint8_t> bytes) {
  // Read in place when the file is already good UTF-8, as it nearly always
  // is: a copy would double what the largest file costs.
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // `text` may view this string, so it is declared at function level. It stays empty for valid
  // input, and that emptiness is what selects the raw bytes below.
  std::string decoded;
  if (!quarn_platform::utf8::valid(raw)) decoded = utf8_replacing(bytes);
  std::string_view text = decoded.empty() ? raw : std::string_view(decoded);
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  {
    // Only the front is cut, because an XML declaration must stand at the very start. Blank text
    // becomes an empty view and skips the pointer arithmetic.
    const std::string_view trimmed = common::trim_space(text);
    text = trimmed.empty() ? std::string_view() : text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
  }
  if (auto depth = common::check_form_xml_depth(text); !depth) return std::unexpected(depth.error());
  auto root = xml::parse(text, common::kMaxXmlNodes);
  // A failed parse and a wrong root give the same error, because this reader gets whatever was
  // recognised as neither FDF nor PDF.
  if (!root || (*root)->name != "xfdf") return std::unexpected(DataError::not_form_data());
  std::vector<ValuePair> pairs;
  const xml::Element* fields = (*root)->first_child("fields");
  if (fields == nullptr) return pairs;
  if (auto walked = common::walk_xfdf(*fields, "", pairs, 0); !walked) return std::unexpected(walked.error());
  return pairs;
}

// A cell of the merged table appended to `out`: no apostrophe look-through,
// so a cell already guarded by hand is not guarded twice.
void append_table_cell(std::string& out, std::string_view text) {
  // The test sees the text as it stands, so '=1 gets no second apostrophe, while =1 becomes '=1.
  const bool guard = runs_as_formula(text);
  const bool quoted = text.find_first_of("\t\n\r\",") != std::string_view::npos;
  if (quoted) out += '"';
  // The apostrophe follows the opening quotation mark so that it is part of the cell's content:
  // =1,2 is written as "'=1,2".
  if (guard) out += '\'';
  if (quoted) {
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  } else {
    out += text;
  }
}

// Commas that separate `columns` cells.
std::size_t separators(std::size_t columns) { return columns == 0 ? 0 : columns - 1; }

}  // namespace

// The kind is decided by the leading bytes, never by a file name. FDF must start the file. The PDF
// mark may also begin later, up to offset 1023: the window is 1028 bytes and the mark takes five.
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

// Adds one line to the table. Columns stand in the order their names were first met, and a new
// name widens the table from this row on. With files {a, b} and then {b, c}, the second row starts
// with an empty cell for a.
void MergedTable::add(const std::vector<ValuePair>& values) {
  // Which pair gives each column's cell, the first that names it.
  std::vector<const std::vector<std::string>*> cells(names_.size(), nullptr);
  for (const auto& [name, texts] : values) {
    // `names_.size()` is read before the name is pushed, so it is the new column's position.
    // `index_`, `names_` and `cells` must grow together.
    auto [it, added] = index_.try_emplace(name, names_.size());
    if (added) {
      names_.push_back(name);
      cells.push_back(nullptr);
    }
    auto& slot = cells[it->second];
    // The slot points into `values`, which outlives this call's use of it. A repeated name keeps
    // its first values.
    if (slot == nullptr) slot = &texts;
  }
  Row row;
  // Taken after new names were added: this is the row's width, from which `csv` works out the
  // missing commas.
  row.known = names_.size();
  std::string joined;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row.cells += ',';
    // The comma is already written, so a column this file lacks becomes an empty cell.
    if (cells[i] == nullptr) continue;
    const auto& texts = *cells[i];
    if (texts.size() == 1) {
      append_table_cell(row.cells, texts.front());
      continue;
    }
    joined.clear();
    for (std::size_t k = 0; k < texts.size(); ++k) {
      if (k > 0) joined += ", ";
      joined += texts[k];
    }
    append_table_cell(row.cells, joined);
  }
  // Rows are kept until the table is written, so spare capacity is given back for each one.
  row.cells.shrink_to_fit();
  rows_.push_back(std::move(row));
}

// Consumes the table: the rows are emptied as they are written, hence the call on an rvalue.
std::string MergedTable::csv() && {
  std::string header;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (i > 0) header += ',';
    append_table_cell(header, names_[i]);
  }
  // Columns met after a file was added are empty cells at the end of its
  // line: only their commas are missing.
  const std::size_t all = separators(names_.size());
  std::size_t size = header.size() + 1;
  // Mirrors what the loop below appends, so one allocation is enough. `known` never exceeds the
  // final column count, so the subtraction cannot wrap: a row of 2 columns in a table of 4 gets 3
  // - 1 = 2 more commas.
  for (const auto& row : rows_) size += row.cells.size() + (all - separators(row.known)) + 1;
  std::string out;
  out.reserve(size);
  out += header;
  out += '\n';
  for (auto& row : rows_) {
    out += row.cells;
    out.append(all - separators(row.known), ',');
    out += '\n';
    // Swapping with an empty string frees the row's memory at once, where `clear()` might keep it;
    // the rows and the output are then not both held in full.
    std::string().swap(row.cells);
  }
  rows_.clear();
  return out;
}

// Gives one line per file, in the given order, below the header.
std::string merge_csv(const std::vector<std::vector<ValuePair>>& files) {
  MergedTable table;
  for (const auto& file : files) table.add(file);
  return std::move(table).csv();
}

}  // namespace quarn_xfdf
