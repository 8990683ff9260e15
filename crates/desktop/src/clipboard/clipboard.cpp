#include "quarn_desktop/clipboard/clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_xfdf/comments.hpp"
#include "quarn_xfdf/paste.hpp"

namespace quarn_desktop {

namespace clipboard {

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

namespace {

std::pair<double, double> centre(const std::array<double, 4>& b) {
  return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
}

void forget_copy(ClipboardState& state) {
  if (state.document_copy) {
    state.document_copy->cancel->store(true);
    state.document_copy.reset();
  }
}

}  // namespace

bool copy_selected_text(ClipboardState& state, Host& host, std::size_t tab, weft_ui::tk::Context& ctx) {
  forget_copy(state);
  if (!host.valid_tab(tab)) return false;
  if (auto pages = host.whole_document_selected(tab)) {
    bool unread = std::ranges::any_of(
        *pages, [](const PageText& p) { return std::holds_alternative<PageText::Unread>(p.state); });
    if (unread) {
      state.document_copy = DocumentCopy::start(std::move(*pages), host.page_extractor(tab),
                                                ctx.repaint_signal(), host.document_of(tab));
      return true;
    }
  }
  auto text = host.selected_text(tab);
  if (!text || text->empty()) return false;
  ctx.copy_text(std::move(*text));
  return true;
}

bool copy_selected_comments(ClipboardState& state, Host& host, std::size_t tab) {
  if (!host.valid_tab(tab)) return false;
  std::size_t count = host.selected_comments(tab);
  if (count == 0) return false;
  auto xfdf = host.export_selected_comments(tab);
  if (!xfdf) {
    host.notify_error(std::move(xfdf.error()));
    return false;
  }
  if (auto* ctx = host.context()) ctx->copy_text(*xfdf);
  state.comment_clipboard = CommentClipboard{std::move(*xfdf), count};
  return true;
}

bool paste_comments(ClipboardState& state, Host& host, std::size_t tab, std::optional<std::string> xfdf,
                    std::optional<std::pair<double, double>> at) {
  if (!xfdf && state.comment_clipboard) xfdf = state.comment_clipboard->xfdf;
  if (!xfdf) {
    host.notify_tr("Copy comments first");
    return false;
  }
  if (!host.valid_tab(tab) || !host.document_in_session(tab)) return false;
  if (!host.may_change(tab)) {
    host.notify_tr("The document's security settings don't allow this change");
    return false;
  }
  const std::size_t count = quarn_xfdf::xfdf::comment_count(*xfdf);
  auto bounds = quarn_xfdf::xfdf::comments_bounds(*xfdf);
  if (count == 0 || !bounds) {
    host.notify_tr("The clipboard holds no comments");
    return false;
  }
  if (at) {
    auto [cx, cy] = centre(*bounds);
    return host.apply_paste_comments(tab, *xfdf, {at->first - cx, at->second - cy});
  }
  host.clear_comment_selection(tab);
  auto outlines = quarn_xfdf::xfdf::comment_outlines(*xfdf);
  host.start_placement(tab, CommentPlacement{std::move(*xfdf), std::move(outlines), *bounds, count});
  host.notify_tr("Click where the copied comments go; Escape lets them go");
  return true;
}

bool paste_image_fits(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  constexpr std::uint32_t kMaxSide = 16384;
  constexpr std::uint64_t kMaxBytes = 67'108'864;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  // Sides of at most 2^14 cannot overflow 64 bits.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (4 * pixels > kMaxBytes) return false;
  return bytes == 4 * pixels;
}

void unpremultiply(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    const float scale = 255.0f / static_cast<float>(a);
    for (std::size_t c = 0; c < 3; ++c) {
      float v = static_cast<float>(rgba[i + c]) * scale + 0.5f;
      rgba[i + c] = static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, v)));
    }
  }
}

void receive_pastes(ClipboardState& state, Host& host, std::size_t tab, std::vector<ClipboardPaste> pastes,
                    bool accept) {
  for (auto& paste : pastes) {
    if (auto* text = std::get_if<ClipboardPaste::Text>(&paste.content)) {
      // The system clipboard now holds text, not the image copied earlier.
      state.copied_image.reset();
      if (!accept) continue;
      const bool blank = std::ranges::all_of(text->text, [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
      });
      if (quarn_xfdf::xfdf::is_xfdf_comments(text->text))
        paste_comments(state, host, tab, std::move(text->text), std::nullopt);
      else if (blank && state.comment_clipboard && state.comment_clipboard->count > 0)
        paste_comments(state, host, tab, std::nullopt, std::nullopt);
      continue;
    }
    if (!accept) continue;
    auto& image = std::get<Image>(paste.content);
    if (!paste_image_fits(image.width, image.height, image.rgba.size())) {
      host.notify_error("the clipboard image is empty, malformed or exceeds size limits");
      continue;
    }
    unpremultiply(image.rgba);
    DocId doc = host.valid_tab(tab) ? host.document_of(tab) : DocId{0};
    host.paste_image_with_system(doc, std::move(image));
  }
}

std::optional<CopiedText> receive_document_copy(ClipboardState& state) {
  if (!state.document_copy) return std::nullopt;
  quarn_platform::channel::RecvError why{};
  auto text = state.document_copy->receiver.try_recv(why);
  if (text) {
    state.document_copy.reset();
    return text;
  }
  // A job whose thread never started, or that ended without a text, is
  // over: nothing reaches the clipboard.
  if (why == quarn_platform::channel::RecvError::Closed) state.document_copy.reset();
  return std::nullopt;
}

}  // namespace clipboard
}  // namespace quarn_desktop
