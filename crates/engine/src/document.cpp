/*
 * Answers queries about an open document, words the notices its edits raise, and builds the bytes
 * a viewer is shown. Most queries read the editor's parsed document and give an error or an empty
 * answer when there is no editor. The image calls share one zero-based index: page_images makes
 * the list, page_image_at picks an entry by point, the file calls extract it, and page_image_rgba
 * decodes what page_image_copy_file returned. display_bytes and display_bytes_for draw missing
 * comment and field appearances into a copy, and hand back the bytes they were given when nothing
 * was drawn or the copy can't be written.
 */
#include "quarn_engine/document.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_create/picture.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/shown.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_platform/guard.hpp"
#include "text_util.hpp"

namespace quarn_engine::document {

namespace {

// The character in double quotes (control and other characters that don't
// print as backslash escapes), then its code point.
std::string char_text(char32_t ch) {
  // The cast formats the character as a number. The code point is padded to at least four digits
  // and can run longer: U+0041 for A, U+1F600 for an emoji.
  return fmt::format("\"{}\" (U+{:04X})", detail::escaped_char(ch), static_cast<std::uint32_t>(ch));
}

}  // namespace

// An unset field means the notice is about a comment. Otherwise it is about a form field, and
// redrawn_elsewhere chooses what is said about other viewers. Stored pages count from zero, hence
// the + 1 in each wording.
std::string TextNotice::message() const {
  if (!field) {
    return fmt::format(
        "a comment on page {} has {}, which the standard fonts can't draw: its text is saved, but its appearance "
        "shows ? in its place in every viewer",
        page + 1, char_text(ch));
  }
  if (redrawn_elsewhere) {
    return fmt::format(
        "form field {} (page {}) holds {}, which its font can't draw: the value is saved, QUARN shows ? in its "
        "place, and other PDF viewers redraw the field from the value",
        detail::quoted(*field), page + 1, char_text(ch));
  }
  return fmt::format(
      "form field {} (page {}) holds {}, which its font can't draw: the value is saved, but this PDF/A document "
      "can't ask other viewers to redraw it, so ? shows in its place everywhere",
      detail::quoted(*field), page + 1, char_text(ch));
}

// Runs of consecutive pages are folded into ranges, which relies on pages being in ascending
// order. With {0, 1, 2, 5}, j runs from 0 to 2 and gives "1-3", then i moves to 3 and gives "6",
// so the text reads "pages 1-3, 6".
std::string BackdropsLeftOff::message() const {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < pages.size();) {
    std::size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    parts.push_back(j == i ? fmt::format("{}", pages[i] + 1) : fmt::format("{}-{}", pages[i] + 1, pages[j] + 1));
    i = j + 1;
  }
  // Counts pages, not parts: {0, 1} folds into the single part "1-2" but still needs the plural
  // wording.
  bool one = pages.size() == 1;
  return fmt::format(
      "{} {} changed after the background was added, so {} own white backdrop was not turned back on (it looks the "
      "same on white paper)",
      one ? "page" : "pages", fmt::join(parts, ", "), one ? "its" : "their");
}

std::string EditNotice::message() const {
  // The generic lambda needs a message() on each kind of notice the variant can hold; a new kind
  // without one doesn't compile.
  return std::visit([](const auto& n) { return n.message(); }, value);
}

// ---- The document's state ----

std::size_t Document::undo_steps() const {
  return editor_ ? editor_->undo.size() : 0;
}

std::optional<std::string> Document::undo_label() const {
  if (!editor_ || editor_->undo.empty()) return std::nullopt;
  // Both histories are read from the back, so the label is that of the last entry in the list.
  return editor_->undo.back().label.text;
}

std::optional<std::string> Document::redo_label() const {
  if (!editor_ || editor_->redo.empty()) return std::nullopt;
  return editor_->redo.back().label.text;
}

std::vector<quarn_js::model::Message> Document::take_script_messages() {
  // The exchange leaves an empty list behind, so a message is handed out once and a second call
  // returns nothing until more have been collected.
  return std::exchange(js_output_.messages, {});
}

std::vector<std::string> Document::take_script_notes() {
  return std::exchange(js_output_.notes, {});
}

