// Scanned-table export: the page helpers, the careful merge, and whole
// exports of generated ruled tables (vector text and a 300-dpi scan) read
// back with python3-openpyxl.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

#include "helpers.hpp"
#include "ocr/table_sheets.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/tables.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace quarn_engine::ocr::tables;
using engine_test::shared;
using quarn_ocr::PlacedWord;
using quarn_ocr::Word;

namespace {

namespace tables = quarn_testkit::tables;

quarn_testkit::Bytes vector_table(int pages = 1) { return tables::pages_of(tables::ruled(), pages); }

bool have_openpyxl() { return tables::have_python_module("openpyxl"); }

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Opened {
  session::Session s;
  doc_state::DocId id{};
};

std::unique_ptr<Opened> open(const quarn_testkit::Bytes& bytes) {
  auto o = std::make_unique<Opened>();
  auto id = o->s.open("t.pdf", std::nullopt, shared(bytes));
  EXPECT_TRUE(id.has_value());
  if (id) o->id = *id;
  return o;
}

PlacedWord placed(std::string text, double x, double y, double w, double h, std::optional<float> conf) {
  return PlacedWord{std::move(text), "lumo", conf, {x, y}, {w, 0}, {0, h}};
}

}  // namespace

TEST(TableRecords, FormatsAndCounts) {
  EXPECT_EQ(parse_table_format(" XLSX "), TableFormat::Xlsx);
  EXPECT_EQ(parse_table_format("\u3000xlsx\n"), TableFormat::Xlsx);
  EXPECT_EQ(parse_table_format("Both"), TableFormat::Both);
  EXPECT_EQ(parse_table_format("ods"), TableFormat::Ods);
  for (const char* bad : {"xls", "csv", "", "  "}) EXPECT_FALSE(parse_table_format(bad)) << bad;
  EXPECT_EQ(format_name(TableFormat::Both), "Both");
  TableExportReport report;
  EXPECT_EQ(report.tables(), 0u);
  for (std::size_t t : {2, 0, 1}) report.page_reports.push_back(TablePageReport{1, t});
  EXPECT_EQ(report.tables(), 3u);
}

TEST(TablePages, WordsZonesAndAlignedGrids) {
  quarn_render::text::PageText text;
  text.glyphs = {{"A", {0, 0, 5, 10}}, {"B", {5, 0, 10, 10}}, {"C", {20, 0, 25, 10}},
                 {"D", {0, 20, 5, 30}}, {" ", {6, 20, 8, 30}}};
  text.lines = {0, 0, 0, 1, 1};
  text.spaces = {false, false, true, false, true};
  const auto words = glyph_words(text);
  ASSERT_EQ(words.size(), 3u);  // AB, C, D; the lone space is no word
  EXPECT_EQ(words[0].text, "AB");
  EXPECT_EQ(words[0].box, (quarn_ocr::PixelBox{0, 0, 10, 10}));
  EXPECT_EQ(words[1].text, "C");
  EXPECT_EQ(words[2].text, "D");
  EXPECT_EQ(words[0].source, "text");
  // Glyphs past the end of the line numbers have no line: a numbered glyph
  // before them is on another line, and no two of them share a line either.
  text.glyphs.push_back({"E", {0, 40, 5, 50}});
  text.glyphs.push_back({"F", {5, 40, 10, 50}});
  const auto unnumbered = glyph_words(text);
  ASSERT_EQ(unnumbered.size(), 5u);
  EXPECT_EQ(unnumbered[3].text, "E");
  EXPECT_EQ(unnumbered[3].box, (quarn_ocr::PixelBox{0, 40, 5, 50}));
  EXPECT_EQ(unnumbered[4].text, "F");
  EXPECT_EQ(scale_words({Word{"x", {1, 2, 3, 4}}}, 2)[0].box, (quarn_ocr::PixelBox{2, 4, 6, 8}));
  EXPECT_EQ(zones_px(std::vector<FloatRect>{{-5, 2.7f, 1e12f, std::nanf("")}}),
            (std::vector<PixelRect>{{0, 2, 4294967295u, 0}}));

  TableExportSettings settings;
  EXPECT_TRUE(stamp_zones(settings, 1000, 1000, 2).empty());
  settings.ignore_stamp = true;
  settings.stamp_zones = {{10, 10, 20, 20}};
  const auto zones = stamp_zones(settings, 1000, 1000, 2);
  ASSERT_EQ(zones.size(), 7u);
  EXPECT_EQ(zones[0], (FloatRect{720, 750, 1000, 1000}));
  EXPECT_EQ(zones[6], (FloatRect{20, 20, 40, 40}));

  // Two rows of three words in clear columns.
  std::vector<Word> grid_words;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      grid_words.push_back(Word{"w", {100.0f + c * 200, 100.0f + r * 40, 160.0f + c * 200, 120.0f + r * 40}});
  const auto grid = aligned_grid(grid_words, 1000, 1000, std::nullopt, {});
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cols(), 3u);
  EXPECT_EQ(grid->rows(), 2u);
  EXPECT_TRUE(grid->spans.empty());
  EXPECT_EQ(grid->skew, 0.0f);
  grid_words.pop_back();  // five words: too few without a zone
  EXPECT_FALSE(aligned_grid(grid_words, 1000, 1000, std::nullopt, {}));
}

