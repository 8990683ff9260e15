/*
 * Produces the printed PDF in one of two ways, both ending in imposition::impose. print_vector
 * applies the layer choices to the document and imposes its pages directly. print_images first has
 * the pages rasterized into a new document of pictures, then imposes that with settings renumbered
 * to match it.
 */
#include "quarn_print/print_pdf.hpp"

#include <unordered_map>
#include <utility>

#include "quarn_print/imposition.hpp"

namespace quarn_print::print_pdf {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Rewrites the default layer view in the catalog. The dictionaries are copied, changed and stored
// from the inside out: view into props, props into catalog, catalog into the document. If the
// catalog or its layer properties are missing, the document stays as it was.
void show_layers(Document& document, std::span<const LayerChoice> layers) {
  if (layers.empty()) return;
  const Object* root_value = document.trailer.get("Root");
  if (!root_value) return;
  const auto root = root_value->as_ref();
  if (!root) return;
  const auto stored = document.get(*root);
  const Dict* found = stored->as_dict();
  if (!found) return;
  Dict catalog = *found;
  const Object* props_value = catalog.get("OCProperties");
  if (!props_value) return;
  const auto props_resolved = document.resolve(*props_value);
  const Dict* props_found = props_resolved->as_dict();
  if (!props_found) return;
  Dict props = *props_found;

  Dict view;
  if (const Object* d = props.get("D")) {
    const auto resolved = document.resolve(*d);
    // Starting from the present view keeps its other entries; only the base state and the two
    // lists are replaced.
    if (const Dict* existing = resolved->as_dict()) view = *existing;
  }
  Array on, off;
  for (const auto& layer : layers) {
    // Skips numbers that cannot name an object. Without the check the cast would wrap, and
    // generation 65536 would become 0.
    if (layer.num <= 0 || layer.gen < 0 || layer.gen > 65535) continue;
    const Object group(ObjRef{static_cast<std::uint32_t>(layer.num), static_cast<std::uint16_t>(layer.gen)});
    (layer.visible ? on : off).push_back(group);
  }
  // A layer that the choices do not mention is therefore shown.
  view.set("BaseState", Object::name("ON"));
  view.set("ON", Object(std::move(on)));
  view.set("OFF", Object(std::move(off)));
  props.set("D", Object(std::move(view)));
  catalog.set("OCProperties", Object(std::move(props)));
  document.set(root->num, root->generation, Object(std::move(catalog)));
}

std::expected<Bytes, PrintError> print_vector(Document copy, std::span<const LayerChoice> layers,
                                              const settings::Settings& settings) {
  // Must come before imposing, which reads the document as changed here.
  show_layers(copy, layers);
  return imposition::impose(copy, settings);
}

std::expected<Bytes, PrintError> print_images(const print_raster::Source& source, const settings::Settings& settings) {
  const settings::ImageMode mode = settings.as_image.value_or(settings::ImageMode{});
  // Each page once, in the order it is first printed.
  std::vector<std::uint64_t> rendered;
  std::unordered_map<std::uint64_t, std::uint64_t> position;
  settings::Settings pictures;
  pictures.pages.reserve(settings.pages.size());
  for (const std::uint64_t p : settings.pages) {
    // Maps a source page to its place among the pictures. Pages 5, 2, 5 give rendered = 5, 2 and
    // pictures.pages = 0, 1, 0, so a repeated page is rendered once and placed twice.
    auto [it, added] = position.emplace(p, rendered.size());
    if (added) rendered.push_back(p);
    pictures.pages.push_back(it->second);
  }
  auto pdf = print_raster::rasterize(source, rendered, mode, settings.content);
  if (!pdf) return std::unexpected(PrintError::build(std::move(pdf.error())));
  auto document = Document::open_as(std::make_shared<const quarn_cos::Contents>(std::move(*pdf)), quarn_cos::document::kStreamLimit);
  if (!document) return std::unexpected(PrintError::cos(document.error()));

  // Label areas are looked up by page number, and the pictures have new ones, so the areas are
  // reordered to follow rendered. A page without an area still adds an empty entry to keep the
  // rest aligned.
  for (const std::uint64_t p : rendered)
    pictures.label_areas.push_back(p < settings.label_areas.size() ? settings.label_areas[p] : std::nullopt);
  pictures.as_image.reset();
  pictures.content = settings::Content::Document;  // the annotations are in the pictures
  pictures.layout = settings.layout;
  pictures.paper = settings.paper;
  pictures.orientation = settings.orientation;
  return imposition::impose(*document, pictures);
}

}  // namespace quarn_print::print_pdf
