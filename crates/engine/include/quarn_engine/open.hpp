#pragma once
// Opening in two halves: the session's thread takes an OpenContext, any
// thread prepares the document from the bytes, and the session's thread
// commits it under the next identifier.

#include <cstdint>

#include "quarn_engine/document.hpp"

namespace quarn_engine::open {

struct OpenContext {
  bool has_time = false;
  std::uint64_t now_secs = 0;
  std::uint32_t script_time_scale = 1;
  bool scripts_off = false;
};

// A complete document not yet in a session; its identifier is still 0.
struct PreparedDocument {
  document::Document document;
};

// The decode limit every parse of the engine passes.
inline constexpr std::uint64_t kDecodeLimit = 1073741824;

}  // namespace quarn_engine::open
