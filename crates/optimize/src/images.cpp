/*
 * Replaces the streams of images found by a page survey when a bilevel or colour re-encoding is
 * offered for them. The survey made by run goes to run_surveyed, which asks mono for each image
 * first and turns to colour_path when mono gives nothing or only a converted result. The chosen
 * stream is stored under the image's own object number and counted in the report, while bilevel
 * rows are batched for share. One ImageBudget is passed through all of this, and a catalog version
 * is written last, when a JBIG2 stream needs it.
 */
#include "quarn_optimize/images.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "images_util.hpp"
#include "quarn_optimize/bilevel.hpp"
#include "quarn_optimize/survey.hpp"

namespace quarn_optimize::images {

using namespace util;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::size_t kBatchImages = 16;
constexpr std::uint64_t kBatchBytes = 67'108'864;

// Holds a colour re-encoding that is smaller than what it replaces, masks included. When smask is
// set it has the image's new size, so both streams must be stored together.
struct ColourCandidate {
  Stream stream;
  std::optional<Stream> smask;
  bool resampled = false;
};

// Gives 0 for an image without a referenced mask, or when the reference does not lead to a stream.
std::uint64_t smask_len(const Document& document, const Dict& d) {
  auto ref = d.reference("SMask");
  if (!ref) return 0;
  ObjectPtr o = document.get(*ref);
  const Stream* s = o->as_stream();
  return s ? s->data.size() : 0;
}

// Works on copies and leaves the document alone; nullopt means the image stays as it is. The
// dictionary checks come before pixels, so no decoding is spent on an image they rule out.
std::optional<ColourCandidate> colour_path(const Document& document, const Stream& image, double resolution,
                                           const OptimizeOptions& options, ImageBudget& budget) {
  const Dict& d = image.dict;
  const Object* cs = d.get("ColorSpace");
  if (!cs) return std::nullopt;
  auto comps = components(document, *cs);
  if (!comps) return std::nullopt;
  if (const Object* dec = d.get("Decode"); dec && !is_identity_decode(document, *dec, *comps))
    return std::nullopt;
  // Only a stencil mask stream may stay. A colour key array names ranges of sample values, which
  // resampling or lossy coding would shift.
  if (const Object* m = d.get("Mask")) {
    ObjectPtr mo = document.resolve(*m);
    const Stream* ms = mo->as_stream();
    if (!ms || ms->dict.get("ImageMask") == nullptr || ms->dict.get("ImageMask")->as_bool() != true)
      return std::nullopt;
  }
  if (const Object* im = d.get("ImageMask"); im && (im->as_name() || im->as_bool() == true))
    return std::nullopt;
  if (d.integer("BitsPerComponent") != 8) return std::nullopt;
  const ChainClass chain = is_dct(d);
  if (chain == ChainClass::Other) return std::nullopt;
  const bool was_dct = chain == ChainClass::Dct;
  const auto wi = d.integer("Width"), hi = d.integer("Height");
  // The range test comes before the narrowing, so the casts lose nothing and the 64-bit product of
  // the two sides cannot overflow.
  if (!wi || !hi || *wi <= 0 || *hi <= 0 || *wi > 4294967295 || *hi > 4294967295) return std::nullopt;
  const auto W = std::uint32_t(*wi), H = std::uint32_t(*hi);
  const std::uint64_t area = std::uint64_t(W) * H;
  if (area > kMaxPixels) return std::nullopt;
  const ImageClassOptions& cls = *comps == 1 ? options.gray : options.color;
  // A resolution that is not finite never leads to downsampling, though the image may still be
  // recompressed at its own size.
  const bool down = std::isfinite(resolution) && cls.downsample && resolution > cls.above_ppi && cls.ppi > 0;
  // At an unchanged size, zip goes on only for a DCT image and retain not at all. Small images
  // stop as well: 63 by 65 is 4095 pixels and is left, 64 by 64 is 4096 and goes on.
  if (cls.compression.is_zip() && !down && !was_dct) return std::nullopt;
  if (cls.compression.is_retain() && !down) return std::nullopt;
  if (!down && area < 4096) return std::nullopt;
  std::uint32_t nw = W, nh = H;
  if (down) {
    // With a ppi of 150 and a resolution of 300, f is 0.5 and 1001 by 600 becomes 501 by 300,
    // since 500.5 rounds away from zero.
    const double f = cls.ppi / resolution;
    nw = scaled_dim(double(W) * f);
    nh = scaled_dim(double(H) * f);
  }
  auto px = pixels(document, image, *comps, budget);
  if (!px) return std::nullopt;
  // This can be false although down is true: 100 pixels at a factor of 0.998 give 99.8, which
  // rounds back to 100.
  const bool resized = nw != W || nh != H;
  if (resized) {
    auto r = resample(*px, *comps, W, H, nw, nh);
    if (!r) return std::nullopt;
    px = std::move(r);
  }
  auto stream =
      image_stream(d, *px, *comps, nw, nh, cls.compression, cls.compression.quality().value_or(80), was_dct);
  if (!stream) return std::nullopt;
  ColourCandidate out{std::move(*stream), std::nullopt, false};
  std::uint64_t old_mask = 0, new_mask = 0;
  // A resized image takes its mask along. If the mask cannot be redone, the whole candidate is
  // given up rather than stored without it.
  if (auto ref = d.reference("SMask"); ref && resized) {
    ObjectPtr mo = document.get(*ref);
    const Stream* ms = mo->as_stream();
    if (!ms) return std::nullopt;
    const Dict& md = ms->dict;
    if (md.integer("BitsPerComponent") != 8 || md.contains("Matte") || md.contains("Decode"))
      return std::nullopt;
    auto mw = md.integer("Width"), mh = md.integer("Height");
    if (!mw || !mh || *mw < 0 || *mh < 0 || *mw > 4294967295 || *mh > 4294967295) return std::nullopt;
    auto mpx = pixels(document, *ms, 1, budget);
    if (!mpx) return std::nullopt;
    // The mask goes from its own size to the image's new one, so it may grow: a 500-pixel-wide
    // mask of an image cut from 2000 to 1000 becomes 1000 wide. That is why its length enters the
    // comparison below.
    auto mr = resample(*mpx, 1, std::uint32_t(*mw), std::uint32_t(*mh), nw, nh);
    if (!mr) return std::nullopt;
    auto ns = image_stream(md, *mr, 1, nw, nh, ColorCompression::zip(), 0, false);
    if (!ns) return std::nullopt;
    old_mask = ms->data.size();
    new_mask = ns->data.size();
    out.smask = std::move(*ns);
  }
  // A tie is no gain: 45,000 plus a mask of 13,000 against 50,000 plus 8,000 is 58,000 on both
  // sides and is refused. Both mask terms stay 0 when the mask is not redone.
  if (sat_add(out.stream.data.size(), new_mask) >= sat_add(image.data.size(), old_mask)) return std::nullopt;
  out.resampled = nw != W || nh != H;
  return out;
}

// Whether the version text states at least 1.4.
bool at_least_14(std::string_view v) {
  if (v.size() < 3) return false;
  return v.substr(0, 3) >= std::string_view("1.4");
}

}  // namespace

