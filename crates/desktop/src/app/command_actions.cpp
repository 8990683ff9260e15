// The actions of the command ids, one small function per kind of action and
// a table from id to function. An id the table lacks is a command whose
// part of the program is not in this build: it says so instead of acting.

#include "command_actions.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "hosts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"
#include "quarn_desktop/dialogs/page_props_dialog.hpp"
#include "quarn_desktop/tools/fill_sign/signature_dialog.hpp"
#include "quarn_desktop/home/pinned/pinned.hpp"
#include "quarn_desktop/workflows/page_clipboard/page_clipboard.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <utility>

#include "app/active.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/tools/text_copy/text_copy.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_desktop/canvas/selection_view.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/chrome/rail.hpp"
#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_desktop/canvas/zoom.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/dialogs/page_boxes_dialog.hpp"
#include "quarn_desktop/dialogs/properties.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"
#include "quarn_desktop/dialogs/marks_dialog.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/organize_panel.hpp"
#include "quarn_desktop/prefs/theme.hpp"
#include "quarn_desktop/theme/system_theme.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "workflows/data_files/data_files.hpp"
#include "quarn_desktop/workflows/office_export_dialog.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"
#include "tools/camera_ui/camera_bar.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_engine/detect_fields.hpp"
#include "quarn_forms/tab_order.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/workflows/print_ui/printing.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"

namespace quarn_desktop::app {

namespace cmd = quarn_engine::commands;
namespace edit = quarn_engine::edit;
using commands::Executed;
using commands::Outcome;

namespace {

Executed done() {
  return {Outcome::Done, {}};
}
Executed declined() {
  return {Outcome::Declined, {}};
}

// The toast just shown, as the outcome's message.
Executed told(const QuarnApp& app, Outcome outcome = Outcome::Done) {
  return {outcome, app.docs.notices.toast ? app.docs.notices.toast->text : std::string()};
}

Executed not_available(QuarnApp& app, std::string_view id) {
  app.notify(commands::not_available_text(id));
  return told(app, Outcome::NotAvailable);
}

bool tab_active(const QuarnApp& app) {
  return app.docs.active && *app.docs.active < app.docs.tabs.size();
}

// The value being typed into a form field of the view is let go unsaved.
void drop_field_entry(canvas::DocView& view) {
  view.field_editors.focus.reset();
  view.form_toggle_focus.reset();
}

// Whether no id of the table appears twice.
template <class T, std::size_t N>
constexpr bool each_id_once(const std::pair<std::string_view, T> (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (table[i].first == table[j].first) return false;
  return true;
}

// After a layout change the page that was shown stays at the top.
void re_anchor(canvas::DocView& view) {
  view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f};
}

}  // namespace

struct ActionTable {
  // A command's one handler: on its own, or with the pages the command
  // acts on (the selection, else the current page).
  using Plain = Executed (*)(QuarnApp&);
  using OnPages = Executed (*)(QuarnApp&, std::span<const std::size_t>);
  using Fn = std::variant<Plain, OnPages>;

  // A handler that serves several ids, with what sets this one apart fixed
  // in its table entry.
  template <auto F, auto... Args>
  static Executed with(QuarnApp& app) {
    return F(app, Args...);
  }

  using CommentsCommand = tools::comments::Comments::Command;
  using RedactCommand = tools::redact_ui::Redaction::Command;
  using LinkCommand = tools::link_ui::Links::Command;
  using MarkAct = dialogs::marks_ui::MarksDialog::Act;
  enum class Hidden : std::uint8_t { Images, Text, Comments };

  // ---- Files ----

  static Executed open_file(QuarnApp& app) {
    commands::FileRequest request;
    if (const cmd::CommandSpec* spec = cmd::command("file.open"))
      request = commands::file_first_request(*spec);
    // PDFs, and pictures and text files, which open converted to PDF.
    request.command.clear();
    // Asking for files is the user's own act, whatever the dialog answers.
    app.docs.user_engaged = true;
    app::show_picker(app, std::move(request));
    return done();
  }

  static Executed open_recent(QuarnApp& app) {
    if (app.docs.recent.empty()) {
      app.notify_tr("No recent files");
      return told(app, Outcome::Declined);
    }
    const std::string path = app.docs.recent.front().path;
    open::open_recent(app.docs, path);
    return done();
  }

  static Executed clear_recent(QuarnApp& app) {
    if (app.docs.recent.empty()) {
      app.notify_tr("No recent files");
      return told(app, Outcome::Declined);
    }
    app.docs.recent.clear();
    return done();
  }

  // A tab with unsaved work is never closed unasked: the save prompt asks
  // about it first.
  static Executed close(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().save_flow().request_close_tab(*app.docs.active);
    return done();
  }

  static Executed close_all(QuarnApp& app) {
    if (!app.finish_text_boxes_before_closing()) return told(app, Outcome::Failed);
    app.parts().save_flow().close_all();
    return done();
  }

  static Executed save(QuarnApp& app, bool save_as) {
    if (!tab_active(app)) return declined();
    const std::uint64_t before = app.parts().save_flow().saves_done();
    app.parts().save_flow().save_view(*app.docs.active, save_as);
    if (app.parts().save_flow().saves_done() != before) return told(app);
    // A save waiting for the file dialog or the changed-file question goes
    // on there; anything else stopped it and said why.
    const bool asking = app.pickers.open() || !app.pickers.waiting.empty() || app.parts().save_flow().pending_overwrite;
    return told(app, asking ? Outcome::Done : Outcome::Failed);
  }

  static Executed revert(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Revert);
    return done();
  }

  static Executed print(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().printing().open_print();
    return done();
  }

  // ---- Edit ----

  static Executed undo_redo(QuarnApp& app, bool undo) {
    // While the Combine tab is in front its own history steps first.
    if (app.parts().combining().in_front() && app.parts().combining().history_step(undo)) return done();
    if (!tab_active(app)) return declined();
    const bool stepped = undo ? app.undo() : app.redo();
    return told(app, stepped ? Outcome::Done : Outcome::Failed);
  }

  static Executed copy(QuarnApp& app) {
    return app.parts().text_copy().copy_selected() ? done() : told(app, Outcome::Declined);
  }

