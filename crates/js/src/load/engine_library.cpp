/*
 * Opens the engine library, asks its one entry function for the table of entries, and keeps the
 * answer for the rest of the process.
 */
#include "load/engine_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace quarn_js::engine_library {
namespace {

using EntriesFn = const Entries* (*)();

std::expected<const Entries*, std::string> load() {
  // Never unloaded: the engine shuts down at exit, and its threads may
  // outlive any owner here.
  void* handle = ::dlopen(QUARN_JS_ENGINE_FILE, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, which must not reach the formatter as a string.
    const char* why = ::dlerror();
    return std::unexpected(fmt::format("{} could not be loaded ({})", QUARN_JS_ENGINE_FILE,
                                       why != nullptr ? why : "no reason given"));
  }
  auto fn = reinterpret_cast<EntriesFn>(::dlsym(handle, kEntriesSymbol));
  const Entries* found = fn != nullptr ? fn() : nullptr;
  if (found == nullptr) return std::unexpected(fmt::format("{} has no script engine in it", QUARN_JS_ENGINE_FILE));
  return found;
}

}  // namespace

std::expected<const Entries*, std::string> entries() {
  // The language runs this initialiser once, with concurrent first callers waiting for it, so a
  // failed load is kept as well.
  static const std::expected<const Entries*, std::string> loaded = load();
  return loaded;
}

}  // namespace quarn_js::engine_library
