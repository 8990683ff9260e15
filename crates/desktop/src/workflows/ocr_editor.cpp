/*
 * Turns recognized words into lines the user can correct and writes the corrected words back to
 * the document. begin_read hands out a job and a progress record shared with the worker; poll
 * collects the result and passes it through merge_or_filter to load, which builds the lines. apply
 * puts the edited lines back into the recognized pages and commits them with the guard kept from
 * the read. The lines and edited lists run in parallel, index by index, so a change to one has to
 * be made to the other. Areas have their own undo history, and a project file can carry the areas
 * and lines over to a later session.
 */
#include "quarn_desktop/workflows/ocr_editor.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <mutex>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_desktop::workflows::ocr_editor {

namespace ocr = quarn_engine::ocr;
using quarn_ocr::PlacedWord;

namespace {

// The runs of text between Unicode white space (a no-break or an
// ideographic space parts words too); ill-formed bytes are not white space.
std::vector<std::string_view> pieces(std::string_view text) {
  namespace utf8 = quarn_platform::utf8;
  // The pieces are views into the text passed in and hold only as long as it does.
  std::vector<std::string_view> out;
  std::size_t start = 0, pos = 0;
  while (pos < text.size()) {
    const utf8::Step step = utf8::decode(text, pos);
    if (step.valid && utf8::is_white_space(step.cp)) {
      // Runs of several spaces yield no empty pieces, since a piece is added only when something
      // lies between start and pos.
      if (pos > start) out.push_back(text.substr(start, pos - start));
      start = pos + step.len;
    }
    pos += step.len;
  }
  if (pos > start) out.push_back(text.substr(start));
  return out;
}

// Counts characters rather than bytes, so accented or non-Latin text gets its fair share of the
// width in words_of_line.
std::size_t scalars(std::string_view text) {
  std::size_t n = 0, pos = 0;
  while (pos < text.size()) {
    quarn_platform::utf8::next_lossy(text, pos);
    ++n;
  }
  return n;
}

bool blank(std::string_view text) {
  return quarn_platform::utf8::trim_white_space(text).empty();
}

// Boxes are left, bottom, right, top. An inverted side counts as zero, so the area is never
// negative.
double area_of(const Rect& r) {
  return std::max(0.0, r[2] - r[0]) * std::max(0.0, r[3] - r[1]);
}

// Overlap over union of two boxes.
double overlap(const Rect& a, const Rect& b) {
  const Rect i{std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
  const double inter = (i[2] > i[0] && i[3] > i[1]) ? area_of(i) : 0.0;
  // Two boxes of 100 by 10, one shifted 20 sideways, share 800 of a union of 1200, which gives
  // about 0.67.
  const double uni = area_of(a) + area_of(b) - inter;
  // Written as a negation so that a NaN lands here too, and boxes without area never cause a
  // division by zero. Such boxes match only when they are equal.
  if (!(uni > 0)) return a == b ? 1.0 : 0.0;
  return inter / uni;
}

}  // namespace

// Half of both edge vectors is added to the origin, so the result is right for rotated words too.
std::array<double, 2> centre(const PlacedWord& w) {
  return {w.origin.x + (w.along.x + w.up.x) / 2, w.origin.y + (w.along.y + w.up.y) / 2};
}

// Edges count as inside, so a point on the border shared by two boxes is in both.
bool contains(const Rect& r, std::array<double, 2> p) {
  return p[0] >= r[0] && p[0] <= r[2] && p[1] >= r[1] && p[1] <= r[3];
}

// ---- Opening and binding ----

void OcrEditor::open_document(DocId id, std::uint64_t at) {
  // Has to come before document is set below: bind compares the two ids to decide whether the area
  // history belongs to another document.
  if (document && *document != id) bind(id);
  state = State::Idle;
  progress.reset();
  guard.reset();
  pages.clear();
  lines.clear();
  edited.clear();
  carried_.clear();
  areas.clear();
  selected_area.reset();
  draw_start.reset();
  highlighted_line.reset();
  read_scope = ReadScope{};
  status.clear();
  bind_path.reset();
  document = id;
  page = at;
  open = true;
}

void OcrEditor::bind(DocId id) {
  if (document != id) {
    // The history and the pointer's state are of the other document's areas.
    area_undo.clear();
    area_redo.clear();
    selected_area.reset();
    selected_line.reset();
    highlighted_line.reset();
    drag.reset();
    drag_snapshot.reset();
    draw_start.reset();
  }
  document = id;
  open = true;
  bind_path.reset();
}

// ---- Reading ----

std::optional<ocr::OcrJob> OcrEditor::begin_read(const quarn_engine::session::Session& session,
                                                 const ocr::OcrSettings& base, std::optional<Rect> region) {
  // One read at a time: a second would replace the progress record and guard of the one under way.
  if (!document || state == State::Reading) return std::nullopt;
  const auto* doc = session.get(*document);
  if (doc && doc->read_only_reason()) {
    status = *doc->read_only_reason();
    return std::nullopt;
  }
  ocr::OcrSettings settings = base;
  settings.language = language;
  settings.skip_text_pages = false;
  settings.force_ocr = true;
  // A forced read keeps every word it finds; the switch is handed on all
  // the same, so a run reads the settings the editor shows.
  settings.keep_covered_words = ignore_text_layer;
  settings.output_mode = ocr::OutputMode::Searchable;
  // The region is given in page coordinates, while the job expects pixels of the rendered page. It
  // is cleared here and set further down, once the job can tell its scale.
  settings.region.reset();
  // Kept for merge_or_filter, which needs to know when the result arrives which part of the page
  // was read.
  read_scope = ReadScope{page, region};
  auto job = session.ocr_job(*document, {static_cast<std::size_t>(page)}, settings);
  if (!job) return std::nullopt;
  if (job->pages.empty()) {
    status = i18n::fmt(i18n::t("The document has no page {n}"), {{"n", std::to_string(page + 1)}});
    return std::nullopt;
  }
  if (region && doc && page < doc->info().pages.size()) {
    const auto& info = doc->info().pages[page];
    const auto [ax, ay] =
        info.user_to_view(static_cast<float>((*region)[0]), static_cast<float>((*region)[1]));
    const auto [bx, by] =
        info.user_to_view(static_cast<float>((*region)[2]), static_cast<float>((*region)[3]));
    // The scale of the page read: on a document mixing scans and born-digital
    // pages each page renders at its own.
    const float s = job->render_scale(static_cast<std::size_t>(page));
    // Mapping to the view can swap the corners, hence the min and max. Corners landing at (10, 90)
    // and (60, 20) with a scale of 2 give 20, 40, 120, 180.
    job->settings.region = std::array<float, 4>{std::min(ax, bx) * s, std::min(ay, by) * s,
                                                std::max(ax, bx) * s, std::max(ay, by) * s};
  }
  // The guard belongs to the document as it was when the job was made; apply hands it back with
  // the words.
  guard = job->guard;
  progress = std::make_shared<Progress>();
  progress->total = job->pages.size();
  // A read that fails or is cancelled with nothing read goes back to this state, so earlier lines
  // can still be applied.
  before_read_ = state;
  state = State::Reading;
  status.clear();
  return job;
}

// Returns the editor to where it was before the read. The state is left alone if no read is under
// way, so the message alone changes.
void OcrEditor::read_failed(std::string message) {
  progress.reset();
  if (state == State::Reading) state = before_read_;
  status = std::move(message);
}

// Answers true while the read is still running and false once there is nothing more to wait for,
// whether it succeeded or not.
bool OcrEditor::poll() {
  if (state != State::Reading || !progress) return false;
  // Read before the lock: a worker that let go of the record has stored
  // whatever it was going to.
  const bool alone = progress.use_count() == 1;
  std::optional<std::expected<std::vector<OcrPage>, std::string>> result;
  std::size_t done = 0, total = 0;
  bool stopped = false;
  {
    std::lock_guard lock(progress->mutex);
    // The result is moved out under the lock, and the work on it happens after the lock is
    // released, so the worker is not held up.
    result = std::exchange(progress->result, std::nullopt);
    done = progress->done;
    total = progress->total;
    stopped = progress->stopped;
  }
  if (!result) {
    // No result and no other holder of the record means that none can come any more; without this
    // check the editor would stay in Reading for good.
    if (alone) {
      read_failed(i18n::t("the recognition stopped without a result"));
      return false;
    }
    // Pages finished so far over the job's pages, as the worker last told.
    status = i18n::t("Recognizing text\u2026 page") + " " + std::to_string(done) + "/" +
             std::to_string(std::max<std::size_t>(total, 1));
    return true;
  }
  progress.reset();
  if (!*result) {
    state = State::Idle;
    status = std::move(result->error());
    return false;
  }
  auto& fresh = **result;
  if (stopped && fresh.empty()) {
    // Nothing was read: what the editor held stays as it was.
    state = before_read_;
    status = i18n::t("Recognition cancelled; nothing changed");
    return false;
  }
  // One failed page sets the whole result aside: the error is shown, and the pages and lines held
  // before stay.
  for (const auto& p : fresh)
    if (p.error) {
      state = State::Read;
      status = *p.error;
      return false;
    }
  // A stopped run that finished some pages gets here as well, and those pages are loaded like a
  // full result.
  load(merge_or_filter(std::move(fresh)));
  return false;
}

// A read of a region is merged into the pages already held; a read of a whole page replaces them
// after the areas have filtered its words.
std::vector<OcrPage> OcrEditor::merge_or_filter(std::vector<OcrPage> fresh) const {
  if (read_scope.region) {
    const std::uint64_t p = read_scope.page;
    const Rect& r = *read_scope.region;
    std::vector<OcrPage> copy = pages;
    auto it = std::find_if(copy.begin(), copy.end(), [&](const OcrPage& x) { return x.page == p; });
    // With no earlier reading of the page there is nothing to merge into, so the fresh pages are
    // taken as they are.
    if (it == copy.end()) return fresh;
    // Old words are removed and new ones accepted by the same test on the centre, so a word across
    // the region's edge is judged the same way both times.
    std::erase_if(it->words, [&](const PlacedWord& w) { return contains(r, centre(w)); });
    auto got = std::find_if(fresh.begin(), fresh.end(), [&](const OcrPage& x) { return x.page == p; });
    if (got != fresh.end()) {
      for (auto& w : got->words)
        if (contains(r, centre(w))) it->words.push_back(std::move(w));
      it->error.reset();
    }
    return copy;
  }
  for (auto& p : fresh) p.words = filter_words(p.page, std::move(p.words));
  return fresh;
}

// Picture areas drop the words centred in them, even where a text area overlaps. If the page has
// text or table areas, words outside those are dropped too; without such areas the remaining words
// stay.
std::vector<PlacedWord> OcrEditor::filter_words(std::uint64_t at, std::vector<PlacedWord> words) const {
  std::vector<const Area*> pictures, texts;
  for (const auto& a : areas)
    if (a.page == at) (a.kind == AreaKind::Picture ? pictures : texts).push_back(&a);
  std::erase_if(words, [&](const PlacedWord& w) {
    const auto c = centre(w);
    for (const Area* a : pictures)
      if (contains(a->rect, c)) return true;
    if (texts.empty()) return false;
    for (const Area* a : texts)
      if (contains(a->rect, c)) return false;
    return true;
  });
  return words;
}

// Has to run before build_lines, which empties both lists and would lose the corrections.
void OcrEditor::carry_edited_lines() {
  carried_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i < edited.size() && edited[i]) carried_.push_back(lines[i]);
}

