#pragma once
// The alert record of the form-script host, needed by the XFA effects before
// that host's model header exists in this tree; the same shape as there.

#include <cstdint>
#include <optional>
#include <string>

namespace quarn_js::model {

struct Message {
  std::string text;
  std::optional<std::string> title;  // absent rather than empty
  std::uint8_t icon = 0;             // 0..3
  std::uint8_t type = 0;             // 0..3

  bool operator==(const Message&) const = default;
};

}  // namespace quarn_js::model
