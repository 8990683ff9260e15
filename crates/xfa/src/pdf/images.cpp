// Pictures of written pages: JPEG embedded as it is, other formats decoded
// to samples with a soft mask for transparency; identical bytes share one
// XObject, found by digest.
#include <fmt/format.h>

#include "quarn_platform/sha256.hpp"
#include "quarn_xfa/image.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/pdf/emitter.hpp"

namespace quarn_xfa::pdf {

using common::n;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

// Draws a picture, writing its XObject first if no usable one is known for the same bytes. A
// picture that can't be read leaves a note and draws nothing, and the page goes on.
void Emitter::image(PageState& s, const layout::items::Image& item) {
  // Static because `bytes` is a reference and needs something that outlives the expression when
  // the item has no data.
  static const std::vector<std::uint8_t> kNone;
  const std::vector<std::uint8_t>& bytes = item.bytes ? *item.bytes : kNone;
  const auto digest = quarn_platform::sha256::digest(bytes);
  const std::string label = item.label.empty() ? "picture" : item.label;

  std::optional<ObjRef> ref;
  // A remembered reference is checked before reuse: the object has to be there still and be an
  // image stream. Otherwise the picture is written afresh.
  if (auto it = images.find(digest); it != images.end()) {
    auto held = doc.get(it->second);
    const Stream* stream = held ? held->as_stream() : nullptr;
    if (stream && stream->dict.name("Subtype") == "Image") ref = it->second;
  }
  if (!ref) {
    // Shared by both kinds of picture. The digest is stored in the image's dictionary as 64 hex
    // digits; the soft mask doesn't get one.
    auto header = [&](Dict& d) {
      d.set(std::string(kImageDigest), Object::string(common::hex32(digest)));
      d.set("Type", Object::name("XObject"));
      d.set("Subtype", Object::name("Image"));
      d.set("BitsPerComponent", Object(8));
    };
    const auto kind = image::kind(bytes);
    if (!kind) {
      notes.push_back(fmt::format("a {} image is not a JPEG, PNG, GIF, BMP or TIFF and is left out", label));
      return;
    }
    if (*kind == image::Kind::Jpeg) {
      const auto info = common::jpeg_info(bytes);
      if (!info) {
        notes.push_back(fmt::format("a {} image is not a readable JPEG and is left out", label));
        return;
      }
      Dict d;
      header(d);
      d.set("Width", Object(static_cast<std::int64_t>(info->width)));
      d.set("Height", Object(static_cast<std::int64_t>(info->height)));
      d.set("ColorSpace", Object::name(info->components == 1   ? "DeviceGray"
                                       : info->components == 4 ? "DeviceCMYK"
                                                               : "DeviceRGB"));
      // Adobe CMYK JPEGs commonly store their inks inverted. The Decode array 1 0 1 0 1 0 1 0
      // turns each channel back without touching the JPEG data.
      if (info->components == 4 && info->adobe) {
        Array decode;
        for (int i = 0; i < 4; ++i) {
          decode.emplace_back(1);
          decode.emplace_back(0);
        }
        d.set("Decode", Object(std::move(decode)));
      }
      d.set("Filter", Object::name("DCTDecode"));
      ref = doc.add(Object(Stream::from_raw(std::move(d), quarn_cos::Buffer(bytes.begin(), bytes.end()))));
    } else {
      auto decoded = image::decode(bytes);
      if (!decoded) {
        notes.push_back(decoded.error());
        return;
      }
      // The mask is added first because the image's dictionary needs its reference.
      std::optional<ObjRef> mask;
      if (decoded->alpha) {
        Dict m;
        m.set("Type", Object::name("XObject"));
        m.set("Subtype", Object::name("Image"));
        m.set("Width", Object(static_cast<std::int64_t>(decoded->width)));
        m.set("Height", Object(static_cast<std::int64_t>(decoded->height)));
        m.set("ColorSpace", Object::name("DeviceGray"));
        m.set("BitsPerComponent", Object(8));
        mask = doc.add(Object(Stream::flate(std::move(m), *decoded->alpha)));
      }
      Dict d;
      header(d);
      d.set("Width", Object(static_cast<std::int64_t>(decoded->width)));
      d.set("Height", Object(static_cast<std::int64_t>(decoded->height)));
      d.set("ColorSpace", Object::name(decoded->color_space));
      if (mask) d.set("SMask", Object(*mask));
      ref = doc.add(Object(Stream::flate(std::move(d), decoded->samples)));
    }
    // A full map takes nothing more, not even a stale entry's replacement.
    if (images.size() < kMaxRememberedImages) images.insert_or_assign(digest, *ref);
  }
  // Named after the step, so a picture drawn twice on one page gets two names for one object.
  const std::string name = fmt::format("Im{}", s.step);
  s.xobjects.set(name, Object(*ref));
  // An image fills a unit square, so the matrix scales it to its size and moves it to its lower
  // left corner: y 100 and height 50 on a page 792 high give 642.
  s.content += fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", n(item.width), n(item.height), n(item.x),
                           n(s.height - (item.y + item.height)), name);
}

}  // namespace quarn_xfa::pdf
