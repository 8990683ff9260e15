// Field detection over the pages of an open document, and the one batch
// edit that adds what it found.

#include "quarn_engine/detect_fields.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "document_access.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/detect.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_forms/detect/raster.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::detect_fields {

namespace {

using quarn_forms::detect::Candidate;
using quarn_forms::detect::Rect;
using quarn_forms::detect::Shapes;
using quarn_forms::detect::Word;
using quarn_render::inspect::model::PageInfo;
using quarn_render::raster::PageRenderer;
using quarn_render::raster::RenderRequest;
using quarn_render::raster::RequestKind;

// One NaN or infinite edge fails the whole rectangle, so callers drop it before any comparison
// with it can mislead.
bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// Empty text counts as blank too, since all_of over nothing is true; in shown_words an item
// without text therefore ends the word before it.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Blanks at either end are trimmed first, so " __ " counts as a run while "_a" and text of blanks
// alone do not.
bool underscores(std::string_view text) {
  auto t = text;
  while (!t.empty() && blank(t.substr(0, 1))) t.remove_prefix(1);
  while (!t.empty() && blank(t.substr(t.size() - 1))) t.remove_suffix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c == '_'; });
}

// Words in the page as shown (origin top left): items joined while they sit
// on one line with no word break between them; runs of underscores never
// join other text, so that they stay fill-in blanks.
std::vector<Word> shown_words(const quarn_render::text::PageText& text) {
  std::vector<Word> words;
  bool after_blank = false;
  // Index of the last item that was not blank. The next item is compared with that item, not with
  // the whole word, which is enough because a word never mixes underscore runs with other text.
  std::optional<std::size_t> previous;
  for (std::size_t i = 0; i < text.glyphs.size(); ++i) {
    const auto& item = text.glyphs[i];
    if (blank(item.text)) {
      after_blank = true;
      continue;
    }
    const std::uint32_t key = i < text.lines.size() ? text.lines[i] : 0;
    const bool flag = i < text.spaces.size() && text.spaces[i];
    const Rect box{item.rect[0], item.rect[1], item.rect[2], item.rect[3]};
    bool starts = words.empty() || after_blank || flag;
    if (!starts && previous) {
      const std::uint32_t previous_key = *previous < text.lines.size() ? text.lines[*previous] : 0;
      // The items "N", "o", "_", "_" on one line become the words "No" and "__": the second
      // underscore joins the first, but the first does not join "o".
      starts = key != previous_key || underscores(item.text) != underscores(text.glyphs[*previous].text);
    }
    if (starts) {
      words.push_back(Word{item.text, box});
    } else {
      Word& w = words.back();
      w.text += item.text;
      w.rect = Rect{std::min(w.rect.x0, box.x0), std::min(w.rect.y0, box.y0), std::max(w.rect.x1, box.x1),
                    std::max(w.rect.y1, box.y1)};
    }
    after_blank = false;
    previous = i;
  }
  return words;
}

// From the page as shown with the origin at the bottom left to the page's
// user space, in single precision as the page record maps.
Rect display_to_page(const PageInfo& info, const Rect& r) {
  const float H = info.size[1];
  auto [ax, ay] = info.view_to_user(static_cast<float>(r.x0), H - static_cast<float>(r.y0));
  auto [bx, by] = info.view_to_user(static_cast<float>(r.x1), H - static_cast<float>(r.y1));
  // On a turned page the mapped corners can trade places, so the edges are put in order again.
  return Rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

}  // namespace

