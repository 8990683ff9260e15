// The main menu: the six menus built afresh from the command table, the
// recent files, the open tabs and the tool catalogue in each frame that can
// show their entries, then laid out and shown as the in-window menu bar.

#include <algorithm>
#include <initializer_list>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/menus/main_menu.hpp"
#include "quarn_desktop/menus/menus.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/catalog.hpp"
#include "weft_menu/layout.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::menus {

namespace tk = weft_ui::tk;
namespace model = weft_menu::model;
namespace cmd = quarn_engine::commands;
using model::Node;

namespace {

// Stands for a separator in the id lists below. Builder::add compares against it before treating a
// string as a command, so it must never equal a command id.
constexpr std::string_view kSeparator = "\u2014";

// The entries that are one choice out of several. MainMenu::item gives them the radio mark; the
// side panel rows do not pass through there and set theirs in view_menu.
bool radio_item(std::string_view id) {
  return id == "view.theme.dark" || id == "view.theme.light" || id == "view.theme.system" ||
         id == "view.layout.single" || id == "view.layout.two_up";
}

// Gives none when the key's name does not parse; the entry then still appears, only without a
// shortcut beside it.
std::optional<model::Chord> chord_of(const cmd::Shortcut& shortcut) {
  auto key = weft_keymap::chord::parse_key(shortcut.key);
  if (!key) return std::nullopt;
  model::Chord chord;
  chord.key = *key;
  chord.mods.cmd = shortcut.command;
  chord.mods.ctrl = shortcut.ctrl;
  chord.mods.shift = shortcut.shift;
  return chord;
}

// The document of the tab in front; none on the home screen.
std::optional<quarn_engine::doc_state::DocId> front_doc(const open::AppState& docs) {
  // An active index past the end of the tabs counts as no document, which keeps the lookup below
  // in range. bar() also relies on this check before it reads docs.active.
  if (!docs.active || *docs.active >= docs.tabs.size()) return std::nullopt;
  return docs.tabs[*docs.active].doc;
}

// Builds node lists, remembering every id it placed so the Tools submenu
// leaves them out.
struct Builder {
  MainMenu& menu;
  // Grows in the order the menus are built, so it is complete for tools_menu only once every other
  // entry has been placed.
  std::vector<std::string> shown;

