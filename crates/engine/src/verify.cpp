/*
 * Confirms that applied redactions left no text behind, working on a clone so the caller's
 * document stays as it was. Marks are read from the document as it was before the run and grouped
 * by page. The clone has the run's overlay streams taken out of its marked pages, is written to
 * bytes, and is read back through the page text reader. Glyph boxes are then turned into page
 * space and compared with the marks. The overlays must go before the write, or their own text
 * would count as text left under a mark.
 */
#include "verify.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "quarn_cos/writer.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_render/raster.hpp"
#include "text_util.hpp"

namespace quarn_engine::detail {

using error::EditError;
using quarn_cos::object::Object;

namespace {

using Box = std::array<double, 4>;

// A box of the rendered page (y down, units of the displayed size) in the
// unrotated page's space (y up).
Box to_page(const quarn_render::text::Rect& r, const quarn_render::inspect::model::PageInfo& p) {
  // The floor keeps a page with zero width or height from causing a division by zero in the
  // mapping.
  double w = std::max(static_cast<double>(p.size[0]), 0.001);
  double h = std::max(static_cast<double>(p.size[1]), 0.001);
  // Takes a point as fractions of the displayed size, undoes the rotation, then scales into bbox.
  // At rotation 90 the displayed top left corner, u = 0 and v = 0, lands on the lower left of the
  // page; unrotated, it lands on the upper left.
  auto map = [&](double vx, double vy) {
    double u = vx / w, v = vy / h, x, y;
    switch (p.rotation) {
      case 90:
        x = v, y = u;
        break;
      case 180:
        x = 1 - u, y = v;
        break;
      case 270:
        x = 1 - v, y = 1 - u;
        break;
      default:
        x = u, y = 1 - v;
    }
    return std::pair(p.bbox[0] + x * (static_cast<double>(p.bbox[2]) - p.bbox[0]),
                     p.bbox[1] + y * (static_cast<double>(p.bbox[3]) - p.bbox[1]));
  };
  // Flips and rotations change which corner is the lower one, so the corners are sorted again.
  auto [ax, ay] = map(r[0], r[1]);
  auto [bx, by] = map(r[2], r[3]);
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// Shared area of two boxes with sorted corners; boxes that only touch give 0.
double overlap(const Box& a, const Box& b) {
  double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
  double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::expected<void, EditError> verify_redactions(const quarn_cos::document::Document& before,
                                                 const quarn_cos::document::Document& working,
                                                 const std::optional<std::vector<std::size_t>>& pages,
                                                 const std::vector<quarn_cos::object::ObjRef>& overlays,
                                                 const std::vector<quarn_render::inspect::model::PageInfo>& page_info) {
  auto marks = quarn_redact::marks_checked(before).first;
  if (pages) {
    // Without a page list the marks of the whole document are checked.
    std::erase_if(marks, [&](const auto& m) { return std::find(pages->begin(), pages->end(), m.page) == pages->end(); });
  }
  if (marks.empty()) return {};
  // Each checked page's mark areas, normalised once.
  std::map<std::size_t, std::vector<Box>> areas;
  for (const auto& m : marks) {
    auto& boxes = areas[m.page];
    for (const auto& r : m.areas)
      boxes.push_back(
          {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])});
  }
  std::set<std::size_t> checked;
  for (const auto& [page, boxes] : areas) checked.insert(page);

  // The overlay removal below edits this clone, never `working`.
  auto copy = working.clone();
  auto page_list = quarn_model::pages(copy);
  for (auto index : checked) {
    if (index >= page_list.size()) continue;
    auto ref = page_list[index].id;
    auto page = copy.try_get_reference(ref.num, ref.generation);
    if (!page) return std::unexpected(EditError::write_failed(page.error().message()));
    if (!(*page)->dict_or_stream_dict()) {
      return std::unexpected(EditError::write_failed(quarn_cos::CosError::not_dictionary(ref).message()));
    }
    Object changed = **page;
    auto* dict = changed.dict_or_stream_dict_mut();
    const auto* contents = dict->get("Contents");
    if (!contents) continue;
    auto resolved = copy.resolve(*contents);
    const auto* arr = resolved->as_array();
    // Only an array of streams is filtered; a single stream stays in place and is read with the
    // page.
    if (!arr) continue;
    quarn_cos::object::Array kept;
    for (const auto& e : *arr) {
      auto r = e.as_ref();
      // Overlays are matched by reference, so a direct entry is kept.
      if (r && std::find(overlays.begin(), overlays.end(), *r) != overlays.end()) continue;
      kept.push_back(e);
    }
    dict->set("Contents", Object(std::move(kept)));
    if (auto s = copy.set_existing(ref.num, ref.generation, std::move(changed)); !s) {
      return std::unexpected(EditError::write_failed(s.error().message()));
    }
  }
  auto written = quarn_cos::writer::write_incremental(copy, doc_state::write_options(std::nullopt, false));
  if (!written) return std::unexpected(EditError::write_failed(written.error().message()));

  // Stays in ascending page order, and texts[i] below is the result for wanted[i].
  std::vector<std::size_t> wanted;
  for (auto index : checked)
    if (index < page_info.size()) wanted.push_back(index);
  // The pages are read as the text tools read them, on several threads when
  // there are enough of them.
  const auto texts = page_text::Store{}
                         .reader(std::make_shared<const quarn_cos::Contents>(std::move(*written)),
                                 quarn_render::raster::RenderConfig{}, page_info.size())
                         .read(wanted);
  std::size_t found = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const auto index = wanted[i];
    // A page that can't be read proves nothing, so it counts as a failure and not as a page
    // without text.
    if (i >= texts.size() || !texts[i] || !*texts[i]) {
      return std::unexpected(EditError::redact(quarn_redact::RedactError(
          fmt::format("page {} has content that can't be read, so it can't be redacted safely", index + 1))));
    }
    const auto& boxes = areas[index];
    for (const auto& glyph : (*texts[i])->glyphs) {
      if (detail::trim(glyph.text).empty()) continue;
      auto box = to_page(glyph.rect, page_info[index]);
      double area = (box[2] - box[0]) * (box[3] - box[1]);
      // A glyph without area would pass the test below against every mark, since 0 >= 0 holds. The
      // negated form also drops NaN.
      if (!(area > 0)) continue;
      // A glyph counts when a single mark covers at least half of it, and counts once however many
      // marks do. A 10 by 12 glyph has area 120: a mark over 5 of its 10 units of width shares 60
      // and counts, one over 4 shares 48 and doesn't.
      found +=
          std::any_of(boxes.begin(), boxes.end(), [&](const Box& n) { return overlap(box, n) >= area / 2; });
    }
  }
  if (found > 0) {
    return std::unexpected(EditError::redact(quarn_redact::RedactError(fmt::format(
        "redaction could not be verified: {} item(s) were still found under the marks, so nothing was changed", found))));
  }
  return {};
}

}  // namespace quarn_engine::detail
