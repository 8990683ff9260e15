/*
 * Decides what happens when the user picks a command, tool, mode or panel, and words the toasts
 * and tips that go with it. A command id is looked up in the command table; it then runs through
 * the host, asks for a file first, or ends in a toast. The tool, mode and panel functions change a
 * ToolState passed in by the caller and call the host for effects outside it. Showing, hiding and
 * restoring the right panel depend on fields these functions share, so they have to be kept in
 * step.
 */
#include "quarn_desktop/commands/commands.hpp"

#include <algorithm>

#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::commands {

namespace cmd = quarn_engine::commands;
namespace catalog = quarn_engine::catalog;

void Host::execute(std::string_view id) {
  toast(not_available_text(id));
}

void Host::show_picker(FileRequest) {
  toast(i18n::t("Couldn't show the file picker. Please try again."));
}

namespace {

// A command as the user knows it: its label, without the trailing
// ellipsis of a menu entry; the id only for one the table does not hold.
std::string command_toast(std::string_view command, std::string when) {
  const cmd::CommandSpec* spec = cmd::command(command);
  if (spec == nullptr || spec->label.empty())
    return i18n::fmt(i18n::t("`{command}` {when}"),
                     {{"command", std::string(command)}, {"when", std::move(when)}});
  std::string label = i18n::menu_label(spec->id, spec->label);
  // The ellipsis takes several bytes in UTF-8, so the label is shortened by its encoded length;
  // cutting one byte would leave a broken character.
  if (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
  return i18n::fmt(i18n::t("\u201c{command}\u201d {when}"),
                   {{"command", std::move(label)}, {"when", std::move(when)}});
}

bool is_text_tool(const state::QuickTool& q) {
  return std::holds_alternative<state::tool::AddText>(q) || std::holds_alternative<state::tool::EditText>(q);
}

// A text tool gives way to the neutral one, and the paragraph it was editing
// is applied rather than lost.
void leave_text_tool(state::ToolState& s, Host& host) {
  if (!is_text_tool(s.quick_tool)) return;
  // The tool changes before the host is called, so the host already sees Select while it finishes
  // the edit.
  s.quick_tool = state::tool::Select{};
  host.finish_text_edit();
}

// Records the panel as the last one shown too, since that is what toggle_side_panel reopens.
void show_panel(state::ToolState& s, state::RightPanel panel) {
  s.right_panel = panel;
  s.last_right_panel = panel;
}

}  // namespace

std::string_view outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return "Done";
    case Outcome::Declined: return "Declined";
    case Outcome::Unknown: return "Unknown";
    case Outcome::Refused: return "Refused";
    case Outcome::NotAvailable: return "NotAvailable";
    case Outcome::Failed: return "Failed";
    case Outcome::Stopped: return "Stopped";
  }
  return "Unknown";
}

// The body's own result passes through untouched. When the guard returns an error instead, its
// message is worded by `tell` and the outcome becomes Stopped, so the caller gets an Executed
// either way.
Executed run_guarded(const std::function<Executed()>& body,
                     const std::function<std::string(const std::string& m)>& tell) {
  auto guarded = quarn_engine::doc_state::guard(body);
  if (guarded) return std::move(*guarded);
  return {Outcome::Stopped, tell(guarded.error())};
}

