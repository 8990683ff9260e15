// The main menu's tables, its hooks for the menu library and the queue of
// input events its clipboard entries hand to the next frame.

#include <memory>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/menus/menus.hpp"
#include "weft_ui/tk/plugin.hpp"

namespace quarn_desktop::menus {

namespace tk = weft_ui::tk;
using quarn_engine::commands::Shortcut;

namespace {

// Sets the flag after the key and passes shift through to the next one. The Delete row is written
// out in full because it takes no modifier.
constexpr Shortcut ctrl(std::string_view key, bool shift = false) { return Shortcut{key, true, shift, false}; }

// clang-format off
constexpr std::array<Extra, 13> kExtras = {{
    {"edit.cut", "Cut", ctrl("X")},
    {"edit.paste", "Paste", ctrl("V")},
    {"edit.delete", "Delete", Shortcut{"Delete", false, false, false}},
    {"edit.select_all", "Select all", ctrl("A")},
    {"file.no_recent", "No recent files", std::nullopt},
    {"view.zoom.actual_size", "Actual size", ctrl("1")},
    {"view.zoom.page_level", "Zoom to page level", ctrl("0")},
    {"view.zoom.fit_width", "Fit to width", ctrl("2")},
    {"view.zoom.fit_height", "Fit to height", std::nullopt},
    {"view.zoom.in", "Zoom in", ctrl("+")},
    {"view.zoom.out", "Zoom out", ctrl("\u2212")},
    {"view.rotate.cw", "Rotate view clockwise", ctrl("+", true)},
    {"view.rotate.ccw", "Rotate view counterclockwise", ctrl("\u2212", true)},
}};
// clang-format on

// Menu titles whose English form the access letters are chosen by.
constexpr std::array<std::string_view, 19> kTitles = {
    "File",  "Edit",        "View",    "Pages",           "Sign",         "Window",      "Help",
    "Open Recent", "Create", "Export", "Protect",         "Zoom",         "Rotate view", "Page navigation",
    "Page display", "Side panels", "Display theme", "Tools", "Fill & Sign"};

// The Fill & Sign entries show short labels of their own.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFillLabels = {{
    {"sign.fill.text", "Add text"},
    {"sign.fill.check", "Checkmark"},
    {"sign.fill.cross", "Cross"},
    {"sign.fill.dot", "Dot"},
    {"sign.fill.line", "Line"},
    {"sign.fill.date", "Date"},
    {"sign.fill.signature", "Signature"},
    {"sign.fill.initials", "Initials"},
}};

// queue_input stores under this key and QueuedInput takes from it, so both must go on using the
// same one or queued events would never be delivered.
const tk::Id kQueueKey = tk::Id::from("quarn-menu-queued-input");

// Moves the queued events into the next pass's raw input.
class QueuedInput final : public tk::Plugin {
 public:
  std::string_view name() const override { return "quarn-menu-queued-input"; }
  void on_input(tk::Context& ctx, tk::RawInput& raw) override {
    // Taking the list out of memory, not just reading it, is what makes each event arrive once;
    // left in place, a paste would repeat on every pass.
    auto queued = ctx.memory().take<std::vector<tk::Event>>(kQueueKey);
    if (!queued) return;
    // Queued events go after those already in the raw input and keep their own order.
    for (auto& event : *queued) raw.events.push_back(std::move(event));
  }
};

}  // namespace

// The first column is what panel() compares with a menu item's argument, exactly and with case, so
// renaming an entry there cuts off the items that carry it.
const std::array<PanelRow, 11> PANELS = {{
    {"comments", state::RightPanel::Comments, "Comments"},
    {"bookmarks", state::RightPanel::Bookmarks, "Bookmarks"},
    {"pages", state::RightPanel::Pages, "Pages"},
    {"fields", state::RightPanel::Fields, "Fields"},
    {"layers", state::RightPanel::Layers, "Layers"},
    {"attachments", state::RightPanel::Attachments, "Attachments"},
    {"signatures", state::RightPanel::Signatures, "Signatures"},
    {"accessibility", state::RightPanel::Accessibility, "Accessibility Checker"},
    {"tags", state::RightPanel::Tags, "Tags"},
    {"search", state::RightPanel::Search, "Search"},
    {"compare", state::RightPanel::Compare, "Compare"},
}};

// The pointer leads into a constant table and stays valid for the whole run. An id without a row
// gives null, which callers must test.
const Extra* extra(std::string_view id) {
  for (const Extra& row : kExtras)
    if (row.id == id) return &row;
  return nullptr;
}

std::optional<state::RightPanel> panel(const weft_menu::model::Item& item) {
  const nlohmann::json& tag = item.command.args;
  if (!tag.is_object()) return std::nullopt;
  auto it = tag.find("panel");
  // The string test has to come before get_ref, which throws when the value has another type.
  if (it == tag.end() || !it->is_string()) return std::nullopt;
  const std::string& name = it->get_ref<const std::string&>();
  for (const PanelRow& row : PANELS)
    if (row.name == name) return row.view;
  return std::nullopt;
}

// Works back from a shown entry to its English text. A title without a command is known only by
// its translated form, so each known title is translated and compared; one missing from kTitles
// gives none. If two titles translate alike, the earlier one wins.
std::optional<std::string> english(const weft_menu::bar::Labeled& labeled) {
  if (!labeled.command) {
    for (std::string_view title : kTitles)
      if (labeled.title == i18n::t(title)) return std::string(title);
    return std::nullopt;
  }
  const std::string& id = labeled.command->id;
  // Command ids are looked up in the engine's table first, so its label wins over a row with the
  // same id in the two tables here.
  if (const auto* spec = quarn_engine::commands::command(id)) return std::string(spec->label);
  if (const Extra* row = extra(id)) return std::string(row->label);
  for (const auto& [fill, label] : kFillLabels)
    if (fill == id) return std::string(label);
  return std::nullopt;
}

std::string translate(std::string_view text) {
  // Only a text that is nothing but the centred ellipsis is swapped for the ordinary one; it skips
  // the translation lookup.
  if (text == "\u22EF") return "\u2026";
  return i18n::t(text);
}

// JSON integers may be held as signed or unsigned, so both forms are read. An index of 3 gives 3
// either way, while -1, 2.5 and the string "3" give none.
std::optional<std::size_t> tag_index(const nlohmann::json& tag) {
  if (!tag.is_object()) return std::nullopt;
  auto it = tag.find("index");
  if (it == tag.end()) return std::nullopt;
  if (it->is_number_unsigned()) return static_cast<std::size_t>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::size_t>(it->get<std::int64_t>());
  return std::nullopt;
}

void queue_input(tk::Context& ctx, std::vector<tk::Event> events) {
  ctx.add_plugin(std::make_shared<QueuedInput>());
  // Fetching the existing list keeps events from an earlier call in the same frame, so two calls
  // before the next pass are both delivered, in call order.
  auto& queued = ctx.memory().get_or_insert<std::vector<tk::Event>>(kQueueKey);
  for (auto& event : events) queued.push_back(std::move(event));
}

}  // namespace quarn_desktop::menus