// The smallest upright box around the points in the page as shown, with the origin at the bottom
// left. With a height of 792, a point whose view y is 92 lands at 700. The result is empty when no
// usable box comes out, as for an empty list.
std::optional<Rect> points_to_display(const PageInfo& info, std::span<const std::pair<double, double>> points) {
  const float H = info.size[1];
  // Starting inside out lets the first real coordinate set both edges; an axis that never gets one
  // stays infinite and fails the finite check.
  Rect out{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
           -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (auto [x, y] : points) {
    auto [vx, vy] = info.user_to_view(static_cast<float>(x), static_cast<float>(y));
    const double dx = vx, dy = H - vy;
    // A coordinate that is no number says nothing of the box; an infinite
    // one stretches it past use, and the check below turns it away.
    if (!std::isnan(dx)) out.x0 = std::min(out.x0, dx), out.x1 = std::max(out.x1, dx);
    if (!std::isnan(dy)) out.y0 = std::min(out.y0, dy), out.y1 = std::max(out.y1, dy);
  }
  if (!finite(out)) return std::nullopt;
  return out;
}

namespace {

// The inverse: a user-space rectangle's four corners in the page as shown.
std::optional<Rect> page_to_display(const PageInfo& info, const Rect& r) {
  const std::array<std::pair<double, double>, 4> corners{
      {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}}};
  return points_to_display(info, corners);
}

// Words shorter than this in the page as shown are specks the recogniser
// read, never labels.
constexpr double kMinWordHeight = 4;

// The words the text recogniser reads on one page, placed in the page as
// shown. The document is not changed; the job, the recogniser's input and
// the rendered page live for this call only.
std::expected<std::vector<Word>, std::string> recognized_words(const session::Session& session, doc_state::DocId id,
                                                              std::size_t page, const PageInfo& info,
                                                              const quarn_ocr::Recognizer* given) {
  // Owns a recogniser loaded here, while `given` only points at it; it has to live until the job
  // has run. A recogniser passed in stays with the caller.
  std::shared_ptr<const quarn_ocr::Recognizer> loaded;
  if (!given) {
    // Nothing is rendered when there is nothing to read it with.
    if (!ocr::available()) return std::unexpected(std::string("no text recognition models are installed"));
    auto recognizer = ocr::lumo_recognizer();
    if (!recognizer) return std::unexpected(recognizer.error());
    loaded = std::move(*recognizer);
    given = loaded.get();
  }
  auto job = session.ocr_job(id, {page}, ocr::OcrSettings{});
  if (!job) return std::unexpected(std::string("the document is no longer open"));
  std::vector<Word> out;
  for (const auto& read : job->run(*given)) {
    // A failed read discards the words gathered so far, so the caller gets either the full list or
    // a reason.
    if (read.error) return std::unexpected(*read.error);
    for (const auto& w : read.words) {
      const auto& o = w.origin;
      // The corners come from one corner and two edge vectors: origin (100, 200), along (50, 0)
      // and up (0, 10) reach (150, 210). A tilted word gets the upright box around it.
      const std::array<std::pair<double, double>, 4> corners{{{o.x, o.y},
                                                              {o.x + w.along.x, o.y + w.along.y},
                                                              {o.x + w.up.x, o.y + w.up.y},
                                                              {o.x + w.along.x + w.up.x, o.y + w.along.y + w.up.y}}};
      auto box = points_to_display(info, corners);
      // The height is that of the mapped box, so it is measured as the reader sees the page;
      // exactly 4 is kept.
      if (!box || box->y1 - box->y0 < kMinWordHeight) continue;
      out.push_back(Word{w.text, *box});
    }
  }
  return out;
}

// Whether pictures cover at least half of the page: the mark of a scan.
bool mostly_pictures(const quarn_cos::document::Document& cos, std::size_t page, const PageInfo& info) {
  const Rect box{info.bbox[0], info.bbox[1], info.bbox[2], info.bbox[3]};
  const double area = (box.x1 - box.x0) * (box.y1 - box.y0);
  // Written as a negation so that a NaN area is refused along with zero and negative ones, before
  // the division below.
  if (!(std::isfinite(area) && area > 0)) return false;
  auto images = quarn_edit::images::page_images(cos, page);
  if (!images) return false;
  double covered = 0;
  for (const auto& image : *images) {
    if (image.is_form || image.in_form || image.width < 2 || image.height < 2) continue;
    const Rect drawn = image.visible.value_or(image.bbox);
    // Each picture adds its share of the page, clipped to the page box. On a 612 by 792 page, one
    // picture of 612 by 400 adds about 0.505 and is enough by itself.
    if (auto part = quarn_edit::images::intersection(drawn, box))
      covered += (part->x1 - part->x0) * (part->y1 - part->y0) / area;
  }
  return covered >= 0.5;
}

// With a problem set, the fields are empty; no fields and no problem means the page was examined
// and nothing was found.
struct PageOutcome {
  std::vector<DetectedField> fields;
  std::optional<std::string> problem;
};

// The state of one detection pass. It keeps references to the session and the document, so both
// must outlive it, and it dereferences the editor at once, so the caller must have checked that
// there is one. Names collect in taken_ from page to page, which makes the order of the pages
// matter to the names given.
class Run {
 public:
  Run(session::Session& session, const document::Document& doc, const quarn_ocr::Recognizer* recognizer)
      : session_(session),
        recognizer_(recognizer),
        doc_(doc),
        cos_(DocumentAccess::editor(doc)->doc),
        renderer_(doc.current_bytes(), {}) {
    for (const auto& f : *doc.fields()) taken_.push_back(f.name);
  }

  // The page index is used unchecked; detect_fields_turned refuses one out of range first. A
  // failure is returned as the outcome's problem, so the pages after it can still be examined.
  PageOutcome examine(std::size_t page) {
    const PageInfo& info = doc_.info().pages[page];
    RenderRequest request;
    request.page = page;
    request.kind = RequestKind::Text;
    request.scale = 1;
    auto rendered = renderer_.render(request);
    if (rendered.error) return {{}, fmt::format("its text couldn't be read: {}", *rendered.error)};
    const auto* text = rendered.text.get();

    const Shapes shapes = quarn_forms::detect::page_shapes(cos_, page);
    std::vector<Rect> occupied;
    for (const auto& f : *doc_.fields())
      for (const auto& w : f.widgets)
        if (w.page == page) occupied.push_back(Rect{w.rect});

    PageOutcome out;
    // Only a page with no drawn shapes that is also mostly pictures is treated as a scan; the
    // images are not even listed when shapes exist.
    if (!shapes.empty() || !mostly_pictures(cos_, page, info)) {
      const auto words = text ? page_words(*text, info) : std::vector<Word>{};
      for (auto& c : quarn_forms::detect::detect(words, shapes, occupied, taken_))
        out.fields.push_back(DetectedField{page, std::move(c), 0});
    } else {
      auto scanned = scan(page, info, text, occupied);
      if (!scanned) return {{}, scanned.error()};
      out.fields = std::move(*scanned);
    }
    // Added before the next page is examined, so that its candidates are named around these as
    // well as the document's own fields.
    for (const auto& f : out.fields) taken_.push_back(f.candidate.name);
    return out;
  }

 private:
  // Finds fields in the rendered pixels. Detection works in the page as shown, origin at the
  // bottom left, so words and occupied boxes are brought into that space and the candidates mapped
  // back to user space at the end.
  std::expected<std::vector<DetectedField>, std::string> scan(std::size_t page, const PageInfo& info,
                                                              const quarn_render::text::PageText* text,
                                                              const std::vector<Rect>& occupied) {
    const double W = info.size[0], H = info.size[1];
    RenderRequest request;
    request.page = page;
    request.kind = RequestKind::Pixels;
    // The longer side is held to about 3000 pixels and the scale to 2: a side of 792 would allow
    // 3.79 and gets 2, a side of 6000 gets 0.5. The 1.0 keeps the divisor from being zero.
    request.scale = static_cast<float>(std::min(3000.0 / std::max({W, H, 1.0}), 2.0));
    auto rendered = renderer_.render(request);
    if (rendered.error || rendered.width == 0)
      return std::unexpected(fmt::format("it couldn't be rendered: {}", rendered.error.value_or("no image")));
    // The last argument is pixels per page unit, taken from the width actually rendered, not the
    // scale asked for: 1224 pixels over 612 units give 2.
    const Shapes shapes = quarn_forms::detect::raster::shapes(rendered.pixels.bytes(), rendered.width,
                                                              rendered.height, rendered.width / std::max(W, 0.001));
    // Leaving here spares a page without boxes the cost of text recognition.
    if (shapes.empty()) return std::vector<DetectedField>{};

    std::vector<Word> words;
    if (text)
      for (auto& w : shown_words(*text)) {
        // Flips from a top left to a bottom left origin, so the top and bottom edges swap roles:
        // with H at 792, y from 100 to 112 becomes 680 to 692.
        const Rect r{w.rect.x0, H - w.rect.y1, w.rect.x1, H - w.rect.y0};
        if (finite(r)) words.push_back(Word{std::move(w.text), r});
      }
    // The page's own text comes first; recognition runs only when it yields no usable word.
    if (words.empty()) {
      // Without words the boxes are still found; they are named without
      // their labels, and the page says why.
      auto recognised = recognized_words(session_, doc_.id(), page, info, recognizer_);
      if (recognised)
        words = std::move(*recognised);
      else
        warnings_.push_back(fmt::format("page {}: its words couldn't be recognised ({}), so its fields are named without labels",
                                        page + 1, recognised.error()));
    }
    std::vector<Rect> shown;
    for (const auto& r : occupied)
      if (auto d = page_to_display(info, r)) shown.push_back(*d);
    std::vector<DetectedField> out;
    // Kept with each field because the rectangle, once in user space, no longer tells which way
    // the page is shown; field_edits needs it.
    const std::uint32_t turn = info.rotation % 360;
    for (auto& c : quarn_forms::detect::detect(words, shapes, shown, taken_)) {
      c.rect = display_to_page(info, c.rect);
      out.push_back(DetectedField{page, std::move(c), turn});
    }
    return out;
  }

  session::Session& session_;
  const quarn_ocr::Recognizer* recognizer_;
  const document::Document& doc_;
  const quarn_cos::document::Document& cos_;
  PageRenderer renderer_;
  std::vector<std::string> taken_;

 public:
  std::vector<std::string> warnings_;
};

}  // namespace

