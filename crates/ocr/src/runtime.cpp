#include "quarn_ocr/runtime.hpp"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <mutex>

#include "quarn_platform/files.hpp"
#include "quarn_platform/folders.hpp"

namespace quarn_ocr::runtime {
namespace {

// The runtime ships no header we build against: the few operations used are
// reached through its table of function pointers, by their fixed positions
// in the table of the one version accepted.
struct Status;
using Fn = void (*)();
enum Slot : std::size_t {
  kGetErrorMessage = 2,
  kDisableTelemetryEvents = 6,
  kCreateSessionFromArray = 8,
  kRun = 9,
  kCreateSessionOptions = 10,
  kDisableMemPattern = 17,
  kSetSessionGraphOptimizationLevel = 23,
  kSetIntraOpNumThreads = 24,
  kSetInterOpNumThreads = 25,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateRunOptions = 39,
  kCreateTensorWithDataAsOrtValue = 49,
  kGetTensorMutableData = 51,
  kGetTensorElementType = 60,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorTypeAndShape = 65,
  kGetValueType = 67,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
  kCreateEnvWithGlobalThreadPools = 119,
  kDisablePerSessionThreads = 120,
  kCreateThreadingOptions = 121,
  kReleaseThreadingOptions = 122,
  kAddSessionConfigEntry = 130,
  kCreateAndRegisterAllocator = 144,
  kSetGlobalIntraOpNumThreads = 147,
  kSetGlobalInterOpNumThreads = 148,
  kSetGlobalSpinControl = 149,
  kReleaseArenaCfg = 157,
  kCreateArenaCfgV2 = 164,
  kAddRunConfigEntry = 165,
};
constexpr std::uint32_t kApiVersion = 30;
constexpr int kLogErrorsOnly = 3;
constexpr int kOptimizeAll = 99;
constexpr int kArenaAllocator = 1;
constexpr std::size_t kArenaSameAsRequested = 1;
constexpr int kElementFloat = 1;
constexpr int kTypeTensor = 1;
// Blocks from this size up are mapped on their own (see `open_runtime`).
constexpr int kMappedBlock = 4 << 20;

struct ApiBase {
  const Fn* (*get_api)(std::uint32_t);
  const char* (*version)();
};

struct Loaded {
  const Fn* api = nullptr;
  void* env = nullptr;
  void* memory = nullptr;  // CPU memory description for input tensors
  void* allocator = nullptr;
  void* run_options = nullptr;  // the arena shrinks at the run's end
  void* keep_options = nullptr;  // the arena keeps what it holds
  std::string error;
};

// The runtime's telemetry would keep a device identifier and a database of
// events under the user's cache folder, to be sent away; its switch is read
// once, when the runtime starts. It is set while the program starts, before
// any thread could be reading the environment.
[[maybe_unused]] const bool kTelemetryOff = ::setenv("ORT_DISABLE_TELEMETRY", "1", 1) == 0;

template <typename F>
F slot(const Loaded& l, Slot s) {
  return reinterpret_cast<F>(l.api[s]);
}

// The runtime's message of a failed call, releasing the status.
std::string take(const Loaded& l, Status* status) {
  if (!status) return {};
  std::string text = slot<const char* (*)(const Status*)>(l, kGetErrorMessage)(status);
  slot<void (*)(Status*)>(l, kReleaseStatus)(status);
  return text.empty() ? std::string("unknown error") : text;
}

Loaded open_runtime() {
  Loaded l;
  void* handle = nullptr;
  std::string tried;
  for (const auto& path : library_candidates()) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    if (!tried.empty()) tried += "; ";
    const char* e = dlerror();
    tried += e ? e : path;
  }
  if (!handle) {
    l.error = "the ONNX Runtime library was not found (" + tried + ")";
    return l;
  }
  auto get_base = reinterpret_cast<const ApiBase* (*)()>(dlsym(handle, "OrtGetApiBase"));
  const ApiBase* base = get_base ? get_base() : nullptr;
  if (!base) {
    l.error = "the ONNX Runtime library has no OrtGetApiBase";
    return l;
  }
  const char* version = base->version ? base->version() : nullptr;
  if (!version || std::strcmp(version, kVersion) != 0) {
    l.error = std::string("ONNX Runtime ") + (version ? version : "of unknown version") + " is not the supported " +
              kVersion;
    return l;
  }
  l.api = base->get_api(kApiVersion);
  if (!l.api) {
    l.error = "ONNX Runtime does not offer the expected interface";
    return l;
  }
  void* threading = nullptr;
  if (auto e = take(l, slot<Status* (*)(void**)>(l, kCreateThreadingOptions)(&threading)); !e.empty()) {
    l.error = e;
    l.api = nullptr;
    return l;
  }
  // One pool of worker threads for every model of the process. Idle
  // workers sleep rather than spin: recognition shares the machine.
  std::string setup = take(l, slot<Status* (*)(void*, int)>(l, kSetGlobalSpinControl)(threading, 0));
  if (setup.empty()) setup = take(l, slot<Status* (*)(void*, int)>(l, kSetGlobalIntraOpNumThreads)(threading, pool_size()));
  // Models run their nodes in order, so the pool for running nodes side by
  // side would only be idle threads (one per core), each with its stack and
  // its share of the address space.
  if (setup.empty()) setup = take(l, slot<Status* (*)(void*, int)>(l, kSetGlobalInterOpNumThreads)(threading, 1));
  if (!setup.empty()) {
    slot<void (*)(void*)>(l, kReleaseThreadingOptions)(threading);
    l.error = setup;
    l.api = nullptr;
    return l;
  }
  auto* status = slot<Status* (*)(int, const char*, const void*, void**)>(l, kCreateEnvWithGlobalThreadPools)(
      kLogErrorsOnly, "quarn", threading, &l.env);
  slot<void (*)(void*)>(l, kReleaseThreadingOptions)(threading);
  std::string e = take(l, status);
  if (e.empty()) e = take(l, slot<Status* (*)(const void*)>(l, kDisableTelemetryEvents)(l.env));
  if (e.empty()) e = take(l, slot<Status* (*)(int, int, void**)>(l, kCreateCpuMemoryInfo)(kArenaAllocator, 0, &l.memory));
  if (e.empty()) e = take(l, slot<Status* (*)(void**)>(l, kGetAllocatorWithDefaultOptions)(&l.allocator));
  // The arena's regions (a few MB to tens of MB each at 300 dpi) come from
  // malloc, which by default raises its threshold for mapping a block each
  // time a mapped one is freed: once the first region was handed back, the
  // next ones would come from the heaps of the threads that ran, where what
  // is freed stays. A fixed threshold keeps every region mapped on its own,
  // so the shrinking at the end of each run gives it back (one page at
  // 300 dpi: 614 MiB at the peak instead of 938, as much as detection needs).
  if (e.empty()) ::mallopt(M_MMAP_THRESHOLD, kMappedBlock);
  // The arena grows by what a request needs, not to the next power of two:
  // at 300 dpi a page's detection needs a few hundred MB, and doubling
  // would hold up to twice that.
  if (e.empty()) {
    const char* keys[] = {"arena_extend_strategy"};
    const std::size_t values[] = {kArenaSameAsRequested};
    void* config = nullptr;
    e = take(l, slot<Status* (*)(const char* const*, const std::size_t*, std::size_t, void**)>(l, kCreateArenaCfgV2)(
                    keys, values, 1, &config));
    if (e.empty())
      e = take(l, slot<Status* (*)(void*, const void*, const void*)>(l, kCreateAndRegisterAllocator)(l.env, l.memory,
                                                                                                     config));
    if (config) slot<void (*)(void*)>(l, kReleaseArenaCfg)(config);
  }
  if (e.empty()) e = take(l, slot<Status* (*)(void**)>(l, kCreateRunOptions)(&l.run_options));
  if (e.empty()) e = take(l, slot<Status* (*)(void**)>(l, kCreateRunOptions)(&l.keep_options));
  if (e.empty())
    e = take(l, slot<Status* (*)(void*, const char*, const char*)>(l, kAddRunConfigEntry)(
                    l.run_options, "memory.enable_memory_arena_shrinkage", "cpu:0"));
  if (!e.empty()) {
    l.error = e;
    l.api = nullptr;
  }
  return l;
}

const Loaded& loaded() {
  static const Loaded l = open_runtime();
  return l;
}

// Names of the inputs or outputs of a session.
std::expected<std::vector<std::string>, std::string> names(const Loaded& l, void* session, bool inputs) {
  std::size_t count = 0;
  auto counter = slot<Status* (*)(const void*, std::size_t*)>(l, inputs ? kSessionGetInputCount : kSessionGetOutputCount);
  if (auto e = take(l, counter(session, &count)); !e.empty()) return std::unexpected(e);
  auto namer =
      slot<Status* (*)(const void*, std::size_t, void*, char**)>(l, inputs ? kSessionGetInputName : kSessionGetOutputName);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto e = take(l, namer(session, i, l.allocator, &name)); !e.empty()) return std::unexpected(e);
    out.emplace_back(name);
    take(l, slot<Status* (*)(void*, void*)>(l, kAllocatorFree)(l.allocator, name));
  }
  return out;
}

