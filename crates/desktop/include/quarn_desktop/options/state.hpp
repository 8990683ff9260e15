#pragma once
// The parts of the application that view-setting options change, held in
// narrow records until the application object, the canvas and the panels
// own them. Each record keeps only what options read or write; requests the
// canvas acts on in its next frame are flags it clears when done.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/prefs/theme.hpp"
#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/state/values.hpp"
#include "quarn_desktop/state/comment_tool.hpp"

namespace quarn_desktop::options {

// One document view, as options see it.
struct ViewState {
  std::uint64_t document = 0;  // the engine document shown
  std::size_t page_count = 1;
  std::size_t page = 0;  // counted from 0
  float zoom = 1;
  prefs::Display display{false, true};
  bool cover = false;
  bool page_gaps = true;
  std::uint16_t rotation = 0;  // 0 … 359
  bool highlight_fields = true;
  bool notice_hidden = false;
  bool organize = false;
  float organize_zoom = 1;
  float thumbnail_zoom = 1;
  bool select_all = false;  // the document-wide text selection
  std::vector<std::size_t> selected_pages;
  struct Find {
    bool open = false;
    std::string text;
  };
  std::optional<Find> find;
  struct CommentRef {
    std::uint64_t page = 0;  // counted from 0
    std::uint64_t index = 0;
    bool operator==(const CommentRef&) const = default;
  };
  std::optional<CommentRef> selected_comment;
  std::vector<CommentRef> more_selected_comments;
  bool comment_selection_changed = false;
  std::vector<std::size_t> back_history;  // at most kHistory pages, oldest first
  std::vector<std::size_t> forward_history;
  std::array<float, 2> scroll{0, 0};
  std::array<float, 2> scroll_motion{0, 0};

  // Requests for the canvas's next frame.
  bool show_page_top = false;        // scroll to the top of `page`
  bool relayout = false;             // lay the pages out again, anchored on `page`
  bool rerun_find = false;           // search again with the find text
  bool restart_thumbnails = false;   // the Pages panel lays its thumbnails out again
  bool content_invalidated = false;  // draw the pages again

  static constexpr std::size_t kHistory = 200;

  // The page (from 0), limited to the last; a change of page goes into the
  // back history and clears the forward one.
  void go_to_page(std::size_t index);
  void set_display(prefs::Display d);
  // Scrolls to the top of the current page with no motion left, laid out again.
  void reanchor();
  void open_organize();
  void select_pages(const std::vector<std::size_t>& pages);
};

// What options change of the application.
struct AppState {
  prefs::Preferences prefs = prefs::Preferences::defaults(prefs::Unit::Millimetres);
  const prefs::ThemeContext* gui = nullptr;  // none before the first frame
  std::vector<ViewState> views;
  std::optional<std::size_t> active_tab;  // a document tab's index; none for the home screen
  state::Mode mode = state::Mode::AllTools;
  std::optional<state::Mode> mode_override;  // taken by documents opened with focus later
  state::LeftPanel left_panel = state::left::AllTools{};
  bool left_open = true;
  bool all_tools_screen = false;
  bool tools_full = true;  // the tools list shows all its entries
  std::optional<std::size_t> all_tools_return;  // where the all-tools screen returns to
  state::QuickTool quick = state::tool::Select{};
  // The remembered member of each comment-tool group, and the remembered
  // Fill & Sign tool.
  std::optional<state::comments::CommentTool> notes_tool, markup_tool, drawing_tool;
  std::optional<std::string> fill_tool;
  std::optional<state::Dialog> dialog;
  // The page-marks dialog's Background tab replaces the white backdrop that
  // pages paint themselves; cleared whenever another dialog opens.
  bool replace_backdrop = false;
  bool palette_open = false;
  std::string palette_query;
  // The side-panel layout's sides, until the side panels own their layout.
  state::Side tools_side = state::Side::Left;
  state::Side rail_side = state::Side::Right;

  // The view of the active document tab, when there is one.
  ViewState* current_view();
};

}  // namespace quarn_desktop::options
