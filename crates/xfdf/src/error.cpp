/*
 * Words the errors shown for form-data imports and exports, and maps file extensions to formats.
 */
#include "quarn_xfdf/error.hpp"
#include "quarn_xfdf/format.hpp"
#include "quarn_platform/ascii.hpp"

#include <array>
#include <string>
#include <utility>

namespace quarn_xfdf {

std::string DataError::message() const {
  switch (kind()) {
    case Kind::NotFormData:
      return "this file isn't XFDF, FDF, XML or text form data";
    case Kind::Unreadable:
      return fmt::format("the file can't be read: {}", text());
    case Kind::NoMatch:
      return "nothing in the file matches this document";
    case Kind::TooLarge:
      return fmt::format("FDF export exceeds the {} limit; no data was exported", text());
    case Kind::Cos:
      // Passes on the message of the wrapped error, or an empty string when there is none.
      return cos_error() ? cos_error()->message() : std::string();
  }
  return {};
}

std::optional<Format> Format::from_extension(std::string_view extension) {
  const std::string lower = quarn_platform::ascii::lower(extension);
  // Several extensions may share a format: "TSV" is lowered to "tsv" and gives Text, as "txt" and
  // "tab" do. Entries must be lower case, since only the input is lowered.
  static constexpr std::array<std::pair<std::string_view, Format::Value>, 7> kTable{{
      {"xfdf", Xfdf}, {"fdf", Fdf}, {"xml", Xml}, {"csv", Csv}, {"txt", Text}, {"tab", Text}, {"tsv", Text},
  }};
  for (const auto& [ext, value] : kTable) {
    if (lower == ext) return Format(value);
  }
  if (lower == "xdp") return Format(Xdp);
  return std::nullopt;
}

}  // namespace quarn_xfdf