// Pages are counted from 0 inside and from 1 in messages.
std::string Unexamined::message() const { return fmt::format("page {} couldn't be examined: {}", page + 1, reason); }

// Used for pages that are not scans, whose words must share user space with the widget rectangles
// handed to the detector.
std::vector<Word> page_words(const quarn_render::text::PageText& text, const PageInfo& page) {
  std::vector<Word> out;
  for (auto& w : shown_words(text)) {
    const auto r = page.view_rect_to_user(static_cast<float>(w.rect.x0), static_cast<float>(w.rect.y0),
                                          static_cast<float>(w.rect.x1), static_cast<float>(w.rect.y1));
    out.push_back(Word{std::move(w.text), Rect{r[0], r[1], r[2], r[3]}});
  }
  return out;
}

// Proposes fields without adding them. An empty page list means the whole document. One page out
// of range fails the call before any page is examined, while a page that can't be examined is only
// noted in `unexamined`.
std::expected<Detection, EditError> detect_fields_turned(session::Session& session, doc_state::DocId id,
                                                         const std::vector<std::size_t>& pages,
                                                         const quarn_ocr::Recognizer* recognizer) {
  const document::Document* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!DocumentAccess::editor(*doc)) return std::unexpected(doc->no_editor());
  const std::size_t count = doc->info().pages.size();
  std::vector<std::size_t> order;
  if (pages.empty()) {
    for (std::size_t p = 0; p < count; ++p) order.push_back(p);
  } else {
    // A page listed again is examined again: the fields that existed before
    // the run are all that occupy it, so it proposes its areas once more,
    // under new names.
    for (std::size_t p : pages) {
      if (p >= count) return std::unexpected(EditError::organize(quarn_organize::OrganizeError::no_such_page(p)));
      order.push_back(p);
    }
  }
  // One Run serves all pages, so a name given on one is taken on the next.
  Run run(session, *doc, recognizer);
  Detection out;
  for (std::size_t page : order) {
    auto outcome = run.examine(page);
    if (outcome.problem) out.unexamined.push_back(Unexamined{page, std::move(*outcome.problem)});
    for (auto& f : outcome.fields) out.fields.push_back(std::move(f));
  }
  out.warnings = std::move(run.warnings_);
  return out;
}