void OcrEditor::load(std::vector<OcrPage> read) {
  carry_edited_lines();
  pages = std::move(read);
  state = State::Read;
  build_lines();
  // The user's corrections outlive a new reading of their page: each takes
  // the place of the new line over the same spot, or stays as it was.
  std::vector<bool> matched(lines.size(), false);
  for (auto& old : carried_) {
    // A correction is dropped when its page is not among the pages now held, since there would be
    // no page to write it to.
    if (std::none_of(pages.begin(), pages.end(), [&](const OcrPage& p) { return p.page == old.page; }))
      continue;
    std::optional<std::size_t> best;
    // The least overlap that counts as the same line: at 0.5 or more a new line can take the
    // correction, and the best one wins.
    double best_overlap = 0.5;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (matched[i] || lines[i].page != old.page) continue;
      const double o = overlap(lines[i].bbox, old.bbox);
      if (o >= best_overlap) best = i, best_overlap = o;
    }
    if (best) {
      Line kept = old;
      // The text and style come from the correction but the box from the new line, so that
      // pages_to_write removes the newly read words beneath it.
      kept.bbox = lines[*best].bbox;
      kept.uncertain = false;
      lines[*best] = std::move(kept);
      edited[*best] = true;
      // A line that has taken one correction is closed to the others, so two corrections cannot
      // overwrite each other.
      matched[*best] = true;
    } else {
      // No new line lies over this spot, so the correction goes to the end of the list with its
      // old box.
      lines.push_back(old);
      edited.push_back(true);
      matched.push_back(true);
    }
  }
  carried_.clear();
  status.clear();
}

