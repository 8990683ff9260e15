// JPEG and JPEG 2000 files stored as they are, with only their headers read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "decoders.hpp"
#include "quarn_create/embed.hpp"
#include "quarn_filters/codec/sniff.hpp"

namespace quarn_create {

using namespace quarn_cos::object;

namespace {

std::unexpected<CreateError> fail(std::string_view name, std::string message) {
  return std::unexpected(CreateError::file(std::string(name), std::move(message)));
}

// Neither reader checks bounds, so callers must first make sure that two or four bytes exist at
// the offset.
std::uint32_t be16(std::span<const std::uint8_t> d, std::size_t at) { return std::uint32_t(d[at] << 8 | d[at + 1]); }
std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

constexpr std::string_view kExtendedXmp = "http://ns.adobe.com/xmp/extension/";  // 34 bytes, then a zero

// Counts the Extended XMP segments: a file made of thousands of them is
// not worth decoding.
std::size_t extended_xmp_segments(std::span<const std::uint8_t> d) {
  // Starts behind the two-byte start marker. The scan is lenient: stray bytes are stepped over,
  // and data that ends early simply ends the count.
  std::size_t count = 0, i = 2;
  while (i < d.size()) {
    if (d[i] != 0xFF) {
      ++i;
      continue;
    }
    if (i + 1 >= d.size()) break;
    std::uint8_t code = d[i + 1];
    if (code == 0xFF) {
      ++i;
      continue;
    }
    if (code == 0xD9 || code == 0xDA) break;
    // These markers have no length field, so only their own two bytes are skipped.
    if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      i += 2;
      continue;
    }
    if (i + 3 >= d.size()) break;
    // The length field counts its own two bytes. Raising smaller values to 2 makes the step below
    // at least four bytes long.
    std::size_t length = std::max<std::size_t>(be16(d, i + 2), 2);
    // 35 is the 34-byte name plus its closing zero, and the other 2 are the length field. The size
    // test keeps the compare inside the data.
    if (code == 0xE1 && length >= 2 + 35 && i + 4 + 35 <= d.size() &&
        std::memcmp(d.data() + i + 4, kExtendedXmp.data(), kExtendedXmp.size()) == 0 && d[i + 4 + 34] == 0)
      ++count;
    i += 2 + length;
  }
  return count;
}

// Applies an EXIF orientation (2 … 8) to decoded pixels.
decoders::Pixels orient(const decoders::Pixels& in, int orientation) {
  // Orientations from 5 up exchange rows and columns, so a 3 × 2 picture comes out as 2 × 3.
  bool swap = orientation >= 5;
  decoders::Pixels out;
  out.channels = in.channels;
  out.width = swap ? in.height : in.width;
  out.height = swap ? in.width : in.height;
  out.data.resize(in.data.size());
  std::uint64_t w = in.width, h = in.height, c = in.channels;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      // (nx, ny) is where the source pixel lands. With w = 3, h = 2 and orientation 6, the pixel
      // at (0, 0) goes to (1, 0) and the one at (2, 1) to (0, 2), a quarter turn clockwise.
      std::uint64_t nx = x, ny = y;
      switch (orientation) {
        case 2: nx = w - 1 - x; break;
        case 3: nx = w - 1 - x, ny = h - 1 - y; break;
        case 4: ny = h - 1 - y; break;
        case 5: nx = y, ny = x; break;
        case 6: nx = h - 1 - y, ny = x; break;
        case 7: nx = h - 1 - y, ny = w - 1 - x; break;
        case 8: nx = y, ny = w - 1 - x; break;
        default: break;
      }
      std::memcpy(out.data.data() + (ny * out.width + nx) * c, in.data.data() + (y * w + x) * c, c);
    }
  return out;
}

