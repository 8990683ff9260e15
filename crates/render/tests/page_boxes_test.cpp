/*
 * Builds small PDF files in memory and reads their page boxes twice, once through the MuPDF
 * interpreter and once through the object layer. One mupdf::open call serves both: it returns the
 * interpreter and fills the parsed document that page_boxes reads. A table of cases then demands
 * either no answer from the object layer or one equal to the interpreter's in media box, crop box,
 * user unit and quarter turns. A second test covers a page whose parent chain loops, where the
 * summary has to give a size by itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inspect/page_boxes.hpp"
#include "mupdf/adapter.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_render/inspect/core.hpp"

namespace QUARN_TEST_FILE {

namespace mupdf = quarn_render::mupdf;
using quarn_cos::object::ObjRef;

// A file whose tree root (object 2) holds `root` and lists one page for
// each of `pages`, objects 10 on, each holding the given entries beside
// /Type and /Parent; `more` are further objects by number.
std::shared_ptr<const quarn_cos::Contents> file(const std::string& root, const std::vector<std::string>& pages,
                                                const std::map<int, std::string>& more = {}) {
  // Objects 1, 2 and those from 10 on are assigned after this copy, so an entry of `more` under
  // one of these numbers would be replaced.
  std::map<int, std::string> objects = more;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    kids += std::to_string(10 + i) + " 0 R ";
    objects[static_cast<int>(10 + i)] = "<< /Type /Page /Parent 2 0 R " + pages[i] + " >>";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " + root + " >>";
  std::string out = "%PDF-1.7\n";
  std::map<int, std::size_t> at;
  for (const auto& [num, body] : objects) {
    // The offset is taken before the object's header is appended, because a cross-reference row
    // has to point at the object's number.
    at[num] = out.size();
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  // The map is sorted and holds at least objects 1 and 2, so its last key is the highest number.
  // With two pages that is 11, which gives a size of 12.
  const int size = objects.rbegin()->first + 1;
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  // A row takes exactly 20 bytes, as the format requires: ten digits, a space, five digits, a
  // space, a letter, a space and a line feed.
  char line[32];
  for (int num = 1; num < size; ++num) {
    // Rows are found by position, so unused numbers need one too: with objects 5, 6, 10 and 11
    // present, 3, 4 and 7 to 9 are written as free.
    if (at.count(num)) std::snprintf(line, sizeof line, "%010zu 00000 n \n", at[num]);
    else std::snprintf(line, sizeof line, "0000000000 65535 f \n");
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return std::make_shared<const quarn_cos::Contents>(out.begin(), out.end());
}

// Lets a unique_ptr close the interpreter, also when a failed ASSERT leaves the test early.
struct Closer {
  void operator()(mupdf::Interpreter* in) const { mupdf::close(in); }
};

// The object layer's reading of every page's boxes is either the very
// geometry the interpreter measures, or none, leaving the interpreter to
// measure; each case says which it must be.
TEST(PageBoxes, ReadAsTheInterpreterMeasuresOrLeftToIt) {
  struct Case {
    const char* name;
    std::string root;
    std::string page;
    // Whether page_boxes must give a value. It answers for the whole list of pages, so one page it
    // can't read withholds the plain second page as well.
    bool read;
  };
  const Case cases[] = {
      {"plain", "", "/MediaBox [0 0 612 792]", true},
      {"inherited from the root", "/MediaBox [0 0 500 600] /Rotate 270 /CropBox [10 10 400 400]", "", true},
      {"own rotation over the root's", "/Rotate 90", "/Rotate 0 /MediaBox [0 0 10 20]", true},
      {"rotation off the quarter turns", "", "/MediaBox [0 0 100 200] /Rotate 135", true},
      {"negative rotation", "", "/MediaBox [0 0 100 200] /Rotate -90", true},
      {"real rotation", "", "/MediaBox [0 0 100 200] /Rotate 90.0", false},
      {"named rotation", "", "/MediaBox [0 0 100 200] /Rotate /R", true},
      {"reversed box", "", "/MediaBox [612 792 0 0]", true},
      {"three numbers", "", "/MediaBox [0 0 612]", true},
      {"five numbers", "", "/MediaBox [0 0 612 792 5]", true},
      {"a name among the numbers", "", "/MediaBox [0 /x 0 612 792]", true},
      {"box of no area", "", "/MediaBox [0 0 0 0]", true},
      {"crop box outside", "", "/MediaBox [0 0 612 792] /CropBox [700 700 800 800]", true},
      {"box not an array", "", "/MediaBox 5", true},
      {"exponent", "", "/MediaBox [0 0 1e3 500]", false},
      {"string in the box", "", "/MediaBox [0 0 612 (x) 792]", false},
      {"null box", "", "/MediaBox null", false},
      {"long decimals", "", "/MediaBox [0 0 1527.785463334 1042.355896809]", true},
      {"past 15 digits", "", "/MediaBox [0 0 595.2755905511811 841.8897637795275]", false},
      {"user unit", "", "/MediaBox [0 0 612 792] /UserUnit 0.5", true},
      {"negative user unit", "", "/MediaBox [0 0 612 792] /UserUnit -1", true},
      {"box of its own", "", "/MediaBox 5 0 R", true},
      {"box of its own, holding reals", "", "/MediaBox 6 0 R", false},
      {"box that is missing", "", "/MediaBox 99 0 R", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second page has its own media box but still inherits the rest: under the root with
    // /Rotate 270 and a crop box, it takes both. Objects 5 and 6 are the targets of the indirect
    // boxes, and 99 is left undefined.
    const auto bytes = file(c.root, {c.page, "/MediaBox [0 0 612 792]"},
                            {{5, "[0 0 300 400]"}, {6, "[0 0 300.5 400]"}});
    std::string error;
    std::optional<quarn_cos::document::Document> parsed;
    std::unique_ptr<mupdf::Interpreter, Closer> in(mupdf::open(bytes, true, error, &parsed));
    ASSERT_TRUE(in) << error;
    ASSERT_TRUE(parsed);
    const std::vector<ObjRef> pages = {{10, 0}, {11, 0}};
    ASSERT_TRUE(mupdf::placed_unread(*in, bytes, pages));
    const auto boxes = quarn_render::inspect::detail::page_boxes(*parsed, pages);
    EXPECT_EQ(boxes.has_value(), c.read);
    if (!boxes) continue;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      mupdf::PageGeometry g;
      ASSERT_TRUE(mupdf::page_geometry(*in, i, g));
      const auto& ours = (*boxes)[i];
      // The comparison has no tolerance, so a value that differs only in its last bit fails.
      EXPECT_EQ(ours.media, g.media) << "page " << i + 1;
      EXPECT_EQ(ours.crop, g.crop) << "page " << i + 1;
      EXPECT_EQ(ours.user_unit, g.user_unit) << "page " << i + 1;
      EXPECT_EQ(ours.quarter_turns, g.quarter_turns) << "page " << i + 1;
    }
  }
}

// A page whose parents loop is failed by the interpreter, and the glance at
// the boxes leaves it to it; the summary measures it as the object layer
// reads it: without a media box, the default US Letter.
TEST(PageBoxes, ParentsThatLoopAreLeftToTheInterpreter) {
  // Object 11 gets a second /Parent entry after the one that file() writes, and this one names the
  // page itself.
  const auto bytes = file("", {"/MediaBox [0 0 612 792]", "/Parent 11 0 R"});
  std::string error;
  std::optional<quarn_cos::document::Document> parsed;
  std::unique_ptr<mupdf::Interpreter, Closer> in(mupdf::open(bytes, true, error, &parsed));
  ASSERT_TRUE(in) << error;
  // Page 10 is plain, yet the loop in page 11 leaves both without an answer.
  EXPECT_FALSE(quarn_render::inspect::detail::page_boxes(*parsed, std::vector<ObjRef>{{10, 0}, {11, 0}}));
  in.reset();
  auto info = quarn_render::inspect::core::inspect(bytes);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->pages.size(), 2u);
  // Neither object 11 nor the root holds a /MediaBox, so this size can only come from the default.
  EXPECT_EQ(info->pages[1].size, (std::array<float, 2>{612, 792}));
  EXPECT_TRUE(info->warnings.empty()) << ::testing::PrintToString(info->warnings);
}

}  // namespace QUARN_TEST_FILE
