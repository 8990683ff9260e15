#include "quarn_desktop/tools/text_copy/text_copy.hpp"

#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/editing/apply.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::tools::text_copy {

bool TextCopy::copy_selected() {
  // A copy asked for again replaces the one still running, wherever it goes.
  copier_.cancel();
  canvas::DocView* front = services_.front_view();
  if (!front) return false;
  canvas::DocView& view = *front;
  const auto& held = view.cache.page_text;
  canvas::selection::ViewFacts facts;
  facts.continuous = view.continuous;
  facts.organize = view.organize;
  facts.page_count = view.page_count;
  facts.current_page = view.current_page;
  facts.texts = [&held](std::size_t page) -> const quarn_render::text::PageText* {
    auto it = held.find(page);
    return it == held.end() ? nullptr : it->second.get();
  };
  if (view.selection.all_pages_selected && copy_worker::any_unread(copy_worker::page_marks(view))) {
    // Pages whose text is not read yet are read on the copy thread; the
    // clipboard gets the whole text when it is done.
    const auto* doc = services_.documents().session.get(view.doc);
    if (!doc) return false;
    copier_.start_document(view, *doc, services_.repaint_signal());
    return true;
  }
  auto text = canvas::selection::selected_text(view.selection, facts);
  if (!text) {
    services_.notify_tr("Select some text to copy first");
    return false;
  }
  weft_ui::tk::Context* ctx = services_.frame_context();
  if (!ctx) return false;
  ctx->copy_text(std::move(*text));
  // A page read in part copies what was read of it, and says so.
  std::vector<std::size_t> partial;
  if (view.selection.all_pages_selected) {
    for (std::size_t page = 0; page < view.page_count; ++page)
      if (const auto* t = facts.texts(page); t && !t->notes.empty()) partial.push_back(page);
  } else if (const auto* t = facts.texts(view.selection.text_selection.page); t && !t->notes.empty()) {
    partial.push_back(view.selection.text_selection.page);
  }
  if (partial.size() == 1)
    services_.notify_fmt("Page {pages}: the page's text could not be read in full",
                         {{"pages", editing::page_list(partial)}});
  else if (!partial.empty())
    services_.notify_fmt("Pages {pages}: the pages' text could not be read in full",
                         {{"pages", editing::page_list(partial)}});
  return true;
}

void TextCopy::deliver(weft_ui::tk::Context& ctx) {
  const auto copying = copier_.document();
  if (!copying) return;
  // Something copied by other means in this frame is newer and wins; a copy
  // whose document's view is gone has nowhere to come from.
  if (ctx.text_copied() || !services_.view_showing(*copying)) {
    copier_.cancel();
    return;
  }
  auto copied = copier_.take();
  if (!copied) {
    // Looked for again shortly, without repainting all the while.
    if (copier_.running()) ctx.request_repaint_after(0.05);
    return;
  }
  // A document without text leaves what the clipboard holds.
  if (!copied->text.empty()) ctx.copy_text(std::move(copied->text));
  // A page that could not be read is not a page without text: the copy
  // says which pages it is without.
  if (const auto& pages = copied->unreadable; pages.size() == 1)
    services_.notify_fmt("Page {pages}: the page's text could not be read",
                         {{"pages", editing::page_list(pages)}});
  else if (!pages.empty())
    services_.notify_fmt("Pages {pages}: the pages' text could not be read",
                         {{"pages", editing::page_list(pages)}});
  // Nor is a page read in part all that it shows.
  if (const auto& pages = copied->partial; pages.size() == 1)
    services_.notify_fmt("Page {pages}: the page's text could not be read in full",
                         {{"pages", editing::page_list(pages)}});
  else if (!pages.empty())
    services_.notify_fmt("Pages {pages}: the pages' text could not be read in full",
                         {{"pages", editing::page_list(pages)}});
}

}  // namespace quarn_desktop::tools::text_copy
