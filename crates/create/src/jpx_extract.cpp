// JPEG 2000 images for extraction, decoded with OpenJPEG from memory. Data
// the decoder refuses gets one retry with its colour boxes repaired.

#include <fmt/format.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "extract_util.hpp"
#include "jpx_decoder.hpp"
#include "quarn_create/extract.hpp"

namespace quarn_create::extract {

namespace {

const std::string kCantDecode = "the JPEG 2000 image can't be decoded";

// Reads four bytes without a bounds check; callers make sure they are there.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// All offsets count from the start of the data, not from the enclosing box, with start < content
// <= end once box_at has filled them.
struct Box {
  std::size_t start = 0;    // of the header
  std::size_t content = 0;  // of the contents
  std::size_t end = 0;
  std::uint32_t type = 0;
};

// Packs four letters in the order be32 reads them, so a box type compares as a plain integer. The
// casts through uint8_t stop a negative char from spilling into the higher bytes.
constexpr std::uint32_t tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The box at `at` within [.., limit); none when its length is smaller than
// its header or runs past the limit.
std::optional<Box> box_at(std::span<const std::uint8_t> data, std::size_t at, std::size_t limit) {
  // The order matters: limit - at would wrap if at lay past the limit.
  if (limit < at || limit - at < 8) return std::nullopt;
  Box b;
  b.start = at;
  b.type = be32(&data[at + 4]);
  std::uint64_t len = be32(&data[at]);
  std::size_t header = 8;
  // A length of 1 means that the real one follows as 64 bits, which makes the header 16 bytes
  // long; a length of 0 means that the box runs to the limit.
  if (len == 1) {
    if (limit - at < 16) return std::nullopt;
    len = (std::uint64_t{be32(&data[at + 8])} << 32) | be32(&data[at + 12]);
    header = 16;
  } else if (len == 0) {
    len = limit - at;
  }
  // A box thus spans at least its own header, so the loops that continue at its end always advance
  // and finish.
  if (len < header || len > limit - at) return std::nullopt;
  b.content = at + header;
  b.end = at + static_cast<std::size_t>(len);
  return b;
}

// Walks the top-level boxes alone. The first malformed one ends the search with none, since the
// position of the next can't be known.
std::optional<Box> find_jp2h(std::span<const std::uint8_t> data) {
  std::size_t at = 0;
  while (at < data.size()) {
    auto b = box_at(data, at, data.size());
    if (!b) return std::nullopt;
    if (b->type == tag("jp2h")) return b;
    at = b->end;
  }
  return std::nullopt;
}

// Looks among the direct children of the header box; a broken box before the palette counts as no
// palette.
bool has_palette(std::span<const std::uint8_t> data) {
  auto h = find_jp2h(data);
  if (!h) return false;
  for (std::size_t at = h->content; at < h->end;) {
    auto b = box_at(data, at, h->end);
    if (!b) return false;
    if (b->type == tag("pclr")) return true;
    at = b->end;
  }
  return false;
}

}  // namespace

// Works in two passes over the header box: the first takes the component count from ihdr, the
// second notes which colour values to replace. Just four bytes per value change in the copy, so
// every box length and offset stays valid.
std::optional<Buffer> util::jp2_repaired(std::span<const std::uint8_t> data) {
  const auto h = find_jp2h(data);
  if (!h) return std::nullopt;
  std::optional<std::uint32_t> replacement;
  for (std::size_t at = h->content; at < h->end;) {
    auto b = box_at(data, at, h->end);
    if (!b) break;
    if (b->type == tag("ihdr")) {
      // Height and width take four bytes each, and the component count the two after them, so ten
      // bytes are needed.
      if (b->end - b->content < 10) return std::nullopt;
      const std::uint32_t n = (std::uint32_t{data[b->content + 8]} << 8) | data[b->content + 9];
      // 17 is greyscale, 16 is sRGB and 12 is CMYK. Other counts, such as 2 for grey with opacity,
      // imply no single space and give none.
      if (n == 1) replacement = 17;
      else if (n == 3) replacement = 16;
      else if (n == 4) replacement = 12;
      else return std::nullopt;
      break;
    }
    at = b->end;
  }
  if (!replacement) return std::nullopt;
  std::vector<std::size_t> noted;
  for (std::size_t at = h->content; at < h->end;) {
    auto b = box_at(data, at, h->end);
    if (!b) break;
    at = b->end;
    if (b->type != tag("colr")) continue;
    const std::size_t len = b->end - b->content;
    // Method 1 marks an enumerated space; boxes that describe colour another way, such as by an
    // ICC profile, are left alone.
    if (len == 0 || data[b->content] != 1) continue;
    // Three one-byte fields come before the four-byte value, hence seven bytes and the offset of 3
    // below.
    if (len < 7) return std::nullopt;
    const std::uint32_t cs = be32(&data[b->content + 3]);
    static constexpr std::uint32_t kKnown[] = {12, 14, 16, 17, 18, 20, 21};
    if (cs > 21 || std::find(std::begin(kKnown), std::end(kKnown), cs) == std::end(kKnown))
      noted.push_back(b->content + 3);
  }
  // A copy equal to the input would be refused again, so none tells the caller not to retry.
  if (noted.empty()) return std::nullopt;
  Buffer copy(data.begin(), data.end());
  for (std::size_t at : noted) {
    copy[at] = static_cast<std::uint8_t>(*replacement >> 24);
    copy[at + 1] = static_cast<std::uint8_t>(*replacement >> 16);
    copy[at + 2] = static_cast<std::uint8_t>(*replacement >> 8);
    copy[at + 3] = static_cast<std::uint8_t>(*replacement);
  }
  return copy;
}

// Opens the data, checks its size against the dictionary, charges the budget, decodes, then
// converts to interleaved 8-bit samples with opacity split off. The size check and first charge
// need just the header, so a mismatched or unaffordable image costs no sample decoding.
std::expected<JpxImage, std::string> jpx(std::span<const std::uint8_t> data, std::uint32_t width,
                                         std::uint32_t height, bool has_color_space,
                                         quarn_cos::budget::ImageBudget& budget) {
  // The palette is left unresolved only where the dictionary's own colour
  // space will index it.
  const bool keep_palette = has_color_space && has_palette(data);
  auto dec = std::make_unique<jpx_decoder::Decoder>();
  // Declared outside the branch because the decoder keeps a view of these bytes and still reads
  // them in decode.
  Buffer repaired;
  if (!dec->open(data, keep_palette)) {
    auto fixed = util::jp2_repaired(data);
    if (!fixed) return std::unexpected(kCantDecode);
    repaired = std::move(*fixed);
    // A Decoder that has created its codec refuses another open, so the retry starts with a new
    // one.
    dec = std::make_unique<jpx_decoder::Decoder>();
    if (!dec->open(repaired, keep_palette)) return std::unexpected(kCantDecode);
  }
  opj_image_t* img = dec->image();
  const std::uint32_t w = img->x1 - img->x0, h = img->y1 - img->y0;
  if (w != width || h != height) return std::unexpected(std::string("the JPEG 2000 image isn't its dictionary's size"));

  // The header gives the codestream's components; the file's palette and
  // channel definitions apply only while decoding. The size is checked and
  // charged on the header's count first and topped up afterwards when the
  // palette made more channels.
  std::uint64_t charged = 0;
  // Charges just the part not yet paid. A 100 × 100 palette image pays 10000 for its single header
  // component, then 20000 more if decoding yields three channels. The 128-bit product can't wrap
  // before it is compared with the limit.
  auto afford = [&](std::uint64_t per_pixel) -> std::optional<std::string> {
    const unsigned __int128 size = static_cast<unsigned __int128>(width) * height * per_pixel;
    if (size > kMaxDecoded) return fmt::format("{} × {} is too large to export", width, height);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size);
    if (bytes > charged) {
      if (!util::charge(budget, bytes - charged)) return std::string("more image decoding than one operation may do");
      charged = bytes;
    }
    return std::nullopt;
  };
  if (auto refused = afford(img->numcomps)) return std::unexpected(*refused);

