#pragma once
// The optimiser's record types: its options with the two named presets, the
// counters of one run, the progress stages and the error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "quarn_cos/error.hpp"

namespace quarn_optimize {

// How colour and grey images are stored after the image pass.
struct ColorCompression {
  struct Jpeg {
    std::uint8_t quality = 60;  // 1 to 100
    bool operator==(const Jpeg&) const = default;
  };
  struct Zip {
    bool operator==(const Zip&) const = default;
  };
  struct Retain {
    bool operator==(const Retain&) const = default;
  };
  std::variant<Jpeg, Zip, Retain> value = Jpeg{};

  ColorCompression() = default;
  ColorCompression(Jpeg j) : value(j) {}
  ColorCompression(Zip z) : value(z) {}
  ColorCompression(Retain r) : value(r) {}

  static ColorCompression jpeg(std::uint8_t quality) { return ColorCompression(Jpeg{quality}); }
  static ColorCompression zip() { return ColorCompression(Zip{}); }
  static ColorCompression retain() { return ColorCompression(Retain{}); }

  bool is_jpeg() const { return std::holds_alternative<Jpeg>(value); }
  bool is_zip() const { return std::holds_alternative<Zip>(value); }
  bool is_retain() const { return std::holds_alternative<Retain>(value); }
  // The JPEG quality, when the compression is Jpeg.
  std::optional<std::uint8_t> quality() const {
    if (const auto* j = std::get_if<Jpeg>(&value)) return j->quality;
    return std::nullopt;
  }

  bool operator==(const ColorCompression&) const = default;
};

// How black-and-white images are stored after the image pass.
enum class MonoCompression : std::uint8_t { CcittG4, Jbig2, Retain };

// Target version of the optimised copy; the name of a level is the version
// text written for it.
enum class Compatibility : std::uint8_t { Retain, V1_4, V1_5, V1_6, V1_7, V2_0 };

inline std::string_view compatibility_name(Compatibility c) {
  switch (c) {
    case Compatibility::Retain: return "retain";
    case Compatibility::V1_4: return "1.4";
    case Compatibility::V1_5: return "1.5";
    case Compatibility::V1_6: return "1.6";
    case Compatibility::V1_7: return "1.7";
    case Compatibility::V2_0: return "2.0";
  }
  return "retain";
}

// A level as people write it: white space around it, a leading "pdf " in
// any letter case, and "retain" in any letter case ("PDF 1.7 ", "Retain").
std::optional<Compatibility> compatibility_from_name(std::string_view name);

// Options of one class of images (colour or grey).
struct ImageClassOptions {
  bool downsample = true;
  double ppi = 150.0;
  double above_ppi = 225.0;
  ColorCompression compression = ColorCompression::jpeg(60);

  bool operator==(const ImageClassOptions&) const = default;
};

// Options of black-and-white images and image masks.
struct MonoOptions {
  bool downsample = true;
  double ppi = 300.0;
  double above_ppi = 450.0;
  MonoCompression compression = MonoCompression::CcittG4;

  bool operator==(const MonoOptions&) const = default;
};

// Every option of one run. The default is the standard preset.
struct OptimizeOptions {
  Compatibility compatibility = Compatibility::Retain;
  ImageClassOptions color{};
  ImageClassOptions gray{};
  MonoOptions mono{};
  bool merge_fragments = true;
  bool discard_thumbnails = true;
  bool discard_alternate_images = true;
  bool discard_tags = false;
  bool discard_print_settings = false;
  bool flate_unencoded = true;
  bool object_streams = true;
  bool lzw_to_flate = true;
  bool remove_invalid_links = true;
  bool remove_unreferenced_dests = true;

  // Floating-point fields compare exactly, so a NaN never equals.
  bool operator==(const OptimizeOptions&) const = default;
};

// The named option records, "standard" and "mobile"; Custom stands for any
// other record and has no name.
class Preset {
 public:
  enum Value : std::uint8_t { Standard, Mobile, Custom };

