#pragma once
// What the clipboard features share: the whole-document text copy that
// runs on "copy-document-text" (the text copy tool, tools/text_copy, starts
// it and hands its text to the clipboard at the end of a later frame), the
// comment clipboard's record (the comment tools copy and paste it,
// tools/comments) and the straight alpha of pasted and captured pictures
// (the image tools, tools/images, read and check the system's picture).

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_platform/channel.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop {

using DocId = quarn_engine::doc_state::DocId;

namespace clipboard {

// One page of the document as the view holds it when a whole-document copy
// starts: its text already extracted, known to have none, or not read yet.
struct PageText {
  struct Extracted {
    std::shared_ptr<const std::string> text;
    bool partial = false;  // some of what the page shows could not be read into it
  };
  struct NoText {};
  struct Unread {};
  std::variant<Extracted, NoText, Unread> state;
};

// One page's text as the copy thread read it, and whether some of what the
// page shows could not be read into it.
struct ReadPage {
  ReadPage(std::string text, bool partial = false) : text(std::move(text)), partial(partial) {}
  std::string text;
  bool partial = false;
};

// Extracts one page's text on the copy thread: its text (empty when the
// page has none), or why it could not be read. It must only read shared,
// immutable document data.
using ExtractPage = std::function<std::expected<ReadPage, std::string>(std::size_t page)>;

// What a whole-document copy puts on the clipboard: the text, the pages
// (0-based, in order) whose text could not be read and is not in it, and
// those whose text is in it only in part.
struct CopiedText {
  std::string text;
  std::vector<std::size_t> unreadable;
  std::vector<std::size_t> partial;
};

}  // namespace clipboard

// The running whole-document copy: its one-shot result, its cancel flag and
// the document it copies.
struct DocumentCopy {
  quarn_platform::channel::Receiver<clipboard::CopiedText> receiver;
  std::shared_ptr<std::atomic<bool>> cancel;
  DocId document;

  // Starts the copy thread. The job is recorded even when the thread
  // cannot be started; its channel then never delivers.
  static DocumentCopy start(std::vector<clipboard::PageText> pages, clipboard::ExtractPage extract,
                            std::shared_ptr<weft_ui::tk::RepaintSignal> repaint, DocId document);

  // Letting go of the job stops it: a copy nobody waits for would otherwise
  // go on reading every remaining page.
  DocumentCopy(quarn_platform::channel::Receiver<clipboard::CopiedText> receiver,
               std::shared_ptr<std::atomic<bool>> cancel, DocId document)
      : receiver(std::move(receiver)), cancel(std::move(cancel)), document(document) {}
  DocumentCopy(const DocumentCopy&) = delete;
  DocumentCopy& operator=(const DocumentCopy&) = delete;
  DocumentCopy(DocumentCopy&& other) noexcept = default;
  DocumentCopy& operator=(DocumentCopy&& other) noexcept {
    if (this != &other) {
      stop();
      receiver = std::move(other.receiver);
      cancel = std::move(other.cancel);
      document = other.document;
    }
    return *this;
  }
  ~DocumentCopy() { stop(); }

 private:
  void stop() {
    if (cancel) cancel->store(true);
  }
};

namespace clipboard {

// The pages' texts in page order, one line feed between non-empty pages,
// with the pages that could not be read; none when `cancel` was found set
// before a page. The flag is read only between pages: a page under way when
// it is set is finished, and when that was the last page the text is whole
// and comes back.
std::optional<CopiedText> join_pages(const std::vector<PageText>& pages, const ExtractPage& extract,
                                     const std::atomic<bool>& cancel);

// The comments copied last: their XFDF text and how many comments (not
// counting replies) it holds. The comment tools own the copy and the paste.
struct CommentClipboard {
  std::string xfdf;
  std::size_t count = 0;
};

// Premultiplied alpha to straight alpha, in place: each colour channel of a
// pixel whose alpha a is 1..254 becomes min(255, c * 255 / a + 0.5), in
// 32-bit floating point; alpha 0 and 255 keep their pixels.
void unpremultiply(std::vector<std::uint8_t>& rgba);

}  // namespace clipboard
}  // namespace quarn_desktop
