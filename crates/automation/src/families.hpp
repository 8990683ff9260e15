#pragma once
// What the tool families share: the handler table they add to, and small
// helpers every handler uses. Each family lives in its own tools_<family>.cpp
// and adds its tools in one `add_<family>` function, called by handlers.cpp.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_platform/case_map.hpp"

namespace quarn_engine::document {
class Document;
}
namespace quarn_engine::session {
struct ChangeReport;
}

namespace quarn_automation::families {

using Table = std::map<std::string, dispatch::Handler, std::less<>>;

// One JSON part.
dispatch::Output one(nlohmann::json value);
// A path as the summary shows it: text with invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);
// Full Unicode lower-case mapping, so texts that differ only in case
// compare equal whatever their script.
using quarn_platform::utf8::lower;
// Adds what of 0-based page `page` could not be read into its text, each
// note after its page ("page 3: ..."), as the text tools list them: a tool
// that searched the page says it could not search all of it.
void note_text_read_in_part(std::vector<std::string>& warnings, std::size_t page,
                            const std::vector<std::string>& notes);
// What the reading of the document's file repaired that changes what its
// pages show, as its summary warns of it ("The file was repaired: ...").
std::vector<std::string> repair_warnings(const quarn_engine::document::Document& d);
// Appends `warnings` to the result's "warnings" list, making it when there
// is none yet.
void add_warnings(nlohmann::json& out, std::vector<std::string> warnings);
// The pages given under "pages" (checked, 0-based), or every page of the
// document when the argument is absent.
std::expected<std::vector<std::size_t>, error::ToolError> pages_or_all(
    const Automation& a, const nlohmann::json& args, const quarn_engine::document::Document& d);
// The pages given under "pages" (required, 1-based, each on the document),
// as 0-based indexes: what Automation::pages reads, for a tool that has
// found the document already.
std::expected<std::vector<std::size_t>, error::ToolError> page_list(const nlohmann::json& args,
                                                                    const quarn_engine::document::Document& d);
// The picture a tool names by `path` (checked as every input file is), its
// page taken from the 1-based argument `page_key` (page 1 when absent; the
// first page without a key, for a tool that reads the page later).
std::expected<quarn_engine::edit::PictureSource, error::ToolError> picture_source(Automation& a,
                                                                                  std::string_view path,
                                                                                  const nlohmann::json& args,
                                                                                  std::string_view page_key);
// The 0-based page of a picture file from the 1-based argument `page_key`:
// any number below 2, or none, is the first page.
std::expected<std::size_t, error::ToolError> picture_page(const nlohmann::json& args, std::string_view page_key);
void add_images(Table& t);
void add_forms(Table& t);
void add_form_props(Table& t);
// The property change the arguments of form_set_props ask of the field named
// `name` (which must exist), read in the order the tool documents so that
// with several faults the first is the one reported.
std::expected<quarn_forms::author::FieldProps, error::ToolError> field_props_arg(const Automation& a,
                                                                                 const nlohmann::json& args,
                                                                                 std::string_view name);
void add_form_order(Table& t);
void add_form_image(Table& t);
void add_js(Table& t);
// Tools that run a desktop text command (tools_workflow.cpp).
void add_workflow(Table& t);
// Writes `bytes` under name(1), name(2) ... name(last), whichever is free
// first: the final rename refuses an existing entry, so a file that appears
// between looking and writing only moves the output on and nothing is ever
// replaced. Nothing when every name is taken.
std::expected<std::optional<std::filesystem::path>, error::ToolError> publish_numbered(
    const Automation& a, std::span<const std::uint8_t> bytes, int last, const std::function<std::filesystem::path(int)>& name);

void add_ocr(Table& t);
// The scanned-table export tool (tools_tables.cpp).
void add_ocr_tables(Table& t);
// The OCR arguments every recognition tool reads (language, dpi, output
// mode and the switches), checked in a fixed order.
std::expected<quarn_engine::ocr::OcrSettings, error::ToolError> ocr_settings(const nlohmann::json& args);
void add_assembly(Table& t);
void add_optimize(Table& t);
void add_export(Table& t);
void add_print(Table& t);
void add_batch(Table& t);
void add_content(Table& t);
void add_documents(Table& t);
void add_pages(Table& t);
void add_bookmarks(Table& t);
void add_text(Table& t);

void add_redact(Table& t);
void add_audit(Table& t);
void add_a11y(Table& t);
void add_a11y_review(Table& t);
void add_pdfa(Table& t);
void add_compare(Table& t);
void add_fill_sign(Table& t);

void add_marks(Table& t);
// The comment records an applied edit added, in the summary's order.
std::vector<const quarn_render::inspect::model::Annotation*> added_records(
    const quarn_engine::document::Document& d, const quarn_engine::session::ChangeReport& report);
// The comment a call names: by `id`, or by `page` and `index` as
// comment_list numbers them (popups are not listed; replies and status
// replies are).
std::expected<quarn_engine::edit::Target, error::ToolError> comment_target(const Automation& a,
                                                                           const nlohmann::json& args);
// A text box's `border_shape` argument (rectangle, oval or circle); none
// when absent.
std::expected<std::optional<quarn_annot::types::BorderShape>, error::ToolError> border_shape(const json::Args& in);
void add_comments(Table& t);
void add_comments_more(Table& t);
void add_links(Table& t);
// Whether `address` may be written where a click or a form sends the reader
// (only web and mail addresses, relative addresses and "#name" places), or
// the clause that says why not.
std::optional<std::string> unwritable_address(std::string_view address);
// The address every tool writes into a link, a field's action or a submit
// target, as it is held (leading blanks dropped), or the refusal naming the
// argument `key`.
std::expected<std::string, error::ToolError> address_to_write(std::string_view key, std::string_view address);
void add_measure(Table& t);
void add_models(Table& t);
// Creates `target` with exactly these bytes through a temporary file beside
// it; the final rename refuses an existing file, so nothing is replaced.
std::expected<void, error::ToolError> publish_new(const Automation& a, const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes);
void add_bates(Table& t);
// What a tool about to create a file found under its name.
enum class OutputSlot {
  New,       // nothing: the file is created
  OwnFile,   // the file of the document the tool was allowed to write in place
  Replaced,  // another file, which a tool that replaces its output writes over
};
// Claims `target` (named `text` by the caller) for a new file before any
// work is done. Anything under the name is refused: one of `inputs` or the
// file of an open document with a sentence of its own, since it would be
// lost, and any other entry as already existing. Only the file of the open
// document `own`, when given, is handed back as OwnFile.
// With `replace`, any other file under the name is handed back as
// Replaced instead of refused.
std::expected<OutputSlot, error::ToolError> claim_output(
    const Automation& a, std::string_view text, const std::filesystem::path& target,
    std::span<const std::filesystem::path> inputs = {},
    std::optional<quarn_engine::doc_state::DocId> own = std::nullopt, bool replace = false);
// claim_output for a file made from the open document `d`: its own file is
// the call's input. With `replace`, as claim_output's.
std::expected<OutputSlot, error::ToolError> claim_copy(const Automation& a, std::string_view text,
                                                       const std::filesystem::path& target,
                                                       const quarn_engine::document::Document& d,
                                                       bool replace = false);
// Makes the missing folders of `target`, beneath its root when confined.
std::expected<void, error::ToolError> make_output_folders(const Automation& a, const std::filesystem::path& target);
// Creates a claimed `target`, making its missing folders; a file that
// appeared since the claim is refused, never replaced.
std::expected<void, error::ToolError> write_new_output(const Automation& a,
                                                       const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes);
// Writes the output of a tool that replaces a file of its name, claimed
// with `replace`, making its missing folders: a new name is created as a new
// file (a stopped call takes it back), a file already there, or one that
// appeared since the claim, is replaced through a staging file beside it.
std::expected<void, error::ToolError> write_replacing(const Automation& a, const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes);
// The result of a tool that makes a new PDF: written to "out" (replacing a
// file of that name, never one of `inputs` or an open document's file) and
// opened under `name` when "open" asks, which it does by default without
// "out".
std::expected<nlohmann::json, error::ToolError> deliver(Automation& a, const nlohmann::json& args,
                                                        std::span<const std::filesystem::path> inputs,
                                                        std::string name, quarn_engine::doc_state::SharedBytes bytes);
void add_text_read(Table& t);

// Moves what the engine noted about the document's scripts while a call ran
// them (an XFA form kept, scripts stopped or failed) into `out`'s
// "warnings", so the agent hears it as a user would; the rest of the
// scripts' output stays with the document.
void take_script_notes(Automation& a, quarn_engine::doc_state::DocId id, nlohmann::json& out);

}  // namespace quarn_automation::families
