#pragma once
// Reading the form values of PDF files for the data workflows. Form data
// exchange is not part of this build: every file answers why its values
// can't be read, so no caller ever merges values that were never read.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_engine::data_exchange {

inline constexpr std::string_view kUnavailable = "form data exchange is not available in this build";

// Field names with their values, in the file's field order.
using DataValues = std::vector<std::pair<std::string, std::string>>;

struct DataError {
  std::string text;
  const std::string& message() const { return text; }
};

inline std::expected<DataValues, DataError> data_values(std::span<const std::uint8_t>) {
  return std::unexpected(DataError{std::string(kUnavailable)});
}

}  // namespace quarn_engine::data_exchange
