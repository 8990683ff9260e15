#pragma once
// The session owns every open document of one program run and is the only
// place where documents change: each change is one Edit applied as one
// labelled undo step. It never writes files: saving answers bytes.
// Everything here runs on the thread that owns the session, except
// prepare_open_unguarded, which may run anywhere.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_engine/bookmarks.hpp"
#include "quarn_engine/change_report.hpp"
#include "quarn_engine/comments.hpp"
#include "quarn_engine/convert.hpp"
#include "quarn_engine/dates.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/history.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_engine/open.hpp"
#include "quarn_engine/optimizer.hpp"
#include "quarn_organize/extract.hpp"
#include "quarn_organize/outline_io.hpp"

namespace quarn_engine::ocr {
struct OcrJob;
struct OcrSettings;
}  // namespace quarn_engine::ocr
namespace quarn_print::settings {
struct Settings;
}  // namespace quarn_print::settings

namespace quarn_engine::session {

using doc_state::DocId;
using doc_state::SharedBytes;
using error::EditError;
using OpenError = quarn_render::raster::OpenError;

enum class LayerAction : std::uint8_t { On, Off, Toggle };

// A smaller copy of an open document made with the optimiser's standard
// choices: its bytes, the images the optimiser refused because they lay past
// what one run may decode, and the objects it merged.
struct ReducedCopy {
  SharedBytes bytes;
  std::uint64_t images_refused = 0;
  std::uint64_t merged_objects = 0;
};

using SplitRule = quarn_organize::import::combine::SplitRule;

// One file of a split: its first and last page in the split document
// (counted from 1, inclusive) and the bytes of the new file.
struct SplitPart {
  std::size_t first = 0;
  std::size_t last = 0;
  SharedBytes bytes;
};

// One staged file of a combine: the name shown for it, its bytes, and a
// page-range text (none or blank: every page).
struct CombineInput {
  std::string name;
  SharedBytes bytes;
  std::optional<std::string> pages;
};

// Where the parts of a split go as they are made, a few at a time, so that
// no more than a round of them is held at once. `plan` gets every part's
// (first, last) pages before any is made; `parts` gets the next ones in
// page order and may take their bytes. Either answering false stops the
// split there.
struct SplitSink {
  std::function<bool(const std::vector<std::pair<std::size_t, std::size_t>>& parts)> plan;
  std::function<bool(std::vector<SplitPart>& parts)> parts;
};

// (field name in its source, name it gets in the combined document).
using FieldRenames = std::vector<std::pair<std::string, std::string>>;

// Where a split at a top-level bookmark starts: (zero-based page, title).
using BookmarkSplit = std::pair<std::size_t, std::string>;

class Session {
 public:
  std::vector<document::Document> documents;
  std::optional<std::string> date_format;
  std::optional<std::string> date_language;
  std::optional<std::uint32_t> script_time_scale;
  std::uint64_t last_id = 0;
  std::function<std::int64_t()> clock;
  std::function<std::int64_t()> utc_offset;
  // The JavaScript switch, for every document: while set, script runs are
  // refused and edits run no document, field or XFA scripts.
  bool scripts_off = false;

  // ---- Documents and opening ----
  const document::Document* get(DocId id) const;
  document::Document* get_mut(DocId id);
  // A copy of the open document's render settings; none when no open
  // document has that id.
  std::optional<quarn_render::raster::RenderConfig> render_config(DocId id) const;
  // The compare report of every difference between two open documents, and
  // every difference marked: the compare module's forms with no page
  // selection.
  std::expected<SharedBytes, EditError> compare_report(DocId older, DocId newer);
  std::expected<std::size_t, EditError> mark_differences(DocId older, DocId newer);
  void close(DocId id);
  DocId commit_open(open::PreparedDocument prepared);
  open::OpenContext open_context() const;
  static std::expected<open::PreparedDocument, OpenError> prepare_open_unguarded(const open::OpenContext& context,
                                                                                std::string name,
                                                                                std::optional<std::string> path,
                                                                                SharedBytes bytes);
  std::expected<open::PreparedDocument, OpenError> prepare_open(std::string_view name, std::optional<std::string> path,
                                                                SharedBytes bytes) const;
  std::expected<DocId, OpenError> open(std::string_view name, std::optional<std::string> path, SharedBytes bytes);
  // Bytes made in the program, opened without a file and unsaved from the start.
  std::expected<DocId, OpenError> open_new(std::string name, SharedBytes bytes);
  // The file as it stood after one of its saved revisions (counted from 1,
  // oldest first), opened as a further document without a file; errors are
  // complete sentences.
  std::expected<DocId, std::string> open_revision(DocId id, std::size_t revision);

