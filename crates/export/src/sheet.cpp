// The spreadsheet writers.
#include "quarn_export/sheet.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <set>

#include "quarn_export/text.hpp"
#include "quarn_export/zip.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xml/escape.hpp"

namespace quarn_export::table {

// Finds the cell that starts at this position, by a linear search where the first match wins. A
// position that is merely covered by a span gives null, and ods() depends on that distinction. The
// pointer goes into cells and lasts as long as that vector is left unchanged.
const TableCell* TableSheet::cell(std::uint32_t row, std::uint32_t column) const {
  for (const auto& c : cells)
    if (c.row == row && c.column == column) return &c;
  return nullptr;
}

}  // namespace quarn_export::table

namespace quarn_export::sheet {

namespace {

using table::TableCell;
using table::TableSheet;

// The longest sheet name Excel accepts. Lengths here are counted in code points.
constexpr std::size_t kMaxName = 31;

// Names are handled as code points, so that shortening one cannot cut a multi-byte character in
// half.
std::u32string chars_of(std::string_view s) {
  return quarn_platform::utf8::decode_lossy(s);
}

// Key for comparing names without regard to case, folding one code point at a time: "Table" and
// "TABLE" both give "table". It is used for lookup, while the name that is written keeps its own
// case.
std::string folded(const std::u32string& s) {
  std::string out;
  for (char32_t c : s)
    quarn_platform::utf8::append(
        out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
  return out;
}

// The sanitised names, made unique without regard to case: a repeat gets
// " (2)", " (3)" ... with its name shortened to keep within 31 characters.
std::vector<std::string> unique_names(std::span<const TableSheet> sheets) {
  std::vector<std::string> out;
  std::set<std::string> used;
  for (const auto& s : sheets) {
    const std::u32string base = chars_of(sheet_name(s.name));
    std::u32string name = base;
    // Tries numbers until the name is free, which also handles names that already carry a suffix:
    // "A", "A", "A (2)" become "A", "A (2)", "A (2) (2)".
    for (std::size_t k = 2; used.contains(folded(name)); ++k) {
      const std::u32string suffix = chars_of(fmt::format(" ({})", k));
      // Cuts from base and not from the previous attempt, so suffixes do not pile up. For a base
      // of 31 characters " (2)" leaves 27 of them, and " (10)" leaves 26.
      name = base.substr(0, kMaxName > suffix.size() ? kMaxName - suffix.size() : 0) + suffix;
    }
    used.insert(folded(name));
    out.push_back(quarn_platform::utf8::encode(name));
  }
  return out;
}

// The source as an XML comment may hold it: no "--", no "-" at the end.
std::string comment(std::string_view source) {
  std::string out;
  // Escapes first, then puts a space between neighbouring hyphens: "a--b" becomes "a- -b" and
  // "a---b" becomes "a- - -b". The test looks at the output, so it also sees hyphens already
  // handled.
  for (char c : esc(source)) {
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  if (!out.empty() && out.back() == '-') out += ' ';
  return fmt::format("<!-- {} -->", out);
}

// Column number, counted from 1, to letters: 1 is A, 26 is Z, 27 is AA. There is no digit for
// zero, so 1 is taken off before each division. For 28, d is 27, which gives B and leaves 1, which
// gives A, so "AB". Zero gives an empty string.
std::string column_letters(std::uint64_t n) {
  std::string out;
  while (n >= 1) {
    const std::uint64_t d = n - 1;
    out.insert(out.begin(), static_cast<char>('A' + d % 26));
    n = d / 26;
  }
  return out;
}

// Cell reference from row and column counted from 0: (0, 0) is A1 and (4, 27) is AB5. The 64-bit
// parameters leave room for adding 1 to the largest 32-bit index.
std::string ref(std::uint64_t row, std::uint64_t column) {
  return fmt::format("{}{}", column_letters(column + 1), row + 1);
}

// Escapes line by line and puts the line breaks back afterwards, so they reach the cell as they
// are and do not pass through esc().
std::string escaped_lines(std::string_view text) {
  std::string out;
  const auto pieces = lines(text);
  for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? "\n" : "") + esc(pieces[i]);
  return out;
}

// A number when the trimmed text reads as one (a comma as the decimal
// point), for XLSX's typed cells.
std::optional<double> number_of(std::string_view text) {
  const std::string_view t = text::trim(text);
  // Blank text and text over 24 bytes stay text.
  if (t.empty() || t.size() > 24) return std::nullopt;
  std::string s(t);
  // The comma is read as a decimal point and not as a thousands separator: "1,5" is 1.5 and
  // "1,234" is 1.234.
  std::replace(s.begin(), s.end(), ',', '.');
  const auto v = quarn_platform::numbers::parse_double(s, quarn_platform::numbers::Plus::Allowed);
  // Infinity and NaN stay text, since a numeric cell cannot hold them.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Index into the cellXfs list that xlsx() writes: 0 plain, 1 bold for header rows, 2 filled for
// marked cells. The two must be changed together. Marked is tested first, so a marked header cell
// gets the fill and not the bold type.
int style_of(const TableCell& c, const TableSheet& s) {
  return c.marked ? 2 : c.row < s.header_rows ? 1 : 0;
}

constexpr std::string_view kXlsxDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kOdsDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The XML of one sheet. The schema prescribes the order of the parts: dimension, views, format,
// columns, data, merged ranges. A sheet of 3 rows and 4 columns has the dimension A1:D3; the max
// with 1 keeps an empty sheet from wrapping below zero and gives A1:A1.
std::string worksheet(const TableSheet& s) {
  std::string out =
      fmt::format("{}<worksheet xmlns=\"{}\"><dimension ref=\"A1:{}\"/>", kXlsxDecl, kMain,
                  ref(std::max<std::uint32_t>(s.rows, 1) - 1, std::max<std::uint32_t>(s.columns, 1) - 1));
  // Freezes the header rows. With 2 of them the scrolling part starts at A3.
  if (s.header_rows > 0)
    out += fmt::format(
        "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"{0}\" topLeftCell=\"A{1}\" "
        "activePane=\"bottomLeft\" "
        "state=\"frozen\"/></sheetView></sheetViews>",
        s.header_rows, s.header_rows + 1);
  out += "<sheetFormatPr defaultRowHeight=\"15\"/>";
  // There may be fewer widths than columns or more; the smaller count keeps the index in range and
  // writes nothing for columns outside the sheet. An empty cols element is not allowed, hence the
  // test.
  const std::size_t widths = std::min<std::size_t>(s.columns, s.column_widths.size());
  if (widths > 0) {
    out += "<cols>";
    for (std::size_t j = 1; j <= widths; ++j)
      out += fmt::format("<col min=\"{0}\" max=\"{0}\" width=\"{1:.2f}\" customWidth=\"1\"/>", j,
                         std::clamp(static_cast<double>(s.column_widths[j - 1]) / 5.25, 4.0, 60.0));
    out += "</cols>";
  }
  out += "<sheetData>";
  for (std::uint32_t r = 0; r < s.rows; ++r) {
    out += fmt::format("<row r=\"{}\">", r + 1);
    // Goes through all cells for each row, so cells may be stored in any row order. Within a row
    // they come out as stored, and the format expects them by ascending column. A cell at or
    // beyond s.rows is not written.
    for (const auto& c : s.cells) {
      if (c.row != r) continue;
      const auto number = number_of(c.text);
      // A number is written as a typed value without its surrounding spaces. Other text goes
      // inline, so the package needs no shared strings part, and xml:space keeps spaces at its
      // ends.
      if (number)
        out += fmt::format("<c r=\"{}\" s=\"{}\"><v>{}</v></c>", ref(c.row, c.column), style_of(c, s),
                           quarn_platform::numbers::format_plain(*number));
      else
        out +=
            fmt::format("<c r=\"{}\" s=\"{}\" t=\"inlineStr\"><is><t xml:space=\"preserve\">{}</t></is></c>",
                        ref(c.row, c.column), style_of(c, s), escaped_lines(c.text));
    }
    out += "</row>";
  }
  out += "</sheetData>";
  // Collected apart from the data, because the element needs its count up front and must be left
  // out when nothing is merged.
  std::string merges;
  std::size_t merged = 0;
  for (const auto& c : s.cells)
    if (c.column_span > 1 || c.row_span > 1) {
      ++merged;
      // The range from the first to the last covered cell. A cell at row 1, column 0 with a row
      // span of 2 and a column span of 3 gives A2:C3. A span of 0 counts as 1, and the sum is made
      // in 64 bits so that a large span cannot wrap.
      merges += fmt::format("<mergeCell ref=\"{}:{}\"/>", ref(c.row, c.column),
                            ref(std::uint64_t(c.row) + std::max<std::uint32_t>(c.row_span, 1) - 1,
                                std::uint64_t(c.column) + std::max<std::uint32_t>(c.column_span, 1) - 1));
    }
  if (merged > 0) out += fmt::format("<mergeCells count=\"{}\">{}</mergeCells>", merged, merges);
  return out + "</worksheet>";
}

}  // namespace

// Makes a name that Excel accepts as a sheet name: at most 31 characters and none of the seven it
// refuses. Uniqueness is left to unique_names().
std::string sheet_name(std::string_view name) {
  std::u32string chars = chars_of(name);
  if (chars.size() > kMaxName) chars.resize(kMaxName);
  // Replaces one character by one, so the length stays within the limit: "Q1/Q2" becomes "Q1_Q2".
  for (char32_t& c : chars)
    if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\') c = '_';
  std::string out = quarn_platform::utf8::encode(chars);
  // A sheet must have a name. The trimming is just for this test; a name with some text in it
  // keeps its outer spaces.
  if (text::trim(out).empty()) return "Table";
  return out;
}

// Used for element text, for sheet names inside quoted attributes and for comments, so a change of
// style has to suit all three.
std::string esc(std::string_view text) {
  // What XML refuses becomes a space like a tab, so no cell or sheet name
  // makes the part unreadable and words stay apart.
  static constexpr quarn_xml::Style kStyle{.bare_return = true,
                                           .controls = quarn_xml::Controls::Spaces,
                                           .bad_bytes = quarn_xml::BadBytes::Replaced};
  return quarn_xml::escaped(text, kStyle);
}

// Splits at line feeds and keeps empty pieces: "a\n" gives "a" and "". The result has at least one
// element even for empty text, so an empty cell in ods() still gets a paragraph.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1)
    out.emplace_back(text.substr(from, at - from));
  out.emplace_back(text.substr(from));
  return out;
}

// Builds the workbook package. The sheet at position i, counted from 1, uses that number for its
// file, its sheetId and its relationship, and names[i - 1] belongs to it, so the loops must run in
// the same order.
std::vector<std::uint8_t> xlsx(std::span<const TableSheet> sheets, std::string_view source) {
  const auto names = unique_names(sheets);
  const std::size_t n = sheets.size();
  std::string types = fmt::format(
      "{}<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
      "Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>",
      kXlsxDecl);
  for (std::size_t i = 1; i <= n; ++i)
    types += fmt::format(
        "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
        i);
  types +=
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";
  const std::string rels_open = fmt::format(
      "{}<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">", kXlsxDecl);
  const std::string root_rels = fmt::format(
      "{}<Relationship Id=\"rId1\" Type=\"{}/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
      rels_open, kRel);
  std::string list, wb_rels = rels_open;
  for (std::size_t i = 1; i <= n; ++i) {
    list += fmt::format("<sheet name=\"{}\" sheetId=\"{}\" r:id=\"rId{}\"/>", esc(names[i - 1]), i, i);
    wb_rels += fmt::format(
        "<Relationship Id=\"rId{0}\" Type=\"{1}/worksheet\" Target=\"worksheets/sheet{0}.xml\"/>", i, kRel);
  }
  // The styles take the first number after the sheets: with 3 sheets that is rId4.
  wb_rels += fmt::format(
      "<Relationship Id=\"rId{}\" Type=\"{}/styles\" Target=\"styles.xml\"/></Relationships>", n + 1, kRel);
  const std::string workbook = fmt::format(
      "{}<workbook xmlns=\"{}\" xmlns:r=\"{}\"><fileVersion "
      "appName=\"quarn\"/><workbookPr/><sheets>{}</sheets>"
      "</workbook>{}",
      kXlsxDecl, kMain, kRel, list, comment(source));
  // The order of the three cellXfs entries is what style_of() counts on: plain, bold font,
  // coloured fill.
  const std::string styles = fmt::format(
      "{}<styleSheet xmlns=\"{}\"><fonts count=\"2\"><font><sz val=\"11\"/><name "
      "val=\"Calibri\"/></font><font><b/>"
      "<sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill "
      "patternType=\"none\"/></fill><fill><patternFill patternType=\"solid\"><fgColor "
      "rgb=\"FFFFF2A8\"/><bgColor "
      "indexed=\"64\"/></patternFill></fill></fills><borders "
      "count=\"1\"><border><left/><right/><top/><bottom/>"
      "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
      "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
      "borderId=\"0\" "
      "xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
      "applyFont=\"1\"/><xf "
      "numFmtId=\"0\" fontId=\"0\" fillId=\"1\" borderId=\"0\" xfId=\"0\" "
      "applyFill=\"1\"/></cellXfs><cellStyles "
      "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>",
      kXlsxDecl, kMain);
  zip::Zip z;
  z.add("[Content_Types].xml", types, true);
  z.add("_rels/.rels", root_rels, true);
  z.add("xl/workbook.xml", workbook, true);
  z.add("xl/_rels/workbook.xml.rels", wb_rels, true);
  z.add("xl/styles.xml", styles, true);
  for (std::size_t i = 0; i < n; ++i)
    z.add(fmt::format("xl/worksheets/sheet{}.xml", i + 1), worksheet(sheets[i]), true);
  return std::move(z).finish();
}

// Builds an OpenDocument spreadsheet. All sheets go into the single content.xml, with the styles
// gathered in one string and the tables in another, because the automatic styles have to stand
// before the body.
std::vector<std::uint8_t> ods(std::span<const TableSheet> sheets, std::string_view source) {
  const auto names = unique_names(sheets);
  std::string styles, body;
  // Counts column styles over all sheets, since they share one set of names. Restarting it for
  // each sheet would give two sheets the same "co1".
  std::size_t k = 0;
  for (std::size_t t = 1; t <= sheets.size(); ++t) {
    const auto& s = sheets[t - 1];
    std::string columns;
    const std::size_t widths = std::min<std::size_t>(s.columns, s.column_widths.size());
    for (std::size_t j = 0; j < widths; ++j) {
      ++k;
      styles += fmt::format(
          "<style:style style:name=\"co{}\" style:family=\"table-column\"><style:table-column-properties "
          "style:column-width=\"{:.2f}pt\"/></style:style>",
          k, std::max(static_cast<double>(s.column_widths[j]), 8.0));
      // The column must refer to the style just written, so k is raised before both. Columns
      // without a stored width get no element.
      columns += fmt::format("<table:table-column table:style-name=\"co{}\"/>", k);
    }
    // Styles numbered by sheet: ce for bold header cells, ce with "-u" for marked cells, ta for
    // the table itself.
    styles += fmt::format(
        "<style:style style:name=\"ce{0}\" style:family=\"table-cell\"><style:text-properties "
        "fo:font-weight=\"bold\"/></style:style><style:style style:name=\"ce{0}-u\" "
        "style:family=\"table-cell\">"
        "<style:table-cell-properties fo:background-color=\"#FFF2A8\"/></style:style><style:style "
        "style:name=\"ta{0}\" style:family=\"table\"/>",
        t);
    body += fmt::format("<table:table table:name=\"{}\" table:style-name=\"ta{}\">{}", esc(names[t - 1]), t,
                        columns);
    for (std::uint32_t i = 0; i < s.rows; ++i) {
      body += "<table:table-row>";
      // Walks the grid by position, not by cell, because a row here has no cell addresses and gaps
      // must be filled. c is wider than the column count, so adding a span cannot wrap it round.
      for (std::uint64_t c = 0; c < s.columns;) {
        if (const auto* cell = s.cell(i, static_cast<std::uint32_t>(c))) {
          std::string attrs;
          if (cell->column_span > 1)
            attrs += fmt::format(" table:number-columns-spanned=\"{}\"", cell->column_span);
          if (cell->row_span > 1) attrs += fmt::format(" table:number-rows-spanned=\"{}\"", cell->row_span);
          // Marked goes before header, as in style_of().
          if (cell->marked)
            attrs += fmt::format(" table:style-name=\"ce{}-u\"", t);
          else if (cell->row < s.header_rows)
            attrs += fmt::format(" table:style-name=\"ce{}\"", t);
          std::string paras;
          // One paragraph for each line of text, as a raw line break would be read as a space.
          for (const auto& piece : lines(cell->text)) paras += fmt::format("<text:p>{}</text:p>", esc(piece));
          body += fmt::format("<table:table-cell{} office:value-type=\"string\">{}</table:table-cell>", attrs,
                              paras);
          const std::uint32_t span = std::max<std::uint32_t>(cell->column_span, 1);
          // The positions to the right that the cell spans in this row. A span of 3 writes two
          // covered cells and moves c on by 3, so they are not visited again.
          for (std::uint32_t e = 1; e < span; ++e) body += "<table:covered-table-cell/>";
          c += span;
          continue;
        }
        // No cell starts here, so the position is either covered by a span, mostly from a row
        // above, or blank. A cell at row 0, column 1 that spans 2 rows and 2 columns makes columns
        // 1 and 2 of row 1 covered.
        const bool covered = std::any_of(s.cells.begin(), s.cells.end(), [&](const TableCell& o) {
          return i >= o.row && i < std::uint64_t(o.row) + std::max<std::uint32_t>(o.row_span, 1) &&
                 c >= o.column && c < std::uint64_t(o.column) + std::max<std::uint32_t>(o.column_span, 1);
        });
        body += covered ? "<table:covered-table-cell/>" : "<table:table-cell/>";
        ++c;
      }
      body += "</table:table-row>";
    }
    body += "</table:table>";
  }
  const std::string content = fmt::format(
      "{}<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">{}"
      "<office:automatic-styles>{}</office:automatic-styles><office:body><office:spreadsheet>{}"
      "</office:spreadsheet></office:body></office:document-content>",
      kOdsDecl, comment(source), styles, body);
  // Lists the files of the package. The media type of the root entry must be the same as the text
  // of the mimetype entry below.
  const std::string manifest = fmt::format(
      "{}<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
      "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/><manifest:file-entry "
      "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/><manifest:file-entry "
      "manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>",
      kOdsDecl);
  // An empty frame, since the styles in use are the automatic ones in content.xml.
  const std::string styles_part = fmt::format(
      "{}<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "office:version=\"1.2\"><office:styles/><office:automatic-styles/><office:master-styles/>"
      "</office:document-styles>",
      kOdsDecl);
  zip::Zip z;
  // OpenDocument wants this entry first in the archive and uncompressed, so that the file type can
  // be told from its first bytes. Keep it ahead of the other entries.
  z.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false);
  z.add("META-INF/manifest.xml", manifest, true);
  z.add("content.xml", content, true);
  z.add("styles.xml", styles_part, true);
  return std::move(z).finish();
}

}  // namespace quarn_export::sheet
