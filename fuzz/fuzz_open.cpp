// Opening arbitrary bytes as a PDF and reading every object of the result:
// nothing may crash, hang or grow without bound.

#include <cstddef>
#include <cstdint>

#include "quarn_cos/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(data, data + size);
  // A small decode limit keeps every stream decode cheap.
  auto doc = quarn_cos::document::Document::open_with_stream_limit(bytes, 1 << 20);
  if (!doc) return 0;
  auto scan = doc->scan_objects();
  int budget = 10000;
  while (auto next = scan.next()) {
    if (--budget == 0) break;
    if (auto s = next->second->as_stream()) (void)s->decoded_within(1 << 20);
  }
  return 0;
}