  // ---- Applying, undo and redo ----
  // Carries the edit out as one undo step and says what it changed.
  std::expected<ChangeReport, EditError> apply(DocId id, edit::Edit edit);
  // The pages to recognise (all when `pages` is empty) with their render
  // scales and a guard of the document as it stands; none when no open
  // document has the id.
  std::optional<ocr::OcrJob> ocr_job(DocId id, const std::vector<std::size_t>& pages,
                                     ocr::OcrSettings settings) const;
  std::expected<history::Label, EditError> undo(DocId id);
  std::expected<history::Label, EditError> redo(DocId id);

  // ---- Scripts a person starts ----
  // Runs `source` as a console script, or as the Mouse Up script of the
  // button `field`, on a snapshot of the form; its field changes and form
  // resets become one undo step "Run JavaScript". Errors inside the script
  // are in the outcome, not errors of the call.
  std::expected<quarn_js::model::Outcome, EditError> run_javascript(DocId id, std::string_view source,
                                                                    std::optional<std::string_view> field);
  // The script output edits collected for the document, taken out; an
  // unknown id gives an empty output.
  js::JsOutput take_js_output(DocId id);

  // ---- Saving, reloading and reverting ----
  std::expected<SharedBytes, EditError> save_bytes(DocId id) const;
  std::expected<SharedBytes, EditError> save_full_bytes(DocId id) const;
  std::expected<void, EditError> check_save(DocId id, const SharedBytes& bytes) const;
  std::expected<void, EditError> mark_saved(DocId id, SharedBytes bytes, std::optional<std::string> path);
  // One snapshot per document changed since its last one; a document whose
  // snapshot could not be written adds "{name}: {reason}" to failures.
  std::vector<doc_state::RecoverySnapshot> autosave_snapshots(std::vector<std::string>& failures);
  bool has_pending_autosave() const;
  void mark_recovered(DocId id, std::optional<std::string> path);
  std::expected<void, OpenError> reload(DocId id, SharedBytes bytes);
  std::expected<void, EditError> revert(DocId id);

  // ---- New documents ----
  std::expected<SharedBytes, EditError> write_unchecked(const quarn_cos::document::Document& document) const;
  std::expected<SharedBytes, EditError> write_new(const quarn_cos::document::Document& document) const;
  // A job optimising a copy of the document; refused for a document that
  // can't be rewritten.
  std::expected<optimizer::OptimizeJob, EditError> optimize_job(
      DocId id, const quarn_optimize::OptimizeOptions& options,
      std::vector<quarn_redact::sanitize::Hidden> hidden) const;
  // An optimised copy of the document's bytes; the open document is not changed.
  std::expected<std::pair<SharedBytes, doc_state::OptimizeReport>, EditError> optimized_bytes(
      DocId id, const quarn_optimize::OptimizeOptions& options,
      std::vector<quarn_redact::sanitize::Hidden> hidden) const;
  // A new document of the pages at those zero-based indices, in that order.
  std::expected<SharedBytes, EditError> extract(DocId id, const std::vector<std::size_t>& pages) const;
  // The document cut into consecutive parts, in page order; the first part
  // that fails ends the split and nothing is answered.
  std::expected<std::vector<SplitPart>, EditError> split(DocId id, const SplitRule& rule) const;
  // As split, handing the parts to `sink` as they are made instead of
  // answering them together: the parts before the first that failed have
  // been given to the sink when its failure is answered. Stopped by the
  // sink, the split succeeds.
  std::expected<void, EditError> split_into(DocId id, const SplitRule& rule, const SplitSink& sink) const;
  // The document cut into parts whose estimated size (each page written
  // alone, added up) stays within `max_bytes`; a page larger on its own
  // is a part by itself.
  std::expected<std::vector<SplitPart>, EditError> split_by_size(DocId id, std::uint64_t max_bytes) const;
  // The first top-level bookmark of each page that one leads to, in page
  // order; none for a document that is not open.
  std::vector<BookmarkSplit> bookmark_splits(DocId id) const;
  // Every page of every (name, file) in order, clashing form fields renamed.
  std::expected<SharedBytes, EditError> combine(const std::vector<std::pair<std::string, SharedBytes>>& inputs) const;
  // For each input in order, the field renames combining the inputs in this
  // order would make; an input that can't be read gets an empty list.
  std::vector<FieldRenames> combine_field_conflicts(const std::vector<CombineInput>& inputs) const;
  // The inputs (each with its own page range) joined in order; with
  // `merge_fields` fields of one name become one field, otherwise later ones
  // are renamed and the renames answered with the bytes. Inputs with equal
  // `groups` entries (one per input, for the first inputs) are one file
  // staged more than once: it is parsed once and each of those inputs takes
  // its own pages from it.
  std::expected<std::pair<FieldRenames, SharedBytes>, EditError> combine_grouped_reporting(
      const std::vector<CombineInput>& inputs, const std::vector<std::uint64_t>& groups, bool merge_fields) const;
  // combine_grouped_reporting renaming clashing fields, the renames dropped.
  std::expected<SharedBytes, EditError> combine_grouped(const std::vector<CombineInput>& inputs,
                                                        const std::vector<std::uint64_t>& groups) const;
  // A copy made with the optimiser's standard choices; the open document,
  // its history and its unsaved state are not changed.
  std::expected<ReducedCopy, EditError> reduced_bytes(DocId id) const;