  constexpr Preset(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // Empty for Custom.
  std::string_view name() const {
    return value_ == Standard ? "standard" : value_ == Mobile ? "mobile" : "";
  }
  // Exactly "standard" or "mobile"; every other text is Custom, which a
  // caller answers as a preset it doesn't know.
  static Preset from_name(std::string_view name) {
    if (name == "standard") return Preset(Standard);
    if (name == "mobile") return Preset(Mobile);
    return Preset(Custom);
  }

  // The preset's record; Custom has none of its own and gives the default
  // record, the standard one.
  static OptimizeOptions options(Preset preset) {
    OptimizeOptions o;
    if (preset.value_ == Mobile) {
      o.color = ImageClassOptions{true, 96.0, 144.0, ColorCompression::jpeg(80)};
      o.gray = o.color;
    }
    return o;
  }
  // The preset whose record equals `options` in every field, or none
  // (a custom record).
  static std::optional<Preset> of(const OptimizeOptions& options) {
    if (options == Preset::options(Standard)) return Preset(Standard);
    if (options == Preset::options(Mobile)) return Preset(Mobile);
    return std::nullopt;
  }

 private:
  Value value_;
};

// One run's counters.
struct OptimizeReport {
  std::uint64_t merged_images = 0;
  std::uint64_t fragments_merged = 0;
  std::uint64_t images = 0;
  std::uint64_t images_resampled = 0;
  std::uint64_t images_recompressed = 0;
  std::uint64_t images_refused = 0;
  std::uint64_t image_bytes_before = 0;
  std::uint64_t image_bytes_after = 0;
  std::uint64_t thumbnails = 0;
  std::uint64_t alternate_images = 0;
  std::uint64_t print_settings = 0;
  std::uint64_t streams_compressed = 0;
  std::uint64_t lzw_streams = 0;
  std::uint64_t invalid_links = 0;
  std::uint64_t invalid_bookmarks = 0;
  std::uint64_t unreferenced_dests = 0;
  std::uint64_t unused_xobjects = 0;
  bool tags_removed = false;

  bool operator==(const OptimizeReport&) const = default;
};

// What the driver and its passes report to the progress callback.
struct Stage {
  struct Image {
    std::size_t done = 0;
    std::size_t total = 0;
    bool operator==(const Image&) const = default;
  };
  struct Fragments {
    bool operator==(const Fragments&) const = default;
  };
  struct CleanUp {
    bool operator==(const CleanUp&) const = default;
  };
  std::variant<Image, Fragments, CleanUp> value;

  Stage(Image i) : value(i) {}
  Stage(Fragments f) : value(f) {}
  Stage(CleanUp c) : value(c) {}

  bool operator==(const Stage&) const = default;
};

// The progress callback: true to go on, false to stop the run.
using Progress = std::function<bool(const Stage&)>;

class OptimizeError {
 public:
  enum class Kind : std::uint8_t { NoPageTree, Cos, Cancelled };

  static OptimizeError no_page_tree() { return OptimizeError(Kind::NoPageTree); }
  static OptimizeError cos(quarn_cos::CosError e) {
    OptimizeError o(Kind::Cos);
    o.cos_ = std::move(e);
    return o;
  }
  static OptimizeError cancelled() { return OptimizeError(Kind::Cancelled); }

  Kind kind() const { return kind_; }
  // The wrapped error, for Cos.
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }

  std::string message() const {
    switch (kind_) {
      case Kind::NoPageTree: return "the document has no page tree";
      case Kind::Cos: return cos_ ? cos_->message() : std::string();
      case Kind::Cancelled: return "the optimization was cancelled";
    }
    return {};
  }

  bool operator==(const OptimizeError&) const = default;

 private:
  explicit OptimizeError(Kind k) : kind_(k) {}
  Kind kind_;
  std::optional<quarn_cos::CosError> cos_;
};

}  // namespace quarn_optimize

template <>
struct fmt::formatter<quarn_optimize::OptimizeError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_optimize::OptimizeError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