// Copies one output value; a value that is not a float tensor comes back empty.
std::expected<Tensor, std::string> read_tensor(const Loaded& l, void* value) {
  Tensor t;
  int type = 0;
  if (auto e = take(l, slot<Status* (*)(const void*, int*)>(l, kGetValueType)(value, &type)); !e.empty())
    return std::unexpected(e);
  if (type != kTypeTensor) return t;
  void* info = nullptr;
  if (auto e = take(l, slot<Status* (*)(const void*, void**)>(l, kGetTensorTypeAndShape)(value, &info)); !e.empty())
    return std::unexpected(e);
  int element = 0;
  std::size_t dims = 0;
  std::string e = take(l, slot<Status* (*)(const void*, int*)>(l, kGetTensorElementType)(info, &element));
  if (e.empty()) e = take(l, slot<Status* (*)(const void*, std::size_t*)>(l, kGetDimensionsCount)(info, &dims));
  std::vector<std::int64_t> shape(dims);
  if (e.empty() && dims > 0)
    e = take(l, slot<Status* (*)(const void*, std::int64_t*, std::size_t)>(l, kGetDimensions)(info, shape.data(), dims));
  slot<void (*)(void*)>(l, kReleaseTensorTypeAndShapeInfo)(info);
  if (!e.empty()) return std::unexpected(e);
  if (element != kElementFloat) return t;
  std::size_t count = 1;
  for (auto d : shape) {
    if (d < 0 || (d > 0 && count > (std::size_t{1} << 40) / static_cast<std::size_t>(d)))
      return std::unexpected(std::string("an output has an unusable shape"));
    count *= static_cast<std::size_t>(d);
  }
  void* data = nullptr;
  if (auto err = take(l, slot<Status* (*)(void*, void**)>(l, kGetTensorMutableData)(value, &data)); !err.empty())
    return std::unexpected(err);
  const auto* f = static_cast<const float*>(data);
  t.values.assign(f, f + count);
  t.shape = std::move(shape);
  t.is_float = true;
  return t;
}

}  // namespace

