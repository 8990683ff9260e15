#pragma once
// XFA forms as the engine holds them. Reading and laying out XFA forms is
// not part of this build: documents are treated as having no XFA form.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn_xfa {

class XfaError {
 public:
  explicit XfaError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The warnings and page count of a dynamic form's layout.
struct Report {
  std::vector<std::string> warnings;
  std::uint32_t page_count = 0;
};

namespace model {
// A parsed XFA template.
struct Template {};
}  // namespace model

}  // namespace quarn_xfa
