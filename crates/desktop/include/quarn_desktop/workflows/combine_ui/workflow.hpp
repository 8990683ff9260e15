#pragma once
// The Combine tab's state and every change of its staged list: staging
// files, open documents and folders, selecting, moving, sorting and
// removing entries, the staging history, and combining into a new
// document. Everything runs on the UI thread; what it needs of the
// application comes through CombineHost, so it runs without one in tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/workflows/combine_ui/files.hpp"
#include "quarn_desktop/workflows/combine_ui/parts.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_desktop::workflows::combine_ui {

using files::CombineFile;
using files::Incoming;
using files::SortKey;

// What the Combine tab needs of the application.
class CombineHost {
 public:
  virtual ~CombineHost() = default;
  virtual quarn_engine::session::Session& session() = 0;
  virtual void notify_tr(std::string_view english) = 0;
  virtual void notify_fmt(std::string_view english, const std::vector<std::pair<std::string, std::string>>& pairs) = 0;
  // Opens the bytes as a new unsaved document tab; false, with its notice
  // shown, when they do not open.
  virtual bool open_created(const std::string& name, files::SharedBytes bytes, std::string_view message) = 0;
  // Reads the paths as picked files and stages them (one call for all).
  virtual void use_paths(std::vector<std::filesystem::path> paths) = 0;
  // The document tabs, left to right.
  virtual std::vector<files::DocId> document_tabs() const = 0;
  // What each document tab is called, in the same order; none for a tab
  // without a label. By default the documents' names.
  virtual std::vector<std::optional<std::string>> document_tab_labels() {
    std::vector<std::optional<std::string>> out;
    for (files::DocId id : document_tabs()) {
      if (const auto* doc = session().get(id)) out.emplace_back(doc->name());
      else out.emplace_back();
    }
    return out;
  }
  // Shows the Combine tab in front, no document tab selected.
  virtual void show_combine_tab() = 0;
  // Takes the Combine tab out of the strip once its list was combined.
  virtual void hide_combine_tab() = 0;
  // Asks for a folder; `chosen` gets it unless the dialog is cancelled.
  virtual void pick_folder(std::string title, std::function<void(std::filesystem::path)> chosen) = 0;
  // The file dialog for files to stage.
  virtual void pick_files() = 0;
  // A command of the shared table ("edit.undo", "edit.redo"), asked for
  // while the screen draws and run once it has.
  virtual void run_command(std::string_view id) = 0;
  // The engine's verdict on a staged PDF tried with a password; the engine
  // opens every source without one, so only tests give other verdicts.
  virtual files::Verdict source_verdict(const files::SharedBytes& bytes, const std::optional<std::string>& /*password*/) {
    return files::source_verdict(bytes);
  }
};

// What a row, a toolbar button or a key hands to the screen for one
// frame; the screen applies at most one per frame, after drawing.
namespace action {
// The modifier keys are carried as held; only shift and command (the
// platform's primary modifier) change what a click selects.
struct Select {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_command = false;
  bool command = false;
  std::size_t position = 0;
};
struct SelectAll {};
struct Step {
  std::size_t count = 1;
  bool forward = true;
  bool extend = false;
};
struct MoveUp {};
struct MoveDown {};
struct RemoveSelected {};
struct Remove {
  std::uint64_t entry_id = 0;
};
struct DragRows {
  std::size_t from = 0;
  std::size_t to = 0;
  std::uint64_t revision = 0;  // of the list the drag began on
};
struct Sort {
  SortKey key = SortKey::Name;
};
// Opens the unlock prompt at `anchor` for the row at `position`, or for the
// locked entries of the selection.
struct Unlock {
  std::pair<float, float> anchor{0, 0};
  std::optional<std::size_t> position;
};
// A page card of an expanded file clicked: marks it, toggles it with
// command, or with shift marks every page card from the page anchor to it.
struct SelectPage {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_command = false;
  bool command = false;
  std::uint64_t entry_id = 0;
  std::size_t slot = 0;  // in the pages the file takes
};
// Takes one page, (entry, slot), out of the pages a file takes; with none
// given, every marked page.
struct RemovePages {
  std::optional<std::pair<std::uint64_t, std::size_t>> page;
};
// Shows a file as one card per page (or one card again).
struct Expand {
  std::uint64_t entry_id = 0;
  bool expand = true;
};
// Opens the page preview at the first of the pages the file takes.
struct Preview {
  std::uint64_t entry_id = 0;
};
// Opens the page preview at that position of the pages the file takes.
struct PreviewPage {
  std::uint64_t entry_id = 0;
  std::size_t slot = 0;
};
// Space: the preview at the card that has the keyboard, or else at the
// cursor's entry, the first selected one or the first marked page.
struct PreviewFocused {};
// Every file that can be shown as page cards expanded, or every file
// collapsed back into one card.
struct ExpandAll {
  bool expand = true;
};
// A grid card dropped before the file at `target` (the count for the end).
struct DropCards {
  std::uint64_t entry_id = 0;
  std::uint64_t revision = 0;  // of the list the drag began on
  std::size_t target = 0;
};
// Page cards dropped before the page at output position `gap` of the
// combined document: the marked pages when the dragged one is marked.
struct MovePages {
  std::uint64_t revision = 0;  // of the list the drag began on
  std::size_t gap = 0;
  std::uint64_t entry_id = 0;
  std::size_t slot = 0;
};
}  // namespace action
using RowAction =
    std::variant<action::Select, action::SelectAll, action::Step, action::MoveUp, action::MoveDown,
                 action::RemoveSelected, action::Remove, action::Preview, action::PreviewFocused,
                 action::PreviewPage, action::Expand, action::ExpandAll, action::SelectPage, action::MovePages,
                 action::RemovePages, action::DragRows, action::DropCards, action::Sort, action::Unlock>;

