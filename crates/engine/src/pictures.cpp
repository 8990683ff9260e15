#include "quarn_engine/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "quarn_create/images.hpp"
#include "quarn_engine/open.hpp"
#include "quarn_organize/import.hpp"

namespace quarn_engine::pictures {

Rect fit_picture(Rect box, double width, double height) {
  for (double v : box) {
    if (!std::isfinite(v)) return box;
  }
  Rect n{std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]), std::max(box[1], box[3])};
  double bw = n[2] - n[0], bh = n[3] - n[1];
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!positive(bw) || !positive(bh) || !positive(width) || !positive(height)) return n;
  double scale = std::min(bw / width, bh / height);
  double w = scale * width, h = scale * height;
  if (std::abs(w - bw) <= 1e-9 * bw && std::abs(h - bh) <= 1e-9 * bh) return n;
  double cx = (n[0] + n[2]) / 2, cy = (n[1] + n[3]) / 2;
  return Rect{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

namespace {

// A PDF file may carry a little junk before its header.
bool looks_like_pdf(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kMarker = "%PDF-";
  auto head = bytes.first(std::min<std::size_t>(bytes.size(), 1024));
  std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return text.find(kMarker) != std::string_view::npos;
}

}  // namespace

std::expected<MarkSource, error::EditError> mark_source(quarn_cos::document::Document& document,
                                                        const MarkFile& file) {
  std::span<const std::uint8_t> bytes;
  if (file.bytes) bytes = *file.bytes;
  if (looks_like_pdf(bytes)) {
    auto source = file.bytes ? file.bytes : std::make_shared<const std::vector<std::uint8_t>>();
    auto parsed = quarn_cos::document::Document::open_as(source, open::kDecodeLimit);
    if (!parsed) return std::unexpected(error::EditError::couldnt_use(file.name + ": " + parsed.error().message()));
    auto form = quarn_organize::import::page_as_form(document, *parsed, file.page);
    if (!form) return std::unexpected(error::EditError::organize(form.error()));
    return MarkSource{form->first, form->second.first, form->second.second, false};
  }
  auto image = quarn_create::image_xobject(document, file.name, bytes);
  if (!image) return std::unexpected(error::EditError::create(image.error()));
  return MarkSource{image->reference, image->width, image->height, true};
}

std::expected<Poster, error::EditError> model_poster(quarn_cos::document::Document& document, Rect box,
                                                     const MarkFile& file) {
  auto source = mark_source(document, file);
  if (!source) return std::unexpected(source.error());
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!positive(source->width) || !positive(source->height))
    return std::unexpected(error::EditError::couldnt_use(file.name + ": the poster has no area"));
  return Poster{source->object, source->width, source->height, fit_picture(box, source->width, source->height),
                source->is_image};
}

}  // namespace quarn_engine::pictures

namespace quarn_engine::pictures {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t be16(Bytes b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
std::uint32_t be32(Bytes b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t le32(Bytes b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

bool starts(Bytes b, std::initializer_list<std::uint8_t> sig) {
  if (b.size() < sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), b.begin());
}

// TIFF structure (a TIFF file, or the EXIF block of a JPEG): the value of one
// tag of the first directory.
std::optional<std::uint32_t> tiff_tag(Bytes t, std::uint16_t wanted) {
  if (t.size() < 8) return std::nullopt;
  bool le = t[0] == 'I' && t[1] == 'I';
  if (!le && !(t[0] == 'M' && t[1] == 'M')) return std::nullopt;
  auto u16 = [&](std::size_t at) { return le ? le16(t, at) : be16(t, at); };
  auto u32 = [&](std::size_t at) { return le ? le32(t, at) : be32(t, at); };
  std::size_t ifd = u32(4);
  if (ifd + 2 > t.size()) return std::nullopt;
  std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t e = ifd + 2 + i * 12;
    if (e + 12 > t.size()) return std::nullopt;
    if (u16(e) != wanted) continue;
    std::uint32_t type = u16(e + 2);
    return type == 3 ? u16(e + 8) : u32(e + 8);
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg(Bytes b, bool turned) {
  std::optional<std::uint32_t> orientation;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    std::size_t length = be16(b, at + 2);
    if (length < 2 || at + 2 + length > b.size()) return std::nullopt;
    Bytes segment = b.subspan(at + 4, length - 2);
    if (marker == 0xE1 && segment.size() > 6 && std::equal(segment.begin(), segment.begin() + 6, "Exif\0\0")) {
      orientation = tiff_tag(segment.subspan(6), 0x0112);
    }
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (segment.size() < 5) return std::nullopt;
      std::uint32_t h = be16(segment, 1), w = be16(segment, 3);
      // Quarter turns (5 to 8) swap the sides; huge pictures skip the check.
      if (turned && orientation && *orientation >= 5 && *orientation <= 8 && static_cast<std::uint64_t>(w) * h <= 67108864) {
        std::swap(w, h);
      }
      return std::pair(w, h);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

static std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(Bytes b, bool turned) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  if (starts(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) && b.size() >= 24) {
    size = std::pair(be32(b, 16), be32(b, 20));
  } else if (starts(b, {0xFF, 0xD8, 0xFF})) {
    size = jpeg(b, turned);
  } else if ((starts(b, {'G', 'I', 'F', '8', '7', 'a'}) || starts(b, {'G', 'I', 'F', '8', '9', 'a'})) &&
             b.size() >= 10) {
    size = std::pair(le16(b, 6), le16(b, 8));
  } else if (starts(b, {'B', 'M'}) && b.size() >= 26) {
    auto h = static_cast<std::int32_t>(le32(b, 22));
    size = std::pair(le32(b, 18), static_cast<std::uint32_t>(h < 0 ? -static_cast<std::int64_t>(h) : h));
  } else if (starts(b, {'I', 'I', 42, 0}) || starts(b, {'M', 'M', 0, 42})) {
    auto w = tiff_tag(b, 256), h = tiff_tag(b, 257);
    if (w && h) size = std::pair(*w, *h);
  }
  if (!size || size->first == 0 || size->second == 0) return std::nullopt;
  return size;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions(std::span<const std::uint8_t> b) {
  return header_size(b, true);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> stored_size(std::span<const std::uint8_t> b) {
  return header_size(b, false);
}

}  // namespace quarn_engine::pictures
