/*
 * Turns laid-out pages into an OpenDocument text file, built as XML strings and packed into a zip.
 * One Writer takes the pages in order and appends to two strings that grow together: the automatic
 * styles and the body that refers to them by name. Its counters run over the whole document, so
 * frame, table, picture and comment names stay distinct from page to page. A page is written
 * either as frames pinned to page coordinates or as flowing paragraphs, tables and pictures. Only
 * after the last page does odt wrap both strings into content.xml and add the styles, metadata,
 * manifest and admitted pictures.
 */
#include "quarn_export/as_odt.hpp"

#include <algorithm>
#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "quarn_export/as_docx.hpp"
#include "quarn_export/as_html.hpp"
#include "quarn_export/numbers.hpp"
#include "quarn_export/text.hpp"
#include "quarn_export/zip.hpp"

namespace quarn_export::as_odt {

using as_html::esc;
using numbers::sat_cast;

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Upper bound in points for a written width, height or offset, so a wild coordinate can't put an
// endless number into the XML.
constexpr double kMaxLength = 100'000;

std::string length(double v) {
  return fmt::format("{:.2f}pt", v);
}
// For sizes: anything under half a point, and NaN or infinity, becomes 0.5pt, so no frame or
// column ends up with zero or negative extent.
std::string S(double v) {
  return std::isfinite(v) ? length(std::clamp(v, 0.5, kMaxLength)) : "0.5pt";
}
// For positions, where zero is allowed: NaN and negative values become 0, and so does positive
// infinity rather than the cap. S differs in that it keeps a minimum above zero.
std::string P(double v) {
  double p = std::isnan(v) ? 0 : std::max(v, 0.0);
  if (std::isinf(p)) return "0pt";
  return length(std::min(p, kMaxLength));
}

// Spreadsheet-style letters for a zero-based column. There is no zero digit, hence the n - 1 in
// both places: k = 25 gives Z, and k = 26 starts with n = 27, writes A, goes on with n = 1 and
// writes another A, giving AA.
std::string column_letters(std::size_t k) {
  std::string out;
  for (std::size_t n = k + 1; n > 0; n = (n - 1) / 26)
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

// The span is left out when run_props has nothing to say, which takes a non-finite size, black
// text and neither bold nor italic. The text is escaped on both paths.
std::string run(std::string_view text, double size, const layout::Colour& colour, bool bold, bool italic) {
  const std::string props = run_props(size, colour, bold, italic);
  return props.empty() ? esc(text) : fmt::format("<text:span{}>{}</text:span>", props, esc(text));
}

// The second placeholder sits directly between two attributes with no blank around it, so whatever
// fills it must bring its own leading and trailing space. Text boxes pass a single blank for that
// reason.
constexpr std::string_view kPageFrameStyle =
    "<style:style style:name=\"{}\" style:family=\"graphic\" style:parent-style-name=\"Graphics\">"
    "<style:graphic-properties style:wrap=\"none\" style:run-through=\"foreground\" "
    "style:horizontal-pos=\"from-left\" "
    "style:horizontal-rel=\"page\" style:vertical-pos=\"from-top\" "
    "style:vertical-rel=\"page\"{}fo:clip=\"auto\"/>"
    "</style:style>";

// State for one document. The media list points at the caller's images instead of holding their
// bytes, so the pages must stay alive until the zip is written.
struct Writer {
  std::string styles, body;
  std::vector<std::pair<std::string, const layout::Image*>> media;
  std::uint64_t media_bytes = 0;
  std::uint32_t frames = 0, tables = 0, breaks = 0;
  std::size_t comment_count = 0;

  // Numbers start at 1 and stop at the largest value instead of wrapping round to 0.
  std::string next_frame() {
    frames = frames == UINT32_MAX ? frames : frames + 1;
    return fmt::format("fr{}", frames);
  }

  // The file name for the picture when it still fits the limits.
  std::optional<std::string> admit(const layout::Image& img) {
    // Refusals come before any change of state, so a rejected picture uses up neither a number nor
    // any of the byte budget.
    if (!img.data || img.data->empty() || media.size() >= as_docx::kMaxPictures) return std::nullopt;
    const std::uint64_t size = img.data->size();
    // The size is tested alone first. With both it and the running total at or under the limit,
    // their sum can't wrap.
    if (size > as_docx::kMaxPictureBytes || media_bytes + size > as_docx::kMaxPictureBytes)
      return std::nullopt;
    media_bytes += size;
    // Numbered by pictures already admitted, so the first is image1 and there are no gaps. The
    // same name later goes into the manifest and the zip entry.
    std::string name = fmt::format("image{}.{}", media.size() + 1, img.extension == "jpg" ? "jpg" : "png");
    media.emplace_back(name, &img);
    return name;
  }

  struct Frame {
    std::string open, close;
    bool written = false;
  };

  // The id must be the one used for the page's bookmark pair, since the shared name is what ties
  // note and range together. A blank author becomes QUARN, and a date that w_date can't express
  // leaves the date element out.
  std::string annotation(std::size_t id, const layout::Comment& c) {
    std::string author(text::trim(c.author));
    if (author.empty()) author = "QUARN";
    const auto date = c.date ? as_docx::w_date(*c.date) : std::nullopt;
    return fmt::format(
        "<office:annotation office:name=\"quarn-comment-{}\"><dc:creator>{}</dc:creator>{}<text:p>{}</text:p>"
        "</office:annotation>",
        id, esc(author), date ? fmt::format("<dc:date>{}</dc:date>", *date) : std::string(), esc(c.text));
  }

  void page(const layout::Page& page, std::size_t i) {
    std::string style_attr;
    // The first page gets no break style, otherwise the document would begin with an empty page.
    // The second page, i = 1, uses pg2.
    if (i >= 1) {
      style_attr = fmt::format(" text:style-name=\"pg{}\"", i + 1);
      styles += fmt::format(
          "<style:style style:name=\"pg{}\" style:family=\"paragraph\"><style:paragraph-properties "
          "fo:break-before=\"page\"/></style:style>",
          i + 1);
    }
    std::string starts, ends, notes;
    for (const auto& c : page.comments) {
      // The limit counts comments over the whole document, so later pages may lose theirs while
      // their text is still written.
      if (comment_count >= as_docx::kMaxComments) break;
      const std::size_t id = comment_count++;
      starts += fmt::format("<text:bookmark-start text:name=\"quarn-comment-{}\"/>", id);
      ends += fmt::format("<text:bookmark-end text:name=\"quarn-comment-{}\"/>", id);
      notes += annotation(id, c);
    }
    // Opening and closing belong together and must go out once per page: they hold the page break,
    // the bookmark starts and ends, and the notes. Writing them twice would duplicate bookmark
    // names.
    const std::string opening = fmt::format("<text:p{}>{}", style_attr, starts);
    const std::string closing = ends + notes + "</text:p>";
    bool opened = false;
    // A page marked positioned is written as shapes; kDecide leaves the choice to
    // as_docx::positioned; other layouts flow.
    const bool as_shapes =
        page.layout == layout::kPositioned || (page.layout == layout::kDecide && as_docx::positioned(page));
    if (as_shapes) {
      body += opening;
      // All frames of a positioned page sit inside its single opening paragraph; their place comes
      // from the page anchor, not from the text around them.
      for (const auto& b : page.blocks) {
        const std::string f = next_frame();
        styles += fmt::format(fmt::runtime(kPageFrameStyle), f, " ");
        // Page coordinates grow upwards while svg:y is measured from the top, so the upper edge y1
        // is subtracted from the page height: on a 792 point page, y1 = 720 lands 72 points down.
        body += fmt::format(
            "<draw:frame draw:style-name=\"{0}\" draw:name=\"{0}\"{1} draw:text-box=\"true\" "
            "svg:width=\"{2}\" "
            "svg:height=\"{3}\"><draw:text-box><text:p>{4}</text:p></draw:text-box></draw:frame>",
            f, place(i, b.x0, page.height - b.y1), S(b.x1 - b.x0), S(b.y1 - b.y0),
            run(b.text, b.size, b.color, b.bold, b.italic));
      }
      for (const auto& img : page.images) {
        const auto name = admit(img);
        // Skipped before next_frame, so a refused picture leaves neither a style nor a gap in the
        // frame numbers.
        if (!name) continue;
        const std::string f = next_frame();
        styles += fmt::format(fmt::runtime(kPageFrameStyle), f, " style:mirror=\"none\" ");
        body += picture_odt(f, place(i, img.x0, page.height - img.y1), img.x1 - img.x0, img.y1 - img.y0,
                            img.angle, *name);
      }
      body += closing;
      opened = true;
    } else {
      // The page's first paragraph carries its page break and comments.
      auto open = [&] { return opened ? std::string("<text:p>") : opening; };
      // A table can't stand inside a paragraph, so when it comes first an empty paragraph goes
      // ahead of it to carry the page's break and comments.
      auto empty_first = [&] {
        if (!opened) body += opening + closing;
        opened = true;
      };
      // Handing over one page at a time makes it page 0 for items, which therefore puts no
      // PageBreak in front. The break comes from the pg style in the opening paragraph instead;
      // passing all pages here would break twice.
      for (const auto& item : layout::items(std::span(&page, 1))) {
        if (const auto* p = std::get_if<layout::item::Paragraph>(&item)) {
          // Must be read before opened is set below, because it decides whether this paragraph
          // ends with the page's closing or with a plain end tag.
          const bool first = !opened;
          body += open();
          for (const auto& r : p->runs)
            body += run(r.text, r.block->size, r.block->color, r.block->bold, r.block->italic);
          body += first ? closing : "</text:p>";
          opened = true;
        } else if (const auto* t = std::get_if<layout::item::Table>(&item)) {
          empty_first();
          table(t->table);
        } else if (const auto* im = std::get_if<layout::item::Image>(&item)) {
          const auto& img = *im->image;
          const auto name = admit(img);
          if (!name) continue;
          const std::string f = next_frame();
          styles += fmt::format(
              "<style:style style:name=\"{}\" style:family=\"graphic\" style:parent-style-name=\"Graphics\">"
              "<style:graphic-properties style:wrap=\"none\"/></style:style>",
              f);
          const bool first = !opened;
          body += open();
          // The anchor is empty here, so the picture stays in the paragraph written around it
          // rather than being tied to page coordinates.
          body += picture_odt(f, "", img.x1 - img.x0, img.y1 - img.y0, img.angle, *name);
          body += first ? closing : "</text:p>";
          opened = true;
        } else {
          empty_first();
          ++breaks;
          styles += fmt::format(
              "<style:style style:name=\"brk{}\" style:family=\"paragraph\"><style:paragraph-properties "
              "fo:break-before=\"page\"/></style:style>",
              breaks);
          body += fmt::format("<text:p text:style-name=\"brk{}\"/>", breaks);
        }
      }
    }
    // A page that produced nothing still gets its paragraph, which keeps blank pages and the
    // comments of pages whose pictures were all refused.
    if (!opened) body += opening + closing;
  }

  void table(const layout::Table& t) {
    ++tables;
    const std::string name = fmt::format("ta{}", tables);
    // The columns list holds left edges, so the table's right edge is added to close the last
    // column. Columns at 72 and 200 with x1 = 300 give widths 128 and 100, and a table width of
    // 228.
    std::vector<double> edges = t.columns;
    edges.push_back(t.x1);
    std::vector<double> widths;
    double sum = 0;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
      const double d = edges[k + 1] - edges[k];
      // NaN is caught first because clamp would pass it through. Edges that coincide or run
      // backwards still give a 2 point column.
      widths.push_back(std::isnan(d) ? 2 : std::clamp(d, 2.0, kMaxLength));
      sum += widths.back();
    }
    styles += fmt::format(
        "<style:style style:name=\"{}\" style:family=\"table\"><style:table-properties table:align=\"left\" "
        "table:style=\"fixed\" style:width=\"{}\"/></style:style>",
        name, S(sum));
    // Each column gets two styles: ta1.A for its width and ta1.A1 for its cells. The names must
    // match those the body builds below from the same letters.
    for (std::size_t k = 0; k < widths.size(); ++k) {
      styles += fmt::format(
          "<style:style style:name=\"{}.{}\" style:family=\"table-column\"><style:table-column-properties "
          "style:column-width=\"{}\"/></style:style>",
          name, column_letters(k), S(widths[k]));
      styles += fmt::format(
          "<style:style style:name=\"{}.{}1\" style:family=\"table-cell\"><style:table-cell-properties "
          "fo:padding=\"1.44pt\" fo:border=\"0.5pt solid #000000\"/></style:style>",
          name, column_letters(k));
    }
    body += fmt::format("<table:table table:name=\"{0}\" table:style-name=\"{0}\">", name);
    const std::size_t ncols = std::max<std::size_t>(std::min<std::size_t>(t.columns.size(), 1000), 1);
    for (std::size_t k = 0; k < ncols; ++k)
      body += fmt::format("<table:table-column table:style-name=\"{}.{}\"/>", name, column_letters(k));
    // At least 1, so that styled - 1 can't wrap below. Cells beyond the last column borrow the
    // last column's style.
    const std::size_t styled = std::max<std::size_t>(widths.size(), 1);
    for (const auto& row : t.rows) {
      body += "<table:table-row>";
      std::size_t c = 0;
      for (const auto& cell : row) {
        // A span of 0 is taken as 1, so every cell moves the column count forward.
        const std::size_t s = std::max<std::uint32_t>(cell.span, 1);
        const std::string extra =
            s >= 2 ? fmt::format(" table:number-columns-spanned=\"{}\"", s) : std::string();
        body += fmt::format(
            "<table:table-cell table:style-name=\"{}.{}1\"{}><text:p>{}</text:p></table:table-cell>", name,
            column_letters(std::min(c, styled - 1)), extra,
            run(cell.text, cell.size, cell.color, cell.bold, cell.italic));
        // OpenDocument wants a placeholder for each grid position hidden by a span: a span of 3 is
        // followed by two covered cells, which keeps later cells in their own columns.
        for (std::size_t k = 1; k < s; ++k) body += "<table:covered-table-cell/>";
        c = c > SIZE_MAX - s ? SIZE_MAX : c + s;
      }
      body += "</table:table-row>";
    }
    body += "</table:table>";
  }
};

}  // namespace

