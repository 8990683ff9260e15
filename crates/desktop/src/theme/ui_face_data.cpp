// The interface faces linked into the program as read-only data: Inter
// Medium and JetBrains Mono here; Inter Regular and SemiBold are the fonts
// library's built-in copies, shared rather than linked in twice.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quarn_platform/incbin.hpp"
#include "ui_face_data.hpp"

// The files' digests, so that the object changes whenever a face does.
[[maybe_unused]] static const char kFaceDigests[] = QUARN_INTER_MEDIUM_SHA256 QUARN_JETBRAINS_MONO_SHA256;

QUARN_INCBIN(quarn_desktop_inter_medium, QUARN_INTER_MEDIUM_PATH)
QUARN_INCBIN(quarn_desktop_jetbrains_mono, QUARN_JETBRAINS_MONO_PATH)

// The fonts library's faces (crates/fonts links them in under these names).
extern "C" const std::uint8_t quarn_fonts_inter_regular[];
extern "C" const std::uint8_t quarn_fonts_inter_regular_end[];
extern "C" const std::uint8_t quarn_fonts_inter_semibold[];
extern "C" const std::uint8_t quarn_fonts_inter_semibold_end[];

namespace quarn_desktop::theme::faces {

namespace {
std::span<const std::uint8_t> span(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

std::span<const std::uint8_t> inter_regular() { return span(quarn_fonts_inter_regular, quarn_fonts_inter_regular_end); }
std::span<const std::uint8_t> inter_medium() { return span(quarn_desktop_inter_medium, quarn_desktop_inter_medium_end); }
std::span<const std::uint8_t> inter_semibold() {
  return span(quarn_fonts_inter_semibold, quarn_fonts_inter_semibold_end);
}
std::span<const std::uint8_t> jetbrains_mono() {
  return span(quarn_desktop_jetbrains_mono, quarn_desktop_jetbrains_mono_end);
}

}  // namespace quarn_desktop::theme::faces