// A page is a scan when the images drawn on it cover at least half of it;
// images that overlap each count in full.
TEST(TablePages, ScanTestAddsUpTheImages) {
  struct Case {
    const char* content;
    bool scan;
  };
  const Case cases[] = {
      {"q 100 0 0 100 0 0 cm /Im Do Q", true},
      {"q 30 0 0 100 0 0 cm /Im Do Q q 30 0 0 100 50 0 cm /Im Do Q", true},
      {"q 30 0 0 100 0 0 cm /Im Do Q q 30 0 0 100 0 0 cm /Im Do Q", true},
      {"q 40 0 0 100 0 0 cm /Im Do Q", false},
      {"q 400 0 0 10 0 0 cm /Im Do Q", false},  // past the page it counts as the page at most
      {"", false},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    const auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8",
                                    std::string(1, '\x80'));
    b.add_resources_entry("/XObject << /Im " + std::to_string(image) + " 0 R >>");
    b.add_page(c.content, 100, 100);
    auto o = open(b.build());
    EXPECT_EQ(page_is_scan(*o->s.get(o->id), 0), c.scan) << c.content;
    EXPECT_FALSE(page_is_scan(*o->s.get(o->id), 1)) << "a page past the document is no scan";
  }
}

// A table zone outside the image does not count: the whole page is searched
// and no zone is returned; with two zones each gives its largest table.
TEST(TablePages, GridsPerPageAndPerZone) {
  const std::uint32_t w = 400, h = 400;
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x)
        for (int k = 0; k < 3; ++k) rgba[(std::size_t{y} * w + x) * 4 + k] = 0;
  };
  // Two ruled tables, 2 by 2 cells each: one at the top, one at the bottom
  // and a little to the right (a column's rule is its longest run alone).
  for (std::uint32_t top : {40u, 240u}) {
    const std::uint32_t left = top == 40 ? 20 : 40;
    for (std::uint32_t y : {top, top + 50, top + 100}) fill(left, y, left + 321, y + 2);
    for (std::uint32_t x : {left, left + 160, left + 320}) fill(x, top, x + 2, top + 101);
  }
  TableExportSettings settings;
  auto [all, zone] = detect_page_grids(rgba, settings, 1, w, h, false, {});
  EXPECT_EQ(all.size(), 2u);
  EXPECT_FALSE(zone);
  settings.table_zone = FloatRect{500, 500, 600, 600};
  std::tie(all, zone) = detect_page_grids(rgba, settings, 1, w, h, false, {});
  EXPECT_EQ(all.size(), 2u);
  EXPECT_FALSE(zone);
  settings.table_zone = FloatRect{10, 10, 195, 100};  // in points, at 2 pixels a point
  std::tie(all, zone) = detect_page_grids(rgba, settings, 2, w, h, false, {});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_LT(all[0].ys.back(), 200u);
  EXPECT_EQ(zone, (PixelRect{20, 20, 390, 200}));
  settings.table_zone.reset();
  settings.table_zones = {{0, 200, 400, 400}, {500, 0, 600, 100}, {0, 0, 400, 200}};
  std::tie(all, zone) = detect_page_grids(rgba, settings, 1, w, h, false, {});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_GT(all[0].ys.front(), 200u);  // in the order of the zones
  EXPECT_LT(all[1].ys.back(), 200u);
  EXPECT_FALSE(zone);
}

namespace {

using quarn_export::table::TableCell;
using quarn_export::table::TableSheet;

// A sheet from its rows of texts (an empty text leaves the cell out).
TableSheet sheet_of(std::string name, const std::vector<std::vector<std::string>>& rows) {
  TableSheet s;
  s.name = std::move(name);
  s.rows = static_cast<std::uint32_t>(rows.size());
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    s.columns = std::max(s.columns, static_cast<std::uint32_t>(rows[r].size()));
    for (std::uint32_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty()) s.cells.push_back(TableCell{rows[r][c], r, c});
  }
  s.column_widths.assign(s.columns, 10.0f);
  s.header_rows = 1;
  return s;
}

// Each row of a sheet as its texts by column.
std::vector<std::vector<std::string>> rows_of(const TableSheet& s) {
  std::vector<std::vector<std::string>> out(s.rows, std::vector<std::string>(s.columns));
  for (const auto& c : s.cells)
    if (c.row < s.rows && c.column < s.columns) out[c.row][c.column] = c.text;
  return out;
}

}  // namespace

TEST(TableSheets, HeaderRowsAndNumbers) {
  const std::string long60(60, 'x'), long61(61, 'x');
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> rows;
    std::size_t headers;
  };
  const Case cases[] = {
      {"a number ends the header", {{"№", "Name", "Amount"}, {"1", "Apples", "10"}}, 1},
      {"two rows of words", {{"Name", "Quantity"}, {"first", "last"}, {"1", "2"}}, 2},
      {"at most three", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}, 3},
      {"a title above the heads", {{"Title", ""}, {"Name", "Amount"}, {"x", "1"}}, 1},
      {"60 characters are allowed", {{long60, "b"}, {"c", "d"}, {"1", "2"}}, 2},
      {"61 characters are not", {{"a", "b"}, {long61, "d"}, {"1", "2"}}, 1},
      {"blank first row", {{"", " "}, {"Name", "Qty"}, {"more", "words"}, {"1", "2"}}, 2},
      {"no cells", {{"", ""}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_header_rows(sheet_of("s", c.rows)), c.headers) << c.what;

  for (const char* yes : {"1e3", "-2.5", ".5", "inf", "NaN", "+Infinity", " 7 ", "5."})
    EXPECT_TRUE(is_number(yes)) << yes;
  for (const char* no : {"1 000", "1,5", "12%", "", ".", "1e", "e3", "--1", "0x10"}) EXPECT_FALSE(is_number(no)) << no;

  const auto s = sheet_of("s", {{"  ITEM \u00a0 NAME ", "", "Ärger"}});
  EXPECT_EQ(normalized_row(s, 0), (std::vector<std::string>{"item name", "", "ärger"}));
  EXPECT_EQ(normalized_row(s, 5), (std::vector<std::string>{"", "", ""}));
}