  Node item(std::string_view id, std::optional<std::string> label = std::nullopt) {
    // The id is recorded even when a caller gives its own label, since what matters to the Tools
    // submenu is the command and not its wording.
    shown.emplace_back(id);
    return menu.item(id, std::move(label));
  }
  void add(std::vector<Node>& nodes, std::initializer_list<std::string_view> ids) {
    for (std::string_view id : ids) {
      // Separators skip item(), so they are neither looked up as commands nor recorded in shown.
      if (id == kSeparator)
        nodes.emplace_back(model::Separator{});
      else
        nodes.push_back(item(id));
    }
  }
  std::vector<Node> list(std::initializer_list<std::string_view> ids) {
    std::vector<Node> nodes;
    add(nodes, ids);
    return nodes;
  }
  // Records nothing, so a caller whose submenu title stands for a command has to add that id to
  // shown itself, as file_menu does for file.open_recent.
  static Node submenu(std::string title, std::vector<Node> children) {
    model::Submenu sub;
    sub.title = std::move(title);
    sub.children = std::move(children);
    return sub;
  }
};

std::vector<Node> file_menu(Builder& b, const open::AppState& docs) {
  std::vector<Node> nodes;
  b.add(nodes, {"create.blank", "file.open"});

  std::vector<Node> recent;
  for (std::size_t i = 0; i < docs.recent.size(); ++i) {
    model::Item entry;
    // The row carries its position in docs.recent, not the path; MainMenu::run looks the path up
    // again and checks the index against the list as it is then. The id is the same for every row,
    // and only the argument tells them apart.
    entry.command = model::CommandRef("file.open_recent", nlohmann::json{{"index", i}});
    entry.label = docs.recent[i].name;
    recent.emplace_back(std::move(entry));
  }
  // The submenu is never empty: with no recent files it holds the single entry file.no_recent,
  // which enabled() always greys.
  if (!recent.empty()) {
    recent.emplace_back(model::Separator{});
    recent.push_back(b.item("file.clear_recent", i18n::t("Clear Recent Files")));
  } else {
    recent.push_back(b.item("file.no_recent"));
  }
  // The submenu's title borrows the command's label from the table, with a fixed English label as
  // fallback when the table has no such command.
  const cmd::CommandSpec* open_recent = cmd::command("file.open_recent");
  std::string title = open_recent ? i18n::menu_label("file.open_recent", open_recent->label)
                                  : i18n::menu_label("file.open_recent", "Open Recent");
  // The recent rows and the title were made without item(), so the id is recorded by hand;
  // otherwise a tool using file.open_recent would appear again under Tools.
  b.shown.emplace_back("file.open_recent");
  nodes.push_back(Builder::submenu(std::move(title), std::move(recent)));

  b.add(nodes, {"file.pin_folder", kSeparator, "page.combine"});
  nodes.push_back(Builder::submenu(
      i18n::t("Create"),
      b.list({"create.file", "create.multiple", "create.multiple_separate", "create.images", "create.clipboard"})));
  b.add(nodes, {kSeparator, "file.save", "file.save_as", "file.revert", kSeparator, "file.close", "file.close_all",
                kSeparator, "optimize.reduce", "optimize.advanced"});
  nodes.push_back(Builder::submenu(
      i18n::t("Export"), b.list({"export.docx", "export.odt", "export.pptx", "export.rtf", "export.html",
                                 "export.text", kSeparator, "export.image", "export.all_images", kSeparator,
                                 "ocr.tables"})));
  b.add(nodes, {kSeparator, "file.properties", "file.word_count", kSeparator, "print.dialog"});
  return nodes;
}

std::vector<Node> edit_menu(Builder& b) {
  std::vector<Node> nodes = b.list({"edit.undo", "edit.redo", kSeparator, "edit.cut", "edit.copy", "edit.paste",
                                    "edit.delete", kSeparator, "comment.copy", "comment.paste", kSeparator,
                                    "edit.select_all"});
  nodes.push_back(Builder::submenu(
      i18n::t("Pages"),
      b.list({"page.organize", kSeparator, "page.insert_blank", "page.insert", "page.replace", "page.extract",
              "page.split", "page.duplicate", "page.delete", kSeparator, "page.rotate", "page.rotate_ccw",
              "page.rotate_dialog", "page.reverse", kSeparator, "page.crop", "page.boxes", "page.number",
              "page.properties", kSeparator, "bookmark.add", "bookmark.from_structure",
              "bookmark.from_text_styles"})));
  b.add(nodes, {kSeparator, "edit.find", "edit.advanced_search", kSeparator, "edit.column_select", "edit.snapshot",
                kSeparator, "edit.attach", "form.clear", kSeparator, "app.preferences"});
  return nodes;
}

std::vector<Node> sign_menu(Builder& b) {
  std::vector<Node> fill;
  // The labels given here replace those from the command table, while item() still looks up the
  // shortcut by id.
  fill.push_back(b.item("sign.fill.text", i18n::t("Add text")));
  fill.push_back(b.item("sign.fill.check", i18n::t("Checkmark")));
  fill.push_back(b.item("sign.fill.cross", i18n::t("Cross")));
  fill.push_back(b.item("sign.fill.dot", i18n::t("Dot")));
  fill.push_back(b.item("sign.fill.line", i18n::t("Line")));
  fill.push_back(b.item("sign.fill.date", i18n::t("Date")));
  fill.push_back(b.item("sign.fill.signature", i18n::t("Signature")));
  fill.push_back(b.item("sign.fill.initials", i18n::t("Initials")));
  std::vector<Node> nodes;
  nodes.push_back(Builder::submenu(i18n::t("Fill & Sign"), std::move(fill)));
  b.add(nodes, {kSeparator, "sign.fill.signature.change", "sign.fill.initials.change", "sign.fill.signature.remove",
                "sign.fill.initials.remove"});
  return nodes;
}

std::vector<Node> view_menu(Builder& b) {
  std::vector<Node> nodes;
  nodes.push_back(Builder::submenu(
      i18n::t("Zoom"), b.list({"view.zoom.actual_size", "view.zoom.page_level", "view.zoom.fit_width",
                               "view.zoom.fit_height", "view.fit_visible", kSeparator, "view.zoom.in",
                               "view.zoom.out", kSeparator, "view.marquee_zoom"})));
  nodes.push_back(Builder::submenu(i18n::t("Rotate view"), b.list({"view.rotate.cw", "view.rotate.ccw"})));
  nodes.push_back(Builder::submenu(
      i18n::t("Page navigation"),
      b.list({"view.focus_page_input", kSeparator, "view.previous_view", "view.next_view"})));
  nodes.push_back(Builder::submenu(
      i18n::t("Page display"),
      b.list({"view.layout.single", "view.layout.two_up", kSeparator, "view.continuous", "view.page_gaps",
              "view.layout.cover", kSeparator, "view.fit_width_scrolling", "view.fit_one_page"})));
  b.add(nodes, {kSeparator, "view.side_panel", "view.tools_pane"});

  std::vector<Node> panels;
  for (const menus::PanelRow& row : menus::PANELS) {
    model::Item entry;
    // All panel rows share the id view.panel and differ only in the argument, so label and mark
    // are set here: item() looks labels up by id alone and would name every row alike. The checked
    // state is later found by reading the panel back from the argument.
    entry.command = model::CommandRef("view.panel", nlohmann::json{{"panel", row.name}});
    entry.label = i18n::t(row.label);
    entry.mark = model::mark::Radio{};
    panels.emplace_back(std::move(entry));
  }
  nodes.push_back(Builder::submenu(i18n::t("Side panels"), std::move(panels)));
  b.add(nodes, {"comment.list", "form.fields", "ui.dock.reset", kSeparator, "view.full_screen", "view.read_mode"});
  nodes.push_back(Builder::submenu(i18n::t("Display theme"),
                                   b.list({"view.theme.system", "view.theme.light", "view.theme.dark"})));
  nodes.emplace_back(model::Separator{});
  // Last, so that it sees every id the other menus placed.
  nodes.push_back(Builder::submenu(i18n::t("Tools"), {}));
  // An index is kept rather than a reference, since the push_back that follows may move the nodes
  // in memory.
  const std::size_t tools_at = nodes.size() - 1;
  nodes.push_back(b.item("view.palette"));
  // Every id in b.shown is now final, including view.palette, so none of them is repeated under
  // Tools.
  std::get<model::Submenu>(nodes[tools_at]).children = b.menu.tools_menu(b.shown);
  return nodes;
}

// With tidy set to false the nodes go in exactly as given; bar() asks for that only for the Window
// menu.
model::Menu menu(std::string title, std::vector<Node> nodes, model::MenuKind kind, bool tidy = true) {
  model::Menu m;
  m.title = std::move(title);
  m.nodes = tidy ? model::tidy(std::move(nodes)) : std::move(nodes);
  m.kind = kind;
  return m;
}

}  // namespace

