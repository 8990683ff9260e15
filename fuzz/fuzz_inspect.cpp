// The document inspector over arbitrary bytes: whatever the file, the
// inspection returns a summary or an error, never crashes, and the summary
// keeps its invariants (at least one page, labels set, finite page sizes).
// Attachments listed are read back, and the XML lookup runs on the bytes.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "quarn_render/inspect/core.hpp"
#include "quarn_render/inspect/resources.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(data, data + size);
  auto info = quarn_render::inspect::core::inspect(bytes);
  if (info) {
    if (info->pages.empty()) __builtin_trap();
    for (const auto& p : info->pages) {
      if (p.label.empty() || !std::isfinite(p.size[0]) || !std::isfinite(p.size[1]) || p.size[0] < 1 ||
          p.size[1] < 1)
        __builtin_trap();
    }
    std::size_t read = 0;
    for (const auto& a : info->attachments) {
      if (++read > 4) break;
      (void)quarn_render::inspect::resources::attachment_data(bytes, a);
    }
  }
  static constexpr std::array<std::string_view, 3> kPath{"xdp", "config", "dynamicRender"};
  (void)quarn_render::inspect::resources::xml_path_text(
      std::string_view(reinterpret_cast<const char*>(data), size), kPath);
  return 0;
}
