/*
 * Calls the split, combine, extract, insert and create tools with JSON arguments and checks their
 * replies, the files they leave on disk and the documents they leave open. The fixture writes
 * three.pdf and two.pdf before a test starts; the helper `value` is used where a call should
 * succeed and `refused` where it should fail with an exact message. Documents are addressed by
 * number in the order they were opened, so the calls inside a test build on one another and can't
 * be reordered freely. Some checks also run qpdf or pdfinfo on the output, so that the result is
 * judged by another reader too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Kind = quarn_automation::error::ToolError::Kind;
using Json = nlohmann::json;

namespace {

// `count` pages, each showing its number; with `outline`, top-level
// bookmarks (title, zero-based page) in that order.
quarn_testkit::Bytes pages_pdf(int count, std::vector<std::pair<std::string, int>> outline = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The object numbers of the pages are kept because a bookmark's /Dest has to name its page by
  // that number.
  std::vector<std::uint32_t> pages;
  for (int i = 1; i <= count; ++i)
    pages.push_back(b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET"));
  if (!outline.empty()) {
    // The outline root and its items get their numbers before any body is written: an item names
    // its parent and both neighbours, and the next neighbour has no body yet at that point.
    auto root = b.reserve();
    std::vector<std::uint32_t> items;
    for (std::size_t i = 0; i < outline.size(); ++i) items.push_back(b.reserve());
    for (std::size_t i = 0; i < outline.size(); ++i) {
      // The title goes into a PDF literal string unescaped, so callers keep to titles without
      // backslashes or unbalanced parentheses. The page index is used directly on `pages` and must
      // lie in 0 to count - 1.
      std::string body = "<< /Title (" + outline[i].first + ") /Parent " + std::to_string(root) + " 0 R /Dest [" +
                         std::to_string(pages[static_cast<std::size_t>(outline[i].second)]) + " 0 R /Fit]";
      // The ends of the chain stay open: of three items, the first gets no /Prev, the second gets
      // both links and the last gets no /Next.
      if (i > 0) body += " /Prev " + std::to_string(items[i - 1]) + " 0 R";
      if (i + 1 < items.size()) body += " /Next " + std::to_string(items[i + 1]) + " 0 R";
      b.set(items[i], body + " >>");
    }
    // /Count equals the number of items because they are all top level and none has children.
    // `front` and `back` need at least one item, which the check for an empty outline ensures.
    b.set(root, "<< /Type /Outlines /First " + std::to_string(items.front()) + " 0 R /Last " +
                    std::to_string(items.back()) + " 0 R /Count " + std::to_string(items.size()) + " >>");
    // Readers find bookmarks through the catalog, so without this entry the objects above would be
    // in the file but belong to nothing.
    b.add_catalog_entry("/Outlines " + std::to_string(root) + " 0 R");
  }
  return b.build();
}

class AssemblyTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    write("three.pdf", pages_pdf(3));
    write("two.pdf", pages_pdf(2));
  }
  // Cuts reported paths down to their last part, so that expectations don't depend on where the
  // test folder lies. An element may be a plain string or an object holding the path under `key`.
  // The push relies on a path turning into std::string by itself, as it does on POSIX.
  std::vector<std::string> names(const Json& files, const char* key = "path") {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(fs::path(f.is_string() ? f.get<std::string>() : f[key].get<std::string>()).filename());
    return out;
  }
};

}  // namespace

// Refusals come first, while no output folder exists, and the successful splits follow. Document 1
// is three.pdf throughout, and splitting leaves it open for the next call.
TEST_F(AssemblyTools, SplitRulesAndNames) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "three.pdf"}}));
  const std::string one_rule =
      "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb";
  // Three ways to miss "exactly one": two rules at once, a `bookmarks` of false, which counts as
  // no rule, and no rule at all.
  for (Json args : {Json{{"every", 1}, {"before", {2}}}, Json{{"bookmarks", false}}, Json::object()}) {
    args["doc"] = 1;
    args["out_dir"] = "parts";
    EXPECT_EQ(refused("doc_split", args), one_rule) << args.dump();
  }
  // A value of the wrong type is refused before the rules are counted.
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "parts"}, {"every", "x"}, {"max_mb", 1}}),
            "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb");
  // None of the refusals so far may have made the folder. This has to be checked before the split
  // by `every` below, which writes into the same name.
  EXPECT_FALSE(fs::exists(dir / "parts"));
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "p"}, {"every", 0}}), "every must be a positive page count");
  // A number written as a string is not converted, though "2" would be a valid count as an
  // integer.
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "p"}, {"every", "2"}}), "every must be an integer");
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "p"}, {"max_mb", -1}}), "max_mb must be positive");
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "p"}, {"max_mb", "1"}}), "max_mb must be a number");
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "p"}, {"bookmarks", 1}}), "bookmarks must be true or false");
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "p"}, {"before", {0}}}), "page numbers start at 1 (got 0)");
  // The arguments are in order here; it is the document that lacks what the rule needs, since
  // three.pdf was built without an outline.
  EXPECT_EQ(refused("doc_split", {{"doc", 1}, {"out_dir", "p"}, {"bookmarks", true}}),
            "the document has no top-level bookmarks");
  EXPECT_FALSE(fs::exists(dir / "p"));

  // An empty list cuts nothing: one file of every page.
  Json whole = value("doc_split", {{"doc", 1}, {"out_dir", "whole"}, {"before", Json::array()}});
  // The empty list still counts as the one rule passed, unlike the `bookmarks` of false above.
  ASSERT_EQ(whole["files"].size(), 1u);
  EXPECT_EQ(whole["files"][0]["first_page"], 1);
  EXPECT_EQ(whole["files"][0]["last_page"], 3);

  Json every = value("doc_split", {{"doc", 1}, {"out_dir", "parts"}, {"every", 1}});
  // Part names take the stem of the source file and a number that starts at 1.
  EXPECT_EQ(names(every["files"]), (std::vector<std::string>{"three-part1.pdf", "three-part2.pdf", "three-part3.pdf"}));
  EXPECT_EQ(every["files"][2]["first_page"], 3);
  EXPECT_EQ(every["files"][2]["last_page"], 3);
  EXPECT_TRUE(fs::exists(dir / "parts" / "three-part2.pdf"));

  // A null `every` counts as not passed, so `before` stands alone. The repeated 3 cuts once and 99
  // lies past the end, which leaves pages 1-2 and page 3.
  Json before = value("doc_split", {{"doc", 1}, {"out_dir", "b"}, {"every", nullptr}, {"before", {3, 3, 99}}});
  ASSERT_EQ(before["files"].size(), 2u);
  EXPECT_EQ(before["files"][0]["last_page"], 2);
  EXPECT_EQ(before["files"][1]["first_page"], 3);

  // Bookmark titles name the files: cleaned, with case-blind repeats numbered.
  write("Report.pdf", pages_pdf(4, {{"Intro", 0}, {"Part A/B", 1}, {"intro", 3}}));
  // Opened second, so this document is number 2 in the next call.
  ASSERT_TRUE(a.call("doc_open", {{"path", "Report.pdf"}}));
  Json marks = value("doc_split", {{"doc", 2}, {"out_dir", "m"}, {"bookmarks", true}});
  // The slash can't stand in a file name and becomes an underscore. "intro" differs from "Intro"
  // in case alone, so it gets "-2" and the two files stay apart even where file names ignore case.
  EXPECT_EQ(names(marks["files"]),
            (std::vector<std::string>{"Report-Intro.pdf", "Report-Part A_B.pdf", "Report-intro-2.pdf"}));
  // A part runs up to the page before the next bookmark: "Part A/B" starts on page 2 and "intro"
  // on page 4, so the part ends on page 3.
  EXPECT_EQ(marks["files"][1]["last_page"], 3);

  // The size rule: a tiny limit puts every page in a file of its own.
  Json sized = value("doc_split", {{"doc", 1}, {"out_dir", "s"}, {"max_mb", 0.0001}});
  EXPECT_EQ(sized["files"].size(), 3u);
}

// With nothing rooting the tools, a relative out_dir is taken from the
// server's working folder, and each written part is reported by its full
// path, "." and ".." worked out.
TEST_F(AssemblyTools, SplitReportsFullPathsWithoutARoot) {
  a.root.reset();
  // The working folder belongs to the whole process, so the old one is remembered here and put
  // back on the last line for the tests that follow.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  // The reported paths are compared as strings, so the expected ones start from the folder with
  // its links resolved; a temporary folder reached through a link would differ otherwise.
  const fs::path here = fs::canonical(dir);
  ASSERT_TRUE(a.call("doc_open", {{"path", (here / "three.pdf").string()}}));
  // Three forms of out_dir: a plain relative name, one with dots, and an absolute path. In the
  // second, "made/.." cancels out although no folder "made" was created, which leaves "dotted".
  const struct {
    std::string out_dir;
    fs::path folder;
  } rows[] = {
      {"parts", here / "parts"},
      {"./made/../dotted/.", here / "dotted"},
      {(here / "whole").string(), here / "whole"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.out_dir);
    // Two pages per file cut the three pages into 1-2 and 3, hence two files for each row.
    Json split = value("doc_split", {{"doc", 1}, {"out_dir", row.out_dir}, {"every", 2}});
    ASSERT_EQ(split["files"].size(), 2u);
    for (const auto& [k, name] : {std::pair{0, "three-part1.pdf"}, std::pair{1, "three-part2.pdf"}}) {
      const std::string path = split["files"][k]["path"];
      EXPECT_EQ(path, (row.folder / name).string());
      EXPECT_TRUE(fs::is_regular_file(path));
    }
  }
  fs::current_path(cwd);
}

// Goes from refused arguments to the ways a result is delivered: opened, written to `out`, or
// both. The counts of open documents depend on the order of the calls, because a combined document
// stays open until it is closed.
TEST_F(AssemblyTools, CombineAndDeliver) {
  EXPECT_EQ(refused("doc_combine", {{"paths", {"three.pdf"}}}), "combine needs at least two files");
  const Json two = {"three.pdf", "two.pdf"};
  EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"pages", {"1-2"}}}),
            "pages must list a range (or null) for each path");
  // The index in the message counts from 0, so pages[1] belongs to two.pdf.
  EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"pages", {"1-2", 3}}}), "pages[1] must be a range string or null");
  // A negative, a fractional and a quoted number are refused alike. The last row is a list of one
  // number for two paths: Json{1} makes an array, not a bare number.
  const std::pair<Json, const char*> bad_groups[] = {{Json{-1, nullptr}, "groups must list a number (or null) for each path"},
                                                     {Json{1.5, nullptr}, "groups must list a number (or null) for each path"},
                                                     {Json{"1", nullptr}, "groups must list a number (or null) for each path"},
                                                     {Json{1}, "groups must list a number (or null) for each path"}};
  for (const auto& [g, message] : bad_groups)
    EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"groups", g}}), message) << g.dump();
  // A group number stands for one file. Giving 4 to two different paths is refused, and the
  // message shows both as full paths.
  EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"groups", {4, 4}}}),
            fmt::format("groups[1]: group 4 is {}, not {}", (a.root.value() / "three.pdf").string(),
                        (a.root.value() / "two.pdf").string()));
  // This is the greatest unsigned 64-bit value; adding one to it would wrap around to 0, so no
  // higher group number is left.
  EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"groups", {18446744073709551615ull, nullptr}}}),
            "group numbers are too large");
  // The choice is matched with its case, so "Merge" is not taken for "merge".
  EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"field_conflicts", "Merge"}}),
            "field_conflicts must be \"rename\" or \"merge\", not \"Merge\"");
  EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"field_conflicts", 1}}), "field_conflicts must be a string");
  // The delivery reads "out" and then "open" once the files are combined:
  // a file that can't be read comes first, and a wrong "open" is told
  // after the file was written, which stays.
  EXPECT_TRUE(refused("doc_combine", {{"paths", {"three.pdf", "nothere.pdf"}}, {"out", 5}})
                  .starts_with("nothere.pdf not found"));
  // Called directly instead of through `refused`, because the kind of the error is checked as well
  // as its text.
  auto bad_out = a.call("doc_combine", {{"paths", two}, {"out", 5}});
  EXPECT_EQ(bad_out.error().kind(), Kind::InvalidArgument);
  EXPECT_EQ(bad_out.error().message(), "out must be a string");
  EXPECT_EQ(refused("doc_combine", {{"paths", two}, {"out", "c.pdf"}, {"open", "yes"}}), "open must be true or false");
  EXPECT_TRUE(fs::exists(dir / "c.pdf"));
  // The call that wrote c.pdf opened nothing either. The count of one open document further down
  // starts from this empty list.
  EXPECT_TRUE(a.session.documents.empty());
  fs::remove(dir / "c.pdf");

  // Without `out` the result is opened as a document. Pages 2-3 of the first file and, for null,
  // both pages of the second make 4. It has no path and counts as changed, since no file stands
  // behind it yet.
  Json opened = value("doc_combine", {{"paths", two}, {"pages", {"2-3", nullptr}}});
  EXPECT_EQ(opened["document"]["name"], "Combined");
  EXPECT_EQ(opened["document"]["pages"], 4);
  EXPECT_EQ(opened["document"]["dirty"], true);
  EXPECT_TRUE(opened["document"]["path"].is_null());
  EXPECT_FALSE(opened.contains("path"));
  write("six.pdf", pages_pdf(6));
  // A range string may list several pieces, with a space after the comma: 1-3 and 6 are four
  // pages, and two.pdf adds two.
  Json picked = value("doc_combine", {{"paths", {"six.pdf", "two.pdf"}}, {"pages", {"1-3, 6", nullptr}}});
  EXPECT_EQ(picked["document"]["pages"], 6);
  // Closed again so that the first "Combined" is the one document still open when the list is
  // counted below. It was never saved, so closing it needs discard_changes.
  value("doc_close", {{"doc", picked["document"]["doc"]}, {"discard_changes", true}});

  // One path may be given several times, and a group number may return for the same file. A blank
  // range means all pages, as null does: 1 + 2 + 1 gives the 4 pages found on reopening.
  Json written = value("doc_combine", {{"paths", {"two.pdf", "two.pdf", "two.pdf"}}, {"groups", {1, nullptr, 1}},
                                       {"pages", {"1", " ", "2"}}, {"out", "out/c.pdf"}});
  EXPECT_FALSE(written.contains("document"));
  EXPECT_EQ(written["bytes"], fs::file_size(dir / "out" / "c.pdf"));
  // Writing to `out` without `open` adds no document, so the count is still the one from before.
  EXPECT_EQ(a.session.documents.size(), 1u);
  Json reopened = value("doc_open", {{"path", "out/c.pdf"}});
  EXPECT_EQ(reopened["pages"], 4);

  Json both = value("doc_combine", {{"paths", two}, {"out", "d.pdf"}, {"open", true}});
  // The opened document isn't tied to the file just written: d.pdf exists, but the document's own
  // path is null.
  EXPECT_TRUE(both["document"]["path"].is_null());
  EXPECT_TRUE(fs::exists(dir / "d.pdf"));
  // With `open` false and no `out` the call is still accepted, and its reply holds a single entry.
  EXPECT_EQ(value("doc_combine", {{"paths", two}, {"open", false}}).size(), 1u);
}

// Attachments whose bytes two files share are stored once in the combined
// file, and every attachment still holds its own bytes: the file
// specifications stand in the name trees themselves, as many writers put
// them.
TEST_F(AssemblyTools, CombinedAttachmentsKeepTheirBytes) {
  // Builds a one-page PDF with the given attachments. A PDF name tree keeps its keys sorted and
  // the names are written in the order given, so callers list them sorted.
  const auto attached = [](std::vector<std::pair<std::string, std::string>> files) {
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    std::string names;
    for (const auto& [name, body] : files)
      names += "(" + name + ") << /Type /Filespec /F (" + name + ") /EF << /F " +
               std::to_string(b.add_stream("/Type /EmbeddedFile", body)) + " 0 R >> >> ";
    b.add_catalog_entry("/Names << /EmbeddedFiles << /Names [" + names + "] >> >>");
    return b.build();
  };
  write("x.pdf", attached({{"image.png", "the same bytes"}, {"x.txt", "only x"}}));
  write("y.pdf", attached({{"image.png", "the same bytes"}, {"y.txt", "only y"}}));
  value("doc_combine", {{"paths", {"x.pdf", "y.pdf"}}, {"out", "xy.pdf"}});
  const std::string out = (dir / "xy.pdf").string();
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + out + "' >/dev/null").status, 0);
  // Both inputs bring an image.png and a name can stand once in the combined tree, so the second
  // is expected as "image.png (2)".
  const std::pair<const char*, const char*> bodies[] = {
      {"image.png", "the same bytes"}, {"image.png (2)", "the same bytes"}, {"x.txt", "only x"}, {"y.txt", "only y"}};
  for (const auto& [name, body] : bodies)
    EXPECT_EQ(quarn_automation_test::run_command("qpdf --show-attachment='" + std::string(name) + "' '" + out + "'"),
              body)
        << name;
  // The equal bytes are stored once.
  const std::string listed = quarn_automation_test::run_command("qpdf --list-attachments '" + out + "'");
  // Picks the object number out of qpdf's listing: for a line "image.png -> 7,0" it returns "7,0".
  // The 4 is the length of " -> ". Searching with the arrow included keeps "image.png" from
  // matching the line of "image.png (2)".
  const auto object_of = [&](const std::string& name) {
    const auto at = listed.find(name + " -> ");
    return at == std::string::npos ? std::string("none") : listed.substr(at + name.size() + 4, listed.find('\n', at) - at - name.size() - 4);
  };
  EXPECT_EQ(object_of("image.png"), object_of("image.png (2)")) << listed;
  // qpdf shows 0,0 for an object without a number of its own. Two such entries would look equal
  // without sharing anything, so that value is ruled out.
  EXPECT_NE(object_of("image.png (2)"), "0,0") << listed;
}

// Document 1 shrinks and grows along the way: three pages at first, one after the extraction with
// `delete`, three again after the insertion. The expected counts follow from that order.
TEST_F(AssemblyTools, ExtractPagesAndInsertAFile) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "three.pdf"}}));
  EXPECT_EQ(refused("page_extract", {{"doc", 1}, {"pages", {1}}, {"separate", true}}), "separate files need out_dir");
  // "delete" is read once the output exists: a wrong one leaves the files
  // written and the document as it was.
  EXPECT_EQ(refused("page_extract", {{"doc", 1}, {"pages", {1}}, {"separate", true}, {"out_dir", "x"}, {"delete", 1}}),
            "delete must be true or false");
  // Files from `separate` are named after the page they hold, not after their place in the list.
  EXPECT_TRUE(fs::exists(dir / "x" / "three-page1.pdf"));
  EXPECT_EQ(a.session.documents.front().info().pages.size(), 3u);
  fs::remove_all(dir / "x");

  Json files = value("page_extract", {{"doc", 1}, {"pages", {3, 1, 3}}, {"separate", true}, {"out_dir", "x"}});
  // The order asked for is kept and the repeated page 3 is reported twice, under the same name.
  EXPECT_EQ(names(files["files"]),
            (std::vector<std::string>{"three-page3.pdf", "three-page1.pdf", "three-page3.pdf"}));
  // Pages 2 and 3 move to a new document and page 1 remains in the original, whose removal of both
  // pages is one undo step.
  Json extracted = value("page_extract", {{"doc", 1}, {"pages", {2, 3}}, {"delete", true}});
  EXPECT_EQ(extracted["document"]["name"], "three.pdf (extract)");
  EXPECT_EQ(extracted["document"]["pages"], 2);
  EXPECT_EQ(extracted["original"]["pages"], 1);
  EXPECT_EQ(extracted["original"]["undo"], "Delete pages");
  // Deleting the last page is the engine's to refuse; the extraction stays.
  auto all = a.call("page_extract", {{"doc", 1}, {"pages", {1}}, {"delete", true}, {"out", "last.pdf"}});
  EXPECT_FALSE(all);
  EXPECT_TRUE(fs::exists(dir / "last.pdf"));

  EXPECT_EQ(refused("page_insert_file", {{"doc", 1}, {"path", "two.pdf"}, {"at", 1}, {"pages", {0}}}),
            "page numbers start at 1 (got 0)");
  EXPECT_EQ(refused("page_insert_file", {{"doc", 1}, {"path", "two.pdf"}, {"at", 1}, {"pages", Json::array()}}),
            "pages must list at least one page");
  // Position 2 is one past the single page left, so the pages go to the end. Page 2 of two.pdf is
  // listed twice and inserted twice: 1 + 2 = 3.
  Json inserted = value("page_insert_file", {{"doc", 1}, {"path", "two.pdf"}, {"at", 2}, {"pages", {2, 2}}});
  EXPECT_EQ(inserted["pages"], 3);
  EXPECT_EQ(inserted["undo"], "Insert pages from two.pdf");
}

TEST_F(AssemblyTools, CreateDocuments) {
  Json blank = value("doc_create", {{"from", "blank"}});
  EXPECT_EQ(blank["name"], "Untitled.pdf");
  EXPECT_EQ(blank["pages"], 1);
  EXPECT_EQ(blank["dirty"], true);
  EXPECT_TRUE(blank["path"].is_null());
  // A page count is brought into 1 … 10000 without a word.
  EXPECT_EQ(value("doc_create", {{"from", "blank"}, {"pages", -5}})["pages"], 1);
  EXPECT_EQ(value("doc_create", {{"from", "blank"}, {"pages", 10001}})["pages"], 10000);
  // Sizes are not adjusted the way page counts are: 3 and 14400 are taken as they are, while a
  // width of 2 is refused below.
  EXPECT_EQ(value("doc_create", {{"from", "blank"}, {"pages", 3}, {"width", 3}, {"height", 14400}})["pages"], 3);
  EXPECT_EQ(refused("doc_create", {{"from", "blank"}, {"pages", 2.5}}), "pages must be an integer");
  EXPECT_EQ(refused("doc_create", {{"from", "blank"}, {"width", 2}}), "invalid page size or count");
  EXPECT_EQ(refused("doc_create", {{"from", "Blank"}}), "unknown source \"Blank\"");
  EXPECT_EQ(refused("doc_create", {{"from", "images"}, {"paths", Json::array()}}), "no images");
  EXPECT_EQ(refused("doc_create", {{"from", "text"}}), "text needs `text` or `path`");

  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tool reads it.
  std::ofstream(dir / "notes.txt") << "First line\nSecond line\n";
  Json text = value("doc_create", {{"from", "text"}, {"path", "notes.txt"}});
  EXPECT_EQ(text["name"], "notes.pdf");
  // When `text` is given, the missing file named by `path` does no harm. A `name` is used as it
  // stands, without ".pdf" added.
  EXPECT_EQ(value("doc_create", {{"from", "text"}, {"text", "x"}, {"path", "missing.txt"}, {"name", "Draft"}})["name"],
            "Draft");
  auto cyrillic = a.call("doc_create", {{"from", "text"}, {"text", "ok\n\xd0\x96"}});
  ASSERT_FALSE(cyrillic);
  EXPECT_EQ(cyrillic.error().kind(), Kind::InvalidArgument);
  EXPECT_NE(cyrillic.error().message().find("(line 2)"), std::string::npos) << cyrillic.error().message();
}

TEST_F(AssemblyTools, CreateFromSeveralFiles) {
  std::ofstream(dir / "b.txt") << "Hello";
  std::ofstream(dir / "c.txt") << "World";
  EXPECT_EQ(refused("doc_create_multiple", {{"paths", Json::array()}}), "paths must list at least one file");
  EXPECT_EQ(refused("doc_create_multiple", {{"paths", {"b.txt"}}, {"mode", "Separate"}}),
            "mode must be \"combine\" or \"separate\", not \"Separate\"");
  EXPECT_EQ(refused("doc_create_multiple", {{"paths", {"two.pdf"}}, {"mode", "separate"}}),
            "mode \"separate\" needs out_dir");

  // Without a `mode` the files are combined. Two pages of three.pdf and one page made from the
  // short text give 3.
  Json combined = value("doc_create_multiple", {{"paths", {"three.pdf", "b.txt"}}, {"pages", {"1-2", nullptr}}});
  EXPECT_EQ(combined["document"]["name"], "Combined");
  EXPECT_EQ(combined["document"]["pages"], 3);

  // Separate mode never replaces a file: an existing b.pdf moves the new one on.
  fs::create_directories(dir / "out");
  std::ofstream(dir / "out" / "b.pdf") << "keep";
  // One record comes back per input, in the order given. A PDF is passed over, and the missing
  // file gets an error of its own without keeping c.txt from being converted.
  Json separate = value("doc_create_multiple",
                        {{"paths", {"two.pdf", "b.txt", "missing.txt", "c.txt"}}, {"mode", "separate"}, {"out_dir", "out"}});
  const Json& files = separate["files"];
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0]["skipped"], "already a PDF");
  EXPECT_EQ(fs::path(files[1]["output"].get<std::string>()).filename(), "b (2).pdf");
  // The input is reported as the caller wrote it, here a relative path.
  EXPECT_EQ(files[1]["path"], "b.txt");
  EXPECT_TRUE(files[2].contains("error"));
  EXPECT_EQ(fs::path(files[3]["output"].get<std::string>()).filename(), "c.pdf");
  std::ifstream kept(dir / "out" / "b.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

// Real files through combine and split, checked by independent readers.
TEST_F(AssemblyTools, CorpusFilesCombineAndSplitCleanly) {
  const fs::path corpus = quarn_testkit::corpus_dir();
  const fs::path first = corpus / "006-pdflatex-outline" / "pdflatex-outline.pdf";
  const fs::path second = corpus / "004-pdflatex-4-pages" / "pdflatex-4-pages.pdf";
  if (!fs::exists(first) || !fs::exists(second)) GTEST_SKIP() << "corpus not present";
  // Asked before anything is built, so a machine without these programs skips the test instead of
  // failing it.
  if (std::system("qpdf --version >/dev/null 2>&1") != 0 || std::system("pdfinfo -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "qpdf or pdfinfo not installed";
  fs::copy_file(first, dir / "outline.pdf");
  fs::copy_file(second, dir / "four.pdf");
  // Reads the number after "Pages:", six characters long; stoi skips the blanks in between. If the
  // line is missing the answer is -1, which no real page count equals.
  auto pdfinfo_pages = [](const fs::path& file) {
    const std::string out = quarn_automation_test::run_command("pdfinfo '" + file.string() + "' 2>/dev/null");
    auto at = out.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
  };
  auto qpdf_ok = [](const fs::path& file) {
    return std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()) == 0;
  };
  Json combined = value("doc_combine", {{"paths", {"outline.pdf", "four.pdf"}}, {"open", true}, {"out", "both.pdf"}});
  ASSERT_TRUE(combined.contains("document"));
  const int pages = combined["document"]["pages"];
  EXPECT_TRUE(qpdf_ok(dir / "both.pdf"));
  EXPECT_EQ(pdfinfo_pages(dir / "both.pdf"), pages);
  // Splits the document opened by the combine call, by the number in its reply, and not the file
  // both.pdf.
  Json split = value("doc_split", {{"doc", combined["document"]["doc"]}, {"out_dir", "split"}, {"every", 4}});
  int total = 0;
  for (const auto& f : split["files"]) {
    const fs::path file = f["path"].get<std::string>();
    // Both ends are included, so a part from page 5 to page 8 holds 4 pages.
    const int count = f["last_page"].get<int>() - f["first_page"].get<int>() + 1;
    EXPECT_TRUE(qpdf_ok(file)) << file;
    EXPECT_EQ(pdfinfo_pages(file), count) << file;
    total += count;
  }
  // Together with the count checked per file, this shows that the parts add up to the whole
  // document.
  EXPECT_EQ(total, pages);
}

// The second page is 500 by 200 with a quarter turn, so it is shown as 200 by 500; the first has
// no turn. That tells a copied displayed size from a copied stored one.
TEST_F(AssemblyTools, InsertBlankPages) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 300, 400);
  b.add_page("", 500, 200, "/Rotate 90");
  write("sizes.pdf", b.build());
  ASSERT_TRUE(a.call("doc_open", {{"path", "sizes.pdf"}}));
  EXPECT_EQ(refused("page_insert_blank", {{"doc", 1}, {"at", 1}, {"width", "600"}}), "width must be a number");
  EXPECT_EQ(refused("page_insert_blank", {{"doc", 1}, {"at", 1}, {"height", true}}), "height must be a number");
  // One value just under the lower limit and one just over the upper, each beside a valid partner,
  // so either side alone causes the refusal.
  for (const auto& [width, height] : std::vector<std::pair<double, double>>{{0.5, 100}, {100, 14400.5}})
    EXPECT_EQ(refused("page_insert_blank", {{"doc", 1}, {"at", 1}, {"width", width}, {"height", height}}),
              "width and height must be between 1 and 14400 points");
  // Asks for the document's info anew at each call, because the insertions between the checks
  // shift the pages. `page` counts from 1.
  auto size = [&](int page) {
    Json info = value("doc_info", {{"doc", 1}});
    const Json& p = info["pages"][page - 1];
    return std::pair<double, double>(p["width"], p["height"]);
  };
  // After the rotated last page: its displayed size. At 1: the first page's.
  Json out = value("page_insert_blank", {{"doc", 1}, {"at", 3}});
  EXPECT_EQ(out["pages"], 3);
  EXPECT_EQ(out["undo"], "Insert blank page");
  EXPECT_EQ(size(3), std::make_pair(200.0, 500.0));
  value("page_insert_blank", {{"doc", 1}, {"at", 1}});
  EXPECT_EQ(size(1), std::make_pair(300.0, 400.0));
  // Both limits belong to the allowed range: exactly 1 and exactly 14400 are accepted.
  value("page_insert_blank", {{"doc", 1}, {"at", 2}, {"width", 1}, {"height", 14400}});
  EXPECT_EQ(size(2), std::make_pair(1.0, 14400.0));
  // Two original pages and three inserted ones.
  EXPECT_EQ(value("doc_info", {{"doc", 1}})["pages"].size(), 5u);
}

}  // namespace QUARN_TEST_FILE