std::expected<void, OptimizeError> run(Document& document, std::span<const ObjRef> pages,
                                       const OptimizeOptions& options, OptimizeReport& report,
                                       const Progress& progress, quarn_cos::budget::ImageBudget& budget) {
  return run_surveyed(document, walk_pages(document, pages), options, report, progress, budget);
}

// Streams are stored as the loop goes, so a cancel or a late error leaves the earlier images
// changed and counted.
std::expected<void, OptimizeError> run_surveyed(Document& document, Survey survey, const OptimizeOptions& options,
                                                OptimizeReport& report, const Progress& progress,
                                                quarn_cos::budget::ImageBudget& budget) {
  hold_unowned(document, options.mono, survey);

  // Soft masks are gathered first and kept out of the work list, because colour_path handles a
  // mask along with the image that owns it.
  std::set<ObjRef> masks;
  for (const auto& [ref, r] : survey.resolutions) {
    if (!document.reference_matches(ref.num, ref.generation)) continue;
    ObjectPtr o = document.get(ref);
    if (const Stream* s = o->as_stream())
      if (auto m = s->dict.reference("SMask")) masks.insert(*m);
  }
  std::vector<std::pair<ObjRef, double>> work;
  for (const auto& [ref, r] : survey.resolutions)
    if (!masks.count(ref)) work.emplace_back(ref, r);
  // Object number order fixes which images share a batch; the stable sort keeps equal numbers in
  // survey order.
  std::stable_sort(work.begin(), work.end(),
                   [](const auto& a, const auto& b) { return a.first.num < b.first.num; });

  const std::size_t total = work.size();
  std::vector<Held> batch;
  std::uint64_t batch_bytes = 0;
  bool wrote_jbig2 = false;

  for (std::size_t i = 0; i < total; ++i) {
    if (progress && !progress(Stage(Stage::Image{i, total})))
      return std::unexpected(OptimizeError::cancelled());
    const auto [ref, resolution] = work[i];
    ObjectPtr obj = document.get(ref);
    const Stream* image = obj->as_stream();
    if (!image) continue;
    ++report.images;
    // Remembered so that an image left unchanged counts as refused only if the budget turned
    // something down during its own turn.
    const std::uint64_t refused_before = budget.refused;
    const bool held = survey.held.count(ref.num) > 0;

    auto bilevel = mono(document, *image, resolution, held, options.mono, budget);
    std::optional<ColourCandidate> colour;
    bool take_bilevel = false;
    // An unconverted bilevel result is taken without trying colour. A converted one has to compete
    // with the colour candidate by size.
    if (bilevel && !bilevel->converted) {
      take_bilevel = true;
    } else {
      colour = colour_path(document, *image, resolution, options, budget);
      if (bilevel && !colour) {
        take_bilevel = true;
      } else if (bilevel && colour) {
        auto bl = stored_len(bilevel->stream);
        auto cl = stored_len(colour->stream);
        const std::uint64_t current_mask = smask_len(document, image->dict);
        if (bl && cl) {
          // Each side counts the mask it would leave behind. Bilevel 9,000 with the current mask
          // of 3,000 beats colour 12,000 with a new mask of 1,000, by 12,000 to 13,000. A tie goes
          // to bilevel, and an unknown length to colour.
          const std::uint64_t bsize = sat_add(*bl, current_mask);
          const std::uint64_t csize = sat_add(*cl, colour->smask ? colour->smask->data.size() : current_mask);
          take_bilevel = csize >= bsize;
        }
      }
    }
    if (!take_bilevel && !colour) {
      if (budget.refused > refused_before) ++report.images_refused;
      continue;
    }
    report.image_bytes_before = sat_add(report.image_bytes_before, image->data.size());
    if (take_bilevel) {
      Stream next = std::move(bilevel->stream);
      report.image_bytes_after = sat_add(report.image_bytes_after, next.data.size());
      if (bilevel->resampled)
        ++report.images_resampled;
      else
        ++report.images_recompressed;
      if (next.dict.name("Filter") == "JBIG2Decode") wrote_jbig2 = true;
      // Everything needed from next is read here, before it is moved into the document.
      const bool offer = bilevel->rows.has_value() && shares(next.dict);
      const auto nw = next.dict.integer("Width"), nh = next.dict.integer("Height");
      document.set(ref.num, ref.generation, Object(std::move(next)));
      if (offer && nw && nh && *nw >= 0 && *nh >= 0 && *nw <= 4294967295 && *nh <= 4294967295) {
        const std::uint64_t size = bilevel->rows->size();
        // The batch is passed on before the image that would exceed the limit is added. If the
        // first image alone exceeds it, share is called with an empty batch.
        if (batch_bytes + size > kBatchBytes) {
          share(document, batch, report);
          batch_bytes = 0;
        }
        batch.push_back(Held{std::move(*bilevel->rows), ref, std::uint32_t(*nw), std::uint32_t(*nh)});
        batch_bytes += size;
        if (batch.size() == kBatchImages) {
          share(document, batch, report);
          batch_bytes = 0;
        }
      }
    } else {
      const auto old_w = image->dict.integer("Width"), old_h = image->dict.integer("Height");
      const auto new_w = colour->stream.dict.integer("Width"), new_h = colour->stream.dict.integer("Height");
      const bool resized = !old_w || !old_h || old_w != new_w || old_h != new_h;
      report.image_bytes_after = sat_add(report.image_bytes_after, colour->stream.data.size());
      if (resized)
        ++report.images_resampled;
      else
        ++report.images_recompressed;
      // Read before the image is replaced. The mask is then overwritten under its own number, so
      // references to it still hold.
      auto mask_ref = image->dict.reference("SMask");
      document.set(ref.num, ref.generation, Object(std::move(colour->stream)));
      if (colour->smask && mask_ref)
        document.set(mask_ref->num, mask_ref->generation, Object(std::move(*colour->smask)));
    }
  }
  share(document, batch, report);
  if (progress && !progress(Stage(Stage::Image{total, total})))
    return std::unexpected(OptimizeError::cancelled());

  // JBIG2Decode belongs to PDF 1.4 and later. Either the document's version or the catalog's
  // Version entry is enough; otherwise the catalog gets one.
  if (wrote_jbig2) {
    auto root = document.trailer.reference("Root");
    if (!root) return {};
    if (at_least_14(document.version)) return {};
    ObjectPtr cat = document.get(*root);
    if (const Dict* cd = cat->dict_or_stream_dict()) {
      if (auto v = cd->name("Version"); v && at_least_14(*v)) return {};
    }
    if (!cat->dict_or_stream_dict())
      return std::unexpected(OptimizeError::cos(quarn_cos::CosError::not_dictionary(*root)));
    Object next = *cat;
    next.dict_or_stream_dict_mut()->set("Version", Object::name("1.4"));
    if (auto r = document.set_existing(root->num, root->generation, std::move(next)); !r)
      return std::unexpected(OptimizeError::cos(r.error()));
  }
  return {};
}

}  // namespace quarn_optimize::images
