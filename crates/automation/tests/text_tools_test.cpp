#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/text.hpp"
#include "quarn_testkit/hostile.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// One line of text per page.
quarn_testkit::Bytes pages_pdf(const std::vector<std::string>& lines) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (const auto& line : lines) b.add_page("BT /F1 20 Tf 72 700 Td (" + line + ") Tj ET");
  return b.build();
}

class TextTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    write("find.pdf", pages_pdf({"Needle one", "needle needle needle", "nothing here", "Big Cat"}));
  }
  int open(const char* name) { return open_doc(name); }
  std::string error(const char* tool, const Json& args) { return refused(tool, args); }
  // Every page of the open document unreadable to the text reader.
  void break_bytes() {
    auto& d = a.session.documents.front();
    TestHook::current_bytes(d) =
        std::make_shared<const quarn_cos::Contents>(quarn_testkit::to_bytes("%PDF-1.7\nnot a PDF\n"));
    TestHook::display_bytes(d) = d.current_bytes();
  }
};

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

}  // namespace

TEST_F(TextTools, FindStopsAtTheLimitAndContinues) {
  int doc = open("find.pdf");
  Json first = value("text_find", {{"doc", doc}, {"query", "needle"}, {"limit", 2}});
  EXPECT_EQ(first["count"], 2);
  EXPECT_EQ(first["matches"][0]["text"], "Needle");  // the page's own case
  EXPECT_EQ(first["matches"][0]["page"], 1);
  EXPECT_EQ(first["matches"][0]["rects"].size(), 1u);
  EXPECT_EQ(first["matches"][0]["rects"][0].size(), 4u);
  EXPECT_EQ(first["next"], Json::parse(R"({"skip": 1, "start_page": 2})"));
  EXPECT_EQ(first["complete"], false);
  EXPECT_EQ(first["query"], "needle");

  // The rest of page 2 ends the matches: the limit is reached on the last
  // one, so there is no continuation and the search is complete.
  Json rest =
      value("text_find", {{"doc", doc}, {"query", "needle"}, {"limit", 2}, {"start_page", 2}, {"skip", 1}});
  EXPECT_EQ(rest["count"], 2);
  EXPECT_FALSE(rest.contains("next"));
  EXPECT_EQ(rest["complete"], true);
  EXPECT_EQ(rest["warning_count"], 0);
  EXPECT_EQ(rest["warnings"], Json::array());
  EXPECT_EQ(rest["warnings_truncated"], false);

  // A limit below 1 is a limit of 1.
  for (int limit : {0, -5})
    EXPECT_EQ(value("text_find", {{"doc", doc}, {"query", "needle"}, {"limit", limit}})["count"], 1);
  Json one = value("text_find", {{"doc", doc}, {"query", "needle"}, {"limit", 1}});
  EXPECT_EQ(one["count"], 1);
  EXPECT_EQ(one["next"], Json::parse(R"({"skip": 0, "start_page": 2})"));
  // Limits and skips at the top of the integer range neither wrap nor fail.
  EXPECT_EQ(value("text_find", {{"doc", doc}, {"query", "needle"}, {"limit", kLargest}})["count"], 4);
  Json skipped =
      value("text_find",
            {{"doc", doc}, {"query", "needle"}, {"limit", kLargest}, {"start_page", 2}, {"skip", kLargest}});
  EXPECT_EQ(skipped["count"], 0);
  EXPECT_EQ(skipped["complete"], true);
  EXPECT_EQ(value("text_find", {{"doc", doc}, {"query", "needle"}, {"skip", 5}, {"start_page", 2}})["count"],
            0);

  Json spaced = value("text_find", {{"doc", doc}, {"query", "BIG    cat"}});
  ASSERT_EQ(spaced["count"], 1);
  EXPECT_EQ(spaced["matches"][0]["text"], "Big Cat");
  EXPECT_EQ(spaced["matches"][0]["page"], 4);
  // A query without a character other than white space, the empty one
  // too, finds nothing.
  for (const char* query : {"   ", ""}) {
    Json blank = value("text_find", {{"doc", doc}, {"query", query}});
    EXPECT_EQ(blank["count"], 0) << '"' << query << '"';
    EXPECT_EQ(blank["complete"], true) << '"' << query << '"';
  }

  struct Case {
    Json args;
    const char* message;
  } cases[] = {
      {{{"start_page", 0}}, "start_page 0 is out of range: the document has 4 pages"},
      {{{"start_page", -3}}, "start_page -3 is out of range: the document has 4 pages"},
      {{{"start_page", "2"}}, "start_page must be an integer"},
      {{{"limit", 2.5}}, "limit must be an integer"},
      {{{"limit", std::numeric_limits<std::uint64_t>::max()}}, "limit must be an integer"},
      {{{"skip", "x"}}, "skip must be an integer"},
      {{{"query", 5}}, "query must be a string"},
  };
  for (auto& c : cases) {
    Json args{{"doc", doc}, {"query", "needle"}};
    for (auto& [k, v] : c.args.items()) args[k] = v;
    EXPECT_EQ(error("text_find", args), c.message) << c.args.dump();
  }
}

