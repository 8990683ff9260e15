#pragma once
// The OCR editor: one page of a scanned document turned into corrected,
// searchable text. The user marks text and picture areas on the page image,
// has the page or one area read in the background, corrects the lines the
// words make, keeps the work in a project file (.quarnocr) and writes the
// lines into the document as its invisible text layer in one undoable step.
//
// Everything here runs on the UI thread and works on the session it is
// handed; the reading's worker shares only its progress record. Areas, lines
// and words are kept in the page's user space (points, y upwards).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/workflows/ocr_ui.hpp"
#include "quarn_desktop/workflows/ocr_verify_ui.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/ocr.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_desktop::workflows::ocr_editor {

using quarn_engine::doc_state::DocId;
using quarn_engine::ocr::OcrGuard;
using quarn_engine::ocr::OcrPage;
// x0, y0, x1, y1 in the page's user space; containment includes the edges.
using Rect = std::array<double, 4>;
// The record a reading's worker and the UI thread share: the one page
// worker of the program's recognition runs.
using Progress = ocr_ui::PageProgress;

enum class AreaKind : std::uint8_t { Text = 0, Picture = 1, Table = 2 };

struct Area {
  std::uint64_t page = 0;
  Rect rect{};
  std::array<float, 2> offset{};  // where the picture thumbnail is shifted to
  AreaKind kind = AreaKind::Text;
  bool operator==(const Area&) const = default;
};

struct Line {
  std::string text;
  std::uint64_t page = 0;
  Rect bbox{};
  bool verified = false;
  bool uncertain = false;  // a word of the line was read with under 70
  bool table = false;
  bool bold = false, italic = false, underline = false, superscript = false;
  bool operator==(const Line&) const = default;
};

enum class State : std::uint8_t { Idle = 0, Reading = 1, Read = 2, Applied = 3 };

// What the last reading covered.
struct ReadScope {
  std::uint64_t page = 0;
  std::optional<Rect> region;  // none: the whole page
};

// A pointer drag of an area: its index and the part grabbed (0 the body,
// 1 to 8 the handles clockwise from the top-left).
struct Drag {
  std::size_t area = 0;
  std::uint8_t part = 0;
};

struct OcrEditor {
  std::optional<DocId> document;
  bool open = false;
  std::uint64_t page = 0;
  std::string language = "ru";
  bool ignore_text_layer = true;
  std::vector<Area> areas;                              // of every page, in creation order
  std::vector<std::vector<Area>> area_undo, area_redo;  // whole lists, newest last
  std::optional<std::vector<Area>> drag_snapshot;
  std::optional<Drag> drag;
  std::optional<std::array<float, 2>> draw_start;  // screen point
  std::optional<std::size_t> selected_area;
  std::optional<std::size_t> selected_line;
  std::optional<std::size_t> highlighted_line;
  bool highlight_kept = false;
  bool check_open = false;
  std::optional<ocr_verify::Preview> preview;
  std::string status;
  std::vector<OcrPage> pages;
  std::vector<Line> lines;
  std::vector<bool> edited;  // one per line: the user changed its text
  ReadScope read_scope;
  std::shared_ptr<Progress> progress;
  std::optional<OcrGuard> guard;
  State state = State::Idle;
  std::optional<std::string> project_path;
  // A restored project waits for its own document to open: its path.
  std::optional<std::string> bind_path;

  // ---- Opening and binding ----

  // Starts afresh on `page` of `id`: the reading, its lines and the areas
  // go; the area history stays unless the editor was on another document.
  void open_document(DocId id, std::uint64_t page);
  // Puts the editor on `id` keeping what it holds (a restored project);
  // moving to another document forgets the area history, the selection
  // and any drag, which belong to the old one.
  void bind(DocId id);

  // ---- Reading ----

