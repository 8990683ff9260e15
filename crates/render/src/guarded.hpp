#pragma once
// The renderer's guards: the platform's reporting guard, with the renderer's
// word for a caught exception that carries no text of its own.

#include <string_view>
#include <utility>

#include "quarn_platform/guard.hpp"

namespace quarn_render {

inline constexpr std::string_view kNoPanicText = "unknown panic";

// Runs fn(); when it throws, sentence(text) is logged at error level under
// `target`, and the caught text and sentence come back as the error.
template <typename Sentence, typename Fn>
auto guarded(std::string_view target, Sentence&& sentence, Fn&& fn) {
  return quarn_platform::guard(quarn_platform::GuardLog(target, kNoPanicText),
                               std::forward<Sentence>(sentence), std::forward<Fn>(fn));
}

}  // namespace quarn_render
