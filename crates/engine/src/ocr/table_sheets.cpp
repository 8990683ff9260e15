// Header rows, joined tables and the summary sheet of a table export.
#include "table_sheets.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_engine::ocr::tables {

namespace {

// Works on table sheets whose cells are already filled: tells header rows from data rows, stacks
// sheets with equal headers into one summary sheet and sets neighbouring tables side by side. The
// text helpers rest on one splitter at Unicode white space, from which trimming, word counts and
// row normalization are built. Header detection starts at the first filled row. The summary turns
// those header rows into normalized keys, which first group the sheets and then drop repeated
// headers from the data. Nothing is kept between calls.
bool white(char32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)); }

// The pieces of `text` between runs of white space.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    // `at` holds the offset before the decoder moves `pos` on, so a piece ends just before the
    // white space character however many bytes that character takes.
    const std::size_t at = pos;
    const char32_t cp = quarn_platform::utf8::next_lossy(text, pos);
    if (white(cp)) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

bool blank(const TableSheet& sheet, std::uint32_t row, std::uint32_t col) {
  const auto* c = sheet.cell(row, col);
  return !c || trim_text(c->text).empty();
}

bool row_filled(const TableSheet& sheet, std::uint32_t row) {
  for (std::uint32_t c = 0; c < sheet.columns; ++c)
    if (!blank(sheet, row, c)) return true;
  return false;
}

std::uint32_t first_filled_row(const TableSheet& sheet) {
  // Looks at the first four rows only. When these are blank, or the sheet has no rows, the answer
  // is row 0, so a caller can't tell that case from a filled row 0.
  for (std::uint32_t r = 0; r < std::min(sheet.rows, 4u); ++r)
    if (row_filled(sheet, r)) return r;
  return 0;
}

bool header_row(const TableSheet& sheet, std::uint32_t row) {
  std::size_t filled = 0;
  for (std::uint32_t c = 0; c < sheet.columns; ++c) {
    const auto* cell = sheet.cell(row, c);
    if (!cell) continue;
    const auto t = trim_text(cell->text);
    if (t.empty()) continue;
    ++filled;
    // Length is counted in code points, so text with several bytes per letter is not cut short.
    // One number or one long text rules out the whole row, whatever its other cells hold.
    if (quarn_platform::utf8::decode_lossy(t).size() > 60 || is_number(t)) return false;
  }
  // A row with a single text, such as a title above the table, is no header.
  return filled >= 2;
}

// Where a sheet's header lies and what it says. `key` holds one normalized row for each of `rows`,
// and the data begins at `start + rows`.
struct HeaderBlock {
  std::uint32_t start = 0;
  std::size_t rows = 1;
  std::vector<std::vector<std::string>> key;
};

HeaderBlock header_block(const TableSheet& sheet) {
  HeaderBlock h;
  h.start = first_filled_row(sheet);
  h.rows = detect_header_rows(sheet);
  for (std::size_t r = 0; r < h.rows; ++r) h.key.push_back(normalized_row(sheet, h.start + static_cast<std::uint32_t>(r)));
  return h;
}

}  // namespace

std::string_view trim_text(std::string_view text) {
  const auto p = pieces(text);
  if (p.empty()) return {};
  // Spans from the first byte of the first piece to the last byte of the last, so inner white
  // space stays as it was. The view points into the caller's text and must not outlive it.
  return std::string_view(p.front().data(), static_cast<std::size_t>(p.back().data() + p.back().size() - p.front().data()));
}

std::string key_of(std::string_view text) { return lower(trim_text(text)); }

std::size_t count_words(std::string_view text) { return pieces(text).size(); }

bool is_number(std::string_view text) {
  std::string t(trim_text(text));
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::string rest = quarn_platform::ascii::lower(std::string_view(t).substr(i));
  if (rest == "inf" || rest == "infinity" || rest == "nan") return true;
  std::size_t digits = 0;
  bool point = false;
  // Digits may stand on either side of one point: "5." and ".5" pass, "." has no digit and fails.
  // A comma, an inner space or a second point stops the loop, and the last check then rejects
  // "1,5" and "1 234".
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
    // An exponent needs digits of its own: "2e-3" is a number, "2e" is not.
    if (exp == 0) return false;
  }
  return i == t.size();
}

std::size_t detect_header_rows(const TableSheet& sheet) {
  if (sheet.rows == 0 || sheet.columns == 0 || sheet.cells.empty()) return 1;
  const std::uint32_t s = first_filled_row(sheet);
  std::size_t found = 0;
  // The first row that fails ends the header. With row 1 the first filled one, texts in rows 1 and
  // 2 and a number in row 3, the result is 2.
  for (std::uint32_t r = s; r < std::min(sheet.rows, s + 3); ++r) {
    if (!header_row(sheet, r)) break;
    ++found;
  }
  return found == 0 ? 1 : found;
}

std::vector<std::string> normalized_row(const TableSheet& sheet, std::uint32_t row) {
  // A column without a cell keeps an empty string, so two rows can be compared column by column.
  std::vector<std::string> out(sheet.columns);
  for (std::uint32_t c = 0; c < sheet.columns; ++c) {
    const auto* cell = sheet.cell(row, c);
    if (!cell) continue;
    std::string joined;
    for (const auto p : pieces(cell->text)) {
      if (!joined.empty()) joined += ' ';
      joined += p;
    }
    out[c] = lower(joined);
  }
  return out;
}

