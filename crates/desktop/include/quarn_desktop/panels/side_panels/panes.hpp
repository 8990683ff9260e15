#pragma once
// The side panes as a part of the window: their widths and edges, the
// rail's edge included, and how the preferences keep them with the user's
// last closings and the shown view. Restoring reads them back through the
// record's reader, the older docking layout included. The part carries out
// what the Inspector's views asked for once the frame has drawn, and answers
// the control channel's questions and commands about the panes.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "quarn_desktop/panels/side_panels.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/state/tools.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::panels::side_panels {

class Panes {
 public:
  // What the Inspector's requests reach of the application beyond its
  // services: the parts that act on a field, the accessibility results,
  // the comparison and the bookmarks.
  struct Neighbours {
    std::function<void(const FieldPropsRequest&)> field_props;
    std::function<void(workflows::a11y_ui::A11yAction)> accessibility;
    std::function<void(const workflows::compare_ui::CompareAction&)> compare;
    // The rename working copy goes back into the bookmark state first;
    // then the bookmark action, when one was asked for, is carried out.
    std::function<void(std::optional<editing::bookmarks::Renaming>, const editing::bookmarks::BookmarkAction*)>
        bookmarks;
    // A comment card's menu: the comment's look becomes its tool's default,
    // and its properties dialog opens (page, comment index).
    std::function<void(std::size_t, std::size_t)> comment_default;
    std::function<void(std::size_t, std::size_t)> comment_props;
  };

  // `tools` holds which panes are open and the view the right one shows.
  Panes(services::Services& services, state::ToolState& tools, Neighbours neighbours)
      : services_(services), tools_(tools), neighbours_(std::move(neighbours)) {}
  Panes(const Panes&) = delete;
  Panes& operator=(const Panes&) = delete;

  // The panes' record, the user's last closings and the shown view into
  // the preferences about to be written.
  void write(prefs::Preferences& record) const;
  // Hands the record's reader the panes' own reading; what it read lands
  // in `slot` for `restored`.
  static void read(prefs::Services& services, std::optional<Restored>& slot);
  // Takes what was read, and the closings and the shown view from the
  // preferences just restored.
  void restored(const std::optional<Restored>& restored, const prefs::Preferences& prefs);

  // Carries out what the Inspector's views asked for this frame on the
  // view of `doc`, in the fixed order; nothing is done when no view shows
  // it. The rename working copy goes back into the bookmark state first of
  // the bookmark requests.
  void carry_out(InspectorRequests& out, quarn_engine::doc_state::DocId doc,
                 std::optional<editing::bookmarks::Renaming> renaming);

  // The panes' state as the control channel reports it.
  nlohmann::json state() const;
  // "ui.panel" (Panel) and "ui.dock.reset" (Reset): {"side_panels": state}
  // after the change, or why nothing was changed.
  std::expected<nlohmann::json, std::string> command(Form form, const nlohmann::json& params);

  SidePanels layout;

 private:
  services::Services& services_;
  state::ToolState& tools_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::panels::side_panels