TEST(TableSheets, SummaryOfSheetsSharingTheirHeaders) {
  const std::vector<TableSheet> sheets = {
      sheet_of("one", {{"Item name", "Qty"}, {"apples", "1"}}),
      sheet_of("two", {{"ITEM  NAME", "qty"}, {"pears", "2"}, {"item name", "qty"}, {"", ""}, {"plums", "3"}}),
      sheet_of("other", {{"Code", "Price", "Note", "Extra", "More", "Last"}, {"a", "1", "", "", "", ""}}),
      sheet_of("three", {{"", ""}, {"item name", "QTY"}, {"figs", "4"}}),
      sheet_of("four", {{"Code", "Price", "Note", "Extra", "More", "Last"}, {"b", "2", "", "", "", ""}}),
      sheet_of("wide", {{"Item name", "Qty", "Note"}, {"x", "1", "y"}}),
  };
  const auto summary = summary_sheet(sheets);
  ASSERT_TRUE(summary);
  const auto& [sheet, groups] = *summary;
  EXPECT_EQ(sheet.name, "Сводная");
  EXPECT_EQ(sheet.columns, 6u);
  EXPECT_EQ(sheet.column_widths, (std::vector<float>{10, 10, 0, 0, 0, 0}));
  using Row = std::vector<std::string>;
  const std::vector<Row> expected = {
      {"Item name", "Qty", "", "", "", ""}, {"apples", "1", "", "", "", ""}, {"pears", "2", "", "", "", ""},
      {"plums", "3", "", "", "", ""},       {"figs", "4", "", "", "", ""},   {"", "", "", "", "", ""},
      {"Code", "Price", "Note", "Extra", "More", "Last"}, {"a", "1", "", "", "", ""}, {"b", "2", "", "", "", ""},
  };
  EXPECT_EQ(rows_of(sheet), expected);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].sheets, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(groups[0].headers, (std::vector<Row>{{"item name", "qty"}}));
  EXPECT_EQ(groups[0].rows, 4u);
  EXPECT_EQ(groups[1].sheets, (std::vector<std::string>{"other", "four"}));
  EXPECT_EQ(groups[1].rows, 2u);

  // Nothing to combine: all different, or a single sheet.
  EXPECT_FALSE(summary_sheet(std::vector<TableSheet>{sheets[0], sheets[2], sheets[5]}));
  EXPECT_FALSE(summary_sheet(std::vector<TableSheet>{sheets[0]}));
}

TEST(TableSheets, TablesSideBySide) {
  const auto a = sheet_of("left", {{"a", "b", "c"}});
  auto b = sheet_of("right", {{"d", "e", "f", "g"}, {"h", "", "", ""}});
  b.header_rows = 2;
  const auto joined = join_side_by_side({{b, PixelRect{120, 10, 200, 60}}, {a, PixelRect{0, 0, 100, 50}}});
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->name, "left");
  EXPECT_EQ(joined->columns, 8u);
  EXPECT_EQ(joined->rows, 2u);
  EXPECT_EQ(joined->header_rows, 0u);
  EXPECT_EQ(joined->column_widths, (std::vector<float>{10, 10, 10, 2, 10, 10, 10, 10}));
  ASSERT_TRUE(joined->cell(0, 4));
  EXPECT_EQ(joined->cell(0, 4)->text, "d");
  EXPECT_EQ(joined->cell(1, 4)->text, "h");
  EXPECT_FALSE(join_side_by_side({{a, PixelRect{0, 0, 100, 50}}, {b, PixelRect{120, 40, 200, 90}}}));
  EXPECT_FALSE(join_side_by_side({}));
  const auto alone = join_side_by_side({{b, PixelRect{0, 0, 10, 10}}});
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->header_rows, 0u);
  EXPECT_EQ(alone->cells.size(), b.cells.size());

  auto marked = a;
  marked.cells[1].marked = true;
  EXPECT_EQ(count_uncertain_cells(std::vector<TableSheet>{marked, a, marked}), 2u);
}