std::string refusal_text(const cmd::EnableRule& rule, bool document_active) {
  // Undo and redo are answered ahead of the document check because these rules don't depend on an
  // open document: with none open the user still reads "Nothing to undo".
  if (std::holds_alternative<cmd::rule::CanUndo>(rule)) return i18n::t("Nothing to undo");
  if (std::holds_alternative<cmd::rule::CanRedo>(rule)) return i18n::t("Nothing to redo");
  if (!document_active) return i18n::t("Open a document first");
  struct Visit {
    std::string operator()(const cmd::rule::Always&) const { return i18n::t("Open a document first"); }
    std::string operator()(const cmd::rule::Document&) const { return i18n::t("Open a document first"); }
    std::string operator()(const cmd::rule::EditPages&) const { return change(); }
    std::string operator()(const cmd::rule::EditContent&) const { return change(); }
    std::string operator()(const cmd::rule::Annotate&) const { return change(); }
    std::string operator()(const cmd::rule::Extract&) const {
      return i18n::t("The document's security settings don't allow copying text and images");
    }
    std::string operator()(const cmd::rule::Print&) const {
      return i18n::t("The document's security settings don't allow printing");
    }
    std::string operator()(const cmd::rule::FormValues&) const {
      return i18n::t("This document has no form fields you can fill in");
    }
    std::string operator()(const cmd::rule::HasComments&) const {
      return i18n::t("This document has no comments to flatten");
    }
    std::string operator()(const cmd::rule::FormFields&) const {
      return i18n::t("This document has no form fields to flatten");
    }
    std::string operator()(const cmd::rule::HasRedactions&) const {
      return i18n::t("There are no redaction marks (mark text, areas or pages first)");
    }
    std::string operator()(const cmd::rule::HasMark& r) const {
      std::string kind;
      switch (r.kind) {
        case cmd::MarkKind::HeaderFooter: kind = i18n::t("header or footer"); break;
        case cmd::MarkKind::Watermark: kind = i18n::t("watermark"); break;
        case cmd::MarkKind::Background: kind = i18n::t("background"); break;
      }
      return i18n::fmt(i18n::t("This document has no {kind} to change"), {{"kind", kind}});
    }
    std::string operator()(const cmd::rule::CanUndo&) const { return i18n::t("Nothing to undo"); }
    std::string operator()(const cmd::rule::CanRedo&) const { return i18n::t("Nothing to redo"); }
    std::string operator()(const cmd::rule::TwoPageLayout&) const {
      return i18n::t("Switch to two-page view first to show the cover page");
    }
    static std::string change() { return i18n::t("The document's security settings don't allow this change"); }
  };
  return std::visit(Visit{}, rule);
}

// Without a current page the result is empty, even if pages are selected. Otherwise the selection
// wins, in ascending order because it comes from a set: {4, 2} with current page 7 gives 2, 4, and
// an empty selection gives 7.
std::vector<std::size_t> target_pages(const std::set<std::size_t>& selected, std::optional<std::size_t> current) {
  if (!current) return {};
  if (!selected.empty()) return {selected.begin(), selected.end()};
  return {*current};
}

std::string shortcut_label(const weft_ui::tk::Context& ctx, const cmd::Shortcut& shortcut) {
  // The symbol form belongs to macOS, which this program does not run on.
  (void)ctx;
  std::string out;
  // `command` and `ctrl` both stand for the Ctrl key here, so a shortcut that sets both still
  // shows it once. Modifiers come in a fixed order: command, shift and S give Ctrl+Shift+S where
  // the key names are not translated.
  if (shortcut.command || shortcut.ctrl) out += i18n::key_name("Ctrl") + "+";
  if (shortcut.shift) out += i18n::key_name("Shift") + "+";
  out += i18n::key_name(shortcut.key);
  return out;
}

// An unknown id, or a command without a shortcut, fills {key} with empty text, so the template has
// to read well without it.
std::string command_tip(const weft_ui::tk::Context& ctx, std::string_view templ, std::string_view id) {
  std::string key;
  if (const cmd::CommandSpec* spec = cmd::command(id); spec && spec->shortcut)
    key = shortcut_label(ctx, *spec->shortcut);
  return i18n::fmt(templ, {{"key", std::move(key)}});
}

std::string not_available_text(std::string_view command) {
  return command_toast(command, i18n::t("is not available yet"));
}

bool needs_document(const cmd::EnableRule& rule) {
  return !(std::holds_alternative<cmd::rule::Always>(rule) ||
           std::holds_alternative<cmd::rule::CanUndo>(rule) ||
           std::holds_alternative<cmd::rule::CanRedo>(rule));
}

// The pointer refers to the entry inside the catalogue table itself, not to a copy. Null means no
// tool carries the command, which callers use as a test of its own.
const catalog::ToolItem* catalogue_item(std::string_view command) {
  for (const auto& group : catalog::TOOL_GROUPS)
    for (const auto& section : group.sections)
      for (const auto& item : section.items)
        if (item.command == command) return &item;
  return nullptr;
}

