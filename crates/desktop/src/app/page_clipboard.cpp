// The page clipboard: pages copied or cut from one document and pasted into
// the same or another open document. A copy keeps the source's bytes of
// that moment, so a paste brings the pages back as they were then, even
// after the source was edited or closed.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop {

namespace edit = quarn_engine::edit;

void QuarnApp::copy_pages(bool cut) {
  if (!docs.active || *docs.active >= view_state.views.size()) return;
  // What the view still holds back goes in first: its queued edit and the
  // form field being typed in.
  if (!commit_form_typing()) return;
  if (!docs.active || *docs.active >= view_state.views.size()) return;
  canvas::DocView& view = view_state.views[*docs.active];
  const auto* doc = docs.session.get(view.doc);
  if (!doc) return;
  std::vector<std::size_t> pages = view.target_pages();
  if (cut && pages.size() >= doc->info().pages.size()) {
    notify_tr("A document needs at least one page: copy instead");
    return;
  }
  page_clip = editing::PageClip{doc->name(), pages, doc->current_bytes(), view.doc};
  if (cut) apply_edit(edit::DeletePages{pages});
  const std::string what =
      pages.size() == 1 ? i18n::t("1 page") : i18n::fmt("{n} pages", {{"n", std::to_string(pages.size())}});
  notify_fmt(cut ? "Cut {what}" : "Copied {what}", {{"what", what}});
}

void QuarnApp::paste_pages() {
  if (!page_clip) {
    notify_tr("Copy or cut pages first");
    return;
  }
  if (!docs.active || *docs.active >= view_state.views.size()) return;
  const std::vector<std::size_t> targets = view_state.views[*docs.active].target_pages();
  const std::size_t at = targets.back() + 1;
  const DocId doc = view_state.views[*docs.active].doc;
  edit::InsertPagesFromFile insert;
  insert.path = page_clip->name;
  insert.source_pages = page_clip->pages;
  insert.bytes = page_clip->bytes;
  insert.index = at;
  // Pasted into their own document, the pages' fields stay the same fields.
  insert.keep_field_names = doc == page_clip->source;
  const std::size_t k = page_clip->pages.size();
  if (!apply_edit(edit::Edit(std::move(insert)))) return;
  if (!docs.active || *docs.active >= view_state.views.size()) return;
  std::vector<std::size_t> pasted(k);
  for (std::size_t i = 0; i < k; ++i) pasted[i] = at + i;
  view_state.views[*docs.active].select_pages(pasted);
}

}  // namespace quarn_desktop
