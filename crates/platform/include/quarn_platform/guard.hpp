#pragma once
// Document operations, rendering and inspection run inside a guard: an
// exception that escapes them (a programming fault or exhausted memory)
// becomes a failed operation with a readable message, and the program goes on.

#include <exception>
#include <expected>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quarn_platform/log.hpp"

namespace quarn_platform {

class GuardError {
 public:
  GuardError(std::string operation, std::string detail)
      : operation_(std::move(operation)), detail_(std::move(detail)) {}
  const std::string& operation() const { return operation_; }
  const std::string& detail() const { return detail_; }
  // "<operation> failed unexpectedly: <detail>"
  std::string message() const;

 private:
  std::string operation_;
  std::string detail_;
};

// The text of a caught exception: its message, "out of memory" for a failed
// allocation, a thrown string's text, or `fallback` when it carries none.
std::string exception_text(std::exception_ptr error, std::string_view fallback = "unknown error");

// Where a reporting guard speaks: the log target, and the text that stands
// for a caught exception that carries none.
struct GuardLog {
  constexpr GuardLog(std::string_view target, std::string_view fallback = "unknown error")
      : target(target), fallback(fallback) {}
  constexpr GuardLog(const char* target) : GuardLog(std::string_view(target)) {}
  std::string_view target;
  std::string_view fallback;
};

// What a reporting guard caught: the exception's text and the sentence that
// was logged for it.
struct Caught {
  std::string text;
  std::string sentence;
};

// Runs fn(); returns its value, or what it threw. The caller words the
// failure: `sentence(text)` receives the caught text and gives the sentence,
// which is logged at error level under `log.target`.
template <typename Sentence, typename Fn>
auto guard(GuardLog log, Sentence&& sentence, Fn&& fn) -> std::expected<std::invoke_result_t<Fn>, Caught> {
  using R = std::invoke_result_t<Fn>;
  try {
    if constexpr (std::is_void_v<R>) {
      fn();
      return {};
    } else {
      return fn();
    }
  } catch (...) {
    Caught caught{exception_text(std::current_exception(), log.fallback), {}};
    caught.sentence = std::string(sentence(std::as_const(caught.text)));
    log::error(log.target, "{}", caught.sentence);
    return std::unexpected(std::move(caught));
  }
}

// Runs fn(); returns its value, or a GuardError when it threw. The failure is
// logged at error level under the "quarn::guard" target.
template <typename Fn>
auto guard(std::string_view operation, Fn&& fn)
    -> std::expected<std::invoke_result_t<Fn>, GuardError> {
  auto sentence = [&](const std::string& text) { return GuardError(std::string(operation), text).message(); };
  auto result = guard(GuardLog("quarn::guard"), sentence, std::forward<Fn>(fn));
  if (!result) return std::unexpected(GuardError(std::string(operation), std::move(result.error().text)));
  if constexpr (std::is_void_v<std::invoke_result_t<Fn>>)
    return {};
  else
    return std::move(*result);
}

}  // namespace quarn_platform