  // With `in_panel` the same find is worked from the Search side panel
  // instead of the bar.
  static Executed find(QuarnApp& app, bool in_panel) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    canvas::find::open_find(*view);
    if (in_panel) {
      if (view->find) view->find->bar_hidden = true;
      app.choose_right_panel(state::RightPanel::Search);
    }
    return done();
  }

  // The page tools that only become the canvas's tool.
  template <class Tool>
  static Executed quick_tool(QuarnApp& app) {
    app.tools.quick_tool = Tool{};
    return done();
  }

  // Adding and editing text both work from the Edit tool's panel in the
  // Tools pane.
  static Executed add_text(QuarnApp& app) {
    app.tools.quick_tool = state::tool::AddText{};
    app.select_tool("edit");
    return done();
  }

  static Executed edit_text(QuarnApp& app) {
    app.tools.quick_tool = state::tool::EditText{};
    app.select_tool("edit");
    app.notify_tr("Click text or an image to edit it");
    return told(app);
  }

  static Executed snapshot(QuarnApp& app) {
    app.tools.quick_tool = state::tool::Snapshot{};
    app.notify_tr("Drag a rectangle around the area to copy");
    return told(app);
  }

  // Cropping is done on the pages themselves, not on the organise grid.
  static Executed crop(QuarnApp& app) {
    app.tools.quick_tool = state::tool::Crop{};
    if (canvas::DocView* view = active_view(app)) view->organize = false;
    app.notify_tr("Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes");
    return told(app);
  }

  // ---- Prepare Form ----

  // The form's panel and its fields; a document without fields that may be
  // changed gets the fields found on its pages at once. Fields are picked
  // with the selection tool or placed with a field tool: a measuring,
  // marking or drawing tool left over from before would go on drawing its
  // marks over the form, so it ends here (panning is left as it is).
  static Executed prepare_form(QuarnApp& app) {
    const canvas::DocView* view = active_view(app);
    if (!view) return declined();
    const state::QuickTool& tool = app.tools.quick_tool;
    if (!std::holds_alternative<state::tool::Field>(tool) && !std::holds_alternative<state::tool::Hand>(tool))
      app.tools.quick_tool = state::tool::Select{};
    app.select_tool("form");
    app.choose_right_panel(state::RightPanel::Fields);
    const auto* doc = app.docs.session.get(view->doc);
    const cmd::CommandSpec* detect = cmd::command("form.detect");
    const bool no_fields = doc && (!doc->fields() || doc->fields()->empty());
    if (no_fields && detect && cmd::is_enabled(*detect, app.docs.session, view->doc))
      return detect_form_fields(app);
    return done();
  }

  // A field-adding command chooses the Prepare Form tool with its field
  // kind and says how to place the field.
  static Executed add_field(QuarnApp& app, tools::prepare::FieldTool tool) {
    namespace prep = tools::prepare;
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    app.tools.quick_tool = state::tool::Field{std::string(prep::name_of(tool))};
    app.select_tool("form");
    drop_field_entry(*view);
    app.notify_fmt("Click on the page to add a {tool}, or drag to set its size",
                   {{"tool", i18n::in_sentence(i18n::t(prep::label_of(tool)))}});
    return told(app);
  }

  // The properties of the Prepare Form tool's primary field.
  static Executed field_properties(QuarnApp& app) {
    const canvas::DocView* view = active_view(app);
    if (!view || !view->prepare.primary) return declined();
    const tools::prepare::FieldWidget primary = *view->prepare.primary;
    app.parts().field_sheets().open_props(primary.first, primary.second);
    return done();
  }

  static Executed tab_order(QuarnApp& app, quarn_forms::tab_order::TabOrder order) {
    const canvas::DocView* view = active_view(app);
    if (!view) return declined();
    edit::Pages pages(view->page_count);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    return app.apply_edit(edit::Edit(edit::SetTabOrder{std::move(pages), order})) ? done()
                                                                                   : told(app, Outcome::Failed);
  }

  // The comment tools that draw, place or mark: the tool becomes the
  // canvas's tool and the one its group's hotbar button shows, and the
  // comments come into view unless the user closed their panel. A text
  // markup tool marks the text already selected at once.
  static Executed comment_tool(QuarnApp& app, state::comments::CommentTool tool) {
    namespace cm = tools::comments;
    app.tools.quick_tool = state::tool::Comment{tool};
    app.hotbar_tools.chose(app.tools.quick_tool);
    if (!app.tools.right_panel && !app.tools.comments_panel_closed)
      app.choose_right_panel(state::RightPanel::Comments);
    using C = cm::CommentTool;
    const bool markup =
        tool == C::Highlight || tool == C::Underline || tool == C::StrikeOut || tool == C::Squiggly;
    canvas::DocView* view = active_view(app);
    const auto* doc = view ? app.docs.session.get(view->doc) : nullptr;
    if (!markup || !doc) return done();
    auto quads = canvas::selection::selection_quads(*view, doc->info().pages);
    if (!quads) return done();
    const std::uint8_t kind = tool == C::Underline   ? 1
                              : tool == C::StrikeOut ? 2
                              : tool == C::Squiggly  ? 3
                                                     : 0;
    const std::size_t page = quads->first;
    edit::Edit mark = cm::paint::new_comment(
        page, &app.prefs, tool,
        cm::paint::Shape{quarn_annot::types::shapes::Markup{kind, std::move(quads->second)}});
    view->selection.text_selection = {};
    view->selection.popup.reset();
    if (!app.apply_edit(std::move(mark))) return told(app, Outcome::Failed);
    // Only a comment placed on the page hands the pointer back to Select;
    // the tool chosen here stays for the next text.
    app.tools.quick_tool = state::tool::Comment{tool};
    return done();
  }

  // Copying and pasting comments, and flattening them (tools/comments/comments.hpp).
  static Executed comment_clipboard(QuarnApp& app, CommentsCommand command) {
    return app.parts().comments().command(command);
  }

  // The Tools pane's stamp palette, where stamps are armed and made.
  static Executed stamp_palette(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.select_tool("stamp");
    return done();
  }

  // ---- Bookmarks ----

  template <class Act>
  static Executed bookmark(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().bookmark_actions().act(Act{});
    return done();
  }

  // ---- View ----

  static Executed page_layout(QuarnApp& app, canvas::PageLayout layout) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    view->set_display(layout, view->continuous);
    return done();
  }

  static Executed cover_page(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    view->cover = !view->cover;
    re_anchor(*view);
    return done();
  }

  static Executed continuous_scroll(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    view->set_display(view->layout, !view->continuous);
    re_anchor(*view);
    return done();
  }

  static Executed page_gaps(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    set_active_page_gaps(app, !view->page_gaps);
    return done();
  }

  // Fit width while scrolling, or one page at a time fitted whole.
  static Executed fit_pages(QuarnApp& app, canvas::Fit fit, bool continuous) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    view->set_display(canvas::PageLayout::Single, continuous);
    view->fit = fit;
    re_anchor(*view);
    return done();
  }

  static Executed fit_visible(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    auto started = canvas::zoom::fit_visible(*view, app.docs.session.get(view->doc));
    if (!started) {
      app.notify_fmt("Couldn't fit the visible content: {e}", {{"e", started.error()}});
      return told(app, Outcome::Failed);
    }
    return done();
  }

  static Executed view_history(QuarnApp& app, bool forward) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    return view->view_history(forward) ? done() : declined();
  }

  static Executed hide_switch(QuarnApp& app, Hidden what) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    const auto* doc = app.docs.session.get(view->doc);
    if (!doc) return declined();
    const auto& shown = doc->render_config();
    bool changed = false;
    switch (what) {
      case Hidden::Images:
        changed = app.docs.session.set_hide_images(view->doc, !shown.hide_images);
        break;
      case Hidden::Text:
        changed = app.docs.session.set_hide_text(view->doc, !shown.hide_text);
        break;
      case Hidden::Comments:
        changed = app.docs.session.set_hide_comments(view->doc, !shown.hide_comments);
        break;
    }
    if (changed) canvas::cache::invalidate_content(*view);
    return changed ? done() : declined();
  }

  static Executed tabs(QuarnApp& app, bool forward) {
    if (app.docs.tabs.empty()) return declined();
    app.step_tab(forward);
    return done();
  }

  // The page field of the rail takes the keyboard with the current page's
  // label in it.
  static Executed focus_page_input(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view || app.frame_context() == nullptr) return declined();
    const weft_ui::tk::Id field = canvas::DocView::page_input_id(view->doc);
    if (!app.frame_context()->has_focus(field)) {
      std::optional<std::string_view> label;
      if (const auto* doc = app.docs.session.get(view->doc);
          doc && view->current_page < doc->info().pages.size())
        label = doc->info().pages[view->current_page].label;
      view->page_input = view->current_page_label(label);
    }
    app.frame_context()->request_focus(field);
    chrome::select_page_field(*app.frame_context(), view->doc);
    return done();
  }

  static Executed full_screen(QuarnApp& app) {
    app.set_full_screen(!app.full_screen.on);
    return done();
  }

  static Executed read_mode(QuarnApp& app) {
    app.switch_mode(app.tools.mode == state::Mode::Read ? state::Mode::AllTools : state::Mode::Read);
    return done();
  }

  static Executed side_panel(QuarnApp& app) {
    commands::toggle_side_panel(app.tools);
    return done();
  }

  static Executed tools_pane(QuarnApp& app) {
    app.tools.left_panel_open = !app.tools.left_panel_open;
    return done();
  }

  // Widths and edges back to their defaults, the Tools pane open.
  static Executed dock_reset(QuarnApp& app) {
    auto reset = app.parts().side_panes().command(panels::side_panels::Form::Reset, nlohmann::json::object());
    if (!reset) {
      app.notify(reset.error());
      return told(app, Outcome::Failed);
    }
    return done();
  }

  static Executed palette(QuarnApp& app) {
    app.palette.open = !app.palette.open;
    return done();
  }

  // In a frame the palette is applied at once, even when it is the one in
  // force; outside one (before the first frame) the frame applies it.
  static Executed theme(QuarnApp& app, prefs::ThemePreference want) {
    weft_ui::tk::Context* ctx = app.frame_context();
    if (ctx == nullptr) {
      prefs::set_theme_preference(app.prefs, want, nullptr);
      return done();
    }
    const prefs::ThemeContext gui = theme::gui_theme_context(*ctx);
    prefs::set_theme_preference(app.prefs, want, &gui);
    ctx->request_repaint();
    return done();
  }

  // "view.theme" turns to the other of light and dark.
  static Executed theme_toggle(QuarnApp& app) {
    using prefs::ThemePreference;
    return theme(app, app.prefs.dark ? ThemePreference::Light : ThemePreference::Dark);
  }

  // The windows that show settings, help and tools open over what is there.
  static Executed open_window(QuarnApp& app, state::DialogKind kind) {
    app.dialog_state.dialog = state::Dialog::of(kind);
    if (weft_ui::tk::Context* ctx = app.frame_context()) ctx->request_repaint();
    return done();
  }

  static Executed pin_folder(QuarnApp& app) {
    app.parts().pinned().pin_dialog();
    return done();
  }

  static Executed panel(QuarnApp& app, state::RightPanel panel) {
    app.choose_right_panel(panel);
    return done();
  }

  // ---- Pages ----

  static Executed organize(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    if (view->organize)
      view->organize = false;
    else
      view->open_organize();
    return done();
  }

  // The page clipboard: copy and cut act on the target pages.
  static Executed copy_pages(QuarnApp& app) {
    if (!active_view(app)) return declined();
    app.parts().page_clipboard().copy_pages(false);
    return done();
  }

  static Executed cut_pages(QuarnApp& app) {
    if (!active_view(app)) return declined();
    app.parts().page_clipboard().copy_pages(true);
    return done();
  }

  static Executed paste_pages(QuarnApp& app) {
    if (!active_view(app)) return declined();
    app.parts().page_clipboard().paste_pages();
    return done();
  }

  // Page edits act on the target pages: the selection, else the current page.
  static Executed page_change(QuarnApp& app, std::span<const std::size_t> pages, auto make) {
    canvas::DocView* view = active_view(app);
    if (!view || pages.empty()) return declined();
    std::optional<edit::Edit> change = make(*view, std::vector<std::size_t>(pages.begin(), pages.end()));
    if (!change) return declined();
    return app.apply_edit(std::move(*change)) ? done() : told(app, Outcome::Failed);
  }

  static Executed rotate_right(QuarnApp& app, std::span<const std::size_t> pages) {
    return page_change(app, pages, [](canvas::DocView&, std::vector<std::size_t> p) {
      return std::optional(edit::Edit(edit::RotatePages{std::move(p), 90}));
    });
  }

  static Executed rotate_left(QuarnApp& app, std::span<const std::size_t> pages) {
    return page_change(app, pages, [](canvas::DocView&, std::vector<std::size_t> p) {
      return std::optional(edit::Edit(edit::RotatePages{std::move(p), -90}));
    });
  }

  static Executed delete_pages(QuarnApp& app, std::span<const std::size_t> pages) {
    return page_change(app, pages, [](canvas::DocView&, std::vector<std::size_t> p) {
      return std::optional(edit::Edit(edit::DeletePages{std::move(p)}));
    });
  }

  static Executed duplicate_pages(QuarnApp& app, std::span<const std::size_t> pages) {
    return page_change(app, pages, [](canvas::DocView&, std::vector<std::size_t> p) {
      return std::optional(edit::Edit(edit::DuplicatePages{std::nullopt, std::move(p)}));
    });
  }

  static Executed reverse_pages(QuarnApp& app, std::span<const std::size_t> pages) {
    return page_change(app, pages, [](canvas::DocView& view, std::vector<std::size_t> p) {
      // One page alone has no order: the whole document is reversed.
      if (p.size() < 2) {
        p.clear();
        for (std::size_t i = 0; i < view.page_count; ++i) p.push_back(i);
      }
      return std::optional(edit::Edit(edit::ReversePages{std::move(p)}));
    });
  }

  static Executed insert_blank(QuarnApp& app, std::span<const std::size_t> pages) {
    return page_change(app, pages, [&app](canvas::DocView& view, std::vector<std::size_t> p) {
      const auto* doc = app.docs.session.get(view.doc);
      const std::size_t last = p.back();
      if (!doc || last >= doc->info().pages.size()) return std::optional<edit::Edit>();
      const auto [width, height] = panels::organize_panel::blank_page_size(doc->info(), last);
      return std::optional(edit::Edit(edit::InsertBlankPage{last + 1, width, height}));
    });
  }

  // ---- Inspector: attachments and page properties (app/inspect_panels.cpp) ----

  static Executed attach(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.attach_file_dialog();
    return done();
  }

  static Executed add_image(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().images().add_image_dialog();
    return done();
  }

  static Executed page_properties(QuarnApp& app, std::span<const std::size_t> pages) {
    if (!active_view(app)) return declined();
    return app.parts().page_props().open({pages.begin(), pages.end()}) ? done() : told(app, Outcome::Failed);
  }

  // ---- Creating PDFs from files (workflows/file_work/) ----

  static Executed create_from_files(QuarnApp& app, files::FilePurpose::Kind kind) {
    app.parts().file_work().pick_files(files::FilePurpose::of(kind));
    return done();
  }

  // Every opening takes the unit preference and the page's margins again;
  // the pages and the box chosen last are kept.
  static Executed page_boxes(QuarnApp& app) {
    if (!active_view(app)) return declined();
    auto& draft = app.parts().page_boxes().draft;
    draft.loaded_box.reset();
    draft.loaded_page.reset();
    draft.read.reset();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::PageBoxes);
    return done();
  }

  static Executed properties(QuarnApp& app) {
    if (!active_view(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Properties);
    return done();
  }

  static Executed word_count(QuarnApp& app) {
    if (!active_view(app)) return declined();
    return app.parts().word_count().command() ? done() : declined();
  }

  static Executed text_style_bookmarks(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    return app.parts().text_style_bookmarks().open(app.docs.tabs[*app.docs.active].doc) ? done()
                                                                                : told(app, Outcome::Failed);
  }

  // ---- Inserting pages from files (workflows/file_work/) ----

  static Executed insert_pages(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().file_work().insert_from_file_dialog();
    return done();
  }

  // ---- Split, extract, number, rotate and replace pages (dialogs/page_ops.cpp) ----

  static Executed page_dialog(QuarnApp& app, dialogs::PageDialogs::Which which) {
    return app.parts().page_dialogs().command(which) ? done() : declined();
  }

  // ---- Export, optimisation, comparison and new PDFs (workflows/screens/screens.cpp) ----

  static Executed export_dialog(QuarnApp& app, state::ExportKind kind) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Export, static_cast<std::uint8_t>(kind));
    return done();
  }

  static Executed reduce_size(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().screens().reduce_file_size();
    return done();
  }

  static Executed optimize(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Optimize);
    return done();
  }

  static Executed compare(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::CompareFiles);
    return done();
  }

  // ---- Comment and form data (workflows/data_files/), office export,
  // comment summary ----

  // Merging asks for its files whatever is open.
  static Executed merge_data(QuarnApp& app) {
    app.parts().data_files().merge_dialog();
    return done();
  }

  // Comments come from a PDF or a data file, field values from a data file.
  static Executed import_data(QuarnApp& app, bool from_pdf) {
    if (!tab_active(app)) return declined();
    app.parts().data_files().import_dialog(from_pdf);
    return done();
  }

  static Executed export_data(QuarnApp& app, bool comments, bool fields) {
    if (!tab_active(app)) return declined();
    app.parts().data_files().export_dialog(comments, fields);
    return done();
  }

  static Executed office_export(QuarnApp& app, quarn_engine::exports::OfficeFormat format) {
    if (!tab_active(app)) return declined();
    app.parts().office_export().open(format);
    return done();
  }

  static Executed summarize(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::SummarizeComments);
    return done();
  }

  // ---- Scripts (workflows/js_ui/scripts.cpp) ----

  static Executed js_console(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::JsConsole);
    return done();
  }

  static Executed document_js(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    // The draft is kept as it was left, for this document or another one:
    // nothing reaches a document until Save is pressed.
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::DocumentJs);
    return done();
  }

  static Executed new_blank(QuarnApp& app) {
    app.parts().screens().create_blank();
    return done();
  }

  static Executed new_from_clipboard(QuarnApp& app) {
    app.parts().screens().create_from_clipboard();
    return done();
  }

  static Executed new_from_images(QuarnApp& app) {
    app.parts().screens().create_from_images_dialog();
    return done();
  }

  // ---- Text recognition and scan clean-up (workflows/ocr_ui/recognition.cpp) ----

  static Executed ocr_files(QuarnApp& app) {
    app.parts().recognition().pick_ocr_files();
    return done();
  }

  static Executed ocr_tables(QuarnApp& app) {
    app.parts().tables().show();
    return done();
  }

  static Executed enhance_camera(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().camera_bar().mark_corners();
    app.notify_tr("Drag the corners onto the document's edges, then choose Enhance page.");
    return told(app);
  }

  // Recognize Text and Enhance Scan open their dialogs on the front document.
  static Executed ocr_dialog(QuarnApp& app, state::DialogKind kind) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(kind);
    return done();
  }

  // ---- Accessibility (workflows/a11y_ui/accessibility.cpp) ----

  static Executed a11y_check(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    if (app.parts().accessibility().checker.show_on_start)
      app.dialog_state.dialog = state::Dialog::of(state::DialogKind::AccessibilityOptions);
    else
      app.parts().accessibility().run_check();
    return done();
  }

  static Executed a11y_find_untagged(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().accessibility().find_untagged_content();
    return done();
  }

  static Executed a11y_report(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().accessibility().show_report();
    return done();
  }

  static Executed a11y_alt_text(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.parts().accessibility().start_alt_text();
    return done();
  }

  static Executed a11y_reading_options(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(
        state::DialogKind::Properties, static_cast<std::uint8_t>(dialogs::properties::PropsTab::Advanced));
    return done();
  }

  static Executed a11y_autotag(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    return app.parts().accessibility().autotag_text() ? done() : told(app, Outcome::Failed);
  }

  static Executed a11y_autotag_fields(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    return app.parts().accessibility().autotag_form_fields() ? done() : told(app, Outcome::Failed);
  }

  // ---- OCR Verify (workflows/ocr_verify/) ----

  static Executed ocr_verify(QuarnApp& app) {
    app.parts().ocr_verify().verify.open = true;
    return done();
  }

  // ---- The OCR editor (workflows/ocr_editor/editor.cpp) ----

  static Executed ocr_editor(QuarnApp& app) {
    app.parts().ocr_editor().open();
    return done();
  }

  // ---- The Combine tab (workflows/combine_ui/combining.hpp) ----

  static Executed combine(QuarnApp& app) {
    app.parts().combining().open_tab();
    return done();
  }

  // ---- Redaction (tools/redact_ui/redaction.hpp) ----

  static Executed redaction(QuarnApp& app, RedactCommand command) { return app.parts().redaction().command(command); }
  static Executed link(QuarnApp& app, LinkCommand command) { return app.parts().links().command(command); }

  // ---- Measuring (tools/measure_ui/) ----

  // Every "measure." command opens the measurement panel first.
  static Executed measure_export(QuarnApp& app) {
    app.select_tool("measure");
    return tools::measure_ui::export_csv(app);
  }

  // The panel with one of its tools chosen; a measurement half made on any
  // view of the document is let go.
  static Executed measure_tool(QuarnApp& app, tools::measure_ui::Tool tool) {
    app.select_tool("measure");
    if (tab_active(app)) {
      const DocId doc = app.docs.tabs[*app.docs.active].doc;
      for (auto& view : app.view_state.views)
        if (view.doc == doc) view.measure.cancel();
      app.tools.quick_tool = state::tool::Measure{std::string(tools::measure_ui::tool_name(tool))};
    }
    return done();
  }

  // The scale, the information and snapping are the panel's own.
  static Executed measure_panel(QuarnApp& app) {
    app.select_tool("measure");
    return done();
  }

  // ---- Forms and Fill & Sign ----

  // The calculation-order panel takes the Tools pane for the active document.
  static Executed calculation_order(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    app.tools.active_tool = state::left::CalculationOrder{};
    // The order is set on the fields being prepared, not on the form as it
    // is filled in, and on the pages rather than the organise grid.
    app.tools.form_preview = false;
    view->organize = false;
    app.tools.left_panel_open = true;
    return done();
  }

  // The Fill & Sign tools; placing the signature or initials asks for one
  // first when none is saved.
  static Executed fill_remove(QuarnApp& app, bool initials) {
    (initials ? app.prefs.initials : app.prefs.signature).reset();
    return done();
  }

  static Executed fill_change(QuarnApp& app, bool initials) {
    app.parts().signature().open(initials, true);
    return done();
  }

  static Executed fill_tool(QuarnApp& app, hotbar::FillTool tool) {
    app.tools.quick_tool = hotbar::quick_tool(tool);
    app.hotbar_tools.chose(app.tools.quick_tool);
    if (tool == hotbar::FillTool::Signature && !app.prefs.signature) app.parts().signature().open(false, false);
    if (tool == hotbar::FillTool::Initials && !app.prefs.initials) app.parts().signature().open(true, false);
    return done();
  }

  // ---- Page marks and PDF/A (dialogs/marks_dialog.cpp) ----

  static Executed marks(QuarnApp& app, dialogs::marks_ui::MarkKind kind, MarkAct act) {
    if (!tab_active(app)) return declined();
    return app.parts().marks().command(kind, act) ? done() : told(app, Outcome::Failed);
  }

  static Executed bates(QuarnApp& app) {
    if (!tab_active(app)) return declined();
    return app.parts().marks().bates() ? done() : told(app, Outcome::Failed);
  }

  static Executed standards(QuarnApp& app) { return app.parts().standards().command() ? done() : declined(); }

  // Clearing drops the value being typed into a field, which the cleared
  // form would otherwise get back; flattening keeps it.
  static Executed clear_form(QuarnApp& app) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    drop_field_entry(*view);
    return app.apply_edit(edit::Edit(edit::ClearForm{std::nullopt})) ? done() : told(app, Outcome::Failed);
  }

  static Executed flatten_form(QuarnApp& app) {
    if (!active_view(app)) return declined();
    if (!app.commit_form_typing()) return told(app, Outcome::Failed);
    return app.apply_edit(edit::Edit(edit::Flatten{false, true})) ? done() : told(app, Outcome::Failed);
  }

  // Fields found on the document's flat pages, added as one step. A page
  // that couldn't be examined is said, never counted as a page without
  // fields; a scanned page read without its labels is said as well.
  static Executed detect_form_fields(QuarnApp& app) {
    const canvas::DocView* view = active_view(app);
    if (!view) return declined();
    namespace detect = quarn_engine::detect_fields;
    auto found = detect::detect_fields_turned(app.docs.session, view->doc, {});
    if (!found) {
      app.docs.notices.notify_error(found.error().message());
      return told(app, Outcome::Failed);
    }
    std::string notes;
    for (const auto& u : found->unexamined) notes += "; " + u.message();
    for (const auto& w : found->warnings) notes += "; " + w;
    if (found->fields.empty()) {
      if (auto problem = detect::nothing_found_error(*found)) {
        app.docs.notices.notify_error(*problem);
        return told(app, Outcome::Failed);
      }
      app.notify(i18n::t("No form fields were detected") + notes);
      return told(app);
    }
    const std::size_t n = found->fields.size();
    if (!app.apply_edit(edit::Edit(detect::detection_batch(*found)))) return told(app, Outcome::Failed);
    app.notify((n == 1 ? i18n::t("Detected 1 form field")
                       : i18n::fmt(i18n::t("Detected {n} form fields"), {{"n", std::to_string(n)}})) +
               notes);
    return told(app);
  }

  // ---- The Action Wizard (app/action_wizard.cpp) ----

  // The wizard opens on the list of actions; the two built-in entries open
  // it with their action chosen, to be run from there.
  static Executed open_wizard(QuarnApp& app, std::optional<std::string_view> chosen) {
    workflows::action_wizard::Wizard& wizard = workflows::action_wizard::wizard(app);
    wizard.editing.reset();
    if (chosen) wizard.selected = std::string(*chosen);
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::ActionWizard);
    return done();
  }

  static Executed action_wizard(QuarnApp& app) { return open_wizard(app, std::nullopt); }
  static Executed distribution(QuarnApp& app) { return open_wizard(app, "Prepare for Distribution"); }
  static Executed optimize_scans(QuarnApp& app) { return open_wizard(app, "Optimize Scanned Documents"); }

  // The table: each id with its one handler and what sets it apart from the
  // other ids that handler serves.
  static const Fn* find_fn(std::string_view id) {
    namespace tool = state::tool;
    namespace bm = editing::bookmarks::action;
    using canvas::Fit;
    using canvas::PageLayout;
    using prefs::ThemePreference;
    using state::DialogKind;
    using state::ExportKind;
    using state::RightPanel;
    using Purpose = files::FilePurpose::Kind;
    using PageDialog = dialogs::PageDialogs::Which;
    using Office = quarn_engine::exports::OfficeFormat;
    using TabOrder = quarn_forms::tab_order::TabOrder;
    using Field = tools::prepare::FieldTool;
    using C = state::comments::CommentTool;
    using Fill = hotbar::FillTool;
    using Mark = dialogs::marks_ui::MarkKind;
    using Measure = tools::measure_ui::Tool;
    static constexpr std::pair<std::string_view, Fn> kTable[] = {
        {"file.open", open_file},
        {"create.file", open_file},
        {"create.multiple", with<create_from_files, Purpose::CreateCombined>},
        {"create.multiple_separate", with<create_from_files, Purpose::CreateSeparate>},
        {"file.open_recent", open_recent},
        {"file.clear_recent", clear_recent},
        {"file.close", close},
        {"file.close_all", close_all},
        {"file.save", with<save, false>},
        {"file.save_as", with<save, true>},
        {"file.revert", revert},
        {"file.pin_folder", pin_folder},
        {"print.dialog", print},
        {"app.preferences", with<open_window, DialogKind::Preferences>},
        {"help.guide", with<open_window, DialogKind::Help>},
        {"help.shortcuts", with<open_window, DialogKind::Shortcuts>},
        {"help.about", with<open_window, DialogKind::About>},
        {"edit.undo", with<undo_redo, true>},
        {"edit.redo", with<undo_redo, false>},
        {"edit.copy", copy},
        {"edit.find", with<find, false>},
        {"edit.advanced_search", with<find, true>},
        {"edit.column_select", quick_tool<tool::ColumnSelect>},
        {"edit.snapshot", snapshot},
        {"edit.edit_text", edit_text},
        {"edit.text", add_text},
        {"view.select_tool", quick_tool<tool::Select>},
        {"view.hand_tool", quick_tool<tool::Hand>},
        {"view.marquee_zoom", quick_tool<tool::MarqueeZoom>},
        {"page.crop", crop},
        {"view.layout.single", with<page_layout, PageLayout::Single>},
        {"view.layout.two_up", with<page_layout, PageLayout::TwoUp>},
        {"view.layout.cover", cover_page},
        {"view.continuous", continuous_scroll},
        {"view.page_gaps", page_gaps},
        {"view.fit_width_scrolling", with<fit_pages, Fit::Width, true>},
        {"view.fit_one_page", with<fit_pages, Fit::Page, false>},
        {"view.fit_visible", fit_visible},
        {"view.next_view", with<view_history, true>},
        {"view.previous_view", with<view_history, false>},
        {"view.hide_images", with<hide_switch, Hidden::Images>},
        {"view.hide_text", with<hide_switch, Hidden::Text>},
        {"comment.hide_all", with<hide_switch, Hidden::Comments>},
        {"view.next_tab", with<tabs, true>},
        {"view.previous_tab", with<tabs, false>},
        {"view.focus_page_input", focus_page_input},
        {"view.full_screen", full_screen},
        {"view.read_mode", read_mode},
        {"view.side_panel", side_panel},
        {"view.tools_pane", tools_pane},
        {"view.palette", palette},
        {"ui.dock.reset", dock_reset},
        {"view.theme", theme_toggle},
        {"view.theme.system", with<theme, ThemePreference::System>},
        {"view.theme.light", with<theme, ThemePreference::Light>},
        {"view.theme.dark", with<theme, ThemePreference::Dark>},
        {"comment.list", with<panel, RightPanel::Comments>},
        {"form.fields", with<panel, RightPanel::Fields>},
        {"a11y.tags", with<panel, RightPanel::Tags>},
        {"page.organize", organize},
        {"page.copy", copy_pages},
        {"page.cut", cut_pages},
        {"page.paste", paste_pages},
        {"page.rotate", rotate_right},
        {"page.rotate_ccw", rotate_left},
        {"page.delete", delete_pages},
        {"page.duplicate", duplicate_pages},
        {"page.reverse", reverse_pages},
        {"page.insert_blank", insert_blank},
        {"page.insert", insert_pages},
        {"bookmark.add", bookmark<bm::Add>},
        {"bookmark.from_structure", bookmark<bm::FromStructure>},
        {"edit.attach", attach},
        {"page.properties", page_properties},
        {"page.boxes", page_boxes},
        {"file.properties", properties},
        {"file.word_count", word_count},
        {"bookmark.from_text_styles", text_style_bookmarks},
        {"export.image", with<export_dialog, ExportKind::Image>},
        {"export.text", with<export_dialog, ExportKind::Text>},
        {"export.all_images", with<export_dialog, ExportKind::AllImages>},
        {"optimize.reduce", reduce_size},
        {"optimize.advanced", optimize},
        {"doc.compare", compare},
        {"create.blank", new_blank},
        {"create.clipboard", new_from_clipboard},
        {"create.images", new_from_images},
        {"page.combine", combine},
        {"a11y.check", a11y_check},
        {"a11y.find_untagged", a11y_find_untagged},
        {"a11y.autotag", a11y_autotag},
        {"a11y.report", a11y_report},
        {"a11y.reading_options", a11y_reading_options},
        {"a11y.alt_text", a11y_alt_text},
        {"a11y.autotag_fields", a11y_autotag_fields},
        {"redact.mark", with<redaction, RedactCommand::Mark>},
        {"redact.pages", with<redaction, RedactCommand::Pages>},
        {"redact.search", with<redaction, RedactCommand::Search>},
        {"redact.properties", with<redaction, RedactCommand::Properties>},
        {"redact.apply", with<redaction, RedactCommand::Apply>},
        {"redact.clear", with<redaction, RedactCommand::Clear>},
        {"redact.sanitize", with<redaction, RedactCommand::Sanitize>},
        {"protect.remove_hidden", with<redaction, RedactCommand::RemoveHidden>},
        {"edit.link", with<link, LinkCommand::Tool>},
        {"edit.links_from_urls", with<link, LinkCommand::FromUrls>},
        {"edit.remove_links", with<link, LinkCommand::RemoveAll>},
        {"measure.export", measure_export},
        {"form.calculation_order", calculation_order},
        {"sign.fill.check", with<fill_tool, Fill::Check>},
        {"sign.fill.cross", with<fill_tool, Fill::Cross>},
        {"sign.fill.dot", with<fill_tool, Fill::Dot>},
        {"sign.fill.line", with<fill_tool, Fill::Line>},
        {"sign.fill.signature", with<fill_tool, Fill::Signature>},
        {"sign.fill.initials", with<fill_tool, Fill::Initials>},
        {"sign.fill.signature.change", with<fill_change, false>},
        {"sign.fill.initials.change", with<fill_change, true>},
        {"sign.fill.signature.remove", with<fill_remove, false>},
        {"sign.fill.initials.remove", with<fill_remove, true>},
        {"sign.fill.text", with<fill_tool, Fill::Text>},
        {"sign.fill.date", with<fill_tool, Fill::Date>},
        {"edit.image", add_image},
        {"form.prepare", prepare_form},
        {"form.add.text", with<add_field, Field::Text>},
        {"form.add.text_table", with<add_field, Field::TextTable>},
        {"form.add.checkbox", with<add_field, Field::CheckBox>},
        {"form.add.radio", with<add_field, Field::Radio>},
        {"form.add.combo", with<add_field, Field::Combo>},
        {"form.add.list", with<add_field, Field::List>},
        {"form.add.button", with<add_field, Field::Button>},
        {"form.add.image", with<add_field, Field::Image>},
        {"form.add.date", with<add_field, Field::Date>},
        {"form.add.signature", with<add_field, Field::Signature>},
        {"form.field.properties", field_properties},
        {"form.tab_order.row", with<tab_order, TabOrder::Rows>},
        {"form.tab_order.column", with<tab_order, TabOrder::Columns>},
        {"form.tab_order.structure", with<tab_order, TabOrder::Structure>},
        {"form.clear", clear_form},
        {"form.flatten", flatten_form},
        {"form.detect", detect_form_fields},
        {"comment.note", with<comment_tool, C::Note>},
        {"comment.freetext", with<comment_tool, C::TextBox>},
        {"comment.highlight", with<comment_tool, C::Highlight>},
        {"comment.underline", with<comment_tool, C::Underline>},
        {"comment.strikeout", with<comment_tool, C::StrikeOut>},
        {"comment.squiggly", with<comment_tool, C::Squiggly>},
        {"comment.ink", with<comment_tool, C::Ink>},
        {"comment.freehand_highlight", with<comment_tool, C::FreehandHighlight>},
        {"comment.line", with<comment_tool, C::Line>},
        {"comment.arrow", with<comment_tool, C::Arrow>},
        {"comment.square", with<comment_tool, C::Rectangle>},
        {"comment.circle", with<comment_tool, C::Oval>},
        {"comment.polygon", with<comment_tool, C::Polygon>},
        {"comment.polyline", with<comment_tool, C::PolyLine>},
        {"comment.cloud", with<comment_tool, C::Cloud>},
        {"comment.callout", with<comment_tool, C::Callout>},
        {"comment.caret", with<comment_tool, C::Caret>},
        {"comment.replace", with<comment_tool, C::ReplaceText>},
        {"comment.attach", with<comment_tool, C::Attach>},
        {"comment.eraser", with<comment_tool, C::Eraser>},
        {"comment.copy", with<comment_clipboard, CommentsCommand::Copy>},
        {"comment.paste", with<comment_clipboard, CommentsCommand::Paste>},
        {"comment.flatten", with<comment_clipboard, CommentsCommand::Flatten>},
        {"comment.stamp", stamp_palette},
        {"tools.js_console", js_console},
        {"tools.document_js", document_js},
        {"edit.header_footer", with<marks, Mark::HeaderFooter, MarkAct::Add>},
        {"edit.header_footer.update", with<marks, Mark::HeaderFooter, MarkAct::Update>},
        {"edit.header_footer.remove", with<marks, Mark::HeaderFooter, MarkAct::Remove>},
        {"edit.watermark", with<marks, Mark::Watermark, MarkAct::Add>},
        {"edit.watermark.update", with<marks, Mark::Watermark, MarkAct::Update>},
        {"edit.watermark.remove", with<marks, Mark::Watermark, MarkAct::Remove>},
        {"edit.background", with<marks, Mark::Background, MarkAct::Add>},
        {"edit.background.update", with<marks, Mark::Background, MarkAct::Update>},
        {"edit.background.remove", with<marks, Mark::Background, MarkAct::Remove>},
        {"edit.bates", bates},
        {"standards.pdfa", standards},
        {"ocr.recognize", with<ocr_dialog, DialogKind::RecognizeText>},
        {"ocr.recognize_batch", ocr_files},
        {"ocr.enhance", with<ocr_dialog, DialogKind::EnhanceScan>},
        {"ocr.enhance_camera", enhance_camera},
        {"ocr.tables", ocr_tables},
        {"page.split", with<page_dialog, PageDialog::Split>},
        {"page.extract", with<page_dialog, PageDialog::Extract>},
        {"page.number", with<page_dialog, PageDialog::Number>},
        {"page.rotate_dialog", with<page_dialog, PageDialog::Rotate>},
        {"page.replace", with<page_dialog, PageDialog::Replace>},
        {"comment.import", with<import_data, true>},
        {"comment.export", with<export_data, true, false>},
        {"form.import_data", with<import_data, false>},
        {"form.export_data", with<export_data, false, true>},
        {"form.merge_data", merge_data},
        {"comment.summarize", summarize},
        {"export.docx", with<office_export, Office::Docx>},
        {"export.odt", with<office_export, Office::Odt>},
        {"export.pptx", with<office_export, Office::Pptx>},
        {"export.html", with<office_export, Office::Html>},
        {"export.rtf", with<office_export, Office::Rtf>},
        {"measure.distance", with<measure_tool, Measure::Distance>},
        {"measure.perimeter", with<measure_tool, Measure::Perimeter>},
        {"measure.area", with<measure_tool, Measure::Area>},
        {"measure.scale", measure_panel},
        {"measure.info", measure_panel},
        {"measure.snap", measure_panel},
        {"actions.wizard", action_wizard},
        {"actions.distribution", distribution},
        {"actions.optimize_scans", optimize_scans},
        {"ocr.correct", ocr_verify},
        {"ocr.editor", ocr_editor},
    };
    static_assert(each_id_once(kTable), "a command id has two handlers: the first would hide the other");
    // The menus ask for every entry's handler each frame: the table is
    // looked up through an index made once rather than read through.
    static const std::unordered_map<std::string_view, const Fn*> kIndex = [] {
      std::unordered_map<std::string_view, const Fn*> index;
      index.reserve(std::size(kTable));
      for (const auto& [name, fn] : kTable) index.emplace(name, &fn);
      return index;
    }();
    const auto found = kIndex.find(id);
    return found == kIndex.end() ? nullptr : found->second;
  }
};