// Takes the JFIF density from the source file so that the re-encoded one can keep its resolution.
// The two values trade places when the picture is laid on its side. A unit other than 1 or 2, or
// no JFIF segment before the scan, gives a default density.
decoders::Density upright_density(std::span<const std::uint8_t> d, bool swap) {
  std::size_t i = 2;
  // i moves on only after a segment is known to fit, so this subtraction cannot wrap once the
  // input has two bytes.
  while (d.size() - i >= 4) {
    if (d[i] != 0xFF || d[i + 1] == 0xDA) break;
    std::size_t length = be16(d, i + 2);
    if (length < 2 || i + 2 + length > d.size()) break;
    auto payload = d.subspan(i + 4, length - 2);
    if (d[i + 1] == 0xE0 && payload.size() >= 5 && std::memcmp(payload.data(), "JFIF\0", 5) == 0) {
      if (payload.size() >= 12 && (payload[7] == 1 || payload[7] == 2)) {
        decoders::Density dens{payload[7], static_cast<std::uint16_t>(be16(payload, 8)),
                               static_cast<std::uint16_t>(be16(payload, 10))};
        if (swap) std::swap(dens.x, dens.y);
        return dens;
      }
      return {};
    }
    i += 2 + length;
  }
  return {};
}

// The file turned upright when its EXIF orientation asks for it; none to
// keep the file as it is.
std::optional<std::vector<std::uint8_t>> upright(std::span<const std::uint8_t> data) {
  if (extended_xmp_segments(data) > 1024) return std::nullopt;
  const auto header = quarn_filters::codec::header(data);
  if (!header || header->format != quarn_filters::codec::Format::Jpeg) return std::nullopt;
  const auto orientation = header->orientation;
  // An upright picture keeps its original bytes and loses no quality to a second encoding.
  if (!orientation || *orientation == 1) return std::nullopt;
  // Multiplied in 64 bits to avoid overflow; 8192 × 8192 is exactly the limit and still passes.
  if (std::uint64_t(header->width) * header->height > 67108864) return std::nullopt;
  auto pixels = decoders::jpeg_decode(data, 536870912);
  // A failed decode is not an error here: jpeg goes on with the original bytes.
  if (!pixels) return std::nullopt;
  decoders::Pixels turned = orient(*pixels, *orientation);
  return decoders::jpeg_encode(turned, 92, upright_density(data, *orientation >= 5));
}

}  // namespace

// Joins the ICC profile parts of a JPEG, which may arrive in any order. Sequence numbers must run
// from 1 to the stated count, and the parts must agree on that count; otherwise the whole profile
// is dropped instead of being returned in pieces. Parts 2/2 and 1/2 are joined as 1 then 2, while
// two parts marked 1/2 fail at the second, where 2 is expected.
std::optional<std::vector<std::uint8_t>> jpeg_icc(std::vector<IccChunk> chunks) {
  if (chunks.empty()) return std::nullopt;
  std::uint8_t count = chunks.front().count;
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
  if (chunks.size() != count) return std::nullopt;
  std::vector<std::uint8_t> profile;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].sequence != i + 1 || chunks[i].count != count) return std::nullopt;
    profile.insert(profile.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
  }
  return profile;
}