// The grid card kept at its height on screen while the page size changes
// in quick steps.
struct ZoomAnchor {
  std::uint64_t entry_id = 0;
  std::size_t page_position = 0;  // in the file's page cards; 0 for a file card
  float offset = 0;               // from the top of the visible grid to the card's top
  double time = 0;                // input time it was last set, seconds
};

// The screen state of the tab; reset when the tab closes, except for the
// staging revision, which goes on rising so that nothing begun on an
// earlier list applies to a later one.
struct CombineTab {
  // The tab is in the strip; and, while no document tab is selected, it is
  // the one shown rather than the home screen. The strip reads and sets
  // these; the screen is visible only while both hold and no document tab
  // is selected.
  bool open = false;
  bool front = false;
  std::set<std::uint64_t> selection;
  std::optional<std::uint64_t> anchor;
  std::optional<std::uint64_t> cursor;
  std::vector<files::Snapshot> undo;
  std::vector<files::Snapshot> redo;
  std::optional<files::Snapshot> pending;  // before a page-range edit
  bool skip_prompt = false;
  std::optional<files::UnlockPrompt> unlock;
  std::optional<std::pair<SortKey, bool>> sort;
  std::uint64_t next_id = 0;
  std::uint64_t revision = 0;
  std::optional<std::pair<std::uint64_t, std::vector<bool>>> duplicates;  // at a revision
  // ---- Grid view ----
  // The view shown and the page size are the application's preferences,
  // so they outlast the tab; the tab holds only what a frame asks of them.
  std::optional<float> zoom_request;      // a page size asked for this frame
  std::optional<ZoomAnchor> zoom_anchor;  // the card kept in place across zoom steps
  std::optional<std::uint64_t> zoom_slider_id;  // the page-size slider's widget id
  std::set<std::uint64_t> expanded;  // files shown as one card per page
  std::set<std::pair<std::uint64_t, std::size_t>> marked;  // page cards chosen: (entry, slot)
  // The page card a shift-click range of marks starts from.
  std::optional<std::pair<std::uint64_t, std::size_t>> page_anchor;
  std::unordered_map<std::uint64_t, combine_grid::PageList> page_lists;
  std::size_t grid_columns = 0;  // in the last grid frame; none before the first
  std::vector<std::size_t> grid_card_files;  // the file of each card, in grid order
  std::optional<std::uint64_t> scroll_to;    // a file to bring into view
  // The grid card that has the keyboard, as the last grid frame saw it:
  // its entry and page position (0 for a file card), and its widget id
  // (0 for none).
  std::optional<std::pair<std::uint64_t, std::size_t>> focused_card;
  std::uint64_t focused_card_id = 0;
  std::optional<files::Preview> preview;
  // ---- File table ----
  // Part of the table widget's identity: raising it makes the widget start
  // over from the widths it is given in that frame, since the toolkit
  // keeps the widths it remembers under that identity.
  std::uint64_t table_generation = 0;
  // The content width the automatic column widths were last worked out
  // for; 0 until the first frame, and again after "Reset columns".
  float table_width = 0;
};

// The form-field renames per entry and what they were computed for.
struct ConflictPreview {
  std::vector<std::uint64_t> ids;
  std::vector<bool> passwords;
  std::vector<quarn_engine::session::FieldRenames> renames;
};

