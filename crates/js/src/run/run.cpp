// The caller's side of a run: pre-checks, then one "quarn-js" worker that the
// caller waits for.
#include <sys/resource.h>

#include <algorithm>
#include <exception>

#include "load/engine_library.hpp"
#include "quarn_js/format.hpp"
#include "quarn_platform/sized_thread.hpp"
#include "run/frame.hpp"

namespace quarn_js::run {
namespace {

// Per thread, so run_shared_with reads it on the caller's thread and passes it on in Inputs; the
// worker would see only the default.
thread_local std::chrono::milliseconds t_time_limit = kDefaultTimeLimit;

}  // namespace

std::chrono::milliseconds time_limit() {
  return t_time_limit;
}

// Scopes nest: each one puts back the limit it found, so they must end in reverse order on the
// thread that made them.
ScopedTimeLimit::ScopedTimeLimit(std::chrono::milliseconds limit) : previous_(t_time_limit) {
  t_time_limit = limit;
}
ScopedTimeLimit::~ScopedTimeLimit() {
  t_time_limit = previous_;
}

// Takes 1/32 of the address-space limit, kept between 32 MiB and kWorkerStack. A 1 GiB limit gives
// exactly 32 MiB, and smaller limits stay at that floor. With no limit, or when it can't be read,
// the full kWorkerStack is used.
std::size_t worker_stack() {
  constexpr std::size_t kLeast = std::size_t{32} << 20;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kWorkerStack;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 32), kLeast, kWorkerStack);
}

std::size_t stack_quota(unsigned recursion_limit) {
  // 64 KiB a level, and never more than half the worker's stack, so that the
  // engine reports too much recursion long before the stack runs out.
  constexpr std::size_t kPerLevel = 64 * 1024;
  // Zero levels count as one, so the quota is never 0. At 256 levels the quota is 16 MiB, just
  // half of the smallest worker stack.
  const std::size_t levels = std::max<std::size_t>(recursion_limit, 1);
  return std::min(levels * kPerLevel, worker_stack() / 2);
}

// Keeps the event's own value and change with rc true, so a run that never started leaves the
// input as it was and only the error tells of it.
model::Outcome failed(const model::Event& event, std::string error) {
  model::Outcome outcome;
  outcome.value = event.value;
  outcome.change = event.change;
  outcome.error = std::move(error);
  outcome.rc = true;
  return outcome;
}

model::Outcome host_failed(const model::Event& event, std::string error) {
  model::Outcome outcome = failed(event, std::move(error));
  outcome.host_failed = true;
  return outcome;
}

model::Outcome run(std::string_view source, const model::Event& event, const model::DocInfo& doc,
                   const std::vector<model::FieldState>& fields,
                   const std::vector<std::string>& document_scripts, std::uint64_t loop_limit,
                   unsigned recursion_limit) {
  return run_shared(source, event, doc, std::make_shared<const model::Fields>(fields), document_scripts,
                    loop_limit, recursion_limit);
}

model::Outcome run_shared(std::string_view source, const model::Event& event, const model::DocInfo& doc,
                          model::SharedFields fields, const std::vector<std::string>& document_scripts,
                          std::uint64_t loop_limit, unsigned recursion_limit) {
  return run_shared_with(source, event, doc, std::move(fields), document_scripts, loop_limit, recursion_limit,
                         {});
}

model::Outcome run_shared_with(std::string_view source, const model::Event& event, const model::DocInfo& doc,
                               model::SharedFields fields, const std::vector<std::string>& document_scripts,
                               std::uint64_t loop_limit, unsigned recursion_limit, const Installer& extra) {
  // A refused main script ends the run here, before any document script is checked or a worker
  // started.
  if (std::optional<std::string> refusal = refuse(source)) return failed(event, std::move(*refusal));

  // Sized once and never grown, because each refused DocScript holds a view into its string here;
  // a reallocation would leave those views dangling.
  std::vector<std::string> refusals(document_scripts.size());
  Inputs inputs{.source = source,
                .event = event,
                .doc = doc,
                .fields = std::move(fields),
                .refused = {},
                .accepted = {},
                .loop_limit = loop_limit,
                .recursion_limit = recursion_limit,
                .time_limit = time_limit()};
  for (std::size_t i = 0; i < document_scripts.size(); ++i) {
    // A refused document script does not stop the run. Its index goes along so that the worker can
    // report errors in the caller's order.
    if (std::optional<std::string> refusal = refuse(document_scripts[i])) {
      refusals[i] = std::move(*refusal);
      inputs.refused.push_back({i, refusals[i]});
    } else {
      inputs.accepted.push_back({i, document_scripts[i]});
    }
  }

  auto engine = engine_library::entries();
  if (!engine) return host_failed(event, "the script engine could not start: " + engine.error());
  const auto body = (*engine)->run_here;
  // Read on the caller's thread, since the flag is thread-local and the worker starts with its own
  // copy.
  const bool english = format::PRINTD_ENGLISH;
  std::optional<model::Outcome> outcome;
  bool crashed = false;
  // The body captures locals by reference, which holds only because this function joins the worker
  // before it returns.
  auto worker = quarn_platform::thread::spawn_sized("quarn-js", worker_stack(), [&] {
    const format::Restore restore(english);
    // An exception leaving a thread's body would terminate the process, so it becomes a flag that
    // the caller turns into a host failure.
    try {
      outcome = body(inputs, extra);
    } catch (...) {
      crashed = true;
    }
  });
  if (!worker) return host_failed(event, "the script engine could not start: " + worker.error());
  worker->join();
  if (crashed || !outcome) return host_failed(event, std::string(engine::kInternalError));
  return std::move(*outcome);
}

}  // namespace quarn_js::run
