// Web and mail addresses written as plain page text, as places where link
// annotations can be made.

#include <algorithm>
#include <limits>

#include "quarn_annot/links.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_render/raster.hpp"
#include "text_util.hpp"

namespace quarn_engine::session {

// Works page by page: the glyphs are flattened into one string, the finder searches it, and each
// hit is mapped back through glyph_of to glyphs and then to boxes in user space. Results come in
// page order.
std::expected<std::vector<links::FoundUrl>, EditError> Session::find_urls(DocId id) const {
  const document::Document* doc = get(id);
  if (doc == nullptr) return std::unexpected(EditError::no_such_document());
  quarn_render::raster::PageRenderer renderer(doc->current_bytes_, quarn_render::raster::RenderConfig{});
  const auto& existing = doc->links();
  std::vector<links::FoundUrl> out;
  for (std::size_t page = 0; page < doc->info_.pages.size(); ++page) {
    quarn_render::raster::RenderRequest request;
    request.page = page;
    request.kind = quarn_render::raster::RequestKind::Text;
    request.scale = 1;
    auto rendered = renderer.render(request);
    // A page whose text could not be read gives no addresses; the other
    // pages still give theirs.
    if (rendered.error) {
      quarn_platform::log::warn("quarn_engine::find_urls", "the text of page {} couldn't be read: {}", page + 1,
                                *rendered.error);
      continue;
    }
    if (!rendered.text || rendered.text->glyphs.empty()) continue;
    const auto& text = *rendered.text;

    std::u32string chars;
    std::vector<std::optional<std::size_t>> glyph_of;
    for (std::size_t k = 0; k < text.glyphs.size(); ++k) {
      const bool word_start = k < text.spaces.size() && text.spaces[k];
      const bool new_line = k > 0 && k < text.lines.size() && text.lines[k] != text.lines[k - 1];
      // The added space keeps words and lines from running together into one address. It gets an
      // empty slot in glyph_of, because chars and glyph_of must stay the same length for the
      // finder's positions to work as indexes.
      if (k > 0 && (word_start || new_line) && !chars.empty() && chars.back() != U' ') {
        chars += U' ';
        glyph_of.emplace_back();
      }
      // One glyph can decode to several characters, and each gets its own slot with the same k. A
      // ligature glyph 7 with the text "fi" adds two characters and the slots 7, 7.
      for (char32_t c : quarn_platform::utf8::decode_lossy(text.glyphs[k].text)) {
        chars += detail::is_white_space(c) ? U' ' : c;
        glyph_of.emplace_back(k);
      }
    }

    const auto& info = doc->info_.pages[page];
    for (const auto& found : quarn_annot::links::find_urls(chars)) {
      std::optional<std::size_t> first, last;
      // Slots of added spaces are skipped, so first and last always name real glyphs.
      for (std::size_t i = found.start; i < found.end && i < glyph_of.size(); ++i) {
        if (!glyph_of[i]) continue;
        if (!first) first = glyph_of[i];
        last = glyph_of[i];
      }
      if (!first) continue;
      links::FoundUrl entry{page, {}, found.target};
      // The end is exclusive, hence the plus one. An address that wraps can give more than one
      // rectangle.
      for (const auto& r : text.line_rects(*first, *last + 1)) {
        const auto quad = info.view_rect_to_quad(r[0], r[1], r[2], r[3]);
        // Starts inside out, so the first corner sets all four sides. Taking minimum and maximum
        // over the four x, y pairs makes the corner order irrelevant, which matters on turned
        // pages.
        std::array<double, 4> box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
        for (std::size_t c = 0; c < 8; c += 2) {
          box[0] = std::min(box[0], quad[c]);
          box[1] = std::min(box[1], quad[c + 1]);
          box[2] = std::max(box[2], quad[c]);
          box[3] = std::max(box[3], quad[c + 1]);
        }
        // Strict comparisons: a link that only touches the box doesn't cover it, but the smallest
        // overlap does. A box from x 10 to 50 is free beside a link from 50 to 90, and covered by
        // one from 49 if their heights overlap too.
        const bool covered = std::any_of(existing.begin(), existing.end(), [&](const auto& link) {
          return link.page == page && box[0] < link.right && link.left < box[2] && box[1] < link.top &&
                 link.bottom < box[3];
        });
        if (!covered) entry.rects.push_back(box);
      }
      // An address is dropped only when all its boxes are covered; otherwise it is kept with the
      // boxes that are still free.
      if (!entry.rects.empty()) out.push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace quarn_engine::session
