// The edit-only decisions of applying an edit from the desktop.

#include "quarn_desktop/editing/apply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"

namespace quarn_desktop::editing {

namespace edit = quarn_engine::edit;
using quarn_edit::images::PageImage;

namespace {

// Pages listed twice count once: {2, 2, 5} gives 2.
std::size_t distinct(const edit::Pages& pages) {
  return std::set<std::size_t>(pages.begin(), pages.end()).size();
}

// Consecutive indices: block(3, 2) gives 3 and 4.
std::vector<std::size_t> block(std::size_t first, std::size_t n) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(first + i);
  return out;
}

}  // namespace

// An empty list and nullopt differ: the first says that no page is selected after the edit, the
// second that this edit doesn't decide the selection.
std::optional<std::vector<std::size_t>> pages_selected_after(const Edit& e, std::size_t page_count) {
  if (std::holds_alternative<edit::DeletePages>(e.value)) return std::vector<std::size_t>{};
  if (const auto* m = std::get_if<edit::MovePages>(&e.value)) {
    // Capping n at page_count keeps the unsigned subtraction below from wrapping. Moving pages {1,
    // 2} to destination 9 in a 10-page document gives n = 2 and a start of min(9, 8) = 8, so pages
    // 8 and 9 are selected.
    const std::size_t n = std::min(distinct(m->pages), page_count);
    return block(std::min(m->destination, page_count - n), n);
  }
  if (const auto* b = std::get_if<edit::InsertBlankPage>(&e.value)) {
    // With no pages, page_count - 1 would wrap to a huge index.
    if (page_count == 0) return std::vector<std::size_t>{};
    return std::vector<std::size_t>{std::min(b->index, page_count - 1)};
  }
  if (const auto* d = std::get_if<edit::DuplicatePages>(&e.value)) {
    if (!d->index) return std::nullopt;
    const std::size_t n = std::min(distinct(d->pages), page_count);
    return block(std::min(*d->index, page_count - n), n);
  }
  return std::nullopt;
}

bool image_operation(const Edit& e) { return std::holds_alternative<edit::PageImage>(e.value); }

// Narrower than image_operation: true just for the page image edits that hold an Arrange.
bool arrangement(const Edit& e) {
  const auto* op = std::get_if<edit::PageImage>(&e.value);
  return op && std::holds_alternative<quarn_engine::doc_state::ImageEdit::Arrange>(op->edit.value);
}

namespace {

// One of the tagger's sentences in the interface language; a sentence it
// does not know (an object-layer error) is shown as it came.
std::string tagging_sentence(std::string_view text) {
  // Each entry serves both as the text to compare and as the translation key, so it has to equal
  // the tagger's wording to the letter. A sentence reworded on one side falls through to the end
  // and is shown untranslated.
  static constexpr std::string_view kWhole[] = {
      "the document already has a structure tree; review its existing tags instead",
      "the document has no text objects to tag",
      "the PDF has no document catalog",
      "page already has a structure parent key",
      "annotations need separate structure tags",
      "contents are not a stream or array of streams",
      "contents include a non-stream object",
      "decoded content exceeds 16 MiB",
      "content has malformed or too many operators",
      "unmatched ET operator",
      "unterminated BT text object",
      "form fields need their own tags; this text-only action cannot tag them",
      "the page is listed more than once in the page tree",
  };
  for (std::string_view whole : kWhole)
    if (text == whole) return i18n::t(whole);
  // The sentences with a value end in it, or in it within parentheses.
  const auto after = [&](std::string_view head) -> std::optional<std::string> {
    // Gives what follows the head, so the value can be put into the translated pattern.
    if (!text.starts_with(head)) return std::nullopt;
    return std::string(text.substr(head.size()));
  };
  // Also drops the closing parenthesis: "too many text objects (maximum 500)" gives "500". Text
  // without that parenthesis doesn't match.
  const auto maximum = [&](std::string_view head) -> std::optional<std::string> {
    auto rest = after(head);
    if (!rest || !rest->ends_with(')')) return std::nullopt;
    rest->pop_back();
    return rest;
  };
  if (auto op = after("unsupported or painted operator "))
    return i18n::fmt(i18n::t("unsupported or painted operator {op}"), {{"op", *op}});
  if (auto e = after("content cannot be decoded strictly: "))
    return i18n::fmt(i18n::t("content cannot be decoded strictly: {e}"), {{"e", *e}});
  if (auto n = maximum("too many text objects (maximum "))
    return i18n::fmt(i18n::t("too many text objects (maximum {n})"), {{"n", *n}});
  if (auto n = maximum("the document has too many pages to auto-tag in one edit (maximum "))
    return i18n::fmt(i18n::t("the document has too many pages to auto-tag in one edit (maximum {n})"),
                     {{"n", *n}});
  return std::string(text);
}

// "page 3: ..." with the page's sentence said too.
std::string tagging_refusal(std::string_view text) {
  constexpr std::string_view kPage = "page ";
  if (text.starts_with(kPage)) {
    // At least one digit and then ": " are required, because "page already has a structure parent
    // key" starts with "page " too and must reach the whole-sentence lookup. In "page 3: unmatched
    // ET operator", the digits end at offset 6 and the sentence starts at offset 8.
    const std::size_t digits = text.find_first_not_of("0123456789", kPage.size());
    if (digits != std::string_view::npos && digits > kPage.size() && text.substr(digits).starts_with(": ")) {
      const std::string number(text.substr(kPage.size(), digits - kPage.size()));
      return i18n::fmt(i18n::t("page {n}: {e}"),
                       {{"n", number}, {"e", tagging_sentence(text.substr(digits + 2))}});
    }
  }
  return tagging_sentence(text);
}

}  // namespace