// Walks the marker segments up to the first scan to learn size, components, resolution and colour
// profile. It reads the bytes that will be stored, so after a turn by upright the values describe
// the re-encoded file. Unlike the scan for XMP segments, a truncated segment is an error here.
std::expected<Embedded, CreateError> jpeg(std::string_view name, std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> data;
  if (auto turned = upright(input)) data = std::move(*turned);
  else data.assign(input.begin(), input.end());
  std::span<const std::uint8_t> d(data);

  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return fail(name, "not a JPEG file");
  double dpi_x = 72, dpi_y = 72;
  bool frame = false, adobe = false;
  std::uint32_t width = 0, height = 0, components = 0;
  std::vector<IccChunk> chunks;
  std::size_t i = 2;
  while (i < d.size()) {
    if (d[i] != 0xFF) {
      ++i;
      continue;
    }
    while (i < d.size() && d[i] == 0xFF) ++i;
    if (i >= d.size()) return fail(name, "truncated JPEG marker");
    std::uint8_t code = d[i++];
    if (code == 0xD9 || code == 0xDA) break;
    // Standalone markers: reading a length here would take the following bytes for one.
    if (code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (d.size() - i < 2) return fail(name, "truncated JPEG segment length");
    std::size_t length = be16(d, i);
    if (length < 2) return fail(name, "invalid JPEG segment length");
    if (length > d.size() - i) return fail(name, "truncated JPEG segment");
    // The length includes its own two bytes, so the payload is two shorter, and adding length to i
    // lands just past the segment.
    auto payload = d.subspan(i + 2, length - 2);
    if (code == 0xE0 && payload.size() >= 12 && std::memcmp(payload.data(), "JFIF\0", 5) == 0) {
      std::uint32_t unit = payload[7], x = be16(payload, 8), y = be16(payload, 10);
      // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre becomes 118 ×
      // 2.54 = 299.72. Unit 0 states only a pixel ratio, so it leaves 72, as does a zero in either
      // direction.
      if (x && y) {
        if (unit == 1) dpi_x = x, dpi_y = y;
        else if (unit == 2) dpi_x = x * 2.54, dpi_y = y * 2.54;
      }
    } else if (code == 0xE2 && payload.size() >= 14 && std::memcmp(payload.data(), "ICC_PROFILE\0", 12) == 0) {
      // After the identifier come the part number and the total, then profile data. Parts are only
      // gathered here; jpeg_icc orders and checks them.
      chunks.push_back({payload[12], payload[13], std::vector<std::uint8_t>(payload.begin() + 14, payload.end())});
    } else if (code == 0xEE && payload.size() >= 5 && std::memcmp(payload.data(), "Adobe", 5) == 0) {
      adobe = true;
    } else if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC && !frame) {
      // C4, C8 and CC lie in the same code range but do not start a frame, hence their exclusion.
      // Sample precision fills byte 0, so the height starts at 1. Only the first frame is read.
      if (payload.size() < 6) return fail(name, "bad frame header");
      frame = true;
      height = be16(payload, 1);
      width = be16(payload, 3);
      components = payload[5];
    }
    i += length;
  }
  if (!frame || width == 0 || height == 0) return fail(name, "no image size");
  if (components != 1 && components != 3 && components != 4)
    return fail(name, fmt::format("{} colour components are not supported", components));
  Embedded e;
  // Four-component files with an Adobe marker hold inverted ink values. The reversed Decode ranges
  // make the PDF reader flip them, so the JPEG data can stay as it is.
  if (components == 4 && adobe)
    e.dict.set("Decode", Object(Array{Object(1), Object(0), Object(1), Object(0), Object(1), Object(0), Object(1), Object(0)}));
  e.dict.set("ColorSpace", Object::name(components == 1 ? "DeviceGray" : components == 3 ? "DeviceRGB" : "DeviceCMYK"));
  e.dict.set("BitsPerComponent", Object(8));
  e.dict.set("Filter", Object::name("DCTDecode"));
  e.icc_profile = jpeg_icc(std::move(chunks));
  e.width = width;
  e.height = height;
  e.dpi_x = dpi_x;
  e.dpi_y = dpi_y;
  e.encoded = true;
  // Moved only now, because d and the payload spans view this buffer during the walk.
  e.data = std::move(data);
  return e;
}

// Splits one level of JPEG 2000 boxes; callers run it again on a box's content to go deeper. The
// contents are views into d, so the input must outlive the result. Damaged data ends the list
// early instead of raising an error.
std::vector<Jp2Box> jp2_boxes(std::span<const std::uint8_t> d) {
  std::vector<Jp2Box> boxes;
  std::size_t at = 0;
  while (d.size() - at >= 8) {
    std::uint64_t lbox = be32(d, at);
    std::string type(reinterpret_cast<const char*>(d.data() + at + 4), 4);
    std::uint64_t length, header = 8;
    // Length 0 means the box runs to the end, and 1 means a 64-bit length follows the type, making
    // the header 16 bytes. Other values count the 8-byte header too: 20 leaves 12 bytes of
    // content.
    if (lbox == 0) {
      length = d.size() - at;
    } else if (lbox == 1) {
      if (d.size() - at < 16) break;
      length = std::uint64_t(be32(d, at + 8)) << 32 | be32(d, at + 12);
      header = 16;
    } else {
      length = lbox;
    }
    // An overlong box is cut at the end of the data. Comparing with the bytes left, not adding
    // first, avoids overflow on huge lengths.
    std::uint64_t end = length > d.size() - at ? d.size() : at + length;
    // A length shorter than its own header, such as 2 to 7, would give no valid content range.
    if (length < header || end <= at) break;
    if (at + header > end) break;
    boxes.push_back({type, d.subspan(at + header, end - at - header)});
    at = end;
  }
  return boxes;
}

