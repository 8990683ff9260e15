#pragma once
// What a caller hands the spooler: one print job, and the spooler's one
// error type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft_print {

enum class Duplex : std::uint8_t { OneSided, TwoSidedLongEdge, TwoSidedShortEdge };
// The Print Schema keyword of the two-sided mode.
std::string_view keyword(Duplex duplex);

struct Job {
  std::string title;
  // Driver option choices (key, choice); carried, not put into the ticket.
  std::vector<std::pair<std::string, std::string>> options;
  std::optional<std::string> printer;  // none: the system's default printer
  std::uint32_t copies = 1;            // 0 reads as 1, above 999 as 999
  bool collate = true;
  bool grayscale = false;
  std::optional<Duplex> duplex;  // none: the printer's default, nothing sent or checked
};

// The copy count as every use reads it.
std::uint32_t clamped_copies(std::uint32_t copies);

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

struct Printer {
  std::string name;
  bool is_default = false;
  std::optional<bool> two_sided;
  bool operator==(const Printer&) const = default;
};

}  // namespace weft_print
