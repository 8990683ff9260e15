// The organise-mode panel of the Tools pane: header, the page-range field
// with its presets, the page options, and, once all is drawn, the one
// outcome of the frame carried out through the document view and the
// command table.

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/organize_panel.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::panels::organize_panel {

using Kind = canvas::PageCommand::Kind;

namespace {

// What the body reads of the document for a frame.
struct Facts {
  const quarn_render::inspect::DocInfo& info;
  std::size_t page_count = 0;
  bool editable = false;
};

// A row that asks for a command when clicked; whether the command can run
// is the command table's to say when it runs.
void command_row(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view english,
                 std::string_view command, Outcome& out) {
  if (row(ui, tokens, icon, i18n::t(english), false, false).clicked) out.action = action::RunCommand{std::string(command)};
}

}  // namespace

page_selection_ui::PageSelectionInput& field_of(tk::Context& ctx, const canvas::DocView& view) {
  return ctx.memory().get_or_insert<page_selection_ui::PageSelectionInput>(
      tk::Id::from("organize-page-range-state").with(view.doc.value));
}

namespace {

void body(tk::Ui& ui, canvas::DocView& view, const Facts& facts, const theme::Tokens& tokens, Outcome& out) {
  tk::Context& ctx = ui.ctx();
  // 1–2: the selected pages; a typed or chosen selection applies at once.
  ui.add_space(2.0f);
  widgets::section_title(ui, i18n::t("Pages selected"));
  field_of(ctx, view).show(ui, view, facts.page_count,
                           [&](tk::Ui& menu) { return quick_selections(menu, facts.info); });

  // 3: the pages the options act on, from the selection as it is now.
  const std::vector<std::size_t> targets = view.target_pages();
  const std::size_t anchor = targets.back();

  // 4–5: the options that change the pages need the editable document.
  widgets::section_title(ui, i18n::t("Page options"));
  tk::Ui block = ui.child(ui.available_rect());
  block.set_enabled(facts.editable);
  block.vertical([&](tk::Ui& b) {
    page_tools(b, targets, facts.page_count, out);
    b.add_space(2.0f);
    const tk::Response insert = row(b, tokens, "file-plus-2", i18n::t("Insert"), false, true);
    tk::Popup menu;
    menu.id = insert.id.with("menu");
    menu.anchor = insert.rect;
    menu.placement = tk::Placement::below_start();
    menu.fallbacks = {tk::Placement::above_start()};
    menu.close = tk::PopupClose::CloseOnClickOutside;
    if (insert.clicked) ctx.toggle_popup(menu.id);
    menu.show(ctx, [&](tk::Ui& entries) {
      Outcome chosen;
      insert_menu(entries, facts.info, anchor, chosen);
      if (chosen.action) {
        out.action = std::move(chosen.action);
        ctx.close_popup(menu.id);
      }
    });
    if (row(b, tokens, "replace", i18n::t("Replace"), false, false).clicked)
      out.action = action::Request{Kind::ReplacePages};
    if (row(b, tokens, "scissors", i18n::t("Split"), false, false).clicked)
      out.action = action::Request{Kind::OpenSplitDialog};
  });
  ui.advance_past(block.min_rect());

  // 6–9: not bound to the editable form; each command says for itself
  // whether it can run when it is run.
  command_row(ui, tokens, "hash", "Bates numbering", "edit.bates", out);
  divider(ui, tokens.divider);
  command_row(ui, tokens, "square-dashed-mouse-pointer", "Set page boxes", "page.boxes", out);
  command_row(ui, tokens, "crop", "Crop pages", "page.crop", out);
  row(ui, tokens, "presentation", i18n::t("Page transitions"), true, false);
  row(ui, tokens, "file-text", i18n::t("Page templates"), true, false);
  command_row(ui, tokens, "printer", "Print pages", "print.dialog", out);
  divider(ui, tokens.divider);
  command_row(ui, tokens, "tag", "Page labels", "page.number", out);
  command_row(ui, tokens, "info", "Page properties", "page.properties", out);
}

// The group a mode's Tools pane shows once the page grid closes; none for
// the All tools list.
std::optional<state::ActiveTool> mode_group(state::Mode mode) {
  switch (mode) {
    case state::Mode::Edit: return std::string("edit");
    case state::Mode::Convert: return std::string("export");
    case state::Mode::Sign: return std::string("fill_sign");
    default: return std::nullopt;
  }
}

// The edit and the page command wait in the view for the frame's edit
// step; a command and the change of mode are asked for.
void carry_out(tools::Pane& pane, canvas::DocView& view, Outcome out) {
  if (out.action) {
    if (auto* e = std::get_if<action::ApplyEdit>(&*out.action)) {
      view.requests.queue_edit(std::move(e->edit));
    } else if (auto* r = std::get_if<action::Request>(&*out.action)) {
      view.page_command = canvas::PageCommand::of(r->kind);
    } else if (auto* c = std::get_if<action::RunCommand>(&*out.action)) {
      pane.commands.push_back(c->id);
    }
  }
  if (out.close) {
    view.organize = false;
    pane.tools.active_tool = mode_group(pane.tools.mode);
  }
  // The All tools list in its own mode, which closes the page grid and
  // finishes any text being edited: a change of mode, asked for like the
  // mode bar's, so the rest of the frame still draws the mode it began in.
  if (out.back) pane.tool_asks.emplace_back(panels::tool_ask::Mode{state::Mode::AllTools});
}

}  // namespace

void panel(tk::Ui& ui, tools::Pane& pane) {
  if (!pane.view || !pane.doc) return;
  canvas::DocView& view = *pane.view;
  const auto* doc = pane.doc;
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  const Facts facts{doc->info(), doc->info().pages.size(), doc->has_object_layer()};
  view.page_count = facts.page_count;

  Outcome out;
  header(ui, tokens, out.back, out.close);
  ui.add_space(4.0f);
  const tk::Rect line = ui.allocate_space({std::max(ui.available_size().x, 0.0f), 1.0f});
  ui.painter().rect_filled(line, 0.0f, tokens.divider);
  ui.add_space(6.0f);

  // The scroll area's content height is the one measured in the last frame.
  const tk::Rect area = ui.available_rect();
  const tk::Id id = ui.make_id("organize-panel");
  const tk::Id height_id = id.with("content-height");
  const float height = ui.ctx().memory().read<float>(height_id).value_or(area.height());
  tk::ScrollAreaOptions options;
  options.content_size = {area.width(), height};
  tk::scroll_area(ui, id, area, options, [&](tk::ScrollBody& scroll) {
    tk::Ui& content = scroll.ui();
    tk::Ui inner = content.child_with_id(content.max_rect(), id.with("body"));
    body(inner, view, facts, tokens, out);
    const float measured = inner.min_rect().max.y - content.max_rect().min.y;
    ui.ctx().memory().insert(height_id, measured);
    if (measured != height) ui.ctx().request_repaint();
  });
  ui.advance_past(area);

  carry_out(pane, view, std::move(out));
}

}  // namespace quarn_desktop::panels::organize_panel