TEST(TableCareful, ReadingsVoteWordByWord) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::optional<float>>> readings;  // one word a pass
    std::string text;
    float confidence;
  };
  const Case cases[] = {
      {"two passes agree on the better reading", {{"Tota1", 85}, {"Total", 92}, {"Total", 90}}, "Total", 92},
      {"the base form is kept when its key wins", {{"Total", 50}, {"TOTAL", 70}, {"Tota!", 40}}, "Total", 70},
      {"no agreement: capped at 30", {{"8O0", 80}, {"800", 75}, {"B00", 60}}, "8O0", 30},
      {"no agreement, a surer reading", {{"8O0", 80}, {"800", 90}, {"B00", 60}}, "800", 30},
      {"no confidence at all, confirmed", {{"word", std::nullopt}, {"word", std::nullopt}}, "word", 100},
      {"no confidence, unconfirmed", {{"word", std::nullopt}}, "word", 30},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<PlacedWord>> readings;
    for (const auto& [t, conf] : c.readings) readings.push_back({placed(t, 100, 100, 40, 12, conf)});
    const auto merged = merge_readings(readings);
    ASSERT_EQ(merged.size(), 1u) << c.what;
    EXPECT_EQ(merged[0].text, c.text) << c.what;
    EXPECT_EQ(merged[0].confidence, c.confidence) << c.what;
    EXPECT_EQ(merged[0].source, "careful");
  }
  // A base word of white space only gets no votes and keeps its text.
  {
    const std::vector<std::vector<PlacedWord>> blank = {{placed("  ", 100, 100, 40, 12, 20)},
                                                        {placed("  ", 100, 100, 40, 12, 90)}};
    const auto merged = merge_readings(blank);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].text, "  ");
    EXPECT_EQ(merged[0].confidence, std::optional(20.0f));
  }
  // Two base words with one box: every matching reading goes to the first.
  {
    const std::vector<std::vector<PlacedWord>> same = {
        {placed("x", 100, 100, 40, 12, 80), placed("y", 100, 100, 40, 12, 90)},
        {placed("x", 100, 100, 40, 12, 85)},
        {placed("y", 100, 100, 40, 12, 95)}};
    const auto merged = merge_readings(same);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].text, "y");
    EXPECT_EQ(merged[0].confidence, std::optional(95.0f));
    EXPECT_EQ(merged[1].text, "y");
    EXPECT_EQ(merged[1].confidence, std::optional(30.0f));
  }
  // A word only a later pass sees, away from every base word, is not added.
  const std::vector<std::vector<PlacedWord>> apart = {{placed("a", 0, 0, 10, 10, 90)},
                                                      {placed("b", 500, 500, 10, 10, 90)}};
  EXPECT_EQ(merge_readings(apart).size(), 1u);
  EXPECT_TRUE(merge_readings({}).empty());
}

// A recogniser that answers what it is told and counts how it was asked.
class CellReader final : public quarn_ocr::Recognizer {
 public:
  std::optional<std::pair<std::string, float>> region;
  quarn_ocr::PixelBox found{0, 0, 4, 4};  // the box of the word `recognize` finds, in crop pixels
  mutable std::atomic<int> regions = 0, recognitions = 0;

  std::string_view id() const override { return "cells"; }
  bool available() const override { return true; }
  std::vector<std::pair<std::string, std::string>> languages() const override { return {}; }
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage&, const quarn_ocr::RecognizeOptions&) const override {
    ++recognitions;
    return std::vector<quarn_ocr::Line>{{{Word{"full", found, 70.0f, "lumo"}}}};
  }
  std::optional<std::pair<std::string, float>> read_region(const quarn_ocr::OcrImage&, const quarn_ocr::PixelBox&,
                                                           const quarn_ocr::RecognizeOptions&) const override {
    ++regions;
    return region;
  }
};

// Each cell is cut out 2 pixels inside its lines and read on its own: one
// line of ink with the word reader, anything else with the full recogniser.
// Crops too small, too empty or crossed by a ruling line are not read, and
// a page none of whose cells gave a word keeps what it had.
// The dictionary step of recognised words: a corrected word is trusted
// whatever its reading, a doubtful one is capped at 30, a known one is left
// alone; readings are counted in lower case, long ones not at all.
TEST(TableDictionary, ConfidencesAndCounts) {
  const std::string long_word(50, 'q');
  std::vector<PlacedWord> words{placed("Colour", 0, 0, 1, 1, 12),  placed("Zorblax", 0, 0, 1, 1, 72),
                                placed("Zorblax", 0, 0, 1, 1, 12), placed("Zorblax", 0, 0, 1, 1, std::nullopt),
                                placed("Zorblax", 0, 0, 1, 1, 40), placed("ZORBLAX", 0, 0, 1, 1, 50),
                                placed("Apple", 0, 0, 1, 1, 55),   placed(long_word, 0, 0, 1, 1, 80)};
  WordCounts counts;
  correct_recognised(words, "en", nullptr, counts);
  EXPECT_EQ(words[0].text, "color");
  EXPECT_EQ(words[0].confidence, 90.0f);
  EXPECT_EQ(words[1].confidence, 30.0f);
  EXPECT_EQ(words[2].confidence, 12.0f);
  EXPECT_EQ(words[3].confidence, 30.0f);
  EXPECT_EQ(words[6].text, "Apple");
  EXPECT_EQ(words[6].confidence, 55.0f);
  EXPECT_EQ(counts.unknown, (std::map<std::string, std::size_t>{{"zorblax", 5}}));
  EXPECT_EQ(counts.fixed, (std::map<std::pair<std::string, std::string>, std::size_t>{{{"colour", "color"}, 1}}));
}

