#pragma once
// The page properties dialog as a part of its own: its state while it is
// open on the pages it was opened for, the body drawn through the dialog
// registry, and the tab order edit OK left, applied after the dialog layer
// unless the document changed while the dialog was open.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/page_props.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::dialogs::page_props {

class PagePropsDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::PageProps};

  // Whether the page properties dialog is the one shown now.
  using Shown = std::function<bool()>;

  PagePropsDialog(services::Services& app, Shown shown) : app_(app), shown_(std::move(shown)) {}
  void register_dialogs(Registry& registry);

  // Opens the dialog on the pages given, else on the front view's target
  // pages; false (with the reason shown) when it cannot.
  bool open(std::vector<std::size_t> pages);
  // After the dialog layer: applies what OK left, unless the document
  // changed while the dialog was open.
  void finish();

  std::optional<PagePropsState> state;  // while the dialog is open

 private:
  void draw(weft_ui::tk::Ui& ui, Pending& pending);

  services::Services& app_;
  Shown shown_;
  std::optional<PendingTabOrder> ok_;
};

}  // namespace quarn_desktop::dialogs::page_props