// Auto-tagging errors are translated sentence by sentence, and errors of edits other than
// MoveObjects are returned as they came. For MoveObjects two known messages get their own wording
// and the rest share one general sentence, so the engine's text is not shown there.
std::string refusal_reason(const Edit& e, const quarn_engine::error::EditError& error) {
  std::string text(error.message());
  if (std::holds_alternative<edit::AutoTagText>(e.value)) return tagging_refusal(text);
  if (!std::holds_alternative<edit::MoveObjects>(e.value)) return text;
  if (text == "vertical text cannot be moved in a group")
    return i18n::t("Vertical text cannot be moved with this selection.");
  if (text == "text used as a clipping path cannot be moved in a group")
    return i18n::t("Text used as a clipping path cannot be moved with this selection.");
  return i18n::t("These objects could not be moved. Select them again and try a smaller move.");
}

// Four hex digits are the minimum, not the maximum: U+0041, but U+1F600.
std::string code_point(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

std::string page_list(const std::vector<std::size_t>& pages) {
  return quarn_print::range::range_text(pages);
}

// Handles two kinds of notice. One that holds neither BackdropsLeftOff nor TextNotice makes
// std::get throw, so a new kind needs its own branch before that line.
std::string notice_toast(const quarn_engine::document::EditNotice& notice) {
  using quarn_engine::document::BackdropsLeftOff;
  using quarn_engine::document::TextNotice;
  if (const auto* b = std::get_if<BackdropsLeftOff>(&notice.value)) {
    const std::vector<std::pair<std::string, std::string>> pages{{"pages", page_list(b->pages)}};
    if (b->pages.size() == 1)
      return i18n::fmt(
          i18n::t("Page {pages} changed after the background was added, so its own white backdrop stays off. "
                  "It looks the same on white paper."),
          pages);
    return i18n::fmt(
        i18n::t("Pages {pages} changed after the background was added, so their own white backdrops stay "
                "off. They look the same on white paper."),
        pages);
  }
  const auto& text = std::get<TextNotice>(notice.value);
  const std::vector<std::pair<std::string, std::string>> pairs{{"c", quarn_platform::utf8::encode(text.ch)},
                                                               {"code", code_point(text.ch)}};
  // A form field gets its own message, since its saved value can be redrawn by other viewers,
  // while page text shows ? everywhere.
  if (text.field)
    return i18n::fmt(i18n::t("This field's font can't draw “{c}” ({code}), so QUARN shows ? in its place. "
                             "The value is saved, and other "
                             "PDF viewers redraw the field from it."),
                     pairs);
  return i18n::fmt(
      i18n::t("The fonts QUARN writes with can't draw “{c}” ({code}), so it shows as ? in every PDF viewer. "
              "The text is saved."),
      pairs);
}

namespace {

bool same_reference(const PageImage& a, const PageImage& b) {
  return a.object == b.object;
}

bool close(double a, double b) { return std::fabs(a - b) < 0.001; }

// Returns the indices in ascending order; these are positions in `images`, valid only for that
// list.
template <typename Match>
std::vector<std::size_t> matching(const std::vector<PageImage>& images, Match match) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < images.size(); ++i)
    if (match(images[i])) out.push_back(i);
  return out;
}

}  // namespace

