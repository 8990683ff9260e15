/*
 * Re-encodes an image with one bit per sample when that makes its stored stream smaller. mono
 * decides from the dictionary and the options whether the image may be touched, decodes it through
 * the image budget, and packs deeper samples down to one bit where they allow it. If the image is
 * drawn above the target resolution, average_down then shrinks the rows. The rows are encoded with
 * the filters the options permit, and the shortest stream is returned only if it beats the present
 * one. Refusals that need just the dictionary come first, so that they cost no decoding.
 */
#include "quarn_optimize/bilevel.hpp"

#include <cmath>
#include <limits>

#include "images_util.hpp"
#include "quarn_cos/decode_parms.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/jbig2.hpp"

namespace quarn_optimize::images {

using namespace util;
using quarn_filters::FilterKind;

// Averages by area in whole numbers, so no rounding creeps in: with positions scaled by h down and
// w across, an output pixel covers exactly W * H units. For H = 3 and h = 2, output row 0 takes
// source row 0 with weight 2 and source row 1 with weight 1, together H. Rows are packed with the
// leftmost pixel in the high bit. Enlarging, a zero size or too little input gives none.
std::optional<Buffer> average_down(std::span<const std::uint8_t> rows, std::uint32_t W, std::uint32_t H,
                                   std::uint32_t w, std::uint32_t h, bool dark) {
  if (w == 0 || h == 0 || w > W || h > H) return std::nullopt;
  const std::size_t in_row = (std::size_t(W) + 7) / 8, out_row = (std::size_t(w) + 7) / 8;
  if (rows.size() < in_row * H) return std::nullopt;
  const std::uint64_t area = std::uint64_t(W) * H;
  Buffer out(out_row * h, 0);
  std::vector<std::uint64_t> acc(W);
  std::vector<bool> prev_mixed(w, false), mixed(w, false);
  std::uint64_t mixed_count = 0;
  for (std::uint64_t y = 0; y < h; ++y) {
    // acc[c] gathers the weighted height of the set bits in source column c for this output row,
    // at most H; the loop over x then works on these sums instead of single bits.
    std::fill(acc.begin(), acc.end(), 0);
    const std::uint64_t s0 = y * H / h;
    // Rounded up so that a source row shared by two output rows counts in both, each time with its
    // own part of the weight.
    const std::uint64_t s1 = std::min<std::uint64_t>(((y + 1) * H + h - 1) / h, H);
    for (std::uint64_t s = s0; s < s1; ++s) {
      const std::uint64_t lo = std::max(s * h, y * H), hi = std::min((s + 1) * h, (y + 1) * H);
      if (hi <= lo) continue;
      const std::uint64_t wt = hi - lo;
      const std::uint8_t* row = rows.data() + s * in_row;
      for (std::uint64_t c = 0; c < W; ++c)
        if ((row[c / 8] >> (7 - c % 8)) & 1) acc[c] += wt;
    }
    for (std::uint64_t x = 0; x < w; ++x) {
      const std::uint64_t c0 = x * W / w;
      const std::uint64_t c1 = std::min<std::uint64_t>(((x + 1) * W + w - 1) / w, W);
      std::uint64_t sum = 0;
      for (std::uint64_t c = c0; c < c1; ++c) {
        const std::uint64_t lo = std::max(c * w, x * W), hi = std::min((c + 1) * w, (x + 1) * W);
        if (hi > lo) sum += (hi - lo) * acc[c];
      }
      const std::uint64_t rest = area - sum;
      // The majority wins and a tie goes to the dark side: to 1 when set bits are dark, otherwise
      // to 0, so thin strokes covering exactly half a pixel survive.
      const bool set = sum > rest || (sum == rest && dark);
      if (set) out[y * out_row + x / 8] |= std::uint8_t(0x80 >> (x % 8));
      mixed[x] = sum > 0 && sum < area;
      if (mixed[x]) ++mixed_count;
      // Four mixed pixels in a square mean an area of fine texture rather than the edge of a
      // shape, which one bit per pixel can't average well. prev_mixed holds the row above.
      if (y > 0 && x > 0 && mixed[x] && mixed[x - 1] && prev_mixed[x] && prev_mixed[x - 1])
        return std::nullopt;
    }
    std::swap(prev_mixed, mixed);
  }
  // Refused as well when over half the output is mixed: with 10 by 10 pixels, 50 mixed ones pass
  // and 51 do not.
  if (2 * mixed_count > std::uint64_t(w) * h) return std::nullopt;
  return out;
}

namespace {

std::optional<std::int64_t> bpc_of(const Dict& d) {
  return d.integer("BitsPerComponent");
}

}  // namespace

std::optional<MonoCandidate> mono(const Document& document, const Stream& image, double resolution, bool held,
                                  const MonoOptions& opt, ImageBudget& budget) {
  const Dict& d = image.dict;
  // An image with a soft mask is never averaged. The finite test also turns away a resolution that
  // is infinite or not a number.
  const bool may_average = std::isfinite(resolution) && opt.downsample && resolution > opt.above_ppi &&
                           opt.ppi > 0 && !d.contains("SMask");
  const auto chain = image.filters();
  const bool jbig2 = !chain.empty() && chain.back().first.kind() == FilterKind::JBIG2;
  const auto fax = quarn_cos::document::fax_params(document, image);
  const bool ccitt = fax.has_value();
  // True when re-encoding at the same size is not wanted, so that only fewer pixels justify a
  // change. With a single filter this holds under Retain, and, when the target is neither Retain
  // nor Jbig2, for data already in JBIG2 or in CCITT with a negative K.
  bool resample_only;
  if (chain.size() == 1) {
    if (opt.compression == MonoCompression::Retain)
      resample_only = true;
    else if (opt.compression == MonoCompression::Jbig2)
      resample_only = false;
    else
      resample_only = jbig2 || (ccitt && fax->k < 0);
  } else {
    resample_only = opt.compression == MonoCompression::Retain;
  }
  const auto width_int = d.integer("Width");
  if (resample_only) {
    // These are conditions the averaging step below depends on, tested here because a
    // resample-only image that fails them would be decoded for nothing.
    if (!may_average || held || (width_int && *width_int > 1048576) || !(resolution > opt.ppi))
      return std::nullopt;
    if (jbig2 && !dark_is_one(document, d)) return std::nullopt;
  }
  const auto wi = d.integer("Width"), hi = d.integer("Height");
  if (!wi || !hi || *wi <= 0 || *hi <= 0 || *wi > 4294967295 || *hi > 4294967295) return std::nullopt;
  const auto W = std::uint32_t(*wi), H = std::uint32_t(*hi);
  if (std::uint64_t(W) * H > kMaxPixels) return std::nullopt;

  const Object* mask_obj = d.get("ImageMask");
  const bool image_mask = mask_obj && mask_obj->as_bool() == true;
  const auto bpc = bpc_of(d);
  const Object* cs = d.get("ColorSpace");
  const bool one_bit_image = (image_mask && (!d.contains("BitsPerComponent") || bpc == 1)) ||
                             (bpc == 1 && cs && one_component(document, *cs));
  const std::size_t row_bytes = (std::size_t(W) + 7) / 8;
  Buffer rows;
  Dict nd = d;
  bool converted = false;
  if (one_bit_image) {
    // The cap on decoded size leaves room for padding but stops runaway data. For W = 100 and H =
    // 50 a row is 13 bytes, giving 50 * 104 + 4096 = 9296 for CCITT and 3 * (50 + 650) + 4096 =
    // 6196 otherwise.
    std::uint64_t limit = ccitt ? sat_add(sat_mul(H, sat_add(W, 4)), 4096)
                                : sat_add(sat_mul(3, sat_add(H, sat_mul(H, row_bytes))), 4096);
    if (limit == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    auto got = budget.decode(document, image, limit);
    // Short data is refused, surplus bytes are cut off: the encoders and average_down count on
    // whole rows.
    if (!got || got->size() < row_bytes * H) return std::nullopt;
    got->resize(row_bytes * H);
    rows = std::move(*got);
  } else {
    // A /Mask array gives ranges of the original sample values, which would select the wrong
    // pixels once the samples are one bit.
    if (const Object* m = d.get("Mask"); m && document.resolve(*m)->as_array()) return std::nullopt;
    if (opt.compression == MonoCompression::Retain || image_mask) return std::nullopt;
    if (!cs) return std::nullopt;
    const Object* dec = d.get("Decode");
    std::vector<double> decode;
    if (dec) {
      auto r = document.resolve(*dec);
      const auto* arr = r->as_array();
      if (!arr) return std::nullopt;
      for (const auto& e : *arr) {
        auto v = num_of(*document.resolve(e));
        if (!v) return std::nullopt;
        decode.push_back(*v);
      }
    }
    nd.set("BitsPerComponent", Object(1));
    auto csr = document.resolve(*cs);
    std::size_t comps = 1, bits = 8;
    one_bit::Classifier classify;
    auto csname = csr->as_name();
    const auto* csarr = csr->as_array();
    if (csname == "RGB" || csname == "DeviceRGB") {
      // The colour space becomes DeviceGray in this branch, which a held image must not undergo.
      // The indexed and grey branches keep theirs and so don't ask.
      if (held || bpc != 8) return std::nullopt;
      if (d.contains("SMask") && one_bit::matte(document, d)) return std::nullopt;
      if (dec) {
        // One grey channel has room for a single pair, so the three must agree: [1 0 1 0 1 0]
        // becomes [1 0].
        if (decode.size() != 6 || decode[0] != decode[2] || decode[0] != decode[4] ||
            decode[1] != decode[3] || decode[1] != decode[5])
          return std::nullopt;
        auto num = [](double v) {
          return std::floor(v) == v && std::fabs(v) < 9e15 ? Object(std::int64_t(v)) : Object::real(v);
        };
        nd.set("Decode", Object(quarn_cos::object::Array{num(decode[0]), num(decode[1])}));
      }
      nd.set("ColorSpace", Object::name("DeviceGray"));
      comps = 3;
      classify = one_bit::rgb;
    } else if (csarr && !csarr->empty() &&
               (document.resolve((*csarr)[0])->as_name() == "Indexed" ||
                document.resolve((*csarr)[0])->as_name() == "I")) {
      if (bpc != 2 && bpc != 4 && bpc != 8) return std::nullopt;
      bits = std::size_t(*bpc);
      if (dec) {
        // Only the default range is accepted, [0 15] for 4 bits. It is then dropped, since at one
        // bit the default is [0 1] and the old range would point at other palette entries.
        if (decode.size() != 2 || decode[0] != 0 || decode[1] != double((1 << bits) - 1)) return std::nullopt;
        nd.remove("Decode");
      }
      classify = one_bit::index;
    } else if (one_component(document, *cs) && bpc == 8) {
      classify = one_bit::grey;
    } else {
      return std::nullopt;
    }
    const std::uint64_t rbits = sat_mul(sat_mul(bits, W), comps);
    const std::uint64_t r = (rbits + 7) / 8;
    const std::uint64_t limit = sat_add(sat_mul(3, sat_add(H, sat_mul(H, r))), 4096);
    if (rbits == std::numeric_limits<std::uint64_t>::max() ||
        limit == std::numeric_limits<std::uint64_t>::max())
      return std::nullopt;
    auto got = budget.decode_filters(document, image, limit);
    if (!got) return std::nullopt;
    auto packed = packed_rows(*got, r, W, H, comps, bits, classify);
    if (!packed) return std::nullopt;
    rows = std::move(*packed);
    converted = true;
  }

  // Averaging down.
  std::uint32_t nw = W, nh = H;
  const double f = opt.ppi / resolution;
  // With a target of 300 and a resolution of 600, f is 0.5 and both sides are halved.
  if (may_average && W <= 1048576 && f < 1) {
    nw = scaled_dim(double(W) * f);
    nh = scaled_dim(double(H) * f);
  }
  bool resampled = false;
  if (!held && (nw != W || nh != H) && nw <= W && nh <= H) {
    // Asked of nd, not d, because the conversion may have changed the colour space and /Decode
    // that settle which bit value is dark.
    if (auto dark = dark_is_one(document, nd)) {
      if (auto avg = average_down(rows, W, H, nw, nh, *dark)) {
        rows = std::move(*avg);
        resampled = true;
      }
    }
  }
  // Averaging was refused or not called for. A new encoding at full size may still pay, unless the
  // image was to be resampled only.
  if (!resampled) {
    if (resample_only) return std::nullopt;
    nw = W;
    nh = H;
  }

  for (auto k : {"Filter", "DecodeParms", "Length", "DL"}) nd.remove(k);
  nd.set("Width", Object(std::int64_t(nw)));
  nd.set("Height", Object(std::int64_t(nh)));
  std::vector<Stream> candidates;
  const bool retain = opt.compression == MonoCompression::Retain;
  if (opt.compression == MonoCompression::CcittG4 || (retain && ccitt)) {
    if (auto g4 = quarn_filters::ccitt::encode_g4(rows, nw, nh)) {
      Dict sd = nd;
      sd.set("Filter", Object::name("CCITTFaxDecode"));
      Dict parms;
      parms.set("K", Object(-1));
      parms.set("Columns", Object(std::int64_t(nw)));
      parms.set("Rows", Object(std::int64_t(nh)));
      sd.set("DecodeParms", Object(std::move(parms)));
      candidates.push_back(Stream::from_raw(std::move(sd), std::move(*g4)));
    }
  }
  if (opt.compression == MonoCompression::Jbig2 || (retain && jbig2)) {
    if (auto j = quarn_filters::jbig2::encode_jbig2(rows, nw, nh)) {
      Dict sd = nd;
      sd.set("Filter", Object::name("JBIG2Decode"));
      candidates.push_back(Stream::from_raw(std::move(sd), std::move(*j)));
    }
  }
  // Flate competes whenever the pixels differ from the stored ones, except where Retain binds the
  // image to its CCITT or JBIG2 coding.
  if ((resampled || converted) && !(retain && (ccitt || jbig2)))
    candidates.push_back(Stream::flate(nd, rows));

  std::optional<std::size_t> best;
  std::uint64_t best_len = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto len = stored_len(candidates[i]);
    if (!len) continue;
    if (!best || *len < best_len) {
      best = i;
      best_len = *len;
    }
  }
  if (!best) return std::nullopt;
  auto current = stored_len(image);
  // An equal length is no gain, so the image stays as it is.
  if (!current || best_len >= *current) return std::nullopt;
  MonoCandidate out;
  out.stream = std::move(candidates[*best]);
  out.resampled = resampled;
  out.converted = bpc && *bpc > 1;
  // The rows go along only with a JBIG2 winner that was asked for; they match the new Width and
  // Height.
  if (opt.compression == MonoCompression::Jbig2 && out.stream.dict.name("Filter") == "JBIG2Decode")
    out.rows = std::move(rows);
  return out;
}

}  // namespace quarn_optimize::images