// Groups the words of each page into rows by the height of their origin, then turns every row into
// a line. This discards the present lines and their edited marks.
void OcrEditor::build_lines() {
  lines.clear();
  edited.clear();
  for (const auto& p : pages) {
    struct Row {
      double key;
      std::vector<const PlacedWord*> words;
    };
    std::vector<Row> rows;
    for (const auto& w : p.words) {
      if (blank(w.text)) continue;
      const double key = w.origin.y;
      // The tolerance grows with the height of the word: 10 units high allows 8 up or down, and
      // anything below 6 is treated as 6, allowing 4.8.
      const double tolerance = 0.8 * std::max(std::abs(w.up.y), 6.0);
      Row* nearest = nullptr;
      double distance = 0;
      for (auto& row : rows) {
        const double d = std::abs(row.key - key);
        if (!nearest || d < distance) nearest = &row, distance = d;
      }
      // A row keeps the height of its first word, so it does not drift as more words join it.
      if (nearest && distance <= tolerance)
        nearest->words.push_back(&w);
      else
        rows.push_back(Row{key, {&w}});
    }
    // Page coordinates grow upwards, so the larger height comes first and lines read from top to
    // bottom. strong_order also gives NaN a fixed place, where a plain comparison would break the
    // sort's rules.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return std::strong_order(b.key, a.key) < 0; });
    for (auto& row : rows) {
      std::stable_sort(row.words.begin(), row.words.end(), [](const PlacedWord* a, const PlacedWord* b) {
        return std::strong_order(a->origin.x, b->origin.x) < 0;
      });
      Line line;
      line.page = p.page;
      double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
      for (const PlacedWord* w : row.words) {
        if (!line.text.empty()) line.text += ' ';
        line.text += w->text;
        const std::array<double, 2> corners[4] = {
            {w->origin.x, w->origin.y},
            {w->origin.x + w->along.x, w->origin.y + w->along.y},
            {w->origin.x + w->up.x, w->origin.y + w->up.y},
            {w->origin.x + w->along.x + w->up.x, w->origin.y + w->along.y + w->up.y}};
        for (const auto& c : corners) {
          // A corner that is not a number would spoil the box, so it is left out; the word's text
          // is kept all the same.
          if (std::isnan(c[0]) || std::isnan(c[1])) continue;
          x0 = std::min(x0, c[0]), y0 = std::min(y0, c[1]);
          x1 = std::max(x1, c[0]), y1 = std::max(y1, c[1]);
        }
        // One word below 70 marks the whole line as uncertain, and so does a confidence that is
        // NaN. Words without a confidence don't count against it.
        if (w->confidence && !(*w->confidence >= 70.0f)) line.uncertain = true;
      }
      // Without a single usable corner the bounds are still inverted infinities, and the line gets
      // an all-zero box instead.
      line.bbox = x0 <= x1 ? Rect{x0, y0, x1, y1} : Rect{};
      lines.push_back(std::move(line));
      edited.push_back(false);
    }
  }
}