void Document::snapshot_failed() {
  // Any counter other than the current one makes the document pending again.
  autosaved_changes_ = changes_ - 1;
}

// ---- Queries ----

std::string Document::display_name() const {
  // The title stands in for the file name only if the document asks for that and the title
  // survives the checks below; each failed check falls through to name_.
  if (editor_ && quarn_organize::view::displays_doc_title(editor_->doc)) {
    if (auto title = quarn_organize::info(editor_->doc, "Title")) {
      auto trimmed = detail::trim(*title);
      if (!trimmed.empty()) {
        // A lower-cased copy used for the comparisons only; the title returned keeps its own case.
        // Only A to Z are changed, so other letters pass through as they are.
        std::string lower;
        bool has_space = false;
        for (auto ch : detail::decode_utf8(trimmed)) {
          has_space = has_space || detail::is_white_space(ch);
          detail::append_utf8(lower, ch < 0x80 && ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        }
        // "UNTITLED" is turned down whatever its case, and so is "about:blank". A title such as
        // "Data: a survey" is kept, because the space shows it is wording and not an address.
        bool rejected = lower == "untitled" || (!has_space && (lower.starts_with("about:") ||
                                                               lower.starts_with("blob:") ||
                                                               lower.starts_with("data:")));
        if (!rejected) return trimmed;
      }
    }
  }
  return name_;
}

doc_state::SharedBytes Document::saved_bytes() const {
  // Without an editor there is no separate saved state, so the current bytes are the answer.
  return editor_ ? editor_->saved_bytes : current_bytes_;
}

std::vector<std::string> Document::repair_log() const {
  if (!editor_ || !editor_->doc.repairs) return {};
  return *editor_->doc.repairs;
}

// Tests that the key is present, whatever its value is, so it can be true where info_value finds
// no text.
bool Document::has_info(std::string_view key) const {
  if (!editor_) return false;
  const auto* entry = editor_->doc.trailer.get("Info");
  if (!entry) return false;
  // The entry may be a reference, so it is resolved first. The result stays in a local because d
  // points into what it holds.
  auto resolved = editor_->doc.resolve(*entry);
  const auto* d = resolved->dict_or_stream_dict();
  return d && d->contains(key);
}

// A missing editor and a missing entry both come back as nullopt; a caller that must tell them
// apart has to check for the editor itself.
std::optional<std::string> Document::info_value(std::string_view key) const {
  if (!editor_) return std::nullopt;
  return quarn_organize::info(editor_->doc, key);
}

Answer<std::vector<std::pair<std::string, std::string>>> Document::custom_info() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_organize::custom_info(editor_->doc);
}

Answer<std::vector<quarn_organize::boxes::EffectiveBoxes>> Document::page_boxes() const {
  if (!editor_) return std::unexpected(no_editor());
  auto boxes = quarn_organize::boxes::page_boxes(editor_->doc);
  if (!boxes) return std::unexpected(error::EditError::organize(std::move(boxes.error())));
  return std::move(*boxes);
}

Answer<quarn_organize::view::InitialView> Document::initial_view() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_organize::view::initial_view(editor_->doc);
}

Answer<std::vector<std::optional<quarn_forms::tab_order::TabOrder>>> Document::tab_orders() const {
  if (!editor_) return std::unexpected(no_editor());
  return quarn_forms::tab_order::tab_orders(editor_->doc);
}

bool Document::annotation_deletable(std::size_t page, std::size_t annotation) const {
  // Only whether the check succeeds is kept; the reason for a refusal is dropped.
  return editor_ && quarn_annot::modify::deletable(editor_->doc, page, annotation).has_value();
}

Answer<std::vector<std::uint64_t>> Document::revision_ends() const {
  if (!editor_) return std::unexpected(no_editor());
  return editor_->doc.revision_ends();
}

std::size_t Document::redaction_marks() const {
  std::size_t n = 0;
  // Counts from info_, so it works without an editor. The comparison adds 1 for a match and 0
  // otherwise.
  for (const auto& a : info_.annotations) n += a.subtype == "Redact";
  return n;
}

