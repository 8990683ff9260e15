// Image files from rendered pages, and the bytes a page is drawn from.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/shown.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/tiff.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/appearances/shown.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/guard.hpp"

namespace quarn_cli::commands {

std::expected<Bytes, std::string> encode_image(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> rgba, ImageFormat format,
                                               int jpeg_quality, double dpi) {
  if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
    return std::unexpected(fmt::format("an image of {}x{} pixels cannot be encoded", width, height));
  namespace codec = quarn_filters::codec;
  auto message = [](const codec::CodecError& e) { return e.message(); };
  switch (format) {
    case ImageFormat::Png: {
      // Rendered pages are mostly flat areas and text: unfiltered rows pack
      // smaller there than with a per-row filter search, and in less time.
      // An opaque page is written as RGB.
      auto out = codec::png::encode(width, height, 4, rgba, {6, codec::png::Filters::None, true});
      if (!out) return std::unexpected(message(out.error()));
      return std::move(*out);
    }
    case ImageFormat::Jpeg: {
      if (width > 65500 || height > 65500)
        return std::unexpected(fmt::format("an image of {}x{} pixels is too large for JPEG", width, height));
      const double d = std::clamp(std::round(dpi), 1.0, 65535.0);
      const auto density = static_cast<std::uint16_t>(d);
      auto out = codec::jpeg::encode(width, height, 4, rgba, {jpeg_quality, {1, density, density}, true});
      if (!out) return std::unexpected(message(out.error()));
      return std::move(*out);
    }
    case ImageFormat::Tiff: {
      auto out = codec::tiff::encode_rgba(width, height, rgba, dpi);
      if (!out) return std::unexpected(message(out.error()));
      return std::move(*out);
    }
  }
  return std::unexpected(std::string("unknown image format"));
}

SharedBytes display_bytes_for(const SharedBytes& bytes, std::optional<std::size_t> page,
                              std::shared_ptr<const quarn_cos::document::Document>* parsed) {
  auto drawn = quarn_platform::guard("drawing missing appearances", [&]() -> SharedBytes {
    auto doc = quarn_cos::document::Document::open_as(bytes, 1073741824);
    if (!doc) return nullptr;
    quarn_annot::draw::AppearanceCache annots;
    quarn_forms::appearances::FieldAppearanceCache fields;
    std::optional<quarn_cos::document::Document> with_annots, with_fields;
    if (page) {
      // The page found by the walk the renderer counts pages with, which
      // stops there; a page past the end draws nothing.
      std::vector<quarn_cos::object::ObjRef> shown;
      quarn_model::PageTree walk(*doc);
      for (std::size_t i = 0; auto found = walk.next(); ++i)
        if (i == *page) {
          shown.push_back(found->id);
          break;
        }
      if (shown.empty()) return nullptr;
      std::unordered_set<quarn_cos::object::ObjRef> widgets;
      for (const auto& entry : quarn_annot::lookup::annots(*doc, shown.front()))
        if (auto ref = entry.as_ref()) widgets.insert(*ref);
      with_annots = quarn_annot::draw::with_missing_appearances_cached(*doc, annots, shown);
      with_fields = quarn_forms::appearances::with_field_appearances_cached(with_annots ? *with_annots : *doc, fields,
                                                                            widgets);
    } else {
      with_annots = quarn_annot::draw::with_missing_appearances_cached(*doc, annots);
      with_fields = quarn_forms::appearances::with_field_appearances_cached(with_annots ? *with_annots : *doc, fields);
    }
    if (with_fields) with_annots = std::move(with_fields);
    if (!with_annots) {
      if (parsed) *parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*doc));
      return nullptr;
    }
    quarn_cos::writer::WriteOptions options;
    options.id_seed = quarn_cos::writer::kDefaultIdSeed;
    options.object_streams = true;
    auto written = quarn_cos::writer::write_incremental(*with_annots, options);
    if (!written) return nullptr;
    return std::make_shared<const Bytes>(std::move(*written));
  });
  return drawn && *drawn ? *drawn : bytes;
}

}  // namespace quarn_cli::commands
