/*
 * Answers Model Context Protocol requests over JSON-RPC: handle_line parses one line, handle
 * checks the envelope and wraps the outcome, and dispatch picks the method. tools_call checks
 * argument keys and runs a tool through automation.call; resource reads are turned into tool calls
 * too, with a catalogue built here as the fallback for command_list. What is offered and described
 * depends on which tools dispatch reports as available. With compact set, tools/list gives a core
 * set plus tool_search and tool_call, through which the other tools are found and run.
 */
#include "quarn_automation/mcp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "families.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/base64.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_automation::mcp {

namespace {

constexpr std::string_view kInstructions =
    "QUARN edits PDFs. Open a file with doc_open to get a document id, then inspect (doc_info, text_extract, "
    "text_find, page_render) or edit it (page_*, doc_set_info). Edits are undoable (edit_undo) and stay in "
    "memory "
    "until doc_save. Page numbers are 1-based. Open documents are also resources: quarn://doc/{doc}/info, "
    "/text, "
    "/page/{page}/text and /page/{page}/image. command_list discovers command ids and tool schemas; "
    "command_run "
    "executes one, command_batch runs several. doc_inspect returns open document state; render_preview "
    "returns a "
    "bounded PNG.";
// Appended directly to the result of instructions() when compact is set, hence the leading space.
constexpr std::string_view kCompactInstructions =
    " Only a core set of tools is listed. Every other tool is still available: find it with tool_search "
    "(optional "
    "query and category, or name for its full input schema) and run it with tool_call.";

// The order here is the order in which tools/list gives the core tools in compact mode;
// tool_search and tool_call are added after them and so are not in this table. A name that is not
// in the catalogue or has no handler is passed over there.
constexpr std::string_view kCoreTools[] = {"doc_open",      "doc_info",     "doc_save",      "doc_close",
                                           "page_render",   "text_extract", "text_find",     "doc_combine",
                                           "doc_split",     "edit_undo",    "command_list",  "command_run",
                                           "command_batch", "doc_inspect",  "render_preview"};

// The writers, besides the read-only tools, that clients may call again
// with the same arguments to the same end: they save or export the open
// document. The other writers (splitting, merging, the reports) are not
// promised to be so, though they too replace a file of their name.
constexpr std::string_view kIdempotent[] = {
    "doc_save",        "image_save",      "doc_optimize",      "measure_export",    "doc_export_data",
    "doc_export_text", "bookmark_export", "doc_export_images", "doc_export_office", "doc_export_all_images"};

// Every tool the full instructions name, for telling whether this build can
// give them word for word.
constexpr std::string_view kInstructionTools[] = {
    "doc_open", "doc_info",     "text_extract", "text_find",     "page_render", "doc_set_info",  "edit_undo",
    "doc_save", "command_list", "command_run",  "command_batch", "doc_inspect", "render_preview"};

// Declared ahead of its definition because listing and instructions use it first.
std::string join(const std::vector<std::string>& items);

// Names in the form "a, b and c".
std::string listing(const std::vector<std::string>& names) {
  // One name comes back as it is and none gives an empty string. For three names a, b and c, the
  // head joins to "a, b" and the last is added after " and ".
  if (names.size() < 2) return names.empty() ? std::string() : names.front();
  std::vector<std::string> head(names.begin(), names.end() - 1);
  return join(head) + " and " + names.back();
}

// Keeps the order of the names given and leaves out those this build cannot run, so an empty
// result tells the caller to drop that part of a sentence.
std::vector<std::string> built(std::initializer_list<std::string_view> names) {
  std::vector<std::string> out;
  for (auto name : names)
    if (dispatch::available(name)) out.emplace_back(name);
  return out;
}

// Backs the "page_*" wildcard in the instructions: it holds only if at least one available tool
// with that prefix can write. A read-only page_ tool does not count, since the wildcard is offered
// as a way to edit.
bool any_page_edit_tool() {
  for (const auto& def : tools::TOOLS())
    if (def.name.starts_with("page_") && !def.read_only && dispatch::available(def.name)) return true;
  return false;
}

// The instructions, naming only tools that this build can run: with every
// tool built they are the full text; otherwise each sentence keeps the tools
// it can name and a sentence left with none is dropped.
std::string instructions() {
  // The fixed text may be used only if each tool it names can run. The wildcard is checked by
  // any_page_edit_tool and the exact names by kInstructionTools, so a tool newly named in
  // kInstructions must also be added to that table, and to the sentences built below.
  bool complete = any_page_edit_tool();
  for (auto name : kInstructionTools) complete = complete && dispatch::available(name);
  if (complete) return std::string(kInstructions);
  std::string out = "QUARN edits PDFs.";
  if (dispatch::available("doc_open")) {
    auto inspect = built({"doc_info", "text_extract", "text_find", "page_render"});
    std::vector<std::string> edit;
    if (any_page_edit_tool()) edit.push_back("page_*");
    // built is used here as a filter on a single name: the loop body runs once if doc_set_info is
    // available and not at all otherwise.
    for (auto& name : built({"doc_set_info"})) edit.push_back(name);
    out += " Open a file with doc_open to get a document id";
    if (!inspect.empty() && !edit.empty())
      out += ", then inspect (" + join(inspect) + ") or edit it (" + join(edit) + ")";
    else if (!inspect.empty())
      out += ", then inspect it (" + join(inspect) + ")";
    else if (!edit.empty())
      out += ", then edit it (" + join(edit) + ")";
    out += ".";
  }
  // This sentence names both tools in one claim, so it is left out as a whole when either is
  // unavailable.
  if (dispatch::available("edit_undo") && dispatch::available("doc_save"))
    out += " Edits are undoable (edit_undo) and stay in memory until doc_save.";
  out += " Page numbers are 1-based.";
  std::vector<std::string> resources;
  if (dispatch::first_available({"doc_info", "doc_inspect"})) resources.push_back("quarn://doc/{doc}/info");
  if (dispatch::available("text_extract")) {
    resources.push_back(resources.empty() ? "quarn://doc/{doc}/text" : "/text");
    resources.push_back("/page/{page}/text");
  }
  if (dispatch::available("page_render"))
    resources.push_back(resources.empty() ? "quarn://doc/{doc}/page/{page}/image" : "/page/{page}/image");
  if (!resources.empty()) out += " Open documents are also resources: " + listing(resources) + ".";
  // With command_list present, the other two are added to its sentence, and only if command_run is
  // there. Without it they get a sentence of their own, which says "desktop command id" because no
  // earlier words have introduced command ids.
  bool run = dispatch::available("command_run"), batch = dispatch::available("command_batch");
  if (dispatch::available("command_list")) {
    out += " command_list discovers command ids and tool schemas";
    if (run)
      out += batch ? "; command_run executes one, command_batch runs several" : "; command_run executes one";
    out += ".";
  } else if (run || batch) {
    out += run && batch ? " command_run executes a desktop command id, command_batch runs several."
           : run        ? " command_run executes a desktop command id."
                        : " command_batch runs desktop command ids.";
  }
  std::vector<std::string> last;
  if (dispatch::available("doc_inspect")) last.push_back("doc_inspect returns open document state");
  if (dispatch::available("render_preview")) last.push_back("render_preview returns a bounded PNG");
  // At most two entries can have been pushed, so the size is 1 or 2 here and both cases are
  // covered.
  if (!last.empty()) out += " " + (last.size() == 2 ? last[0] + "; " + last[1] : last[0]) + ".";
  return out;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Names and words typed by an agent may carry any Unicode white space.
std::string trim(std::string_view s) { return std::string(quarn_platform::utf8::trim_white_space(s)); }

// The words of a text split at runs of Unicode white space.
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0, i = 0;
  // Decodes whole code points, so that white space of more than one byte is recognized and skipped
  // by its full length. Bytes that do not decode stay part of the word around them. Because start
  // moves past each white space, a run of blanks adds no empty words: "a", two blanks and "b" give
  // just "a" and "b".
  while (i < s.size()) {
    const auto step = quarn_platform::utf8::decode(s, i);
    if (step.valid && quarn_platform::utf8::is_white_space(step.cp)) {
      if (i > start) out.emplace_back(s.substr(start, i - start));
      start = i + step.len;
    }
    i += step.len;
  }
  if (s.size() > start) out.emplace_back(s.substr(start));
  return out;
}

std::string category_of(std::string_view name) {
  // "page_rotate" gives "page". For a name without an underscore find returns npos, and substr
  // then takes the whole name as its own category.
  return std::string(name.substr(0, name.find('_')));
}

// The property names here have to agree with the key lists passed to check_keys in search_tools
// and tools_call: a key added only here would be advertised and then refused as unknown.
Json tool_search_json() {
  Json props = Json::object();
  props["category"] = {{"type", "string"},
                       {"description", "Tool name prefix, e.g. page, text, form, redact."}};
  props["name"] = {{"type", "string"},
                   {"description", "Exact tool name: return its description and input_schema."}};
  props["query"] = {{"type", "string"},
                    {"description", "Words to look for, all of which must match (case-insensitive)."}};
  Json out = Json::object();
  out["annotations"] = {{"destructiveHint", false},
                        {"idempotentHint", true},
                        {"openWorldHint", false},
                        {"readOnlyHint", true},
                        {"title", "Find QUARN tools"}};
  out["description"] =
      "Search and list all QUARN automation tools, including the core tools, with a one-sentence description "
      "each. "
      "Filter by query (words matched against name, title and description) and/or category (the name prefix: "
      "doc, "
      "page, text, form, \u2026). With name, return that one tool in full, including its input_schema. Run a "
      "tool "
      "with tool_call.";
  out["inputSchema"] = tools::schema(std::move(props), {});
  out["name"] = "tool_search";
  out["title"] = "Find QUARN tools";
  return out;
}

Json tool_call_json() {
  Json props = Json::object();
  props["arguments"] = {{"type", "object"},
                        {"description", "The tool's arguments (see its input_schema from tool_search)."}};
  // The example is a tool this build can run.
  std::string example(dispatch::first_available({"page_rotate", "page_render"}).value_or("page_rotate"));
  props["name"] = {{"type", "string"}, {"description", "The tool to run, e.g. " + example + "."}};
  Json out = Json::object();
  // The annotations have to cover whatever tool may be run through it, so they take the cautious
  // values: possibly destructive, not idempotent and not read-only. Each tool's own flags are
  // given by tool_search.
  out["annotations"] = {{"destructiveHint", true},
                        {"idempotentHint", false},
                        {"openWorldHint", false},
                        {"readOnlyHint", false},
                        {"title", "Run any QUARN tool"}};
  out["description"] =
      "Run any QUARN tool by name with its arguments, exactly as if it were called directly. Find names and "
      "argument schemas with tool_search. The result is the tool's own result.";
  out["inputSchema"] = tools::schema(std::move(props), {"name"});
  out["name"] = "tool_call";
  out["title"] = "Run any QUARN tool";
  return out;
}

// An unsigned decimal, optionally after one "+"; nothing for anything else.
std::optional<std::uint64_t> uri_number(std::string_view s) {
  // "+7" gives 7, while "+" alone, an empty string and "++7" give nothing.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap without notice.
    // With v at 1844674407370955161 a further digit 5 gives exactly UINT64_MAX and passes; for 6
    // the bound drops to 1844674407370955160 and the number is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string uri_quoted(std::string_view uri) {
  // Dumping the URI as a JSON string adds the quotes and escapes control characters. The replace
  // handler matters because the default one throws on invalid UTF-8, which would turn a plain
  // "unknown resource" answer into a crash reply.
  return Json(std::string(uri)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The commands that tools of this build carry out, read from the catalogue,
// for a build without command_list: each desktop command id with its tool
// and that tool's argument schema, in catalogue order (what command_run can
// run).
dispatch::Output command_catalogue() {
  Json commands = Json::array();
  std::set<std::string> seen;
  for (const auto& def : tools::TOOLS()) {
    // The insert comes last in the condition on purpose: a tool that is unavailable must not claim
    // its command id, or a later available tool with the same command would be skipped. Among
    // available tools sharing a command, the first in the catalogue wins.
    if (!def.command || !dispatch::available(def.name) || !seen.insert(*def.command).second) continue;
    commands.push_back({{"id", *def.command}, {"params", def.input_schema}, {"tool", def.name}});
  }
  std::vector<dispatch::Content> parts;
  parts.push_back(dispatch::Content::json(Json{{"commands", std::move(commands)}}));
  return parts;
}

}  // namespace

// The id is echoed with whatever type the client used. Callers pass null where no id could be
// read, as after a parse error.
Json error(const Json& id, std::int64_t code, std::string_view message) {
  Json out = Json::object();
  out["error"] = {{"code", code}, {"message", std::string(message)}};
  out["id"] = id;
  out["jsonrpc"] = "2.0";
  return out;
}

std::optional<Json> envelope_error(const Json& request) {
  // A JSON array, and with it a JSON-RPC batch, also ends here, with a null id because there is no
  // single id to echo.
  if (!request.is_object()) return error(nullptr, -32600, "expected a JSON-RPC request object");
  // Any id, of whatever type, makes a request and is echoed as it was read; the
  // "jsonrpc" member is not looked at, so a client that leaves it out or
  // spells it otherwise is still served.
  auto id = request.find("id");
  if (id == request.end()) return std::nullopt;
  auto method = request.find("method");
  // Checked only once an id is present. An object without an id passes even if it has no method,
  // and handle then drops it without an answer; {"id": 1} gets the -32600 error with id 1.
  if (method == request.end() || !method->is_string()) return error(*id, -32600, "missing method");
  return std::nullopt;
}

Json tool_json(const tools::ToolDef& def) {
  // Read-only tools count as idempotent without being listed. A writer gets the hint only through
  // kIdempotent, so a new writer is reported as not idempotent until its name is added there.
  bool idempotent = def.read_only || std::find(std::begin(kIdempotent), std::end(kIdempotent), def.name) !=
                                         std::end(kIdempotent);
  Json out = Json::object();
  out["annotations"] = {{"destructiveHint", def.destructive},
                        {"idempotentHint", idempotent},
                        {"openWorldHint", false},
                        {"readOnlyHint", def.read_only},
                        {"title", def.title}};
  out["description"] = def.description;
  out["inputSchema"] = def.input_schema;
  out["name"] = def.name;
  out["title"] = def.title;
  return out;
}

std::expected<void, std::string> check_keys(std::string_view tool, const Json& args,
                                            const std::vector<std::string>& allowed) {
  // Arguments that are not an object pass here, because this function judges key names only;
  // whoever takes the arguments has to check their type. The first unknown key ends the check, so
  // a message names one key and then the full list of allowed ones.
  if (!args.is_object() || args.empty()) return {};
  for (const auto& [key, value] : args.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      return std::unexpected(
          fmt::format("{}: unknown argument {} (expected: {})", tool, quote_name(key), join(allowed)));
  return {};
}

std::string base64(const std::vector<std::uint8_t>& bytes) { return quarn_platform::base64::encode(bytes); }

Json call_result(const std::vector<dispatch::Content>& parts) {
  Json content = Json::array();
  // Points into parts, so the value is copied only once, at the end. The first JSON part that is
  // an object becomes structuredContent; an array or a scalar appears only as text, and later
  // objects do not replace the first.
  const Json* structured = nullptr;
  for (const auto& part : parts) {
    if (const Json* value = part.as_json()) {
      content.push_back({{"text", json::pretty(*value)}, {"type", "text"}});
      if (!structured && value->is_object()) structured = value;
    } else if (const dispatch::Image* image = part.as_image()) {
      content.push_back({{"data", base64(image->png)}, {"mimeType", "image/png"}, {"type", "image"}});
    }
  }
  Json out = Json::object();
  out["content"] = std::move(content);
  out["isError"] = false;
  if (structured) out["structuredContent"] = *structured;
  return out;
}

// Adds one rule to call_result: a batch that ran but reports failed steps is marked as an error
// while keeping its full content, so the client can see which steps went wrong. A "failed" of 0,
// or none at all, leaves isError false.
Json tool_content(std::string_view tool, const std::vector<dispatch::Content>& parts) {
  Json out = call_result(parts);
  if (tool == "doc_batch" || tool == "command_batch") {
    for (const auto& part : parts) {
      const Json* value = part.as_json();
      if (!value || !value->is_object()) continue;
      auto failed = value->find("failed");
      if (failed == value->end()) continue;
      auto n = json::as_int(*failed);
      // An unsigned count is also read directly, so it is recognized even when as_int yields no
      // value for it.
      if ((n && *n >= 1) || (failed->is_number_unsigned() && failed->get<std::uint64_t>() >= 1))
        out["isError"] = true;
    }
  }
  return out;
}

Json tool_error(std::string_view message) {
  // Built member by member: an initializer list copies every value it holds.
  Json text = Json::object();
  text["text"] = std::string(message);
  text["type"] = "text";
  Json content = Json::array();
  content.push_back(std::move(text));
  Json out = Json::object();
  out["content"] = std::move(content);
  out["isError"] = true;
  return out;
}

std::string first_sentence(std::string_view description) {
  std::string lower = quarn_platform::ascii::lower(description);
  std::size_t from = 0;
  while (true) {
    std::size_t at = lower.find(". ", from);
    if (at == std::string::npos) return std::string(description);
    // A full stop that ends "e.g" or "i.e" does not end the sentence. In "Rotate pages, e.g. one.
    // Undoable." the search passes over the stop after "e.g" and cuts after "one.". The comparison
    // uses the lowered copy so that "E.g." is caught too, while the cut is made in the original,
    // which relies on both having the same byte positions.
    if (at >= 3) {
      std::string_view before(lower.data() + at - 3, 3);
      if (before == "e.g" || before == "i.e") {
        from = at + 2;
        continue;
      }
    }
    return std::string(description.substr(0, at + 1));
  }
}

std::expected<Json, std::string> search_tools(const Json& args) {
  // Null stands for a call without arguments and lists the whole catalogue.
  if (!args.is_null() && !args.is_object())
    return std::unexpected(std::string("tool_search takes an object with optional query, category and name"));
  if (auto keys = check_keys("tool_search", args, {"query", "category", "name"}); !keys)
    return std::unexpected(keys.error());
  std::optional<std::string> given[3];
  const char* names[3] = {"query", "category", "name"};
  for (int k = 0; k < 3; ++k) {
    // Missing and null members both count as not given, so a client may send all three keys and
    // leave the unused ones null. The index k fixes the meaning of given below: 0 is query, 1 is
    // category and 2 is name.
    if (!args.is_object()) continue;
    auto it = args.find(names[k]);
    if (it == args.end() || it->is_null()) continue;
    if (!it->is_string()) return std::unexpected(fmt::format("tool_search: {} must be a string", names[k]));
    given[k] = trim(it->get<std::string>());
  }
  // The tools this build can run; the others are neither listed nor
  // described.
  std::vector<tools::ToolDef> catalogue;
  for (auto& def : tools::tools())
    if (dispatch::available(def.name)) catalogue.push_back(std::move(def));
  // A name takes precedence: query and category are then type-checked but otherwise ignored. A
  // tool that exists in the catalogue but cannot run in this build gets its own message, so that
  // the agent does not go on looking for another spelling.
  if (given[2]) {
    if (tools::find(*given[2]) && !dispatch::available(*given[2]))
      return std::unexpected(error::ToolError::not_available(*given[2]).message());
    for (const auto& def : catalogue) {
      if (def.name != *given[2]) continue;
      Json tool = {{"category", category_of(def.name)},
                   {"description", def.description},
                   {"destructive", def.destructive},
                   {"input_schema", def.input_schema},
                   {"name", def.name},
                   {"read_only", def.read_only},
                   {"title", def.title}};
      return Json{{"tool", std::move(tool)}};
    }
    return std::unexpected(fmt::format("unknown tool {}; call tool_search without name to list the tools",
                                       quote_name(*given[2])));
  }
  std::optional<std::string> category;
  if (given[1]) {
    // Accepts the prefix as it appears in tool names: "Page_" becomes "page". A category of only
    // underscores or blanks ends up empty and is treated as no filter, not as one that matches
    // nothing.
    std::string c = *given[1];
    while (!c.empty() && c.back() == '_') c.pop_back();
    c = families::lower(c);
    if (!c.empty()) category = c;
  }
  std::vector<std::string> words;
  if (given[0]) words = words_of(families::lower(*given[0]));
  std::set<std::string> categories;
  Json entries = Json::array();
  for (const auto& def : catalogue) {
    std::string cat = category_of(def.name);
    // Collected before the filters apply, so categories shows each prefix that can be searched
    // even when nothing matches, while count covers only the tools returned.
    categories.insert(cat);
    if (category && cat != *category) continue;
    std::string hay = families::lower(def.name + " " + def.title + " " + def.description);
    // With no words, all_of is true, so an empty or blank query matches each tool. Words are
    // matched as substrings: "rot" finds "rotate".
    bool all = std::all_of(words.begin(), words.end(),
                           [&](const std::string& w) { return hay.find(w) != std::string::npos; });
    if (!all) continue;
    entries.push_back({{"category", cat},
                       {"description", first_sentence(def.description)},
                       {"name", def.name},
                       {"read_only", def.read_only}});
  }
  Json out = Json::object();
  out["categories"] = Json(std::vector<std::string>(categories.begin(), categories.end()));
  out["count"] = entries.size();
  out["tools"] = std::move(entries);
  return out;
}

std::expected<std::pair<std::string, Json>, std::string> unwrap_tool_call(const Json& args) {
  if (!args.is_object())
    return std::unexpected(std::string("tool_call needs an object with name and arguments"));
  if (auto keys = check_keys("tool_call", args, {"name", "arguments"}); !keys)
    return std::unexpected(keys.error());
  auto name = args.find("name");
  if (name == args.end() || !name->is_string())
    return std::unexpected(
        std::string("tool_call needs the name of the tool to run; find it with tool_search"));
  std::string inner = name->get<std::string>();
  // These two are handled by tools_call before automation is reached, so they could not run from
  // here. Refusing them also keeps tool_call from being nested in itself.
  if (inner == "tool_search" || inner == "tool_call")
    return std::unexpected(
        std::string("tool_search and tool_call are called directly, not through tool_call"));
  // Left null when no arguments are given, which is what a direct call without arguments passes on
  // as well, so both routes hand automation the same value.
  Json inner_args = nullptr;
  if (auto a = args.find("arguments"); a != args.end() && !a->is_null()) {
    if (!a->is_object()) return std::unexpected(std::string("tool_call: arguments must be an object"));
    inner_args = *a;
  }
  return std::pair<std::string, Json>(std::move(inner), std::move(inner_args));
}

Json crash_reply(const Json& id, std::string_view method, std::exception_ptr crash) {
  // The reply is the only report of a crash here: the agent reads what the
  // crash carried, and nothing is logged.
  const std::string message = "internal error: " + quarn_platform::exception_text(crash, "unknown error");
  // For a tool call the crash is returned as a result with isError set, the same form as other
  // tool failures, so the agent can read it in the tool's output. Other methods get the JSON-RPC
  // internal error.
  if (method == "tools/call") {
    Json out = Json::object();
    out["id"] = id;
    out["jsonrpc"] = "2.0";
    out["result"] = tool_error(message);
    return out;
  }
  return error(id, -32603, message);
}

std::optional<std::string> McpServer::handle_line(std::string_view line) {
  auto value = json::parse_strict(line);
  // No id can be recovered from text that does not parse, so the error carries null.
  if (!value) return json::compact(error(nullptr, -32700, "parse error: " + value.error()));
  auto reply = handle(*value);
  // An empty optional means that nothing is to be sent back for this line, as happens for a
  // notification; it is not a failure.
  if (!reply) return std::nullopt;
  return json::compact(*reply);
}

std::optional<Json> McpServer::handle(const Json& request) {
  // Has to come first: after it the request is known to be an object, and once an id is found as
  // well, method is known to exist and to be a string. The dereference of method_it and the
  // get_ref below rest on that.
  if (auto refused = envelope_error(request)) return refused;
  // A notification is never run or answered, whatever its method.
  auto id_it = request.find("id");
  if (id_it == request.end()) return std::nullopt;
  const Json& id = *id_it;
  auto method_it = request.find("method");
  const std::string& method = method_it->get_ref<const std::string&>();
  // The parameters are read where they lie in the request.
  static const Json kNull;
  const auto params_it = request.find("params");
  // Both branches are const lvalues, so the reference binds to the request itself and large
  // arguments are not copied. It is valid only as long as request is.
  const Json& params = params_it != request.end() ? *params_it : kNull;
  MethodResult outcome;
  // Covers whatever a method or tool throws, so that a request with an id is still answered and
  // the exception does not leave handle through this call.
  try {
    outcome = dispatch(method, params);
  } catch (...) {
    return crash_reply(id, method, std::current_exception());
  }
  if (!outcome) return error(id, outcome.error().code, outcome.error().message);
  Json out = Json::object();
  out["id"] = id;
  out["jsonrpc"] = "2.0";
  out["result"] = std::move(*outcome);
  return out;
}

// Inside this method, dispatch:: still means the namespace: lookup of a name before :: ignores
// functions, so the member of the same name does not hide it.
MethodResult McpServer::dispatch(std::string_view method, const Json& params) {
  if (method == "ping") return Json::object();
  if (method == "initialize") {
    // The first entry of kProtocolVersions is the answer when the client names no version, a
    // non-string or one not in the list. A version from the list is echoed, so the order of that
    // array decides the default.
    std::string version(kProtocolVersions[0]);
    if (params.is_object()) {
      auto v = params.find("protocolVersion");
      if (v != params.end() && v->is_string()) {
        for (auto known : kProtocolVersions)
          if (v->get<std::string>() == known) version = std::string(known);
      }
    }
    Json out = Json::object();
    out["capabilities"] = {{"resources", {{"listChanged", false}, {"subscribe", false}}},
                           {"tools", {{"listChanged", false}}}};
    std::string text = instructions();
    if (compact) text += kCompactInstructions;
    out["instructions"] = text;
    out["protocolVersion"] = version;
    out["serverInfo"] = {
        {"name", "quarn"}, {"title", "QUARN"}, {"version", QUARN_VERSION}, {"websiteUrl", kWebsiteUrl}};
    return out;
  }
  if (method == "tools/list") {
    Json list = Json::array();
    const auto catalogue = tools::tools();
    auto offered = [](const tools::ToolDef& def) { return dispatch::handler(def.name) != nullptr; };
    if (compact) {
      // The core table is the outer loop, so the list follows its order and not that of the
      // catalogue.
      for (auto core : kCoreTools)
        for (const auto& def : catalogue)
          if (def.name == core && offered(def)) list.push_back(tool_json(def));
      list.push_back(tool_search_json());
      list.push_back(tool_call_json());
    } else {
      for (const auto& def : catalogue)
        if (offered(def)) list.push_back(tool_json(def));
    }
    return Json{{"tools", std::move(list)}};
  }
  if (method == "tools/call") return tools_call(params);
  if (method == "resources/list") return resources_list();
  if (method == "resources/templates/list") {
    Json templates = Json::array();
    templates.push_back(
        {{"description", dispatch::available("doc_info")
                             ? "Metadata, pages, bookmarks, annotations, fields, links, layers, attachments, "
                               "fonts and security of an open document (as doc_info)."
                             : "Metadata, pages, bookmarks, annotations, fields, links, layers, attachments, "
                               "fonts and security of an open document."},
         {"mimeType", "application/json"},
         {"name", "Document information"},
         {"uriTemplate", "quarn://doc/{doc}/info"}});
    templates.push_back(
        {{"description", "The text of every page in reading order, each page under a \"Page n\" heading."},
         {"mimeType", "text/plain"},
         {"name", "Document text"},
         {"uriTemplate", "quarn://doc/{doc}/text"}});
    templates.push_back({{"description", "The text of one page (1-based) in reading order."},
                         {"mimeType", "text/plain"},
                         {"name", "Page text"},
                         {"uriTemplate", "quarn://doc/{doc}/page/{page}/text"}});
    templates.push_back({{"description", "One page (1-based) rendered to PNG; dpi 1\u2013600, default 96."},
                         {"mimeType", "image/png"},
                         {"name", "Page image"},
                         {"uriTemplate", "quarn://doc/{doc}/page/{page}/image{?dpi}"}});
    return Json{{"resourceTemplates", std::move(templates)}};
  }
  if (method == "resources/read") {
    // The contains test has to precede the indexing: params is const, and reading a missing key
    // with the const operator[] is undefined in this JSON library instead of giving null.
    if (!params.is_object() || !params.contains("uri") || !params["uri"].is_string())
      return std::unexpected(RpcError{-32602, "resources/read needs a uri"});
    auto record = read_resource(params["uri"].get<std::string>());
    if (!record) return record;
    return Json{{"contents", Json::array({std::move(*record)})}};
  }
  return std::unexpected(RpcError{-32601, fmt::format("method not found: {}", method)});
}

// Keeps two kinds of failure apart. A malformed request, an unlisted argument key or an unknown
// tool name is a JSON-RPC error, while a tool that was found but failed gives a normal result with
// isError set, which the agent can read and act on.
MethodResult McpServer::tools_call(const Json& params) {
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string())
    return std::unexpected(RpcError{-32602, "tools/call needs a tool name"});
  const std::string& name = params["name"].get_ref<const std::string&>();
  static const Json kNull;
  const auto args_it = params.find("arguments");
  const Json& args = args_it != params.end() ? *args_it : kNull;
  // A key the meta-tool does not take is a fault of the request itself, as
  // for a direct call.
  if (compact && name == "tool_search") {
    if (auto keys = check_keys(name, args, {"query", "category", "name"}); !keys)
      return std::unexpected(RpcError{-32602, keys.error()});
    auto found = search_tools(args);
    if (!found) return tool_error(found.error());
    std::vector<dispatch::Content> parts;
    parts.push_back(dispatch::Content::json(std::move(*found)));
    return call_result(parts);
  }
  if (compact && name == "tool_call") {
    if (auto keys = check_keys(name, args, {"name", "arguments"}); !keys)
      return std::unexpected(RpcError{-32602, keys.error()});
    auto inner = unwrap_tool_call(args);
    if (!inner) return tool_error(inner.error());
    auto out = automation.call(inner->first, inner->second);
    // Passes the inner name, not "tool_call", so that a batch run this way is still marked as an
    // error when some of its steps failed.
    if (out) return tool_content(inner->first, *out);
    // Unlike in a direct call, an unknown inner name is a tool error: the request to tool_call was
    // itself well formed, and the text points the agent to tool_search.
    if (out.error().kind() == error::ToolError::Kind::UnknownTool)
      return tool_error(
          fmt::format("unknown tool {}; use tool_search to find the right name", quote_name(inner->first)));
    return tool_error(out.error().message());
  }
  // Argument keys the tool's schema does not list are refused before it
  // runs. A catalogue tool this build lacks says so instead, whatever its
  // arguments.
  if (const tools::ToolDef* def = tools::find(name); def && dispatch::available(name)) {
    const auto props = def->input_schema.find("properties");
    const bool listed = props != def->input_schema.end() && props->is_object();
    // The schema's names are gathered only for the sentence of a refusal.
    const bool unlisted =
        args.is_object() && std::any_of(args.items().begin(), args.items().end(), [&](const auto& item) {
          // A schema without a properties object lists no keys, so any argument at all is then
          // refused.
          return !listed || !props->contains(item.key());
        });
    if (unlisted) {
      std::vector<std::string> allowed;
      if (listed)
        for (const auto& [key, value] : props->items()) allowed.push_back(key);
      // Runs over the same keys again only to word the refusal. As an unlisted key was just found,
      // the check fails here and the tool is not run.
      if (auto keys = check_keys(name, args, allowed); !keys)
        return std::unexpected(RpcError{-32602, keys.error()});
    }
  }
  auto out = automation.call(name, args);
  if (out) return tool_content(name, *out);
  if (out.error().kind() == error::ToolError::Kind::UnknownTool)
    return std::unexpected(RpcError{-32602, "unknown tool " + quote_name(name)});
  return tool_error(out.error().message());
}

MethodResult McpServer::resources_list() {
  // The open documents as doc_list gives them, or, in a build without it,
  // their summaries read from the session (the records doc_list lists).
  Json documents = Json::array();
  if (dispatch::available("doc_list")) {
    auto listed = automation.call("doc_list", Json::object());
    if (listed && !listed->empty()) {
      const Json* value = listed->front().as_json();
      if (value && value->is_object() && value->contains("documents") && (*value)["documents"].is_array())
        documents = (*value)["documents"];
    }
  } else {
    for (const auto& d : automation.session.documents) documents.push_back(json::summary(d));
  }
  return resources_of(documents);
}

MethodResult McpServer::resources_of(const Json& documents) const {
  Json resources = Json::array();
  // Only resources this build can read are offered.
  const bool info = dispatch::first_available({"doc_info", "doc_inspect"}).has_value();
  const bool text = dispatch::available("text_extract"), image = dispatch::available("page_render");
  for (const auto& d : documents) {
    // An entry without an unsigned "doc" is listed under number 0, and one without a string name
    // as "document".
    std::uint64_t number = 0;
    if (d.is_object() && d.contains("doc") && d["doc"].is_number_unsigned())
      number = d["doc"].get<std::uint64_t>();
    std::string name = d.is_object() && d.contains("name") && d["name"].is_string()
                           ? d["name"].get<std::string>()
                           : "document";
    if (info)
      resources.push_back({{"mimeType", "application/json"},
                           {"name", name + " (information)"},
                           {"uri", fmt::format("quarn://doc/{}/info", number)}});
    if (text)
      resources.push_back({{"mimeType", "text/plain"},
                           {"name", name + " (text)"},
                           {"uri", fmt::format("quarn://doc/{}/text", number)}});
    if (image && d.is_object() && d.contains("pages") && d["pages"].is_number_unsigned()) {
      auto pages = d["pages"].get<std::uint64_t>();
      // Page images are listed one by one only for documents of up to 50 pages, to bound the list:
      // 50 pages give 50 entries and 51 give none. The pages of longer documents can still be read
      // through the page image template, as read_resource has no such limit.
      if (pages >= 1 && pages <= 50)
        for (std::uint64_t n = 1; n <= pages; ++n)
          resources.push_back({{"mimeType", "image/png"},
                               {"name", fmt::format("{}, page {}", name, n)},
                               {"uri", fmt::format("quarn://doc/{}/page/{}/image", number, n)}});
    }
  }
  // These two are added whatever tools are available; only their descriptions change, so as not to
  // name a tool that the client cannot call.
  resources.push_back({{"description", dispatch::available("doc_inspect")
                                           ? "Session document state, as doc_inspect without arguments."
                                           : "Session document state."},
                       {"mimeType", "application/json"},
                       {"name", "Open documents"},
                       {"uri", "quarn://document"}});
  resources.push_back(
      {{"description", dispatch::available("command_list")
                           ? "Commands and mapped tool schemas, as command_list without arguments."
                           : "Commands and mapped tool schemas."},
       {"mimeType", "application/json"},
       {"name", "Command catalog"},
       {"uri", "quarn://commands"}});
  return Json{{"resources", std::move(resources)}};
}

// Works in three steps: the URI is parsed into a kind and its numbers, the kind selects a tool and
// its arguments, and the tool's output is shaped into one contents record. A new kind needs a case
// in both switches as well as in the parsing.
MethodResult McpServer::read_resource(std::string_view uri) {
  enum class Kind { Documents, Commands, Info, Text, PageText, PageImage };
  Kind kind;
  std::uint64_t doc = 0, page = 0;
  std::optional<double> dpi;
  auto unknown = [&] { return std::unexpected(RpcError{-32602, "unknown resource " + uri_quoted(uri)}); };
  if (uri == "quarn://document") {
    kind = Kind::Documents;
  } else if (uri == "quarn://commands") {
    kind = Kind::Commands;
  } else if (uri.starts_with("quarn://doc/")) {
    std::string_view rest = uri.substr(12);
    std::string_view path = rest, query;
    if (auto q = rest.find('?'); q != std::string_view::npos) {
      path = rest.substr(0, q);
      query = rest.substr(q + 1);
    }
    // The first "dpi=" piece decides and ends the search; other parameters are skipped without an
    // error. An empty query makes a single pass over an empty piece. The value is parsed for all
    // document URIs but used only for a page image.
    while (true) {
      auto amp = query.find('&');
      std::string_view piece = query.substr(0, amp);
      if (piece.starts_with("dpi=")) {
        // Plain decimal only: anything else (hexadecimal, blanks, words)
        // leaves the resolution to page_render's default.
        dpi = json::decimal(piece.substr(4));
        break;
      }
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
    std::vector<std::string_view> segments;
    // Empty segments are kept, so the vector has at least one element and segments[0] below exists
    // even for an empty path. A trailing slash counts: "3/info/" splits into three segments and is
    // refused as unknown.
    while (true) {
      auto slash = path.find('/');
      segments.push_back(path.substr(0, slash));
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
    auto number = uri_number(segments[0]);
    if (!number) return unknown();
    doc = *number;
    if (segments.size() == 2 && segments[1] == "info") {
      kind = Kind::Info;
    } else if (segments.size() == 2 && segments[1] == "text") {
      kind = Kind::Text;
    } else if (segments.size() == 4 && segments[1] == "page") {
      // Only the form of the number is checked here. Whether the document is open and the page
      // exists is left to the tool, and so page 0 gets past this point too.
      auto p = uri_number(segments[2]);
      if (!p) return unknown();
      page = *p;
      if (segments[3] == "image")
        kind = Kind::PageImage;
      else if (segments[3] == "text")
        kind = Kind::PageText;
      else
        return unknown();
    } else {
      return unknown();
    }
  } else {
    return unknown();
  }

  std::string tool;
  Json args = Json::object();
  switch (kind) {
    case Kind::Documents:
      tool = "doc_inspect";
      break;
    case Kind::Commands:
      tool = "command_list";
      break;
    case Kind::Info:
      // doc_inspect with a document gives the same report as doc_info.
      tool = dispatch::first_available({"doc_info", "doc_inspect"}).value_or("doc_info");
      args["doc"] = doc;
      break;
    case Kind::Text:
      tool = "text_extract";
      args["doc"] = doc;
      break;
    case Kind::PageText:
      tool = "text_extract";
      args["doc"] = doc;
      // text_extract takes a list of pages, so the single page is wrapped in an array.
      args["pages"] = Json::array({page});
      break;
    case Kind::PageImage:
      tool = "page_render";
      args["doc"] = doc;
      args["page"] = page;
      // JSON has no number for infinity or NaN, so such a value is passed on as null.
      if (dpi) args["dpi"] = std::isfinite(*dpi) ? Json(*dpi) : Json(nullptr);
      break;
  }
  // The command catalogue is the one kind with a substitute built here; for the others a missing
  // tool shows up as a failed call.
  auto out = kind == Kind::Commands && !dispatch::available(tool) ? command_catalogue()
                                                                  : automation.call(tool, args);
  // A failed tool becomes a JSON-RPC error here, unlike in tools_call, because a resource record
  // has no isError member to carry it.
  if (!out) return std::unexpected(RpcError{-32602, out.error().message()});
  // Both point into the parts held by out, so out has to stay alive and unchanged until the record
  // is filled. The first part of each type is used and further ones are ignored.
  const Json* first_json = nullptr;
  const dispatch::Image* first_image = nullptr;
  for (const auto& part : *out) {
    if (!first_json) first_json = part.as_json();
    if (!first_image) first_image = part.as_image();
  }
  Json record = Json::object();
  record["uri"] = std::string(uri);
  switch (kind) {
    case Kind::Documents:
    case Kind::Commands:
      // A missing JSON part is an error for these two kinds, whereas document information falls
      // back to the text "null".
      if (!first_json) return std::unexpected(RpcError{-32602, "resource returned no JSON"});
      record["mimeType"] = "application/json";
      record["text"] = json::compact(*first_json);
      break;
    case Kind::Info:
      record["mimeType"] = "application/json";
      record["text"] = first_json ? json::pretty(*first_json) : std::string("null");
      break;
    case Kind::Text:
    case Kind::PageText: {
      record["mimeType"] = "text/plain";
      std::string text;
      if (first_json && first_json->is_object() && first_json->contains("pages") &&
          (*first_json)["pages"].is_array()) {
        // A flag is used and not a test for empty text, because a first page without text must
        // still be followed by the separator. Otherwise the blank line that marks the page break
        // would be lost.
        bool first = true;
        for (const auto& p : (*first_json)["pages"]) {
          std::string body = p.is_object() && p.contains("text") && p["text"].is_string()
                                 ? p["text"].get<std::string>()
                                 : "";
          if (!first) text += "\n\n";
          first = false;
          // Headings are added only for the whole document: pages with texts A and B become "Page
          // 1", A, an empty line, "Page 2" and B. A page without text keeps its heading, so the
          // numbering has no gaps.
          if (kind == Kind::Text) {
            Json number = p.is_object() && p.contains("page") ? p["page"] : Json(nullptr);
            text += "Page " + json::compact(number) + "\n";
          }
          text += body;
        }
      }
      record["text"] = text;
      break;
    }
    case Kind::PageImage:
      if (!first_image) return std::unexpected(RpcError{-32602, "the page could not be rendered"});
      // Binary content goes into blob as base64, where the other kinds use text.
      record["blob"] = base64(first_image->png);
      record["mimeType"] = "image/png";
      break;
  }
  return record;
}

}  // namespace quarn_automation::mcp
