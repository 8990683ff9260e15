#pragma once
// Copying the text of a whole document: the pages the view has already read
// are taken as they are, the others are read on the "copy-document-text"
// thread from the document's page text (quarn_engine/page_text.hpp), the
// one reading every reader of the document shares. At most one copy runs: a
// new one, or dropping the copier, cancels the one under way, and its text
// never arrives. The UI thread takes the finished text without blocking.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/clipboard/clipboard.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::text_copy::copy_worker {

using clipboard::CopiedText;
using clipboard::ExtractPage;
using clipboard::PageText;
using clipboard::ReadPage;

// Reads pages through the document's page-text reader; a page that could not
// be read answers why.
ExtractPage page_reader(quarn_engine::page_text::Reader reader);

// Every page of the view's document: its text where the view holds it,
// known to have none where the view read it empty, else to be read.
std::vector<PageText> page_marks(const canvas::DocView& view);
// Whether some page is still to be read: neither held nor known empty.
bool any_unread(const std::vector<PageText>& marks);

class Copier {
 public:
  Copier() = default;
  Copier(const Copier&) = delete;
  Copier& operator=(const Copier&) = delete;
  Copier(Copier&&) noexcept = default;
  Copier& operator=(Copier&& other) noexcept;
  ~Copier();

  // Starts a copy of `pages`, cancelling the copy under way.
  void start(std::vector<PageText> pages, ExtractPage extract,
             std::shared_ptr<weft_ui::tk::RepaintSignal> repaint, DocId document);
  // Starts a copy of the whole document `view` shows.
  void start_document(const canvas::DocView& view, const quarn_engine::document::Document& document,
                      std::shared_ptr<weft_ui::tk::RepaintSignal> repaint);
  // The finished text, once, when it has come; never waits. A copy whose
  // thread ended without a text (or never started) is over: none, and it no
  // longer runs.
  std::optional<CopiedText> take();
  bool running() const { return copy_.has_value(); }
  // The document whose text is being copied, while a copy runs.
  std::optional<DocId> document() const { return copy_ ? std::optional<DocId>(copy_->document) : std::nullopt; }
  void cancel();

 private:
  std::optional<DocumentCopy> copy_;
};

}  // namespace quarn_desktop::tools::text_copy::copy_worker
