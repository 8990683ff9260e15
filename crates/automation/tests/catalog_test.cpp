#include <gtest/gtest.h>

#include <set>

#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/tools.hpp"

namespace QUARN_TEST_FILE {

namespace tools = quarn_automation::tools;

TEST(Catalogue, CountsOrderAndFlags) {
  auto all = tools::tools();
  ASSERT_EQ(all.size(), 189u);
  EXPECT_EQ(all.front().name, "doc_bates_multi");
  EXPECT_EQ(all[10].name, "page_render");
  EXPECT_EQ(all[141].name, "action_list");
  EXPECT_EQ(all.back().name, "render_preview");
  int read_only = 0, destructive = 0, commands = 0;
  std::set<std::string> names, ids;
  for (const auto& t : all) {
    read_only += t.read_only;
    destructive += t.destructive;
    EXPECT_FALSE(t.read_only && t.destructive) << t.name;
    if (t.command) {
      ++commands;
      ids.insert(*t.command);
    }
    EXPECT_TRUE(names.insert(t.name).second) << t.name;
    EXPECT_EQ(t.input_schema["type"], "object");
    EXPECT_EQ(t.input_schema["additionalProperties"], false);
    EXPECT_TRUE(t.input_schema["properties"].is_object()) << t.name;
    EXPECT_TRUE(t.input_schema["required"].is_array()) << t.name;
  }
  EXPECT_EQ(read_only, 49);
  EXPECT_EQ(destructive, 29);
  EXPECT_EQ(commands, 96);
  EXPECT_EQ(ids.size(), 72u);
}

TEST(Catalogue, FindIsExact) {
  ASSERT_TRUE(tools::find("doc_open"));
  EXPECT_EQ(*tools::find("doc_open")->command, "file.open");
  EXPECT_FALSE(tools::find("DOC_OPEN"));
  EXPECT_FALSE(tools::find("doc_open "));
  EXPECT_FALSE(tools::find(""));
  // Names that begin as a record does, or hold what ends a record's name.
  for (const char* name : {"doc", "doc_ope", "doc_open\",", "doc_open\"", "[\"doc_open", "doc_open\\"})
    EXPECT_FALSE(tools::find(name)) << name;
}

// A tool found by name, read from its record alone, is the tool the whole
// catalogue holds, and asking again gives the same one.
TEST(Catalogue, FindGivesTheCataloguesTool) {
  for (const auto& def : tools::TOOLS()) {
    const tools::ToolDef* found = tools::find(def.name);
    ASSERT_TRUE(found) << def.name;
    EXPECT_EQ(found, tools::find(def.name));
    EXPECT_EQ(found->name, def.name);
    EXPECT_EQ(found->title, def.title);
    EXPECT_EQ(found->description, def.description) << def.name;
    EXPECT_EQ(found->input_schema, def.input_schema) << def.name;
    EXPECT_EQ(found->read_only, def.read_only);
    EXPECT_EQ(found->destructive, def.destructive);
    EXPECT_EQ(found->command, def.command);
  }
}

TEST(Catalogue, SchemasMatchTheHelpers) {
  EXPECT_EQ(tools::find("doc_list")->input_schema.dump(),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
  EXPECT_EQ(tools::find("measure_distance")->input_schema, tools::measure_schema());
  EXPECT_EQ(tools::find("measure_area")->input_schema, tools::find("measure_perimeter")->input_schema);
  EXPECT_EQ(tools::find("page_delete")->input_schema["properties"]["pages"], tools::pages("to delete"));
  EXPECT_EQ(tools::pages("to count (default: all)")["description"],
            "1-based page numbers to count (default: all).");
  auto reply = tools::find("comment_reply")->input_schema;
  EXPECT_EQ(reply["properties"], tools::comment_ref(reply["properties"]));
  EXPECT_EQ(tools::comment_ref(5), 5);
  EXPECT_EQ(reply["required"], (nlohmann::json{"doc", "text"}));
  // The one fractional bound of the catalogue.
  EXPECT_NE(tools::TOOLS().size(), 0u);
  bool fraction = false;
  for (const auto& t : tools::TOOLS()) fraction |= t.input_schema.dump().find("0.95") != std::string::npos;
  EXPECT_TRUE(fraction);
}

// Bounds and allowed values that the catalogue shows, while the tools take
// more: doc_print pulls copies into 1 to 999, the PDF/A tools read the level
// in several spellings and doc_compare lists one change below a limit of 1.
TEST(Catalogue, ShownBoundsOfPrintPdfaAndCompare) {
  struct Case {
    const char* tool;
    const char* property;
    const char* schema;
  };
  const Case cases[] = {
      {"doc_print", "copies", R"({"maximum":999,"minimum":1,"type":"integer"})"},
      {"pdfa_verify", "level", R"({"description":"Default 2b.","enum":["2b","3b"],"type":"string"})"},
      {"pdfa_convert", "level", R"({"enum":["2b","3b"],"type":"string"})"},
      {"doc_compare", "limit",
       R"({"description":"List at most this many changes (default 500).","minimum":1,"type":"integer"})"},
      // The file tools show at least one path, and still answer an empty list.
      {"action_run", "paths", R"({"items":{"type":"string"},"minItems":1,"type":"array"})"},
      {"ocr_recognize_files", "paths", R"({"items":{"type":"string"},"minItems":1,"type":"array"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tools::find(c.tool)->input_schema["properties"][c.property].dump(), c.schema) << c.tool;
}

// Tools still waiting for their handler, in catalogue order. Remove a name
// when its handler lands; the list only ever shrinks.
const std::set<std::string> kStillWithoutHandler = {};

TEST(Catalogue, ToolsWithoutHandlerOnlyShrink) {
  for (const auto& name : quarn_automation::dispatch::without_handler())
    EXPECT_TRUE(kStillWithoutHandler.count(name)) << name << " lost its handler";
  for (const auto& name : kStillWithoutHandler)
    EXPECT_FALSE(quarn_automation::dispatch::handler(name))
        << name << " has a handler now: drop it from the list";
}

}  // namespace QUARN_TEST_FILE