TEST(TableCells, EachCellIsReadOnItsOwn) {
  struct Ink {
    std::uint32_t x0, y0, x1, y1;
  };
  struct Case {
    const char* what;
    std::uint32_t right, bottom;  // the cell's far lines; its near ones are at 10
    std::vector<Ink> ink;
    std::optional<std::pair<std::string, float>> region;
    quarn_ocr::PixelBox found;
    int regions, recognitions;
    std::vector<std::string> words;  // text and source of what the page ends with
    std::string source;
  };
  const Case cases[] = {
      {"a crop 7 pixels high", 22, 21, {{15, 14, 17, 16}}, std::pair{std::string("x"), 90.0f}, {0, 0, 4, 4}, 0, 0,
       {"old text"}, "text"},
      {"an 8 x 8 crop of one line", 22, 22, {{15, 15, 17, 17}}, std::pair{std::string(" 12 "), 250.0f},
       {0, 0, 4, 4}, 1, 0, {"12 ppocr"}, "ocr-cells"},
      {"a dark row across 60 % of the crop", 60, 60, {{14, 30, 42, 31}}, std::pair{std::string("x"), 90.0f},
       {0, 0, 4, 4}, 0, 0, {"old text"}, "text"},
      {"bands one empty row apart are one line", 60, 60, {{20, 20, 30, 23}, {20, 24, 30, 27}},
       std::pair{std::string("one"), 80.0f}, {0, 0, 4, 4}, 1, 0, {"one ppocr"}, "ocr-cells"},
      {"bands two empty rows apart are two lines", 60, 60, {{20, 20, 30, 23}, {20, 25, 30, 28}},
       std::pair{std::string("one"), 80.0f}, {8, 8, 20, 16}, 0, 1, {"full lumo"}, "ocr-cells"},
      {"no word reader for the language", 60, 60, {{20, 20, 30, 23}}, std::nullopt, {8, 8, 20, 16}, 1, 1,
       {"full lumo"}, "ocr-cells"},
      {"a blank answer", 60, 60, {{20, 20, 30, 23}}, std::pair{std::string("  "), 80.0f}, {8, 8, 20, 16}, 1, 1,
       {"full lumo"}, "ocr-cells"},
      {"a found word centred outside the cell", 60, 60, {{20, 20, 30, 23}}, std::nullopt, {60, 60, 70, 70}, 1, 1,
       {"old text"}, "text"},
      // Its far lines past the 100 x 100 page by more than the 2 pixels the
      // crop keeps inside them: read up to the page's edge.
      {"a cell running past the page", 103, 103, {{20, 20, 40, 23}}, std::pair{std::string("edge"), 80.0f},
       {0, 0, 4, 4}, 1, 0, {"edge ppocr"}, "ocr-cells"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t W = 100, H = 100;
    std::vector<std::uint8_t> rgba(std::size_t{W} * H * 4, 255);
    for (const auto& ink : c.ink)
      for (std::uint32_t y = ink.y0; y < ink.y1; ++y)
        for (std::uint32_t x = ink.x0; x < ink.x1; ++x)
          for (int k = 0; k < 3; ++k) rgba[(std::size_t{y} * W + x) * 4 + k] = 0;
    const auto image = quarn_ocr::OcrImage::make(W, H, std::move(rgba)).value();
    quarn_ocr::tables::TableGrid grid;
    grid.xs = {10, c.right};
    grid.ys = {10, c.bottom};
    grid.spans = {quarn_ocr::tables::CellSpan{}};
    TableExportSettings settings;
    settings.ocr.ppocr_det = true;
    CellReader reader;
    reader.region = c.region;
    reader.found = c.found;
    std::vector<Word> words{Word{"old text", {0, 0, 5, 5}, std::nullopt, "text"}};
    std::string source = "text";
    apply_cell_reading(image, std::span(&grid, 1), settings, words, source, &reader);
    EXPECT_EQ(reader.regions, c.regions);
    EXPECT_EQ(reader.recognitions, c.recognitions);
    std::vector<std::string> got;
    for (const auto& w : words) got.push_back(w.source == "text" ? w.text : w.text + " " + w.source);
    EXPECT_EQ(got, c.words);
    EXPECT_EQ(source, c.source);
    if (c.words == std::vector<std::string>{"12 ppocr"}) {
      // The ink box, moved from the crop into the page image.
      EXPECT_EQ(words[0].box, (quarn_ocr::PixelBox{15, 15, 17, 17}));
      EXPECT_EQ(words[0].confidence, std::optional(100.0f));
    }
  }
}

TEST(TableExport, VectorTableCellsReadBackExactly) {
  if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  quarn_testkit::TempDir dir;
  auto o = open(vector_table(2));
  TableExportSettings settings;
  settings.format = TableFormat::Xlsx;
  settings.merge_similar = true;
  std::vector<std::tuple<std::string, std::size_t, std::size_t>> calls;
  auto report = export_tables_with_progress(o->s, o->id, {}, settings, dir / "out" / "t.old",
                                            [&](std::string_view l, std::size_t d, std::size_t n) {
                                              calls.emplace_back(std::string(l), d, n);
                                            });
  ASSERT_TRUE(report) << report.error();
  // Born-digital pages run no recognition: only text and tables progress.
  for (const auto& [label, d, n] : calls) EXPECT_TRUE(label == "text" || label == "tables") << label;
  ASSERT_EQ(report->files, (std::vector<std::filesystem::path>{dir / "out" / "t.xlsx"}));
  ASSERT_EQ(report->page_reports.size(), 2u);
  for (const auto& p : report->page_reports) {
    EXPECT_EQ(p.source, "text");
    EXPECT_FALSE(p.skipped);
    EXPECT_EQ(p.tables, 1u);
    EXPECT_EQ(p.rows, 5u);
    EXPECT_EQ(p.cols, 3u);
    EXPECT_EQ(p.words, 15u);
  }
  EXPECT_EQ(report->sheets, 3u);  // p1, p2 and the summary
  EXPECT_EQ(report->words, 30u);
  ASSERT_EQ(report->merged.size(), 1u);
  EXPECT_EQ(report->merged[0].sheets, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(report->merged[0].rows, 8u);
  EXPECT_EQ(report->merged[0].headers, (std::vector<std::vector<std::string>>{{"item", "colour", "count"}}));

  const auto book = tables::read_xlsx(report->files[0]);
  ASSERT_TRUE(book.is_object()) << "openpyxl could not read the workbook";
  for (const char* name : {"p1", "p2"}) {
    ASSERT_TRUE(book.contains(name)) << book.dump();
    const auto& rows = book[name];
    ASSERT_EQ(rows.size(), 5u) << name;
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(rows[r][k], tables::kCells[r][k]) << name << " " << r << "," << k;
  }
  const auto& summary = book["Сводная"];
  ASSERT_EQ(summary.size(), 9u);  // one header row and the data rows of both
  EXPECT_EQ(summary[0][0], "Item");
  EXPECT_EQ(summary[8][0], "Cherry");
}

TEST(TableExport, SideBySideTablesJoinAndUnruledColumnsAlign) {
  if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  quarn_testkit::TempDir dir;
  // Page 1: two 2 x 3 ruled tables side by side, the right one 10 points
  // lower (a row's rule is read as its longest run, so rules on the very
  // same rows would hide the second table). Page 2: words in columns
  // without any rule.
  std::string two = "0 0 0 rg\n";
  for (double left : {60.0, 330.0}) {
    const double top = left < 100 ? 700 : 690;
    for (int r = 0; r <= 3; ++r) two += fmt::format("{} {} 220 1.5 re f\n", left, top - r * 30);
    for (int k = 0; k <= 2; ++k) two += fmt::format("{} {} 1.5 91.5 re f\n", left + k * 110, top - 90);
  }
  const char* words[3][2] = {{"Key", "Value"}, {"Alpha", "One"}, {"Beta", "Two"}};
  for (double left : {60.0, 330.0})
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 2; ++k)
        two += fmt::format("BT /F1 14 Tf {} {} Td ({}) Tj ET\n", left + k * 110 + 8,
                           (left < 100 ? 700 : 690) - (r + 1) * 30 + 9, words[r][k]);
  std::string loose;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      loose += fmt::format("BT /F1 14 Tf {} {} Td (w{}{}) Tj ET\n", 72 + k * 160, 700 - r * 28, r, k);
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(two);
  b.add_page(loose);
  auto o = open(b.build());
  TableExportSettings settings;
  settings.format = TableFormat::Xlsx;
  settings.join_tables = true;
  auto report = export_tables(o->s, o->id, {0, 1}, settings, dir / "j");
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->page_reports.size(), 2u);
  EXPECT_EQ(report->page_reports[0].tables, 2u);
  EXPECT_EQ(report->page_reports[0].words, 12u);  // counted before the join
  EXPECT_EQ(report->page_reports[1].source, "aligned");
  EXPECT_EQ(report->page_reports[1].cols, 3u);
  EXPECT_EQ(report->page_reports[1].rows, 4u);
  EXPECT_EQ(report->sheets, 2u);
  const auto book = tables::read_xlsx(report->files.at(0));
  ASSERT_TRUE(book.is_object());
  // One sheet for page 1: the left table, a spacer column, the right one.
  EXPECT_EQ(book["p1"][0], (nlohmann::json{"Key", "Value", nullptr, "Key", "Value"}));
  EXPECT_EQ(book["p1"][2], (nlohmann::json{"Beta", "Two", nullptr, "Beta", "Two"}));
  EXPECT_EQ(book["p2"][3], (nlohmann::json{"w30", "w31", "w32"}));
}