  // ---- View switches and layers (never undoable, never modify) ----
  bool set_hide_text(DocId id, bool hide);
  bool set_hide_images(DocId id, bool hide);
  bool set_hide_comments(DocId id, bool hide);
  std::optional<quarn_render::reading::ReadingColors> reading_colors(DocId id) const;
  bool set_reading_colors(DocId id, std::optional<quarn_render::reading::ReadingColors> colors);
  bool set_layer_visible(DocId id, std::size_t index, bool visible);
  bool reset_layers(DocId id);
  bool set_layer_state(DocId id, const std::vector<std::pair<LayerAction, quarn_cos::object::ObjRef>>& changes,
                       bool preserve_groups);
  // The bookmarks at that place of the bookmark tree as plain data (the
  // whole tree for an empty path); none for an unknown or unreadable
  // document, or a path that leads nowhere.
  std::optional<quarn_organize::outline_io::OutlineTree> outline_tree(DocId id,
                                                                     const std::vector<std::size_t>& path) const;
  // One page of the outline's rows in tree order: at most `count` rows from
  // row `offset`; none for a document that is not open. An editable
  // document is read from its outline (33 levels), a read-only one from the
  // tree recorded when it was opened.
  std::optional<bookmarks::BookmarkPage> bookmark_page(DocId id, std::size_t offset, std::size_t count) const;
  void refresh_fonts(DocId id);
  std::string stamp_by_line(std::string_view name) const;

  // ---- Dates ----
  dates::CalendarDay today() const;
  std::expected<std::string, std::string> today_text(std::optional<std::string_view> format,
                                                     std::optional<std::string_view> language) const;
  std::expected<std::string, std::string> today_text_for_pdf(std::optional<std::string_view> format,
                                                             std::optional<std::string_view> language) const;
  std::expected<void, std::string> set_date_format(std::string_view format);
  std::expected<void, std::string> set_date_language(std::optional<std::string_view> code);

  // ---- Creating, converting and exporting data ----
  // New documents, written in full and checked by reopening.
  std::expected<SharedBytes, EditError> create_blank(double width, double height, std::uint32_t count) const;
  std::expected<SharedBytes, EditError> create_from_text(std::string_view title, std::string_view text) const;
  std::expected<SharedBytes, EditError> create_from_images(const std::vector<convert::ImageInput>& images) const;
  std::expected<SharedBytes, EditError> create_from_images_with_resolution(
      const std::vector<convert::ImageInput>& images, std::optional<double> resolution) const;
  // A staged PDF, image or text file as PDF bytes.
  std::expected<convert::ConvertedSource, EditError> convert_to_pdf(std::string_view name,
                                                                    const SharedBytes& bytes) const;
  std::expected<SharedBytes, EditError> as_pdf(std::string_view name, const SharedBytes& bytes) const;
  std::expected<std::size_t, EditError> page_count_of(std::string_view name, const SharedBytes& bytes) const;
  // One flag per page: true for a listed page whose text reads upwards.
  std::vector<bool> print_text_up(DocId id, const std::vector<std::size_t>& pages) const;
  // The print-ready PDF of an open document, built from a private copy with
  // the layers the user sees; the document itself is not changed. Printing
  // as pictures stops at the page it is on once `cancel` is set.
  std::expected<std::vector<std::uint8_t>, EditError> print_pdf(
      DocId id, const quarn_print::settings::Settings& settings,
      std::shared_ptr<std::atomic<bool>> cancel = nullptr) const;
  // The form data (and comments) of an open document in an exchange format.
  std::expected<std::vector<std::uint8_t>, EditError> export_data(DocId id, quarn_xfdf::Format format,
                                                                  bool include_comments, bool include_fields) const;
  // The chosen annotations, with their replies, as XFDF.
  std::expected<std::string, EditError> export_comments(
      DocId id, const std::vector<quarn_cos::object::ObjRef>& annotations) const;

  // ---- Comment summaries ----
  // The comment summary of an open document as the bytes of a new PDF; the
  // document itself is not changed and need not be editable.
  std::expected<SharedBytes, EditError> summarize_comments(DocId id, comments::SummarySort sort) const;

  // ---- Links and URLs ----
  // The web and mail addresses written as page text, in page order and text
  // order, each with its boxes on text lines that no link covers yet; an
  // address covered everywhere is left out. NoSuchDocument for an unknown
  // id; a page whose text can't be read fails the search.
  std::expected<std::vector<links::FoundUrl>, EditError> find_urls(DocId id) const;

 private:
  // Seconds since 1970 from the clock, else the system time.
  doc_state::Now now() const;
  std::optional<std::string> now_date() const;
};

}  // namespace quarn_engine::session
