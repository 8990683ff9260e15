#include <js/CallAndConstruct.h>
#include <js/ContextOptions.h>
#include <js/Date.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Principals.h>
#include <js/Realm.h>
#include <js/Stack.h>
#include <js/String.h>

#include <sys/resource.h>

#include <jsfriendapi.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "engine/engine.hpp"
#include "quarn_js/run.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::engine {
namespace {

// Per-context bookkeeping, behind JS_SetContextPrivate.
struct ContextData {
  Options options;
  std::uint64_t ticks = 0;
  Stop stop = Stop::None;
  // The message our compile-from-string hook gave, for the engine's own
  // EvalError that replaces it.
  std::optional<std::string> refused_code;
  // The length, in UTF-16 code units, of the parameter texts and the body a
  // script handed to the Function constructor (or a relative) that is about
  // to compile them. The engine joins the parameters with commas before our
  // hook sees them, and a comma may as well be part of one parameter's text,
  // so the joined text cannot tell what the script itself supplied.
  std::optional<std::size_t> supplied_units;
  std::unordered_map<std::type_index, void*> slots;
};

ContextData* data_of(JSContext* cx) {
  return static_cast<ContextData*>(JS_GetContextPrivate(cx));
}

// Contexts alive in the process: the engine is shut down at exit only when
// none is (an abandoned worker may still hold one, and shutting the engine
// down under it would crash the exit instead of finishing it).
std::atomic<int> g_live{0};
// The engine wants its first context made by one thread at a time; creation
// is rare and short, so every creation takes the lock.
std::mutex g_create;

void shutdown_at_exit() {
  if (g_live.load() == 0) JS_ShutDown();
}

// A stopped run stays stopped, and the interrupt stays asked for: a later
// script in the same context (the event's own script after a document
// script that ran out) ends at its first loop head or call instead of
// running on with nothing watching it.
bool stopped(JSContext* cx, ContextData* d, Stop why) {
  d->stop = why;
  JS_RequestInterruptCallback(cx);
  return false;
}

// Every tick re-arms the interrupt, so the engine calls back at the next
// loop head or function entry: that is what makes the budget count loop
// iterations and calls alike.
bool on_interrupt(JSContext* cx) {
  ContextData* d = data_of(cx);
  if (d == nullptr) return true;
  if (d->stop != Stop::None) return stopped(cx, d, d->stop);
  if (d->options.cancel != nullptr && d->options.cancel->load(std::memory_order_relaxed))
    return stopped(cx, d, Stop::Cancelled);
  if (d->options.loop_limit && ++d->ticks > *d->options.loop_limit) return stopped(cx, d, Stop::Steps);
  if (d->options.deadline && std::chrono::steady_clock::now() >= *d->options.deadline)
    return stopped(cx, d, Stop::Time);
  if (d->options.loop_limit || d->options.deadline) JS_RequestInterruptCallback(cx);
  return true;
}

// Splits the text the engine builds for the Function constructor and its
// relatives ("function anonymous(params\n) {\nbody\n}") back into its parts;
// text of eval comes back whole as the body.
struct CodeParts {
  std::u16string_view params;
  std::u16string_view body;
  bool function = false;
};

CodeParts split_code(std::u16string_view code) {
  static constexpr std::u16string_view kOpeners[] = {u"function anonymous(", u"function* anonymous(",
                                                     u"async function anonymous(",
                                                     u"async function* anonymous("};
  static constexpr std::u16string_view kMiddle = u"\n) {\n";
  static constexpr std::u16string_view kEnd = u"\n}";
  for (std::u16string_view opener : kOpeners) {
    if (!code.starts_with(opener) || !code.ends_with(kEnd)) continue;
    const std::size_t middle = code.find(kMiddle, opener.size());
    if (middle == std::u16string_view::npos || middle + kMiddle.size() > code.size() - kEnd.size()) continue;
    return CodeParts{
        code.substr(opener.size(), middle - opener.size()),
        code.substr(middle + kMiddle.size(), code.size() - kEnd.size() - middle - kMiddle.size()), true};
  }
  return CodeParts{{}, code, false};
}

const JSErrorFormatString kRefusalFormats[] = {
    {"QuarnCodeTypeError", "{0}", 1, JSEXN_TYPEERR},
    {"QuarnCodeRangeError", "{0}", 1, JSEXN_RANGEERR},
};

const JSErrorFormatString* refusal_format(void*, const unsigned number) {
  return &kRefusalFormats[number];
}

enum RefusalKind : unsigned { kRefusalType = 0, kRefusalRange = 1 };

// Raises the refusal as the script's own error, so that a script catching it
// sees the type and words the hook meant.
bool refuse_code(JSContext* cx, ContextData* d, RefusalKind kind, std::string_view message) {
  const std::string text(message);
  d->refused_code = std::string(kind == kRefusalType ? "TypeError: " : "RangeError: ") + text;
  JS_ReportErrorNumberUTF8(cx, refusal_format, nullptr, kind, text.c_str());
  return false;
}

bool allows_code(JSContext* cx, JS::RuntimeCode kind, JS::HandleString code) {
  ContextData* d = data_of(cx);
  if (d == nullptr) return false;
  if (d->options.hooks == run::Hooks::NoCodeFromStrings || kind != JS::RuntimeCode::JS || !code) {
    return refuse_code(cx, d, kRefusalType, kNoCodeFromStrings);
  }
  std::optional<std::u16string> text = units(cx, code);
  if (!text) {
    JS_ClearPendingException(cx);
    return refuse_code(cx, d, kRefusalRange, kCodeTooLong);
  }
  const CodeParts parts = split_code(*text);
  std::size_t total = parts.params.size() + parts.body.size();
  if (parts.function && d->supplied_units) total = *d->supplied_units;
  d->supplied_units.reset();
  if (total > run::kMaxSourceBytes) {
    return refuse_code(cx, d, kRefusalRange, kCodeTooLong);
  }
  // The parameters, a line feed, then the body: eval's text has no
  // parameters but still its line feed, as the Function constructor's has.
  std::string assembled = utf8(parts.params, false);
  assembled += '\n';
  assembled += utf8(parts.body, false);
  if (std::optional<std::string> refusal = run::refuse(assembled)) {
    return refuse_code(cx, d, kRefusalRange, *refusal);
  }
  return true;
}

// The engine answers a refusal of the hook with an EvalError of its own,
// whatever error the hook raised. In contexts that refuse every compilation
// the routes to the compilers are therefore natives raising the refusal
// itself; the hook stays behind them for any route they do not cover.
bool refuse_native(JSContext* cx, unsigned, JS::Value*) {
  ContextData* d = data_of(cx);
  if (d == nullptr) return false;
  return refuse_code(cx, d, kRefusalType, kNoCodeFromStrings);
}

// The Function constructor and its relatives in contexts that compile what
// the pre-check accepts: the texts the script supplied are measured here,
// before the engine joins them, and then handed to the engine's own
// constructor (already converted, so no toString runs twice).
bool measure_then_compile(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  ContextData* d = data_of(cx);
  if (d == nullptr) return false;
  JS::RootedValueVector texts(cx);
  std::size_t total = 0;
  for (unsigned i = 0; i < args.length(); ++i) {
    JSString* text = JS::ToString(cx, args[i]);
    if (text == nullptr || !texts.append(JS::StringValue(text))) return false;
    const std::size_t length = JS_GetStringLength(text);
    total = length > std::numeric_limits<std::size_t>::max() - total ? std::numeric_limits<std::size_t>::max()
                                                                     : total + length;
  }
  JS::RootedValue original(cx, js::GetFunctionNativeReserved(&args.callee(), 0));
  struct Forget {
    ContextData* d;
    ~Forget() { d->supplied_units.reset(); }
  } forget{d};
  d->supplied_units = total;
  if (!args.isConstructing()) return JS::Call(cx, JS::UndefinedHandleValue, original, texts, args.rval());
  // `new Function(…)` makes its function for the engine's own constructor;
  // a subclass's `super(…)` keeps the subclass as the target.
  JS::RootedObject target(cx, &args.newTarget().toObject());
  if (target == &args.callee()) target = &original.toObject();
  JS::RootedObject made(cx);
  if (!JS::Construct(cx, original, target, texts, &made)) return false;
  args.rval().setObject(*made);
  return true;
}

// Puts `native` in place of eval (when `eval_too`) and of the Function
// constructor and its three relatives, wherever a script can reach them;
// the engine's own constructor is kept in the replacement's first reserved
// slot.
bool install_code_routes(JSContext* cx, JS::HandleObject global, JSNative native, bool eval_too) {
  if (eval_too && !JS_DefineFunction(cx, global, "eval", native, 1, 0)) return false;
  static constexpr const char* kConstructors[] = {"Function", "GeneratorFunction", "AsyncFunction",
                                                  "AsyncGeneratorFunction"};
  JS::RootedValue list(cx);
  if (!evaluate(cx,
                "[Function, (function* () {}).constructor, (async function () {}).constructor, "
                "(async function* () {}).constructor]",
                "setup", &list) ||
      !list.isObject())
    return false;
  JS::RootedObject array(cx, &list.toObject());
  for (unsigned i = 0; i < std::size(kConstructors); ++i) {
    JS::RootedValue original(cx);
    if (!JS_GetElement(cx, array, i, &original) || !original.isObject()) return false;
    JS::RootedObject original_object(cx, &original.toObject());
    JS::RootedValue prototype(cx);
    if (!JS_GetProperty(cx, original_object, "prototype", &prototype) || !prototype.isObject()) return false;
    JS::RootedObject prototype_object(cx, &prototype.toObject());
    JSFunction* made = js::NewFunctionWithReserved(cx, native, 1, JSFUN_CONSTRUCTOR, kConstructors[i]);
    if (made == nullptr) return false;
    JS::RootedObject replacement(cx, JS_GetFunctionObject(made));
    js::SetFunctionNativeReserved(replacement, 0, original);
    // `f instanceof Function` and `f.constructor === Function` still hold.
    if (!JS_DefineProperty(cx, replacement, "prototype", prototype_object, JSPROP_READONLY | JSPROP_PERMANENT))
      return false;
    const unsigned attrs = i == 0 ? 0 : JSPROP_READONLY;
    if (!JS_DefineProperty(cx, prototype_object, "constructor", replacement, attrs)) return false;
    if (i == 0 && !JS_DefineProperty(cx, global, "Function", replacement, 0)) return false;
  }
  return true;
}

const JSSecurityCallbacks kSecurity{allows_code, nullptr};

const JSClass kGlobalClass{"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps};

// The engine's compilers reserve their code space when it starts, 2 GiB of
// address space whatever the scripts need. Under an address-space limit
// that space would be taken from the documents, pages and recognition the
// process runs for, or the engine would not start at all; where it would
// take more than a quarter of the limit the engine runs its interpreter
// alone, which is fast enough for a document's scripts.
constexpr std::uint64_t kJitReservation = std::uint64_t{2} << 30;

bool jit_fits() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return static_cast<std::uint64_t>(limit.rlim_cur) / 4 >= kJitReservation;
}

}  // namespace