// The indices hold only until lines is rebuilt or changed.
std::vector<std::size_t> OcrEditor::lines_on(std::uint64_t at) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].page == at) out.push_back(i);
  return out;
}

std::vector<std::size_t> OcrEditor::uncertain_lines() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].uncertain && !lines[i].verified) out.push_back(i);
  return out;
}

// ---- Areas ----

void OcrEditor::snapshot_areas() {
  // Keeps a copy of the whole list, so it has to be called before the areas change. A new change
  // also ends what could be redone.
  area_undo.push_back(areas);
  area_redo.clear();
}

bool OcrEditor::undo_areas() {
  if (area_undo.empty()) return false;
  // The present areas move to the redo list as the last snapshot takes their place; the entry left
  // behind is empty and is removed next.
  area_redo.push_back(std::exchange(areas, std::move(area_undo.back())));
  area_undo.pop_back();
  // The selection is an index and could point at a different area, or past the end, in the
  // restored list.
  selected_area.reset();
  return true;
}

bool OcrEditor::redo_areas() {
  if (area_redo.empty()) return false;
  area_undo.push_back(std::exchange(areas, std::move(area_redo.back())));
  area_redo.pop_back();
  selected_area.reset();
  return true;
}

bool OcrEditor::delete_area(std::size_t index, bool undoable) {
  if (index >= areas.size()) return false;
  // Taken before the erase so that undo brings the area back. An index out of range has already
  // returned, leaving no empty step in the history.
  if (undoable) snapshot_areas();
  areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(index));
  selected_area.reset();
  drag.reset();
  drag_snapshot.reset();
  return true;
}