TEST_F(TextTools, UnreadablePagesBecomeWarnings) {
  std::vector<std::string> lines(150, "x");
  write("many.pdf", pages_pdf(lines));
  int doc = open("many.pdf");
  break_bytes();
  Json found = value("text_find", {{"doc", doc}, {"query", "x"}});
  EXPECT_EQ(found["count"], 0);
  EXPECT_EQ(found["warning_count"], 150);
  EXPECT_EQ(found["warnings"].size(), 100u);
  EXPECT_EQ(found["warnings_truncated"], true);
  EXPECT_EQ(found["complete"], false);
  EXPECT_EQ(found["warnings"][99]["page"], 100);
  EXPECT_EQ(found["warnings"][0]["error_truncated"], false);
  EXPECT_FALSE(found["warnings"][0]["error"].get<std::string>().empty());
  // text_extract needs every page and fails on the first.
  EXPECT_EQ(error("text_extract", {{"doc", doc}, {"pages", {3, 2}}}).rfind("page 3: ", 0), 0u);
}

// A page whose text was read only in part says so in every tool that reads
// it, with the sentence the command line prints; the page over its work
// budget carries the budget's sentence.
TEST_F(TextTools, PagesReadInPartWarnInEveryTextTool) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 20 Tf 72 700 Td (Before) Tj ET\n" + quarn_testkit::hostile::syntax_errors() + "\nBT /F1 20 Tf 72 600 Td (After) Tj ET");
  b.add_page("BT /F1 20 Tf 72 700 Td (Whole) Tj ET");
  write("part.pdf", b.build());
  int doc = open("part.pdf");
  const std::string stopped =
      "the page's content could not be read to its end: too many syntax errors; ignoring rest of page";

  Json extracted = value("text_extract", {{"doc", doc}});
  EXPECT_EQ(extracted["pages"][0]["text"], "Before");
  EXPECT_EQ(extracted["pages"][0]["warnings"], Json::array({stopped}));
  EXPECT_FALSE(extracted["pages"][1].contains("warnings"));

  Json found = value("text_find", {{"doc", doc}, {"query", "Whole"}});
  EXPECT_EQ(found["count"], 1);
  EXPECT_EQ(found["warning_count"], 1);
  EXPECT_EQ(found["warnings"], Json::array({Json{{"error", stopped}, {"error_truncated", false}, {"page", 1}}}));
  EXPECT_EQ(found["complete"], false);

  // A word count gives no total over part of a page: the call fails with
  // the page's sentence, in the page's place among the pages asked for; the
  // page read whole counts alone.
  EXPECT_EQ(error("text_word_count", {{"doc", doc}}), "page 1: " + stopped);
  EXPECT_EQ(error("text_word_count", {{"doc", doc}, {"pages", {2, 1}}}), "page 1: " + stopped);
  Json counted = value("text_word_count", {{"doc", doc}, {"pages", {2}}});
  EXPECT_EQ(counted["total"]["words"], 1);
  EXPECT_EQ(counted["pages"][0], (Json{{"counts", counted["total"]}, {"page", 2}}));

  Json exported = value("doc_export_text", {{"doc", doc}, {"path", "part.txt"}});
  EXPECT_EQ(exported["warnings"], Json::array({"page 1: " + stopped}));

  // Redaction and markup by found text never pass text read in part for
  // all of the page: what they marked warns, and finding nothing is no
  // all-clear. A page read whole warns of nothing.
  const Json warned = Json::array({"page 1: " + stopped});
  Json marked = value("redact_mark", {{"doc", doc}, {"find", "Before"}});
  EXPECT_EQ(marked["marked"], 1);
  EXPECT_EQ(marked["warnings"], warned);
  Json whole = value("redact_mark", {{"doc", doc}, {"find", "Whole"}, {"page", 2}});
  EXPECT_FALSE(whole.contains("warnings"));
  EXPECT_EQ(error("redact_mark", {{"doc", doc}, {"find", "After"}}),
            "nothing matched, so nothing was marked; not all of the text could be searched: page 1: " + stopped);
  EXPECT_EQ(error("redact_mark", {{"doc", doc}, {"pattern", "email"}}),
            "nothing matched, so nothing was marked; not all of the text could be searched: page 1: " + stopped);
  EXPECT_EQ(error("redact_mark", {{"doc", doc}, {"find", "After"}, {"page", 2}}),
            "nothing matched, so nothing was marked");
  for (const char* type : {"highlight", "replace"}) {
    SCOPED_TRACE(type);
    Json args{{"doc", doc}, {"page", 1}, {"type", type}, {"find", "Before"}};
    if (std::string_view(type) == "replace") args["contents"] = "Earlier";
    Json added = value("comment_add", args);
    EXPECT_EQ(added["warnings"], warned);
  }
  EXPECT_EQ(error("comment_add", {{"doc", doc}, {"page", 1}, {"type", "underline"}, {"find", "After"}}),
            "\"After\" was not found on page 1, whose text could not all be read: page 1: " + stopped);
  EXPECT_FALSE(value("comment_add", {{"doc", doc}, {"page", 2}, {"type", "underline"}, {"find", "Whole"}})
                   .contains("warnings"));
  EXPECT_EQ(error("comment_add", {{"doc", doc}, {"page", 2}, {"type", "underline"}, {"find", "After"}}),
            "\"After\" was not found on page 2");

  write("fan.pdf", quarn_testkit::hostile::form_fan_out(30));
  int fan = open("fan.pdf");
  Json budget = value("text_extract", {{"doc", fan}});
  EXPECT_EQ(budget["pages"][0]["text"], "Before");
  EXPECT_EQ(budget["pages"][0]["warnings"],
            Json::array({"page 1 is too complex to read (more than 50000 form drawings)"}));
}