bool ensure_init() {
  static const bool started = [] {
    if (!jit_fits()) JS::DisableJitBackend();
    if (!JS_Init()) return false;
    std::atexit(shutdown_at_exit);
    return true;
  }();
  return started;
}

std::expected<std::unique_ptr<Context>, std::string> Context::create(const Options& options) {
  if (!ensure_init()) return std::unexpected(std::string("the JavaScript engine could not be initialised"));
  std::unique_ptr<Context> context(new Context());
  {
    std::lock_guard lock(g_create);
    context->cx_ = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (context->cx_ == nullptr) return std::unexpected(std::string("the engine could not make a context"));
    g_live.fetch_add(1);
    JSContext* cx = context->cx_;
    JS_SetContextPrivate(cx, new ContextData{.options = options});
    // Code from outside never gets WebAssembly or asm.js.
    JS::ContextOptionsRef(cx).setWasm(false).setAsmJS(false);
    JS_SetNativeStackQuota(cx, options.stack_quota);
    if (!JS::InitSelfHostedCode(cx))
      return std::unexpected(std::string("the engine's built-in code did not load"));
  }
  JSContext* cx = context->cx_;
  JS_SetSecurityCallbacks(cx, &kSecurity);
  if (!JS_AddInterruptCallback(cx, on_interrupt)) {
    return std::unexpected(std::string("the engine refused the interrupt callback"));
  }
  // Dates follow the process's time zone as it is now (TZ may have changed
  // since the engine cached it).
  JS::ResetTimeZone();
  JS::RealmOptions realm_options;
  JSObject* global = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, realm_options);
  if (global == nullptr) return std::unexpected(failure_text(cx));
  context->global_ = std::make_unique<JS::PersistentRootedObject>(cx, global);
  context->realm_ = std::make_unique<JSAutoRealm>(cx, global);
  if (!JS::InitRealmStandardClasses(cx)) return std::unexpected(failure_text(cx));
  const bool refuse = options.hooks == run::Hooks::NoCodeFromStrings;
  if (!install_code_routes(cx, *context->global_, refuse ? refuse_native : measure_then_compile, refuse))
    return std::unexpected(failure_text(cx));
  // The first tick arms the budget and the deadline.
  if (options.loop_limit || options.deadline) JS_RequestInterruptCallback(cx);
  return context;
}

