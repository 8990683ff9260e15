#pragma once
// The one error type of the stream filters. Callers branch on the kind and
// its fields; users read message(), which is the complete sentence.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_filters {

class FilterError {
 public:
  enum class Kind : std::uint8_t { Corrupt, TooLarge, Unsupported, Budget };

  // Corrupt data met by `filter` (its full name, "FlateDecode").
  static FilterError Corrupt(std::string msg, std::string filter);
  // Decoded output would pass `limit` bytes.
  static FilterError TooLarge(std::uint64_t limit);
  // A filter, chain or encoding this library cannot run.
  static FilterError Unsupported(std::string text);
  // The image budget of the operation is used up.
  static FilterError Budget();

  Kind kind() const { return kind_; }
  // Corrupt: the message; Unsupported: the text.
  const std::string& msg() const { return msg_; }
  // Corrupt: the full name of the failing filter.
  const std::string& filter() const { return filter_; }
  // TooLarge: the byte limit.
  std::uint64_t limit() const { return limit_; }

  std::string message() const;

  bool operator==(const FilterError&) const = default;

 private:
  Kind kind_ = Kind::Budget;
  std::string msg_;
  std::string filter_;
  std::uint64_t limit_ = 0;
};

// A failure that keeps what was decoded before it, for callers that decode
// tolerantly.
struct PartialError {
  FilterError error;
  std::vector<std::uint8_t> partial;
};

}  // namespace quarn_filters

template <>
struct fmt::formatter<quarn_filters::FilterError> : fmt::formatter<std::string> {
  auto format(const quarn_filters::FilterError& e, format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