// ---- Applying ----

std::vector<PlacedWord> words_of_line(std::string_view text, const Rect& bbox) {
  // Shares the width of the line among its words by their number of characters, with no room for
  // spaces: "ab cde" over 100 units gives 40 and 60.
  const auto parts = pieces(text);
  std::size_t n = 0;
  for (auto piece : parts) n += scalars(piece);
  if (n == 0) n = 1;
  const double W = bbox[2] - bbox[0], h = bbox[3] - bbox[1];
  double x = bbox[0];
  std::vector<PlacedWord> out;
  for (auto piece : parts) {
    const double w = static_cast<double>(scalars(piece)) * W / static_cast<double>(n);
    // The word starts a fifth of the way up the box and is 0.7 of its height, so its centre, at
    // 0.55, stays inside the line's box.
    out.push_back(
        PlacedWord{std::string(piece), "review", 100.0f, {x, bbox[1] + 0.2 * h}, {w, 0}, {0, 0.7 * h}});
    x += w;
  }
  return out;
}

// Only edited lines are laid out anew. The words of other lines keep the exact places the
// recognition gave them.
std::vector<OcrPage> OcrEditor::pages_to_write() const {
  std::vector<OcrPage> copy = pages;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i >= edited.size() || !edited[i]) continue;
    const Line& line = lines[i];
    auto it = std::find_if(copy.begin(), copy.end(), [&](const OcrPage& p) { return p.page == line.page; });
    if (it == copy.end()) continue;
    // Removal comes first, as the new words are centred in the same box and would be erased again.
    // An edited line left blank simply removes its words.
    std::erase_if(it->words, [&](const PlacedWord& w) { return contains(line.bbox, centre(w)); });
    for (auto& w : words_of_line(line.text, line.bbox)) it->words.push_back(std::move(w));
  }
  return copy;
}

bool OcrEditor::can_apply() const { return state == State::Read && !lines.empty(); }

std::optional<std::size_t> OcrEditor::apply(quarn_engine::session::Session& session) {
  // Nothing recognised is not an apply of 0 words.
  if (!can_apply() || !document || !guard) return std::nullopt;
  // Pages left without a word are not written, so emptying every line
  // writes nothing and is reported as an apply of 0 words.
  const std::vector<OcrPage> out = pages_to_write();
  // The guard from begin_read goes along with the words. If they are refused, the state stays Read
  // and the lines are kept.
  auto written = ocr::apply_ocr_checked(session, *document, out, *guard, true);
  if (!written) {
    status = written.error();
    return std::nullopt;
  }
  // can_apply asks for Read, so the same reading is not applied twice; load makes it possible
  // again.
  state = State::Applied;
  status = i18n::t("Applied the recognized text as one undoable step:") + " " + std::to_string(*written) +
           "; " + i18n::t("the text is an invisible searchable layer: select or search it");
  return *written;
}

// ---- Links ----

std::optional<std::string> link_address(std::string_view text) {
  // The first word that looks like a web address decides, and later ones are not looked at.
  for (auto word : pieces(text)) {
    if (word.starts_with("www.")) return "https://" + std::string(word);
    if (word.starts_with("http://") || word.starts_with("https://")) {
      while (!word.empty() &&
             (word.back() == ',' || word.back() == '.' || word.back() == ')' || word.back() == ';'))
        word.remove_suffix(1);
      return std::string(word);
    }
  }
  return std::nullopt;
}

// ---- The project file ----

