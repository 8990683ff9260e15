// The actions of the command ids, one small function per kind of action and
// a table from id to function. An id the table lacks is a command whose
// part of the program is not in this build: it says so instead of acting.

#include "command_actions.hpp"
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
#include <variant>
#include <utility>

#include "quarn_desktop/app/active.hpp"
#include "quarn_desktop/tools/comments/comment_tool.hpp"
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
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/data_files/data_files.hpp"
#include "quarn_desktop/workflows/office_export_dialog.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"
#include "quarn_desktop/tools/camera_ui/camera_bar.hpp"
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

// After a layout change the page that was shown stays at the top.
void re_anchor(canvas::DocView& view) {
  view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f};
}

}  // namespace

struct ActionTable {
  // A command's one handler: with the id (for those that name it in what
  // they say), or with the pages the command acts on (the selection, else
  // the current page).
  using ById = Executed (*)(QuarnApp&, std::string_view);
  using OnPages = Executed (*)(QuarnApp&, std::span<const std::size_t>);
  using Fn = std::variant<ById, OnPages>;

  // ---- Files ----

  static Executed open_file(QuarnApp& app, std::string_view) {
    commands::FileRequest request;
    if (const cmd::CommandSpec* spec = cmd::command("file.open"))
      request = commands::file_first_request(*spec);
    // PDFs, and pictures and text files, which open converted to PDF.
    request.command.clear();
    app::show_picker(app, std::move(request));
    return done();
  }

  static Executed open_recent(QuarnApp& app, std::string_view) {
    if (app.docs.recent.empty()) {
      app.notify_tr("No recent files");
      return told(app, Outcome::Declined);
    }
    const std::string path = app.docs.recent.front().path;
    open::open_recent(app.docs, path);
    return done();
  }

  static Executed clear_recent(QuarnApp& app, std::string_view) {
    if (app.docs.recent.empty()) {
      app.notify_tr("No recent files");
      return told(app, Outcome::Declined);
    }
    app.docs.recent.clear();
    return done();
  }

  // A tab with unsaved work is never closed unasked: the save prompt asks
  // about it first.
  static Executed close(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.save_flow().request_close_tab(*app.docs.active);
    return done();
  }

  static Executed close_all(QuarnApp& app, std::string_view) {
    app.save_flow().close_all();
    return done();
  }

  static Executed save(QuarnApp& app, std::string_view id) {
    if (!tab_active(app)) return declined();
    const std::uint64_t before = app.save_flow().saves_done();
    app.save_flow().save_view(*app.docs.active, id == "file.save_as");
    if (app.save_flow().saves_done() != before) return told(app);
    // A save waiting for the file dialog or the changed-file question goes
    // on there; anything else stopped it and said why.
    const bool asking = app.pickers.open() || !app.pickers.waiting.empty() || app.save_flow().pending_overwrite;
    return told(app, asking ? Outcome::Done : Outcome::Failed);
  }