// An export whose caller was told to stop writes no workbook: the caller
// has answered that it stopped, and nothing of the export may follow.
TEST(TableExport, AStoppedExportWritesNoWorkbook) {
  quarn_testkit::TempDir dir;
  std::string loose;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      loose += fmt::format("BT /F1 14 Tf {} {} Td (w{}{}) Tj ET\n", 72 + k * 160, 700 - r * 28, r, k);
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page(loose);
  auto o = open(b.build());
  TableExportSettings settings;
  settings.stop = std::make_shared<std::atomic<bool>>(true);
  auto report = export_tables(o->s, o->id, {0}, settings, dir / "t");
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), kExportStopped);
  EXPECT_FALSE(std::filesystem::exists(dir / "t.xlsx"));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.ods"));
  settings.stop->store(false);
  auto written = export_tables(o->s, o->id, {0}, settings, dir / "t");
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(std::filesystem::exists(dir / "t.xlsx"));
}

// A workbook that cannot be written names its path and the system's reason,
// as a folder that cannot be made does; the workbook written before stays.
TEST(TableExport, AFailedWriteNamesThePathAndTheSystemError) {
  quarn_testkit::TempDir dir;
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string loose;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k)
      loose += fmt::format("BT /F1 14 Tf {} {} Td (w{}{}) Tj ET\n", 72 + k * 160, 700 - r * 28, r, k);
  b.add_page(loose);
  auto o = open(b.build());
  TableExportSettings settings;
  {
    std::ofstream(dir / "afile") << "x";
    auto report = export_tables(o->s, o->id, {0}, settings, dir / "afile" / "sub" / "t");
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), (dir / "afile" / "sub").string() + ": Not a directory");
  }
  std::filesystem::create_directories(dir / "t.ods");
  auto report = export_tables(o->s, o->id, {0}, settings, dir / "t");
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), (dir / "t.ods").string() + ": Is a directory");
  EXPECT_TRUE(std::filesystem::exists(dir / "t.xlsx"));
}

