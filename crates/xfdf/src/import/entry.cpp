// The one way a form-data file enters a document: the reader is chosen from
// the content, never from the file's name.

#include "quarn_platform/utf8.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/fdf.hpp"
#include "quarn_xfdf/import.hpp"

namespace quarn_xfdf {

namespace {

// Byte-order marks and white space skipped, to look at the first character.
std::string_view rest_of(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string_view trimmed = common::trim_space(text);
  if (trimmed.empty()) return {};
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

}  // namespace

std::expected<Report, DataError> import(quarn_cos::document::Document& document, std::span<const std::uint8_t> bytes) {
  std::expected<Report, DataError> result = std::unexpected(DataError::not_form_data());
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (raw.starts_with("%FDF")) {
    result = fdf::import_fdf(document, bytes);
  } else {
    const std::string whole = quarn_platform::utf8::lossy(raw);
    const std::string_view rest = rest_of(whole);
    if (rest.starts_with('<')) {
      result = xfdf::import_xfdf_with(document, rest, {});
      // Well-formed XML of another root is plain XML data.
      if (!result && result.error().kind() == DataError::Kind::NotFormData) result = import_table(document, rest);
    } else {
      result = import_table(document, whole);
    }
  }
  if (result && result->values == 0 && result->comments == 0 && result->unset.empty())
    return std::unexpected(DataError::no_match());
  return result;
}

}  // namespace quarn_xfdf
