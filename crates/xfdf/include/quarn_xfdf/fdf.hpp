#pragma once
// FDF: form values and comments in PDF syntax. The writer builds the whole
// file in memory under fixed caps; the readers here find the FDF dictionary
// and walk its field tree under a budget.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/error.hpp"
#include "quarn_xfdf/import.hpp"

namespace quarn_xfdf::fdf {

// Caps of one export.
inline constexpr std::uint64_t kExportValues = 100'000;
inline constexpr std::uint64_t kExportData = 64ull << 20;
inline constexpr std::size_t kExportObjects = 100'000;
inline constexpr std::size_t kExportComments = 100'000;
inline constexpr std::uint32_t kExportNesting = 64;
inline constexpr std::size_t kTypeReferences = 64;
inline constexpr std::size_t kMaxNameBytes = 8'388'608;

// The file's bytes, or the cap that was passed; nothing partial is returned.
std::expected<std::vector<std::uint8_t>, DataError> export_fdf(const quarn_cos::document::Document& document,
                                                               bool include_comments, bool include_fields,
                                                               std::string_view file_name);

// A text as a serialized PDF text string (literal form).
std::vector<std::uint8_t> pdf_string(std::string_view text);

// The copy state of one export: objects after object 1 (position k is
// object k + 2), references waiting to be copied, and the budgets.
class FdfCopy {
 public:
  explicit FdfCopy(const quarn_cos::document::Document& source) : source(&source) {}

  std::expected<quarn_cos::object::Object, DataError> copy(const quarn_cos::object::Object& value, std::uint32_t level);
  std::expected<quarn_cos::object::Dict, DataError> dict(const quarn_cos::object::Dict& dict, std::uint32_t level);
  std::expected<void, DataError> dict_entry(quarn_cos::object::Dict& target, std::string_view key,
                                            const quarn_cos::object::Object& value, std::uint32_t level);

  // Takes `amount` from a budget, failing with the cap's name when less is left.
  std::expected<void, DataError> charge_values(std::uint64_t amount);
  std::expected<void, DataError> charge_data(std::uint64_t amount);
  // A new object number for `ref`, copied later from the pending list.
  std::expected<std::uint32_t, DataError> reserve(quarn_cos::object::ObjRef ref);
  // Copies every pending object, including those reserved on the way.
  std::expected<void, DataError> drain();

  std::vector<quarn_cos::object::Object> objects;
  std::vector<std::pair<quarn_cos::object::ObjRef, std::size_t>> pending;
  const quarn_cos::document::Document* source;
  std::unordered_map<quarn_cos::object::ObjRef, std::uint32_t> numbers;
  std::uint64_t values_left = kExportValues;
  std::uint64_t data_left = kExportData;

 private:
  std::expected<bool, DataError> is_page(const quarn_cos::object::Dict& dict) const;
};

// Allowance of one FDF read: running out means a hostile expansion.
struct Budget {
  std::uint64_t values = 1'000'000;
  std::uint64_t data = 64ull << 20;
};

// The FDF dictionary (a copy) of an opened FDF file.
std::expected<quarn_cos::object::Dict, DataError> fdf_body(const quarn_cos::document::Document& fdf);

// Appends the value pairs of a field list (a `Fields` or `Kids` array);
// fields 33 or more levels down are left out.
std::expected<void, DataError> walk_fdf(const quarn_cos::document::Document& fdf,
                                        const quarn_cos::object::Array& fields, const std::string& prefix,
                                        std::vector<ValuePair>& pairs, std::uint32_t level,
                                        std::vector<quarn_cos::object::ObjRef>& visiting, Budget& budget);

// A copy of a value of the FDF file that refers to nothing in it: references
// are followed (each once along a path), streams become null, and values
// more than 16 levels down become null.
std::expected<quarn_cos::object::Object, DataError> deep(const quarn_cos::document::Document& fdf,
                                                         const quarn_cos::object::Object& value, std::uint32_t level,
                                                         std::vector<quarn_cos::object::ObjRef>& visiting,
                                                         Budget& budget);

// Imports the file's comments (onto the pages their /Page names, replies
// linked) and then its field values.
std::expected<quarn_xfdf::Report, DataError> import_fdf(quarn_cos::document::Document& document,
                                                        std::span<const std::uint8_t> bytes);

}  // namespace quarn_xfdf::fdf
