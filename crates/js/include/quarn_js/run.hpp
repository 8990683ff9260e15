#pragma once
// The run frame: one form script against a snapshot of the form, on a fresh
// "quarn-js" worker with a fresh script context, handing back everything the
// script did as one Outcome. A run never fails; every failure comes back
// inside the outcome.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_js/model.hpp"

namespace quarn_js::run {

inline constexpr std::size_t kMaxSourceBytes = 262'144;  // 256 KiB
inline constexpr std::size_t kMaxNesting = 64;
inline constexpr std::size_t kMaxUnaryRun = 64;
inline constexpr std::size_t kMaxQuestionMarks = 4'096;
inline constexpr std::size_t kWorkerStack = std::size_t{1} << 30;  // reserved, not committed

// The stack a script worker reserves: kWorkerStack, or under an
// address-space limit (which counts reserved space as used) a thirty-second
// of the limit, never less than 32 MiB. The engine's recursion quota is
// half of it, so a smaller stack stops deep recursion sooner, never late.
std::size_t worker_stack();

// The source pre-check, one pass without allocation: refuses a source that
// is too long or nested deeply enough to exhaust the parser, with the
// message to show. Nothing when the source is accepted.
std::optional<std::string> refuse(std::string_view source);

// What a script context answers when code asks to compile code from a
// string (direct and indirect eval, Function and its relatives). Form-script
// contexts refuse all of it; the XFA session's contexts allow what passes
// the pre-check.
enum class Hooks { NoCodeFromStrings, CheckedCodeFromStrings };

// The wall-clock bound of runs started on the calling thread (10 s unless a
// caller scales it): the engine's own limits count steps, not time spent in
// built-in operations.
std::chrono::milliseconds time_limit();
class ScopedTimeLimit {
 public:
  explicit ScopedTimeLimit(std::chrono::milliseconds limit);
  ~ScopedTimeLimit();
  ScopedTimeLimit(const ScopedTimeLimit&) = delete;
  ScopedTimeLimit& operator=(const ScopedTimeLimit&) = delete;

 private:
  std::chrono::milliseconds previous_;
};
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{10'000};

// Copies `fields` into a new shared list and calls run_shared.
model::Outcome run(std::string_view source, const model::Event& event, const model::DocInfo& doc,
                   const std::vector<model::FieldState>& fields,
                   const std::vector<std::string>& document_scripts, std::uint64_t loop_limit,
                   unsigned recursion_limit);

// The frame proper. `fields` is never written: a run that changes a field
// works on its own copy. `loop_limit` counts loop iterations and calls;
// `recursion_limit` sets the engine's native stack quota (64 KiB a level,
// so 256 gives 16 MiB) rather than a count of frames.
model::Outcome run_shared(std::string_view source, const model::Event& event, const model::DocInfo& doc,
                          model::SharedFields fields, const std::vector<std::string>& document_scripts,
                          std::uint64_t loop_limit, unsigned recursion_limit);

}  // namespace quarn_js::run
