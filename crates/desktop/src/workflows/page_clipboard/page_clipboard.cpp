/*
 * Copies, cuts and pastes whole pages through a clip that holds the source's name, bytes, id and
 * page indices. Pasting reads only that clip and the front view, and both directions change
 * documents through services_.apply_edit.
 */
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/page_clipboard/page_clipboard.hpp"

#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::workflows::page_clipboard {

namespace edit = quarn_engine::edit;

void PageClipboard::copy_pages(bool cut) {
  if (services_.front_view() == nullptr) return;
  // What the view still holds back goes in first: its queued edit and the
  // form field being typed in.
  if (!services_.commit_form_typing()) return;
  // Asked for again because committing the typing may have changed what is in front.
  canvas::DocView* front = services_.front_view();
  if (front == nullptr) return;
  canvas::DocView& view = *front;
  const auto* doc = services_.documents().session.get(view.doc);
  if (!doc) return;
  std::vector<std::size_t> pages = view.target_pages();
  // Cutting 3 of 3 pages is refused; copying them is allowed.
  if (cut && pages.size() >= doc->info().pages.size()) {
    services_.notify_tr("A document needs at least one page: copy instead");
    return;
  }
  // Must come before the deletion: the indices count pages in the bytes as they are now.
  clip = editing::PageClip{doc->name(), pages, doc->current_bytes(), view.doc};
  if (cut) services_.apply_edit(edit::DeletePages{pages});
  const std::string what = pages.size() == 1
                               ? i18n::t("1 page")
                               : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(pages.size())}});
  services_.notify_fmt(cut ? "Cut {what}" : "Copied {what}", {{"what", what}});
}

void PageClipboard::paste_pages() {
  if (!clip) {
    services_.notify_tr("Copy or cut pages first");
    return;
  }
  const canvas::DocView* front = services_.front_view();
  if (front == nullptr) return;
  const std::vector<std::size_t> targets = front->target_pages();
  // Goes in after the last target: targets 2 and 3 give index 4. The list must not be empty.
  const std::size_t at = targets.back() + 1;
  const quarn_engine::doc_state::DocId doc = front->doc;
  edit::InsertPagesFromFile insert;
  insert.path = clip->name;
  insert.source_pages = clip->pages;
  insert.bytes = clip->bytes;
  insert.index = at;
  // Pasted into their own document, the pages' fields stay the same fields.
  insert.keep_field_names = doc == clip->source;
  const std::size_t k = clip->pages.size();
  if (!services_.apply_edit(edit::Edit(std::move(insert)))) return;
  canvas::DocView* after = services_.front_view();
  if (after == nullptr) return;
  // Selects the new pages: three pasted at 4 become 4, 5 and 6.
  std::vector<std::size_t> pasted(k);
  for (std::size_t i = 0; i < k; ++i) pasted[i] = at + i;
  after->select_pages(pasted);
}

}  // namespace quarn_desktop::workflows::page_clipboard