// The label comes from the first source that has one: the command table, then the extra rows, then
// the id itself, so an unknown id shows up as its own name. A label passed in overrides all three
// but leaves the shortcut alone.
Node MainMenu::item(std::string_view id, std::optional<std::string> label) {
  model::Item item;
  item.command = model::CommandRef(std::string(id));
  std::optional<cmd::Shortcut> shortcut;
  if (const cmd::CommandSpec* spec = cmd::command(id)) {
    const open::AppState& docs = services_.documents();
    // The wording can depend on the session and the document in front, so the label is worked out
    // on each build and not stored with the entry.
    std::string english = cmd::current_label(*spec, docs.session, front_doc(docs));
    item.label = i18n::menu_label(id, english);
    shortcut = spec->shortcut;
    // Copy keeps the system's copy key even though the table gives it none.
    if (!shortcut && id == "edit.copy") shortcut = cmd::Shortcut{"C", true, false, false};
  } else if (const menus::Extra* row = menus::extra(id)) {
    item.label = i18n::t(row->label);
    shortcut = row->shortcut;
  } else {
    item.label = std::string(id);
  }
  if (label) item.label = std::move(*label);
  if (shortcut) item.shortcut = chord_of(*shortcut);
  if (radio_item(id)) item.mark = model::mark::Radio{};
  return item;
}

// Offers the catalogue's commands that have no place elsewhere in the menus. The caller must pass
// a finished list of placed ids, as this method cannot notice entries added afterwards.
std::vector<Node> MainMenu::tools_menu(const std::vector<std::string>& shown) {
  std::vector<Node> groups;
  for (const auto& group : quarn_engine::catalog::TOOL_GROUPS) {
    if (group.tag) continue;
    std::vector<Node> children;
    // Kept for one group only: a command listed twice within a group appears once, but two groups
    // may both offer it.
    std::vector<std::string_view> taken;
    for (const auto& [section, items] : group.ready_sections()) {
      (void)section;
      // Added before it is known whether the section yields an entry, so a list can begin with a
      // separator or hold several in a row at this point. The nodes pass through menu() with
      // tidying on when bar() assembles the View menu.
      children.emplace_back(model::Separator{});
      for (const auto* tool : items) {
        // A tool without a command list is offered as its one command under the tool's title. A
        // tool with a list contributes one entry for each command, and these keep the commands'
        // own labels, since one title for several rows would not tell them apart.
        const bool single = tool->commands.empty();
        // The one-element span points at the command inside the catalogue's own tool, so both
        // cases run through the same loop without a copy.
        std::span<const std::string_view> ids = single ? std::span<const std::string_view>(&tool->command, 1)
                                                       : tool->commands;
        for (std::string_view id : ids) {
          // Leaves out ids the command table does not know, ids another menu already shows and ids
          // this group has already taken.
          if (!cmd::command(id) || std::ranges::find(shown, id) != shown.end() ||
              std::ranges::find(taken, id) != taken.end())
            continue;
          taken.push_back(id);
          children.push_back(item(id, single ? std::optional<std::string>(i18n::t(tool->title)) : std::nullopt));
        }
      }
    }
    model::Submenu sub;
    sub.title = i18n::t(group.title);
    sub.children = std::move(children);
    groups.emplace_back(std::move(sub));
  }
  return groups;
}