// Attributes for one run of text, each with a leading blank so they can follow an element name
// directly. The size is rounded to half points and held between 2 and 327.5: size 11 becomes 22
// halves and is written 11.00pt, size 1 is raised to 2.00pt. Black yields no colour attribute
// because hex returns nothing for it.
std::string run_props(double size, const layout::Colour& colour, bool bold, bool italic) {
  std::string out;
  if (std::isfinite(size))
    out += fmt::format(
        " fo:font-size=\"{:.2f}pt\"",
        static_cast<double>(std::clamp<std::int64_t>(sat_cast<std::int64_t>(size * 2), 4, 655)) / 2);
  if (bold) out += " fo:font-weight=\"bold\"";
  if (italic) out += " fo:font-style=\"italic\"";
  if (auto h = as_docx::hex(colour)) out += fmt::format(" fo:color=\"#{}\"", *h);
  return out;
}

// Takes a zero-based page index, while anchor page numbers count from 1. The y given must already
// be measured from the top of the page; P turns offsets left of or above the page into 0.
std::string place(std::size_t page, double x, double y) {
  return fmt::format(" text:anchor-type=\"page\" text:anchor-page-number=\"{}\" svg:x=\"{}\" svg:y=\"{}\"",
                     page + 1, P(x), P(y));
}