std::pair<std::optional<std::filesystem::path>, std::string> document_dir_name(
    const std::optional<std::string>& document_path) {
  // Proposes a folder and file name for the project: "/a/scan.v2.pdf" gives "/a" and
  // "scan.v2.quarnocr". A document without a path gets the plain name and no folder.
  if (!document_path) return {std::nullopt, "project.quarnocr"};
  const std::filesystem::path path(*document_path);
  std::optional<std::filesystem::path> folder;
  // A bare file name has no parent, so the folder stays empty rather than becoming an empty path.
  if (path.has_parent_path()) folder = path.parent_path();
  const std::string name = path.filename().native();
  std::string stem = "project";
  if (!name.empty()) {
    const auto dot = name.rfind('.');
    stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  }
  return {folder, quarn_platform::utf8::lossy(stem) + ".quarnocr"};
}

namespace {

// The file the user chose, then the system's reason: the platform's own
// wording may name a folder on the way instead.
std::string failed_on(const std::filesystem::path& path, const quarn_platform::files::FileError& error) {
  return quarn_platform::utf8::lossy(path.native()) + ": " + error.reason();
}

}  // namespace

std::expected<void, std::string> OcrEditor::save_project(const quarn_engine::session::Session& session,
                                                         const std::filesystem::path& path) {
  // The project stores the path of its document, so both a document and a saved path are needed
  // before anything is written.
  if (!document) return std::unexpected(i18n::t("the editor has no document"));
  const auto* doc = session.get(*document);
  if (!doc || !doc->path())
    return std::unexpected(i18n::t("save the PDF first: the project refers to its path"));
  ProjectFile file;
  file.document = *doc->path();
  file.language = language;
  file.page = page;
  file.ignore_text_layer = ignore_text_layer;
  for (const auto& a : areas)
    file.areas.push_back(
        ProjectArea{a.page, a.rect, a.kind == AreaKind::Picture, a.kind == AreaKind::Table, a.offset});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    // The edited mark is saved with the line, because after a restore it decides which lines
    // survive the next reading.
    file.lines.push_back(ProjectLine{l.page, l.bbox, l.text, i < edited.size() && edited[i], l.verified,
                                     l.table, l.bold, l.italic, l.underline, l.superscript});
  }
  const std::string text = write_project(file);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto wrote = quarn_platform::files::write_atomic(path, bytes, quarn_platform::files::Mode::Replace);
      !wrote)
    return std::unexpected(failed_on(path, wrote.error()));
  // Set only once the file is written, so a failed save leaves the earlier project path in place.
  project_path = quarn_platform::utf8::lossy(path.native());
  status = i18n::t("OCR project saved:") + " " + *project_path;
  return {};
}

std::expected<std::string, std::string> OcrEditor::restore_project(const std::filesystem::path& path) {
  quarn_platform::files::ReadOptions options;
  options.max_bytes = kProjectMaxBytes;
  auto bytes = quarn_platform::files::read_file(path, options);
  if (!bytes) return std::unexpected(failed_on(path, bytes.error()));
  auto file = read_project(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // The file is read and parsed in full before any field changes, so a project that cannot be read
  // leaves the editor as it was.
  if (!file) return std::unexpected(file.error());
  language = file->language;
  page = file->page;
  ignore_text_layer = file->ignore_text_layer;
  areas.clear();
  // The file holds two flags where the editor has one kind: picture wins over table, and neither
  // means text.
  for (const auto& a : file->areas)
    areas.push_back(Area{a.page, a.rect, a.offset,
                         a.picture ? AreaKind::Picture : (a.table ? AreaKind::Table : AreaKind::Text)});
  lines.clear();
  edited.clear();
  for (const auto& l : file->lines) {
    // The uncertain mark is not part of the project, so restored lines start without it.
    lines.push_back(Line{l.text, l.page, l.bbox, l.verified, false, l.table, l.bold, l.italic, l.underline,
                         l.superscript});
    edited.push_back(l.edited);
  }
  carried_.clear();
  // A reading under way is abandoned: once the editor is idle its result is
  // never collected.
  state = State::Idle;
  // Without pages and guard the restored lines cannot be applied yet. The next reading supplies
  // both, and load then carries the edited lines over to it.
  pages.clear();
  guard.reset();
  project_path = quarn_platform::utf8::lossy(path.native());
  status = i18n::t("OCR project restored; run Recognize to write the text layer");
  // The path goes back to the caller, as the editor does not open or bind the document itself.
  return file->document;
}

}  // namespace quarn_desktop::workflows::ocr_editor
