/*
 * Runs one page through the text device and turns what it collected into a PageText. The order is
 * fixed: the walk fills the device, the open span is closed, replacements are finished, and only
 * then are the glyphs moved into assembly. Each failure returns before `notes` or `cut` is
 * written.
 */
#include "text/extract.hpp"

#include <algorithm>

#include "mupdf/adapter.hpp"
#include "raster/geometry.hpp"
#include "text/assemble.hpp"
#include "text/device.hpp"
#include "text/ligatures.hpp"

namespace quarn_render::text {

namespace {

// The glyphs of the last page this thread read: pages of one file mostly
// hold about as many, so the device's list starts that long instead of
// growing (and moving every glyph) a dozen times.
thread_local std::size_t t_last_glyphs = 0;
constexpr std::size_t kMostReserved = 1 << 16;

}  // namespace

std::expected<PageText, ExtractFailure> extract_page_filtered(raster::Interpreter& pages, std::size_t index,
                                                              const raster::InterpreterSettings& settings,
                                                              TextFilter filter, std::vector<std::string>* notes,
                                                              bool text_only, bool* cut) {
  mupdf::PageGeometry geometry;
  if (index >= mupdf::page_count(pages) || !mupdf::page_geometry(pages, index, geometry))
    return std::unexpected(ExtractFailure{"the page could not be read"});
  const auto [width, height] = raster::page_size(geometry);
  TextDevice device(std::move(filter), geometry.visible);
  // An eighth is added as headroom: after a page of 800 glyphs, room for 900 is reserved. The cap
  // bounds what one huge page makes the next one reserve.
  device.glyphs.reserve(std::min(t_last_glyphs + t_last_glyphs / 8, kMostReserved));
  const auto run = mupdf::run_text(pages, index, settings, device);
  if (!run.ok) return std::unexpected(ExtractFailure{run.message, run.crashed, run.cancelled});
  // Closes a span the page left open; until then its glyphs are missing from the lists read below.
  device.end_actual_text();
  std::vector<std::string> left_out = raster::page_notes(index + 1, settings, run);
  for (auto& n : unmapped_notes(device.unmapped)) left_out.push_back(std::move(n));
  if (!device.replaced.empty()) finish_replacements(device.glyphs, device.replaced);
  if (device.mixed_span)
    return std::unexpected(ExtractFailure{
        "a replacement text span mixes included and excluded content; disable the exclusions to count this page"});
  // Read before the move on the next statement empties the list.
  t_last_glyphs = device.glyphs.size();
  PageText text = assemble_page_text(std::move(device.glyphs), width, height);
  if (text_only) spell_ligatures(text);
  else expand_ligatures(text);
  if (notes) *notes = left_out;
  if (cut) *cut = run.exhausted.has_value();
  text.notes = std::move(left_out);
  return text;
}

}  // namespace quarn_render::text
