#include "quarn_desktop/canvas/image_requests.hpp"

#include "../needs/csnap.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::canvas::image_requests {

namespace {

namespace edit = quarn_engine::edit;
namespace tool = state::tool;
using IKind = ImageAction::Kind;
using PKind = PageMenuAction::Kind;

// The toast of a request whose tool this build does not have.
void not_available(RequestHost& host, std::string_view command) {
  host.notify_fmt("`{command}` is not available yet", {{"command", std::string(command)}});
}

// Whether the page has an image at that index; a page whose images can't
// be listed has none to act on.
bool image_exists(const quarn_engine::document::Document& doc, std::size_t page, std::size_t index) {
  auto images = doc.page_images(page);
  return images && index < images->size();
}

void save_image(RequestHost& host, const quarn_engine::document::Document& doc, std::size_t page,
                std::size_t index) {
  if (!image_exists(doc, page, index)) return;
  auto file = doc.page_image_file(page, index);
  if (!file) {
    host.notify_fmt("Couldn't save the image: {e}", {{"e", file.error()}});
    return;
  }
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(file->bytes));
  host.write_file(image_file_name(page, index, file->extension), std::move(bytes), i18n::t("Save image"));
}

}  // namespace

std::string image_file_name(std::size_t page, std::size_t index, std::string_view extension) {
  return i18n::t("Image page ") + std::to_string(page + 1) + i18n::t(" #") + std::to_string(index + 1) + "." +
         std::string(extension);
}

void copy_page_image(RequestHost& host, std::size_t page, std::size_t index) {
  const quarn_engine::document::Document* doc = host.document();
  if (!doc) return;
  auto rgba = doc->page_image_rgba(page, index);
  if (!rgba) {
    host.notify_fmt("Couldn't copy the image: {e}", {{"e", rgba.error()}});
    return;
  }
  if (!host.system_clipboard()) {
    // Only the system clipboard holds copied images in this build.
    not_available(host, "image.copy");
    return;
  }
  snapshot::SnapshotImage image{rgba->width, rgba->height, std::move(rgba->pixels)};
  if (auto copied = host.copy_image(image); !copied) {
    host.notify_fmt("Couldn't copy the image: {e}", {{"e", copied.error()}});
    return;
  }
  host.notify_fmt("The image has been copied ({w} × {h} pixels)",
                  {{"w", std::to_string(image.width)}, {"h", std::to_string(image.height)}});
}

void run_image_action(RequestHost& host, const ImageAction& action) {
  const quarn_engine::document::Document* doc = host.document();
  if (!doc) return;
  switch (action.kind) {
    case IKind::Save:
      save_image(host, *doc, action.page, action.index);
      return;
    case IKind::Copy:
      copy_page_image(host, action.page, action.index);
      return;
    case IKind::DrawOn:
      host.set_quick_tool(tool::Comment{"ink"});
      return;
    // Their tools (image replacement, image files on the clipboard, image
    // cutting, redaction marks, link properties, text recognition, image
    // paste and the comment composer) are not in this build.
    case IKind::Replace:
      not_available(host, "image.replace");
      return;
    case IKind::CopyAsFile:
      not_available(host, "image.copy_as_file");
      return;
    case IKind::Cut:
      not_available(host, "image.cut");
      return;
    case IKind::MarkForRedaction:
      not_available(host, "redact.mark");
      return;
    case IKind::Link:
      not_available(host, "link.add");
      return;
    case IKind::RecognizeText:
      not_available(host, "ocr.recognize");
      return;
    case IKind::Paste:
      not_available(host, "image.paste");
      return;
    case IKind::CommentOn:
      not_available(host, "comment.note");
      return;
  }
}

