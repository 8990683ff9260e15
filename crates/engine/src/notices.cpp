/*
 * Walks the annotations of each page in the working document and turns those marked as lacking a
 * character into notices, leaving out the ones whose appearance entry and mark are the same in the
 * earlier document. Widgets get their field's name from a map built on first need and are reported
 * once per name, while other annotations give one notice each. If the page list cannot be read,
 * the result is empty.
 */
#include "notices.hpp"

#include <algorithm>
#include <unordered_map>

#include "quarn_annot/annot.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/read.hpp"

namespace quarn_engine::detail {

namespace {

const quarn_cos::object::Dict* dict_of(const quarn_cos::object::ObjectPtr& o) {
  return o ? o->dict_or_stream_dict() : nullptr;
}
// The dictionary lives as long as the pointer that holds it.
const quarn_cos::object::Dict* dict_of(quarn_cos::object::ObjectPtr&& o) = delete;

}  // namespace

// Comments and fields whose new appearance lacks a character its font can't
// draw; appearances this edit did not change are passed over.
std::vector<document::EditNotice> glyph_notices(const quarn_cos::document::Document& working,
                                                const quarn_cos::document::Document& before) {
  std::vector<document::EditNotice> out;
  auto pages = quarn_annot::lookup::page_refs(working);
  if (!pages) return out;
  bool need = quarn_forms::appearances::need_appearances(working);
  // Filled when the first changed widget turns up, so an edit that touches comments alone does not
  // pay for reading the fields.
  std::optional<std::unordered_map<quarn_cos::object::ObjRef, std::string>> widget_names;
  std::vector<std::string> noted_fields;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto page_obj = working.get((*pages)[i]);
    const auto* page = dict_of(page_obj);
    const auto* annots = page ? page->get("Annots") : nullptr;
    if (!annots) continue;
    auto arr = working.resolve(*annots);
    if (!arr->as_array()) continue;
    for (const auto& item : *arr->as_array()) {
      // The object reference is what pairs an annotation with its earlier self, so entries written
      // directly in the array are passed over.
      auto ref = item.as_ref();
      if (!ref) continue;
      auto now_obj = working.get(*ref);
      const auto* now = dict_of(now_obj);
      if (!now) continue;
      auto mark = quarn_fonts::undrawn_mark(*now);
      if (!mark) continue;
      auto old_obj = before.get(*ref);
      if (const auto* old = dict_of(old_obj)) {
        const auto* ap_new = now->get("AP");
        const auto* ap_old = old->get("AP");
        // Two absent AP entries count as equal, one absent and one present as changed. The marks
        // must match too, so a new mark over an equal AP entry is still reported.
        bool same_ap = (!ap_new && !ap_old) || (ap_new && ap_old && *ap_new == *ap_old);
        if (same_ap && quarn_fonts::undrawn_mark(*old) == mark) continue;
      }
      document::TextNotice notice{std::nullopt, i, *mark, false};
      if (now->name("Subtype") == "Widget") {
        if (!widget_names) {
          widget_names.emplace();
          if (auto fields = quarn_forms::read::enumerate(working)) {
            for (const auto& f : fields->fields) {
              // One field may own several widgets, and each of them leads to the same name.
              for (auto w : f.widgets) widget_names->emplace(w.object, f.name);
            }
          }
        }
        auto found = widget_names->find(*ref);
        notice.field = found == widget_names->end() ? std::string() : found->second;
        // The names noted so far span all pages, so a field with widgets on pages 1 and 3 is
        // reported for page 1 only.
        if (std::find(noted_fields.begin(), noted_fields.end(), *notice.field) != noted_fields.end()) continue;
        noted_fields.push_back(*notice.field);
        notice.redrawn_elsewhere = need;
      }
      out.emplace_back();
      out.back().value = std::move(notice);
    }
  }
  return out;
}


}  // namespace quarn_engine::detail
