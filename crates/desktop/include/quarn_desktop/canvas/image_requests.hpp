#pragma once
// The image context menu's request and the page context menu's request of
// a frame, carried out after drawing. A request whose tool is not in this
// build is refused with a toast that says so, never dropped in silence.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_desktop/dialogs/kind.hpp"
#include "quarn_desktop/notify/notify.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop {
class QuarlApp;
}

namespace quarn_desktop::canvas {

struct ImageAction;
struct PageMenuAction;

namespace image_requests {

// What the requests need of the tab, its view and the application.
class RequestHost {
 public:
  virtual ~RequestHost() = default;
  // The tab's document; none when it is gone.
  virtual const quarn_engine::document::Document* document() const = 0;
  virtual void notify_fmt(std::string_view english, const notify::Pairs& pairs) = 0;
  // Asks where to write the file and writes it.
  virtual void write_file(std::string proposed_name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                          std::string title) = 0;
  virtual bool system_clipboard() const = 0;
  virtual std::expected<void, std::string> copy_image(const snapshot::SnapshotImage& image) = 0;
  virtual void set_quick_tool(state::QuickTool tool) = 0;
  virtual std::uint32_t view_rotation() const = 0;
  // Also scrolls to the top of the current page and resets wheel smoothing.
  virtual void set_view_rotation(std::uint32_t degrees) = 0;
  virtual void open_print() = 0;
  virtual bool has_selected_text() const = 0;
  // The page and page-space point of the last right click.
  virtual std::optional<std::pair<std::size_t, std::array<double, 2>>> context_point() const = 0;
  virtual void execute(std::string_view command) = 0;
  virtual void set_pending_edit(quarn_engine::edit::Edit edit) = 0;
  virtual void select_tool(std::string_view tool) = 0;
  virtual void open_dialog(state::Dialog dialog) = 0;
  virtual void clear_selected_comment() = 0;
};

// "Image page 3 #2.png": one-based page and image numbers.
std::string image_file_name(std::size_t page, std::size_t index, std::string_view extension);

// Copies one page image to the system clipboard (when the switch is on),
// with a toast either way.
void copy_page_image(RequestHost& host, std::size_t page, std::size_t index);

void run_image_action(RequestHost& host, const ImageAction& action);
void run_page_menu_action(RequestHost& host, const PageMenuAction& action);

void run_image_action(QuarlApp& app, std::size_t tab, const ImageAction& action);
void run_page_menu_action(QuarlApp& app, std::size_t tab, const PageMenuAction& action);

}  // namespace image_requests
}  // namespace quarn_desktop::canvas
