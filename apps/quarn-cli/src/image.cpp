// The bytes a page is drawn from: missing appearances drawn in.


#include <unordered_set>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/shown.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/document/appended.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/appearances/shown.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/guard.hpp"

namespace quarn_cli::commands {

SharedBytes display_bytes_for(const SharedBytes& bytes, std::optional<std::size_t> page,
                              std::shared_ptr<const quarn_cos::document::Document>* parsed) {
  auto drawn = quarn_platform::guard("drawing missing appearances", [&]() -> SharedBytes {
    auto doc = quarn_cos::document::Document::open_as(bytes, 1073741824);
    if (!doc) return nullptr;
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
      if (shown.empty()) return nullptr;
      std::unordered_set<quarn_cos::object::ObjRef> widgets;
      for (const auto& entry : quarn_annot::lookup::annots(*doc, shown.front()))
        if (auto ref = entry.as_ref()) widgets.insert(*ref);
      // Fields first, over the document as opened: reading the form walks
      // the pages, which the opening's page list spares, and a copy with
      // appearances drawn in has no such list. The two passes draw
      // different annotations, so their order changes nothing drawn.
      with_fields = quarn_forms::appearances::with_field_appearances_cached(*doc, fields, widgets);
      with_annots = quarn_annot::draw::with_missing_appearances_cached(with_fields ? *with_fields : *doc,
                                                                       annots, shown);
    } else {
      with_fields = quarn_forms::appearances::with_field_appearances_cached(*doc, fields);
      if (auto pages = quarn_annot::draw::annotated_pages(*doc))
        with_annots = quarn_annot::draw::with_missing_appearances_cached(with_fields ? *with_fields : *doc,
                                                                         annots, *pages);
    }
    if (!with_annots) with_annots = std::move(with_fields);
    if (!with_annots) {
      if (parsed) *parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*doc));
      return nullptr;
    }
    quarn_cos::writer::WriteOptions options;
    options.id_seed = quarn_cos::writer::kDefaultIdSeed;
    options.object_streams = true;
    auto written = quarn_cos::writer::write_incremental(*with_annots, options);
    if (!written) return nullptr;
    auto shown = std::make_shared<const Bytes>(std::move(*written));
    if (parsed) {
      // The renderer reads the bytes drawn from through an opening of them;
      // made here, it takes the page list this opening found when the
      // update leaves the tree alone, instead of walking every page again.
      auto reopened = quarn_cos::document::open_appended(*doc, shown, 1073741824);
      if (reopened) *parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*reopened));
    }
    return shown;
  });
  return drawn && *drawn ? *drawn : bytes;
}

}  // namespace quarn_cli::commands