// What the reading of a damaged file repaired that changes what its pages
// show reaches the tools that read them, as the summary says it; a picture
// of the page is not incomplete for it.
TEST_F(TextTools, RepairsThatChangeWhatThePagesShowWarnInText) {
  const auto file = [](const std::string& catalog) {
    quarn_testkit::PdfBuilder b;
    b.add(catalog);
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
          ">> >> >>");
    b.add_stream("", "BT /F1 24 Tf 40 300 Td (Hello) Tj ET");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.set_root(1);
    return b.build();
  };
  write("unclosed.pdf", file("<< /Type /Catalog /PageLabels [0 1 /Pages 2 0 R >>"));
  write("sound.pdf", file("<< /Type /Catalog /Pages 2 0 R >>"));
  const Json repaired = Json::array({"The file was repaired: an array that was never closed was ended where the "
                                     "entries after it begin, in object 1 (in /PageLabels)."});
  int doc = open("unclosed.pdf");
  Json extracted = value("text_extract", {{"doc", doc}});
  EXPECT_EQ(extracted["pages"][0]["text"], "Hello");
  EXPECT_EQ(extracted["warnings"], repaired);
  int sound = open("sound.pdf");
  EXPECT_FALSE(value("text_extract", {{"doc", sound}}).contains("warnings"));

  // page_render follows its image with a JSON part only for the renderer's
  // own warnings, in their sentences: neither a repair of the file nor what
  // the page's reading left out (text_extract tells both) makes one.
  write("pattern.pdf", quarn_testkit::hostile::self_painting_pattern());
  write("fan.pdf", quarn_testkit::hostile::form_fan_out(30));
  const struct {
    const char* file;
    Json warnings;  // null: the image alone
  } renders[] = {
      {"sound.pdf", nullptr},
      {"unclosed.pdf", nullptr},
      {"pattern.pdf", nullptr},
      {"fan.pdf", Json::array({"content past the page's safety budget was skipped"})},
  };
  for (const auto& r : renders) {
    SCOPED_TRACE(r.file);
    int id = open(r.file);
    auto drawn = a.call("page_render", {{"doc", id}, {"page", 1}, {"dpi", 36}});
    ASSERT_TRUE(drawn) << drawn.error().message();
    ASSERT_TRUE(drawn->front().as_image());
    if (r.warnings.is_null()) {
      const Json* extra = drawn->back().as_json();
      EXPECT_EQ(drawn->size(), 1u) << (extra ? extra->dump() : "");
      continue;
    }
    ASSERT_EQ(drawn->size(), 2u);
    ASSERT_TRUE(drawn->back().as_json());
    EXPECT_EQ(*drawn->back().as_json(), (Json{{"page", 1}, {"warnings", r.warnings}}));
  }
}

