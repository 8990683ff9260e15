#pragma once
// A signature or initials picture, checked, turned upright, bounded in size
// and re-encoded, so that every one that exists can be previewed, kept in
// the preferences and placed on a page as a picture stamp. Values are
// immutable; copies share both buffers and may cross threads.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_filters/codec/image.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"
#include "quarn_render/inspect/model.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"

namespace quarn_engine::signature_image {

// Why a picture is refused. TooLargeToPreview is the refusal of the
// signature preview, which checks a placed picture's size before decoding.
class SignatureImageError {
 public:
  enum class Kind : std::uint8_t { Unsupported, TooLarge, TooLargeToPreview, Read, Decode };

  static SignatureImageError unsupported() { return SignatureImageError(Kind::Unsupported, {}); }
  static SignatureImageError too_large() { return SignatureImageError(Kind::TooLarge, {}); }
  static SignatureImageError too_large_to_preview() {
    return SignatureImageError(Kind::TooLargeToPreview, {});
  }
  // `reason`: the system's own text for the failed read.
  static SignatureImageError read(std::string reason) {
    return SignatureImageError(Kind::Read, std::move(reason));
  }
  // `reason`: the image library's own text.
  static SignatureImageError decode(std::string reason) {
    return SignatureImageError(Kind::Decode, std::move(reason));
  }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string message() const;

 private:
  SignatureImageError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// The limits every source picture is held to.
inline constexpr std::uint64_t kMaxSourceBytes = 4194304;
inline constexpr std::uint32_t kMaxDecodedSide = 8192;
inline constexpr std::uint64_t kMaxDecoderMemory = 134217728;
inline constexpr std::uint64_t kMaxDecodedPixels = 33554432;
// What a kept picture may hold.
inline constexpr std::uint32_t kMaxSide = 4096;
inline constexpr std::uint64_t kMaxPixels = 4194304;
inline constexpr std::uint64_t kMaxPngBytes = 4194304;

// A PNG or JPEG file (told by its leading bytes) decoded within the limits,
// turned upright by its EXIF orientation and reduced by area averaging to at
// most 4096 pixels a side and 4,194,304 pixels; never enlarged. 8-bit
// samples with 1 to 4 channels (grey, grey and alpha, RGB, RGBA).
std::expected<quarn_filters::codec::Pixels, SignatureImageError> decode_source(
    std::span<const std::uint8_t> bytes);

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

struct SignatureImage {
  SharedBytes png;     // RGBA, 8 bits a channel, at most 4,194,304 bytes
  SharedBytes pixels;  // RGBA rows top to bottom, width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static std::expected<SignatureImage, SignatureImageError> from_bytes(std::span<const std::uint8_t> bytes);
  // Reads at most one byte past the source limit from the open file, so an
  // oversized file is refused as too large rather than cut short.
  static std::expected<SignatureImage, SignatureImageError> read(int fd);

  // A new picture whose near-white pixels turn transparent: full at a
  // darkest channel of `threshold` or more, fading over `softness` levels
  // below it.
  std::expected<SignatureImage, SignatureImageError> remove_white_background(std::uint8_t threshold,
                                                                             std::uint8_t softness) const;

  // Where the picture lands when placed at `at` (user space) on the page:
  // fitted into 150 x 32 points (24 for initials), reading upright on the
  // page's rotation, `at` the middle of its leading edge. None for a point
  // or size that is not finite.
  std::optional<quarn_geom::Rect> rect(const quarn_render::inspect::model::PageInfo& page,
                                       quarn_geom::Point at, bool initials) const;
  // The undo step that places the picture there as a picture stamp.
  std::optional<edit::Edit> edit(std::size_t page_index, const quarn_render::inspect::model::PageInfo& page,
                                 quarn_geom::Point at, bool initials, std::string_view author) const;
};

// A signature or initials picture stamp while it is dragged: the page
// without it, and the picture itself with its turn and opacity, drawn by
// the caller over the page.
struct ImageSignaturePreview {
  quarn_render::raster::RenderConfig config;
  SignatureImage image;
  doc_state::SharedBytes background;
  int rotation = 0;  // 0, 90, 180 or 270
  std::size_t page = 0;
  float opacity = 1;  // 0 to 1

  quarn_render::raster::pool::RenderPool renderer() const;
  // The page behind the signature, drawn once on the caller's thread by a
  // renderer of its own. The scale must be finite and positive.
  std::expected<quarn_render::raster::RenderedPage, std::string> render_background(float scale) const;
};

}  // namespace quarn_engine::signature_image