Answer<std::vector<quarn_edit::text::blocks::TextBlock>> Document::text_blocks(std::size_t page) const {
  if (!editor_) return std::unexpected(no_editor());
  auto blocks = editor_->text_blocks(page);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  // The first dereference opens the result and the second reaches the list the editor handed out;
  // the caller gets a copy of its own.
  return **blocks;
}

// Scans on the first call and keeps the result, even from a const document. Whatever changes the
// document or its editor must clear added_scan_, or the old scan is returned. The reference holds
// only until then.
const quarn_edit::added::types::MarkerScan& Document::added() const {
  if (!added_scan_) {
    added_scan_ = editor_ ? quarn_edit::added::store::scan_markers(editor_->doc)
                          : quarn_edit::added::types::MarkerScan{};
  }
  return *added_scan_;
}

// Kept in the same way as added(): link_items_ has to be cleared after a change for the links to
// be listed again.
const std::vector<quarn_annot::links::LinkItem>& Document::links() const {
  if (!link_items_) {
    link_items_ =
        editor_ ? quarn_annot::links::list(editor_->doc) : std::vector<quarn_annot::links::LinkItem>{};
  }
  return *link_items_;
}

// Turns a move on the displayed page into one in page coordinates: to a fraction of the displayed
// size, turned back by the page's rotation, then scaled to the bbox. For a page shown 800 by 600
// at rotation 90 with bbox 0 0 600 800, dx 80 and dy 0 give x 0.1, turned to (0, -0.1), and so the
// offset (0, 80).
std::expected<std::pair<double, double>, std::string> Document::object_move_offset(std::size_t page, double dx,
                                                                                   double dy) const {
  if (page >= info_.pages.size()) return std::unexpected(std::string("the page no longer exists"));
  const auto& p = info_.pages[page];
  // The floor keeps a page of zero width or height from causing a division by zero.
  double width = std::max(static_cast<double>(p.size[0]), 0.001);
  double height = std::max(static_cast<double>(p.size[1]), 0.001);
  double x = dx / width, y = dy / height;
  switch (p.rotation) {
    case 90:
      // The pair copies both values before tie assigns them, so y is computed from the old x.
      std::tie(x, y) = std::pair(y, -x);
      break;
    case 180:
      std::tie(x, y) = std::pair(-x, -y);
      break;
    case 270:
      std::tie(x, y) = std::pair(-y, x);
      break;
    default:
      break;
  }
  double ux = x * (static_cast<double>(p.bbox[2]) - p.bbox[0]);
  // The sign flips because y grows downwards on the display and upwards in page coordinates.
  double uy = -y * (static_cast<double>(p.bbox[3]) - p.bbox[1]);
  if (!std::isfinite(ux) || !std::isfinite(uy)) {
    return std::unexpected(std::string("the move must be finite and non-zero"));
  }
  return std::pair(ux, uy);
}

Answer<std::vector<quarn_edit::images::PageImage>> Document::page_images(std::size_t page) const {
  if (!editor_) return std::unexpected(no_editor());
  auto images = quarn_edit::images::page_images(editor_->doc, page);
  if (!images) return std::unexpected(error::EditError::edit(std::move(images.error())));
  return std::move(*images);
}

Answer<std::optional<std::size_t>> Document::page_image_at(std::size_t page, double x, double y) const {
  auto images = page_images(page);
  if (!images) return std::unexpected(std::move(images.error()));
  // Searches from the end, so where images overlap the later one in the list wins. The test comes
  // before the decrement, so the unsigned index stops after 0 and an empty list is never indexed.
  for (std::size_t i = images->size(); i-- > 0;) {
    const auto& img = (*images)[i];
    if (!img.image || !img.contains(x, y)) continue;
    // Grouped artwork is picked only when it holds a picture to act on.
    if (img.in_form && !copy_image::picture_in_form(editor_->doc, *img.image)) continue;
    return std::optional<std::size_t>(i);
  }
  // An empty optional is a success: the images could be listed, but none that can be picked is at
  // this point.
  return std::optional<std::size_t>();
}

