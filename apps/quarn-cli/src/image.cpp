// The bytes a page is drawn from: missing appearances drawn in.


#include <unordered_set>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/shown.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/document/appended.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_cos/writer_update.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/appearances/shown.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_render/raster/appended.hpp"

namespace quarn_cli::commands {

namespace {

// The file's opening and, when something was drawn, its copy with the
// missing appearances drawn in.
struct Drawn {
  quarn_cos::document::Document doc;
  std::optional<quarn_cos::document::Document> copy;
};

std::optional<Drawn> draw_missing(std::optional<quarn_cos::document::Document> doc,
                                  std::optional<std::size_t> page) {
  if (!doc) return std::nullopt;
  quarn_annot::draw::AppearanceCache annots;
  quarn_forms::appearances::FieldAppearanceCache fields;
  std::optional<quarn_cos::document::Document> with_annots, with_fields;
  if (page) {
    // The page found by the walk the renderer counts pages with, which
    // stops there; a page past the end draws nothing.
    std::vector<quarn_cos::object::ObjRef> shown;
    if (const auto* opened = doc->pages_as_opened()) {
      // The opening's list, which that walk reads as it is: walking again
      // would read the root's kids whole.
      if (*page < opened->pages.size()) shown.push_back(opened->pages[*page]);
    } else {
      quarn_model::PageTree walk(*doc);
      for (std::size_t i = 0; auto found = walk.next(); ++i)
        if (i == *page) {
          shown.push_back(found->id);
          break;
        }
    }
    if (shown.empty()) return std::nullopt;
    std::unordered_set<quarn_cos::object::ObjRef> widgets;
    for (const auto& entry : quarn_annot::lookup::annots(*doc, shown.front()))
      if (auto ref = entry.as_ref()) widgets.insert(*ref);
    // Comments first, then fields over the comments' copy. The form is
    // read from the document as opened: reading it walks the pages, which
    // the opening's page list spares, and a copy with appearances drawn in
    // has no such list.
    with_annots = quarn_annot::draw::with_missing_appearances_cached(*doc, annots, shown);
    with_fields =
        quarn_forms::appearances::with_field_appearances_cached(with_annots ? *with_annots : *doc, fields, widgets, &*doc);
  } else {
    if (auto pages = quarn_annot::draw::annotated_pages(*doc))
      with_annots = quarn_annot::draw::with_missing_appearances_cached(*doc, annots, *pages);
    if (with_annots) {
      if (auto read = quarn_forms::read::enumerate(*doc))
        with_fields = quarn_forms::appearances::with_field_appearances_cached(*with_annots, fields, *read);
    } else {
      with_fields = quarn_forms::appearances::with_field_appearances_cached(*doc, fields);
    }
  }
  if (!with_fields) with_fields = std::move(with_annots);
  return Drawn{std::move(*doc), std::move(with_fields)};
}

quarn_cos::writer::WriteOptions update_options() {
  quarn_cos::writer::WriteOptions options;
  options.id_seed = quarn_cos::writer::kDefaultIdSeed;
  options.object_streams = true;
  return options;
}

// The bytes written whole (the update appended to a copy of the file, or a
// full rewrite) with the renderer's opening of them; none when writing
// failed.
std::optional<DisplayFile> written_whole(const Drawn& drawn, SharedBytes shown) {
  DisplayFile out;
  // The renderer reads the bytes drawn from through an opening of them;
  // made here, it takes the page list this opening found when the update
  // leaves the tree alone, instead of walking every page again.
  auto reopened = quarn_cos::document::open_appended(drawn.doc, shown, 1073741824);
  if (reopened) out.parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*reopened));
  out.bytes = std::move(shown);
  return out;
}

}  // namespace

DisplayFile display_file_for(const SharedBytes& bytes, std::optional<std::size_t> page,
                             std::optional<quarn_cos::document::Document> opened) {
  // Kept for a file shown as it is, so that what its opening repaired is
  // still said.
  std::optional<quarn_cos::document::Document> as_opened = opened;
  auto drawn = quarn_platform::guard("drawing missing appearances", [&]() -> std::optional<DisplayFile> {
    auto made = draw_missing(std::move(opened), page);
    if (!made) return std::nullopt;
    if (!made->copy) {
      DisplayFile out;
      out.bytes = bytes;
      out.parsed = std::make_shared<const quarn_cos::document::Document>(std::move(made->doc));
      return out;
    }
    auto update = quarn_cos::writer::write_update(*made->copy, update_options());
    if (!update) return std::nullopt;
    if (!*update) {
      auto written = quarn_cos::writer::write_incremental(*made->copy, update_options());
      if (!written) return std::nullopt;
      return written_whole(*made, std::make_shared<const quarn_cos::Contents>(std::move(*written)));
    }
    auto tail = std::make_shared<const quarn_cos::Contents>(std::move((*update)->bytes));
    if (!quarn_cos::document::page_tree::update_keeps_pages(made->doc, *made->copy, (*update)->numbers))
      return written_whole(*made, quarn_render::raster::joined(bytes, tail));
    // The file's bytes are read as they are with the update after them:
    // a copy holding both would cost as much memory again as the file.
    DisplayFile out;
    out.bytes = bytes;
    out.appended = std::move(tail);
    out.parsed = std::make_shared<const quarn_cos::document::Document>(std::move(made->doc));
    return out;
  });
  if (drawn && *drawn) return std::move(**drawn);
  DisplayFile unchanged;
  unchanged.bytes = bytes;
  if (as_opened) unchanged.parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*as_opened));
  return unchanged;
}

}  // namespace quarn_cli::commands