  static Executed revert(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Revert);
    return done();
  }

  static Executed print(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.printing().open_print();
    return done();
  }

  // ---- Edit ----

  static Executed undo_redo(QuarnApp& app, std::string_view id) {
    // While the Combine tab is in front its own history steps first.
    if (app.combining().in_front() && app.combining().history_step(id == "edit.undo")) return done();
    if (!tab_active(app)) return declined();
    const bool stepped = id == "edit.undo" ? app.undo() : app.redo();
    return told(app, stepped ? Outcome::Done : Outcome::Failed);
  }

  static Executed copy(QuarnApp& app, std::string_view) {
    return app.text_copy().copy_selected() ? done() : told(app, Outcome::Declined);
  }

  static Executed find(QuarnApp& app, std::string_view id) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    canvas::find::open_find(*view);
    if (id == "edit.advanced_search") {
      // The same find, worked from the Search side panel instead of the bar.
      if (view->find) view->find->bar_hidden = true;
      app.choose_right_panel(state::RightPanel::Search);
    }
    return done();
  }

  static Executed quick_tool(QuarnApp& app, std::string_view id) {
    namespace tool = state::tool;
    if (id == "view.select_tool") app.tools.quick_tool = tool::Select{};
    if (id == "view.hand_tool") app.tools.quick_tool = tool::Hand{};
    if (id == "view.marquee_zoom") app.tools.quick_tool = tool::MarqueeZoom{};
    if (id == "edit.column_select") app.tools.quick_tool = tool::ColumnSelect{};
    if (id == "edit.text" || id == "edit.edit_text") {
      // Both work from the Edit tool's panel in the Tools pane.
      app.tools.quick_tool = id == "edit.text" ? state::QuickTool(tool::AddText{}) : tool::EditText{};
      app.select_tool("edit");
      if (id == "edit.text") return done();
      app.notify_tr("Click text or an image to edit it");
      return told(app);
    }
    if (id == "edit.snapshot") {
      app.tools.quick_tool = tool::Snapshot{};
      app.notify_tr("Drag a rectangle around the area to copy");
      return told(app);
    }
    if (id == "page.crop") {
      // Cropping is done on the pages themselves, not on the organise grid.
      app.tools.quick_tool = tool::Crop{};
      if (canvas::DocView* view = active_view(app)) view->organize = false;
      app.notify_tr("Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes");
      return told(app);
    }
    return done();
  }

  // ---- Prepare Form ----

  // The form's panel and its fields; a document without fields that may be
  // changed gets the fields found on its pages at once.
  static Executed prepare_form(QuarnApp& app, std::string_view) {
    const canvas::DocView* view = active_view(app);
    if (!view) return declined();
    app.select_tool("form");
    app.choose_right_panel(state::RightPanel::Fields);
    const auto* doc = app.docs.session.get(view->doc);
    const cmd::CommandSpec* detect = cmd::command("form.detect");
    const bool no_fields = doc && (!doc->fields() || doc->fields()->empty());
    if (no_fields && detect && cmd::is_enabled(*detect, app.docs.session, view->doc))
      return detect_form_fields(app, "form.detect");
    return done();
  }

  // A field-adding command chooses the Prepare Form tool with its field
  // kind and says how to place the field.
  static Executed add_field(QuarnApp& app, std::string_view id) {
    namespace prep = tools::prepare;
    const auto tool = prep::from_command(id);
    canvas::DocView* view = active_view(app);
    if (!tool || !view) return declined();
    app.tools.quick_tool = state::tool::Field{std::string(prep::name_of(*tool))};
    app.select_tool("form");
    drop_field_entry(*view);
    app.notify_fmt("Click on the page to add a {tool}, or drag to set its size",
                   {{"tool", i18n::in_sentence(i18n::t(prep::label_of(*tool)))}});
    return told(app);
  }

  // The properties of the Prepare Form tool's primary field.
  static Executed field_properties(QuarnApp& app, std::string_view) {
    const canvas::DocView* view = active_view(app);
    if (!view || !view->prepare.primary) return declined();
    const tools::prepare::FieldWidget primary = *view->prepare.primary;
    app.field_sheets().open_props(primary.first, primary.second);
    return done();
  }

  static Executed tab_order(QuarnApp& app, std::string_view id) {
    using quarn_forms::tab_order::TabOrder;
    const canvas::DocView* view = active_view(app);
    if (!view) return declined();
    const TabOrder order = id == "form.tab_order.row"      ? TabOrder::Rows
                           : id == "form.tab_order.column" ? TabOrder::Columns
                                                           : TabOrder::Structure;
    edit::Pages pages(view->page_count);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    return app.apply_edit(edit::Edit(edit::SetTabOrder{std::move(pages), order})) ? done()
                                                                                   : told(app, Outcome::Failed);
  }

  // The comment tools that draw, place or mark: the tool becomes the
  // canvas's tool and the one its group's hotbar button shows, and the
  // comments come into view unless the user closed their panel. A text
  // markup tool marks the text already selected at once.
  static Executed comment_tool(QuarnApp& app, std::string_view id) {
    namespace cm = tools::comments;
    const auto tool = cm::from_command(id);
    if (!tool) return declined();
    app.tools.quick_tool = state::tool::Comment{*tool};
    app.hotbar_tools.chose(app.tools.quick_tool);
    if (!app.tools.right_panel && !app.tools.comments_panel_closed)
      app.choose_right_panel(state::RightPanel::Comments);
    using C = cm::CommentTool;
    const bool markup = *tool == C::Highlight || *tool == C::Underline || *tool == C::StrikeOut || *tool == C::Squiggly;
    canvas::DocView* view = active_view(app);
    const auto* doc = view ? app.docs.session.get(view->doc) : nullptr;
    if (!markup || !doc) return done();
    auto quads = canvas::selection::selection_quads(*view, doc->info().pages);
    if (!quads) return done();
    const std::uint8_t kind = *tool == C::Underline ? 1 : *tool == C::StrikeOut ? 2 : *tool == C::Squiggly ? 3 : 0;
    const std::size_t page = quads->first;
    edit::Edit mark = cm::paint::new_comment(
        page, &app.prefs, *tool,
        cm::paint::Shape{quarn_annot::types::shapes::Markup{kind, std::move(quads->second)}});
    view->selection.text_selection = {};
    view->selection.popup.reset();
    if (!app.apply_edit(std::move(mark))) return told(app, Outcome::Failed);
    // Only a comment placed on the page hands the pointer back to Select;
    // the tool chosen here stays for the next text.
    app.tools.quick_tool = state::tool::Comment{*tool};
    return done();
  }

  // Copying and pasting comments, and flattening them (tools/comments/comments.hpp).
  static Executed comment_clipboard(QuarnApp& app, std::string_view id) { return app.comments().command(id); }

  // The Tools pane's stamp palette, where stamps are armed and made.
  static Executed stamp_palette(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.select_tool("stamp");
    return done();
  }

  // ---- Bookmarks ----

  static Executed bookmark(QuarnApp& app, std::string_view id) {
    if (!tab_active(app)) return declined();
    namespace act = editing::bookmarks::action;
    if (id == "bookmark.add")
      app.bookmark_actions().act(act::Add{});
    else
      app.bookmark_actions().act(act::FromStructure{});
    return done();
  }

  // ---- View ----

  static Executed layout(QuarnApp& app, std::string_view id) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    using canvas::PageLayout;
    if (id == "view.layout.single" || id == "view.layout.two_up") {
      view->set_display(id == "view.layout.two_up" ? PageLayout::TwoUp : PageLayout::Single,
                        view->continuous);
    } else if (id == "view.layout.cover") {
      view->cover = !view->cover;
      re_anchor(*view);
    } else if (id == "view.continuous") {
      view->set_display(view->layout, !view->continuous);
      view->selection.all_pages_selected = false;
      re_anchor(*view);
    } else if (id == "view.page_gaps") {
      // Every view of the document; beside it in a side-by-side comparison
      // the old file's too, so the two halves keep their pages level.
      const bool on = !view->page_gaps;
      const DocId shown = view->doc;
      std::optional<DocId> beside;
      if (const auto& compared = app.screens().compare_state;
          compared && compared->side_by_side && compared->new_doc == shown)
        beside = compared->old_doc;
      for (canvas::DocView& each : app.view_state.views)
        if (each.doc == shown || (beside && each.doc == *beside)) each.set_page_gaps(on);
    } else if (id == "view.fit_width_scrolling") {
      view->set_display(PageLayout::Single, true);
      view->fit = canvas::Fit::Width;
      re_anchor(*view);
    } else if (id == "view.fit_one_page") {
      view->set_display(PageLayout::Single, false);
      view->fit = canvas::Fit::Page;
      re_anchor(*view);
    } else if (id == "view.fit_visible") {
      auto started = canvas::zoom::fit_visible(*view, app.docs.session.get(view->doc));
      if (!started) {
        app.notify_fmt("Couldn't fit the visible content: {e}", {{"e", started.error()}});
        return told(app, Outcome::Failed);
      }
    } else if (id == "view.next_view" || id == "view.previous_view") {
      return view->view_history(id == "view.next_view") ? done() : declined();
    }
    return done();
  }

  static Executed hide_switch(QuarnApp& app, std::string_view id) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    const auto* doc = app.docs.session.get(view->doc);
    if (!doc) return declined();
    bool changed = false;
    if (id == "view.hide_images")
      changed = app.docs.session.set_hide_images(view->doc, !doc->render_config().hide_images);
    else if (id == "view.hide_text")
      changed = app.docs.session.set_hide_text(view->doc, !doc->render_config().hide_text);
    else
      changed = app.docs.session.set_hide_comments(view->doc, !doc->render_config().hide_comments);
    if (changed) canvas::cache::invalidate_content(*view);
    return changed ? done() : declined();
  }

  static Executed tabs(QuarnApp& app, std::string_view id) {
    if (app.docs.tabs.empty()) return declined();
    app.step_tab(id == "view.next_tab");
    return done();
  }

  // The page field of the rail takes the keyboard with the current page's
  // label in it.
  static Executed focus_page_input(QuarnApp& app, std::string_view) {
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

  static Executed full_screen(QuarnApp& app, std::string_view) {
    app.set_full_screen(!app.full_screen.on);
    return done();
  }

  static Executed read_mode(QuarnApp& app, std::string_view) {
    app.switch_mode(app.tools.mode == state::Mode::Read ? state::Mode::AllTools : state::Mode::Read);
    return done();
  }

  static Executed side_panel(QuarnApp& app, std::string_view) {
    commands::toggle_side_panel(app.tools);
    return done();
  }

  static Executed tools_pane(QuarnApp& app, std::string_view) {
    app.tools.left_panel_open = !app.tools.left_panel_open;
    return done();
  }

  // Widths and edges back to their defaults, the Tools pane open.
  static Executed dock_reset(QuarnApp& app, std::string_view) {
    auto reset = app.side_panes().command(panels::side_panels::Form::Reset, nlohmann::json::object());
    if (!reset) {
      app.notify(reset.error());
      return told(app, Outcome::Failed);
    }
    return done();
  }

  static Executed palette(QuarnApp& app, std::string_view) {
    app.palette.open = !app.palette.open;
    return done();
  }

  // The theme follows the preference from the next frame on.
  static Executed theme(QuarnApp& app, std::string_view id) {
    using prefs::ThemePreference;
    ThemePreference want = app.prefs.dark ? ThemePreference::Light : ThemePreference::Dark;
    if (id == "view.theme.system") want = ThemePreference::System;
    if (id == "view.theme.light") want = ThemePreference::Light;
    if (id == "view.theme.dark") want = ThemePreference::Dark;
    prefs::set_theme_preference(app.prefs, want, nullptr);
    if (weft_ui::tk::Context* ctx = app.frame_context()) ctx->request_repaint();
    return done();
  }

  // The windows that show settings, help and tools open over what is there.
  static Executed open_window(QuarnApp& app, std::string_view id) {
    using state::DialogKind;
    const DialogKind kind = id == "app.preferences"  ? DialogKind::Preferences
                            : id == "help.guide"     ? DialogKind::Help
                            : id == "help.shortcuts" ? DialogKind::Shortcuts
                                                     : DialogKind::About;
    app.dialog_state.dialog = state::Dialog::of(kind);
    if (weft_ui::tk::Context* ctx = app.frame_context()) ctx->request_repaint();
    return done();
  }

  static Executed pin_folder(QuarnApp& app, std::string_view) {
    app.pinned().pin_dialog();
    return done();
  }

  static Executed panel(QuarnApp& app, std::string_view id) {
    using state::RightPanel;
    const RightPanel panel = id == "comment.list"  ? RightPanel::Comments
                             : id == "form.fields" ? RightPanel::Fields
                                                   : RightPanel::Tags;
    app.choose_right_panel(panel);
    return done();
  }

  // ---- Pages ----

  static Executed organize(QuarnApp& app, std::string_view) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    if (view->organize)
      view->organize = false;
    else
      view->open_organize();
    return done();
  }

  // The page clipboard: copy and cut act on the target pages.
  static Executed copy_pages(QuarnApp& app, std::string_view) {
    if (!active_view(app)) return declined();
    app.page_clipboard().copy_pages(false);
    return done();
  }

  static Executed cut_pages(QuarnApp& app, std::string_view) {
    if (!active_view(app)) return declined();
    app.page_clipboard().copy_pages(true);
    return done();
  }

  static Executed paste_pages(QuarnApp& app, std::string_view) {
    if (!active_view(app)) return declined();
    app.page_clipboard().paste_pages();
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

  static Executed attach(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.attach_file_dialog();
    return done();
  }

  static Executed add_image(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.images().add_image_dialog();
    return done();
  }

  static Executed page_properties(QuarnApp& app, std::span<const std::size_t> pages) {
    if (!active_view(app)) return declined();
    return app.page_props().open({pages.begin(), pages.end()}) ? done() : told(app, Outcome::Failed);
  }

  // ---- Creating PDFs from files (workflows/file_work/) ----

  static Executed create_from_files(QuarnApp& app, std::string_view id) {
    using Kind = workflows::files::FilePurpose::Kind;
    app.file_work().pick_files(workflows::files::FilePurpose::of(id == "create.multiple" ? Kind::CreateCombined
                                                                               : Kind::CreateSeparate));
    return done();
  }

  // Every opening starts from a fresh dialog state: all pages, the crop
  // box, the unit preference and the page's margins read again.
  static Executed page_boxes(QuarnApp& app, std::string_view) {
    if (!active_view(app)) return declined();
    app.page_boxes().draft = dialogs::pageboxes::BoxesDraft{};
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::PageBoxes);
    return done();
  }

  static Executed properties(QuarnApp& app, std::string_view) {
    if (!active_view(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Properties);
    return done();
  }

  static Executed word_count(QuarnApp& app, std::string_view) {
    if (!active_view(app)) return declined();
    return app.word_count().command() ? done() : declined();
  }

  static Executed text_style_bookmarks(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    return app.text_style_bookmarks().open(app.docs.tabs[*app.docs.active].doc) ? done()
                                                                                : told(app, Outcome::Failed);
  }

  // ---- Inserting pages from files (workflows/file_work/) ----

  static Executed insert_pages(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.file_work().insert_from_file_dialog();
    return done();
  }

  // ---- Split, extract, number, rotate and replace pages (dialogs/page_ops.cpp) ----

  static Executed page_dialog(QuarnApp& app, std::string_view id) {
    return app.page_dialogs().command(id) ? done() : declined();
  }

  // ---- Export, optimisation, comparison and new PDFs (workflows/screens/screens.cpp) ----

  static Executed export_dialog(QuarnApp& app, std::string_view id) {
    if (!tab_active(app)) return declined();
    const state::ExportKind kind = id == "export.text"         ? state::ExportKind::Text
                                   : id == "export.all_images" ? state::ExportKind::AllImages
                                                               : state::ExportKind::Image;
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Export, static_cast<std::uint8_t>(kind));
    return done();
  }

  static Executed optimize(QuarnApp& app, std::string_view id) {
    if (!tab_active(app)) return declined();
    if (id == "optimize.reduce")
      app.screens().reduce_file_size();
    else
      app.dialog_state.dialog = state::Dialog::of(state::DialogKind::Optimize);
    return done();
  }

  static Executed compare(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::CompareFiles);
    return done();
  }

  // ---- Comment and form data (workflows/data_files/), office export,
  // comment summary ----

  static Executed data_files(QuarnApp& app, std::string_view id) {
    if (id == "form.merge_data") {
      app.data_files().merge_dialog();
      return done();
    }
    if (!tab_active(app)) return declined();
    if (id == "comment.import" || id == "form.import_data")
      app.data_files().import_dialog(id == "comment.import");
    else
      app.data_files().export_dialog(id == "comment.export", id == "form.export_data");
    return done();
  }

  static Executed office_export(QuarnApp& app, std::string_view id) {
    using F = quarn_engine::exports::OfficeFormat;
    if (!tab_active(app)) return declined();
    const F format = id == "export.odt"    ? F::Odt
                     : id == "export.pptx" ? F::Pptx
                     : id == "export.html" ? F::Html
                     : id == "export.rtf"  ? F::Rtf
                                           : F::Docx;
    app.office_export().open(format);
    return done();
  }

  static Executed summarize(QuarnApp& app, std::string_view) {
    if (!tab_active(app)) return declined();
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::SummarizeComments);
    return done();
  }

  // ---- Scripts (workflows/js_ui/scripts.cpp) ----

  static Executed scripts_dialog(QuarnApp& app, std::string_view id) {
    if (!tab_active(app)) return declined();
    // A script half written for another document, or left unsaved last
    // time, must not be saved into this one by mistake.
    if (id == "tools.document_js") app.scripts().draft = {};
    app.dialog_state.dialog =
        state::Dialog::of(id == "tools.js_console" ? state::DialogKind::JsConsole : state::DialogKind::DocumentJs);
    return done();
  }

  static Executed create(QuarnApp& app, std::string_view id) {
    if (id == "create.blank")
      app.screens().create_blank();
    else if (id == "create.clipboard")
      app.screens().create_from_clipboard();
    else
      app.screens().create_from_images_dialog();
    return done();
  }

  // ---- Text recognition and scan clean-up (workflows/ocr_ui/recognition.cpp) ----

  static Executed ocr(QuarnApp& app, std::string_view id) {
    if (id == "ocr.recognize_batch") {
      app.recognition().pick_ocr_files();
      return done();
    }
    if (id == "ocr.tables") {
      app.tables().show();
      return done();
    }
    if (!tab_active(app)) return declined();
    if (id == "ocr.enhance_camera") {
      app.camera_bar().mark_corners();
      app.notify_tr("Drag the corners onto the document's edges, then choose Enhance page.");
      return told(app);
    }
    app.dialog_state.dialog =
        state::Dialog::of(id == "ocr.enhance" ? state::DialogKind::EnhanceScan : state::DialogKind::RecognizeText);
    return done();
  }

  // ---- Accessibility (workflows/a11y_ui/accessibility.cpp) ----

  static Executed accessibility(QuarnApp& app, std::string_view id) {
    if (!tab_active(app)) return declined();
    if (id == "a11y.check") {
      if (app.accessibility().checker.show_on_start)
        app.dialog_state.dialog = state::Dialog::of(state::DialogKind::AccessibilityOptions);
      else
        app.accessibility().run_check();
    } else if (id == "a11y.find_untagged") {
      app.accessibility().find_untagged_content();
    } else if (id == "a11y.report") {
      app.accessibility().show_report();
    } else if (id == "a11y.alt_text") {
      app.accessibility().start_alt_text();
    } else if (id == "a11y.reading_options") {
      app.dialog_state.dialog = state::Dialog::of(
          state::DialogKind::Properties, static_cast<std::uint8_t>(dialogs::properties::PropsTab::Advanced));
    } else {
      const bool applied = id == "a11y.autotag" ? app.accessibility().autotag_text() : app.accessibility().autotag_form_fields();
      if (!applied) return told(app, Outcome::Failed);
    }
    return done();
  }

  // ---- OCR Verify (workflows/ocr_verify/) ----

  static Executed ocr_verify(QuarnApp& app, std::string_view) {
    app.ocr_verify().verify.open = true;
    return done();
  }

  // ---- The OCR editor (workflows/ocr_editor/editor.cpp) ----

  static Executed ocr_editor(QuarnApp& app, std::string_view) {
    app.ocr_editor().open();
    return done();
  }

  // ---- The Combine tab (workflows/combine_ui/combining.hpp) ----

  static Executed combine(QuarnApp& app, std::string_view) {
    app.combining().open_tab();
    return done();
  }

  // ---- Redaction (tools/redact_ui/redaction.hpp) ----

  static Executed redaction(QuarnApp& app, std::string_view id) { return app.redaction().command(id); }
  static Executed link(QuarnApp& app, std::string_view id) { return app.links().command(id); }
  // Every "measure." command opens the measurement panel, then picks the
  // tool or exports as the id says.
  static Executed measure(QuarnApp& app, std::string_view id) {
    namespace mu = tools::measure_ui;
    app.select_tool("measure");
    if (id == "measure.export") return mu::export_csv(app);
    constexpr std::string_view kPrefix = "measure.";
    const auto tool = id.starts_with(kPrefix) ? mu::tool_from_name(id.substr(kPrefix.size())) : std::nullopt;
    if (tool && app.docs.active && *app.docs.active < app.docs.tabs.size()) {
      const DocId doc = app.docs.tabs[*app.docs.active].doc;
      for (auto& view : app.view_state.views)
        if (view.doc == doc) view.measure.cancel();
      app.tools.quick_tool = state::tool::Measure{std::string(mu::tool_name(*tool))};
    }
    return done();
  }

  // ---- Forms and Fill & Sign ----

  // The calculation-order panel takes the Tools pane for the active document.
  static Executed calculation_order(QuarnApp& app, std::string_view) {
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
  static Executed fill_sign(QuarnApp& app, std::string_view id) {
    const bool initials = id.starts_with("sign.fill.initials");
    if (id.ends_with(".remove")) {
      (initials ? app.prefs.initials : app.prefs.signature).reset();
      return done();
    }
    if (id.ends_with(".change")) {
      app.signature().open(initials, true);
      return done();
    }
    const auto tool = hotbar::fill_from_command(id);
    if (!tool) return declined();
    app.tools.quick_tool = hotbar::quick_tool(*tool);
    app.hotbar_tools.chose(app.tools.quick_tool);
    if (*tool == hotbar::FillTool::Signature && !app.prefs.signature) app.signature().open(false, false);
    if (*tool == hotbar::FillTool::Initials && !app.prefs.initials) app.signature().open(true, false);
    return done();
  }

  // ---- Page marks and PDF/A (dialogs/marks_dialog.cpp) ----

  static Executed marks(QuarnApp& app, std::string_view id) {
    if (!tab_active(app)) return declined();
    return app.marks().command(id) ? done() : told(app, Outcome::Failed);
  }

  static Executed standards(QuarnApp& app, std::string_view) {
    return app.standards().command() ? done() : declined();
  }

  // Clearing drops the value being typed into a field, which the cleared
  // form would otherwise get back; flattening keeps it.
  static Executed clear_form(QuarnApp& app, std::string_view) {
    canvas::DocView* view = active_view(app);
    if (!view) return declined();
    drop_field_entry(*view);
    return app.apply_edit(edit::Edit(edit::ClearForm{std::nullopt})) ? done() : told(app, Outcome::Failed);
  }

  static Executed flatten_form(QuarnApp& app, std::string_view) {
    if (!active_view(app)) return declined();
    if (!app.commit_form_typing()) return told(app, Outcome::Failed);
    return app.apply_edit(edit::Edit(edit::Flatten{false, true})) ? done() : told(app, Outcome::Failed);
  }

  // Fields found on the document's flat pages, added as one step. A page
  // that couldn't be examined is said, never counted as a page without
  // fields; a scanned page read without its labels is said as well.
  static Executed detect_form_fields(QuarnApp& app, std::string_view) {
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
                       : i18n::fmt("Detected {n} form fields", {{"n", std::to_string(n)}})) +
               notes);
    return told(app);
  }

  // ---- The Action Wizard (app/action_wizard.cpp) ----

  // The wizard opens on the list of actions; the two built-in entries open
  // it with their action chosen, to be run from there.
  static Executed action_wizard(QuarnApp& app, std::string_view id) {
    workflows::action_wizard::Wizard& wizard = workflows::action_wizard::wizard(app);
    wizard.editing.reset();
    if (id == "actions.distribution") wizard.selected = "Prepare for Distribution";
    if (id == "actions.optimize_scans") wizard.selected = "Optimize Scanned Documents";
    app.dialog_state.dialog = state::Dialog::of(state::DialogKind::ActionWizard);
    return done();
  }

  static const Fn* find_fn(std::string_view id) {
    static constexpr std::pair<std::string_view, Fn> kTable[] = {
        {"file.open", open_file},
        {"create.file", open_file},
        {"create.multiple", create_from_files},
        {"create.multiple_separate", create_from_files},
        {"file.open_recent", open_recent},
        {"file.clear_recent", clear_recent},
        {"file.close", close},
        {"file.close_all", close_all},
        {"file.save", save},
        {"file.save_as", save},
        {"file.revert", revert},
        {"file.pin_folder", pin_folder},
        {"print.dialog", print},
        {"app.preferences", open_window},
        {"help.guide", open_window},
        {"help.shortcuts", open_window},
        {"help.about", open_window},
        {"edit.undo", undo_redo},
        {"edit.redo", undo_redo},
        {"edit.copy", copy},
        {"edit.find", find},
        {"edit.advanced_search", find},
        {"edit.column_select", quick_tool},
        {"edit.snapshot", quick_tool},
        {"edit.edit_text", quick_tool},
        {"edit.text", quick_tool},
        {"view.select_tool", quick_tool},
        {"view.hand_tool", quick_tool},
        {"view.marquee_zoom", quick_tool},
        {"page.crop", quick_tool},
        {"view.layout.single", layout},
        {"view.layout.two_up", layout},
        {"view.layout.cover", layout},
        {"view.continuous", layout},
        {"view.page_gaps", layout},
        {"view.fit_width_scrolling", layout},
        {"view.fit_one_page", layout},
        {"view.fit_visible", layout},
        {"view.next_view", layout},
        {"view.previous_view", layout},
        {"view.hide_images", hide_switch},
        {"view.hide_text", hide_switch},
        {"comment.hide_all", hide_switch},
        {"view.next_tab", tabs},
        {"view.previous_tab", tabs},
        {"view.focus_page_input", focus_page_input},
        {"view.full_screen", full_screen},
        {"view.read_mode", read_mode},
        {"view.side_panel", side_panel},
        {"view.tools_pane", tools_pane},
        {"view.palette", palette},
        {"ui.dock.reset", dock_reset},
        {"view.theme", theme},
        {"view.theme.system", theme},
        {"view.theme.light", theme},
        {"view.theme.dark", theme},
        {"comment.list", panel},
        {"form.fields", panel},
        {"a11y.tags", panel},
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
        {"bookmark.add", bookmark},
        {"bookmark.from_structure", bookmark},
        {"edit.attach", attach},
        {"page.properties", page_properties},
        {"page.boxes", page_boxes},
        {"file.properties", properties},
        {"file.word_count", word_count},
        {"bookmark.from_text_styles", text_style_bookmarks},
        {"export.image", export_dialog},
        {"export.text", export_dialog},
        {"export.all_images", export_dialog},
        {"optimize.reduce", optimize},
        {"optimize.advanced", optimize},
        {"doc.compare", compare},
        {"create.blank", create},
        {"create.clipboard", create},
        {"create.images", create},
        {"page.combine", combine},
        {"a11y.check", accessibility},
        {"a11y.find_untagged", accessibility},
        {"a11y.autotag", accessibility},
        {"a11y.report", accessibility},
        {"a11y.reading_options", accessibility},
        {"a11y.alt_text", accessibility},
        {"a11y.autotag_fields", accessibility},
        {"redact.mark", redaction},
        {"redact.pages", redaction},
        {"redact.search", redaction},
        {"redact.properties", redaction},
        {"redact.apply", redaction},
        {"redact.clear", redaction},
        {"redact.sanitize", redaction},
        {"protect.remove_hidden", redaction},
        {"edit.link", link},
        {"edit.links_from_urls", link},
        {"edit.remove_links", link},
        {"measure.export", measure},
        {"form.calculation_order", calculation_order},
        {"sign.fill.check", fill_sign},
        {"sign.fill.cross", fill_sign},
        {"sign.fill.dot", fill_sign},
        {"sign.fill.line", fill_sign},
        {"sign.fill.signature", fill_sign},
        {"sign.fill.initials", fill_sign},
        {"sign.fill.signature.change", fill_sign},
        {"sign.fill.initials.change", fill_sign},
        {"sign.fill.signature.remove", fill_sign},
        {"sign.fill.initials.remove", fill_sign},
        {"sign.fill.text", fill_sign},
        {"sign.fill.date", fill_sign},
        {"edit.image", add_image},
        {"form.prepare", prepare_form},
        {"form.add.text", add_field},
        {"form.add.text_table", add_field},
        {"form.add.checkbox", add_field},
        {"form.add.radio", add_field},
        {"form.add.combo", add_field},
        {"form.add.list", add_field},
        {"form.add.button", add_field},
        {"form.add.image", add_field},
        {"form.add.date", add_field},
        {"form.add.signature", add_field},
        {"form.field.properties", field_properties},
        {"form.tab_order.row", tab_order},
        {"form.tab_order.column", tab_order},
        {"form.tab_order.structure", tab_order},
        {"form.clear", clear_form},
        {"form.flatten", flatten_form},
        {"form.detect", detect_form_fields},
        {"comment.note", comment_tool},
        {"comment.freetext", comment_tool},
        {"comment.highlight", comment_tool},
        {"comment.underline", comment_tool},
        {"comment.strikeout", comment_tool},
        {"comment.squiggly", comment_tool},
        {"comment.ink", comment_tool},
        {"comment.freehand_highlight", comment_tool},
        {"comment.line", comment_tool},
        {"comment.arrow", comment_tool},
        {"comment.square", comment_tool},
        {"comment.circle", comment_tool},
        {"comment.polygon", comment_tool},
        {"comment.polyline", comment_tool},
        {"comment.cloud", comment_tool},
        {"comment.callout", comment_tool},
        {"comment.caret", comment_tool},
        {"comment.replace", comment_tool},
        {"comment.attach", comment_tool},
        {"comment.eraser", comment_tool},
        {"comment.copy", comment_clipboard},
        {"comment.paste", comment_clipboard},
        {"comment.flatten", comment_clipboard},
        {"comment.stamp", stamp_palette},
        {"tools.js_console", scripts_dialog},
        {"tools.document_js", scripts_dialog},
        {"edit.header_footer", marks},
        {"edit.header_footer.update", marks},
        {"edit.header_footer.remove", marks},
        {"edit.watermark", marks},
        {"edit.watermark.update", marks},
        {"edit.watermark.remove", marks},
        {"edit.background", marks},
        {"edit.background.update", marks},
        {"edit.background.remove", marks},
        {"edit.bates", marks},
        {"standards.pdfa", standards},
        {"ocr.recognize", ocr},
        {"ocr.recognize_batch", ocr},
        {"ocr.enhance", ocr},
        {"ocr.enhance_camera", ocr},
        {"ocr.tables", ocr},
        {"page.split", page_dialog},
        {"page.extract", page_dialog},
        {"page.number", page_dialog},
        {"page.rotate_dialog", page_dialog},
        {"page.replace", page_dialog},
        {"comment.import", data_files},
        {"comment.export", data_files},
        {"form.import_data", data_files},
        {"form.export_data", data_files},
        {"form.merge_data", data_files},
        {"comment.summarize", summarize},
        {"export.docx", office_export},
        {"export.odt", office_export},
        {"export.pptx", office_export},
        {"export.html", office_export},
        {"export.rtf", office_export},
        {"measure.distance", measure},
        {"measure.perimeter", measure},
        {"measure.area", measure},
        {"measure.scale", measure},
        {"measure.info", measure},
        {"measure.snap", measure},
        {"actions.wizard", action_wizard},
        {"actions.distribution", action_wizard},
        {"actions.optimize_scans", action_wizard},
        {"ocr.correct", ocr_verify},
        {"ocr.editor", ocr_editor},
    };
    for (const auto& [name, fn] : kTable)
      if (name == id) return &fn;
    return nullptr;
  }
};

bool Actions::has(std::string_view id) {
  return ActionTable::find_fn(id) != nullptr;
}

Executed Actions::run(QuarnApp& app, std::string_view id, std::span<const std::size_t> pages) {
  const ActionTable::Fn* fn = ActionTable::find_fn(id);
  if (!fn) return not_available(app, id);
  if (const auto* on_pages = std::get_if<ActionTable::OnPages>(fn)) return (*on_pages)(app, pages);
  return std::get<ActionTable::ById>(*fn)(app, id);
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
  if (spec.id == "comment.paste" && !app.comments().clipboard) return i18n::t("Copy comments first");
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