std::string picture_odt(std::string_view name, std::string_view anchor, double width, double height,
                        double rotation, std::string_view file) {
  std::string transform;
  // A tilt of up to a tenth of a degree counts as straight, and a non-finite angle gives no
  // transform. An angle of 90 degrees yields the matrix 0, -1, 1, 0.
  if (std::isfinite(rotation) && std::abs(rotation) > 0.1) {
    const double r = rotation * std::numbers::pi / 180;
    transform = fmt::format("<office:transform svg:matrix=\"{:.5f} {:.5f} {:.5f} {:.5f} 0 0\"/>", std::cos(r),
                            -std::sin(r), std::sin(r), std::cos(r));
  }
  return fmt::format(
      "<draw:frame draw:style-name=\"{0}\" draw:name=\"{0}\"{1} svg:width=\"{2}\" "
      "svg:height=\"{3}\">{4}<draw:image "
      "xlink:href=\"Pictures/{5}\" xlink:type=\"simple\" xlink:show=\"embed\" "
      "xlink:actuate=\"onLoad\"/></draw:frame>",
      name, anchor, S(width), S(height), transform, file);
}

std::vector<std::uint8_t> odt(std::span<const layout::Page> pages, std::string_view title) {
  Writer w;
  for (std::size_t i = 0; i < pages.size(); ++i) w.page(pages[i], i);

  // Used when there are no pages. The margin is an eighth of the width, 612 / 8 = 76.5, the same
  // rule as applied below.
  double W = 612, H = 792, M = 76.5;
  if (!pages.empty()) {
    // The single page layout takes its size from the first page, whatever the others measure. The
    // margin is held between 18 and 100 points, so even the narrowest width, 72, leaves 36 points
    // for text.
    W = numbers::clamp_finite(pages[0].width, 72, 4032, 612);
    H = numbers::clamp_finite(pages[0].height, 72, 4032, 792);
    M = std::clamp(0.125 * W, 18.0, 100.0);
  }
  const std::string styles = fmt::format(
      "{0}<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
      "<office:styles><style:default-style style:family=\"paragraph\"><style:paragraph-properties "
      "fo:margin-top=\"0pt\" fo:margin-bottom=\"2.84pt\" fo:line-height=\"120%\"/><style:text-properties "
      "fo:font-size=\"10.5pt\"/></style:default-style><style:style style:name=\"Standard\" "
      "style:family=\"paragraph\" "
      "style:class=\"text\"/><style:style style:name=\"Graphics\" style:family=\"graphic\"/></office:styles>"
      "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
      "fo:page-width=\"{1}\" fo:page-height=\"{2}\" style:num-format=\"1\" style:print-orientation=\"{3}\" "
      "fo:margin=\"{4}\" fo:margin-top=\"{4}\" fo:margin-bottom=\"{4}\" fo:margin-left=\"{4}\" "
      "fo:margin-right=\"{4}\" "
      "style:writing-mode=\"lr-tb\"/></style:page-layout></office:automatic-styles><office:master-styles>"
      "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/></office:master-styles>"
      "</office:document-styles>",
      kDecl, length(W), length(H), W > H ? "landscape" : "portrait", length(M));
  // The collected styles stand before the body in the same part, since they are automatic styles
  // that the body refers to by name. Their parent, Graphics, is defined in styles.xml above.
  const std::string content = fmt::format(
      "{}<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\"><office:automatic-styles>{}"
      "</office:automatic-styles><office:body><office:text>{}</office:text></office:body></"
      "office:document-content>",
      kDecl, w.styles, w.body);
  const std::string meta = fmt::format(
      "{}<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "office:version=\"1.2\"><office:meta><dc:title>{}</dc:title>"
      "<meta:generator xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\">QUARN</meta:generator>"
      "</office:meta></office:document-meta>",
      kDecl, esc(text::trim(title)));
  std::string manifest = fmt::format(
      "{}<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
      "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/><manifest:file-entry "
      "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/><manifest:file-entry "
      "manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/><manifest:file-entry "
      "manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>",
      kDecl);
  // Lists exactly the pictures packed below, as both loops walk the same media list; a package
  // entry and its manifest line have to agree on the path.
  for (const auto& [name, img] : w.media)
    manifest +=
        fmt::format("<manifest:file-entry manifest:full-path=\"Pictures/{}\" manifest:media-type=\"{}\"/>",
                    name, name.ends_with(".jpg") ? "image/jpeg" : "image/png");
  manifest += "</manifest:manifest>";

  zip::Zip z;
  // OpenDocument requires mimetype to be the first entry and stored uncompressed, so that the file
  // type can be read at a fixed place near its start. Keep it ahead of the other entries.
  z.add("mimetype", "application/vnd.oasis.opendocument.text", false);
  z.add("styles.xml", styles, true);
  z.add("content.xml", content, true);
  z.add("meta.xml", meta, true);
  z.add("META-INF/manifest.xml", manifest, true);
  // The image pointers are followed here for the last time; admit has already made sure that the
  // data is present and not empty.
  for (const auto& [name, img] : w.media) z.add(fmt::format("Pictures/{}", name), *img->data, false);
  return std::move(z).finish();
}

}  // namespace quarn_export::as_odt
