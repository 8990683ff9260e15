#pragma once
// Copying and pasting selected text, comments and images. Text and comments
// go out through the toolkit's copy-text command; copied comments also stay
// in the program's own clipboard (as XFDF text with their count) so they can
// be pasted again with their positions. Pastes arrive as the toolkit's
// paste events. A whole-document text copy whose pages are not all
// extracted yet runs on "copy-document-text" and reaches the clipboard at
// the end of a later frame (receive_document_copy).
//
// The canvas, the comment tools and the engine are reached through Host.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_platform/channel.hpp"
#include "quarn_xfdf/previews.hpp"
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

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top first
};

// One toolkit paste event.
struct ClipboardPaste {
  struct Text {
    std::string text;
  };
  std::variant<Text, Image> content;
};

struct CommentClipboard {
  std::string xfdf;
  std::size_t count = 0;
};

// The page image the program copied itself (the image tools own its use).
struct CopiedImage {
  std::uint64_t marker = 0;  // what the system clipboard held when it was copied
  Image image;
};

// Where pasted comments wait for the click that places them.
struct CommentPlacement {
  std::string xfdf;
  std::vector<quarn_xfdf::xfdf::Outline> outlines;
  std::array<double, 4> bounds{};  // left, bottom, right, top
  std::size_t count = 0;
};

struct ClipboardState {
  std::optional<CommentClipboard> comment_clipboard;
  std::optional<DocumentCopy> document_copy;
  std::optional<CopiedImage> copied_image;
};

// What the clipboard needs of the canvas, the comment tools and the engine.
class Host {
 public:
  virtual ~Host() = default;
  virtual bool valid_tab(std::size_t /*tab*/) const { return false; }
  virtual DocId document_of(std::size_t /*tab*/) const { return {}; }
  // Every page of the document when the whole document is selected in the
  // tab's view; none otherwise.
  virtual std::optional<std::vector<PageText>> whole_document_selected(std::size_t /*tab*/) const {
    return std::nullopt;
  }
  virtual ExtractPage page_extractor(std::size_t /*tab*/) const { return {}; }
  virtual std::optional<std::string> selected_text(std::size_t /*tab*/) const { return std::nullopt; }
  // Comments.
  virtual std::size_t selected_comments(std::size_t /*tab*/) const { return 0; }
  virtual std::expected<std::string, std::string> export_selected_comments(std::size_t /*tab*/) {
    return std::unexpected(std::string("comments are not available yet"));
  }
  virtual void clear_comment_selection(std::size_t /*tab*/) {}
  virtual bool document_in_session(std::size_t /*tab*/) const { return false; }
  virtual bool may_change(std::size_t /*tab*/) const { return true; }
  // Applies the "Paste comments" edit moved by the offset; whether it applied.
  virtual bool apply_paste_comments(std::size_t /*tab*/, const std::string& /*xfdf*/,
                                    std::pair<double, double> /*offset*/) {
    return false;
  }
  virtual void start_placement(std::size_t /*tab*/, CommentPlacement /*placement*/) {}
  // A straight-alpha image for the image tools (document 0 without a tab).
  virtual void paste_image_with_system(DocId /*doc*/, Image /*image*/) {}
  // The toolkit context, when one is attached, for copying text.
  virtual weft_ui::tk::Context* context() { return nullptr; }
  virtual void notify_tr(std::string_view /*english*/) {}
  virtual void notify_error(std::string /*text*/) {}
};

bool copy_selected_text(ClipboardState& state, Host& host, std::size_t tab, weft_ui::tk::Context& ctx);
bool copy_selected_comments(ClipboardState& state, Host& host, std::size_t tab);
// `at` is a point in page space.
bool paste_comments(ClipboardState& state, Host& host, std::size_t tab, std::optional<std::string> xfdf,
                    std::optional<std::pair<double, double>> at);
void receive_pastes(ClipboardState& state, Host& host, std::size_t tab, std::vector<ClipboardPaste> pastes,
                    bool accept);

// At the end of the frame: the finished whole-document text, when it has
// come (the job is then forgotten).
std::optional<CopiedText> receive_document_copy(ClipboardState& state);

// A pasted image's size is usable: each side 1..16384 pixels, at most
// 64 MiB of pixels, and exactly 4 bytes a pixel.
bool paste_image_fits(std::uint32_t width, std::uint32_t height, std::size_t bytes);
// Premultiplied alpha to straight alpha, in place.
void unpremultiply(std::vector<std::uint8_t>& rgba);

}  // namespace clipboard
}  // namespace quarn_desktop