Context::~Context() {
  if (cx_ == nullptr) return;
  realm_.reset();
  global_.reset();
  delete data_of(cx_);
  JS_SetContextPrivate(cx_, nullptr);
  JS_DestroyContext(cx_);
  g_live.fetch_sub(1);
}

void attach(JSContext* cx, std::type_index type, void* data) {
  ContextData* d = data_of(cx);
  if (d == nullptr) return;
  if (data == nullptr) {
    d->slots.erase(type);
  } else {
    d->slots[type] = data;
  }
}

void* attached(JSContext* cx, std::type_index type) {
  ContextData* d = data_of(cx);
  if (d == nullptr) return nullptr;
  auto it = d->slots.find(type);
  return it == d->slots.end() ? nullptr : it->second;
}

Stop stop_reason(JSContext* cx) {
  ContextData* d = data_of(cx);
  return d == nullptr ? Stop::None : d->stop;
}

void stop_internal(JSContext* cx) {
  JS_ClearPendingException(cx);
  if (ContextData* d = data_of(cx)) d->stop = Stop::Internal;
}

std::string failure_text(JSContext* cx) {
  ContextData* d = data_of(cx);
  if (d != nullptr && d->stop != Stop::None) {
    JS_ClearPendingException(cx);
    switch (d->stop) {
      case Stop::Steps:
        return std::string(kStepsStopped);
      case Stop::Time:
        return std::string(kTimeStopped);
      case Stop::Cancelled:
        return std::string(kCancelled);
      default:
        return std::string(kInternalError);
    }
  }
  if (!JS_IsExceptionPending(cx)) return std::string(kInternalError);
  JS::ExceptionStack stack(cx);
  if (!JS::StealPendingExceptionStack(cx, &stack)) {
    JS_ClearPendingException(cx);
    return std::string(kInternalError);
  }
  JS::ErrorReportBuilder report(cx);
  if (!report.init(cx, stack, JS::ErrorReportBuilder::NoSideEffects) ||
      report.toStringResult().c_str() == nullptr) {
    JS_ClearPendingException(cx);
    return std::string(kInternalError);
  }
  std::string text = report.toStringResult().c_str();
  // The engine answers a refusal of our compile-from-string hook with an
  // EvalError of its own wording; report the refusal as the hook meant it.
  if (d != nullptr && d->refused_code && text.starts_with("EvalError: ") &&
      text.ends_with("blocked by CSP")) {
    text = *d->refused_code;
  }
  return text;
}

