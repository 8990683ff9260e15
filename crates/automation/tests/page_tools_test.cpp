// The page tools: organisation, numbering, boxes and transitions, each one
// undo step, each refusal before anything changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Pages told apart by their widths: 100, 200, ... points wide, 792 high.
quarn_testkit::Bytes widths_pdf(int count, int step = 100) {
  // Pages count from 1, so page i is i * step wide: five pages at the default step give 100 to
  // 500, and widths_pdf(4, 50) gives 50, 100, 150, 200. The widths must stay distinct within a
  // file, because the tests read page order from them alone.
  quarn_testkit::PdfBuilder b;
  for (int i = 1; i <= count; ++i) b.add_page("", i * step, 792);
  return b.build();
}

// Each test starts with five.pdf already open. The tests address it as doc 1 while doc() takes the
// front of the session's list, so both rely on it being the first document opened.
class PageTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    write(dir / "five.pdf", widths_pdf(5));
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests may use doc 1
    // without checking that it opened.
    ASSERT_TRUE(a.call("doc_open", {{"path", "five.pdf"}}));
  }
  const quarn_engine::document::Document& doc() { return a.session.documents.front(); }
  // The displayed widths of the pages, in order.
  std::vector<int> widths() {
    std::vector<int> out;
    // Adding a half before the cast rounds to the nearest whole point; a plain cast would turn
    // 199.99 into 199. The size is the one displayed, so a page turned a quarter reports its
    // height, 792.
    for (const auto& p : doc().info().pages) out.push_back(static_cast<int>(p.size[0] + 0.5f));
    return out;
  }
  Json undo_label() { return json_undo(doc()); }
  static Json json_undo(const quarn_engine::document::Document& d) {
    // The tests come before the dereference below: a document with no object layer or no undo
    // steps answers null, which is how a test sees that nothing was changed. The layer is checked
    // first, so undo_steps() is not reached without one.
    if (!d.has_object_layer() || d.undo_steps() == 0) return nullptr;
    return *d.undo_label();
  }
};

}  // namespace

// Covers the page filter, the label and one round of undo and redo. The state carries on from line
// to line, so an added call shifts the widths and labels expected after it.
TEST_F(PageTools, RotateFiltersThePagesAndIsOneUndoStep) {
  Json rotated = value("page_rotate", {{"doc", 1}, {"degrees", 90}, {"subset", "even"}});
  EXPECT_EQ(rotated["rotated"], 2);
  EXPECT_EQ(rotated["undo"], "Rotate pages");
  EXPECT_EQ(rotated["dirty"], true);
  // Pages 2 and 4 now lie on their side and show 792 as their width; the odd pages keep 100, 300
  // and 500.
  EXPECT_EQ(widths(), (std::vector<int>{100, 792, 300, 792, 500}));

  Json undone = value("edit_undo", {{"doc", 1}});
  EXPECT_EQ(undone["undone"], "Rotate pages");
  // The rotation was the sole step, so after undoing it there is nothing left to undo and its
  // label has moved to redo.
  EXPECT_TRUE(undone["document"]["undo"].is_null());
  EXPECT_EQ(undone["document"]["redo"], "Rotate pages");
  EXPECT_EQ(widths(), (std::vector<int>{100, 200, 300, 400, 500}));
  EXPECT_EQ(value("edit_redo", {{"doc", 1}})["redone"], "Rotate pages");
  EXPECT_EQ(widths(), (std::vector<int>{100, 792, 300, 792, 500}));
  // The single undone step has been used up, so a second redo is refused instead of passing as a
  // call that did nothing.
  EXPECT_EQ(refused("edit_redo", {{"doc", 1}}), "nothing to redo");

  // Any multiple of 90 goes to the engine unchanged; one page has the
  // singular label.
  EXPECT_EQ(value("page_rotate", {{"doc", 1}, {"degrees", -90}, {"pages", {2}}})["undo"], "Rotate page");
  // 450 is a full turn plus 90, so page 1 ends a quarter turned. The page list and the subset must
  // both hold: page 1 is listed and odd, which makes one page.
  EXPECT_EQ(value("page_rotate", {{"doc", 1}, {"degrees", 450}, {"pages", {1}}, {"subset", "odd"}})["rotated"],
            1);
  // Page 2 had +90 from the first call and -90 here, so it is back at 200. Page 4 keeps its first
  // quarter turn and page 1 has gained one.
  EXPECT_EQ(widths(), (std::vector<int>{792, 200, 300, 792, 500}));
}

