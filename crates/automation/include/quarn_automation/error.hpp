#pragma once
// The one error type of every automation tool. The server answers each kind
// as a failed tool result carrying its sentence, so the agent can read it.
#include <fmt/format.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_platform/error.hpp"

namespace quarn_automation {

// A name in quotation marks with backslash escapes, as tool and key names
// appear inside messages.
std::string quote_name(std::string_view text);

namespace error {

enum class ToolErrorKind { UnknownTool, InvalidArgument, Failed };

class ToolError : public quarn_platform::Error<ToolErrorKind> {
 public:
  using Kind = ToolErrorKind;
  static ToolError unknown_tool(std::string name) { return ToolError(Kind::UnknownTool, std::move(name)); }
  static ToolError invalid(std::string message) {
    return ToolError(Kind::InvalidArgument, std::move(message));
  }
  static ToolError failure(std::string message) { return ToolError(Kind::Failed, std::move(message)); }
  // A catalogue tool whose handler this build lacks; answered before its
  // arguments are looked at.
  static ToolError not_available(std::string_view name) {
    return failure(fmt::format("{} is not available in this build", name));
  }

  // text(): the tool name for UnknownTool, the message otherwise.
  std::string message() const;

 private:
  using Error::Error;
};

// Any error with a display text becomes a Failed error carrying that text.
template <typename E>
ToolError failed(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string_view>) {
    return ToolError::failure(std::string(std::string_view(error)));
  } else {
    return ToolError::failure(error.message());
  }
}

// A sentence for an exception that escaped a tool or a command: exhausted
// memory in the platform's words (quarn_platform::exception_text, so every
// report of it reads alike) and file-system errors in plain words (a file
// error names the path and the system's reason). Anything else is logged under `target` with its
// own text and reported as an internal fault, so no library's raw text
// reaches the user.
std::string fault_sentence(std::exception_ptr fault, std::string_view target);

}  // namespace error
}  // namespace quarn_automation
