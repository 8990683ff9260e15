/*
 * Supplies the tool catalogue and the JSON schema pieces that tool inputs are built from. def_of
 * parses one constant record into a ToolDef and, for a tool this build has, rewrites mentions of
 * tools it lacks. TOOLS() parses all records once and find() only the one asked for, each keeping
 * its own copies, so the same tool has a different address in each. The builders below them return
 * fresh JSON on each call and share nothing.
 */
#include "quarn_automation/tools.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "catalog_data.hpp"
#include "quarn_automation/dispatch.hpp"

namespace quarn_automation::tools {

namespace {

// Pointers in the texts of built tools to tools this build lacks, with the
// text that stands in for them; a tool's own description never sends an
// agent to a tool it cannot call.
struct Pointer {
  std::string_view tool;  // the tool pointed to
  std::string_view text;
  std::string_view instead;
};
// Texts are matched letter for letter, so rewording a description in the records means rewording
// its entry here. A replacement must not contain its own search text, or the loop in drop_pointers
// would never end.
constexpr Pointer kPointers[] = {
    {"doc_list", "Document id from doc_open or doc_list.", "Document id from doc_open."},
    {"command_list", " (see command_list)", ""},
    {"doc_info", "With doc, return doc_info;", "With doc, return its information report;"},
    {"text_font_import", " Select a returned path with text_font_import.", ""},
    {"doc_info", "as doc_info lists it", "as doc_inspect lists it"},
    {"doc_info", "position in doc_info's layers.", "position in doc_inspect's layers."},
    {"redact_apply", " (nothing is removed until redact_apply)",
     " (marking removes nothing; applying marks is not available in this build)"},
    {"text_edit", " Use the number with text_edit.", ""},
    {"form_set_script", " (set with form_set_script)", ""},
    {"text_edit",
     " Use the number with text_edit's paragraph: until you list the page again, a number names the "
     "paragraph listed here, even after edits regroup the page.",
     ""},
};

// Changes only strings stored under "description", at any depth. An argument that is itself called
// "description" holds an object, so it is walked like any other member.
void drop_pointers(Json& value) {
  if (value.is_object()) {
    for (auto& [key, item] : value.items()) {
      if (key == "description" && item.is_string()) {
        std::string text = item.get<std::string>();
        for (const auto& p : kPointers) {
          if (dispatch::available(p.tool)) continue;
          // The search resumes where the replacement begins, so repeated mentions are handled too.
          for (auto at = text.find(p.text); at != std::string::npos; at = text.find(p.text, at))
            text.replace(at, p.text.size(), p.instead);
        }
        item = text;
      } else {
        drop_pointers(item);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) drop_pointers(item);
  }
}

// The tool of one record. The records are constant data of this program; a
// malformed one is a build fault and throws.
ToolDef def_of(std::string_view record) {
  // A record is an array read by position: name, title, description, input schema, read-only flag,
  // destructive flag, command.
  Json r = Json::parse(record);
  ToolDef def;
  def.name = r[0].get<std::string>();
  def.title = r[1].get<std::string>();
  def.description = r[2].get<std::string>();
  def.input_schema = std::move(r[3]);
  def.read_only = r[4].get<bool>();
  def.destructive = r[5].get<bool>();
  // Anything but a string, such as null, leaves the tool without a command.
  if (r[6].is_string()) def.command = r[6].get<std::string>();
  if (dispatch::available(def.name)) {
    // Wrapping both in one object puts the tool's own description under the key drop_pointers
    // looks for.
    Json texts = {{"description", def.description}, {"schema", def.input_schema}};
    drop_pointers(texts);
    def.description = texts["description"].get<std::string>();
    def.input_schema = std::move(texts["schema"]);
  }
  return def;
}

}  // namespace

std::vector<ToolDef> tools() {
  std::vector<ToolDef> out;
  out.reserve(data::kRecords.size());
  for (std::string_view record : data::kRecords) out.push_back(def_of(record));
  return out;
}

// The list is built on first use and never changes afterwards, so pointers into it stay valid
// while the program runs.
const std::vector<ToolDef>& TOOLS() {
  static const std::vector<ToolDef> catalogue = tools();
  return catalogue;
}

// A call names one tool: only its record is read, the first time it is
// asked for (reading all of them is most of a short command's start). Each
// record begins with its tool's name, a JSON string of plain letters.
const ToolDef* find(std::string_view name) {
  // Guards the map below, including the parse on a miss, so two threads asking for the same tool
  // do not both build it.
  static std::mutex lock;
  // Entries are never removed, which keeps returned pointers valid. std::less<> allows lookup by
  // string_view without building a string.
  static std::map<std::string, std::unique_ptr<const ToolDef>, std::less<>> read;
  std::lock_guard held(lock);
  if (auto it = read.find(name); it != read.end()) return it->second.get();
  // The closing quote and comma make the whole name match: "doc" gives ["doc", and does not hit a
  // record that starts with ["doc_open",.
  const std::string start = "[\"" + std::string(name) + "\",";
  for (std::string_view record : data::kRecords) {
    if (!record.starts_with(start)) continue;
    auto def = std::make_unique<const ToolDef>(def_of(record));
    if (def->name != name) continue;
    return read.emplace(std::string(name), std::move(def)).first->second.get();
  }
  // A miss is not remembered, so an unknown name scans the records again each time.
  return nullptr;
}

// Several tools may carry the same command; the first available one in record order wins.
const ToolDef* command_tool(std::string_view id) {
  for (const auto& def : TOOLS())
    if (def.command && *def.command == id && dispatch::available(def.name)) return &def;
  return nullptr;
}

// Does not test availability itself, so it fits only after command_tool has returned null for the
// same id. Otherwise it would list a tool that can be called.
std::string command_unavailable(std::string_view id) {
  std::string tools;
  for (const auto& def : TOOLS())
    if (def.command && *def.command == id) tools += (tools.empty() ? "" : ", ") + def.name;
  if (!tools.empty()) return "its tool (" + tools + ") is not available in this build";
  return "it is a desktop action that no automation tool runs";
}

Json schema(Json properties, const std::vector<std::string>& required) {
  Json out = Json::object();
  out["type"] = "object";
  out["properties"] = std::move(properties);
  // Set even when nothing is required, so the key is always an array.
  out["required"] = Json::array();
  for (const auto& name : required) out["required"].push_back(name);
  out["additionalProperties"] = false;
  return out;
}

Json doc() {
  return {{"type", "integer"}, {"minimum", 1}, {"description", "Document id from doc_open or doc_list."}};
}

Json pages(std::string_view phrase) {
  return {{"type", "array"},
          {"items", {{"type", "integer"}, {"minimum", 1}}},
          {"minItems", 1},
          {"description", "1-based page numbers " + std::string(phrase) + "."}};
}

// Unlike pages(), this sets no minimum length, so an empty list fits the schema.
Json path(std::string_view phrase) {
  return {{"type", "array"},
          {"items", {{"type", "integer"}, {"minimum", 1}}},
          {"description",
           std::string(phrase) +
               ": 1-based positions from the top level, e.g. [2, 1] = the first child of the second "
               "bookmark."}};
}

Json path_arg() {
  return {{"type", "string"}, {"description", "A file path (relative to --root when set)."}};
}

Json point() {
  return {{"type", "array"},
          {"items", {{"type", "number"}}},
          {"minItems", 2},
          {"maxItems", 2},
          {"description", "[x, y] in points from the top-left of the displayed page."}};
}

Json color() {
  return {{"type", "string"},
          {"description",
           "#RRGGBB or a name: yellow, red, orange, green, blue, purple, pink, black, gray, white."}};
}

// Adds the arguments that identify a comment, replacing members of the same names. A value that is
// not an object is returned untouched. Nothing is marked required here, because a comment can be
// named by id or by page and index.
Json comment_ref(Json properties) {
  if (!properties.is_object()) return properties;
  properties["doc"] = doc();
  properties["id"] = {
      {"type", "string"},
      {"description",
       "The comment's id (from comment_list). An id several comments share is refused: pass page "
       "and index."}};
  properties["page"] = {
      {"type", "integer"}, {"minimum", 1}, {"description", "With `index`, instead of `id`."}};
  properties["index"] = {{"type", "integer"},
                         {"minimum", 1},
                         {"description", "1-based position on the page, as comment_list reports."}};
  return properties;
}

// Accepts 1 to 2048 points, each an [x, y] pair as point() describes it.
Json measure_points() {
  return {{"type", "array"}, {"items", point()}, {"minItems", 1}, {"maxItems", 2048}};
}

Json measure_schema() {
  Json props = Json::object();
  props["doc"] = doc();
  props["page"] = {{"type", "integer"}, {"minimum", 1}};
  props["points"] = measure_points();
  props["label"] = {{"type", "string"}, {"maxLength", 512}};
  props["author"] = {{"type", "string"}, {"maxLength", 512}};
  return schema(std::move(props), {"doc", "page", "points"});
}

Json language_enum() {
  return Json::array({"en", "ru", "es"});
}

}  // namespace quarn_automation::tools
