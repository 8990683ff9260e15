// The page commands that drawing code leaves in a view, carried out by the
// application after the view's queued edit.

#include "hosts.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/page_clipboard/page_clipboard.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "tools/camera_ui/camera_bar.hpp"
#include "quarn_desktop/workflows/ocr_editor.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop {

namespace {

// The command of the table that stands for a page command whose own flow
// is a command's; its action answers for itself, "is not available yet"
// included.
std::string_view table_command(canvas::PageCommand::Kind kind) {
  using Kind = canvas::PageCommand::Kind;
  switch (kind) {
    case Kind::InsertFromFile:
    case Kind::InsertFileAt: return "page.insert";
    case Kind::ReplacePages: return "page.replace";
    case Kind::SavePages: return "file.save";
    case Kind::ExtractPages: return "page.extract";
    case Kind::OpenSplitDialog:
    case Kind::SplitDocument: return "page.split";
    default: return {};
  }
}

}  // namespace

bool QuarnApp::run_page_command(canvas::DocView& view) {
  using Kind = canvas::PageCommand::Kind;
  // Taken out first: a command is never retried.
  auto taken = std::exchange(view.page_command, std::nullopt);
  if (!taken) return true;
  const canvas::PageCommand command = std::move(*taken);
  switch (command.kind) {
    case Kind::CopyPages: parts_->page_clipboard().copy_pages(command.flag); return true;
    case Kind::PastePages: parts_->page_clipboard().paste_pages(); return true;
    case Kind::SavePages:
      // The ordinary save, only while a tab is active.
      if (!docs.active || *docs.active >= docs.tabs.size()) return true;
      return execute("file.save");
    case Kind::CloseCameraReview:
    case Kind::RunCommand:
      // Ending the review (or going on to another page tool) leaves the
      // camera tool; what was applied stays on the page.
      view.camera_review.reset();
      view.camera_corners.reset();
      if (std::holds_alternative<state::tool::EnhanceCamera>(tools.quick_tool)) tools.quick_tool = state::tool::Select{};
      if (command.kind == Kind::RunCommand) return execute(command.command);
      return true;
    case Kind::InsertFileAt: parts_->file_work().insert_from_file_at(command.page); return true;
    case Kind::SplitDocument:
      // "Split document…" offers the split by bookmarks; "Split…" keeps
      // the method chosen last.
      parts().page_dialogs().split_settings.mode = files::SplitMode::Bookmarks;
      return execute("page.split");
    case Kind::SplitAtSelection:
      // A thumbnail's "Split document…" splits before the pages it acts on.
      parts().page_dialogs().split_settings.mode = files::SplitMode::BeforeSelected;
      return execute("page.split");
    case Kind::SendToOcrEditor: {
      // The editor opens on the first page sent, else on the current page.
      const std::set<std::size_t> sent = view.selected_pages;
      const bool ran = execute("ocr.editor");
      if (ran && parts().ocr_editor().editor.open && !sent.empty()) parts().ocr_editor().editor.page = *sent.begin();
      return ran;
    }
    case Kind::EnhanceCameraPage: return parts_->camera_bar().enhance(view) != commands::Outcome::Failed;
    case Kind::LevelCameraPage: parts_->camera_bar().apply_look(view); return true;
    case Kind::RotateCameraPage:
      if (!view.camera_review) {
        quarn_platform::log::debug("desktop", "camera page rotation without a camera review");
        return true;
      }
    {
      // The review's own page, whatever is selected elsewhere; the review
      // counts the turn for the next change of look.
      const int degrees = command.flag ? 90 : -90;
      const bool applied =
          apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::RotatePages{{view.camera_review->page}, degrees}));
      if (applied && view.camera_review) {
        view.camera_review->rotation += degrees;
        view.camera_review->edits += 1;
      }
      return applied;
    }
    default: break;
  }
  const std::string_view id = table_command(command.kind);
  if (id.empty()) return true;
  return execute(id);
}

namespace app {

// Choosing the organise tool group opens the grid; any other group or mode
// closes it.
void CommandHost::set_organize(bool open) {
  if (!app.docs.active || *app.docs.active >= app.view_state.views.size()) return;
  canvas::DocView& view = app.view_state.views[*app.docs.active];
  if (!open)
    view.organize = false;
  else if (!view.organize)
    view.open_organize();
}

}  // namespace app

}  // namespace quarn_desktop
