/*
 * Collects a document's text page by page on a worker thread and turns premultiplied RGBA pixels
 * back into straight alpha. The worker and the returned handle share a cancel flag, which is read
 * before each page. The finished text travels through a channel, followed by a repaint request so
 * that it gets noticed.
 */
#include "quarn_desktop/clipboard/clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop {

namespace clipboard {

// Gives nullopt only on cancellation. A page whose extraction fails is listed by index and adds no
// text, while text already extracted is borrowed by pointer and `extract` is not called for it.
std::optional<CopiedText> join_pages(const std::vector<PageText>& pages, const ExtractPage& extract,
                                     const std::atomic<bool>& cancel) {
  CopiedText out;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (cancel.load()) return std::nullopt;
    std::optional<std::string> extracted;
    const std::string* text = nullptr;
    if (auto* e = std::get_if<PageText::Extracted>(&pages[i].state)) {
      text = e->text.get();
      if (e->partial) out.partial.push_back(i);
    } else if (std::holds_alternative<PageText::Unread>(pages[i].state) && extract) {
      if (auto read = extract(i)) {
        if (read->partial) out.partial.push_back(i);
        extracted = std::move(read->text);
        text = &*extracted;
      } else {
        out.unreadable.push_back(i);
      }
    }
    // An empty page adds no separator either, so pages "a", "" and "b" are joined with a single
    // newline between a and b.
    if (!text || text->empty()) continue;
    if (!out.text.empty()) out.text += '\n';
    out.text += *text;
  }
  return out;
}

}  // namespace clipboard

DocumentCopy DocumentCopy::start(std::vector<clipboard::PageText> pages,
                                 clipboard::ExtractPage extract,
                                 std::shared_ptr<weft_ui::tk::RepaintSignal> repaint, DocId document) {
  auto [sender, receiver] = quarn_platform::channel::unbounded<clipboard::CopiedText>();
  // Shared ownership lets the detached worker and the handle end in either order.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  try {
    quarn_platform::thread::spawn("copy-document-text", [pages = std::move(pages),
                                                         extract = std::move(extract),
                                                         repaint = std::move(repaint),
                                                         sender = std::move(sender), cancel]() mutable {
      auto text = clipboard::join_pages(pages, extract, *cancel);
      // A cancelled job sends nothing: its receiver is gone or about to be.
      if (!text) return;
      // One cancelled during its last page sends the finished text; with the
      // receiver gone it goes nowhere.
      sender.send(std::move(*text));
      if (repaint) repaint->request();
    }).detach();
  } catch (const std::system_error& e) {
    quarn_platform::log::warn("quarn_desktop", "copying the document's text: {}", e.what());
  }
  return DocumentCopy{std::move(receiver), std::move(cancel), document};
}

namespace clipboard {

void unpremultiply(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i + 3];
    // Alpha 0 would divide by zero, and alpha 255 needs no scaling.
    if (a == 0 || a == 255) continue;
    const float scale = 255.0f / static_cast<float>(a);
    for (std::size_t c = 0; c < 3; ++c) {
      float v = static_cast<float>(rgba[i + c]) * scale + 0.5f;
      // The added 0.5 rounds to nearest: 64 at alpha 128 gives 127.5 + 0.5 = 128. A channel larger
      // than its alpha, such as 200 at 100, would reach 510.5 and is held at 255.
      rgba[i + c] = static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, v)));
    }
  }
}

}  // namespace clipboard
}  // namespace quarn_desktop