TEST_F(TextTools, PageTextsComeFromTheCacheUntilTheDocumentChanges) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 10; ++i) lines.push_back("Page " + std::to_string(i));
  write("ten.pdf", pages_pdf(lines));
  int doc = open("ten.pdf");
  const auto id = static_cast<std::uint64_t>(doc);

  // Ten uncached pages, extracted on workers where the machine has them,
  // come back in the order asked.
  std::vector<std::size_t> all = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  auto texts = a.page_texts(id, all);
  ASSERT_TRUE(texts) << texts.error().message();
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ((*texts)[i]->plain_text().find("Page " + std::to_string(all[i] + 1)), 0u) << i;
  EXPECT_EQ(a.page_text.kept(id), 10u);

  auto twice = a.page_text_results(id, {2, 2, 40});
  ASSERT_TRUE(twice);
  ASSERT_EQ(twice->size(), 3u);
  EXPECT_EQ((*twice)[0]->get(), (*texts)[7].get());  // served from the cache
  EXPECT_EQ((*twice)[1]->get(), (*twice)[0]->get());
  EXPECT_EQ((*twice)[2].error(), "page is out of range");
  EXPECT_EQ(a.page_texts(id, {12, 11}).error().message(), "page 13: page is out of range");
  EXPECT_EQ(a.page_texts(99, {0}).error().message(), "no such document");

  // An edit replaces the bytes: the next request drops every text of the
  // document, the pages not asked for too.
  ASSERT_TRUE(a.call("bookmark_add", {{"doc", doc}, {"title", "t"}, {"page", 1}}));
  auto again = a.page_texts(id, {0});
  ASSERT_TRUE(again);
  EXPECT_EQ(a.page_text.kept(id), 1u);
  EXPECT_NE(again->front().get(), (*texts)[9].get());

  // The server keeps one cache for all its documents: another document's
  // texts stand beside these, and closing one drops only its own.
  write("two.pdf", pages_pdf({"Other 1", "Other 2"}));
  const auto other = static_cast<std::uint64_t>(open("two.pdf"));
  ASSERT_TRUE(a.page_texts(other, {0, 1}));
  EXPECT_EQ(a.page_text.kept(other), 2u);
  EXPECT_EQ(a.page_text.kept(id), 1u);
  EXPECT_EQ(a.session.documents.front().page_text_reader().kept(), 0u);  // not the document's own
  ASSERT_TRUE(a.call("doc_close", {{"doc", doc}, {"discard_changes", true}}));
  EXPECT_EQ(a.page_text.kept(id), 0u);
  EXPECT_EQ(a.page_text.kept(other), 2u);
}