// Worker threads of the pool: at most 4. The models are small; more
// threads mostly wait on each other, and on a busy machine they slow every
// run down.
int pool_size() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 4u));
}

std::vector<std::string> library_candidates() {
  std::vector<std::string> out;
  if (auto dir = quarn_platform::folders::program_dir()) {
    out.push_back((*dir / "libonnxruntime.so.1").string());
    out.push_back((*dir / "../lib/quarn/libonnxruntime.so.1").string());
  }
#ifdef QUARN_ORT_LIBRARY
  out.emplace_back(QUARN_ORT_LIBRARY);
#endif
  return out;
}

Model::~Model() {
  if (session_) slot<void (*)(void*)>(loaded(), kReleaseSession)(session_);
}

std::expected<std::unique_ptr<Model>, std::string> load_bytes(std::span<const std::uint8_t> bytes, Threads threads) {
  const Loaded& l = loaded();
  if (!l.api) return std::unexpected(l.error);
  if (bytes.size() > kMaxModelBytes) return std::unexpected(std::string("the model file is too large"));
  void* options = nullptr;
  if (auto e = take(l, slot<Status* (*)(void**)>(l, kCreateSessionOptions)(&options)); !e.empty())
    return std::unexpected(e);
  // A model run on its caller's thread has no pool at all: one thread for
  // its operators and one for running them in order, the caller's own. Its
  // runs are small, and waking pool workers for each operator of each
  // would cost more than the work they share.
  std::string e = threads == Threads::Caller
                      ? take(l, slot<Status* (*)(void*, int)>(l, kSetIntraOpNumThreads)(options, 1))
                      : take(l, slot<Status* (*)(void*)>(l, kDisablePerSessionThreads)(options));
  if (e.empty() && threads == Threads::Caller)
    e = take(l, slot<Status* (*)(void*, int)>(l, kSetInterOpNumThreads)(options, 1));
  if (e.empty()) e = take(l, slot<Status* (*)(void*, int)>(l, kSetSessionGraphOptimizationLevel)(options, kOptimizeAll));
  // Every model takes its working memory from the one arena of the
  // process, which hands back what a run no longer holds when the run ends
  // (`Loaded::run_options`). Within a run a buffer freed by one operator is
  // reused by the next instead of being mapped afresh (and faulted in page
  // by page); between runs the arena is as small as before the first. The
  // plans the runtime would keep for every input shape it has seen (one
  // more for each new width of a batch of lines) are not made.
  if (e.empty()) e = take(l, slot<Status* (*)(void*, const char*, const char*)>(l, kAddSessionConfigEntry)(
                             options, "session.use_env_allocators", "1"));
  if (e.empty()) e = take(l, slot<Status* (*)(void*)>(l, kDisableMemPattern)(options));
  std::unique_ptr<Model> model(new Model());
  if (e.empty()) {
    e = take(l, slot<Status* (*)(const void*, const void*, std::size_t, const void*, void**)>(
                    l, kCreateSessionFromArray)(l.env, bytes.data(), bytes.size(), options, &model->session_));
  }
  slot<void (*)(void*)>(l, kReleaseSessionOptions)(options);
  if (!e.empty()) return std::unexpected(e);
  auto in = names(l, model->session_, true);
  if (!in) return std::unexpected(in.error());
  auto out = names(l, model->session_, false);
  if (!out) return std::unexpected(out.error());
  model->inputs_ = std::move(*in);
  model->outputs_ = std::move(*out);
  return model;
}

