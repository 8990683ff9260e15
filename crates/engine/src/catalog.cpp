/*
 * Holds the tool catalogue as constant tables and answers lookups on it. Items are gathered into
 * sections, sections into groups and group identifiers into categories, so each table has to be
 * declared before the one that names it. group() turns an identifier into its entry in
 * TOOL_GROUPS, and that entry then reports which of its sections hold ready items. Categories
 * refer to groups by identifier text alone, so renaming a group means changing both places. The
 * tables are constant and nothing here writes to them, so the queries keep no state between calls.
 */
#include "quarn_engine/catalog.hpp"

namespace quarn_engine::catalog {

namespace {

// An empty optional, used for rows without a milestone. It differs from a tag holding an empty
// string, which would still count as having a value.
constexpr std::optional<std::string_view> kNoTag;

// Items: title, icon, command, related commands, milestone tag.
// clang-format off
constexpr std::string_view kEditHeaderFooterRelated[] = {"edit.header_footer", "edit.header_footer.update", "edit.header_footer.remove"};
// Each of the three related lists starts with the item's own command, followed by its update and
// remove forms. Those last two have no rows of their own in the item tables, so these lists are
// the only place in the catalogue that names them.
constexpr std::string_view kEditWatermarkRelated[] = {"edit.watermark", "edit.watermark.update", "edit.watermark.remove"};
constexpr std::string_view kEditBackgroundRelated[] = {"edit.background", "edit.background.update", "edit.background.remove"};

// Rows keep this order in whatever ready_sections() returns, so moving a row moves it for callers
// too. The braces in the fourth place mean no related commands.
constexpr ToolItem kExportExportToItems[] = {
    {"Microsoft Word (.docx)", "file-text", "export.docx", {}, kNoTag},
    {"Spreadsheet (.xlsx)", "grid-3x3", "export.xlsx", {}, "M10"},
    {"Presentation (.pptx)", "presentation", "export.pptx", {}, kNoTag},
    {"Image (PNG)", "image", "export.image", {}, kNoTag},
    {"Export all images", "image", "export.all_images", {}, kNoTag},
    {"HTML web page", "file-symlink", "export.html", {}, kNoTag},
    {"Rich Text Format (.rtf)", "file-text", "export.rtf", {}, kNoTag},
    {"Text (plain)", "type", "export.text", {}, kNoTag},
    {"PostScript / EPS", "file-down", "export.ps", {}, "M10"},
};
// The same command is also listed in kScanTablesItems, with the same title and no tag. The two
// rows are independent, so a change to one has to be repeated in the other if they are to agree.
constexpr ToolItem kExportTablesItems[] = {
    {"OCR tables to spreadsheet", "file-spreadsheet", "ocr.tables", {}, kNoTag},
};
constexpr ToolSection kExportSections[] = {
    {"Export to", kExportExportToItems},
    {"Tables", kExportTablesItems},
};

// Titles do not identify an action: "Line" here is sign.fill.line, while "Line" among the comment
// drawing tools is comment.line. The command is what tells them apart.
constexpr ToolItem kFillSignFillItems[] = {
    {"Add text", "type", "sign.fill.text", {}, kNoTag},
    {"Checkmark", "check", "sign.fill.check", {}, kNoTag},
    {"Cross", "x", "sign.fill.cross", {}, kNoTag},
    {"Dot", "circle-dot", "sign.fill.dot", {}, kNoTag},
    {"Line", "minus", "sign.fill.line", {}, kNoTag},
    {"Date", "clock-3", "sign.fill.date", {}, kNoTag},
    {"Signature", "signature", "sign.fill.signature", {}, kNoTag},
    {"Initials", "signature", "sign.fill.initials", {}, kNoTag},
    {"Change signature", "signature", "sign.fill.signature.change", {}, kNoTag},
    {"Change initials", "signature", "sign.fill.initials.change", {}, kNoTag},
};
constexpr ToolSection kFillSignSections[] = {
    {"Fill", kFillSignFillItems},
};

// Rotate, insert, delete, extract and organize also appear in kOrganizePageOptionsItems under
// shorter or different titles; page.organize is "Organize pages" here and "Page grid" there.
// Changing what one of these commands does therefore affects both groups.
constexpr ToolItem kEditModifyPageItems[] = {
    {"Edit text & images", "text-cursor-input", "edit.edit_text", {}, kNoTag},
    {"Rotate pages", "rotate-cw", "page.rotate", {}, kNoTag},
    {"Insert pages", "file-plus-2", "page.insert", {}, kNoTag},
    {"Delete pages", "trash-2", "page.delete", {}, kNoTag},
    {"Extract pages", "file-output", "page.extract", {}, kNoTag},
    {"Organize pages", "layout-grid", "page.organize", {}, kNoTag},
};
// Only the header and footer, watermark and background rows in the whole catalogue carry a related
// list; the other rows pass an empty one.
constexpr ToolItem kEditAddContentItems[] = {
    {"Text", "type", "edit.text", {}, kNoTag},
    {"Image", "image-plus", "edit.image", {}, kNoTag},
    {"Header and footer", "heading", "edit.header_footer", kEditHeaderFooterRelated, kNoTag},
    {"Watermark", "stamp", "edit.watermark", kEditWatermarkRelated, kNoTag},
    {"Link", "link-2", "edit.link", {}, kNoTag},
    {"Bates numbering", "hash", "edit.bates", {}, kNoTag},
    {"Background", "palette", "edit.background", kEditBackgroundRelated, kNoTag},
    {"Attach file", "paperclip", "edit.attach", {}, kNoTag},
};
constexpr ToolSection kEditSections[] = {
    {"Modify page", kEditModifyPageItems},
    {"Add content", kEditAddContentItems},
};

// Single, combined and separate results from files are three distinct commands, not one command
// with an option, so each needs its own handling.
constexpr ToolItem kCreateCreateFromItems[] = {
    {"Single file", "file-input", "create.file", {}, kNoTag},
    {"Multiple files", "files", "create.multiple", {}, kNoTag},
    {"Separate PDFs", "files", "create.multiple_separate", {}, kNoTag},
    {"Images", "image", "create.images", {}, kNoTag},
    {"Clipboard", "copy-plus", "create.clipboard", {}, kNoTag},
    {"Blank page", "file-plus-2", "create.blank", {}, kNoTag},
};
constexpr ToolSection kCreateSections[] = {
    {"Create from", kCreateCreateFromItems},
};

// The command prefix does not follow the group: this one is page.combine inside "combine", and
// kCompareCompareItems uses doc.compare inside "compare". A group cannot be worked out from the
// text before the first dot.
constexpr ToolItem kCombineCombineItems[] = {
    {"Add files to combine", "files", "page.combine", {}, kNoTag},
};
constexpr ToolSection kCombineSections[] = {
    {"Combine", kCombineCombineItems},
};

constexpr ToolItem kOrganizePageOptionsItems[] = {
    {"Page grid", "layout-grid", "page.organize", {}, kNoTag},
    {"Rotate", "rotate-cw", "page.rotate", {}, kNoTag},
    {"Delete", "trash-2", "page.delete", {}, kNoTag},
    {"Extract", "file-output", "page.extract", {}, kNoTag},
    {"Insert", "file-plus-2", "page.insert", {}, kNoTag},
    {"Replace", "replace", "page.replace", {}, kNoTag},
    {"Split", "scissors", "page.split", {}, kNoTag},
};
// Titles and commands can differ in wording, as with "Page labels" and page.number, so neither can
// be built from the other.
constexpr ToolItem kOrganizeMoreItems[] = {
    {"Set page boxes", "square-dashed-mouse-pointer", "page.boxes", {}, kNoTag},
    {"Crop pages", "crop", "page.crop", {}, kNoTag},
    {"Duplicate pages", "copy-plus", "page.duplicate", {}, kNoTag},
    {"Reverse pages", "arrow-up-down", "page.reverse", {}, kNoTag},
    {"Page labels", "tag", "page.number", {}, kNoTag},
    {"Page transitions", "presentation", "page.transitions", {}, "M4"},
};
constexpr ToolSection kOrganizeSections[] = {
    {"Page options", kOrganizePageOptionsItems},
    {"More", kOrganizeMoreItems},
};

constexpr ToolItem kCommentMarkupItems[] = {
    {"Sticky note", "sticky-note", "comment.note", {}, kNoTag},
    {"Highlight text", "highlighter", "comment.highlight", {}, kNoTag},
    {"Underline", "underline", "comment.underline", {}, kNoTag},
    {"Strikethrough", "strikethrough", "comment.strikeout", {}, kNoTag},
    {"Squiggly underline", "spline", "comment.squiggly", {}, kNoTag},
    {"Text box", "type", "comment.freetext", {}, kNoTag},
};
// A tag belongs to the row and not to the command: comment.stamp carries "M5" here but no tag in
// kStampStampsItems. Code that starts from a command alone cannot assume a single tag for it.
constexpr ToolItem kCommentDrawingItems[] = {
    {"Draw freehand", "pencil", "comment.ink", {}, kNoTag},
    {"Rectangle", "square", "comment.square", {}, kNoTag},
    {"Oval", "circle", "comment.circle", {}, kNoTag},
    {"Line", "minus", "comment.line", {}, kNoTag},
    {"Arrow", "move-right", "comment.arrow", {}, kNoTag},
    {"Cloud", "cloud", "comment.cloud", {}, "M5"},
    {"Stamp", "stamp", "comment.stamp", {}, "M5"},
};
constexpr ToolItem kCommentReviewItems[] = {
    {"Comment list", "message-square-text", "comment.list", {}, kNoTag},
    {"Flatten comments", "layers", "comment.flatten", {}, kNoTag},
};
constexpr ToolSection kCommentSections[] = {
    {"Markup", kCommentMarkupItems},
    {"Drawing", kCommentDrawingItems},
    {"Review", kCommentReviewItems},
};

// The commands in this group start with ocr, although the group's identifier is "scan".
constexpr ToolItem kScanRecognizeTextItems[] = {
    {"In this file", "scan-text", "ocr.recognize", {}, kNoTag},
    {"In multiple files", "files", "ocr.recognize_batch", {}, kNoTag},
    {"Enhance scanned file", "sparkles", "ocr.enhance", {}, kNoTag},
    {"Enhance camera image", "camera", "ocr.enhance_camera", {}, kNoTag},
    {"Correct recognized text", "text-select", "ocr.correct", {}, kNoTag},
    {"Recognize and verify in OCR editor", "scan-text", "ocr.editor", {}, kNoTag},
};
constexpr ToolItem kScanTablesItems[] = {
    {"OCR tables to spreadsheet", "file-spreadsheet", "ocr.tables", {}, kNoTag},
};
constexpr ToolSection kScanSections[] = {
    {"Recognize text", kScanRecognizeTextItems},
    {"Tables", kScanTablesItems},
};

// The last row borrows a command with the protect prefix; the others stay within redact.
constexpr ToolItem kRedactRedactItems[] = {
    {"Redact text and images", "rectangle-horizontal", "redact.mark", {}, kNoTag},
    {"Redact pages", "file-x", "redact.pages", {}, kNoTag},
    {"Find text and redact", "file-search", "redact.search", {}, kNoTag},
    {"Set properties", "settings-2", "redact.properties", {}, kNoTag},
    {"Sanitize document", "sparkles", "redact.sanitize", {}, kNoTag},
    {"Remove hidden information", "eye-off", "protect.remove_hidden", {}, kNoTag},
};
constexpr ToolSection kRedactSections[] = {
    {"Redact", kRedactRedactItems},
};

constexpr ToolItem kCompressOptimizeItems[] = {
    {"Reduce file size", "file-down", "optimize.reduce", {}, kNoTag},
    {"Advanced optimization", "settings-2", "optimize.advanced", {}, kNoTag},
    {"Audit space usage", "gauge", "optimize.audit", {}, "M11"},
};
constexpr ToolSection kCompressSections[] = {
    {"Optimize", kCompressOptimizeItems},
};

// The two tab order rows are separate commands that differ only in their final part, row or
// column, so the choice is carried by the command itself.
constexpr ToolItem kFormFieldsItems[] = {
    {"Field list", "list", "form.fields", {}, kNoTag},
    {"Detect form fields", "scan", "form.detect", {}, kNoTag},
    {"Clear form", "eraser", "form.clear", {}, kNoTag},
    {"Field properties", "settings-2", "form.field.properties", {}, kNoTag},
    {"Tab order by rows", "rows-3", "form.tab_order.row", {}, kNoTag},
    {"Tab order by columns", "columns-3", "form.tab_order.column", {}, kNoTag},
    {"Calculation order", "list-ordered", "form.calculation_order", {}, kNoTag},
    {"Flatten form fields", "layers", "form.flatten", {}, kNoTag},
    {"Import data", "file-input", "form.import_data", {}, kNoTag},
    {"Export data", "file-output", "form.export_data", {}, kNoTag},
};
// Every row here starts with form.add, which keeps adding a component apart from the commands
// above that act on existing fields.
constexpr ToolItem kFormAddFormComponentsItems[] = {
    {"Text field", "text-cursor-input", "form.add.text", {}, kNoTag},
    {"Text field table", "grid-3x3", "form.add.text_table", {}, kNoTag},
    {"Checkbox", "check-circle-2", "form.add.checkbox", {}, kNoTag},
    {"Radio button", "circle", "form.add.radio", {}, kNoTag},
    {"Drop-down list", "chevron-down", "form.add.combo", {}, kNoTag},
    {"List box", "list", "form.add.list", {}, kNoTag},
    {"Button", "square", "form.add.button", {}, kNoTag},
    {"Image field", "image", "form.add.image", {}, kNoTag},
    {"Date field", "clock-3", "form.add.date", {}, kNoTag},
};
constexpr ToolSection kFormSections[] = {
    {"Fields", kFormFieldsItems},
    {"Add form components", kFormAddFormComponentsItems},
};

constexpr ToolItem kStampStampsItems[] = {
    {"Stamp palette", "stamp", "comment.stamp", {}, kNoTag},
};
constexpr ToolSection kStampSections[] = {
    {"Stamps", kStampStampsItems},
};

// A group may consist of a single tagged row, as here, while the group's own entry in TOOL_GROUPS
// has no tag.
constexpr ToolItem kCertificateCertificatesItems[] = {
    {"Timestamp", "clock-3", "sign.timestamp", {}, "M9"},
};
constexpr ToolSection kCertificateSections[] = {
    {"Certificates", kCertificateCertificatesItems},
};

// page.boxes is the one untagged row in this table, and it is shared with kOrganizeMoreItems. The
// group itself is tagged "M11", so a group's tag does not say that each of its rows has one.
constexpr ToolItem kPrintProductionPrintProductionItems[] = {
    {"Output preview", "layers", "prepress.output_preview", {}, "M11"},
    {"Preflight", "file-check", "preflight.run", {}, "M11"},
    {"Convert colors", "palette", "prepress.convert_colors", {}, "M11"},
    {"Set page boxes", "square-dashed-mouse-pointer", "page.boxes", {}, kNoTag},
    {"Add printer marks", "ruler", "prepress.marks", {}, "M11"},
    {"Fix hairlines", "minus", "prepress.hairlines", {}, "M11"},
};
constexpr ToolSection kPrintProductionSections[] = {
    {"Print production", kPrintProductionPrintProductionItems},
};

constexpr ToolItem kMeasureMeasureItems[] = {
    {"Distance", "ruler", "measure.distance", {}, kNoTag},
    {"Perimeter", "ruler", "measure.perimeter", {}, kNoTag},
    {"Area", "ruler", "measure.area", {}, kNoTag},
    {"Drawing scale", "ruler", "measure.scale", {}, kNoTag},
    {"Measurement information", "ruler", "measure.info", {}, kNoTag},
    {"Snapping", "ruler", "measure.snap", {}, kNoTag},
    {"Export measurements", "file-output", "measure.export", {}, kNoTag},
    {"Geospatial location", "compass", "measure.geo", {}, "M12"},
};
constexpr ToolSection kMeasureSections[] = {
    {"Measure", kMeasureMeasureItems},
};

constexpr ToolItem kCompareCompareItems[] = {
    {"Select files to compare", "git-compare", "doc.compare", {}, kNoTag},
};
constexpr ToolSection kCompareSections[] = {
    {"Compare", kCompareCompareItems},
};

constexpr ToolItem kActionsActionsListItems[] = {
    {"Action Wizard", "list-checks", "actions.wizard", {}, kNoTag},
    {"Make accessible", "accessibility", "actions.make_accessible", {}, "M13"},
    {"Prepare for distribution", "send", "actions.distribution", {}, kNoTag},
    {"Optimize scanned documents", "scan-text", "actions.optimize_scans", {}, kNoTag},
    {"Archive documents", "file-check", "actions.archive", {}, "M13"},
};
constexpr ToolSection kActionsSections[] = {
    {"Actions list", kActionsActionsListItems},
};

constexpr ToolItem kAccessibilityAccessibilityItems[] = {
    {"Automatically tag PDF", "tag", "a11y.autotag", {}, kNoTag},
    {"Tag form fields", "tag", "a11y.autotag_fields", {}, kNoTag},
    {"Change reading options", "book-open", "a11y.reading_options", {}, kNoTag},
    {"Check for accessibility", "accessibility", "a11y.check", {}, kNoTag},
    {"Find untagged content", "search", "a11y.find_untagged", {}, kNoTag},
    {"Open accessibility report", "file-text", "a11y.report", {}, kNoTag},
    {"Add alternate text", "image", "a11y.alt_text", {}, kNoTag},
    {"Tags panel", "tag", "a11y.tags", {}, kNoTag},
    {"Fix reading order", "list-ordered", "a11y.reading_order", {}, "M12"},
};
constexpr ToolSection kAccessibilitySections[] = {
    {"Accessibility", kAccessibilityAccessibilityItems},
};

// The preflight.run row repeats the one in kPrintProductionPrintProductionItems, tag included;
// moving the command to another milestone means editing both.
constexpr ToolItem kStandardsStandardsItems[] = {
    {"Save as PDF/A", "file-check", "standards.pdfa", {}, kNoTag},
    {"Save as PDF/X", "file-check", "standards.pdfx", {}, "M11"},
    {"Save as PDF/UA", "accessibility", "standards.pdfua", {}, "M11"},
    {"Preflight", "file-check", "preflight.run", {}, "M11"},
};
constexpr ToolSection kStandardsSections[] = {
    {"Standards", kStandardsStandardsItems},
};

constexpr ToolItem kSearchIndexIndexItems[] = {
    {"Manage embedded index", "file-search", "search.index", {}, "M12"},
};
constexpr ToolSection kSearchIndexSections[] = {
    {"Index", kSearchIndexIndexItems},
};

// Every row and the group itself carry "M6". The group's tag is not derived from the rows, so each
// has to be changed by hand.
constexpr ToolItem kJavascriptJavascriptItems[] = {
    {"Console", "braces", "js.console", {}, "M6"},
    {"Document JavaScripts", "file-text", "js.document", {}, "M6"},
    {"Document actions", "list-checks", "js.actions", {}, "M6"},
};
constexpr ToolSection kJavascriptSections[] = {
    {"JavaScript", kJavascriptJavascriptItems},
};

// Together these five lists name each of the 21 groups exactly once. The compiler does not compare
// the strings with the group identifiers, so a misspelt entry still builds and group() returns
// null for it. A new group needs an entry here as well as in TOOL_GROUPS.
constexpr std::string_view kCreateEditGroups[] = {"create", "edit", "export", "combine", "organize", "scan", "compress"};
constexpr std::string_view kReviewCompareGroups[] = {"comment", "stamp", "compare", "measure"};
constexpr std::string_view kFormsSignaturesGroups[] = {"fill_sign", "form", "certificate"};
constexpr std::string_view kProtectStandardizeGroups[] = {"redact", "accessibility", "standards", "print_production"};
constexpr std::string_view kCustomizeAutomateGroups[] = {"actions", "javascript", "search_index"};
// clang-format on

}  // namespace

// Groups: identifier, title, icon, sections, milestone tag, accent colour.
// clang-format off
constinit const std::array<ToolGroup, kToolGroupCount> TOOL_GROUPS = {{
    {"export", "Export a PDF", "file-output", kExportSections, kNoTag, 0xe86f3a},
    {"fill_sign", "Fill & Sign", "pen-line", kFillSignSections, kNoTag, 0xe64e8e},
    {"edit", "Edit a PDF", "file-pen-line", kEditSections, "M7", 0x8f3bd6},
    {"create", "Create a PDF", "file-plus-2", kCreateSections, kNoTag, 0x3e3ee0},
    {"combine", "Combine files", "files", kCombineSections, kNoTag, 0xe86f3a},
    {"organize", "Organize pages", "layout-grid", kOrganizeSections, kNoTag, 0x5b9d2d},
    {"comment", "Add comments", "message-square-text", kCommentSections, kNoTag, 0x1a8ae8},
    {"scan", "Scan & OCR", "scan-text", kScanSections, kNoTag, 0x5b9d2d},
    {"redact", "Redact a PDF", "rectangle-horizontal", kRedactSections, kNoTag, 0x3e3ee0},
    {"compress", "Compress a PDF", "file-down", kCompressSections, kNoTag, 0x3e3ee0},
    {"form", "Prepare a form", "text-cursor-input", kFormSections, kNoTag, 0xe64e8e},
    {"stamp", "Add a stamp", "stamp", kStampSections, kNoTag, 0xe64e8e},
    {"certificate", "Use a certificate", "badge-check", kCertificateSections, kNoTag, 0xa89c14},
    {"print_production", "Use print production", "printer", kPrintProductionSections, "M11", 0xe64e8e},
    {"measure", "Measure objects", "ruler", kMeasureSections, kNoTag, 0x8f3bd6},
    {"compare", "Compare files", "git-compare", kCompareSections, kNoTag, 0x8f3bd6},
    {"actions", "Use guided actions", "list-checks", kActionsSections, kNoTag, 0xe64e8e},
    {"accessibility", "Prepare for accessibility", "accessibility", kAccessibilitySections, kNoTag, 0xe64e8e},
    {"standards", "Apply PDF standards", "file-check", kStandardsSections, kNoTag, 0x3e3ee0},
    {"search_index", "Add search index", "file-search", kSearchIndexSections, "M12", 0x5b9d2d},
    {"javascript", "Use JavaScript", "braces", kJavascriptSections, "M6", 0xe86f3a},
}};

// Categories set their own order, which is not that of TOOL_GROUPS: "create" leads here but stands
// fourth there. As with the groups, constinit has the table filled before any dynamic
// initialisation, so other static initialisers can read it. More rows than kToolCategoryCount will
// not compile, whereas a larger count would add entries initialised from empty braces.
constinit const std::array<ToolCategory, kToolCategoryCount> TOOL_CATEGORIES = {{
    {"Create & Edit", kCreateEditGroups},
    {"Review & Compare", kReviewCompareGroups},
    {"Forms & Signatures", kFormsSignaturesGroups},
    {"Protect & Standardize", kProtectStandardizeGroups},
    {"Customize & Automate", kCustomizeAutomateGroups},
}};
// clang-format on

const ToolGroup* group(std::string_view id) {
  // A linear scan is enough for 21 entries. The match is exact and case-sensitive, so "Export"
  // does not find "export". Accent colours repeat between groups, which leaves the identifier as
  // the key, and with a duplicate identifier the first entry would win.
  for (const auto& g : TOOL_GROUPS) {
    // The pointer refers to the table entry itself, which lives as long as the program. Callers
    // must not free it and may keep it.
    if (g.id == id) return &g;
  }
  // An unknown or empty identifier ends here, so callers have to test for null before using the
  // result.
  return nullptr;
}

// Filters this group's tables without copying any items. The result holds pointers to the sections
// and items, which stay valid as long as the tables do; for groups in TOOL_GROUPS that is the
// whole run. Sections and items keep their table order. The group's own milestone tag plays no
// part: only the items are asked.
std::vector<ReadySection> ToolGroup::ready_sections() const {
  std::vector<ReadySection> out;
  for (const auto& section : sections) {
    // Declared inside the loop so that each section starts with an empty list, which the move
    // below then hands over without copying.
    std::vector<const ToolItem*> ready;
    for (const auto& item : section.items) {
      if (item.ready()) ready.push_back(&item);
    }
    // Sections without a ready item are left out, so callers never receive an empty heading. If
    // the first of two sections has two ready items and the second none, the result is one entry
    // with two pointers; if neither has one, it is an empty vector.
    if (!ready.empty()) out.emplace_back(&section, std::move(ready));
  }
  return out;
}

// Gives the same answer as checking that ready_sections() is not empty, but builds no vectors and
// stops at the first hit. Both rely on the same item test, so a new condition added to one must go
// into the other, or a group could be reported as ready and then yield no sections.
bool ToolGroup::has_ready_items() const {
  for (const auto& section : sections) {
    for (const auto& item : section.items) {
      if (item.ready()) return true;
    }
  }
  // Also reached by a group with no sections, or whose sections are all empty.
  return false;
}

}  // namespace quarn_engine::catalog
