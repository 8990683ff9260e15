/*
 * Lets canvas code reach the application through the RequestHost interface, without knowing
 * QuarnApp itself. A caller makes a host on the stack around the application, passes it to the
 * canvas functions and lets it go afterwards, as both functions that end an area frame do. Tabs
 * are given as indexes into the application's views and documents as a DocId, which are looked up
 * again on each call, so the host keeps no view or document of its own.
 */
#pragma once
// What the canvas's requests, notice bars and page menu ask of the
// application, answered by the application object.

#include "quarn_desktop/canvas/requests.hpp"

namespace quarn_desktop {

// Declared and not included, since the header needs just a reference; the full type is needed in
// the source file.
class QuarnApp;

class CanvasHost final : public canvas::RequestHost {
 public:
  explicit CanvasHost(QuarnApp& app) : app_(app) {}

  canvas::DocView* view(std::size_t tab) override;
  const quarn_engine::document::Document* document(DocId doc) const override;
  void notify(std::string text) override;
  void notify_error(std::string text) override;
  bool command_enabled(std::string_view id) const override;
  void execute(std::string_view id) override;
  bool has_selected_text(std::size_t tab) const override;
  bool go_to_dest(std::size_t tab, const quarn_render::inspect::model::Destination& dest) override;
  state::QuickTool quick_tool() const override;
  bool set_quick_tool(const state::QuickTool& tool) override;
  bool open_field_props(const std::string& name, std::size_t widget) override;
  bool open_field_formula(const std::string& name) override;
  bool open_duplicate_field(const std::string& name) override;
  bool open_field_table(canvas::FieldTableDraft draft) override;
  std::shared_ptr<const tools::field_table_ui::Laid> field_table_preview(DocId doc, std::size_t page) const override;
  bool select_tool(std::string_view tool) override;
  bool open_dialog(state::Dialog dialog) override;
  void page_boxes_on_current_page() override;
  bool rotate_view(std::size_t tab, bool clockwise) override;
  bool request_document_url(std::string_view url) override;
  // Read the inner value as well: testing the optional alone is also true for an open document in
  // which no layer changed.
  std::optional<bool> set_layer_state(DocId doc,
                                      const quarn_render::inspect::model::LinkTarget::Layers& layers) override;
  bool link_confirmation_waiting() const override;
  bool hold_remote_link(open::PendingRemoteLink link) override;
  bool open_resolved_remote_link(const std::filesystem::path& path,
                                 const RemoteDestination& destination) override;
  void invalidate_content(std::size_t tab) override;
  bool run_image_action(std::size_t tab, const canvas::ImageAction& action) override;
  // The bytes are shared because they are needed after the call has returned, when the user has
  // picked a path.
  bool write_file(std::string proposed_name, std::shared_ptr<const quarn_cos::Contents> bytes,
                  std::string title) override;
  bool system_clipboard() const override;
  std::expected<void, std::string> copy_image(const canvas::snapshot::SnapshotImage& image) override;
  // Both answers are fixed at true because copy_image_file and copy_image are implemented here.
  bool copies_image_files() const override { return true; }
  bool copies_images() const override { return true; }
  bool copy_image_file(std::size_t page, std::size_t image) override;
  bool mark_for_redaction(std::size_t tab, const canvas::TextMarkRequest& mark) override;
  bool mark_image_for_redaction(std::size_t tab, const canvas::TextMarkRequest& mark) override;
  bool open_link_dialog(std::size_t page, std::array<double, 4> rect) override;
  bool open_link_properties(std::size_t page, std::size_t annotation) override;
  bool press_button(std::size_t tab, const canvas::ButtonPressRequest& press) override;
  bool paste_comments(std::size_t tab, canvas::PagePoint at) override;
  bool has_copied_comments() const override;
  bool attachment_action(DocId doc, std::size_t attachment, bool open) override;
  bool attach_file_comment(std::size_t page, double x, double y) override;
  bool make_comment_default(std::size_t page, std::size_t index) override;
  bool open_comment_props(std::size_t page, std::size_t index) override;
  bool colour_selected_comments(std::array<double, 3> rgb) override;
  bool show_comments_panel() override;
  bool request_reload(DocId doc) override;
  void set_highlight_default(bool on) override;

 private:
  // Must outlive the host. A const method may still change the application through it, since const
  // does not reach through a reference member.
  QuarnApp& app_;
};

}  // namespace quarn_desktop