  // The decoder keeps 32 bits for every sample it makes; the samples kept
  // here (one byte each) are bounded by kMaxDecoded, so the decoder is too.
  switch (dec->decode(kMaxDecoded * 4)) {
    case jpx_decoder::Decoder::Result::Decoded: break;
    case jpx_decoder::Decoder::Result::TooLarge:
      return std::unexpected(fmt::format("{} × {} is too large to export", width, height));
    case jpx_decoder::Decoder::Result::Damaged: return std::unexpected(kCantDecode);
  }

  // An alpha channel is the last one the file marks as opacity.
  const std::uint32_t numcomps = img->numcomps;
  std::optional<std::uint32_t> alpha_index;
  for (std::uint32_t c = 0; c < numcomps; ++c)
    if (img->comps[c].alpha) alpha_index = c;
  const std::uint32_t channels = numcomps - (alpha_index ? 1 : 0);
  // Opacity alone leaves no colour to export.
  if (channels == 0) return std::unexpected(kCantDecode);
  std::optional<Space> reported;
  const bool icc = img->icc_profile_buf && img->icc_profile_len > 0;
  // The decoder's own colour space decides first; failing that, an embedded profile counts as
  // grey, RGB or CMYK by the number of channels.
  if (img->color_space == OPJ_CLRSPC_GRAY || (icc && channels == 1)) reported = Gray{};
  else if (img->color_space == OPJ_CLRSPC_SRGB || (icc && channels == 3)) reported = Rgb{};
  else if (img->color_space == OPJ_CLRSPC_CMYK || (icc && channels == 4)) reported = Cmyk{};
  // A space that disagrees with the channels is dropped rather than reported, for example sRGB on
  // the single index channel of an unresolved palette.
  if (reported && components(*reported) != channels) reported.reset();

