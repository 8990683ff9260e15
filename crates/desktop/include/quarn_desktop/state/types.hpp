#pragma once
// The window's state enumerations as text. Each has up to three spellings,
// and they differ on purpose:
// - the variant name ("Edit", Tool("form"), Properties(Description)): what
//   the control channel reports to automation clients, so it is an external
//   interface and never translated;
// - the stored spelling the preferences file holds ("edit", "if-missing",
//   "Comments");
// - what a parse function accepts, where the type has one.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/state/values.hpp"
#include "quarn_desktop/state/tools.hpp"

namespace quarn_desktop {

// Whether the editing tools read a scanned page by text recognition first.
using OcrBeforeEdit = prefs::OcrBeforeEdit;

}  // namespace quarn_desktop

namespace quarn_desktop::state {

// ---- Variant names ----
std::string_view variant_name(Mode mode);         // "AllTools", "Read", …
std::string_view variant_name(RightPanel panel);  // "Comments", …, "Compare"
std::string_view variant_name(PropsTab tab);      // "Description", …, "SpaceAudit"
std::string_view variant_name(MarkKind kind);     // "HeaderFooter", "Watermark", "Background"
std::string_view variant_name(ExportKind kind);   // "Image", "Text", "AllImages"
std::string_view variant_name(DialogKind kind);   // "WordCount", …, "PinTool"
std::string_view variant_name(OcrBeforeEdit o);   // "Never", "IfNoTextLayer", "Overwrite"

// The reported text of a value. A left panel's tool id is quoted and
// escaped: Tool("ocr_tables"); `pretty` puts it on its own indented line.
std::string debug_text(const LeftPanel& panel, bool pretty = false);
// Select, Comment(Highlight), CustomStamp(3), SignArea { certify: true }.
std::string debug_text(const QuickTool& tool);
// The tool's option name, which the quick-tool option reads back: "select",
// "freetext", "measure-area", "fill-check", "field-signature",
// "stamp-signhere", "custom-stamp-7", "edit-text".
std::string option_name(const QuickTool& tool);
// WordCount, Properties(Advanced), Marks(Watermark), Export(AllImages).
std::string debug_text(Dialog dialog);

// ---- Stored spellings and their readers ----
// "all", "read", "edit", "convert", "sign".
std::string_view stored(Mode mode);
// "never", "if-missing", "overwrite".
std::string_view stored(OcrBeforeEdit o);
// The variant name itself.
std::string_view stored(RightPanel panel);

// Exactly one of the five stored spellings (case and blanks count).
std::optional<Mode> parse_mode(std::string_view text);
// Trimmed and folded to lower case: "missing", "if-missing", "if_missing"
// read as IfNoTextLayer, "replace" and "overwrite" as Overwrite, anything
// else as Never.
OcrBeforeEdit parse_ocr_before_edit(std::string_view text);

// A stored value read back from JSON: a plain string of one of the type's
// stored spellings. Any other string is an unknown variant, named with the
// expected spellings in declaration order; a value that is not a string is
// an invalid type.
std::expected<Mode, std::string> read_mode(const nlohmann::json& value);
std::expected<RightPanel, std::string> read_right_panel(const nlohmann::json& value);

}  // namespace quarn_desktop::state