std::expected<copy_image::PictureFile, std::string> Document::page_image_file(std::size_t page,
                                                                              std::size_t image) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  // A page whose images can't be listed says why rather than claiming it has none.
  auto images = quarn_edit::images::page_images(editor_->doc, page);
  if (!images) return std::unexpected(images.error().message());
  if (image >= images->size())
    return std::unexpected(fmt::format("page {} has no image {}", detail::counted(page), detail::counted(image)));
  const auto& img = (*images)[image];
  // Saving needs the picture itself, so grouped artwork is refused here; page_image_copy_file
  // looks inside it instead.
  if (img.in_form)
    return std::unexpected(std::string(
        "grouped Form artwork is not a bitmap; Save Image As is only available for raster images"));
  if (!img.image) return std::unexpected(std::string("the image has no object"));
  auto file = quarn_create::extract::image_file(editor_->doc, *img.image);
  if (!file) return std::unexpected(file.error());
  return copy_image::PictureFile{std::move(file->extension), std::move(file->bytes)};
}

std::expected<copy_image::PictureFile, std::string> Document::page_image_copy_file(std::size_t page,
                                                                                   std::size_t image) const {
  if (!editor_) return std::unexpected(std::string(kCantRead));
  auto images = quarn_edit::images::page_images(editor_->doc, page);
  if (!images) return std::unexpected(images.error().message());
  if (image >= images->size())
    return std::unexpected(fmt::format("page {} has no image {}", detail::counted(page), detail::counted(image)));
  const auto& img = (*images)[image];
  if (!img.image) return std::unexpected(std::string("the image has no object"));
  auto target = *img.image;
  if (img.in_form) {
    // The artwork is a form, not a bitmap, so extraction is pointed at the picture found inside
    // it.
    auto held = copy_image::picture_in_form(editor_->doc, target);
    if (!held) return std::unexpected(std::string("this artwork holds no picture"));
    target = *held;
  }
  auto budget = quarn_cos::budget::ImageBudget::new_(editor_->doc);
  auto file = quarn_create::extract::image_file_within(editor_->doc, target, budget);
  if (!file) return std::unexpected(file.error());
  return copy_image::PictureFile{std::move(file->extension), std::move(file->bytes)};
}

// ---- Module functions ----

void read_info_fields(quarn_render::inspect::DocInfo& info, const quarn_cos::document::Document& document) {
  using quarn_render::inspect::DocInfo;
  using Slot = std::optional<std::string> DocInfo::*;
  // Pairs each member with its key, so one loop fills them all; another text field needs only
  // another row.
  static constexpr std::pair<Slot, std::string_view> kSlots[] = {
      {&DocInfo::title, "Title"},       {&DocInfo::author, "Author"},   {&DocInfo::subject, "Subject"},
      {&DocInfo::keywords, "Keywords"}, {&DocInfo::creator, "Creator"}, {&DocInfo::producer, "Producer"}};
  for (const auto& [slot, key] : kSlots) {
    std::optional<std::string> value;
    if (auto text = quarn_organize::info(document, key)) {
      std::string no_nul;
      // NULs go before trimming, or they would shield the blanks behind them: a NUL followed by "
      // Plan" becomes " Plan", then "Plan". A value with nothing left counts as unset.
      for (char c : *text) {
        if (c != '\0') no_nul.push_back(c);
      }
      auto trimmed = detail::trim(no_nul);
      if (!trimmed.empty()) value = std::move(trimmed);
    }
    // Assigned even when empty, so a value left from an earlier read doesn't linger.
    info.*slot = std::move(value);
  }
}

