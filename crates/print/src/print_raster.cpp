/*
 * Renders chosen pages to pixels and builds a new PDF with one picture per page. rasterize makes a
 * copy of the source, hides layers and unprinted content in it, writes it out and renders from
 * those bytes, so the pixels show the filtered copy. resolution_of and scale_for limit the size of
 * the pictures, and flatten makes them opaque before they are embedded. Failures and a stop come
 * back as a message.
 */
#include "quarn_print/print_raster.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_create/embed.hpp"
#include "quarn_create/images.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_print/imposition.hpp"
#include "quarn_print/print_pdf.hpp"

namespace quarn_print::print_raster {
namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Premultiplied pixels onto white, then, when asked, to grey.
void flatten(std::span<std::uint8_t> rgba, bool grayscale) {
  // With premultiplied colour, placing a pixel on white only adds 255 - alpha to each channel.
  // (100, 0, 0) at alpha 128 becomes (227, 127, 127).
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    std::uint8_t* p = rgba.data() + i;
    const unsigned lift = 255u - p[3];
    // The cap matters when a channel exceeds its alpha, since the sum would otherwise wrap in the
    // cast.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, p[c] + lift));
    p[3] = 255;
    if (grayscale) {
      // The weights add up to 1000, so white stays 255. (227, 127, 127) gives 156900 / 1000 = 156.
      const auto grey = static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
      p[0] = p[1] = p[2] = grey;
    }
  }
}

}  // namespace

// Clamps the requested resolution to the range from kMinResolution to kMaxResolution.
double resolution_of(const settings::ImageMode& mode) {
  const double r = mode.resolution;
  if (!(r >= kMinResolution)) return kMinResolution;  // NaN included
  return std::min(r, kMaxResolution);
}

// Gives pixels per page unit, limited to 8192 pixels on the longer side and 64 million in total. A
// 612 x 792 page at 300 gets 300 / 72 = 4.17. A 7200 x 7200 page at 300 is held by the area limit
// to 8000 / 7200 = 1.11.
float scale_for(double r, double w, double h) {
  // Sides under 1 count as 1, so the divisions below never meet a zero side.
  const float W = std::max(static_cast<float>(w), 1.0f), H = std::max(static_cast<float>(h), 1.0f);
  const float side = 8192.0f / std::max(W, H);
  const float area = std::sqrt(64000000.0f / (W * H));
  const float s = std::min({static_cast<float>(r) / 72.0f, side, area});
  if (std::isnormal(s) && s > 0) return s;
  // If W * H overflows to infinity, area becomes 0 and so does s. The result is then the smallest
  // normal float instead of zero.
  return std::max(std::min(side, area), std::numeric_limits<float>::min());
}

std::expected<Bytes, std::string> rasterize(const Source& source, std::span<const std::uint64_t> pages,
                                            const settings::ImageMode& mode, settings::Content content) {
  const double resolution = resolution_of(mode);
  if (!source.bytes) return std::unexpected(std::string("the document could not be parsed"));
  auto parsed = Document::open_as(source.bytes, quarn_cos::document::kStreamLimit);
  if (!parsed) return std::unexpected(parsed.error().message());
  Document copy = std::move(*parsed);
  // The layers the user hides are hidden in the copy too, so that their
  // annotations are left out with the ones that do not print.
  if (source.render.layers) print_pdf::show_layers(copy, *source.render.layers);
  imposition::keep_printed(copy, content);
  quarn_cos::writer::WriteOptions options;
  options.id_seed = imposition::kIdSeed;
  // The renderer takes bytes, not a Document, so the changes to the copy have to be written out
  // first.
  auto written = quarn_cos::writer::write_incremental(copy, options);
  if (!written) return std::unexpected(written.error().message());

  std::vector<std::pair<double, double>> sizes;
  for (const auto& page : quarn_model::pages(copy)) sizes.push_back(page.display_size(copy));

  quarn_render::raster::RenderConfig config = source.render;
  // These view options are switched off so that hiding comments, images or text on screen does not
  // change the print.
  config.hide_comments = config.hide_images = config.hide_text = false;
  config.transparent = false;
  quarn_render::raster::PageRenderer renderer(std::make_shared<const quarn_cos::Contents>(std::move(*written)), config,
                                              source.cancel);
  // Without a cancel flag the work cannot be stopped.
  const auto stopped = [&] { return source.cancel && source.cancel->load(); };

  Document out = Document::new_empty();
  // Pages name this object as their parent while it is still unset. It is filled in after the
  // loop, once the count and the list of pages are known.
  const auto tree_ref = ObjRef{1, 0};
  quarn_create::IccCache icc;
  Array kids;
  for (const std::uint64_t p : pages) {
    if (stopped()) return std::unexpected(std::string(kStopped));
    // Page numbers count from 0 inside and from 1 in messages.
    if (p >= sizes.size()) return std::unexpected(fmt::format("page {} does not exist", p + 1));
    const auto [w, h] = sizes[p];
    const float scale = scale_for(resolution, w, h);
    quarn_render::raster::RenderRequest request;
    request.page = p;
    request.scale = scale;
    request.variant = quarn_render::raster::kPlainRenderBit;
    auto rendered = renderer.render(request);
    // A page cut short by the stop is no failure of the page.
    if (stopped()) return std::unexpected(std::string(kStopped));
    if (rendered.error) return std::unexpected(fmt::format("page {}: {}", p + 1, *rendered.error));
    flatten(rendered.pixels.bytes_mut(), mode.grayscale);
    // Uses the scale after its limits, so the picture records the resolution it really has and not
    // the one asked for.
    const double dpi = static_cast<double>(scale) * 72;
    auto record = quarn_create::rgba_image(rendered.pixels.bytes(), rendered.width, rendered.height, dpi, dpi);
    // The picture is in the new document from here on; its pixels go now.
    rendered.pixels = {};
    const ObjRef image = quarn_create::add_image(out, std::move(record), icc);

    // Placed over the whole page, which keeps the source page's size.
    const double pw = std::max(w, 1.0), ph = std::max(h, 1.0);
    // An image is drawn in a unit square, so the matrix stretches it to pw by ph.
    const std::string draw = fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q\n", imposition::geometry_number(pw),
                                         imposition::geometry_number(ph));
    const ObjRef contents = out.add(Object(imposition::content_stream(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(draw.data()), draw.size()))));
    Dict xobjects;
    xobjects.set("Im0", Object(image));
    Dict resources;
    resources.set("XObject", Object(std::move(xobjects)));
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(tree_ref));
    page.set("MediaBox", Object(Array{Object(0), Object(0), Object(pw), Object(ph)}));
    page.set("Resources", Object(std::move(resources)));
    page.set("Contents", Object(contents));
    kids.push_back(Object(out.add(Object(std::move(page)))));
  }
  // Reached with no pages only when the request was empty, as a page that fails returns from
  // inside the loop.
  if (kids.empty()) return std::unexpected(std::string("no images"));
  Dict tree;
  tree.set("Type", Object::name("Pages"));
  tree.set("Count", Object(static_cast<std::int64_t>(kids.size())));
  tree.set("Kids", Object(std::move(kids)));
  out.set(tree_ref.num, tree_ref.generation, Object(std::move(tree)));

  quarn_cos::writer::WriteOptions full;
  full.id_seed = imposition::kIdSeed;
  full.object_streams = true;
  auto bytes = quarn_cos::writer::write_full(out, full);
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

}  // namespace quarn_print::print_raster