TEST_F(TextTools, WordCountCountsEachPageOnce) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 20 Tf 72 700 Td (Hello there, world) Tj ET");
  b.add_page("BT /F1 20 Tf 72 700 Td (Two words) Tj ET");
  b.add_page("");
  write("count.pdf", b.build());
  int doc = open("count.pdf");
  Json counted = value("text_word_count", {{"doc", doc}, {"pages", {2, 2, 1, 3}}});
  ASSERT_EQ(counted["pages"].size(), 3u);
  EXPECT_EQ(counted["pages"][0]["page"], 2);
  EXPECT_EQ(counted["pages"][0]["counts"]["words"], 2);
  EXPECT_EQ(counted["pages"][1]["counts"]["words"], 3);
  EXPECT_EQ(counted["total"]["words"], 5);
  EXPECT_EQ(counted["total"]["characters"], counted["pages"][0]["counts"]["characters"].get<int>() +
                                                counted["pages"][1]["counts"]["characters"].get<int>());
  EXPECT_EQ(counted["pages_without_text"], 1);
  EXPECT_EQ(counted["unclassified_structure"], false);
  EXPECT_EQ(value("text_word_count", {{"doc", doc}})["total"], counted["total"]);

  EXPECT_EQ(error("text_word_count", {{"doc", doc}, {"exclude_code", "true"}}),
            "exclude_code must be true or false");
  EXPECT_EQ(error("text_word_count", {{"doc", doc}, {"exclude_images", 1}}),
            "exclude_images must be true or false");
  EXPECT_EQ(error("text_word_count", {{"doc", doc}, {"pages", {4}}}),
            "page 4 is out of range: the document has 3 pages");
  // Without tags, tables cannot be told apart: everything stays counted.
  Json untagged = value("text_word_count", {{"doc", doc}, {"exclude_tables", true}});
  EXPECT_EQ(untagged["total"]["words"], 5);
  EXPECT_EQ(untagged["unclassified_structure"], true);
}

TEST_F(TextTools, CommandListShowsTheTableWithItsTools) {
  Json all = value("command_list", Json::object());
  ASSERT_EQ(all["commands"].size(), quarn_engine::commands::kCommandCount);
  bool open_found = false;
  std::size_t available = 0;
  for (const auto& c : all["commands"]) {
    EXPECT_EQ(c.size(), 7u) << c;
    EXPECT_EQ(c["tool"].is_null(), c["params"].is_null()) << c;
    // The tool is the first of the catalogue that carries the command.
    Json first = nullptr;
    for (const auto& def : quarn_automation::tools::TOOLS())
      if (def.command && *def.command == c["id"].get<std::string>()) {
        first = def.name;
        break;
      }
    EXPECT_EQ(c["tool"], first) << c;
    if (!c["tool"].is_null()) EXPECT_EQ(c["params"], quarn_automation::tools::find(c["tool"].get<std::string>())->input_schema);
    if (!c["tool"].is_null() && quarn_automation::dispatch::available(c["tool"].get<std::string>())) {
      ++available;
      // command_run runs it: whatever the tool then says of its arguments,
      // the command itself is never unknown or unavailable.
      auto out = a.call("command_run", {{"id", c["id"]}, {"params", Json::object()}});
      if (!out) {
        const std::string message = out.error().message();
        EXPECT_EQ(message.find("unknown command"), std::string::npos) << c["id"] << ": " << message;
        EXPECT_EQ(message.find("not available"), std::string::npos) << c["id"] << ": " << message;
      }
    } else if (c["tool"].is_null()) {
      // A command that no tool carries has no headless form.
      auto out = a.call("command_run", {{"id", c["id"]}});
      ASSERT_FALSE(out) << c["id"];
      EXPECT_EQ(out.error().message(),
                fmt::format("command {} has no headless tool; see command_list", c["id"].get<std::string>()));
    }
    if (c["id"] == "file.open") {
      open_found = true;
      EXPECT_EQ(c["tool"], "doc_open");
      EXPECT_EQ(c["enabled"], true);
    }
    if (c["id"] == "edit.undo") {
      EXPECT_EQ(c["enabled"], false);
    }
  }
  EXPECT_TRUE(open_found);
  EXPECT_GT(available, 0u);

  Json view = value("command_list", {{"filter", "VIEW."}});
  ASSERT_FALSE(view["commands"].empty());
  bool select = false;
  for (const auto& c : view["commands"]) select = select || c["id"] == "view.select_tool";
  EXPECT_TRUE(select);
  // The filter is lower-cased, not folded: "İ" is "i" with a combining dot
  // above, which no command holds, while "I" is a plain "i".
  EXPECT_TRUE(value("command_list", {{"filter", "\xC4\xB0"}})["commands"].empty());
  EXPECT_EQ(value("command_list", {{"filter", "I"}})["commands"].size(),
            value("command_list", {{"filter", "i"}})["commands"].size());

  int doc = open("find.pdf");
  ASSERT_TRUE(a.call("bookmark_add", {{"doc", doc}, {"title", "t"}, {"page", 1}}));
  Json undo = value("command_list", {{"doc", doc}, {"filter", "edit.undo"}});
  ASSERT_FALSE(undo["commands"].empty());
  EXPECT_EQ(undo["commands"][0]["label"], "Undo Add bookmark");
  EXPECT_EQ(undo["commands"][0]["enabled"], true);
  const Json redo = value("command_list", {{"doc", doc}, {"filter", "edit.redo"}});
  ASSERT_FALSE(redo["commands"].empty());
  EXPECT_EQ(redo["commands"][0]["label"], "Redo") << "nothing to redo: the plain label";
  const Json enabled = value("command_list", {{"enabled_only", true}});
  for (const auto& c : enabled["commands"]) EXPECT_EQ(c["enabled"], true);
  // Without a document only the commands that need none are enabled.
  for (const auto& c : enabled["commands"]) EXPECT_NE(c["id"], "edit.undo");
  // A command outside every menu matches "null", the JSON text of its menu.
  std::size_t menuless = 0;
  for (const auto& c : all["commands"]) menuless += c["menu"].is_null() ? 1 : 0;
  std::size_t matched = 0;
  const Json nulls = value("command_list", {{"filter", "null"}});
  for (const auto& c : nulls["commands"]) matched += c["menu"].is_null() ? 1 : 0;
  EXPECT_EQ(matched, menuless);
  // Both tests at once: enabled and matching.
  const Json both = value("command_list", {{"filter", "VIEW."}, {"enabled_only", true}});
  for (const auto& c : both["commands"]) {
    EXPECT_EQ(c["enabled"], true);
    EXPECT_NE(quarn_render::text::fold_case(c["id"].dump() + c["label"].dump() + c["menu"].dump()).find("view."),
              std::string::npos)
        << c;
  }

  EXPECT_EQ(error("command_list", {{"doc", 1.5}}), "doc must be an integer");
  EXPECT_EQ(error("command_list", {{"doc", 9223372036854775808ull}}), "doc must be an integer");
  EXPECT_EQ(error("command_list", {{"doc", "1"}}), "doc must be an integer");
  EXPECT_EQ(error("command_list", {{"doc", 0}}), "no open document with id 0 (see doc_list)");
  EXPECT_EQ(error("command_list", {{"doc", 9}}), "no open document with id 9 (see doc_list)");
  EXPECT_EQ(error("command_list", {{"filter", 5}}), "filter must be a string");
  EXPECT_EQ(error("command_list", {{"enabled_only", "yes"}}), "enabled_only must be true or false");
}

