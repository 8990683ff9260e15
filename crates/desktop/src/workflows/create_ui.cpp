#include "quarn_desktop/workflows/create_ui.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/white_space.hpp"
#include "weft_ui/drag_number.hpp"

namespace quarn_desktop::workflows::create_ui {

namespace tk = weft_ui::tk;
namespace png = quarn_filters::codec::png;

namespace {

constexpr std::string_view kBadImage = "the clipboard image is empty, malformed or exceeds size limits";

bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t length) {
  if (width < 1 || height < 1 || width > kMaxClipSide || height > kMaxClipSide) return false;
  return length == width * height * 4 && length <= kMaxClipBytes;
}

}  // namespace

// GCC 12 takes the variant's reset of a text result for a free of a non-heap
// object (a false report of -Wfree-nonheap-object).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
std::optional<Clip> read_clipboard(const quarn_platform::os_clipboard::Tools& tools) {
  // The clipboard layer holds its process-wide lock for each access.
  if (auto offered = quarn_platform::os_clipboard::read_png(tools)) {
    // The size is checked before anything is decoded.
    auto header = png::header(*offered);
    if (!header || !fits(header->width, header->height, std::uint64_t{header->width} * header->height * 4))
      return std::nullopt;
    auto image = png::decode(*offered, kMaxClipBytes);
    if (!image) return std::nullopt;
    const auto& p = image->pixels;
    auto rgba = quarn_desktop::theme::pictures::as_rgba(p.width, p.height, p.channels, p.data);
    if (!rgba || !fits(image->pixels.width, image->pixels.height, rgba->size())) return std::nullopt;
    return Clip{Clip::Image{std::move(*rgba), image->pixels.width, image->pixels.height}};
  }
  auto text = quarn_platform::os_clipboard::read_text();
  if (!text) return std::nullopt;
  // Blank is blank in any script: no-break and ideographic spaces too.
  if (quarn_platform::utf8::trim_white_space(*text).empty()) return std::nullopt;
  return Clip{Clip::Text{std::move(*text)}};
}
#pragma GCC diagnostic pop

std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::uint64_t width, std::uint64_t height,
                                                                    std::span<const std::uint8_t> rgba) {
  if (width > std::numeric_limits<std::uint32_t>::max() || height > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string("number too large to fit in target type"));
  if (!fits(width, height, rgba.size())) return std::unexpected(std::string(kBadImage));
  png::EncodeOptions options;
  options.opaque_as_rgb = false;
  auto encoded = png::encode(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4, rgba, options);
  if (!encoded) return std::unexpected(std::string(encoded.error().message()));
  return std::move(*encoded);
}

std::string images_document_name(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& images) {
  if (images.size() == 1) return files::name_stem(images.front().first) + ".pdf";
  return "Images.pdf";
}

BodyResult image_import_body(tk::Ui& ui, ImageImport& import) {
  BodyResult out;
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  const tk::FontId font = dialogs::family_font(ui.ctx(), "proportional", 13.0f);
  const tk::FontId muted = dialogs::family_font(ui.ctx(), "proportional", 12.0f);
  dialogs::title_row(ui, "", i18n::t("Create PDF from images"), 18.0f);
  dialogs::wrapped_text(ui, i18n::fmt("Selected image files: {count}", {{"count", std::to_string(import.images.size())}}),
                        font, tokens.text);
  ui.add_space(8.0f);
  widgets::radio_value(ui, import.mode, std::uint8_t{0}, i18n::t("Use image resolution"));
  dialogs::wrapped_text(ui, i18n::t("Use each image's embedded DPI; use 72 DPI when it is absent."), muted,
                        tokens.muted_text);
  widgets::radio_value(ui, import.mode, std::uint8_t{1}, i18n::t("Use 72 DPI (one point per pixel)"));
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    const tk::Id by = widgets::radio_value(row, import.mode, std::uint8_t{2}, i18n::t("Use custom DPI")).id;
    row.scope([&](tk::Ui& field) {
      field.set_enabled(import.mode == 2);
      weft_ui::drag_number::show(field, field.make_id("custom-dpi"), import.custom_dpi, {1.0, 1.0, 1200.0, 0, " DPI"},
                                 {90.0f, 26.0f}, by);
    });
  });
  dialogs::wrapped_text(ui, i18n::t("DPI sets the printed page size without resampling the image."), muted,
                        tokens.muted_text);
  ui.add_space(12.0f);
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Create", true}, dialogs::RowButton{"Cancel"}};
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Create" ? out.create : out.cancel) = true;
  return out;
}

}  // namespace quarn_desktop::workflows::create_ui
