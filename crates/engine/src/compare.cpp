/*
 * Compares two open documents in two ways: by their words, and by rendering matching pages and
 * looking for regions that differ. The word comparison, narrowed to chosen pages if wanted, feeds
 * both the written report and the comments that mark changes. The visual comparison stands apart
 * and returns page areas. Places are given in terms of the newer document's pages, and only
 * marking changes an open document, namely the newer one; the report is returned as the bytes of a
 * new file.
 */
#include "quarn_engine/compare.hpp"

#include <algorithm>
#include <string>

#include "quarn_create/text.hpp"
#include "quarn_engine/detect_fields.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::compare {
namespace {

using quarn_compare::ChangeKind;
using quarn_render::raster::PageRenderer;
using quarn_render::raster::RenderRequest;
using quarn_render::raster::RequestKind;

constexpr std::uint8_t kThreshold = 24;

// Borrowed pointers to the session's documents; a Pair that find returns has both set.
struct Pair {
  const document::Document* older = nullptr;
  const document::Document* newer = nullptr;
};

// Fails if either document is not open, so callers may use both pointers unchecked.
std::expected<Pair, EditError> find(const session::Session& session, doc_state::DocId older,
                                    doc_state::DocId newer) {
  Pair p{session.get(older), session.get(newer)};
  if (!p.older || !p.newer) return std::unexpected(EditError::no_such_document());
  return p;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Collects the words page by page from a text rendering. Each word carries its page's index,
// counted from 0, so a page that is passed over does not shift the numbers of later ones.
std::vector<quarn_compare::Word> words(const document::Document& document) {
  std::vector<quarn_compare::Word> out;
  PageRenderer renderer(document.current_bytes(), {});
  const auto& pages = document.info().pages;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    RenderRequest request;
    request.page = i;
    request.kind = RequestKind::Text;
    request.scale = 1;
    auto rendered = renderer.render(request);
    // A page without text adds no words and does not stop the comparison.
    if (!rendered.text) continue;
    for (auto& w : detect_fields::page_words(*rendered.text, pages[i]))
      out.push_back({std::move(w.text), i, w.rect});
  }
  return out;
}

// The order of the two ids matters: swapped, an insertion would be found as a deletion.
std::expected<quarn_compare::Comparison, EditError> compare(session::Session& session, doc_state::DocId older,
                                                            doc_state::DocId newer) {
  auto pair = find(session, older, newer);
  if (!pair) return std::unexpected(pair.error());
  return quarn_compare::compare(words(*pair->older), words(*pair->newer));
}

// An empty page list means no filter, not an empty result. The indices count from 0 and refer to
// the newer document.
std::expected<quarn_compare::Comparison, EditError> compare_pages(session::Session& session, doc_state::DocId older,
                                                                  doc_state::DocId newer,
                                                                  const std::vector<std::size_t>& pages) {
  auto all = compare(session, older, newer);
  if (!all || pages.empty()) return all;
  // A change stays if at least one chosen page falls within its range on the newer side, both ends
  // included: one that covers pages 2 to 4 stays for page 3 and goes for page 5.
  std::erase_if(all->changes, [&](const quarn_compare::Change& c) {
    return std::none_of(pages.begin(), pages.end(),
                        [&](std::size_t p) { return c.new_side.page <= p && p <= c.new_side.last_page; });
  });
  return all;
}

std::expected<std::vector<std::pair<std::size_t, quarn_geom::Rect>>, EditError> compare_visual(
    session::Session& session, doc_state::DocId older, doc_state::DocId newer, float dpi) {
  auto pair = find(session, older, newer);
  if (!pair) return std::unexpected(pair.error());
  // Converts dots per inch to pixels per point within fixed limits: 72 gives 1, while 300 is cut
  // to 150 and gives about 2.08.
  const float scale = std::clamp(dpi, 18.0f, 150.0f) / 72.0f;
  PageRenderer old_renderer(pair->older->current_bytes(), {});
  PageRenderer new_renderer(pair->newer->current_bytes(), {});
  const auto& new_pages = pair->newer->info().pages;
  // Pages beyond the shorter document have no counterpart and yield no regions: 5 pages against 7
  // compares the first 5.
  const std::size_t count = std::min(pair->older->info().pages.size(), new_pages.size());
  std::vector<std::pair<std::size_t, quarn_geom::Rect>> out;
  for (std::size_t i = 0; i < count; ++i) {
    RenderRequest request;
    request.page = i;
    request.scale = scale;
    auto a = old_renderer.render(request);
    auto b = new_renderer.render(request);
    // A page that fails to render on either side is left out, so an absent page in the result does
    // not prove that the two sides match.
    if (a.error || b.error) continue;
    const auto regions = quarn_compare::visual_regions({b.pixels.bytes(), b.width, b.height},
                                                       {a.pixels.bytes(), a.width, a.height}, kThreshold);
    const auto& info = new_pages[i];
    // Pixels per point are taken from the width really rendered, which is a whole number and may
    // differ slightly from the requested scale. At 1224 pixels for 612 points it is 2, so pixel
    // 300 lies at point 150. The lower bound keeps the divisions below from dividing by zero.
    const float per_point = std::max(static_cast<float>(b.width) / info.size[0], 0.001f);
    for (const auto& r : regions) {
      const auto [x0, y0] = info.view_to_user(static_cast<float>(r.left) / per_point, static_cast<float>(r.top) / per_point);
      const auto [x1, y1] =
          info.view_to_user(static_cast<float>(r.right) / per_point, static_cast<float>(r.bottom) / per_point);
      // Pixel rows count downwards and user space upwards, and a page may be rotated, so the two
      // converted corners are put back in order here.
      out.emplace_back(i, quarn_geom::Rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)));
    }
  }
  return out;
}

