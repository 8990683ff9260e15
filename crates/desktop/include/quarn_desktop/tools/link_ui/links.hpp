#pragma once
// Links as a feature of the window: the link dialog's working copy, the
// edit it makes on "OK", and the two document-wide link commands. Every
// change is one edit of the front document through the services' edit road.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/tools/link_ui.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::tools::link_ui {

class Links {
 public:
  static constexpr std::array kDialogs{state::DialogKind::LinkProps};

  explicit Links(services::Services& services) : services_(services) {}
  Links(const Links&) = delete;
  Links& operator=(const Links&) = delete;

  void register_dialogs(dialogs::Registry& registry);

  // Fills the working copy (a new link over `rect`, or the listed link at
  // `index` of the page when `change`) and opens the link dialog.
  void open_props(std::size_t page, std::optional<std::array<double, 4>> rect, bool change,
                  std::size_t index);
  // Links over every unlinked web address in the front document's text.
  void from_urls();
  void remove_all();
  // What "edit.link" (the link tool), "edit.links_from_urls" and
  // "edit.remove_links" do.
  enum class Command : std::uint8_t { Tool, FromUrls, RemoveAll };
  commands::Executed command(Command command);

  // The open dialog's working copy; dropped when the dialog closes.
  std::optional<LinkDraft> draft;

 private:
  void draw(weft_ui::tk::Ui& ui, dialogs::Pending& pending);
  void apply();

  services::Services& services_;
};

}  // namespace quarn_desktop::tools::link_ui