TEST(TableExport, ScannedTableIsRecognisedIntoCells) {
  if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  if (!ocr::available()) {
    ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "no models";
  }
  quarn_testkit::TempDir dir;
  const auto scan = tables::scan_of(dir.path(), vector_table());
  ASSERT_TRUE(scan) << "pdftoppm could not render the table";
  auto o = open(*scan);
  EXPECT_TRUE(page_is_scan(*o->s.get(o->id), 0));
  TableExportSettings settings;
  settings.ocr.language = "en";
  settings.format = TableFormat::Both;
  std::vector<std::pair<std::size_t, std::size_t>> ocr_calls;
  auto report = export_tables_with_progress(o->s, o->id, {0}, settings, dir / "scan",
                                            [&](std::string_view l, std::size_t d, std::size_t n) {
                                              if (l == "ocr") ocr_calls.emplace_back(d, n);
                                            });
  // A page listed twice gets its words in its first entry only, read once
  // or in the careful passes; the repeat is empty.
  std::vector<std::pair<bool, std::expected<TableExportReport, std::string>>> twice;
  for (bool careful : {false, true}) {
    auto asked = settings;
    asked.careful_ocr = careful;
    asked.format = TableFormat::Xlsx;
    twice.emplace_back(careful, export_tables(o->s, o->id, {0, 0}, asked, dir / (careful ? "careful" : "twice")));
  }
  ::unsetenv("QUARN_MODELS");
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->page_reports.size(), 1u);
  ASSERT_GT(report->page_reports[0].words, 0u);
  for (const auto& [careful, t] : twice) {
    ASSERT_TRUE(t) << t.error();
    ASSERT_EQ(t->page_reports.size(), 2u) << careful;
    EXPECT_EQ(t->page_reports[0].page, 1u);
    EXPECT_EQ(t->page_reports[1].page, 1u);
    EXPECT_EQ(t->page_reports[0].words, report->page_reports[0].words) << careful;
    EXPECT_EQ(t->page_reports[1].words, 0u) << careful;
  }
  // One recognition run over the pages: its hook before the page and at the end.
  EXPECT_EQ(ocr_calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 1}}));
  ASSERT_EQ(report->page_reports.size(), 1u);
  EXPECT_EQ(report->page_reports[0].source, "ocr");
  EXPECT_EQ(report->page_reports[0].rows, 5u);
  EXPECT_EQ(report->page_reports[0].cols, 3u);
  ASSERT_EQ(report->files, (std::vector<std::filesystem::path>{dir / "scan.xlsx", dir / "scan.ods"}));
  const auto book = tables::read_xlsx(report->files[0]);
  ASSERT_TRUE(book.is_object());
  const auto& rows = book["p1"];
  ASSERT_EQ(rows.size(), 5u);
  // The line engine sometimes splits a short word at a wide letter gap
  // ("Plu m"); the cell still holds the word, so spaces are not compared.
  auto squeeze = [](std::string t) {
    std::erase(t, ' ');
    return t;
  };
  int exact = 0;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      exact += rows[r].size() > std::size_t(k) && rows[r][k].is_string() &&
               squeeze(rows[r][k].get<std::string>()) == tables::kCells[r][k];
  EXPECT_GE(exact, 14) << book.dump();  // at least 90% of the 15 cells
}

// "Colour" is not in the American list, whose only word one edit away is
// "color"; "Zorblax" is near no word; the user's fix turns "Pear" into
// "peach". With the dictionary off the cells keep what was read.
TEST(TableExport, DictionaryRepairsScannedWordsAndReportsThem) {
  if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  if (!ocr::available()) {
    ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "no models";
  }
  static const char* const cells[5][3] = {
      {"Item", "Colour", "Count"}, {"Apple", "Green", "12"}, {"Pear", "Yellow", "7"},
      {"Plum", "Purple", "31"},    {"Cherry", "Zorblax", "250"},
  };
  quarn_testkit::TempDir dir;
  const auto scan = tables::scan_of(dir.path(), tables::pages_of(tables::ruled(700, cells)));
  ASSERT_TRUE(scan) << "pdftoppm could not render the table";
  std::filesystem::create_directory(dir / "words");
  std::ofstream(dir / "words" / "ocr-fixes-en.txt") << "pear -> peach\n";
  auto o = open(*scan);
  TableExportSettings settings;
  settings.ocr.language = "en";
  settings.format = TableFormat::Xlsx;
  settings.user_dictionary_dir = dir / "words";
  auto on = export_tables(o->s, o->id, {0}, settings, dir / "on");
  settings.use_dictionary = false;
  auto off = export_tables(o->s, o->id, {0}, settings, dir / "off");
  ::unsetenv("QUARN_MODELS");
  ASSERT_TRUE(on) << on.error();
  ASSERT_TRUE(off) << off.error();
  ASSERT_EQ(on->files.size(), 1u);
  ASSERT_EQ(off->files.size(), 1u);
  const auto with = tables::read_xlsx(on->files[0])["p1"];
  const auto without = tables::read_xlsx(off->files[0])["p1"];
  ASSERT_EQ(with.size(), 5u) << with.dump();
  ASSERT_EQ(without.size(), 5u) << without.dump();
  EXPECT_EQ(with[0][1], "color");
  EXPECT_EQ(with[2][0], "peach");
  EXPECT_EQ(with[0][0], "Item");  // known words keep their capitals
  EXPECT_EQ(without[0][1], "Colour");
  EXPECT_EQ(without[2][0], "Pear");
  auto fixed = [](const TableExportReport& r, std::string_view from, std::string_view to) {
    return std::any_of(r.fixed_words.begin(), r.fixed_words.end(),
                       [&](const auto& f) { return f.from == from && f.to == to && f.times == 1; });
  };
  EXPECT_TRUE(fixed(*on, "colour", "color"));
  EXPECT_TRUE(fixed(*on, "pear", "peach"));
  EXPECT_TRUE(std::any_of(on->unknown_words.begin(), on->unknown_words.end(),
                          [](const auto& w) { return w.word == "zorblax" && w.times == 1; }));
  EXPECT_TRUE(off->unknown_words.empty());
  EXPECT_TRUE(off->fixed_words.empty());
}