// Builds the nodes of every menu first, then assembles the bar in its visible order, and asks for
// the state of the entries last, once all of them are in place.
model::MenuBar MainMenu::bar(tk::Context& ctx) {
  const open::AppState& docs = services_.documents();
  const std::vector<canvas::DocView>& views = neighbours_.views();
  // One builder serves all the menus, so that shown gathers the ids of the whole bar.
  Builder b{*this, {}};
  std::vector<Node> file = file_menu(b, docs);
  std::vector<Node> edit = edit_menu(b);
  std::vector<Node> sign = sign_menu(b);
  std::vector<Node> window = b.list({"view.next_tab", "view.previous_tab"});
  std::vector<Node> help = b.list({"help.guide", kSeparator, "help.shortcuts", kSeparator, "help.app_page",
                                   kSeparator, "help.check_updates", kSeparator, "help.about"});
  // Built after the others although it stands third in the bar: its Tools submenu leaves out
  // whatever b.shown holds by now.
  std::vector<Node> view = view_menu(b);

  model::MenuBar bar;
  bar.menus.push_back(menu(i18n::t("File"), std::move(file), model::MenuKind::File));
  bar.menus.push_back(menu(i18n::t("Edit"), std::move(edit), model::MenuKind::Edit));
  bar.menus.push_back(menu(i18n::t("View"), std::move(view), model::MenuKind::View));
  bar.menus.push_back(menu(i18n::t("Sign"), std::move(sign), model::MenuKind::Other));
  bar.menus.push_back(menu(i18n::t("Window"), std::move(window), model::MenuKind::Window, false));
  bar.menus.push_back(menu(i18n::t("Help"), std::move(help), model::MenuKind::Help));

  const bool showing = front_doc(docs).has_value();
  for (std::size_t n = 0; n < docs.tabs.size(); ++n) {
    // Views are matched to tabs by position. A tab with no view at its position, or whose document
    // the session no longer holds, gets no row.
    if (n >= views.size() || docs.session.get(views[n].doc) == nullptr) continue;
    auto label = canvas::tab_label(docs.session, views[n]);
    if (!label) continue;
    model::Document document;
    // The index is the tab's own position, not the row's. If the second of three tabs is skipped,
    // the two rows carry 0 and 2, which is what MainMenu::run needs to set docs.active.
    document.command = model::CommandRef("window.document", nlohmann::json{{"index", n}});
    document.title = std::move(*label);
    // showing comes first because it proves that docs.active holds a value; on the home screen no
    // row is current.
    document.current = showing && n == *docs.active;
    bar.documents.push_back(std::move(document));
  }

  bar.tag_item(model::command("help.about"), model::Role::About);
  bar.tag_item(model::command("app.preferences"), model::Role::Preferences);

  std::vector<model::CommandRef> documents;
  for (const auto& document : bar.documents) documents.push_back(document.command);
  weft_menu::keymap::apply_state(bar, documents, [&](const model::CommandRef& ref) {
    // The probe carries only the command and its arguments. That is enough, since state() decides
    // from these and never reads the label or the mark.
    model::Item probe;
    probe.command = ref;
    return state(ctx, probe);
  });
  return bar;
}