  // Prepares the reading of the current page, or of `region` on it (page
  // user space): the job to run on the worker, with the editor now
  // Reading; none when nothing is to be read (no document, a reading
  // already running, a refused document: `status` says why).
  std::optional<quarn_engine::ocr::OcrJob> begin_read(const quarn_engine::session::Session& session,
                                                      const quarn_engine::ocr::OcrSettings& base,
                                                      std::optional<Rect> region);
  // The worker could not be started: back to where the editor was, saying why.
  void read_failed(std::string message);
  // Takes a finished reading or shows its progress; true while it goes on.
  bool poll();
  std::vector<OcrPage> merge_or_filter(std::vector<OcrPage> fresh) const;
  std::vector<quarn_ocr::PlacedWord> filter_words(std::uint64_t page,
                                                  std::vector<quarn_ocr::PlacedWord> words) const;
  void load(std::vector<OcrPage> pages);
  void build_lines();
  std::vector<std::size_t> lines_on(std::uint64_t page) const;
  std::vector<std::size_t> uncertain_lines() const;

  // ---- Areas ----

  // Pushes the list as it is now onto the undo stack; redo empties.
  void snapshot_areas();
  bool undo_areas();
  bool redo_areas();
  // Removes the area, as one undoable step when `undoable` (the pane's
  // menu) and for good otherwise (the area header's button).
  bool delete_area(std::size_t index, bool undoable = true);

  // ---- Applying ----

  // The recognised pages with every edited line's words made from its
  // text (the editor's own records are left alone).
  std::vector<OcrPage> pages_to_write() const;
  // Whether a reading left lines to write: a first reading whose page
  // failed is Read too, yet holds nothing to apply.
  bool can_apply() const;
  // Writes the lines into the document as one step "Recognize text"; the
  // number of words written, none when nothing was to be done.
  std::optional<std::size_t> apply(quarn_engine::session::Session& session);

  // ---- The project file ----

  std::expected<void, std::string> save_project(const quarn_engine::session::Session& session,
                                                const std::filesystem::path& path);
  // The project's document path, the editor now holding the project.
  std::expected<std::string, std::string> restore_project(const std::filesystem::path& path);

 private:
  State before_read_ = State::Idle;
  // Lines the user changed, to put back over the same lines of the next
  // reading.
  std::vector<Line> carried_;
  void carry_edited_lines();
};

// The centre of a word's box.
std::array<double, 2> centre(const quarn_ocr::PlacedWord& word);
bool contains(const Rect& rect, std::array<double, 2> point);

// The words an edited line is written as: its pieces spread over the box
// by their share of its characters.
std::vector<quarn_ocr::PlacedWord> words_of_line(std::string_view text, const Rect& bbox);

// The first web address of a line of text, as a link opens it; none when
// the line holds none.
std::optional<std::string> link_address(std::string_view text);

// (folder, default project name) for a document's path.
std::pair<std::optional<std::filesystem::path>, std::string> document_dir_name(
    const std::optional<std::string>& document_path);

// ---- The project file's records ----

struct ProjectArea {
  std::uint64_t page = 0;
  Rect rect{};
  bool picture = false;
  bool table = false;
  std::array<float, 2> offset{};
};

struct ProjectLine {
  std::uint64_t page = 0;
  Rect bbox{};
  std::string text;
  bool edited = false;
  bool verified = false;
  bool table = false, bold = false, italic = false, underline = false, superscript = false;
};

struct ProjectFile {
  std::uint32_t version = 1;
  std::string document;
  std::string language;
  std::uint64_t page = 0;
  bool ignore_text_layer = true;
  std::vector<ProjectArea> areas;
  std::vector<ProjectLine> lines;
};

// The file's text: pretty-printed JSON, two spaces a level, no final newline.
std::string write_project(const ProjectFile& file);
// Reads a project; a failure names what is wrong and where ("missing field
// `page` at line 4 column 3").
std::expected<ProjectFile, std::string> read_project(std::string_view text);

// Projects larger than this are refused unread.
inline constexpr std::uint64_t kProjectMaxBytes = 16u << 20;

}  // namespace quarn_desktop::workflows::ocr_editor
