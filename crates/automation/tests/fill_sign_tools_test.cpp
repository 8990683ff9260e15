/*
 * Runs the fill and sign tools by name against a small two-page PDF and judges them by what other
 * tools then report. A test adds an item with fill_sign_add, reads it back through comment_list,
 * and compares type, author, contents or rectangle. Two tests go further: they save the document
 * and hand it to external PDF programs to see what was drawn, and skip that part when the program
 * is absent. The date format is session state, so a call that sets it affects later date items in
 * the same test. Refused calls are checked for their exact message and for leaving document and
 * settings as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Page 1 is upright, page 2 is turned a quarter; the clock stands at
// 2024-03-05 in UTC.
class FillSignTools : public quarn_automation_test::ToolFixture {
 protected:
  // Inputs are written before the document is opened, and the document stays open for the test.
  // The helpers address it as number 1, so a test that opened another one first would break them.
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_page("", 612, 792);
    b.add_page("", 612, 792, "/Rotate 90");
    write("in.pdf", b.build());
    write_png("wide.png", 100, 20);
    write_png("square.png", 300, 300);
    // Plain text under a .png name, so a refusal has to come from the contents and not from the
    // extension.
    write("not.png", quarn_testkit::to_bytes("plain text"));
    write_photo("paper.png", false);
    write_photo("signed.png", true);
    // 1709640000 is noon UTC on that day. With the offset fixed at zero as well, the expected
    // dates don't depend on the machine's clock or time zone.
    a.session.clock = [] { return std::int64_t{1709640000}; };
    a.session.utc_offset = [] { return std::int64_t{0}; };
    EXPECT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  void write_png(const std::string& name, std::uint32_t w, std::uint32_t h) {
    // Three zero bytes per pixel make an all-black RGB picture; the tests that use it care about
    // its proportions. The cast comes first so that the product is computed in size_t rather than
    // in 32 bits.
    std::vector<std::uint8_t> samples(std::size_t(w) * h * 3, 0);
    auto png = quarn_filters::codec::png::encode(w, h, 3, samples);
    // A fatal assertion returns from this helper alone: the test is marked failed but runs on
    // without the file.
    ASSERT_TRUE(png);
    write(name, *png);
  }
  // A photo of light paper, with a dark scrawl across the middle when `ink`.
  void write_photo(const std::string& name, bool ink) {
    const std::uint32_t w = 600, h = 400;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3, 225);
    // The ink covers columns 150 to 449, five pixels tall in each. Its top row is 200 + (x / 20) %
    // 8, which steps down one row every 20 columns and wraps: 207 at x = 150, 200 at x = 160. That
    // gives 300 columns, rows 200 to 211 and 1500 dark pixels, the figures the scan test expects.
    // With `ink` false the loop condition fails at once and the paper stays blank.
    for (std::uint32_t x = w / 4; ink && x < 3 * w / 4; ++x)
      for (std::uint32_t t = 0; t < 5; ++t)
        std::fill_n(rgb.begin() + ((h / 2 + (x / 20) % 8 + t) * w + x) * 3, 3, 30);
    auto png = quarn_filters::codec::png::encode(w, h, 3, rgb);
    ASSERT_TRUE(png);
    write(name, *png);
  }
  // Takes the arguments by value, so a table row passed in keeps its own contents for the failure
  // message. A page given by the caller is kept; otherwise the item goes on page 1.
  static Json with_doc(Json args) {
    args["doc"] = 1;
    if (!args.contains("page")) args["page"] = 1;
    return args;
  }
  Json add(Json args) { return value("fill_sign_add", with_doc(std::move(args))); }
  // The tests take the last entry as the item just added, so they rely on the list keeping the
  // order of adding.
  Json listed(int page) { return value("comment_list", {{"doc", 1}, {"page", page}})["comments"]; }
  // The rectangle of the page's last comment as shown: left, top, width, height.
  std::array<double, 4> last_rect(int page) {
    // The tool reports two corners, so the size is a difference: 100, 385, 250, 415 becomes 100,
    // 385, 150, 30.
    auto r = listed(page).back()["rect"];
    return {r[0].get<double>(), r[1].get<double>(), r[2].get<double>() - r[0].get<double>(),
            r[3].get<double>() - r[1].get<double>()};
  }
};

TEST_F(FillSignTools, EachItemAddsOneAnnotationWithItsUndoLabel) {
  struct Case {
    Json args;
    const char* undo;
    const char* subtype;
  };
  // The undo label depends on the source as well as the type: typed initials expect "Add
  // signature", while initials from a picture expect "Add initials". Appearance differs too: text
  // and dates become FreeText, everything else a Stamp.
  const std::vector<Case> cases = {
      {{{"type", "text"}, {"at", {100, 100}}, {"text", "Jane"}}, "Add text", "FreeText"},
      {{{"type", "date"}, {"at", {100, 150}}}, "Add text", "FreeText"},
      {{{"type", "check"}, {"at", {100, 200}}}, "Add checkmark", "Stamp"},
      {{{"type", "cross"}, {"at", {120, 200}}}, "Add cross", "Stamp"},
      {{{"type", "dot"}, {"at", {140, 200}}}, "Add dot", "Stamp"},
      {{{"type", "line"}, {"at", {160, 200}}}, "Add line", "Stamp"},
      {{{"type", "signature"}, {"at", {100, 300}}, {"text", "Jane Roe"}}, "Add signature", "Stamp"},
      {{{"type", "initials"}, {"at", {100, 350}}, {"text", "\xD0\x98\xD0\x9F"}}, "Add signature", "Stamp"},
      {{{"type", "signature"}, {"at", {100, 400}}, {"path", "wide.png"}}, "Add signature", "Stamp"},
      {{{"type", "initials"}, {"at", {100, 450}}, {"path", "square.png"}}, "Add initials", "Stamp"},
      {{{"type", "signature"}, {"at", {100, 500}}, {"path", "signed.png"}, {"scan", true}}, "Add signature",
       "Stamp"},
  };
  std::size_t count = 0;
  for (const auto& c : cases) {
    auto res = add(c.args);
    EXPECT_EQ(res["undo"], c.undo) << c.args.dump();
    auto comments = listed(1);
    // The count rises by exactly one per row, so an item that added two annotations, or none,
    // stops the test here, before back() is used on a list that might be empty.
    ASSERT_EQ(comments.size(), ++count) << c.args.dump();
    EXPECT_EQ(comments.back()["type"], c.subtype) << c.args.dump();
    EXPECT_EQ(comments.back()["author"], "QUARN");
  }
  // The first item must still be first and unchanged after ten more were added.
  EXPECT_EQ(listed(1)[0]["contents"], "Jane");
}

TEST_F(FillSignTools, GeometryOfBoxesMarksAndPictures) {
  // The glyph widths are in thousandths of the font size, so "Hi" is 9.44 pt wide. With 8 pt of
  // padding that is 17.44, below the 20 pt minimum, so the box is 20 wide; its height is 10 * 1.2
  // + 6 = 18.
  const double hi = 10 * (722 + 222) / 1000.0;  // "Hi" in Helvetica at 10 pt
  add({{"type", "text"}, {"at", {100, 100}}, {"text", "Hi"}});
  EXPECT_EQ(last_rect(1), (std::array<double, 4>{100, 100, std::max(20.0, hi + 8), 18}));
  add({{"type", "text"}, {"at", {100, 200}}, {"text", "Hi"}, {"border", 2}});
  // The border grows the box outwards by its width on each side: 2 pt moves the corner from 100,
  // 200 to 98, 198 and makes 20 by 18 into 24 by 22.
  EXPECT_EQ(last_rect(1), (std::array<double, 4>{98, 198, std::max(20.0, hi + 8) + 4, 22}));
  add({{"type", "text"}, {"at", {10, 300}}, {"text", std::string(70, 'W')}});  // 70 x 9.44 pt = 660.8 pt
  // The text is longer than the page is wide, so the box is held to 600; from x = 10 it ends at
  // 610, inside the 612 pt page.
  EXPECT_EQ(last_rect(1)[2], 600);
  // For a picture, `at` is the middle of the left edge, not the top left corner as for text. The
  // 100 by 20 image keeps its 5:1 shape as 150 by 30, so its top is 400 - 15 = 385.
  add({{"type", "signature"}, {"at", {100, 400}}, {"path", "wide.png"}});
  EXPECT_EQ(last_rect(1), (std::array<double, 4>{100, 385, 150, 30}));
  add({{"type", "initials"}, {"at", {100, 500}}, {"path", "square.png"}});
  EXPECT_EQ(last_rect(1), (std::array<double, 4>{100, 488, 24, 24}));
  // On the turned page the line still lies level as shown.
  add({{"page", 2}, {"type", "line"}, {"at", {200, 100}}});
  // A line is centred on `at`: 200 - 18 = 182 and 100 - 2 = 98. Had the page's turn been ignored,
  // width and height would come out swapped, 4 by 36.
  EXPECT_EQ(last_rect(2), (std::array<double, 4>{182, 98, 36, 4}));
}

// Letters outside Western European that the built-in face has are drawn in
// that face, so the box is measured in it: the whole text stands on one line
// of a one-line box, and nothing was turned into "?" to warn about.
TEST_F(FillSignTools, TextInTheBuiltInFaceFitsItsBoxOnOneLine) {
  struct Case {
    const char* text;
    double size;
    std::size_t letters;
  };
  // `letters` counts characters, the space included, not bytes: the first text is 21 bytes but 11
  // letters. The second mixes a Latin letter and the euro sign with a Cyrillic letter.
  const Case cases[] = {
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2", 20, 11},
      {"a\xE2\x82\xAC\xD0\x96", 10, 3},
  };
  double y = 100;
  for (const auto& c : cases) {
    const Json res = add({{"type", "text"}, {"at", {100, y}}, {"text", c.text}, {"font_size", c.size}});
    EXPECT_FALSE(res.contains("warnings")) << res.dump();
    // One line at 20 pt gives 20 * 1.2 + 6 = 30; a wrapped text would need a taller box.
    EXPECT_EQ(last_rect(1)[3], c.size * 1.2 + 6) << c.text;
    y += 100;
  }
  value("doc_save", {{"doc", 1}, {"path", "typed.pdf"}});
  const auto plain = uncompressed("typed.pdf");
  if (!plain) GTEST_SKIP() << "qpdf not installed";
  // Each box draws one line, holding every letter as a glyph of the face.
  std::vector<std::size_t> drawn;
  // Looks for text shown as a hex string, <...> Tj, and walks back from the closing bracket to the
  // opening one. Each glyph takes four hex digits, so 44 digits count as 11 letters.
  for (std::size_t at = plain->find("> Tj"); at != std::string::npos; at = plain->find("> Tj", at + 1)) {
    const std::size_t open = plain->rfind('<', at);
    ASSERT_NE(open, std::string::npos);
    const std::string glyphs = plain->substr(open + 1, at - open - 1);
    EXPECT_EQ(glyphs.find_first_not_of("0123456789ABCDEF"), std::string::npos) << glyphs;
    drawn.push_back(glyphs.size() / 4);
  }
  // Sorting removes any dependence on the order of the boxes in the file. A text split over two
  // lines would add an extra entry and fail the comparison.
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<std::size_t>{cases[1].letters, cases[0].letters}));
}

TEST_F(FillSignTools, DateFollowsTheSessionFormatOrItsOwn) {
  add({{"type", "date"}, {"at", {100, 100}}});
  EXPECT_EQ(listed(1).back()["contents"], "3/5/2024");
  value("fill_sign_date_format", {{"format", "dd.mm.yyyy"}});
  add({{"type", "date"}, {"at", {100, 150}}});
  EXPECT_EQ(listed(1).back()["contents"], "05.03.2024");
  // A format and language passed with the item override the session's for that item; the language
  // is matched without regard to case or surrounding spaces.
  add({{"type", "date"}, {"at", {100, 200}}, {"format", "d mmmm yyyy"}, {"language", " EN "}});
  EXPECT_EQ(listed(1).back()["contents"], "5 March 2024");
  EXPECT_EQ(
      refused("fill_sign_add",
              with_doc({{"type", "date"}, {"at", {1, 1}}, {"format", "mmmm"}, {"language", "ru"}})),
      "\"\xD0\xBC\xD0\xB0\xD1\x80\xD1\x82\" can't be written into the PDF yet: Fill & Sign text is Western "
      "European only (\xD0\xBC\xD0\xB0\xD1\x80\xD1\x82); pick a numeric format such as dd.mm.yyyy");
}

TEST_F(FillSignTools, DateFormatToolReadsAndSets) {
  auto fresh = value("fill_sign_date_format", Json::object());
  EXPECT_EQ(fresh["format"], "m/d/yyyy");
  EXPECT_EQ(fresh["language"], "auto");
  EXPECT_EQ(fresh["today"], "3/5/2024");
  EXPECT_EQ(fresh["unwritable"], "");
  EXPECT_EQ(fresh["presets"].size(), 14u);
  EXPECT_EQ(fresh["languages"][1],
            (Json{{"code", "ru"}, {"name", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"}}));

  // After C++ unescaping the format is mmmm \h\h, where a backslash makes the next letter literal,
  // so the date ends in " hh". The setting is accepted and its unwritable letters are reported,
  // whereas fill_sign_add refuses to place a Russian month name.
  auto ru = value("fill_sign_date_format", {{"format", "mmmm \\h\\h"}, {"language", " RU "}});
  EXPECT_EQ(ru["language"], "ru");
  EXPECT_EQ(ru["today"].get<std::string>().substr(ru["today"].get<std::string>().size() - 3), " hh");
  EXPECT_NE(ru["unwritable"], "");
  // Also puts the session back to its defaults, the state the refused calls below must leave in
  // place.
  EXPECT_EQ(value("fill_sign_date_format", {{"language", "Auto"}, {"format", "m/d/yyyy"}})["language"],
            "auto");

  struct Bad {
    Json args;
    const char* message;
  };
  // The last row pairs a valid format with an unknown language: the format must not be stored when
  // the language is refused.
  const std::vector<Bad> bad = {
      {{{"format", 5}}, "format must be a string"},
      {{{"language", 5}}, "language must be a string"},
      {{{"format", "   "}}, "the date format is empty"},
      {{{"format", "--"}}, "the date format shows no year (y), month (m) or day (d)"},
      {{{"format", "dd.mm.yyyy"}, {"language", "de"}}, "unknown date language \"de\" (use one of en, ru)"},
  };
  for (const auto& b : bad) EXPECT_EQ(refused("fill_sign_date_format", b.args), b.message) << b.args.dump();
  auto after = value("fill_sign_date_format", Json::object());
  EXPECT_EQ(after["format"], "m/d/yyyy");
  EXPECT_EQ(after["language"], "auto");
}

// The ink of a photographed signature becomes the placed picture's opacity:
// opaque along the whole stroke (300 pixels long, wandering over 12 rows of
// the photo), clear over the paper, as poppler reads the saved file.
TEST_F(FillSignTools, AScannedSignatureIsItsStrokesOpacity) {
  if (quarn_testkit::command_run("command -v pdfimages >/dev/null 2>&1").status != 0)
    GTEST_SKIP() << "pdfimages is missing";
  add({{"type", "signature"}, {"at", {100, 500}}, {"path", "signed.png"}, {"scan", true}});
  value("doc_save", {{"doc", 1}, {"path", "signed.pdf"}});
  const std::string file = (dir / "signed.pdf").string();
  // Skips the two heading lines of the listing and keeps the type column: one picture followed by
  // its soft mask.
  const std::string kinds = quarn_automation_test::run_command("pdfimages -list '" + file + "' | awk 'NR>2 {print $3}'");
  ASSERT_EQ(kinds, "image\nsmask\n");
  quarn_automation_test::run_command("pdfimages -png '" + file + "' '" + (dir / "x").string() + "'");
  // pdfimages numbers its output from 000, so 001 is the second entry, the mask.
  std::ifstream in(dir / "x-001.png", std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto mask = quarn_filters::codec::png::decode(png, 1u << 26);
  ASSERT_TRUE(mask);
  const auto& p = mask->pixels;
  ASSERT_EQ(p.channels, 1u);
  // The minima start at the far edge and the maxima at zero, so the first opaque pixel sets all
  // four. With none found the extents would be meaningless, hence the fatal check on the count
  // before they are used.
  std::size_t opaque = 0, x0 = p.width, x1 = 0, y0 = p.height, y1 = 0;
  std::vector<std::size_t> per_column(p.width);
  for (std::size_t y = 0; y < p.height; ++y)
    for (std::size_t x = 0; x < p.width; ++x) {
      if (p.data[y * p.width + x] < 128) continue;
      ++opaque, ++per_column[x];
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  ASSERT_GT(opaque, 0u);
  EXPECT_NEAR(static_cast<double>(x1 - x0 + 1), 300, 4);
  EXPECT_NEAR(static_cast<double>(y1 - y0 + 1), 12, 2);
  EXPECT_NEAR(static_cast<double>(opaque), 1500, 300);
  // The total alone could hide a gap made up for elsewhere, so each column must keep at least 3 of
  // its 5 ink pixels.
  for (std::size_t x = x0; x <= x1; ++x) EXPECT_GE(per_column[x], 3u) << "column " << x;
  // A margin of clear paper round the ink.
  EXPECT_GE(x0, 4u);
  EXPECT_GE(y0, 4u);
  // The +5 leaves at least four clear columns after the last ink column, matching the four
  // required before the first.
  EXPECT_LE(x1 + 5, p.width);
  EXPECT_LE(y1 + 5, p.height);
}

TEST_F(FillSignTools, RefusalsChangeNothing) {
  struct Bad {
    Json args;
    std::string message;
  };
  // Numbers sit just past their limits, such as 3.9 for a minimum of 4 and 101 for a maximum of
  // 100. A null `at` counts as missing, type names are case-sensitive, and "auto" is refused as an
  // item's language although fill_sign_date_format accepts it.
  const std::vector<Bad> bad = {
      {{{"type", "text"}, {"at", nullptr}, {"text", "x"}}, "Fill & Sign needs `at`"},
      {{{"type", "Text"}, {"at", {1, 1}}, {"text", "x"}}, "unknown type \"Text\""},
      {{{"type", "check"}, {"at", {1, 1}}, {"color", "red"}}, "color is only for type text or date"},
      {{{"type", "check"}, {"at", {1, 1}}, {"font_size", 12}}, "font_size is only for type text or date"},
      {{{"type", "dot"}, {"at", {1, 1}}, {"border", 1}}, "border is only for type text or date"},
      {{{"type", "text"}, {"at", {1, 1}}, {"text", "x"}, {"font_size", 3.9}}, "font_size must be 4–300 pt"},
      {{{"type", "text"}, {"at", {1, 1}}, {"text", "x"}, {"border", 12.5}}, "border must be 0–12 pt"},
      {{{"type", "text"}, {"at", {1, 1}}, {"text", "x"}, {"border_color", "red"}},
       "border_color needs a border"},
      {{{"type", "text"}, {"at", {1, 1}}, {"text", "x"}, {"border_shape", "oval"}},
       "border_shape needs a border"},
      {{{"type", "line"}, {"at", {1, 1}}, {"border_shape", "rectangle"}},
       "border_shape is only for type text or date"},
      {{{"type", "signature"}, {"at", {1, 1}}, {"sensitivity", 40}},
       "scan and sensitivity need path, a photo of a signature on paper"},
      {{{"type", "signature"}, {"at", {1, 1}}, {"path", "wide.png"}, {"sensitivity", 40}},
       "sensitivity is only for scan: true"},
      {{{"type", "signature"}, {"at", {1, 1}}, {"path", "wide.png"}, {"scan", true}, {"sensitivity", 101}},
       "sensitivity must be 0–100, got 101"},
      {{{"type", "signature"}, {"at", {1, 1}}, {"path", "paper.png"}, {"scan", true}},
       "No signature was found in the frame. Move the frame over the signature or raise the ink sensitivity."},
      {{{"type", "signature"}, {"at", {1, 1}}, {"path", "not.png"}, {"scan", true}}, "Choose a PNG or JPEG photo."},
      {{{"type", "text"}, {"at", {1, 1}}, {"path", "wide.png"}},
       "path is only for an image signature or initials; pass either path or text"},
      {{{"type", "signature"}, {"at", {1, 1}}, {"path", "wide.png"}, {"text", "x"}},
       "path is only for an image signature or initials; pass either path or text"},
      {{{"type", "signature"}, {"at", {1, 1}}, {"path", "not.png"}}, "Choose a PNG or JPEG image."},
      {{{"type", "date"}, {"at", {1, 1}}, {"language", "auto"}},
       "unknown date language \"auto\" (see fill_sign_date_format)"},
      {{{"type", "date"}, {"at", {1, 1}}, {"format", "yyy"}}, "`yyy` is not a date code; use yy or yyyy"},
      {{{"type", "signature"}, {"at", {1, 1}}, {"text", "Jo \xE2\x98\x83"}},
       "the signature script font can't draw \"\xE2\x98\x83\" (U+2603); type the signature in Latin, "
       "Cyrillic "
       "or Greek letters, or pass `path` to a PNG or JPEG image of it instead of `text`"},
  };
  for (const auto& b : bad) EXPECT_EQ(refused("fill_sign_add", with_doc(b.args)), b.message) << b.args.dump();
  EXPECT_TRUE(listed(1).empty());
  // Undo has to fail: a refused call may leave neither an annotation nor an empty step in the
  // history.
  EXPECT_FALSE(a.call("edit_undo", {{"doc", 1}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
