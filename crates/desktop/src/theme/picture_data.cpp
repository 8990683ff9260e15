// The pictures linked into the program as read-only data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_platform/incbin.hpp"

// The files' digests, so that the object changes whenever a picture does.
[[maybe_unused]] static const char kPictureDigests[] = QUARN_PICTURES_SHA256;

// Each entry is used below through two symbols, the name given here and the same name with _end. A
// new screenshot needs an entry here and a row in screenshot_png.
QUARN_INCBIN(quarn_desktop_logo, QUARN_PICTURES_DIR "/quarn-logo.png")
QUARN_INCBIN(quarn_desktop_icon, QUARN_PICTURES_DIR "/quarn-icon.png")
QUARN_INCBIN(quarn_desktop_shot_ocr_editor, QUARN_PICTURES_DIR "/screenshots/ocr-editor.png")
QUARN_INCBIN(quarn_desktop_shot_ocr_verify, QUARN_PICTURES_DIR "/screenshots/ocr-verify.png")
QUARN_INCBIN(quarn_desktop_shot_redaction, QUARN_PICTURES_DIR "/screenshots/redaction.png")
QUARN_INCBIN(quarn_desktop_shot_fill_sign, QUARN_PICTURES_DIR "/screenshots/fill-sign.png")

namespace quarn_desktop::theme::pictures {

namespace {
// end lies one past the last byte, so the difference is the size. Both pointers must belong to the
// same picture.
std::span<const std::uint8_t> span(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

std::span<const std::uint8_t> logo_png() { return span(quarn_desktop_logo, quarn_desktop_logo_end); }
std::span<const std::uint8_t> icon_png() { return span(quarn_desktop_icon, quarn_desktop_icon_end); }

// The path must match a row in full, folder included: "ocr-editor.png" alone gives nullopt. The
// table is local, but the returned span points at the linked data and stays valid after the call.
std::optional<std::span<const std::uint8_t>> screenshot_png(std::string_view path) {
  // The array's size must equal the number of rows. A larger size would add rows with an empty
  // name and no bytes, and an empty path would match them.
  const std::array<std::pair<std::string_view, std::span<const std::uint8_t>>, 4> shots{{
      {"screenshots/ocr-editor.png", span(quarn_desktop_shot_ocr_editor, quarn_desktop_shot_ocr_editor_end)},
      {"screenshots/ocr-verify.png", span(quarn_desktop_shot_ocr_verify, quarn_desktop_shot_ocr_verify_end)},
      {"screenshots/redaction.png", span(quarn_desktop_shot_redaction, quarn_desktop_shot_redaction_end)},
      {"screenshots/fill-sign.png", span(quarn_desktop_shot_fill_sign, quarn_desktop_shot_fill_sign_end)},
  }};
  for (const auto& [name, bytes] : shots)
    if (name == path) return bytes;
  return std::nullopt;
}

}  // namespace quarn_desktop::theme::pictures
