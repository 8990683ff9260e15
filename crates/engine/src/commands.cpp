/*
 * Holds the fixed table of the application's commands and answers three questions about a row:
 * where it is, whether it can run now, and what its label reads. A caller finds a row by
 * identifier with command(), then passes it with the session and the active document's id to
 * is_enabled or current_label. Both resolve that id to a document pointer through the same helper,
 * and a null pointer stands for having no document. Availability is decided by visiting the row's
 * rule with a set of overloads, so the table holds data only and the tests live in one place.
 */
#include "quarn_engine/commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "document_access.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_engine::commands {

namespace {
// An empty optional for rows that belong to no menu, such as page.copy. It is constexpr because
// COMMANDS is constinit, which requires every value in the table to be usable in constant
// initialization.
constexpr std::optional<std::string_view> kNoMenu;
// The same device for rows without a shortcut. It keeps "no shortcut" distinct from a Shortcut
// whose modifiers are all false, which is a real key: F1 for help.guide or F4 for view.side_panel.
constexpr std::optional<Shortcut> kNoKey;
}  // namespace

// One row per command: menu, identifier, English label, icon, shortcut
// (key, command, shift, ctrl), availability rule, and `false` where the
// shortcut stays with a focused text field.
// clang-format off
constinit const std::array<CommandSpec, kCommandCount> COMMANDS = {{
    {kNoMenu, "view.select_tool", "Select", "mouse-pointer-2", kNoKey, rule::Document{}},
    {kNoMenu, "view.hand_tool", "Hand", "hand", kNoKey, rule::Document{}},
    {"File", "file.open", "Open…", "folder-open", Shortcut{"O", true, false, false}, rule::Always{}},
    {"File", "file.open_recent", "Open Recent", "clock", kNoKey, rule::Always{}},
    {kNoMenu, "file.clear_recent", "Clear Recent Files", "trash-2", kNoKey, rule::Always{}},
    {"File", "file.pin_folder", "Pin folder to Home…", "folder-plus", kNoKey, rule::Always{}},
    {"File", "create.blank", "New blank PDF", "file-plus-2", kNoKey, rule::Always{}},
    {kNoMenu, "measure.distance", "Measure distance", "ruler", kNoKey, rule::Annotate{}},
    {kNoMenu, "measure.perimeter", "Measure perimeter", "ruler", kNoKey, rule::Annotate{}},
    {kNoMenu, "measure.area", "Measure area", "ruler", kNoKey, rule::Annotate{}},
    {kNoMenu, "measure.scale", "Set measurement scale", "ruler", kNoKey, rule::Annotate{}},
    {kNoMenu, "measure.info", "Measurement information", "ruler", kNoKey, rule::Document{}},
    {kNoMenu, "measure.snap", "Measurement snapping", "ruler", kNoKey, rule::Document{}},
    {kNoMenu, "measure.export", "Export measurements as CSV", "file-output", kNoKey, rule::Document{}},
    {kNoMenu, "page.copy", "Copy pages", "copy", kNoKey, rule::Document{}},
    {kNoMenu, "page.cut", "Cut pages", "scissors", kNoKey, rule::EditPages{}},
    {kNoMenu, "page.paste", "Paste pages", "clipboard-paste", kNoKey, rule::EditPages{}},
    {"File", "create.file", "Create PDF from file…", "file-input", kNoKey, rule::Always{}},
    {"File", "create.multiple", "Create PDF from multiple files…", "files", kNoKey, rule::Always{}},
    {"File", "create.multiple_separate", "Create separate PDFs…", "files", kNoKey, rule::Always{}},
    {"File", "create.images", "Create PDF from images…", "image", kNoKey, rule::Always{}},
    {"File", "create.clipboard", "Create PDF from clipboard", "copy-plus", kNoKey, rule::Always{}},
    {"File", "page.combine", "Combine files…", "files", kNoKey, rule::Always{}},
    {"File", "file.save", "Save", "save", Shortcut{"S", true, false, false}, rule::Document{}},
    {"File", "file.save_as", "Save as…", "save", Shortcut{"S", true, true, false}, rule::Document{}},
    {"File", "file.close", "Close file", "x", Shortcut{"W", true, false, false}, rule::Document{}},
    {"File", "file.close_all", "Close all", "x", Shortcut{"W", true, true, false}, rule::Document{}},
    {"File", "file.revert", "Revert", "rotate-ccw", kNoKey, rule::CanUndo{}},
    {"File", "print.dialog", "Print…", "printer", Shortcut{"P", true, false, false}, rule::Print{}},
    {"File", "file.properties", "Document properties…", "info", Shortcut{"D", true, false, false}, rule::Document{}},
    {"File", "file.word_count", "Word count…", "hash", kNoKey, rule::Extract{}},
    {"Edit", "edit.undo", "Undo", "undo-2", Shortcut{"Z", true, false, false}, rule::CanUndo{}, false},
    {"Edit", "edit.redo", "Redo", "redo-2", Shortcut{"Z", true, true, false}, rule::CanRedo{}, false},
    {"Edit", "edit.find", "Find…", "search", Shortcut{"F", true, false, false}, rule::Document{}},
    {"Edit", "edit.advanced_search", "Advanced search…", "search", Shortcut{"F", true, true, false}, rule::Document{}},
    {"View", "view.palette", "Find tools and commands…", "search", Shortcut{"K", true, false, false}, rule::Always{}},
    {kNoMenu, "view.layout.single", "Single page", "file-text", kNoKey, rule::Document{}},
    {kNoMenu, "view.layout.two_up", "Two-page view", "columns-2", kNoKey, rule::Document{}},
    {kNoMenu, "view.continuous", "Continuous scrolling", "arrow-up-down", kNoKey, rule::Document{}},
    {kNoMenu, "view.page_gaps", "Show gaps between pages", "arrow-up-down", kNoKey, rule::Document{}},
    {kNoMenu, "view.layout.cover", "Show cover page in two-page view", "bookmark", kNoKey, rule::TwoPageLayout{}},
    {kNoMenu, "view.hide_images", "Hide images", "image", kNoKey, rule::Document{}},
    {kNoMenu, "view.hide_text", "Hide text layer", "type", kNoKey, rule::Document{}},
    {kNoMenu, "view.fit_width_scrolling", "Fit to width scrolling", "arrow-left-right", kNoKey, rule::Document{}},
    {kNoMenu, "view.fit_one_page", "Fit one full page", "maximize-2", kNoKey, rule::Document{}},
    {kNoMenu, "view.fit_visible", "Fit visible", "scan", Shortcut{"3", true, false, false}, rule::Document{}},
    {"View", "view.marquee_zoom", "Marquee zoom", "zoom-in", kNoKey, rule::Document{}},
    {"Edit", "edit.copy", "Copy", "copy", kNoKey, rule::Extract{}},
    {"Edit", "comment.copy", "Copy comments", "copy", kNoKey, rule::Document{}},
    {"Edit", "comment.paste", "Paste comments", "clipboard-paste", kNoKey, rule::Annotate{}},
    {"Edit", "edit.column_select", "Column select", "text-select", kNoKey, rule::Document{}},
    {"Edit", "edit.snapshot", "Take a snapshot", "camera", kNoKey, rule::Extract{}},
    {"View", "view.full_screen", "Full screen mode", "maximize", Shortcut{"L", true, false, false}, rule::Document{}},
    {"View", "view.read_mode", "Read mode", "book-open", Shortcut{"H", true, false, true}, rule::Document{}},
    {"View", "view.next_tab", "Next tab", "chevron-right", Shortcut{"Tab", false, false, true}, rule::Always{}},
    {"View", "view.previous_tab", "Previous tab", "chevron-left", Shortcut{"Tab", false, true, true}, rule::Always{}},
    {kNoMenu, "view.previous_view", "Previous view", "chevron-left", Shortcut{"[", true, false, false}, rule::Document{}},
    {kNoMenu, "view.next_view", "Next view", "chevron-right", Shortcut{"]", true, false, false}, rule::Document{}},
    {"View", "view.focus_page_input", "Go to page…", "text-cursor-input", Shortcut{"N", true, true, false}, rule::Document{}},
    {"View", "view.side_panel", "Show or hide the side panel", "panel-right", Shortcut{"F4", false, false, false}, rule::Always{}},
    {"View", "view.tools_pane", "Show or hide the Tools panel", "panel-left", Shortcut{"F4", false, true, false}, rule::Always{}},
    {"View", "ui.dock.reset", "Reset side panels", "settings", kNoKey, rule::Always{}},
    {kNoMenu, "view.theme", "Switch light / dark theme", "moon", kNoKey, rule::Always{}},
    {kNoMenu, "view.theme.system", "Use system setting", "settings", kNoKey, rule::Always{}},
    {kNoMenu, "view.theme.light", "Light gray", "sun", kNoKey, rule::Always{}},
    {kNoMenu, "view.theme.dark", "Dark gray", "moon", kNoKey, rule::Always{}},
    {"View", "comment.list", "Comments panel", "message-square-text", kNoKey, rule::Document{}},
    {kNoMenu, "comment.note", "Add a sticky note", "sticky-note", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.freetext", "Add a text box", "type", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.highlight", "Highlight text", "highlighter", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.underline", "Underline text", "underline", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.strikeout", "Strikethrough text", "strikethrough", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.squiggly", "Squiggly underline text", "spline", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.freehand_highlight", "Freehand-Highlight", "highlighter", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.ink", "Draw freehand", "pencil", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.line", "Draw a line", "minus", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.arrow", "Draw an arrow", "move-right", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.square", "Draw a rectangle", "square", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.circle", "Draw an oval", "circle", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.polygon", "Draw a polygon", "pentagon", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.polyline", "Draw connected lines", "spline", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.cloud", "Draw a cloud", "cloud", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.callout", "Add a callout", "message-square-quote", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.caret", "Insert text", "text-cursor-input", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.replace", "Replace text", "replace", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.attach", "Attach a file", "paperclip", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.eraser", "Erase drawings", "eraser", kNoKey, rule::Annotate{}},
    {"View", "form.fields", "Form fields panel", "list", kNoKey, rule::Document{}},
    {"Edit", "form.clear", "Clear form", "eraser", kNoKey, rule::FormValues{}},
    {kNoMenu, "comment.flatten", "Flatten comments", "layers", kNoKey, rule::HasComments{}},
    {kNoMenu, "comment.import", "Import comments…", "file-input", kNoKey, rule::EditContent{}},
    {kNoMenu, "comment.stamp", "Add a stamp", "stamp", kNoKey, rule::Annotate{}},
    {kNoMenu, "comment.export", "Export all comments to data file…", "file-output", kNoKey, rule::HasComments{}},
    {kNoMenu, "comment.hide_all", "Hide all comments", "eye-off", kNoKey, rule::Document{}},
    {kNoMenu, "comment.summarize", "Summarize comments", "file-text", kNoKey, rule::HasComments{}},
    {kNoMenu, "form.import_data", "Import form data…", "file-input", kNoKey, rule::FormFields{}},
    {kNoMenu, "form.export_data", "Export form data…", "file-output", kNoKey, rule::FormFields{}},
    {kNoMenu, "standards.pdfa", "PDF/A…", "file-check", kNoKey, rule::Document{}},
    {kNoMenu, "actions.wizard", "Action Wizard…", "list-checks", kNoKey, rule::Always{}},
    {kNoMenu, "actions.distribution", "Prepare for distribution…", "send", kNoKey, rule::Always{}},
    {kNoMenu, "actions.optimize_scans", "Optimize scanned documents…", "scan-text", kNoKey, rule::Always{}},
    {kNoMenu, "doc.compare", "Compare files…", "git-compare", kNoKey, rule::Document{}},
    {kNoMenu, "form.detect", "Detect form fields", "scan", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.merge_data", "Merge data files into spreadsheet…", "file-spreadsheet", kNoKey, rule::Always{}},
    {kNoMenu, "form.flatten", "Flatten form fields", "layers", kNoKey, rule::FormFields{}},
    {kNoMenu, "form.prepare", "Prepare a form", "text-cursor-input", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.tab_order.row", "Tab order: by rows", "rows-3", kNoKey, rule::FormFields{}},
    {kNoMenu, "form.tab_order.column", "Tab order: by columns", "columns-3", kNoKey, rule::FormFields{}},
    {kNoMenu, "form.tab_order.structure", "Tab order: by document structure", "list", kNoKey, rule::FormFields{}},
    {kNoMenu, "form.calculation_order", "Calculation order", "list-ordered", kNoKey, rule::Document{}},
    {kNoMenu, "edit.text", "Add text", "type", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.edit_text", "Edit text & images", "text-cursor-input", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.link", "Add or edit links", "link-2", kNoKey, rule::EditContent{}},
    {"Edit", "edit.attach", "Attach a file…", "paperclip", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.links_from_urls", "Create links from URLs", "link-2", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.remove_links", "Remove all links", "trash-2", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.bates", "Add Bates numbering…", "hash", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.image", "Add image…", "image-plus", kNoKey, rule::EditContent{}},
    {kNoMenu, "redact.mark", "Redact text and images", "rectangle-horizontal", kNoKey, rule::EditContent{}},
    {kNoMenu, "redact.pages", "Redact pages…", "file-x", kNoKey, rule::EditContent{}},
    {kNoMenu, "redact.search", "Find text and redact…", "file-search", kNoKey, rule::EditContent{}},
    {kNoMenu, "redact.properties", "Redaction properties…", "settings-2", kNoKey, rule::Document{}},
    {kNoMenu, "redact.apply", "Apply redactions…", "check", kNoKey, rule::EditContent{}},
    {kNoMenu, "redact.clear", "Clear redaction marks", "eraser", kNoKey, rule::HasRedactions{}},
    {kNoMenu, "protect.remove_hidden", "Remove hidden information…", "eye-off", kNoKey, rule::EditContent{}},
    {kNoMenu, "redact.sanitize", "Sanitize document…", "sparkles", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.field.properties", "Field properties…", "settings-2", kNoKey, rule::FormFields{}},
    {kNoMenu, "form.add.text", "Add a text field", "text-cursor-input", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.text_table", "Add text field table", "grid-3x3", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.checkbox", "Add a checkbox", "check-circle-2", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.radio", "Add a radio button", "circle", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.combo", "Add a drop-down list", "chevron-down", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.list", "Add a list box", "list", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.button", "Add a button", "square", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.image", "Add an image field", "image", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.date", "Add a date field", "clock-3", kNoKey, rule::EditContent{}},
    {kNoMenu, "form.add.signature", "Add a signature field", "signature", kNoKey, rule::EditContent{}},
    {kNoMenu, "sign.fill.text", "Fill & Sign: add text", "type", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.check", "Fill & Sign: checkmark", "check", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.cross", "Fill & Sign: cross", "x", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.dot", "Fill & Sign: dot", "circle-dot", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.line", "Fill & Sign: line", "minus", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.date", "Fill & Sign: date", "clock-3", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.signature", "Fill & Sign: sign", "signature", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.initials", "Fill & Sign: initials", "signature", kNoKey, rule::Annotate{}},
    {kNoMenu, "sign.fill.signature.change", "Fill & Sign: change signature", "signature", kNoKey, rule::Always{}},
    {kNoMenu, "sign.fill.signature.remove", "Fill & Sign: remove saved signature", "x", kNoKey, rule::Always{}},
    {kNoMenu, "sign.fill.initials.remove", "Fill & Sign: remove saved initials", "x", kNoKey, rule::Always{}},
    {kNoMenu, "sign.fill.initials.change", "Fill & Sign: change initials", "signature", kNoKey, rule::Always{}},
    {"File", "export.image", "Export to image…", "image", kNoKey, rule::Extract{}},
    {"File", "ocr.tables", "OCR tables to spreadsheet…", "file-spreadsheet", kNoKey, rule::Extract{}},
    {"File", "optimize.reduce", "Reduce file size…", "file-down", kNoKey, rule::Document{}},
    {"File", "optimize.advanced", "Optimize PDF…", "settings-2", kNoKey, rule::Document{}},
    {"File", "export.text", "Export to text…", "type", kNoKey, rule::Extract{}},
    {"File", "export.docx", "Export to Word…", "file-text", kNoKey, rule::Extract{}},
    {"File", "export.odt", "Export to OpenDocument…", "file-text", kNoKey, rule::Extract{}},
    {"File", "export.pptx", "Export to PowerPoint…", "presentation", kNoKey, rule::Extract{}},
    {"File", "export.html", "Export to HTML…", "file-symlink", kNoKey, rule::Extract{}},
    {"File", "export.rtf", "Export to RTF…", "file-text", kNoKey, rule::Extract{}},
    {"Edit", "app.preferences", "Preferences…", "settings", Shortcut{",", true, false, false}, rule::Always{}},
    {kNoMenu, "tools.js_console", "JavaScript console…", "square-terminal", Shortcut{"J", true, false, false}, rule::Document{}},
    {kNoMenu, "tools.document_js", "Document JavaScripts…", "file-code", kNoKey, rule::EditContent{}},
    {kNoMenu, "ocr.recognize", "Recognize text…", "scan-text", kNoKey, rule::EditContent{}},
    {kNoMenu, "ocr.enhance_camera", "Enhance camera image", "camera", kNoKey, rule::EditContent{}},
    {kNoMenu, "ocr.enhance", "Enhance scanned file…", "sparkles", kNoKey, rule::EditContent{}},
    {kNoMenu, "ocr.recognize_batch", "Recognize text in multiple files…", "files", kNoKey, rule::Always{}},
    {kNoMenu, "ocr.correct", "Correct recognized text…", "text-select", kNoKey, rule::Document{}},
    {kNoMenu, "ocr.editor", "Recognize and verify in OCR editor…", "scan-text", kNoKey, rule::Document{}},
    {kNoMenu, "a11y.check", "Check for accessibility…", "accessibility", kNoKey, rule::Document{}},
    {kNoMenu, "a11y.find_untagged", "Find untagged content", "search", kNoKey, rule::Document{}},
    {kNoMenu, "a11y.autotag", "Automatically tag PDF", "tag", kNoKey, rule::Document{}},
    {kNoMenu, "a11y.report", "Open accessibility report", "file-text", kNoKey, rule::Document{}},
    {kNoMenu, "a11y.reading_options", "Change reading options…", "book-open", kNoKey, rule::Document{}},
    {kNoMenu, "a11y.alt_text", "Add alternate text…", "image", kNoKey, rule::EditContent{}},
    {kNoMenu, "a11y.autotag_fields", "Tag form fields", "tag", kNoKey, rule::EditContent{}},
    {kNoMenu, "a11y.tags", "Tags panel", "tag", kNoKey, rule::Document{}},
    {"File", "export.all_images", "Export all images…", "image", kNoKey, rule::Extract{}},
    {kNoMenu, "edit.header_footer", "Add header & footer…", "heading", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.header_footer.update", "Update header & footer…", "heading", kNoKey, rule::HasMark{MarkKind::HeaderFooter}},
    {kNoMenu, "edit.header_footer.remove", "Remove header & footer", "heading", kNoKey, rule::HasMark{MarkKind::HeaderFooter}},
    {kNoMenu, "edit.watermark", "Add watermark…", "stamp", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.watermark.update", "Update watermark…", "stamp", kNoKey, rule::HasMark{MarkKind::Watermark}},
    {kNoMenu, "edit.watermark.remove", "Remove watermark", "stamp", kNoKey, rule::HasMark{MarkKind::Watermark}},
    {kNoMenu, "edit.background", "Add background…", "palette", kNoKey, rule::EditContent{}},
    {kNoMenu, "edit.background.update", "Update background…", "palette", kNoKey, rule::HasMark{MarkKind::Background}},
    {kNoMenu, "edit.background.remove", "Remove background", "palette", kNoKey, rule::HasMark{MarkKind::Background}},
    {"Pages", "page.organize", "Organize pages", "layout-grid", kNoKey, rule::Document{}},
    {"Pages", "bookmark.add", "New bookmark", "bookmark-plus", Shortcut{"B", true, false, false}, rule::EditPages{}},
    {"Pages", "bookmark.from_structure", "New bookmarks from structure", "list", kNoKey, rule::EditPages{}},
    {"Pages", "bookmark.from_text_styles", "New bookmarks from text styles…", "list", kNoKey, rule::EditPages{}},
    {"Pages", "page.rotate", "Rotate pages clockwise", "rotate-cw", Shortcut{"+", true, true, false}, rule::EditPages{}},
    {"Pages", "page.rotate_ccw", "Rotate pages counterclockwise", "rotate-ccw", Shortcut{"−", true, true, false}, rule::EditPages{}},
    {"Pages", "page.delete", "Delete pages", "trash-2", kNoKey, rule::EditPages{}},
    {"Pages", "page.insert_blank", "Insert blank page", "file-plus", kNoKey, rule::EditPages{}},
    {"Pages", "page.rotate_dialog", "Rotate pages…", "rotate-cw", kNoKey, rule::EditPages{}},
    {"Pages", "page.duplicate", "Duplicate pages", "copy-plus", kNoKey, rule::EditPages{}},
    {"Pages", "page.reverse", "Reverse pages", "arrow-up-down", kNoKey, rule::EditPages{}},
    {"Pages", "page.crop", "Crop pages", "crop", kNoKey, rule::EditPages{}},
    {"Pages", "page.boxes", "Set page boxes…", "square-dashed-mouse-pointer", kNoKey, rule::EditPages{}},
    {"Pages", "page.insert", "Insert pages from file…", "file-input", kNoKey, rule::EditPages{}},
    {"Pages", "page.replace", "Replace pages…", "replace", kNoKey, rule::EditPages{}},
    {"Pages", "page.extract", "Extract pages…", "file-output", kNoKey, rule::EditPages{}},
    {"Pages", "page.split", "Split document…", "scissors", kNoKey, rule::EditPages{}},
    {"Pages", "page.number", "Number pages…", "hash", kNoKey, rule::EditPages{}},
    {"Pages", "page.properties", "Page properties…", "info", kNoKey, rule::EditContent{}},
    {"Help", "help.guide", "Help and user guide", "circle-help", Shortcut{"F1", false, false, false}, rule::Always{}},
    {"Help", "help.shortcuts", "Keyboard shortcuts", "circle-help", kNoKey, rule::Always{}},
    {"Help", "help.app_page", "QUARN web page", "globe", kNoKey, rule::Always{}},
    {"Help", "help.check_updates", "Check for updates…", "cloud", kNoKey, rule::Always{}},
    {"Help", "help.about", "About QUARN", "info", kNoKey, rule::Always{}},
}};
// clang-format on

const CommandSpec* command(std::string_view id) {
  // Menus look up every item's command each frame: a table built once
  // rather than a walk of the whole list per look-up.
  static const std::unordered_map<std::string_view, const CommandSpec*> by_id = [] {
    // The lambda runs on the first call only, and initialization of a function-local static is
    // thread-safe. Afterwards the map is only read.
    std::unordered_map<std::string_view, const CommandSpec*> m;
    // Makes room for every row up front, so filling the table causes no rehash.
    m.reserve(COMMANDS.size());
    // The loop variable has to be a reference: the map stores the address of each row, and a
    // copy's address would dangle after its iteration. COMMANDS has static storage, so the stored
    // pointers stay valid for the whole run. emplace keeps the first row if an identifier occurs
    // twice, so identifiers need to be unique for every row to be reachable by look-up.
    for (const auto& spec : COMMANDS) m.emplace(spec.id, &spec);
    return m;
  }();
  // The match is exact and case-sensitive: "file.save" finds its row, "File.Save" does not.
  const auto it = by_id.find(id);
  // An unknown identifier gives nullptr rather than an error, so a caller has to test the result
  // before reading it. A pointer that is returned refers to the table row itself and must not be
  // deleted.
  return it == by_id.end() ? nullptr : it->second;
}

// Renders the shortcut in one of two styles chosen by the caller. Key "S" with command and shift
// becomes "⇧⌘S" with symbols and "Ctrl+Shift+S" without. The function only formats; it neither
// checks the platform nor looks at the command table.
std::string Shortcut::label(bool symbols) const {
  std::string out;
  if (symbols) {
    // The order of these three tests is the order of the symbols in the text: control, shift,
    // command, then the key, with no separator. Key "H" with command and ctrl therefore reads
    // "⌃⌘H".
    if (ctrl) out += "⌃";
    if (shift) out += "⇧";
    if (command) out += "⌘";
    // The key is appended exactly as stored, so a named key such as "Tab" or "F4" appears as that
    // word in this style too.
    out += key;
    return out;
  }
  // Command and ctrl share one prefix here, and a shortcut with both still gets it once:
  // view.read_mode reads "Ctrl+H". As a result, two shortcuts that differ only in which of the two
  // flags is set have the same text in this style, which matters when choosing a key for a new
  // row.
  if (command || ctrl) out += "Ctrl+";
  // Shift comes after Ctrl, so view.previous_tab reads "Ctrl+Shift+Tab". With shift alone the text
  // starts here, as in "Shift+F4" for view.tools_pane.
  if (shift) out += "Shift+";
  out += key;
  return out;
}

namespace {

// The rule tests against the active document (null when there is none).
// They only read what the document already holds; the one scan, of added
// content, is made once per refresh by the document itself.
struct Test {
  // Borrowed, not owned. The pointer is set when is_enabled builds the Test and is used only
  // during that one visit, so no overload may keep it.
  const document::Document* doc;

  // The base for rules that need an open document but do not care whether it can be edited.
  bool active() const { return doc != nullptr; }
  // The null check must stay first, because the editor look-up dereferences doc. A document can be
  // open and still have no editor; then the viewing rules pass and the editing ones fail.
  bool editable() const { return doc != nullptr && DocumentAccess::editor(*doc).has_value(); }

  // The one rule that passes without a document, so file.open and help.about stay available in an
  // empty window. std::visit needs an overload for every alternative of the rule variant, so
  // adding a rule type means adding its test in this struct.
  bool operator()(rule::Always) const { return true; }
  // An open document is enough, with or without an editor. This is why file.close and
  // view.full_screen work on a document that cannot be edited.
  bool operator()(rule::Document) const { return active(); }
  // This rule and the two after it run the same test today. They are separate types, so one group
  // of commands can get a stricter condition here without touching any table row.
  bool operator()(rule::EditPages) const { return editable(); }
  bool operator()(rule::EditContent) const { return editable(); }
  bool operator()(rule::Annotate) const { return editable(); }
  // Reads from the document without changing it, so no editor is asked for; export.text and
  // edit.copy depend on this.
  bool operator()(rule::Extract) const { return active(); }
  bool operator()(rule::Print) const { return active(); }
  // The order of the three conditions matters. editable() rules out a null doc, the second test
  // rules out an absent field list, and only then is the list dereferenced to see whether it has
  // entries. Swapping them could dereference null.
  bool operator()(rule::FormValues) const { return editable() && doc->fields() && !doc->fields()->empty(); }
  // Subtypes are not looked at, so a single annotation of whichever subtype is enough to enable
  // the commands with this rule, such as comment.flatten. An open document without an editor fails
  // even if it has annotations.
  bool operator()(rule::HasComments) const { return editable() && !doc->info().annotations.empty(); }
  // Same test as FormValues, kept apart by type: form.clear uses that one, while form.flatten and
  // the tab order commands use this one. A change to one does not carry over to the other.
  bool operator()(rule::FormFields) const { return editable() && doc->fields() && !doc->fields()->empty(); }
  // Narrower than HasComments: at least one annotation must have the subtype "Redact". With
  // subtypes Highlight and Square the answer is false; adding one Redact makes it true and enables
  // redact.clear.
  bool operator()(rule::HasRedactions) const {
    // any_of stops at the first match and returns false for an empty list, so no separate check
    // for emptiness is needed. The && keeps doc from being dereferenced when it is null.
    return editable() && std::any_of(doc->info().annotations.begin(), doc->info().annotations.end(),
                                     [](const auto& a) { return a.subtype == "Redact"; });
  }
  // The only rule whose value is read. The table row carries the kind of mark, so one overload
  // serves the update and remove commands of headers and footers, watermarks and backgrounds.
  bool operator()(rule::HasMark mark) const {
    // Returns before doc is dereferenced below. It also avoids asking for the added content of a
    // document that could not be changed anyway.
    if (!editable()) return false;
    const auto& kinds = doc->added().kinds;
    // If the document holds only a Watermark mark, edit.watermark.update and edit.watermark.remove
    // are enabled while edit.background.update is not. An empty list of kinds disables them all.
    return std::find(kinds.begin(), kinds.end(), mark.kind) != kinds.end();
  }
  // Dereferencing the editor is valid only because editable() has just confirmed that it exists.
  // file.revert uses this rule too, so it is available exactly when edit.undo is.
  bool operator()(rule::CanUndo) const { return editable() && !DocumentAccess::editor(*doc)->undo.empty(); }
  // Mirrors CanUndo on the other list of steps. The two are independent, so undo and redo can both
  // be enabled at once.
  bool operator()(rule::CanRedo) const { return editable() && !DocumentAccess::editor(*doc)->redo.empty(); }
  bool operator()(rule::TwoPageLayout) const { return active(); }
};

// Turns the optional id into the pointer that Test and current_label expect. Without an id the
// session is not asked at all. The result is borrowed from the session and may be null, so it has
// to be checked before use.
const document::Document* find(const session::Session& session, std::optional<doc_state::DocId> active) {
  return active ? session.get(*active) : nullptr;
}

}  // namespace

// Nothing is cached: each call looks the document up again and tests its present state, so the
// answer holds only until the document or the active id changes.
bool is_enabled(const CommandSpec& spec, const session::Session& session,
                std::optional<doc_state::DocId> active) {
  // The variant held in spec.enabled selects the overload of Test. For edit.undo that is CanUndo,
  // which asks for a document, an editor and at least one step. When find returns null, every rule
  // except Always gives false.
  return std::visit(Test{find(session, active)}, spec.enabled);
}

// Gives the table's label for nearly all commands. Undo and redo are the exception: their text
// names the step they would act on, so it has to be asked for again after each edit.
std::string current_label(const CommandSpec& spec, const session::Session& session,
                          std::optional<doc_state::DocId> active) {
  // These two identifiers must match the table's spelling. If a row were renamed there, its
  // command would silently fall back to the fixed label.
  const bool undo = spec.id == "edit.undo";
  if (undo || spec.id == "edit.redo") {
    const auto* doc = find(session, active);
    // Checks both levels, document and editor, before any step is read. If either is absent,
    // control falls through to the fixed label at the end.
    if (doc != nullptr && DocumentAccess::editor(*doc)) {
      // The flag computed above picks the list, so the undo and redo commands share the rest of
      // this branch.
      const auto& steps = undo ? DocumentAccess::editor(*doc)->undo : DocumentAccess::editor(*doc)->redo;
      // The last step in the list supplies the name: a step labelled "Rotate pages" gives "Undo
      // Rotate pages". The emptiness test is required, since back() on an empty container is
      // undefined.
      if (!steps.empty()) return fmt::format("{} {}", undo ? "Undo" : "Redo", steps.back().label.text);
    }
  }
  // Reached by every other command, and by undo and redo when there is no document, no editor or
  // no step. They then read plainly "Undo" and "Redo", so the returned text is the table's label
  // even while the command is disabled.
  return std::string(spec.label);
}

}  // namespace quarn_engine::commands