FileRequest file_first_request(const cmd::CommandSpec& spec) {
  static constexpr std::string_view kEllipsis = "…";
  std::string title = i18n::menu_label(spec.id, spec.label);
  // Loops because a label may end in more than one ellipsis; each round removes one whole encoded
  // character.
  while (title.size() >= kEllipsis.size() && title.ends_with(kEllipsis))
    title.resize(title.size() - kEllipsis.size());
  FileRequest request;
  request.title = std::move(title);
  request.filters = {
      {i18n::t("PDF"), {"pdf"}},
      {i18n::t("Images and text (converted to PDF)"),
       {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "pcx", "txt", "text"}},
  };
  // The id travels with the request, so whoever handles the chosen file can tell which command
  // asked for it.
  request.command = std::string(spec.id);
  return request;
}

// The four conditions must hold together: no document is open, the command is disabled, its rule
// needs a document, and the tool catalogue lists it. A disabled undo fails the third test and so
// goes on to the host.
bool asks_for_file_first(const cmd::CommandSpec& spec, bool document_open, bool enabled) {
  return !document_open && !enabled && needs_document(spec.enabled) && catalogue_item(spec.id) != nullptr;
}

// An id missing from the command table ends in a toast, worded by whether the tool catalogue knows
// it and gives it a milestone tag. A known command either asks for a file and stops there, or is
// passed to the host. Enabled state is consulted only for the file question, so a disabled command
// can still reach `execute`.
void run_command(Host& host, std::string_view id) {
  const cmd::CommandSpec* spec = cmd::command(id);
  if (!spec) {
    const catalog::ToolItem* item = catalogue_item(id);
    std::string when;
    if (!item)
      when = i18n::t("is not available yet");
    else if (item->tag)
      when = i18n::fmt(i18n::t("ships in milestone {m}"), {{"m", std::string(*item->tag)}});
    else
      when = i18n::t("is available");
    host.toast(command_toast(id, std::move(when)));
    return;
  }
  if (asks_for_file_first(*spec, host.active_tab().has_value(), host.command_enabled(*spec))) {
    FileRequest request = file_first_request(*spec);
    if (host.picker_open()) {
      if (!host.queue_picker(std::move(request)))
        host.toast(i18n::t("Another file dialog is still open. This one will open when it closes."));
    } else {
      host.show_picker(std::move(request));
    }
    return;
  }
  host.execute(id);
}

void select_tool(state::ToolState& s, Host& host, std::string_view tool) {
  s.all_tools_expanded = false;
  s.active_tool = std::string(tool);
  s.left_panel_open = true;
  // Choosing any other tool turns the organize view off again. With no active tab there is no view
  // to change, so the host is left alone.
  if (host.active_tab()) host.set_organize(tool == "organize");
}

void switch_mode(state::ToolState& s, Host& host, state::Mode mode, bool full) {
  using state::Mode;
  const Mode old = s.mode;
  s.mode = mode;
  if (mode != Mode::AllTools) s.all_tools_expanded = false;

  // Edit mode starts with the text editing tool in hand. Going to another mode applies a paragraph
  // still being edited; tools unrelated to text survive the switch, except in Read mode, which
  // resets to Select.
  if (mode == Mode::Edit) {
    s.quick_tool = state::tool::EditText{};
  } else {
    leave_text_tool(s, host);
    if (mode == Mode::Read) s.quick_tool = state::tool::Select{};
  }

  // A partial switch changes the mode, the quick tool and the right panel, but leaves the left
  // panel and the active tool as they were. A full one also opens the left panel and picks the
  // tool that belongs to the mode, or none for AllTools and Read.
  if (full) {
    s.left_panel_open = true;
    if (host.active_tab()) host.set_organize(false);
    switch (mode) {
      case Mode::Edit:
        s.active_tool = std::string("edit");
        break;
      case Mode::Convert:
        s.active_tool = std::string("export");
        break;
      case Mode::Sign:
        s.active_tool = std::string("fill_sign");
        break;
      case Mode::AllTools:
      case Mode::Read:
        s.active_tool.reset();
        break;
    }
  }

  // Read mode shows the page alone; the panel it hid comes back on leaving.
  if (mode == Mode::Read && old != Mode::Read) {
    // Saved only on entry from another mode. Switching from Read to Read would otherwise overwrite
    // the saved panel with the empty one.
    s.read_mode_right_panel = s.right_panel;
    s.right_panel.reset();
    leave_text_tool(s, host);
  } else if (old == Mode::Read && mode != Mode::Read) {
    // A panel opened during Read mode takes precedence over the saved one. The saved value is
    // dropped in both cases, so it can't come back after a later visit.
    if (!s.right_panel) s.right_panel = s.read_mode_right_panel;
    s.read_mode_right_panel.reset();
  }
}