std::expected<std::unique_ptr<Model>, std::string> load_file(const std::string& path, Threads threads) {
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = kMaxModelBytes});
  if (!bytes) return std::unexpected(bytes.error().message());
  return load_bytes(*bytes, threads);
}

std::expected<std::vector<Tensor>, std::string> Model::run(std::span<const std::int64_t> shape,
                                                           std::span<const float> values, Arena arena) const {
  const Loaded& l = loaded();
  if (inputs_.empty()) return std::unexpected(std::string("the model has no input"));
  void* input = nullptr;
  // The runtime reads the caller's buffer in place and writes nothing to it.
  if (auto e = take(l, slot<Status* (*)(const void*, void*, std::size_t, const std::int64_t*, std::size_t, int, void**)>(
                           l, kCreateTensorWithDataAsOrtValue)(l.memory, const_cast<float*>(values.data()),
                                                               values.size() * sizeof(float), shape.data(),
                                                               shape.size(), kElementFloat, &input));
      !e.empty())
    return std::unexpected(e);
  const char* in_name = inputs_.front().c_str();
  std::vector<const char*> out_names;
  for (const auto& n : outputs_) out_names.push_back(n.c_str());
  std::vector<void*> outs(outputs_.size(), nullptr);
  const void* inputs[] = {input};
  std::string e = take(l, slot<Status* (*)(void*, const void*, const char* const*, const void* const*, std::size_t,
                                           const char* const*, std::size_t, void**)>(l, kRun)(
                              session_, arena == Arena::Keep ? l.keep_options : l.run_options, &in_name, inputs, 1, out_names.data(), out_names.size(), outs.data()));
  slot<void (*)(void*)>(l, kReleaseValue)(input);
  std::vector<Tensor> result;
  for (void* v : outs) {
    if (!v) continue;
    if (e.empty()) {
      auto t = read_tensor(l, v);
      if (t) result.push_back(std::move(*t));
      else e = t.error();
    }
    slot<void (*)(void*)>(l, kReleaseValue)(v);
  }
  if (!e.empty()) return std::unexpected(e);
  return result;
}

}  // namespace quarn_ocr::runtime
