#include "text/extract.hpp"

#include "mupdf/adapter.hpp"
#include "raster/geometry.hpp"
#include "text/assemble.hpp"
#include "text/device.hpp"
#include "text/ligatures.hpp"

namespace quarn_render::text {

std::expected<PageText, ExtractFailure> extract_page_filtered(raster::Interpreter& pages, std::size_t index,
                                                              const raster::InterpreterSettings& settings,
                                                              TextFilter filter,
                                                              std::vector<std::string>* notes) {
  mupdf::PageGeometry geometry;
  if (index >= mupdf::page_count(pages) || !mupdf::page_geometry(pages, index, geometry))
    return std::unexpected(ExtractFailure{"the page could not be read"});
  const auto [width, height] = raster::page_size(geometry);
  TextDevice device(std::move(filter), geometry.visible);
  const auto run = mupdf::run_text(pages, index, settings, device);
  if (!run.ok) return std::unexpected(ExtractFailure{run.message, run.crashed, run.cancelled});
  if (notes) *notes = raster::page_notes(index + 1, settings, run);
  device.end_actual_text();
  if (!device.replaced.empty()) finish_replacements(device.glyphs, device.replaced);
  if (device.mixed_span)
    return std::unexpected(ExtractFailure{
        "a replacement text span mixes included and excluded content; disable the exclusions to count this page"});
  PageText text = assemble_page_text(std::move(device.glyphs), width, height);
  expand_ligatures(text);
  return text;
}

}  // namespace quarn_render::text