TEST_F(TextTools, LayerSetIsAViewSetting) {
  quarn_testkit::PdfBuilder b;
  auto notes = b.add("<< /Type /OCG /Name (Notes) >>");
  auto more = b.add("<< /Type /OCG /Name (Notes) >>");
  auto art = b.add("<< /Type /OCG /Name (Art) >>");
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  // The page is painted black inside the Art layer.
  b.add_resources_entry("/Properties << /L1 " + ref(art) + " >>");
  b.add_page("/OC /L1 BDC 0 0 0 rg 0 0 612 792 re f EMC");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(notes) + " " + ref(more) + " " + ref(art) +
                      "] /D << /Order [" + ref(notes) + " " + ref(more) + " " + ref(art) + "] >> >>");
  write("layers.pdf", b.build());
  int doc = open("layers.pdf");
  int plain = open("find.pdf");

  // What page_render draws: the document's bytes with its render options.
  auto centre = [&] {
    const auto& d = a.session.documents.front();
    quarn_render::raster::PageRenderer renderer(d.display_bytes() ? d.display_bytes() : d.current_bytes(),
                                                d.render_config());
    quarn_render::raster::RenderRequest request;
    request.scale = 0.05f;
    auto page = renderer.render(request);
    EXPECT_FALSE(page.error);
    auto px = page.pixels.bytes();
    std::size_t at =
        (static_cast<std::size_t>(page.pixels.height() / 2) * page.pixels.width() + page.pixels.width() / 2) *
        4;
    return px.size() > at ? int(px[at]) : -1;
  };
  EXPECT_EQ(centre(), 0);

  Json hidden = value("layer_set", {{"doc", doc}, {"layer", "Notes"}, {"visible", false}});
  EXPECT_EQ(hidden["layers"],
            Json::parse(R"([{"name": "Notes", "visible": false}, {"name": "Notes", "visible": false},
                                               {"name": "Art", "visible": true}])"));
  EXPECT_EQ(centre(), 0);
  EXPECT_EQ(value("layer_set", {{"doc", doc}, {"layer", 3}, {"visible", false}})["layers"][2]["visible"],
            false);
  EXPECT_EQ(centre(), 255);
  // Neither unsaved nor an undo step.
  EXPECT_EQ(a.session.documents.front().is_modified(), false);
  EXPECT_TRUE(a.session.documents.front().undo_steps() == 0);

  EXPECT_EQ(error("layer_set", {{"doc", doc}, {"layer", 0}, {"visible", true}}),
            "no such layer; the document's layers are: Notes, Notes, Art");
  EXPECT_EQ(error("layer_set", {{"doc", doc}, {"layer", "notes"}, {"visible", true}}),
            "no such layer; the document's layers are: Notes, Notes, Art");
  EXPECT_EQ(error("layer_set", {{"doc", doc}, {"layer", -1}, {"visible", true}}),
            "layer must be a layer name or its 1-based position in doc_info's layers");
  for (Json bad : {Json(2.0), Json(true)})
    EXPECT_EQ(error("layer_set", {{"doc", doc}, {"layer", bad}, {"visible", true}}),
              "layer must be a layer name or its 1-based position in doc_info's layers");
  EXPECT_EQ(error("layer_set", {{"doc", doc}, {"layer", 1}, {"visible", "no"}}),
            "visible must be true or false");
  EXPECT_EQ(error("layer_set", {{"doc", plain}, {"layer", 1}, {"visible", true}}),
            "the document has no layers");
}