// Two edits a field, in this order: the second finds the field by the name the first gives it.
std::vector<edit::Edit> field_edits(const DetectedField& field) {
  const Candidate& c = field.candidate;
  const Rect& r = c.rect;
  edit::AddField add;
  add.name = c.name;
  add.page = field.page;
  add.rect = r;
  quarn_forms::author::FieldProps props;
  if (std::holds_alternative<quarn_forms::detect::CheckBoxKind>(c.kind)) {
    add.field.kind = quarn_forms::author::NewField::CheckBox{};
  } else if (const auto* comb = std::get_if<quarn_forms::detect::CombKind>(&c.kind)) {
    add.field.kind = quarn_forms::author::NewField::Text{false};
    // The comb flag spreads the text over max_length equal cells, so both are set together: nine
    // cells give a max_length of 9.
    props.max_length = static_cast<std::uint32_t>(comb->cells);
    props.flags.emplace_back(quarn_forms::kFlagComb, true);
  } else {
    // Lines of text run across the field as the page is shown.
    const double across = field.turn % 180 == 0 ? r.y1 - r.y0 : r.x1 - r.x0;
    add.field.kind = quarn_forms::author::NewField::Text{across > 30};
  }
  if (field.turn != 0) {
    props.rect = quarn_forms::author::WidgetRect{0, {r.x0, r.y0, r.x1, r.y1}};
    props.rotation = quarn_forms::author::WidgetRotation{0, field.turn};
  }
  std::vector<edit::Edit> out;
  out.emplace_back(std::move(add));
  out.emplace_back(edit::SetFieldProps{c.name, std::move(props)});
  return out;
}

