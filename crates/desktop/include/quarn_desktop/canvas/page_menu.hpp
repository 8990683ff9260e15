#pragma once
// The page context menu: what a right click on the pages offers. Entries
// whose action is not possible now are dimmed with the reason, never
// hidden (but for the few that show only when they apply); entries whose
// tool this build lacks are dimmed with the "not available" reason. The
// menu only records: each entry leaves one request, carried out after the
// frame.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/canvas/requests.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::page_menu {

// One line of the menu as it is drawn.
struct Entry {
  enum class Shape : std::uint8_t { Icon, Item, Separator };
  Shape shape = Shape::Item;
  std::string_view icon;         // icon row only
  std::string text;              // the entry text, or the icon's hover text
  std::optional<std::string> shortcut;
  bool enabled = true;
  bool strong = false;
  std::string reason;            // why it is dimmed; empty when enabled
  std::optional<PageMenuAction> action;
  std::optional<CanvasAction> canvas_action;
};

// The flags of the default menu from the frame's inputs.
struct FlagInputs {
  bool editable = false;
  bool readable = false;  // the document holds its object-layer document
  bool comments_allowed = false;
  bool comments_copied = false;
  bool export_allowed = true;
  bool paste_available = false;
  bool has_image_selection = false;
  bool has_selected_text = false;
  bool has_annotations = false;
};
PageMenuFlags flags_for(const FlagInputs& in);

// The default menu, top to bottom: the icon row, then the entries with
// their separators. `target` is where the positioned kinds act.
std::vector<Entry> default_entries(const PageMenuFlags& flags, PagePoint target, const RequestHost& host);

// The two image-copy entries and their separator, for a picture under the
// right click.
std::vector<Entry> image_copy_entries(std::size_t page, std::size_t image, const RequestHost& host);

// Where the positioned kinds act: the right click's point, else the top of
// the current page.
PagePoint menu_target(const ViewRequests& requests, std::size_t current_page);

// Whether a secondary click (or long touch) at `pointer` lands on the page
// rectangle: all four bounds inclusive, a coordinate that is not a number
// never inside. `taken` is set when one page took the frame's click.
std::optional<weft_ui::tk::Vec2> right_click_on(std::optional<weft_ui::tk::Vec2> pointer, bool clicked,
                                                bool& taken, weft_ui::tk::Rect page);

// What the menu body reads besides the view.
struct MenuInputs {
  weft_ui::tk::Id popup;  // the open popup, closed when an entry records
  const quarn_engine::document::Document* document = nullptr;
  const RequestHost* host = nullptr;
  FlagInputs flags;
  std::size_t current_page = 0;
};

// The frame's output slots of the menu.
struct MenuOutput {
  std::optional<PageMenuAction> page_menu;
  std::optional<CanvasAction> canvas_action;
};

// The body of the open popup, run once per frame while it is open.
void page_context_menu(weft_ui::tk::Ui& ui, ViewRequests& view, const MenuInputs& in, MenuOutput& out);

// The default menu drawn from its flags.
void default_page_context_menu(weft_ui::tk::Ui& ui, const PageMenuFlags& flags, PagePoint target,
                               const RequestHost& host, weft_ui::tk::Id popup, MenuOutput& out);

// Draws entries; a click on an enabled one stores its request and closes
// the popup.
void draw_entries(weft_ui::tk::Ui& ui, const std::vector<Entry>& entries, weft_ui::tk::Id popup, MenuOutput& out);

inline constexpr float kIconSize = 24.0f;
inline constexpr float kIconSpacing = 4.0f;

}  // namespace quarn_desktop::canvas::page_menu
