#pragma once
// The shape the components' errors share: a kind that callers branch on, the
// text a message is composed from (a name, a reason, a whole sentence), and,
// for an error that wraps a lower layer's, that error. Each component derives
// its own named error, keeps its kinds and constructors, and composes
// message(); fmt writes any such error as its message.

#include <fmt/format.h>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quarn_platform {

// Marks the errors that fmt writes through message().
struct ErrorBase {
  bool operator==(const ErrorBase&) const = default;
};

template <typename Kind, typename Cause = std::monostate>
class Error : public ErrorBase {
 public:
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  bool operator==(const Error&) const = default;

 protected:
  Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Error(Kind kind, std::string text, Cause cause)
      : kind_(kind), text_(std::move(text)), cause_(std::move(cause)) {}

  // The wrapped lower-layer error, when there is one.
  const std::optional<Cause>& cause() const { return cause_; }

 private:
  Kind kind_;
  std::string text_;
  std::optional<Cause> cause_;
};

}  // namespace quarn_platform

template <typename E>
  requires std::derived_from<E, quarn_platform::ErrorBase>
struct fmt::formatter<E> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const E& e, Ctx& ctx) const {
    const auto& message = e.message();
    return fmt::formatter<std::string_view>::format(std::string_view(message), ctx);
  }
};