std::expected<Embedded, CreateError> jpx(std::string_view name, std::span<const std::uint8_t> d) {
  static constexpr std::uint8_t kJp2[] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  std::uint64_t width = 0, height = 0;
  double dpi_x = 72, dpi_y = 72;
  if (d.size() >= 12 && std::memcmp(d.data(), kJp2, 12) == 0) {
    auto boxes = jp2_boxes(d);
    auto jp2h = std::find_if(boxes.begin(), boxes.end(), [](const Jp2Box& b) { return b.type == "jp2h"; });
    if (jp2h == boxes.end()) return fail(name, "a JPEG 2000 file without a header");
    auto inner = jp2_boxes(jp2h->content);
    auto ihdr = std::find_if(inner.begin(), inner.end(), [](const Jp2Box& b) { return b.type == "ihdr"; });
    if (ihdr == inner.end()) return fail(name, "a JPEG 2000 file without image size");
    if (ihdr->content.size() < 8) return fail(name, "bad image header");
    // The image header stores height before width.
    height = be32(ihdr->content, 0);
    width = be32(ihdr->content, 4);
    auto res = std::find_if(inner.begin(), inner.end(), [](const Jp2Box& b) { return b.type == "res "; });
    if (res != inner.end()) {
      auto parts = jp2_boxes(res->content);
      auto r = std::find_if(parts.begin(), parts.end(),
                            [](const Jp2Box& b) { return b.type == "resd" || b.type == "resc"; });
      if (r != parts.end() && r->content.size() >= 10) {
        auto c = r->content;
        // Each resolution is a fraction times a signed power of ten, in points per metre, vertical
        // first. 11811 / 1 × 10^0 × 0.0254 gives about 300 dpi. A zero denominator yields 0, which
        // the test below rejects, keeping 72.
        double vn = be16(c, 0), vd = be16(c, 2), hn = be16(c, 4), hd = be16(c, 6);
        int ve = static_cast<std::int8_t>(c[8]), he = static_cast<std::int8_t>(c[9]);
        double vertical = vd == 0 ? 0 : vn / vd * std::pow(10.0, ve);
        double horizontal = hd == 0 ? 0 : hn / hd * std::pow(10.0, he);
        double y = vertical * 0.0254, x = horizontal * 0.0254;
        if (x > 1 && y > 1) dpi_x = x, dpi_y = y;
      }
    }
  } else {
    if (d.size() < 24) return fail(name, "a damaged JPEG 2000 codestream");
    // A raw codestream gives the grid extent and the image offset, so the width is their
    // difference: 1000 with offset 200 means 800. Checking the offsets first keeps the subtraction
    // from wrapping.
    std::uint64_t xsiz = be32(d, 8), ysiz = be32(d, 12), xo = be32(d, 16), yo = be32(d, 20);
    if (xo >= xsiz || yo >= ysiz) return fail(name, "a damaged JPEG 2000 codestream");
    width = xsiz - xo;
    height = ysiz - yo;
  }
  // Checked while still 64 bits wide, before the values are narrowed for the result.
  if (width < 1 || width > 100000 || height < 1 || height > 100000)
    return fail(name, "unusual JPEG 2000 image size");
  Embedded e;
  // No ColorSpace is set: PDF lets a JPXDecode image take it from the JPEG 2000 data.
  e.dict.set("Filter", Object::name("JPXDecode"));
  e.data.assign(d.begin(), d.end());
  e.width = static_cast<std::uint32_t>(width);
  e.height = static_cast<std::uint32_t>(height);
  e.dpi_x = dpi_x;
  e.dpi_y = dpi_y;
  e.encoded = true;
  return e;
}

}  // namespace quarn_create