bool evaluate(JSContext* cx, std::string_view source, const char* file, JS::MutableHandleValue result) {
  JS::CompileOptions options(cx);
  options.setFileAndLine(file, 1);
  JS::SourceText<mozilla::Utf8Unit> text;
  if (!text.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed)) return false;
  return JS::Evaluate(cx, options, text, result);
}

std::string utf8(std::u16string_view units, bool escape_unpaired) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size();) {
    const auto step = quarn_platform::utf16::decode(units, i);
    if (!step.valid && escape_unpaired) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(units[i] >> shift) & 0xF];
    } else {
      quarn_platform::utf8::append(out, step.cp);  // an unpaired surrogate is U+FFFD
    }
    i += step.len;
  }
  return out;
}

std::optional<std::u16string> units(JSContext* cx, JSString* str, std::size_t max_units) {
  const std::size_t length = std::min(JS_GetStringLength(str), max_units);
  std::u16string out(length, u'\0');
  if (length > 0 && !JS::CopyStringChars(cx, out.data(), str, length)) return std::nullopt;
  return out;
}

JSString* new_string(JSContext* cx, std::string_view utf8_text) {
  if (quarn_platform::utf8::valid(utf8_text))
    return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(utf8_text.data(), utf8_text.size()));
  const std::string repaired = quarn_platform::utf8::lossy(utf8_text);
  return JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(repaired.data(), repaired.size()));
}

}  // namespace quarn_js::engine
