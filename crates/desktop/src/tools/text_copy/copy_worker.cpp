/*
 * Gathers the text of a document's pages for copying, off the caller's thread where pages still
 * need reading. Cached pages are turned into marks, one per page, and a reader is wrapped so that
 * it can fetch a single page on demand. Both go into a running copy held by the copier, which is
 * then polled with take() until a result arrives or its channel closes. At most one copy is held
 * at a time.
 */
#include "quarn_desktop/tools/text_copy/copy_worker.hpp"

#include <algorithm>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::tools::text_copy::copy_worker {

// The returned function owns the reader, so it needs nothing from the document's view. An empty
// result and a failed page both come back as an error string, and notes on the page set the flag
// for text read in part.
ExtractPage page_reader(quarn_engine::page_text::Reader reader) {
  return [reader = std::move(reader)](std::size_t page) -> std::expected<ReadPage, std::string> {
    auto read = reader.read({page});
    if (read.empty()) return std::unexpected(std::string("text extraction returned no result"));
    if (!read.front()) return std::unexpected(read.front().error());
    const auto& text = **read.front();
    return ReadPage(text.text_of(0, text.glyphs.size()), !text.notes.empty());
  };
}

std::vector<PageText> page_marks(const canvas::DocView& view) {
  std::vector<PageText> marks(view.page_count, PageText{PageText::Unread{}});
  for (const auto& [page, text] : view.cache.page_text) {
    // Cached entries beyond the page count, or without text, are passed over, so such a page stays
    // Unread.
    if (page >= marks.size() || !text) continue;
    // Read and found empty: nothing to take, and nothing to read again.
    if (text->glyphs.empty() && text->notes.empty()) {
      marks[page].state = PageText::NoText{};
      continue;
    }
    marks[page].state = PageText::Extracted{
        std::make_shared<const std::string>(text->text_of(0, text->glyphs.size())), !text->notes.empty()};
  }
  return marks;
}

bool any_unread(const std::vector<PageText>& marks) {
  return std::ranges::any_of(marks, [](const PageText& p) { return std::holds_alternative<PageText::Unread>(p.state); });
}

Copier& Copier::operator=(Copier&& other) noexcept {
  if (this != &other) {
    cancel();
    copy_ = std::move(other.copy_);
    // A moved-from optional still holds a value, so it is emptied here to leave the other copier
    // with no copy.
    other.copy_.reset();
  }
  return *this;
}

Copier::~Copier() {
  cancel();
}

void Copier::cancel() {
  if (copy_ && copy_->cancel) copy_->cancel->store(true);
  copy_.reset();
}

void Copier::start(std::vector<PageText> pages, ExtractPage extract,
                   std::shared_ptr<weft_ui::tk::RepaintSignal> repaint, DocId document) {
  cancel();
  copy_ = DocumentCopy::start(std::move(pages), std::move(extract), std::move(repaint), document);
}

void Copier::start_document(const canvas::DocView& view, const quarn_engine::document::Document& document,
                            std::shared_ptr<weft_ui::tk::RepaintSignal> repaint) {
  start(page_marks(view), page_reader(document.page_text_reader()), std::move(repaint),
        document.id());
}

std::optional<CopiedText> Copier::take() {
  if (!copy_) return std::nullopt;
  quarn_platform::channel::RecvError why{};
  auto text = copy_->receiver.try_recv(why);
  // A closed channel ends the copy even without text. Otherwise an empty result keeps it for the
  // next call.
  if (text || why == quarn_platform::channel::RecvError::Closed) copy_.reset();
  return text;
}

}  // namespace quarn_desktop::tools::text_copy::copy_worker