// The filters narrow each other. Pages 100 to 500 wide and 792 high leave none for landscape, and
// page 1 with subset even leaves none either; an empty result is refused, not taken as a rotation
// of zero pages.
TEST_F(PageTools, RotateRefusesBeforeChangingAnything) {
  const std::pair<Json, std::string> cases[] = {
      // The angle is judged before the document is even looked up.
      {{{"doc", 9}, {"degrees", 45}}, "degrees must be a multiple of 90"},
      {{{"doc", 1}, {"degrees", 90}, {"subset", "Even"}}, "unknown subset \"Even\" (all, even, odd)"},
      {{{"doc", 1}, {"degrees", 90}, {"orientation", "wide"}},
       "unknown orientation \"wide\" (all, landscape, portrait)"},
      {{{"doc", 1}, {"degrees", 90}, {"orientation", "landscape"}}, "no pages match the filters"},
      {{{"doc", 1}, {"degrees", 90}, {"pages", {6}}}, "page 6 is out of range: the document has 5 pages"},
      {{{"doc", 1}, {"degrees", 90}, {"pages", {1}}, {"subset", "even"}}, "no pages match the filters"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refused("page_rotate", args), message) << args.dump();
  // Checked once after the whole table: a single case that had changed the document before
  // refusing would leave a label or the modified flag behind.
  EXPECT_TRUE(undo_label().is_null());
  EXPECT_FALSE(doc().is_modified());
}

// One long chain in which each step starts from the order the previous one left. The widths after
// each call are the ones to follow when a step is added or moved.
TEST_F(PageTools, DeleteMoveReverseAndDuplicate) {
  EXPECT_EQ(value("page_reverse", {{"doc", 1}})["undo"], "Reverse pages");
  EXPECT_EQ(widths(), (std::vector<int>{500, 400, 300, 200, 100}));
  // With a list, the listed pages swap among themselves: 500, 400 at the front become 400, 500 and
  // the rest stay. The pages field in the answer is the document's page count, 5, not the number
  // of pages reversed.
  EXPECT_EQ(value("page_reverse", {{"doc", 1}, {"pages", {1, 2}}})["pages"], 5);
  EXPECT_EQ(widths(), (std::vector<int>{400, 500, 300, 200, 100}));

  EXPECT_EQ(value("page_move", {{"doc", 1}, {"pages", {5}}, {"to", 1}})["undo"], "Move page");
  EXPECT_EQ(widths(), (std::vector<int>{100, 400, 500, 300, 200}));
  // The moved pages take the target position.
  EXPECT_EQ(value("page_move", {{"doc", 1}, {"pages", {1, 2}}, {"to", 3}})["undo"], "Move pages");
  // The target counts in the finished order. Taking out 100 and 400 leaves 500, 300, 200, and the
  // pair then sits at positions 3 and 4. Moving pages 3 and 4 to 1 next restores the order before
  // this step.
  EXPECT_EQ(widths(), (std::vector<int>{500, 300, 100, 400, 200}));
  EXPECT_TRUE(a.call("page_move", {{"doc", 1}, {"pages", {3, 4}}, {"to", 1}}));
  EXPECT_EQ(widths(), (std::vector<int>{100, 400, 500, 300, 200}));

  Json duplicated = value("page_duplicate", {{"doc", 1}, {"pages", {2, 3}}});
  EXPECT_EQ(duplicated["undo"], "Duplicate pages");
  EXPECT_EQ(duplicated["pages"], 7);
  // Without at, the copies follow the last page copied, as a block: 400, 500 and then 400, 500
  // again, not each copy beside its own page.
  EXPECT_EQ(widths(), (std::vector<int>{100, 400, 500, 400, 500, 300, 200}));
  EXPECT_EQ(value("page_duplicate", {{"doc", 1}, {"pages", {7}}, {"at", 1}})["pages"], 8);
  // Page 7 was the 200 wide one, and at 1 puts its copy ahead of the former first page.
  EXPECT_EQ(widths().front(), 200);

  Json deleted = value("page_delete", {{"doc", 1}, {"pages", {1, 2, 3}}});
  EXPECT_EQ(deleted["undo"], "Delete pages");
  EXPECT_EQ(deleted["pages"], 5);
  // Eight pages stood as 200, 100, 400, 500, 400, 500, 300, 200; the first three go and the other
  // five keep their order.
  EXPECT_EQ(widths(), (std::vector<int>{500, 400, 500, 300, 200}));

  // The upper limit is one more than the page count, so 6 is still a valid target for five pages,
  // meaning after the last, and 7 is the first value refused.
  EXPECT_EQ(refused("page_move", {{"doc", 1}, {"pages", {1}}, {"to", 7}}),
            "to must be between 1 and 6 (the document has 5 pages)");
  EXPECT_EQ(refused("page_delete", {{"doc", 1}, {"pages", Json::array()}}), "pages must list at least one page");
  EXPECT_EQ(refused("page_duplicate", {{"doc", 1}, {"pages", {1}}, {"at", "2"}}), "at must be an integer");
  EXPECT_EQ(refused("page_delete", {{"doc", 1}, {"pages", {1, 2, 3, 4, 5}}}),
            "a document must keep at least one page");
  EXPECT_EQ(doc().info().pages.size(), 5u);
}

// The source has pages 50, 100, 150 and 200 wide, so the width at a position tells which source
// page landed there.
TEST_F(PageTools, ReplaceTakesTheSourcesFirstPagesUnlessTold) {
  write(dir / "other.pdf", widths_pdf(4, 50));
  EXPECT_EQ(value("page_replace", {{"doc", 1}, {"pages", {2, 3, 4}}, {"path", "other.pdf"}})["undo"],
            "Replace pages");
  // Three pages are replaced and no source pages are named, so source pages 1 to 3 fill positions
  // 2 to 4 in order. Pages 1 and 5 stay.
  EXPECT_EQ(widths(), (std::vector<int>{100, 50, 100, 150, 500}));
  EXPECT_EQ(value("page_replace", {{"doc", 1}, {"pages", {1}}, {"path", "other.pdf"}, {"from_pages", {4}}})["undo"],
            "Replace page");
  EXPECT_EQ(widths().front(), 200);

  EXPECT_EQ(refused("page_replace", {{"doc", 1}, {"pages", {1}}, {"path", "other.pdf"}, {"from_pages", {0}}}),
            "page numbers start at 1 (got 0)");
  // An empty from_pages is not the same as leaving it out: it counts as zero source pages and is
  // refused, where a missing one takes the source's first pages.
  EXPECT_EQ(refused("page_replace", {{"doc", 1}, {"pages", {1}}, {"path", "other.pdf"}, {"from_pages", Json::array()}}),
            "0 pages can't replace 1");
  EXPECT_FALSE(a.call("page_replace", {{"doc", 1}, {"pages", {1}}, {"path", "missing.pdf"}}));
  // A source page the file lacks is the engine's to refuse.
  EXPECT_FALSE(a.call("page_replace", {{"doc", 1}, {"pages", {1}}, {"path", "other.pdf"}, {"from_pages", {9}}}));
  // The label is still that of the last replacement that worked, so none of the refusals above
  // left a step of its own.
  EXPECT_EQ(undo_label(), "Replace page");
}

// The answer lists a label for every page of the document, not just the numbered range, so labels
// is indexed by page number minus one.
TEST_F(PageTools, NumberingReportsEveryLabel) {
  Json numbered = value("page_number", {{"doc", 1}, {"from", 1}, {"to", 5}, {"style", "lower-roman"}, {"start", 1}});
  EXPECT_EQ(numbered["undo"], "Number pages");
  EXPECT_EQ(numbered["labels"], Json({"i", "ii", "iii", "iv", "v"}));
  Json prefixed = value("page_number", {{"doc", 1}, {"from", 2}, {"to", 3}, {"prefix", "A-"}, {"start", 7}});
  // The range starts at page 2 with number 7, so page 2 sits at index 1 with A-7 and page 3 at
  // index 2 with A-8.
  EXPECT_EQ(prefixed["labels"][1], "A-7");
  EXPECT_EQ(prefixed["labels"][2], "A-8");

  // The upper bound in the message is this document's page count, so these texts change if the
  // fixture's file gets more or fewer pages.
  const std::pair<Json, std::string> cases[] = {
      {{{"doc", 1}, {"from", 3}, {"to", 2}}, "from and to must satisfy 1 ≤ from ≤ to ≤ 5"},
      {{{"doc", 1}, {"from", 0}, {"to", 2}}, "from and to must satisfy 1 ≤ from ≤ to ≤ 5"},
      {{{"doc", 1}, {"from", 1}, {"to", 6}}, "from and to must satisfy 1 ≤ from ≤ to ≤ 5"},
      {{{"doc", 1}, {"from", 1}, {"to", 5}, {"style", "Roman"}}, "unknown style \"Roman\""},
      {{{"doc", 1}, {"from", 1}, {"to", 5}, {"prefix", 3}}, "prefix must be a string"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refused("page_number", args), message) << args.dump();
  // A start below 1 numbers from 1.
  EXPECT_EQ(value("page_number", {{"doc", 1}, {"from", 1}, {"to", 5}, {"start", 0}})["labels"][0], "1");
}

// Crops build up page by page and are then taken off together. The sizes in the answer are those
// shown after the call.
TEST_F(PageTools, PageBoxesFromMarginsRectanglesOrTheDefault) {
  Json margins = value("page_set_box", {{"doc", 1}, {"pages", {1}}, {"margins", {10, 10, 10, 10}}});
  EXPECT_EQ(margins["undo"], "Crop page");
  // One size per page is reported even when a single page was cropped; the check is fatal because
  // the lines below index into the array.
  ASSERT_EQ(margins["page_sizes"].size(), 5u);
  // Ten points off each side of 100 by 792 leave 80 by 772, and page 2, which was not listed,
  // keeps its size.
  EXPECT_EQ(margins["page_sizes"][0], Json({80, 772}));
  EXPECT_EQ(margins["page_sizes"][1], Json({200, 792}));
  // The third margin comes off the width: 200 less 100 leaves 100, with the height untouched.
  EXPECT_EQ(value("page_set_box", {{"doc", 1}, {"pages", {2}}, {"margins", {0, 0, 100, 0}}})["page_sizes"][1],
            Json({100, 792}));
  // Corners in either order, on the displayed page from its top-left.
  Json rect = value("page_set_box", {{"doc", 1}, {"pages", {3}}, {"rect", {100, 50, 20, 10}}});
  EXPECT_EQ(rect["page_sizes"][2], Json({80, 40}));
  Json art = value("page_set_box", {{"doc", 1}, {"pages", {3}}, {"box", "art"}, {"rect", {0, 0, 10, 10}}});
  // The label depends on the box: the crop box, which is the default, gives a crop label, while
  // the art box gets the general one.
  EXPECT_EQ(art["undo"], "Set page boxes");

  // With no pages, margins or rect, the call applies to the whole document and removes the crop,
  // so pages 1 and 3 are back at their first widths.
  Json reset = value("page_set_box", {{"doc", 1}});
  EXPECT_EQ(reset["undo"], "Crop pages");
  EXPECT_EQ(reset["page_sizes"][0], Json({100, 792}));
  EXPECT_EQ(reset["page_sizes"][2], Json({300, 792}));

  // Most cases fail on the shape or combination of arguments. The last one has good arguments but
  // asks for 60 + 60 points off a page 100 wide.
  const std::pair<Json, std::string> cases[] = {
      {{{"doc", 1}, {"box", "Trim box"}}, "unknown box \"Trim box\""},
      {{{"doc", 1}, {"box", 4}}, "box must be a string"},
      {{{"doc", 1}, {"margins", {1, 2, 3}}}, "margins must be 4 numbers"},
      {{{"doc", 1}, {"margins", {1, 2, 3, "4"}}}, "margins must be 4 numbers"},
      {{{"doc", 1}, {"margins", {1, 2, 3, 4, 5}}}, "margins must be 4 numbers"},
      {{{"doc", 1}, {"margins", "1"}}, "margins must be 4 numbers"},
      {{{"doc", 1}, {"rect", {1, 2}}}, "rect must be 4 numbers"},
      {{{"doc", 1}, {"margins", {1, 1, 1, 1}}, {"rect", {1, 1, 9, 9}}}, "pass margins or rect, not both"},
      {{{"doc", 1}, {"pages", {1, 2}}, {"rect", {1, 1, 9, 9}}},
       "rect applies to a single page; use margins for several"},
      {{{"doc", 1}, {"pages", "1"}}, "pages must be an array of integers"},
      // The engine's refusals.
      {{{"doc", 1}, {"box", "MediaBox"}}, "the media box can't be removed"},
      {{{"doc", 1}, {"margins", {60, 0, 60, 0}}}, "page 1 would be smaller than a point"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refused("page_set_box", args), message) << args.dump();
  EXPECT_EQ(undo_label(), "Crop pages");
}

// A page tree written empty while three page objects lie in the file yields
// no pages: the document opens with the pages found, which move and save as
// any others.
TEST_F(PageTools, AnEmptyPageTreeOpensWithThePagesFoundInTheFile) {
  // The catalog names object 2 as its page tree and set_root takes 1, so these two objects must be
  // added first and in this order.
  quarn_testkit::PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  for (int width : {100, 200, 300}) b.add("<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " 792] >>");
  b.set_root(1);
  write("empty-tree.pdf", b.build());
  Json opened = value("doc_open", {{"path", "empty-tree.pdf"}});
  // five.pdf is open as well, so the id is taken from the answer instead of being written as 1.
  const int id = opened["doc"].get<int>();
  EXPECT_EQ(opened["pages"], 3);
  EXPECT_EQ(value("page_move", {{"doc", id}, {"pages", {1}}, {"to", 3}})["undo"], "Move page");
  Json saved = value("doc_save", {{"doc", id}, {"path", "moved.pdf"}});
  ASSERT_TRUE(saved.is_object());
  ASSERT_TRUE(a.call("doc_open", {{"path", "moved.pdf"}}));
  std::vector<int> sizes;
  for (const auto& p : a.session.documents.back().info().pages)
    sizes.push_back(static_cast<int>(p.size[0] + 0.5f));
  // The saved copy is opened last and therefore read from the back of the list. Moving page 1 to 3
  // turned 100, 200, 300 into 200, 300, 100, and that order survived the save.
  EXPECT_EQ(sizes, (std::vector<int>{200, 300, 100}));
}

// Rectangles the tools write are carried in double precision from the
// numbers given: on a page shown at its own size, 84 is written 84 and
// 130.6 is written 130.6, never with a single-precision tail.
TEST_F(PageTools, GivenRectanglesAreWrittenAsGiven) {
  // A step of 612 makes page 1 612 wide and page 2 1224 wide, so the crop on page 2 up to x 530.6
  // lies inside it.
  write("letter.pdf", widths_pdf(2, 612));
  const int id = value("doc_open", {{"path", "letter.pdf"}})["doc"].get<int>();
  // The tools take y from the top, while the file stores it from the bottom of a 792 point page.
  // 130.6 has no exact single-precision form and would come out as about 130.600006, which is what
  // makes it a useful probe.
  const std::pair<const char*, Json> calls[] = {
      {"form_add_field", {{"doc", id}, {"page", 1}, {"type", "text"}, {"name", "f"}, {"rect", {84, 100, 130.6, 120}}}},
      {"link_add", {{"doc", id}, {"page", 1}, {"rect", {84, 200, 130.6, 220}}, {"url", "https://example.com"}}},
      {"page_set_box", {{"doc", id}, {"pages", {2}}, {"rect", {84, 100, 530.6, 707.5}}}},
      // The copies' box, centred on the point given: its centre (150, 125)
      // goes to (130.6, 708).
      {"comments_paste",
       {{"doc", id},
        {"page", 1},
        {"at", {130.6, 84}},
        {"xfdf",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
         "xml:space=\"preserve\"><annots><square page=\"0\" rect=\"100,100,200,150\" color=\"#FF0000\" "
         "name=\"a1\"/></annots></xfdf>"}}},
  };
  for (const auto& [tool, args] : calls) EXPECT_TRUE(a.call(tool, args)) << tool;
  ASSERT_TRUE(a.call("doc_save", {{"doc", id}, {"path", "rects.pdf"}}));
  // qpdf writes every number as stored, one to a line; the runs of white
  // space become one space.
  std::string text;
  // qpdf has to be installed: if it can't run, text stays empty and the four searches below fail.
  if (FILE* p = ::popen(("qpdf --qdf '" + (dir / "rects.pdf").string() + "' - 2>/dev/null").c_str(), "r")) {
    bool space = false;
    // The character is kept as an int so that EOF stays distinct from a byte of value 255 in the
    // binary parts of the file.
    for (int c; (c = std::fgetc(p)) != EOF;) {
      const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
      if (!blank) text += static_cast<char>(c);
      else if (!space) text += ' ';
      // Remembering whether the last character was blank lets a run of blanks add one space, so an
      // array spread over several lines can be searched as one string.
      space = blank;
    }
    ::pclose(p);
  }
  // In order: the field, 792 - 120 = 672 and 792 - 100 = 692; the link, 572 and 592; the crop, 792
  // - 707.5 = 84.5 and 692; the pasted square, 100 by 50 around (130.6, 708), giving 80.6 to 180.6
  // and 683 to 733.
  for (const char* written :
       {"/Rect [ 84 672 130.6 692 ]", "/Rect [ 84 572 130.6 592 ]", "/CropBox [ 84 84.5 530.6 692 ]",
        "/Rect [ 80.6 683 180.6 733 ]"})
    EXPECT_NE(text.find(written), std::string::npos) << written;
}

// Four calls succeed before the table of refusals, and the step count at the end depends on that
// number.
TEST_F(PageTools, TransitionsReadTheirSettingsOnlyWithAStyle) {
  EXPECT_EQ(value("page_transition_set", {{"doc", 1}, {"style", "Fly"}, {"direction", "none"}})["undo"],
            "Set page transitions");
  // Without a style its settings are not read.
  EXPECT_TRUE(value("page_transition_set", {{"doc", 1}, {"style", "none"}, {"dimension", 5}}).is_object());
  // A display time may be set with no style at all.
  EXPECT_TRUE(a.call("page_transition_set", {{"doc", 1}, {"pages", {2}}, {"display", 3}}));
  EXPECT_TRUE(a.call("page_transition_set",
                     {{"doc", 1}, {"style", "Split"}, {"dimension", "vertical"}, {"motion", "outward"},
                      {"duration", 0.5}}));

  // The early cases fail on type or wording. A direction of 45 is a number and gets as far as the
  // engine, which words its refusal differently. Style names are matched by case, so fly is
  // unknown although Fly is listed.
  const std::pair<Json, std::string> cases[] = {
      {{{"doc", 1}, {"style", 3}}, "style must be a string"},
      {{{"doc", 1}, {"style", "Wipe"}, {"direction", "90"}}, "direction must be 0, 90, 180, 270, 315 or \"none\""},
      {{{"doc", 1}, {"style", "Wipe"}, {"direction", -90}}, "direction must be 0, 90, 180, 270, 315 or \"none\""},
      {{{"doc", 1}, {"style", "Split"}, {"dimension", "diagonal"}},
       "dimension must be horizontal or vertical, not \"diagonal\""},
      {{{"doc", 1}, {"style", "Box"}, {"motion", "in"}}, "motion must be inward or outward, not \"in\""},
      {{{"doc", 1}, {"style", "Fly"}, {"opaque", 1}}, "opaque must be true or false"},
      {{{"doc", 1}, {"style", "Fly"}, {"scale", "2"}}, "scale must be a number"},
      {{{"doc", 1}, {"display", "3"}}, "display must be a number"},
      // The engine's refusals.
      {{{"doc", 1}, {"style", "Wipe"}, {"direction", 45}}, "the direction must be one of [0, 90, 180, 270, 315] degrees"},
      {{{"doc", 1}, {"style", "fly"}},
       "unknown transition style \"fly\"; one of Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover, Uncover, Fade"},
      {{{"doc", 1}, {"style", "Fly"}, {"scale", 0}}, "the Fly scale must be more than zero"},
      {{{"doc", 1}, {"style", "Fly"}, {"duration", -1}}, "the transition duration must be zero or more seconds"},
      {{{"doc", 1}, {"display", -1}}, "the display time must be zero or more seconds"},
      {{{"doc", 1}, {"style", "R"}, {"duration", 1e300}}, "the transition duration must be zero or more seconds"},
  };
  for (const auto& [args, message] : cases)
    EXPECT_EQ(refused("page_transition_set", args), message) << args.dump();
  // One step for each of the four accepted calls; the refusals added none.
  EXPECT_EQ(doc().undo_steps(), 4u);
}

}  // namespace QUARN_TEST_FILE