// All edits go into one batch, so auto_detect_fields applies them with a single call.
edit::Batch detection_batch(const Detection& found) {
  edit::Batch batch{"Detect form fields", {}};
  for (const auto& f : found.fields)
    for (auto& e : field_edits(f)) batch.edits.push_back(std::move(e));
  return batch;
}

// Does not look at the fields itself; the caller asks only when there are none. Empty means every
// page was examined, so finding nothing is a true answer and no error.
std::optional<std::string> nothing_found_error(const Detection& found) {
  if (found.unexamined.empty()) return std::nullopt;
  std::string text;
  for (const auto& u : found.unexamined) text += (text.empty() ? "" : "; ") + u.message();
  return text;
}

std::expected<Added, EditError> auto_detect_fields(session::Session& session, doc_state::DocId id,
                                                   const std::vector<std::size_t>& pages) {
  auto found = detect_fields_turned(session, id, pages);
  if (!found) return std::unexpected(found.error());
  Added out;
  out.unexamined = found->unexamined;
  out.warnings = found->warnings;
  // Nothing found is a success without any edit when all pages were examined, and an error when
  // some were not. If fields were found, unexamined pages are only reported beside them.
  if (found->fields.empty()) {
    if (auto problem = nothing_found_error(*found)) return std::unexpected(EditError::failed(*problem));
    return out;
  }
  for (const auto& f : found->fields) out.names.push_back(f.candidate.name);
  if (auto applied = session.apply(id, detection_batch(*found)); !applied) return std::unexpected(applied.error());
  return out;
}

}  // namespace quarn_engine::detect_fields