  const std::uint64_t per_pixel = numcomps;
  // Decoding may have raised the component count, so the size limit and the budget are applied
  // again before the output is allocated.
  if (auto refused = afford(per_pixel)) return std::unexpected(*refused);
  const std::uint64_t expected = std::uint64_t{width} * height * per_pixel;

  // Components may be subsampled or of any precision; every one is brought
  // to 8 bits on the image grid.
  for (std::uint32_t c = 0; c < numcomps; ++c) {
    // All components are checked up front because the pixel loop reads their data without further
    // tests.
    const auto& comp = img->comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0) return std::unexpected(kCantDecode);
  }
  Buffer all(expected);
  std::size_t filled = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t c = 0; c < numcomps; ++c) {
        const auto& comp = img->comps[c];
        std::size_t at = std::size_t{y} * width + x;
        if (comp.w != width || comp.h != height) {
          // Picks a sample by scaling the position down: in a component 3 wide on an image 5 wide,
          // x = 4 reads 4 * 3 / 5 = 2. The product is taken in 64 bits so that large sides can't
          // overflow.
          const std::uint32_t cx = std::min<std::uint64_t>(std::uint64_t{x} * comp.w / width, comp.w - 1);
          const std::uint32_t cy = std::min<std::uint64_t>(std::uint64_t{y} * comp.h / height, comp.h - 1);
          at = std::size_t{cy} * comp.w + cx;
        }
        std::int64_t v = comp.data[at];
        // Keeps the shifts below within a valid range whatever precision the file states.
        const std::uint32_t prec = std::clamp<std::uint32_t>(comp.prec, 1, 31);
        // Signed samples are centred on 0, so half the range is added: at 8 bits, -128 becomes 0
        // and 127 becomes 255.
        if (comp.sgnd) v += std::int64_t{1} << (prec - 1);
        v = std::clamp<std::int64_t>(v, 0, (std::int64_t{1} << prec) - 1);
        // Deeper samples lose their low bits, so a 12-bit 4095 becomes 255; shallower ones are
        // stretched, so a 4-bit 7 becomes 7 * 255 / 15 = 119.
        if (prec > 8) v >>= (prec - 8);
        else if (prec < 8) v = v * 255 / ((1 << prec) - 1);
        if (filled < all.size()) all[filled++] = static_cast<std::uint8_t>(v);
      }
    }
  }
  if (filled != expected) return std::unexpected(std::string("the JPEG 2000 image is shorter than its header says"));

  JpxImage out;
  out.space = reported;
  // Without opacity the interleaved buffer already has the final layout and is handed over without
  // a copy.
  if (!alpha_index) {
    out.samples = std::move(all);
    return out;
  }
  // The alpha channel moves to the end of each pixel, then apart.
  const std::size_t pixels = std::size_t{width} * height;
  out.samples.resize(pixels * channels);
  out.alpha.emplace(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = all.data() + i * per_pixel;
    std::size_t k = 0;
    for (std::uint32_t c = 0; c < numcomps; ++c) {
      // k advances for colour samples alone, which closes the gap wherever the opacity channel
      // stood. With opacity at index 0 of 4, components 1 to 3 land at 0 to 2.
      if (c == *alpha_index) (*out.alpha)[i] = p[c];
      else out.samples[i * channels + k++] = p[c];
    }
  }
  return out;
}

}  // namespace quarn_create::extract