bool Actions::has(std::string_view id) {
  return ActionTable::find_fn(id) != nullptr;
}

Executed Actions::run(QuarnApp& app, std::string_view id, std::span<const std::size_t> pages) {
  const ActionTable::Fn* fn = ActionTable::find_fn(id);
  if (!fn) return not_available(app, id);
  if (const auto* on_pages = std::get_if<ActionTable::OnPages>(fn)) return (*on_pages)(app, pages);
  return std::get<ActionTable::Plain>(*fn)(app);
}

namespace {

// The desktop condition that fails for this command now, if any, with the
// message that names it.
std::optional<std::string> failed_condition(const QuarnApp& app, const cmd::CommandSpec& spec) {
  const canvas::DocView* view = active_view(app);
  if (spec.id == "edit.copy") {
    const bool has_text = view && !view->organize &&
                          (view->selection.all_pages_selected || !view->selection.text_selection.is_none());
    if (!has_text) return i18n::t("Select some text to copy first");
  }
  if (spec.id == "comment.copy" && !(view && !view->comments.selection().empty()))
    return i18n::t("Select the comments to copy first");
  if (spec.id == "comment.paste" && !app.parts().comments().clipboard &&
      !app.parts().comments().has_pasted_comments())
    return i18n::t("Copy comments first");
  if (std::holds_alternative<cmd::rule::TwoPageLayout>(spec.enabled) &&
      !(view && view->layout == canvas::PageLayout::TwoUp))
    return i18n::t("Switch to two-page view first to show the cover page");
  if (spec.id == "view.next_view" && !(view && !view->forward_history.empty()))
    return i18n::t("There is no next view to go to");
  if (spec.id == "view.previous_view" && !(view && !view->back_history.empty()))
    return i18n::t("There is no previous view to go back to");
  return std::nullopt;
}

}  // namespace