std::expected<doc_state::SharedBytes, EditError> compare_report_of(session::Session& session, doc_state::DocId older,
                                                                   doc_state::DocId newer,
                                                                   const std::vector<std::size_t>& pages) {
  auto comparison = compare_pages(session, older, newer, pages);
  if (!comparison) return std::unexpected(comparison.error());
  // Both lookups are used unchecked because the comparison above has already found the two
  // documents.
  const std::string text =
      quarn_compare::report(*comparison, session.get(older)->name(), session.get(newer)->name());
  auto made = quarn_create::from_text_escaped("Compare Report", text, 612, 792, 11);
  if (!made) return std::unexpected(EditError::create(std::move(made.error())));
  return session.write_new(made->first);
}

// Adds one comment to the newer document for each change that has a place there, and returns how
// many were added, which can be fewer than the changes found.
std::expected<std::size_t, EditError> mark_differences_of(session::Session& session, doc_state::DocId older,
                                                          doc_state::DocId newer,
                                                          const std::vector<std::size_t>& pages) {
  auto comparison = compare_pages(session, older, newer, pages);
  if (!comparison) return std::unexpected(comparison.error());
  std::vector<edit::Edit> edits;
  for (const auto& c : comparison->changes) {
    quarn_annot::types::NewAnnotation a;
    switch (c.kind) {
      case ChangeKind::Inserted:
        a.contents = "Inserted: " + quoted(c.new_side.text);
        a.style.color = {0.2, 0.75, 0.3};
        break;
      case ChangeKind::Deleted:
        a.contents = "Deleted: " + quoted(c.old_side.text);
        a.style.color = {0.9, 0.25, 0.25};
        break;
      case ChangeKind::Replaced:
        a.contents = "Replaced: " + quoted(c.old_side.text) + " with " + quoted(c.new_side.text);
        a.style.color = {0.2, 0.45, 0.95};
        break;
    }
    if (!c.new_side.rects.empty()) {
      quarn_annot::types::Shape::Markup markup;
      // Each rectangle becomes four corners in the order top left, top right, bottom left, bottom
      // right: (10, 20) to (50, 32) gives 10 32, 50 32, 10 20, 50 20.
      for (const auto& r : c.new_side.rects) markup.quads.push_back({r.x0, r.y1, r.x1, r.y1, r.x0, r.y0, r.x1, r.y0});
      a.shape.value = std::move(markup);
    } else if (c.new_side.at) {
      // With no words to cover on the newer side, as after a deletion, a note is put at the top
      // left corner of the recorded place.
      quarn_annot::types::Shape::Note note;
      note.icon = quarn_annot::types::NoteIcon::Note;
      note.at = quarn_geom::Point{c.new_side.at->x0, c.new_side.at->y1};
      a.shape.value = note;
    } else {
      // Without a place in the newer document there is nothing to attach a comment to.
      continue;
    }
    a.page = c.new_side.page;
    a.author = "Compare";
    a.style.opacity = 1;
    a.style.width = 1;
    edits.emplace_back(edit::AddComment{std::move(a)});
  }
  // Returning here keeps an empty batch from being applied to the document.
  if (edits.empty()) return 0;
  // Counted before the edits are moved into the batch, which leaves the vector without them.
  const std::size_t count = edits.size();
  if (auto applied = session.apply(newer, edit::Batch{"Mark differences", std::move(edits)}); !applied)
    return std::unexpected(applied.error());
  return count;
}

}  // namespace quarn_engine::compare
