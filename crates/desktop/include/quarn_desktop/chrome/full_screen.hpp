#pragma once
// Full screen: the window covers the screen, only the document area is
// drawn, every open document shows page by page fitted to the window, and
// the page tool is Select so clicks cannot change a document. Each view's
// own presentation is kept aside while full screen lasts and given back
// when it ends; entering twice keeps the first memories, leaving twice does
// nothing the second time. The state is never saved: a start is never full
// screen.
//
// Also: what fills the window's central area each frame.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_desktop/options/state.hpp"

namespace quarn_desktop::chrome::full_screen {

enum class Fit { Width, Page, Height, None };

// How one view shows its pages.
struct Presentation {
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  bool two_pages = false;
  bool continuous = true;
  bool cover = false;
  bool operator==(const Presentation&) const = default;
};

// A document view's presentation and the one kept aside for full screen.
struct ViewPresentation {
  Presentation current;
  std::optional<Presentation> saved;
};

// The application's full-screen fields.
struct State {
  bool on = false;
  std::optional<state::QuickTool> remembered_tool;
  // The document that asked to open in full screen, while the prompt is pending.
  std::optional<std::uint64_t> pending_prompt;
  // This frame's Escape left full screen (the press stays for the page
  // view and the widgets).
  bool left_by_escape = false;
};

// What full screen needs of the application.
class Host {
 public:
  virtual ~Host() = default;
  virtual state::QuickTool& quick_tool() = 0;
  virtual std::size_t view_count() const { return 0; }
  virtual ViewPresentation& view(std::size_t index) = 0;
  // The view's text selection is cleared (entering only).
  virtual void clear_text_selection(std::size_t /*index*/) {}
  // The view is asked to show the top of its current page.
  virtual void show_page_top(std::size_t /*index*/) {}
  virtual bool document_open(std::uint64_t /*document*/) const { return false; }
  // Whether there is a window to command (none before the first frame).
  virtual bool has_window() const { return false; }
  // The viewport command turning the window's full-screen mode on or off.
  virtual void send_window_full_screen(bool /*on*/) {}
};

// The application and view state only; the window is not touched.
void apply_full_screen(State& state, Host& host, bool on);
// apply_full_screen, then the window's full-screen mode follows.
void set_full_screen(State& state, Host& host, bool on);
// The command "view.full_screen": the opposite of now, the window told only
// when there is one.
void toggle_full_screen(State& state, Host& host);
// Escape while full screen is on.
void leave_with_escape(State& state, Host& host);
// The prompt's answer: always clears it; with consent and the document still
// open, enters full screen and tells the window.
void resolve_full_screen_prompt(State& state, Host& host, bool allow);
// A view that finishes opening while full screen is on gets the same
// treatment as the views that were open when it began.
void adopt_new_view(const State& state, Host& host, std::size_t index);
// What a view's remembered settings report: the kept presentation while
// full screen holds it, so full screen never leaks into the last-view records.
const Presentation& presentation_to_remember(const ViewPresentation& view);

// What fills the central area this frame.
enum class CentralArea {
  AllToolsScreen,   // the All Tools panel
  AllToolsClosing,  // Escape turned the all-tools screen off; nothing drawn this frame
  Comparison,       // side-by-side comparison of two open documents
  DocumentArea,     // the active view's document area
  CombineScreen,
  HomeScreen,
};

struct CentralInputs {
  bool all_tools_mode = false;     // the mode is AllTools
  bool all_tools_screen = false;
  bool overlay_showing = false;    // a dialog, close prompt or link prompt shows, or the palette is open
  int escape_presses = 0;          // counted this frame, not consumed
  bool document_tab = false;
  // A comparison is active and shown side by side, the active tab shows its
  // second document and its first is open in another tab.
  bool comparison_ready = false;
  bool combine_open = false;
};

// The choice; AllToolsClosing also means the caller turns the screen off.
CentralArea central_area(const CentralInputs& in);

}  // namespace quarn_desktop::chrome::full_screen