// Whether the entry can be shown as one card per page: readable, unlocked,
// and taking 2 to 2000 pages.
bool can_expand(CombineFile& file);

// Where an arrow-key step of `count` places (a row of the grid for Up and
// Down, 1 otherwise) takes the keyboard cursor, at staged position
// `cursor` of `files` entries: the staged position reached. A step that
// would leave the list stays put, except that Down from a row above a
// ragged last row lands on its last card. When some file shows page
// cards (`card_files`, the file of every card in grid order, is longer
// than the list) a row step counts cards, from the last card of the
// cursor's file going forward and its first going back. Without a cursor
// forward goes to the first entry and back to the last; with no entries
// there is nowhere to go.
std::optional<std::size_t> step_target(std::size_t files, std::optional<std::size_t> cursor, std::size_t count,
                                       bool forward, std::span<const std::size_t> card_files);

inline constexpr std::size_t kHistorySteps = 100;
inline constexpr std::size_t kFolderFileCap = 1000;
inline constexpr std::size_t kFolderDepth = 15;  // deepest level whose subfolders are entered

// The folder scan: the combinable files of `folder` (and, with
// `subfolders`, of its subfolders not named ".*", 16 levels at most,
// never through a link), in natural order of their paths; at most
// kFolderFileCap, `cut_short` set when more were there.
struct FolderScan {
  std::vector<std::filesystem::path> paths;
  bool cut_short = false;
};
FolderScan scan_folder(const std::filesystem::path& folder, bool subfolders);

class Workflow {
 public:
  CombineTab tab;
  std::vector<CombineFile> files;
  ConflictPreview conflicts;

  // ---- Adding files ----
  // Converts, reads and appends the files as one undo step (re-sorted when
  // the list is sorted), then brings the tab to the front.
  void stage(CombineHost& host, std::vector<Incoming> incoming);
  // The open documents at those tab positions, each once.
  void add_open_documents(CombineHost& host, const std::vector<std::size_t>& tabs);
  void add_folder_dialog(CombineHost& host, bool subfolders);
  void add_folder(CombineHost& host, const std::filesystem::path& folder, bool subfolders);

  // Tries the password on the locked sources of those entries, one undo
  // step for all that open; false when none did.
  bool unlock(CombineHost& host, const std::vector<std::uint64_t>& entries, const std::string& password);

  // ---- The list ----
  std::vector<parts::Part> combine_parts() const;
  // Why Combine can't run now; none when the list is ready.
  std::optional<std::string> readiness();
  // The "Added more than once" flag of each entry.
  const std::vector<bool>& duplicate_flags();
  // The form-field renames of each entry (cached by the ids and passwords).
  const std::vector<quarn_engine::session::FieldRenames>& field_renames(CombineHost& host);
  // One action of the frame; true when it changed anything. Delete with
  // no file selected but page cards marked removes the marked pages.
  bool apply(const RowAction& action);
  // The page cards of the expanded entries, in the order the grid shows
  // them: (entry id, position in the pages it takes).
  std::vector<std::pair<std::uint64_t, std::size_t>> page_order() const;
  void move_to_gap(std::set<std::uint64_t> ids, std::size_t gap);
  // Rebuilds the list from parts: each part becomes a copy of the entry it
  // names (or of the first of its source) taking the part's pages; pieces
  // of an expanded entry stay expanded.
  void put_parts(const std::vector<parts::Part>& parts);
  void sort_by(SortKey key, bool ascending);

  // ---- Staging history ----
  files::Snapshot snapshot() const;
  void push_undo(files::Snapshot snapshot);
  void record();
  // One undo (or redo) step; false when there was none.
  bool history_step(bool undo);

  // ---- Combining ----
  // Combines the readable entries into "Combined.pdf"; the list is kept
  // unless the result opened. Returns whether it opened.
  bool combine(CombineHost& host);
  // Empties the tab and its list; the revision goes on.
  void close();

 private:
  std::optional<std::size_t> position_of(std::uint64_t id) const;
  // Takes those (entry id, page position) pages out of the list as one
  // undo step; entries left with no page go. Nothing when none is staged.
  void remove_pages(const std::set<std::pair<std::uint64_t, std::size_t>>& gone);
  // Alt+Up / Alt+Down with only page cards marked: the marked pages move
  // one place in the page list, as one undo step; the marks follow them.
  void nudge_pages(bool up);
};

}  // namespace quarn_desktop::workflows::combine_ui
