#pragma once
// The comment tools' work on the application: the comment clipboard (copy,
// paste, placing a paste), flattening, attaching a file as a comment,
// taking a comment's look as its tool's default, colouring the selected
// comments, and the comment properties dialog with its one undo step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/clipboard/clipboard.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_geom/point.hpp"

namespace quarn_annot::info {
struct Props;
}
namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::dialogs::comment_props {
struct PropsDraft;
}
namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::tools::comments {

class Comments {
 public:
  static constexpr std::array kDialogs{::quarn_desktop::state::DialogKind::CommentProps};

  explicit Comments(services::Services& services) : services_(services) {}
  Comments(const Comments&) = delete;
  Comments& operator=(const Comments&) = delete;

  void register_dialogs(dialogs::Registry& registry);

  // What "comment.copy", "comment.paste" and "comment.flatten" do.
  enum class Command : std::uint8_t { Copy, Paste, Flatten };
  commands::Executed command(Command command);
  // The selected comments of the front view onto the comment clipboard.
  bool copy();
  // The clipboard's comments centred on `at`; without a point they follow
  // the pointer until a click on a page places them. `xfdf` is comments
  // pasted from the system clipboard; without it the copied ones go.
  bool paste(std::optional<canvas::PagePoint> at, std::optional<std::string> xfdf = std::nullopt);
  // Asks for a file, then adds it as a file-attachment comment at `at`.
  void attach_file(std::size_t page, quarn_geom::Point at);
  bool add_attachment(std::size_t page, quarn_geom::Point at, std::string name,
                      std::vector<std::uint8_t> bytes);
  // Ctrl+C with selected comments and no selected text, and Ctrl+V of
  // copied comments: the command the frame's keys ask for, if any.
  std::optional<std::string_view> clipboard_keys(weft_ui::tk::Context& ctx);
  // Whether this frame's paste gave comments of the system clipboard.
  bool has_pasted_comments() const { return pasted_xfdf_.has_value(); }
  // The look of the front document's comment (page, index in /Annots) as
  // the default of new comments of its tool, or of Fill & Sign text.
  void make_default(std::size_t page, std::size_t index);
  void make_props_default(std::size_t page, std::size_t index, const quarn_annot::info::Props& props);
  // Colours every selected comment that is unlocked and can be restyled.
  void colour_selected(std::array<double, 3> rgb);
  // The comment properties dialog: opened on a comment of the front
  // document, with the other selected comments when it is one of them.
  void open_props(std::size_t page, std::size_t index);

  // The comments copied last, as XFDF with their count. Only copying sets
  // it: comments pasted from the system clipboard leave it as it was.
  std::optional<::quarn_desktop::clipboard::CommentClipboard> clipboard;
  // The clipboard tools Ctrl+V asks whether the clipboard holds a picture.
  quarn_platform::os_clipboard::Tools image_clipboard = quarn_platform::os_clipboard::Tools::system();
  // The open comment properties dialog's draft.
  std::shared_ptr<dialogs::comment_props::PropsDraft> props_draft;

 private:
  // Comments the system clipboard gave this frame, for the paste the
  // frame's keys asked for.
  std::optional<std::string> pasted_xfdf_;
  void draw_props(weft_ui::tk::Ui& ui, dialogs::Pending& pending);
  // OK's edits as one undo step.
  void finish_props();

  services::Services& services_;
  bool props_confirmed_ = false;  // OK was pressed in the frame being drawn
};

}  // namespace quarn_desktop::tools::comments