doc_state::SharedBytes display_bytes(std::optional<history::Editor>& editor, const doc_state::SharedBytes& current,
                                     const quarn_forms::read::Fields* read) {
  if (!editor) return current;
  // Comments first, then fields over the comments' copy. The form is read
  // from the editor's document: reading it walks the pages, which the
  // opening's page list spares, and a copy with appearances drawn in has
  // no such list. The copy shares the fields' objects, so what was read
  // there names them in the copy too.
  std::optional<quarn_cos::document::Document> drawn;
  if (auto pages = quarn_annot::draw::annotated_pages(editor->doc))
    drawn = quarn_annot::draw::with_missing_appearances_cached(editor->doc, editor->appearance_cache, *pages);
  std::optional<quarn_forms::read::Fields> enumerated;
  // Needed only when comments were drawn and the caller passed no form. If reading the form fails
  // here, the field pass is skipped and the copy shows the comments' appearances alone.
  if (!read && drawn)
    if (auto fields = quarn_forms::read::enumerate(editor->doc)) enumerated = std::move(*fields);
  // From here read may point into enumerated, which must live until the field pass is done.
  if (enumerated) read = &*enumerated;
  const quarn_cos::document::Document& base = drawn ? *drawn : editor->doc;
  std::optional<quarn_cos::document::Document> fields;
  if (read)
    fields = quarn_forms::appearances::with_field_appearances_cached(base, editor->field_appearance_cache, *read);
  else if (!drawn)
    fields = quarn_forms::appearances::with_field_appearances_cached(base, editor->field_appearance_cache);
  // base may refer to *drawn, so the new copy is made in fields first and replaces drawn only once
  // base is no longer used.
  if (fields) drawn = std::move(fields);
  if (!drawn) return current;
  // A copy that can't be written is shown without the drawn appearances: the
  // document itself is as it was, and nothing of it needed repair.
  auto written = quarn_cos::writer::write_incremental(*drawn, doc_state::write_options(std::nullopt, false));
  if (!written) return current;
  return std::make_shared<const quarn_cos::Contents>(std::move(*written));
}

// The counterpart of display_bytes for plain bytes: it opens them itself and draws without an
// editor's caches. Null bytes are returned as they are.
doc_state::SharedBytes display_bytes_for(const doc_state::SharedBytes& bytes) {
  if (!bytes) return bytes;
  // A fault inside a pass shows the file as it is: this copy is for
  // looking at, and the caller's bytes are still there to look at.
  auto made = quarn_platform::guard("drawing missing appearances", [&]() -> doc_state::SharedBytes {
    auto opened = quarn_cos::document::Document::open_as(bytes, 1073741824);
    if (!opened) return bytes;
    auto drawn = quarn_annot::draw::with_missing_appearances(*opened);
    // Fields are drawn over the comments' copy when there is one, so the result carries both.
    auto fields = quarn_forms::appearances::with_field_appearances(drawn ? *drawn : *opened);
    if (fields) drawn = std::move(fields);
    if (!drawn) return bytes;
    auto written = quarn_cos::writer::write_incremental(*drawn, doc_state::write_options(std::nullopt, false));
    if (!written) return bytes;
    return std::make_shared<const quarn_cos::Contents>(std::move(*written));
  });
  return made ? *made : bytes;
}

namespace {
constexpr std::uint64_t kMaxCopyPixels = 64000000;
// Matches the pixel limit at four bytes a pixel: 64000000 × 4 = 256000000.
constexpr std::uint64_t kCopyDecodeMemory = 256000000;
}  // namespace

std::expected<RgbaImage, std::string> Document::page_image_rgba(std::size_t page, std::size_t image) const {
  auto file = page_image_copy_file(page, image);
  if (!file) return std::unexpected(file.error());
  auto probe = quarn_create::picture::probe(file->bytes);
  if (!probe) {
    // The decoder words why it doesn't know the file.
    auto unknown = quarn_create::picture::rgba(file->bytes, kCopyDecodeMemory);
    return std::unexpected(unknown ? std::string("unknown picture format") : unknown.error());
  }
  // Held in 64 bits so the product below doesn't wrap: 70000 × 70000 is 4900000000, more than 32
  // bits can hold. An 8000 × 8000 image is exactly at the limit and passes.
  std::uint64_t w = probe->width, h = probe->height;
  if (w == 0 || h == 0) return std::unexpected(std::string("the image is empty"));
  // Refused before decoding: the clipboard takes no more than this.
  if (w * h > kMaxCopyPixels) {
    return std::unexpected(fmt::format("the image is too large to copy ({} \u00d7 {} pixels); use Save Image As", w, h));
  }
  auto pixels = quarn_create::picture::rgba(file->bytes, kCopyDecodeMemory);
  if (!pixels) return std::unexpected(pixels.error());
  return RgbaImage{pixels->width, pixels->height, std::move(pixels->pixels)};
}

}  // namespace quarn_engine::document