void run_page_menu_action(RequestHost& host, const PageMenuAction& action) {
  switch (action.kind) {
    case PKind::RotateCounterClockwise:
      host.set_view_rotation((host.view_rotation() + 270) % 360);
      return;
    case PKind::RotateClockwise:
      host.set_view_rotation((host.view_rotation() + 90) % 360);
      return;
    case PKind::Print:
      host.open_print();
      return;
    case PKind::SelectTool:
      host.set_quick_tool(tool::Select{});
      return;
    case PKind::HandTool:
      host.set_quick_tool(tool::Hand{});
      return;
    case PKind::MarqueeZoomTool:
      host.set_quick_tool(tool::MarqueeZoom{});
      return;
    case PKind::SnapshotTool:
      host.set_quick_tool(tool::Snapshot{});
      return;
    case PKind::EditDocument:
      host.set_quick_tool(tool::EditText{});
      return;
    case PKind::AddTextTool:
      host.set_quick_tool(tool::AddText{});
      return;
    case PKind::Copy: {
      // No image selection exists without the edit-text tool's images.
      if (host.has_selected_text()) {
        host.execute("edit.copy");
        return;
      }
      const quarn_engine::document::Document* doc = host.document();
      auto point = host.context_point();
      if (!doc || !point) return;
      auto at = doc->page_image_at(point->first, point->second[0], point->second[1]);
      if (at && *at) copy_page_image(host, point->first, **at);
      return;
    }
    case PKind::PasteImageHere:
      not_available(host, "image.paste");
      return;
    case PKind::PasteCommentsHere:
      not_available(host, "comments.paste");
      return;
    case PKind::AddStickyNote:
      not_available(host, "comment.note");
      return;
    case PKind::AddBookmark:
      not_available(host, "bookmark.add");
      return;
    case PKind::AddImage:
      not_available(host, "image.add");
      return;
    case PKind::Find:
      not_available(host, "find");
      return;
    case PKind::DeletePage:
      if (host.document()) host.set_pending_edit(edit::DeletePages{{action.page}});
      return;
    case PKind::Export:
      host.select_tool("export");
      return;
    case PKind::Properties:
      host.open_dialog(state::Dialog::of(state::DialogKind::Properties, 0));
      return;
    case PKind::FlattenComments:
      if (!host.document()) return;
      host.clear_selected_comment();
      host.set_pending_edit(edit::Flatten{true, false});
      return;
  }
}

// ---- The application's side ----

namespace {

class AppRequestHost final : public RequestHost {
 public:
  AppRequestHost(QuarlApp& app, DocView& view) : app_(app), view_(view) {}

  const quarn_engine::document::Document* document() const override {
    return app_.docs.session.get(view_.doc);
  }
  void notify_fmt(std::string_view english, const notify::Pairs& pairs) override {
    app_.notify_fmt(english, pairs);
  }
  void write_file(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                  std::string title) override {
    needs::write_files(app_, std::move(name), std::move(bytes), std::move(title));
  }
  bool system_clipboard() const override { return needs::system_clipboard_on(app_); }
  std::expected<void, std::string> copy_image(const snapshot::SnapshotImage& image) override {
    return snapshot::copy_to_clipboard(image, quarn_platform::os_clipboard::Tools::system());
  }
  void set_quick_tool(state::QuickTool tool) override { app_.tools.quick_tool = std::move(tool); }
  std::uint32_t view_rotation() const override { return canvas::view_rotation(view_); }
  void set_view_rotation(std::uint32_t degrees) override { canvas::set_view_rotation(view_, degrees); }
  void open_print() override { needs::open_print(app_); }
  bool has_selected_text() const override { return canvas::has_selected_text(view_); }
  std::optional<std::pair<std::size_t, std::array<double, 2>>> context_point() const override {
    return canvas::context_point(view_);
  }
  void execute(std::string_view command) override { app_.run_command(command); }
  void set_pending_edit(edit::Edit e) override { canvas::set_pending_edit(view_, std::move(e)); }
  void select_tool(std::string_view tool) override { app_.select_tool(tool); }
  void open_dialog(state::Dialog dialog) override { app_.dialog_state.dialog = dialog; }
  void clear_selected_comment() override { canvas::clear_selected_comment(view_); }

 private:
  QuarlApp& app_;
  DocView& view_;
};

}  // namespace

void run_image_action(QuarlApp& app, std::size_t tab, const ImageAction& action) {
  if (tab >= app.views.size()) return;
  AppRequestHost host(app, app.views[tab]);
  run_image_action(host, action);
}

void run_page_menu_action(QuarlApp& app, std::size_t tab, const PageMenuAction& action) {
  if (tab >= app.views.size()) return;
  AppRequestHost host(app, app.views[tab]);
  run_page_menu_action(host, action);
}

}  // namespace quarn_desktop::canvas::image_requests
