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
#include "quarn_desktop/tools/comments/comment_tool.hpp"

namespace quarn_desktop::state {

using Mode = prefs::Mode;

namespace left {
struct AllTools {
  bool operator==(const AllTools&) const = default;
};
struct Tool {
  std::string id;  // a tool-group id ("organize", "ocr_tables", …)
  bool operator==(const Tool&) const = default;
};
struct CalculationOrder {
  bool operator==(const CalculationOrder&) const = default;
};
}  // namespace left
using LeftPanel = std::variant<left::AllTools, left::Tool, left::CalculationOrder>;

// The tools a pointer on the page drives. The comment, measuring, Fill &
// Sign, form-field and stamp tools are named by their identifiers ("highlight",
// "area", "check", "checkbox", "TQSignHere") until their own modules give
// them types.
namespace tool {
#define QUARN_UNIT_TOOL(Name) \
  struct Name {               \
    bool operator==(const Name&) const = default; \
  }
QUARN_UNIT_TOOL(Select);
QUARN_UNIT_TOOL(Hand);
QUARN_UNIT_TOOL(Crop);
QUARN_UNIT_TOOL(EnhanceCamera);
QUARN_UNIT_TOOL(Redact);
QUARN_UNIT_TOOL(AddText);
QUARN_UNIT_TOOL(EditText);
QUARN_UNIT_TOOL(Link);
QUARN_UNIT_TOOL(MarqueeZoom);
QUARN_UNIT_TOOL(Snapshot);
QUARN_UNIT_TOOL(ColumnSelect);
#undef QUARN_UNIT_TOOL
struct Comment {
  tools::comments::CommentTool tool;
  bool operator==(const Comment&) const = default;
};
struct Measure {
  std::string name;  // "distance", "perimeter", "area", "calibrate"
  bool operator==(const Measure&) const = default;
};
struct Fill {
  std::string name;  // "text", "check", …, "initials"
  bool operator==(const Fill&) const = default;
};
struct Field {
  std::string name;  // "text", "checkbox", …, "signature"
  bool operator==(const Field&) const = default;
};
struct Stamp {
  std::string kind;  // the stamp kind's full name, "TQSignHere", "Approved"
  bool operator==(const Stamp&) const = default;
};
struct CustomStamp {
  std::size_t index;  // into the preference custom_stamps
  bool operator==(const CustomStamp&) const = default;
};
struct SignArea {
  bool certify = false;
  bool operator==(const SignArea&) const = default;
};
}  // namespace tool

using QuickTool = std::variant<tool::Select, tool::Hand, tool::Comment, tool::Measure, tool::Crop, tool::EnhanceCamera,
                               tool::Fill, tool::Field, tool::Redact, tool::AddText, tool::EditText, tool::Stamp,
                               tool::CustomStamp, tool::Link, tool::SignArea, tool::MarqueeZoom, tool::Snapshot,
                               tool::ColumnSelect>;

// The payloads of the properties, page-marks and export dialogs, kept in
// the open dialog's payload byte.
enum class PropsTab : std::uint8_t { Description, InitialView, Security, Fonts, Custom, Advanced, SpaceAudit };
enum class MarkKind : std::uint8_t { HeaderFooter, Watermark, Background };
enum class ExportKind : std::uint8_t { Image, Text, AllImages };

enum class Side { Left, Right };

}  // namespace quarn_desktop::state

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
  std::optional<tools::comments::CommentTool> notes_tool, markup_tool, drawing_tool;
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