TEST(TableExport, BadInputGetsClearAnswers) {
  quarn_testkit::TempDir dir;
  TableExportSettings settings;
  settings.format = TableFormat::Xlsx;
  {
    // A page without any table: a page entry that says so, and no file.
    auto o = open(engine_test::simple_pdf()->copy());
    auto report = export_tables(o->s, o->id, {0}, settings, dir / "none");
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->page_reports.size(), 1u);
    EXPECT_EQ(report->page_reports[0].skipped, "no ruled table found");
    EXPECT_TRUE(report->files.empty());
    EXPECT_EQ(report->sheets, 0u);
    // Only pages beyond the document: nothing selected.
    report = export_tables(o->s, o->id, {7, 9}, settings, dir / "none");
    ASSERT_TRUE(report);
    ASSERT_EQ(report->page_reports.size(), 1u);
    EXPECT_EQ(report->page_reports[0].page, 0u);
    EXPECT_EQ(report->page_reports[0].skipped, "no pages selected");
    // A range from past the last page selects nothing either.
    auto from = settings;
    from.open_from = 5;
    report = export_tables(o->s, o->id, {}, from, dir / "none");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->page_reports[0].skipped, "no pages selected");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.xlsx"));
    EXPECT_EQ(export_tables(o->s, doc_state::DocId{999}, {0}, settings, dir / "x").error(), "no such document");
  }
  {
    // A workbook already there is replaced, so an export run again into the
    // same folder writes its files afresh.
    auto o = open(vector_table());
    write(dir / "taken.xlsx", {'o', 'l', 'd'});
    auto both = settings;
    both.format = TableFormat::Both;
    auto report = export_tables(o->s, o->id, {0}, both, dir / "taken");
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->files, (std::vector<std::filesystem::path>{dir / "taken.xlsx", dir / "taken.ods"}));
    EXPECT_NE(engine_test::shell_output("cat '" + (dir / "taken.xlsx").string() + "'"), "old");
    EXPECT_TRUE(std::filesystem::exists(dir / "taken.ods"));
  }
  if (const std::filesystem::path models = quarn_testkit::paths::models_dir();
      std::filesystem::exists(models / "text-recognition.onnx") &&
      !std::filesystem::exists(models / "text-recognition-cyrillic")) {
    // The recognition models without the word reader of the language asked
    // for (Russian, the default): the page that needed recognition says why it
    // gave no table, with rules found or not; the page with a text layer still
    // exports its words.
    std::filesystem::create_directory(dir / "models");
    for (const char* name : {"text-detection.onnx", "text-recognition.onnx"})
      std::filesystem::create_symlink(models / name, dir / "models" / name);
    ::setenv("QUARN_MODELS", (dir / "models").c_str(), 1);
    const std::string rules = tables::ruled().substr(0, tables::ruled().find("BT"));
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page(rules);
    b.add_page(tables::ruled());
    auto o = open(b.build());
    for (bool careful : {false, true}) {
      auto asked = settings;
      asked.careful_ocr = careful;
      auto report = export_tables(o->s, o->id, {0, 1}, asked, dir / "unread");
      ASSERT_TRUE(report) << report.error();
      ASSERT_EQ(report->page_reports.size(), 2u) << careful;
      EXPECT_EQ(report->page_reports[0].skipped,
                "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder "
                "that holds them)")
          << careful;
      EXPECT_EQ(report->page_reports[0].tables, 0u);
      EXPECT_EQ(report->page_reports[1].source, "text");
      EXPECT_FALSE(report->page_reports[1].skipped);
      EXPECT_EQ(report->page_reports[1].words, 15u);
      EXPECT_EQ(report->words, 15u);
      EXPECT_EQ(report->sheets, 1u);
    }
    ::unsetenv("QUARN_MODELS");
  }
  EXPECT_EQ(export_tables_bytes("x.pdf", shared({'n', 'o', 'p', 'e'}), {0}, settings, dir / "x").error().rfind(
                "the file is not a readable PDF", 0),
            0u);
}

TEST(TableExport, FindsTablePagesInBytes) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 720 Td (No table here) Tj ET");
  b.add_page(tables::ruled());
  auto hits = find_table_pages_bytes("t.pdf", shared(b.build()), 120);
  ASSERT_TRUE(hits) << hits.error();
  EXPECT_EQ(*hits, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 1}}));
  EXPECT_TRUE(find_table_pages_bytes("t.pdf", engine_test::simple_pdf(), 120)->empty());
  std::vector<std::pair<std::size_t, std::string>> unreadable;
  EXPECT_TRUE(find_table_pages_bytes("t.pdf", engine_test::simple_pdf(), 120, &unreadable)->empty());
  EXPECT_TRUE(unreadable.empty());
}

}  // namespace QUARN_TEST_FILE