namespace {

model::MenuBar laid_out(const model::MenuBar& bar) {
  weft_menu::layout::LayoutOptions options;
  options.app = "QUARN";
  options.translate = translate;
  return weft_menu::layout::desktop_bar(bar, model::Platform::Linux, "Quit", options);
}

// Whether this frame's bar draws no entry: no menu is open, and the frame
// has no input (a press, a key, an accessibility action) that could open
// one before the bar is drawn.
bool titles_only(const tk::Context& ctx) {
  return !ctx.memory().read<tk::Id>(weft_menu::bar::MenuBarUi::popup_key()) && ctx.input().events.empty();
}

// The pass whose primary press went to the menu bar.
tk::Id menu_press_key() { return tk::Id::from("quarn-main-menu").with("press"); }

// Whether this frame's primary press is the bar's: on its row of titles or
// on one of the menus open as the press came, as the bar judges a press
// that keeps its menus open.
bool press_is_the_bars(const tk::Context& ctx, tk::Rect bar, const std::optional<weft_menu::bar::nav::Nav>& open) {
  const tk::InputState& in = ctx.input();
  if (!in.pressed(tk::PointerButton::Primary) || !in.pointer_pos) return false;
  return bar.contains(*in.pointer_pos) || (open && open->on_open_level(ctx, *in.pointer_pos));
}

}  // namespace

MenuInput MainMenu::input(tk::Context& ctx) {
  MenuInput in;
  // A frame that can show only the titles reuses the stored ones and skips the whole build. The
  // language is compared because the titles are stored already translated.
  if (titles_ && titles_language_ == i18n::current() && titles_only(ctx)) {
    in.bar = *titles_;
  } else {
    in.bar = laid_out(bar(ctx));
    titles_.emplace();
    // Keeps title and kind but no entries, so the stored bar must not be used in a frame where a
    // menu could open; titles_only guards that.
    for (const auto& m : in.bar.menus) titles_->menus.push_back(model::Menu{m.title, {}, m.kind});
    titles_language_ = i18n::current();
  }
  in.modal = neighbours_.modal();
  // The function holds this, so the returned MenuInput must not outlive the MainMenu.
  in.disabled_reason = [this](std::string_view id) -> std::optional<std::string> {
    const auto* spec = quarn_engine::commands::command(id);
    // Entries outside the command table, such as the extra rows, have no reason to give and show
    // no hover text.
    if (spec == nullptr) return std::nullopt;
    return neighbours_.disabled_reason(*spec);
  };
  return in;
}

std::vector<model::CommandRef> show(tk::Ui& ui, const MenuInput& input, float max_width) {
  tk::Context& ctx = ui.ctx();
  weft_menu::bar::MenuBarUi shown(input.bar);
  shown.max_width = max_width;
  shown.translate = translate;
  shown.id = tk::Id::from("quarn-main-menu");
  shown.english_lookup = english;
  shown.gate.modal = input.modal;
  shown.gate.text_focus = ctx.wants_keyboard_input();
  // A greyed entry says why on hover, as its command would if run.
  shown.on_disabled_hover = [&input, &ctx](const tk::Response& row, const model::CommandRef& ref) {
    if (!input.disabled_reason) return;
    if (auto reason = input.disabled_reason(ref.id)) widgets::hover_text(ctx, row, *reason);
  };
  // Read before the bar is drawn, because drawing may handle the press and close the menus. Read
  // afterwards, a press on an entry of an open menu could look like a press outside the bar.
  const auto open = ctx.memory().read<weft_menu::bar::nav::Nav>(shown.nav_key());
  // Chosen entries run at the start of the next frame.
  std::vector<model::CommandRef> chosen = shown.show(ui);
  // Leaves the pass number for keep_typing, which honours the press only within the same pass; a
  // number from an earlier pass no longer matches and needs no clearing.
  if (press_is_the_bars(ctx, ctx.access().node(shown.id).bounds, open))
    ctx.memory().insert(menu_press_key(), ctx.pass());
  // Without this the chosen command could wait for the next input before a frame comes to run it.
  if (!chosen.empty()) ctx.request_repaint();
  return chosen;
}

void MainMenu::note_typing(const tk::Context& ctx) {
  // Remembers the focused widget only while it takes text. This has to run before a press in the
  // frame can move the focus, and keep_typing after show(), which records the press.
  typing_ = ctx.wants_keyboard_input() ? ctx.focused() : std::nullopt;
}

void MainMenu::keep_typing(tk::Context& ctx) {
  // The field let the keyboard go to a press elsewhere; the bar's press
  // gives it back, still a text field holding it, so the next frame's menus
  // see it before the field is drawn again.
  if (typing_ && ctx.focused() != typing_ && ctx.memory().read<std::uint64_t>(menu_press_key()) == ctx.pass()) {
    ctx.request_focus(*typing_);
    ctx.note_text_input(*typing_);
  }
  // The note serves one frame; kept longer, it could pull the focus back to a field the user has
  // left.
  typing_.reset();
}

}  // namespace quarn_desktop::menus