void expand_all_tools(state::ToolState& s, Host& host) {
  // Skipped when the mode is already AllTools, so the active tool and the left panel then stay as
  // they are.
  if (s.mode != state::Mode::AllTools) switch_mode(s, host, state::Mode::AllTools, true);
  s.all_tools_expanded = true;
  if (auto doc = host.active_tab())
    s.left_panel_target = {true, *doc, false};
  else
    s.left_panel_target = {false, std::nullopt, host.combine_open()};
}

void toggle_side_panel(state::ToolState& s) {
  using state::RightPanel;
  // A choice made in Read mode replaces the panel saved on entry; without this reset, closing the
  // panel here would be undone on leaving the mode.
  if (s.mode == state::Mode::Read) s.read_mode_right_panel.reset();
  // Empty when a panel is open, meaning close it; otherwise the panel shown last. Comments has
  // branches of its own because it keeps a separate closed flag that must change along with the
  // general one.
  const std::optional<RightPanel> target = s.right_panel ? std::nullopt : std::optional(s.last_right_panel);
  if (target == RightPanel::Comments) {
    s.comments_panel_closed = false;
    s.right_panel_closed = false;
    show_panel(s, RightPanel::Comments);
  } else if (s.right_panel == RightPanel::Comments) {
    s.comments_panel_closed = true;
    s.right_panel_closed = true;
    s.right_panel.reset();
  } else if (!s.right_panel) {
    s.right_panel_closed = false;
    s.right_panel = target;
    if (target) s.last_right_panel = *target;
  } else {
    s.right_panel_closed = true;
    s.right_panel.reset();
  }
}

// Unlike the toggle, asking for the panel that is already open keeps it open. An empty choice
// closes the open panel and sets its closed flags; with none open, the flags stay unchanged.
void choose_right_panel(state::ToolState& s, std::optional<state::RightPanel> panel) {
  using state::RightPanel;
  if (s.mode == state::Mode::Read) s.read_mode_right_panel.reset();
  if (panel == RightPanel::Comments) {
    s.comments_panel_closed = false;
    s.right_panel_closed = false;
    show_panel(s, RightPanel::Comments);
  } else if (panel) {
    s.right_panel_closed = false;
    show_panel(s, *panel);
  } else if (s.right_panel == RightPanel::Comments) {
    s.comments_panel_closed = true;
    s.right_panel_closed = true;
    s.right_panel.reset();
  } else if (s.right_panel) {
    s.right_panel_closed = true;
    s.right_panel.reset();
  }
}

// A form tool counts only while the left panel is open, whereas a Field quick tool counts by
// itself. Preview overrides both.
bool is_preparing(const state::ToolState& s) {
  if (s.form_preview) return false;
  const bool form_tool =
      s.active_tool &&
      (state::tool_is(s, "form") || std::holds_alternative<state::left::CalculationOrder>(*s.active_tool));
  return (s.left_panel_open && form_tool) || std::holds_alternative<state::tool::Field>(s.quick_tool);
}

// True means the list has changed. An unknown group or one already pinned returns false with no
// toast, which keeps the list free of duplicates.
bool pin_tool(std::vector<std::string>& pinned, Host& host, std::string_view group) {
  const catalog::ToolGroup* g = catalog::group(group);
  if (!g) return false;
  if (std::find(pinned.begin(), pinned.end(), group) != pinned.end()) return false;
  pinned.emplace_back(group);
  host.toast(i18n::fmt(i18n::t("Pinned {tool} to Home"), {{"tool", i18n::t(g->title)}}));
  return true;
}

void unpin_tool(std::vector<std::string>& pinned, Host& host, std::string_view group) {
  auto it = std::find(pinned.begin(), pinned.end(), group);
  if (it == pinned.end()) return;
  pinned.erase(it);
  // The entry is already erased at this point, so a pinned name the catalogue no longer holds can
  // still be removed; it just gets no toast.
  if (const catalog::ToolGroup* g = catalog::group(group))
    host.toast(i18n::fmt(i18n::t("Unpinned {tool} from Home"), {{"tool", i18n::t(g->title)}}));
}

}  // namespace quarn_desktop::commands