// The text tools read the document as it stands: a layer or the comments
// hidden from view hide nothing from a search (what redaction marks by).
TEST_F(TextTools, FindReadsTextAViewChoiceHides) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto secret = b.add("<< /Type /OCG /Name (Secret) >>");
  const std::string ref = std::to_string(secret) + " 0 R";
  b.add_resources_entry("/Properties << /L1 " + ref + " >>");
  b.add_page("/OC /L1 BDC BT /F1 20 Tf 72 700 Td (Hidden words) Tj ET EMC");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref + "] /D << /Order [" + ref + "] >> >>");
  write("secret.pdf", b.build());
  int doc = open("secret.pdf");
  value("layer_set", {{"doc", doc}, {"layer", "Secret"}, {"visible", false}});
  value("comments_hide", {{"doc", doc}, {"hidden", true}});
  EXPECT_EQ(value("text_find", {{"doc", doc}, {"query", "hidden words"}})["count"], 1);
}

// Some writers store text strings as UTF-16LE after an FF FE mark; their
// layer names read as text (not as "\u00FF\u00FEL\u0000...") and match by name.
TEST_F(TextTools, LayerNamesInUtf16LittleEndianReadAndMatch) {
  quarn_testkit::PdfBuilder b;
  // "Ébauche 1" little-endian, "Art" big-endian, both with their marks.
  auto draft = b.add("<< /Type /OCG /Name <FFFEC90062006100750063006800650020003100> >>");
  auto art = b.add("<< /Type /OCG /Name <FEFF004100720074> >>");
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  b.add_resources_entry("/Properties << /L1 " + ref(draft) + " >>");
  b.add_page("/OC /L1 BDC 0 0 0 rg 0 0 612 792 re f EMC");
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(draft) + " " + ref(art) + "] /D << /Order [" +
                      ref(draft) + " " + ref(art) + "] >> >>");
  write("wide_layers.pdf", b.build());
  int doc = open("wide_layers.pdf");

  const std::string draft_name = "\u00C9bauche 1";
  const Json listed = value("doc_info", {{"doc", doc}})["layers"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], draft_name);
  EXPECT_EQ(listed[1]["name"], "Art");

  const Json hidden = value("layer_set", {{"doc", doc}, {"layer", draft_name}, {"visible", false}});
  EXPECT_EQ(hidden["layers"], Json::parse(R"([{"name": "\u00C9bauche 1", "visible": false},
                                              {"name": "Art", "visible": true}])"));
}

}  // namespace QUARN_TEST_FILE
