#pragma once
// The SpiderMonkey adapter: the only units that include jsapi.h are those
// that include this header, all private to this library.
//
// mozjs-102 ships ICU 71's `unicode/` headers inside its include folder while
// the rest of the program links ICU 72: a unit that sees both kinds of ICU
// declarations fails to link (or worse, links against the wrong layout).
// Never include an ICU header (or one of ours that does) beside this one, and
// keep the mozjs include path off every target but this library. The library
// is a release build: DEBUG and JS_DEBUG must stay undefined here.

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "quarn_js/run.hpp"

namespace quarn_js::engine {

// Starts the engine once per process (safe from any thread; the first call
// made anywhere starts it). The engine is shut down at process exit, and only
// when no context is alive then: an abandoned worker may still hold one.
// False when the engine could not start.
bool ensure_init();

struct Options {
  run::Hooks hooks = run::Hooks::NoCodeFromStrings;
  // Budget of interrupt ticks: every loop iteration and every call takes
  // one. None: no budget, and the interrupt callback runs only when asked.
  std::optional<std::uint64_t> loop_limit;
  // Native stack the engine may use before it reports "too much recursion";
  // far below the worker's stack, so recursion and deep nesting end in an
  // error instead of a crash.
  std::size_t stack_quota = 16u << 20;
  // Wall-clock end of the run, checked on every tick.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Set from another thread (then JS_RequestInterruptCallback) to end a run.
  const std::atomic<bool>* cancel = nullptr;
};

// Why the engine ended a script without an exception of its own.
enum class Stop { None, Steps, Time, Cancelled, Internal };

inline constexpr std::string_view kStepsStopped = "the script ran too many steps and was stopped";
inline constexpr std::string_view kTimeStopped = "the script ran too long and was stopped";
inline constexpr std::string_view kInternalError = "the script stopped with an internal error";
inline constexpr std::string_view kCancelled = "the script was abandoned";
inline constexpr std::string_view kNoCodeFromStrings =
    "scripts can't compile code from strings (eval, Function)";
inline constexpr std::string_view kCodeTooLong = "the code is too long to compile";

// One script context with its global object, on the thread that made it.
class Context {
 public:
  static std::expected<std::unique_ptr<Context>, std::string> create(const Options& options);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  JSContext* cx() const { return cx_; }
  JS::HandleObject global() const { return *global_; }

 private:
  Context() = default;
  JSContext* cx_ = nullptr;
  std::unique_ptr<JS::PersistentRootedObject> global_;
  std::unique_ptr<JSAutoRealm> realm_;
};

// Typed data attached to a context (the host state, the XFA host, ...).
void attach(JSContext* cx, std::type_index type, void* data);
void* attached(JSContext* cx, std::type_index type);
template <typename T>
void attach(JSContext* cx, T* data) {
  attach(cx, std::type_index(typeid(T)), data);
}
template <typename T>
T* attached(JSContext* cx) {
  return static_cast<T*>(attached(cx, std::type_index(typeid(T))));
}

Stop stop_reason(JSContext* cx);
// Ends the run from inside a native: no exception, so no script can catch it.
void stop_internal(JSContext* cx);

// The display text of why the last engine call failed: the pending
// exception's "Name: message" (taken off the context), or our sentence for
// a run the engine stopped.
std::string failure_text(JSContext* cx);

// Evaluates UTF-8 source as a script in the context's global.
bool evaluate(JSContext* cx, std::string_view source, const char* file, JS::MutableHandleValue result);

// UTF-16 to UTF-8; unpaired surrogates become \uXXXX (escape) or U+FFFD.
std::string utf8(std::u16string_view units, bool escape_unpaired);
// The first `max_units` UTF-16 code units of a string; none when the engine
// failed (exception pending).
std::optional<std::u16string> units(JSContext* cx, JSString* str, std::size_t max_units = SIZE_MAX);
// A script string for a text. The engine refuses ill-formed UTF-8 with an
// exception, which would turn one stray byte of a document (a field value, a
// file name, an information entry) into a failed run; such bytes read as
// U+FFFD instead. Null with an exception pending when the engine is out of
// memory.
JSString* new_string(JSContext* cx, std::string_view utf8_text);

// Wraps a native so that a C++ exception never crosses engine frames: it
// ends the run with an internal error instead.
using NativeBody = bool (*)(JSContext* cx, const JS::CallArgs& args);
template <NativeBody F>
bool native(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  try {
    return F(cx, args);
  } catch (...) {
    stop_internal(cx);
    return false;
  }
}

}  // namespace quarn_js::engine