// Name, object and all four box edges must agree, so the same image drawn at two places counts as
// two.
bool same_image(const PageImage& a, const PageImage& b) {
  return a.name == b.name && same_reference(a, b) && close(a.bbox.x0, b.bbox.x0) && close(a.bbox.y0, b.bbox.y0) &&
         close(a.bbox.x1, b.bbox.x1) && close(a.bbox.y1, b.bbox.y1);
}

// Remembers an image by its features rather than its index, for re_resolve_image_selection to find
// it again in a later list.
std::optional<ImageSnapshot> image_snapshot(const std::vector<PageImage>& images, std::size_t index) {
  if (index >= images.size()) return std::nullopt;
  const PageImage& picked = images[index];
  const auto alike = matching(images, [&](const PageImage& i) { return same_image(i, picked); });
  // The picked image matches itself, so it takes a second match to make the snapshot ambiguous.
  return ImageSnapshot{picked, alike.size() > 1};
}

// Points the selection at the same image in the list read after an edit, or clears it when that
// image can't be told for certain. `previous` and `ambiguous` are what image_snapshot yields.
void re_resolve_image_selection(canvas::DocView& view, std::size_t page, const PageImage& previous, bool ambiguous,
                                const std::vector<PageImage>& after) {
  auto& selection = view.requests.image_selection;
  // A selection on another page is left as it is.
  if (!selection || selection->page != page) return;
  // Twins existed already, so even a single match now couldn't show which of them was selected.
  if (ambiguous) {
    selection.reset();
    return;
  }
  // From the strictest likeness to the loosest: the first test that finds
  // anything decides, and more than one candidate can't be told apart.
  const std::vector<std::size_t> rounds[] = {
      matching(after, [&](const PageImage& i) { return same_image(i, previous); }),
      matching(after, [&](const PageImage& i) { return i.name == previous.name && same_reference(i, previous); }),
      matching(after, [&](const PageImage& i) { return i.name == previous.name; }),
  };
  // Each looser test also accepts whatever a stricter one did, so going on after several matches
  // could not narrow them down. An image that was moved fails the first test by its box, and a
  // single match on name and object in the second then gives the new index.
  for (const auto& found : rounds) {
    if (found.empty()) continue;
    if (found.size() == 1)
      selection->image = found.front();
    else
      selection.reset();
    return;
  }
  selection.reset();
}

namespace {

// Leaves out replies and pop-ups, which belong to another annotation.
bool top_level(const quarn_render::inspect::model::Annotation& a, std::size_t page) {
  return a.page == page && !a.in_reply_to && a.subtype != "Popup";
}

}  // namespace

// Newest means the highest annotation index on the page, whatever the order of the list; nullopt
// if the page has no top-level comment.
std::optional<std::size_t> newest_comment(const quarn_render::inspect::DocInfo& info, std::size_t page) {
  std::optional<std::size_t> newest;
  for (const auto& a : info.annotations)
    if (top_level(a, page) && (!newest || a.index > *newest)) newest = a.index;
  return newest;
}

// Finds the comments on the page that weren't there before by comparing names, since indices may
// shift with an edit.
std::vector<std::size_t> pasted_comments(const std::vector<quarn_render::inspect::model::Annotation>& before,
                                         const quarn_render::inspect::DocInfo& after, std::size_t page) {
  std::set<std::string> names;
  bool nameless = false, any = false;
  for (const auto& a : before) {
    // Replies and pop-ups are counted here too, so their names are known as old.
    if (a.page != page) continue;
    any = true;
    if (a.name)
      names.insert(*a.name);
    else
      nameless = true;
  }
  std::vector<std::size_t> out;
  for (const auto& a : after.annotations) {
    if (!top_level(a, page)) continue;
    // If the page had no annotations, all its top-level comments are new. With names {a, b} before
    // and {a, b, c} after, only c is. A nameless comment is new only if none was nameless before,
    // as otherwise it may be an old one.
    const bool fresh = !any || (a.name ? !names.contains(*a.name) : !nameless);
    if (fresh) out.push_back(a.index);
  }
  return out;
}

}  // namespace quarn_desktop::editing