bool desktop_condition(const QuarnApp& app, const cmd::CommandSpec& spec) {
  return !failed_condition(app, spec).has_value();
}

std::string refusal(const QuarnApp& app, const cmd::CommandSpec& spec) {
  const std::optional<DocId> doc =
      tab_active(app) ? std::optional(app.docs.tabs[*app.docs.active].doc) : std::nullopt;
  if (doc && cmd::is_enabled(spec, app.docs.session, doc))
    if (auto message = failed_condition(app, spec)) return *message;
  return commands::refusal_text(spec.enabled, doc.has_value());
}

}  // namespace quarn_desktop::app

namespace quarn_desktop {
bool QuarnApp::has_action(std::string_view id) {
  return app::Actions::has(id);
}
}  // namespace quarn_desktop

namespace quarn_desktop {

// Every view of the document; beside it in a side-by-side comparison the
// old file's too, so the two halves keep their pages level.
void set_active_page_gaps(QuarnApp& app, bool on) {
  const canvas::DocView* view = active_view(app);
  if (!view) return;
  const auto shown = view->doc;
  std::optional<decltype(view->doc)> beside;
  if (const auto& compared = app.parts().screens().compare_state;
      compared && compared->side_by_side && compared->new_doc == shown)
    beside = compared->old_doc;
  for (canvas::DocView& each : app.view_state.views)
    if (each.doc == shown || (beside && each.doc == *beside)) each.set_page_gaps(on);
}

}  // namespace quarn_desktop