std::optional<std::pair<TableSheet, std::vector<TableMergeGroup>>> summary_sheet(std::span<const TableSheet> sheets) {
  struct Group {
    std::vector<std::vector<std::string>> key;
    std::uint32_t cols = 0;
    std::vector<std::size_t> members;
  };
  std::vector<HeaderBlock> blocks;
  std::vector<Group> groups;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    blocks.push_back(header_block(sheets[i]));
    // Sheets fall together only when all header rows and the column count are equal.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.key == blocks.back().key && g.cols == sheets[i].columns;
    });
    if (it == groups.end()) it = groups.insert(groups.end(), Group{blocks.back().key, sheets[i].columns, {}});
    it->members.push_back(i);
  }
  // Blocks stay indexed by sheet, so dropping groups here does not disturb the lookups below.
  std::erase_if(groups, [](const Group& g) { return g.members.size() < 2; });
  if (groups.empty()) return std::nullopt;

  const TableSheet& first_leader = sheets[groups.front().members.front()];
  TableSheet out;
  out.name = "Сводная";
  // The width covers all given sheets, also those that ended up in no group.
  for (const auto& s : sheets) out.columns = std::max(out.columns, s.columns);
  out.column_widths = first_leader.column_widths;
  if (out.column_widths.size() < out.columns) out.column_widths.resize(out.columns, 0.0f);
  out.header_rows = first_leader.header_rows;

  std::vector<TableMergeGroup> reports;
  std::uint32_t R = 0;
  // Copies the cells with text from one source row to row `target` and tells whether there were
  // any. The row span is cut to 1, because the rows below may be dropped or moved and a longer
  // span would then cover foreign cells.
  auto copy_row = [&](const TableSheet& sheet, std::uint32_t row, std::uint32_t target) {
    bool any = false;
    for (const auto& c : sheet.cells) {
      if (c.row != row || trim_text(c.text).empty()) continue;
      auto copy = c;
      copy.row = target;
      copy.row_span = 1;
      out.cells.push_back(std::move(copy));
      any = true;
    }
    return any;
  };
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Leaves one empty row between groups.
    if (g > 0) ++R;
    const auto& group = groups[g];
    const std::size_t leader = group.members.front();
    const auto& lb = blocks[leader];
    for (std::size_t r = 0; r < lb.rows; ++r)
      copy_row(sheets[leader], lb.start + static_cast<std::uint32_t>(r), R + static_cast<std::uint32_t>(r));
    R += static_cast<std::uint32_t>(lb.rows);
    TableMergeGroup report;
    report.headers = group.key;
    for (std::size_t m : group.members) {
      report.sheets.push_back(sheets[m].name);
      const auto& b = blocks[m];
      for (std::uint32_t r = b.start + static_cast<std::uint32_t>(b.rows); r < sheets[m].rows; ++r) {
        const auto norm = normalized_row(sheets[m], r);
        // Each data row is compared with every header row of the group, so a header repeated in
        // the middle of a table is dropped too.
        if (std::find(group.key.begin(), group.key.end(), norm) != group.key.end()) continue;
        // The target row moves on only after a copy, so blank source rows leave no gap. One header
        // row and sheets with 3 and 2 filled data rows give 6 rows, 5 of them in the report.
        if (copy_row(sheets[m], r, R)) {
          ++R;
          ++report.rows;
        }
      }
    }
    reports.push_back(std::move(report));
  }
  out.rows = R;
  return std::pair{std::move(out), std::move(reports)};
}

std::optional<TableSheet> join_side_by_side(std::vector<BoxedSheet> tables) {
  if (tables.empty()) return std::nullopt;
  std::stable_sort(tables.begin(), tables.end(),
                   [](const BoxedSheet& a, const BoxedSheet& b) { return a.second[0] < b.second[0]; });
  for (std::size_t i = 0; i + 1 < tables.size(); ++i) {
    const auto& a = tables[i].second;
    const auto& b = tables[i + 1].second;
    // Signed 64-bit values keep the difference of boxes that do not meet from wrapping. Heights
    // 100 to 300 and 250 to 450 overlap by 50, less than half of 200, so the tables are not
    // joined.
    const std::int64_t overlap =
        std::max<std::int64_t>(0, std::int64_t{std::min(a[3], b[3])} - std::int64_t{std::max(a[1], b[1])});
    std::int64_t m = std::min<std::int64_t>(std::int64_t{a[3]} - a[1], std::int64_t{b[3]} - b[1]);
    if (m == 0) m = 1;
    if (2 * overlap < m) return std::nullopt;
  }
  TableSheet out;
  out.name = tables.front().first.name;
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& sheet = tables[i].first;
    if (i > 0) {
      out.column_widths.push_back(2.0f);
      // The spacer takes a column number of its own: after a table of 3 columns the next one
      // starts at column 4, and with 2 columns of its own the joined sheet has 6.
      ++offset;
    }
    for (auto c : sheet.cells) {
      c.column += offset;
      out.cells.push_back(std::move(c));
    }
    out.column_widths.insert(out.column_widths.end(), sheet.column_widths.begin(), sheet.column_widths.end());
    offset += sheet.columns;
    out.rows = std::max(out.rows, sheet.rows);
  }
  out.columns = offset;
  out.header_rows = 0;
  return out;
}

std::size_t count_uncertain_cells(std::span<const TableSheet> sheets) {
  std::size_t n = 0;
  for (const auto& s : sheets)
    for (const auto& c : s.cells)
      if (c.marked) ++n;
  return n;
}

}  // namespace quarn_engine::ocr::tables
