/*
 * Tests the bookmark tools on open documents and, beneath them, the functions that read bookmark
 * JSON and turn the engine's flat rows into nested JSON. The BookmarkTools tests edit an outline
 * through tool calls and read it back with bookmark_list or bookmark_export, so within a test
 * later steps depend on the tree the earlier ones left. The BookmarkJson tests need no document
 * and call list_of, nest_rows, close_row and with_one_based_path directly. Engine paths and pages
 * count from 0 while the tools show them from 1, and many expected values contain that shift.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "../src/bookmark_io.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/dispatch.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

quarn_testkit::Bytes pages_pdf(int pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 0; i < pages; ++i)
    b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET");
  return b.build();
}

class BookmarkTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    // Two lengths are needed for moving bookmarks between documents: one that points to page 9 of
    // ten.pdf has no page to go to in three.pdf.
    write("three.pdf", pages_pdf(3));
    write("ten.pdf", pages_pdf(10));
  }
};

// Titles of a listing, depth first, children indented by a dot per level.
void titles(const Json& nodes, std::vector<std::string>& out, const std::string& indent = "") {
  // Titles are appended to what out already holds, so a caller that uses the same vector twice
  // must clear it in between. A node B with a child B1 gives "B" and then ".B1".
  for (const auto& n : nodes) {
    out.push_back(indent + n["title"].get<std::string>());
    if (n.contains("children")) titles(n["children"], out, indent + ".");
  }
}

}  // namespace

TEST_F(BookmarkTools, SingleBookmarkEditsAreUndoSteps) {
  int doc = open_doc("three.pdf");
  value("bookmark_add", {{"doc", doc}, {"title", "A"}, {"page", 1}});
  value("bookmark_add", {{"doc", doc}, {"title", "B"}, {"page", 2}});
  // The parent is a path of one step, the second top-level bookmark B. Without a position the new
  // bookmark goes to the end.
  value("bookmark_add", {{"doc", doc}, {"title", "B2"}, {"page", 3}, {"parent", {2}}});
  // Position 1 puts B1 ahead of B2, which was added first, so the listing order below differs from
  // the order of the calls.
  Json added =
      value("bookmark_add", {{"doc", doc}, {"title", "B1"}, {"page", 3}, {"parent", {2}}, {"position", 1}});
  EXPECT_EQ(added["undo"], "Add bookmark");
  EXPECT_EQ(added["dirty"], true);

  Json listed = value("bookmark_list", {{"doc", doc}});
  std::vector<std::string> got;
  titles(listed["bookmarks"], got);
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", ".B1", ".B2"}));
  // Second at the top level, first among its children: paths count from 1 at each level.
  EXPECT_EQ(listed["bookmarks"][1]["children"][0]["path"], Json::array({2, 1}));
  EXPECT_EQ(listed["bookmarks"][1]["children"][1]["page"], 3);
  EXPECT_TRUE(listed["next"].is_null());
  EXPECT_EQ(listed["truncated"], false);

  EXPECT_EQ(value("bookmark_rename", {{"doc", doc}, {"path", {1}}, {"title", "Alpha"}})["undo"],
            "Rename bookmark");
  // The undo label depends on what was given: colour alone is "Colour", colour together with bold
  // is "Style".
  EXPECT_EQ(value("bookmark_set_style", {{"doc", doc}, {"path", {1}}, {"color", {1, 0, 0}}})["undo"],
            "Colour");
  EXPECT_EQ(value("bookmark_set_style",
                  {{"doc", doc}, {"path", {2}}, {"color", {0, 0, 1}}, {"bold", true}})["undo"],
            "Style");
  listed = value("bookmark_list", {{"doc", doc}});
  EXPECT_EQ(listed["bookmarks"][0]["title"], "Alpha");
  EXPECT_EQ(listed["bookmarks"][0]["color"], Json::array({1.0, 0.0, 0.0}));
  EXPECT_EQ(listed["bookmarks"][1]["bold"], true);
  // One undo takes back the colour and the style together.
  ASSERT_TRUE(a.session.undo(a.session.documents.front().id()));
  listed = value("bookmark_list", {{"doc", doc}});
  EXPECT_FALSE(listed["bookmarks"][1].contains("bold"));
  EXPECT_FALSE(listed["bookmarks"][1].contains("color"));

  // Each path refers to the tree as the previous call left it. B2 at [2, 2] moves to the end of
  // the top level because no parent is given; after that B1 is still at [2, 1] and is deleted,
  // which leaves Alpha, B and B2 side by side.
  value("bookmark_move", {{"doc", doc}, {"path", {2, 2}}});
  value("bookmark_set_page", {{"doc", doc}, {"path", {1}}, {"page", 3}});
  value("bookmark_delete", {{"doc", doc}, {"path", {2, 1}}});
  got.clear();
  titles(value("bookmark_list", {{"doc", doc}})["bookmarks"], got);
  EXPECT_EQ(got, (std::vector<std::string>{"Alpha", "B", "B2"}));
  EXPECT_EQ(value("bookmark_list", {{"doc", doc}})["bookmarks"][0]["page"], 3);

  // These calls run against the tree left above, three top-level bookmarks without children, so
  // neither [9] nor [2, 4] exists. A color of null counts as not given, so that call ends up with
  // nothing to change. A limit of 2.5 is refused for its type before its range matters.
  struct Case {
    const char* tool;
    Json args;
    const char* message;
  } cases[] = {
      // The engine's refusal names the caller's own 1-based path.
      {"bookmark_delete", {{"doc", doc}, {"path", {9}}}, "there is no bookmark at [9]"},
      {"bookmark_rename", {{"doc", doc}, {"path", {2, 4}}, {"title", "x"}}, "there is no bookmark at [2, 4]"},
      {"bookmark_set_style",
       {{"doc", doc}, {"path", {1}}, {"color", {1, 0}}},
       "color must be [r, g, b], each from 0 to 1"},
      {"bookmark_set_style",
       {{"doc", doc}, {"path", {1}}, {"color", {1.5, 0, 0}}},
       "color must be [r, g, b], each from 0 to 1"},
      {"bookmark_set_style", {{"doc", doc}, {"path", {1}}, {"color", nullptr}}, "give color, bold or italic"},
      {"bookmark_list", {{"doc", doc}, {"limit", 0}}, "limit must be from 1 to 1000"},
      {"bookmark_list", {{"doc", doc}, {"limit", 1001}}, "limit must be from 1 to 1000"},
      {"bookmark_list", {{"doc", doc}, {"limit", 2.5}}, "limit must be an integer"},
      {"bookmark_list", {{"doc", doc}, {"offset", -1}}, "offset must be 0 or more"},
      {"bookmark_from_structure",
       {{"doc", doc}},
       "this document has no tagged headings to make bookmarks from"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.tool, c.args), c.message) << c.args.dump();
}

TEST_F(BookmarkTools, ListingPagesThroughLongOutlines) {
  int doc = open_doc("three.pdf");
  Json many = Json::array();
  // The page cycles through 1, 2 and 3, so each bookmark has a page that exists in the document.
  for (int i = 0; i < 250; ++i) many.push_back({{"title", "b" + std::to_string(i)}, {"page", i % 3 + 1}});
  value("bookmark_import", {{"doc", doc}, {"bookmarks", many}});
  Json first = value("bookmark_list", {{"doc", doc}});
  // Without a limit a listing stops after 100 bookmarks, and next is the offset to pass for the
  // following part.
  EXPECT_EQ(first["bookmarks"].size(), 100u);
  EXPECT_EQ(first["next"], 100);
  // These bookmarks were imported with a page but no view, and are listed with an XYZ destination.
  EXPECT_EQ(first["bookmarks"][99]["destination"]["fit"], "XYZ");
  // From offset 200 the remaining 50 of the 250 fit into one listing, so there is no next offset.
  Json last = value("bookmark_list", {{"doc", doc}, {"offset", 200}});
  EXPECT_EQ(last["bookmarks"].size(), 50u);
  EXPECT_TRUE(last["next"].is_null());
  // An offset equal to the number of bookmarks is past the last one, yet gives an empty list and
  // no error.
  EXPECT_EQ(value("bookmark_list", {{"doc", doc}, {"offset", 250}})["bookmarks"], Json::array());
}

TEST_F(BookmarkTools, ExportImportAndCopyKeepTheTree) {
  int three = open_doc("three.pdf");
  int ten = open_doc("ten.pdf");
  // The tree mixes the cases that could get lost on the way: a closed parent, an empty title, a
  // view with a null value, one without values, and a bookmark with no page at all. Page 9 exists
  // only in ten.pdf.
  Json tree = Json::parse(R"([
    {"title": "Intro", "page": 1, "view": {"type": "XYZ", "values": [72, 700, null]},
     "color": [0.1, 0, 1], "bold": true, "open": false,
     "children": [{"title": "", "page": 2, "view": {"type": "FitH", "values": [500]}, "italic": true}]},
    {"title": "Tail", "page": 9, "view": {"type": "Fit", "values": []}},
    {"title": "Nowhere"}])");
  Json imported = value("bookmark_import", {{"doc", ten}, {"bookmarks", tree}});
  EXPECT_EQ(imported["undo"], "Import bookmarks");
  // Nothing is unmapped, because each page named exists in ten.pdf. The bookmark without a page
  // doesn't count, since it had no destination to lose.
  EXPECT_EQ(imported["unmapped"], Json::array());
  EXPECT_EQ(imported["truncated"], false);

  Json exported = value("bookmark_export", {{"doc", ten}});
  EXPECT_EQ(exported["truncated"], false);
  const Json& intro = exported["bookmarks"][0];
  EXPECT_EQ(intro["color"][0], static_cast<double>(0.1f));  // kept in single precision
  EXPECT_EQ(intro["view"], Json::parse(R"({"type": "XYZ", "values": [72.0, 700.0, null]})"));
  EXPECT_EQ(intro["open"], false);
  EXPECT_EQ(intro["children"][0]["italic"], true);
  EXPECT_EQ(exported["bookmarks"][2]["page"], nullptr);
  // A path limits the export to that bookmark, which then stands first in a list of its own.
  EXPECT_EQ(value("bookmark_export", {{"doc", ten}, {"path", {2}}})["bookmarks"][0]["title"], "Tail");
  EXPECT_EQ(refused("bookmark_export", {{"doc", ten}, {"path", {9}}}), "there is no bookmark at [9]");

  // Through a file into a shorter document: the bookmark of page 9 stays,
  // without a destination, and is named in unmapped.
  Json written = value("bookmark_export", {{"doc", ten}, {"out", "sub/marks.json"}});
  ASSERT_TRUE(fs::exists(dir / "sub" / "marks.json"));
  EXPECT_EQ(written["path"], (fs::canonical(dir) / "sub" / "marks.json").string());
  // The named file is replaced in one step; an open document's file never is.
  value("bookmark_export", {{"doc", ten}, {"path", {2}}, {"out", "sub/marks.json"}});
  EXPECT_EQ(Json::parse(std::ifstream(dir / "sub" / "marks.json"))["bookmarks"].size(), 1u);
  value("bookmark_export", {{"doc", ten}, {"out", "sub/marks.json"}});
  EXPECT_EQ(Json::parse(std::ifstream(dir / "sub" / "marks.json"))["bookmarks"].size(), 3u);
  // The two refusals differ: three.pdf belongs to another open document, which is named by its id,
  // while ten.pdf is the very document being exported.
  EXPECT_EQ(refused("bookmark_export", {{"doc", ten}, {"out", "three.pdf"}}),
            "output three.pdf is the file of open document " + std::to_string(three) +
                "; choose a separate output path");
  EXPECT_EQ(refused("bookmark_export", {{"doc", ten}, {"out", "ten.pdf"}}),
            "output ten.pdf names an input file; choose a separate output path");
  // Tail is second in the file and points to page 9, which a document of three pages lacks, so its
  // path [2] is reported. Nowhere has no page and is not listed.
  Json from_file = value("bookmark_import", {{"doc", three}, {"file", "sub/marks.json"}, {"position", 1}});
  EXPECT_EQ(from_file["unmapped"], Json::parse("[[2]]"));
  Json back = value("bookmark_export", {{"doc", three}})["bookmarks"];
  // Intro and its child point to pages 1 and 2, which both documents have, so they come through
  // the file unchanged.
  EXPECT_EQ(back[0], exported["bookmarks"][0]);
  EXPECT_EQ(back[1]["page"], nullptr);

  // Copying the outline after itself doubles it; the copy keeps page numbers.
  Json copied = value("bookmark_copy", {{"doc", ten}, {"from", ten}});
  EXPECT_EQ(copied["truncated"], false);
  EXPECT_EQ(value("bookmark_export", {{"doc", ten}})["bookmarks"].size(), 6u);
  // Tail is still at [2] in ten.pdf, because the copies made above were added after the originals.
  // In unmapped it appears as [1], its place among the copied bookmarks and not in the source.
  // Since replace drops the old outline, one bookmark is left.
  Json partial = value("bookmark_copy", {{"doc", three}, {"from", ten}, {"path", {2}}, {"replace", true}});
  EXPECT_EQ(partial["unmapped"], Json::parse("[[1]]"));
  EXPECT_EQ(value("bookmark_export", {{"doc", three}})["bookmarks"].size(), 1u);

  EXPECT_EQ(refused("bookmark_copy", {{"doc", three}, {"from", 7}}),
            "document 7 is not open, or its bookmarks can't be read for editing");
  // After the replacement three.pdf has a single bookmark, so there is no [5] to import under.
  EXPECT_EQ(refused("bookmark_import", {{"doc", three}, {"bookmarks", tree}, {"parent", {5}}}),
            "there is no bookmark at [5]");
  EXPECT_EQ(refused("bookmark_import", {{"doc", three}, {"bookmarks", tree}, {"position", 1.5}}),
            "position must be an integer");
}

TEST_F(BookmarkTools, BookmarkFilesAreCheckedBeforeAnythingChanges) {
  int doc = open_doc("three.pdf");
  // Writes the text under the given name and returns the message with which the import is refused.
  // The stream is a temporary that closes at the end of its statement, so the content is complete
  // on disk before the tool reads it.
  auto file = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return refused("bookmark_import", {{"doc", doc}, {"file", name}});
  };
  EXPECT_EQ(file("list.json", "[]"), "not a bookmark file: it has no \"bookmarks\" list");
  // The key is present here, so the file passes as a bookmark file and the refusal comes from the
  // list check instead.
  EXPECT_EQ(file("null.json", R"({"bookmarks": null})"), "bookmarks: children must be a list of bookmarks");
  std::string broken = file("broken.json", "{\n  \"bookmarks\": [,]\n}");
  // rfind with position 0 tests whether the message starts with this text. The column and the
  // parser's own wording after it are left open.
  EXPECT_EQ(broken.rfind("not a bookmark file: parse error at line 2, column ", 0), 0u) << broken;
  EXPECT_EQ(refused("bookmark_import", {{"doc", doc}}), "give either bookmarks or file");
  EXPECT_EQ(refused("bookmark_import", {{"doc", doc}, {"file", 3}}), "file must be a string");

  // An unknown key next to the list is tolerated, whereas inside a bookmark it is refused. The
  // file's truncated flag is passed on in the result, so the caller learns that the export behind
  // it was incomplete.
  std::ofstream(dir / "cut.json") << R"({"bookmarks": [{"title": "x"}], "truncated": true, "other": 1})";
  EXPECT_EQ(value("bookmark_import", {{"doc", doc}, {"file", "cut.json"}})["truncated"], true);
}

TEST(BookmarkJson, NodesAreReadStrictly) {
  // Messages give the 1-based path of the faulty node: [2, 2] is the second child of the second
  // bookmark. With two unknown keys "aa" is named although "zz" comes first in the text, because
  // the JSON library keeps object keys sorted. A page of 1.0 is refused as a float. Five values
  // for an XYZ view meet the general limit of four before the number that XYZ takes is looked at.
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"([{"name": "x"}])",
       "bookmark [1]: unknown key \"name\" (a bookmark has title, page, view, color, bold, italic, open, "
       "children)"},
      {R"([{"zz": 1, "aa": 2, "title": "t"}])",
       "bookmark [1]: unknown key \"aa\" (a bookmark has title, page, view, color, bold, italic, open, "
       "children)"},
      {R"([5])", "bookmark [1]: must be an object"},
      {R"([{"title": "a"}, {"title": "b", "children": [{"title": "c"}, {"page": 1}]}])",
       "bookmark [2, 2]: needs a title"},
      {R"([{"title": "a", "children": {}}])", "bookmark [1]: children must be a list of bookmarks"},
      {R"([{"title": "a", "page": 0}])", "bookmark [1]: page must be 1 or more"},
      {R"([{"title": "a", "page": 1.0}])", "bookmark [1]: page must be 1 or more"},
      {R"([{"title": "a", "color": [1, 0]}])", "bookmark [1]: color must be [r, g, b], each from 0 to 1"},
      {R"([{"title": "a", "color": [1, 0, 0, 0]}])",
       "bookmark [1]: color must be [r, g, b], each from 0 to 1"},
      {R"([{"title": "a", "color": ["1", 0, 0]}])",
       "bookmark [1]: color must be [r, g, b], each from 0 to 1"},
      {R"([{"title": "a", "color": [1e300, 0, 0]}])",
       "bookmark [1]: color must be [r, g, b], each from 0 to 1"},
      {R"([{"title": "a", "open": "yes"}])", "bookmark [1]: open must be true or false"},
      {R"([{"title": "a", "bold": 1, "italic": 0}])", "bookmark [1]: italic must be true or false"},
      {R"([{"title": "a", "view": {"values": []}}])", "bookmark [1]: view needs a type such as XYZ or Fit"},
      {R"([{"title": "a", "view": {"type": "XYZ"}}])",
       "bookmark [1]: a XYZ view takes 3 values (numbers, or null to keep the reader's)"},
      {R"([{"title": "a", "view": {"type": "FitH", "values": []}}])",
       "bookmark [1]: a FitH view takes 1 values (numbers, or null to keep the reader's)"},
      {R"([{"title": "a", "view": {"type": "fit"}}])",
       "bookmark [1]: view type must be XYZ (3 values: left, top, zoom), Fit, FitB (none), FitH, FitV, "
       "FitBH, "
       "FitBV (1) or FitR (4)"},
      {R"([{"title": "a", "view": {"type": "FitR", "values": [0, 0, 100, null]}}])",
       "bookmark [1]: a FitR view needs all four values: left, bottom, right, top"},
      {R"([{"title": "a", "view": {"type": "XYZ", "values": [1, 2, 3, 4, 5]}}])",
       "bookmark [1]: view values must be a list of at most 4 numbers or nulls"},
      {R"([{"title": "a", "view": {"type": "XYZ", "values": [1, "2", 3]}}])",
       "bookmark [1]: view values must be numbers or null"},
      // A child's fault is found before its parent's own view.
      {R"([{"title": "a", "view": 3, "children": [{}]}])", "bookmark [1, 1]: needs a title"},
  };
  for (const auto& c : cases) {
    // Passed by reference and set back to zero for each row, so nothing carries over from one row
    // to the next.
    std::size_t count = 0;
    auto read = quarn_automation::bookmark_io::list_of(Json::parse(c.json), {}, count);
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error().message(), c.message) << c.json;
  }

  std::size_t count = 0;
  // Accepted edge cases: an empty title is fine although a missing one is refused, and null for
  // open or page means the same as leaving it out, so open becomes true and page stays unset. An
  // XYZ view keeps its three nulls as three values, while null as the whole list for Fit gives an
  // empty one.
  auto fine = quarn_automation::bookmark_io::list_of(Json::parse(R"([{"title": "", "open": null, "page": null,
                       "view": {"type": "XYZ", "values": [null, null, null]}},
                      {"title": "f", "view": {"type": "Fit", "values": null}, "color": [1, 0, 0.5]}])"),
                                                     {}, count);
  ASSERT_TRUE(fine) << fine.error().message();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ((*fine)[0].title, "");
  EXPECT_TRUE((*fine)[0].open);
  EXPECT_FALSE((*fine)[0].page);
  EXPECT_EQ((*fine)[0].view->values.size(), 3u);
  EXPECT_TRUE((*fine)[1].view->values.empty());
}

TEST(BookmarkJson, NestingAndCountLimits) {
  // 33 levels are accepted; a child of the 33rd is refused with its path.
  Json chain = Json::array({{{"title", "leaf"}}});
  // The leaf is one level, and each of the 32 rounds puts a new parent around it, which makes 33.
  for (int depth = 0; depth < 32; ++depth) chain = Json::array({{{"title", "n"}, {"children", chain}}});
  std::size_t count = 0;
  EXPECT_TRUE(quarn_automation::bookmark_io::list_of(chain, {}, count));
  Json* leaf = &chain;
  // Follows the first child 32 times from the top and so reaches the list that holds the leaf on
  // level 33. The child added to that leaf is on level 34, one too deep.
  for (int depth = 0; depth < 32; ++depth) leaf = &(*leaf)[0]["children"];
  (*leaf)[0]["children"] = Json::array({{{"title", "too deep"}}});
  count = 0;
  auto deep = quarn_automation::bookmark_io::list_of(chain, {}, count);
  ASSERT_FALSE(deep);
  // The first 22 characters cover "bookmark [" and four steps of the path. The path is far longer,
  // so only its start and the text after it are compared.
  EXPECT_EQ(deep.error().message().substr(0, 22), "bookmark [1, 1, 1, 1, ");
  EXPECT_NE(deep.error().message().find("]: bookmarks may nest at most 33 levels deep"), std::string::npos);

  // More than 100000 in one list is refused before any element is read.
  Json wide = Json::array();
  // The elements are plain numbers, and a single one would be refused as not being an object.
  // Getting the message about the total instead proves that the size is checked first. 100001 is
  // one over the limit.
  for (int i = 0; i < 100001; ++i) wide.push_back(5);
  count = 0;
  auto many = quarn_automation::bookmark_io::list_of(wide, {}, count);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message(), "at most 100000 bookmarks can be imported at once");
}

TEST(BookmarkJson, RowsNestByTheirPaths) {
  using quarn_engine::bookmarks::BookmarkRow;
  std::vector<BookmarkRow> rows(5);
  // Paths as the engine gives them, counted from 0 and in depth-first order. The first row is a
  // child whose parent {3} is not among the rows, as happens when a listing starts in the middle
  // of a tree.
  std::vector<std::vector<std::size_t>> paths = {{3, 0}, {0}, {0, 0}, {0, 1}, {1}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].path = paths[i];
    rows[i].title = std::to_string(i);
  }
  rows[1].page = 0;
  Json nested = quarn_automation::json::nest_rows(rows, {});
  // Five rows give three top-level nodes: the orphan, then {0} with {0, 0} and {0, 1} beneath it,
  // then {1}.
  ASSERT_EQ(nested.size(), 3u);
  // A row whose parent is on an earlier page stands at the top level.
  EXPECT_EQ(nested[0]["path"], Json::array({4, 1}));
  EXPECT_EQ(nested[1]["children"].size(), 2u);
  EXPECT_EQ(nested[1]["children"][1]["path"], Json::array({1, 2}));
  // The row has page 0, which is shown as 1.
  EXPECT_EQ(nested[1]["page"], 1);
  EXPECT_FALSE(nested[1].contains("destination"));  // page outside the page list given
  EXPECT_EQ(nested[2]["children"], Json::array());
}

// A row that skips levels nests under the nearest open row above it; the
// optional members appear only when the row has them.
TEST(BookmarkJson, RowsSkippingLevelsAndOptionalMembers) {
  using quarn_engine::bookmarks::BookmarkRow;
  namespace model = quarn_render::inspect::model;
  model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  // The page height of 792 enters the expected destination: the view's top of 720 is measured from
  // the bottom edge and comes out as 792 - 720 = 72 from the top.
  page.size = {612, 792};
  model::DestView xyz;
  // The zoom is left unset, which appears in the JSON as null and not as a missing member.
  xyz.value = model::DestView::Xyz{72.0f, 720.0f, std::nullopt};
  model::DestView top;
  top.value = model::DestView::Top{};

  std::vector<BookmarkRow> rows(5);
  rows[0].path = {0};
  rows[0].page = 0;
  rows[0].view = xyz;
  rows[0].bold = true;
  rows[0].italic = true;
  rows[0].color = std::array<float, 3>{1.0f, 0.5f, 0.0f};
  rows[0].open = true;
  rows[1].path = {0, 0, 0};  // two levels below the row before it
  rows[1].page = 1;          // the number of pages given: no destination
  rows[1].view = xyz;
  rows[2].path = {1};
  rows[2].page = 0;
  rows[2].view = top;  // a view without a position has no destination
  rows[3].path = {2};
  rows[3].page = std::numeric_limits<std::size_t>::max();
  rows[4].path = {};  // no path at all stands at the top level
  // Just one page is passed in, so a row can have a destination only if its page is 0 and its view
  // has a position.
  Json nested = quarn_automation::json::nest_rows(rows, {page});
  // One of the five rows went below another, which leaves four at the top level.
  ASSERT_EQ(nested.size(), 4u);
  // The row with path {0, 0, 0} becomes a direct child although the level between is absent, and
  // it keeps its full path [1, 1, 1]. It still shows page 2, but has no destination, even though
  // it was given the same view as its parent.
  EXPECT_EQ(nested[0],
            (Json{{"bold", true},
                  {"children",
                   {{{"children", Json::array()}, {"open", false}, {"page", 2}, {"path", {1, 1, 1}}, {"title", ""}}}},
                  {"color", {1.0, 0.5, 0.0}},
                  {"destination", {{"fit", "XYZ"}, {"left", 72.0}, {"top", 72.0}, {"zoom", nullptr}}},
                  {"italic", true},
                  {"open", true},
                  {"page", 1},
                  {"path", {1}},
                  {"title", ""}}));
  EXPECT_FALSE(nested[1].contains("destination"));
  EXPECT_FALSE(nested[1].contains("bold"));
  EXPECT_FALSE(nested[1].contains("italic"));
  EXPECT_FALSE(nested[1].contains("color"));
  EXPECT_EQ(nested[2]["page"], std::numeric_limits<std::size_t>::max());  // the addition saturates
  EXPECT_EQ(nested[3]["path"], Json::array());
  EXPECT_TRUE(nested[3]["page"].is_null());
  EXPECT_EQ(quarn_automation::json::nest_rows({}, {}), Json::array());

  // One step: the row on top joins the row below it, the last one the result.
  using quarn_automation::json::OpenRow;
  // b lies on top of a, as when a parent is still open while its child is being finished.
  std::vector<OpenRow> stack{{Json{{"title", "a"}}, 0, Json::array()}, {Json{{"title", "b"}}, 1, Json::array()}};
  Json done = Json::array();
  quarn_automation::json::close_row(stack, done);
  ASSERT_EQ(stack.size(), 1u);
  // Closing b gives it its own, empty, children list and moves it into the children of a. The
  // result stays empty as long as a row is still open.
  EXPECT_EQ(stack[0].children, Json::parse(R"([{"children":[],"title":"b"}])"));
  EXPECT_EQ(done, Json::array());
  // Now a is the last open row, so it goes to the result together with the b it has collected.
  quarn_automation::json::close_row(stack, done);
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(done, Json::parse(R"([{"children":[{"children":[],"title":"b"}],"title":"a"}])"));
}

TEST(BookmarkJson, EnginePathsAreShownFromOne) {
  using quarn_automation::bookmark_io::with_one_based_path;
  // Each number in the brackets goes up by one, so [4, 0] becomes [5, 1]; the words around the
  // path stay as they are.
  EXPECT_EQ(with_one_based_path("there is no bookmark at [4, 0]"), "there is no bookmark at [5, 1]");
  EXPECT_EQ(with_one_based_path(
                "the bookmark at [0] has a view that is not a known destination type with its values"),
            "the bookmark at [1] has a view that is not a known destination type with its values");
  // A message without a path comes back unchanged.
  EXPECT_EQ(with_one_based_path("there are no bookmarks to add"), "there are no bookmarks to add");
}

TEST_F(BookmarkTools, OutlinesFromTextStyles) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // Two sizes of the same font: 28 for the headings and 11 for the body text. Both pages use both
  // sizes, so the heading style is counted on two pages.
  b.add_page("BT /F1 28 Tf 72 720 Td (Chapter One) Tj ET BT /F1 11 Tf 72 680 Td (Body text here) Tj ET");
  b.add_page("BT /F1 28 Tf 72 720 Td (Chapter Two) Tj ET BT /F1 11 Tf 72 680 Td (More body text) Tj ET");
  auto bytes = b.build();
  // Binary mode keeps newline bytes inside the PDF from being translated on Windows, which would
  // shift its offsets. The temporary stream closes with this statement, before the document is
  // opened.
  std::ofstream(dir / "styled.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  int doc = open_doc("styled.pdf");
  Json styles = value("text_styles", {{"doc", doc}})["styles"];
  ASSERT_GE(styles.size(), 2u);
  EXPECT_EQ(styles[0]["sample"], "Chapter One");  // largest first
  EXPECT_EQ(styles[0]["pages"], 2);

  // The first entry from text_styles is handed back as it came, so the tool has to accept members
  // such as sample and pages that only describe the style.
  Json made = value("bookmark_from_text_styles", {{"doc", doc}, {"levels", {styles[0]}}});
  EXPECT_EQ(made["undo"], "New bookmarks from text styles");
  std::vector<std::string> got;
  titles(made["bookmarks"], got);
  // The new bookmarks are grouped under one parent titled "Untitled". One style means one level,
  // so the two chapters are siblings below it.
  EXPECT_EQ(got, (std::vector<std::string>{"Untitled", ".Chapter One", ".Chapter Two"}));
  EXPECT_TRUE(made["next"].is_null());

  // A listing that fails after the outline was added reports the change
  // made, so a retry does not add the bookmarks twice.
  const auto* handler = quarn_automation::dispatch::handler("bookmark_from_text_styles");
  // The offset of -1 concerns only the listing, which runs after the bookmarks were added. It
  // therefore makes the call fail at the point where the document has already changed, and the
  // handler must still return a result.
  auto after = (*handler)(a, Json{{"doc", doc}, {"levels", {styles[0]}}, {"offset", -1}});
  ASSERT_TRUE(after) << after.error().message();
  Json applied = *after->front().as_json();
  EXPECT_EQ(applied["dirty"], true);
  // Null and not an empty list, so a caller can tell that the listing failed and doesn't take the
  // outline for empty.
  EXPECT_TRUE(applied["bookmarks"].is_null());
  ASSERT_TRUE(applied["warnings"].is_array());
  EXPECT_EQ(applied["warnings"].back(),
            "the bookmarks were added, but they could not be listed: offset must be 0 or more");

  // Levels are numbered from 0 in these messages, like array indexes, unlike the 1-based bookmark
  // paths: the fault in the second entry is reported as levels[1]. An empty array has the right
  // type but too few entries, so its message differs from the one for an object.
  struct Case {
    Json levels;
    const char* message;
  } cases[] = {
      {Json::array(), "levels must list 1 to 9 styles"},
      {Json::object(), "levels must list a style for each bookmark level"},
      {Json::parse(R"([{"font": "Helvetica", "size": 0}])"), "levels[0]: size must be a positive number"},
      {Json::parse(R"([{"font": "Helvetica", "size": 9}, {"font": "", "size": 9}])"),
       "levels[1]: font must be a font name from text_styles"},
      {Json::parse(R"([{"font": "Helvetica", "size": 9, "bold": "no"}])"),
       "levels[0]: bold must be true or false"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused("bookmark_from_text_styles", {{"doc", doc}, {"levels", c.levels}}), c.message)
        << c.levels;
}

}  // namespace QUARN_TEST_FILE
