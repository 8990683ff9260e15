// The Word writer. Every number that reaches the XML is made safe first:
// sizes and positions from damaged pages are clamped, never written as nan.
#include "quarn_export/as_docx.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <numbers>

#include "quarn_export/as_html.hpp"
#include "quarn_export/numbers.hpp"
#include "quarn_export/text.hpp"
#include "quarn_export/zip.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_export::as_docx {

using as_html::esc;
using numbers::sat_cast;

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// In points. Times 20 it is 31680 twips, the ceiling twips() puts on a page side, so shapes and
// pages share one limit.
constexpr double kShapeLimit = 1584;
// English Metric Units in a point, the unit DrawingML positions and extents are written in.
constexpr double kEmu = 12700;

// Goes through sat_cast because a plain cast of NaN or of an out-of-range double is undefined;
// here NaN gives 0 and large values saturate.
std::int64_t R(double v) {
  return sat_cast<std::int64_t>(v);
}

// pw, ph and the margins mt and ml are twips, as w:pgSz and w:pgMar take them; area_w and area_h
// are points, to compare with picture sizes.
struct Metrics {
  std::int64_t pw, ph, mt, ml;
  double area_w, area_h;
};

// Points to twips, kept within 7.2 to 1584 points: 595 gives 11900. A side that is not finite
// becomes 12240, which is 612 points.
std::int64_t twips(double v) {
  return std::isfinite(v) ? std::clamp<std::int64_t>(R(v * 20), 144, 31680) : 12240;
}

// Margins are an eighth of the page side, at most 1440 twips. area_h gives up a further eighth of
// the height, at most 720. For 612 by 792 points: pw 12240, ph 15840, both margins 1440, area_w
// (12240 - 2880) / 20 = 468 and area_h (15840 - 720 - 2880) / 20 = 612. Since twips() never
// returns less than 144, both areas stay above zero and inline_image can divide them up.
Metrics metrics(double width, double height) {
  Metrics m{};
  m.pw = twips(width);
  m.ph = twips(height);
  m.mt = std::min<std::int64_t>(m.ph / 8, 1440);
  m.ml = std::min<std::int64_t>(m.pw / 8, 1440);
  m.area_w = static_cast<double>(m.pw - 2 * m.ml) / 20;
  m.area_h = static_cast<double>(m.ph - std::min<std::int64_t>(m.ph / 8, 720) - 2 * m.mt) / 20;
  return m;
}

double safe_pos(double v) {
  return numbers::clamp_finite(v, -kShapeLimit, kShapeLimit, 0);
}
// The result lies in 1 to 1584 points. A box with swapped edges has a negative size and comes out
// as 1, as does NaN or infinity.
double safe_size(double v) {
  if (!std::isfinite(v)) return 1;
  return std::max(1.0, std::clamp(v, -kShapeLimit, kShapeLimit));
}
// Counter-clockwise degrees as Word's clockwise 0..360.
double word_angle(double r) {
  // Negating turns the direction round: 90 becomes -90 and then 270, while -30 becomes 30. NaN or
  // infinity gives 0.
  double a = std::fmod(numbers::clamp_finite(-r, -kShapeLimit, kShapeLimit, 0), 360.0);
  if (a < 0) a += 360;
  // fmod keeps the sign of a zero, and an upright box would read -0.000.
  return a == 0 ? 0.0 : a;
}
// A tilt of up to 0.1 degree counts as upright. NaN fails the comparison and so counts as upright
// too.
bool rotated(double angle) {
  return std::abs(angle) > 0.1;
}

// std::min with a NaN returns whichever argument comes first, so the NaN is sorted out beforehand.
// The result is NaN only when both are.
double min_ignoring_nan(double a, double b) {
  return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
}
double max_ignoring_nan(double a, double b) {
  return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
}

struct Box {
  double x0, y0, x1, y1;
};
// Boxes must share more than half a point in both directions, so neighbours that merely touch do
// not count: 0..10 and 9.4..20 share 0.6 and pass, 0..10 and 9.8..20 share 0.2 and do not. An edge
// that is NaN in both boxes makes the result false.
bool overlaps(const Box& a, const Box& b) {
  const double across = min_ignoring_nan(a.x1, b.x1) - max_ignoring_nan(a.x0, b.x0);
  const double up = min_ignoring_nan(a.y1, b.y1) - max_ignoring_nan(a.y0, b.y0);
  return std::isfinite(across) && std::isfinite(up) && across > 0.5 && up > 0.5;
}

// The position in Writer::media plus one is the picture's number, and it appears in the file name,
// in the drawing's rIdImg reference and in the relationship docx() writes. Entries must therefore
// never be reordered or removed.
struct Media {
  std::string name;
  // The picture's bytes, held past its page (a page may be let go once
  // written).
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};

// Gathers what the pages add to the package. docx() feeds it one page at a time; the pictures and
// comments stay here until the parts that list them are built after the last page.
struct Writer {
  // docx() packs and clears this between pages, so code here must append and never look back at
  // earlier output. That is why flowing_page reports a trailing table by its return value.
  std::string body;
  std::string comments;
  std::vector<Media> media;
  std::uint64_t media_bytes = 0;
  // Numbers the shapes of positioned pages across the whole document and stops at the largest
  // value instead of wrapping to 0.
  std::uint32_t shapes = 0;
  // Also the id the next comment gets, counting from 0 across all pages.
  std::size_t comment_count = 0;

  // Whether the picture still fits the document's limits; counts it if so.
  bool admit(const layout::Image& image) {
    // A refused picture is skipped alone, and a smaller one after it may still fit. Size is
    // checked before the sum, so neither term exceeds kMaxPictureBytes and the addition cannot
    // wrap. The bytes are booked here but the count is media.size(), so a caller that gets true
    // must push the Media itself.
    if (!image.data || image.data->empty() || media.size() >= kMaxPictures) return false;
    const std::uint64_t size = image.data->size();
    if (size > kMaxPictureBytes || media_bytes + size > kMaxPictureBytes) return false;
    media_bytes += size;
    return true;
  }

  // The part of a picture that inline and anchored drawings share. n must be the number the
  // picture will have in media, as it forms the rIdImg reference. rot is a complete attribute with
  // its leading space, or empty; cx and cy are in EMU.
  std::string picture_graphic(std::size_t n, const std::string& name, std::string_view rot, std::int64_t cx,
                              std::int64_t cy) {
    return fmt::format(
        "<wp:docPr id=\"{0}\" name=\"Picture {0}\"/><wp:cNvGraphicFramePr/>"
        "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:nvPicPr><pic:cNvPr id=\"{0}\" name=\"{1}\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"rIdImg{0}\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm{2}><a:off x=\"0\" y=\"0\"/><a:ext cx=\"{3}\" cy=\"{4}\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>",
        n, name, rot, cx, cy);
  }

  // One paragraph, a single point high (20 twips, exact), carries the page's shapes. They are
  // placed relative to the page, so neither the margins nor the paragraph's own position moves
  // them.
  void positioned_page(const layout::Page& page) {
    body +=
        "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/></w:pPr>";
    // The same threshold positioned() uses: with a body size of 11, text of 22 points or more goes
    // behind the rest.
    const double big = 2 * std::max(layout::body_size(std::span(&page, 1)), 1.0);
    for (const auto& b : page.blocks) {
      shapes = shapes == UINT32_MAX ? shapes : shapes + 1;
      const std::uint32_t n = shapes;
      const double theta = word_angle(b.angle);
      const double rad = theta * std::numbers::pi / 180;
      const double s = std::abs(std::sin(rad)), c = std::abs(std::cos(rad));
      // This is the upright box around the text as displayed. For turned text it is larger than
      // the text's own box, which is worked out below.
      const double bw = safe_size(b.x1 - b.x0), bh = safe_size(b.y1 - b.y0);
      double w = bw, h = bh;
      // Turned text of length w and height h fills a box of bw = w*c + h*s by bh = w*s + h*c. With
      // the font size taken as h, either equation gives w; the one with the larger divisor is
      // used, at least about 0.7, so there is no division by nearly zero. At 90 degrees, size 12
      // and a box 12 wide and 100 high give w = 100.
      if (rotated(b.angle)) {
        h = safe_size(b.size);
        w = c >= s ? (bw - h * s) / c : (bh - h * c) / s;
      }
      w = safe_size(w);
      // The shape turns about its centre, so the unturned box is centred on the displayed one. In
      // the 90 degree example x is x0 + (12 - 100) / 2, that is 44 points left of x0.
      const double x = safe_pos(b.x0 + (bw - w) * 0.5);
      // Page coordinates run up from the bottom and Word's run down from the top: on a page 792
      // high, an upright block with y1 = 720 starts at 72.
      const double y = safe_pos((page.height - b.y1) + (bh - h) * 0.5);
      // Large text goes behind the body text so that it does not cover it. A NaN size stays in
      // front.
      const int z = b.size < big || std::isnan(b.size) ? 1 : -2;
      const std::string style = fmt::format(
          "position:absolute;margin-left:{:.3f}pt;margin-top:{:.3f}pt;width:{:.3f}pt;height:{:.3f}pt;"
          "rotation:{:.3f};"
          "z-index:{};mso-position-horizontal-relative:page;mso-position-vertical-relative:page",
          x, y, w, h, theta, z);
      // Built once, because turned text puts the same content into both the DrawingML shape and
      // its VML fallback.
      const std::string t = fmt::format(
          "<w:txbxContent><w:p><w:pPr><w:spacing w:before=\"0\" "
          "w:after=\"0\"/></w:pPr>{}</w:p></w:txbxContent>",
          run_xml(b.text, b.size, b.bold, b.italic, b.color));
      const std::string v = fmt::format(
          "<w:pict><v:rect id=\"Text{}\" style=\"{}\" filled=\"f\" stroked=\"f\"><v:textbox "
          "inset=\"0,0,0,0\" "
          "style=\"mso-fit-shape-to-text:t\">{}</v:textbox><w10:wrap type=\"none\"/></v:rect></w:pict>",
          n, style, t);
      // Upright text needs just the VML box. Turned text is written twice: readers that know wps
      // take the DrawingML shape, others fall back to the VML one.
      if (!rotated(b.angle)) {
        body += fmt::format("<w:r>{}</w:r>", v);
        continue;
      }
      const auto cx = R(w * kEmu), cy = R(h * kEmu);
      // Geometry repeats the VML style in other units: lengths in EMU and the angle in 60000ths of
      // a degree, so 90 degrees is 5400000. behindDoc is 1 exactly where the VML z-index is -2.
      body += fmt::format(
          "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor distT=\"0\" "
          "distB=\"0\" "
          "distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\"{0}\" behindDoc=\"{1}\" locked=\"0\" "
          "layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH "
          "relativeFrom=\"page\">"
          "<wp:posOffset>{2}</wp:posOffset></wp:positionH><wp:positionV "
          "relativeFrom=\"page\"><wp:posOffset>{3}"
          "</wp:posOffset></wp:positionV><wp:extent cx=\"{4}\" cy=\"{5}\"/><wp:effectExtent l=\"0\" t=\"0\" "
          "r=\"0\" "
          "b=\"0\"/><wp:wrapNone/><wp:docPr id=\"{0}\" name=\"Text{0}\"/>"
          "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
          "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr "
          "txBox=\"1\"/><wps:spPr><a:xfrm rot=\"{6}\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"{4}\" "
          "cy=\"{5}\"/></a:xfrm>"
          "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></wps:spPr><wps:txbx>{7}</wps:txbx>"
          "<wps:bodyPr anchor=\"t\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\"><a:noAutofit/></wps:bodyPr>"
          "</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback>{8}"
          "</mc:Fallback></mc:AlternateContent></w:r>",
          n, z == -2 ? "1" : "0", R(x * kEmu), R(y * kEmu), cx, cy, R(theta * 60000), t, v);
    }
    for (const auto& img : page.images) {
      if (!admit(img)) continue;
      shapes = shapes == UINT32_MAX ? shapes : shapes + 1;
      // The number is fixed before the push at the end of the loop, after admit, so refused
      // pictures leave no gaps.
      const std::size_t n = media.size() + 1;
      std::string name = fmt::format("image{}.{}", n, img.extension);
      // width and height are the size before turning, so the frame is centred on the displayed box
      // and the rot attribute turns it in place. With x0 = 100, x1 = 300 and a width of 100, x is
      // (400 - 100) / 2 = 150.
      const double w = safe_size(img.width), h = safe_size(img.height);
      const double x = safe_pos(((img.x0 + img.x1) - w) / 2);
      const double y = safe_pos(page.height - (img.y0 + img.y1 + h) / 2);
      const auto cx = R(w * kEmu), cy = R(h * kEmu);
      // Pictures are anchored behind the text, which keeps text lying over them readable.
      body += fmt::format(
          "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
          "relativeHeight=\"{}\" behindDoc=\"1\" locked=\"0\" layoutInCell=\"1\" "
          "allowOverlap=\"1\"><wp:simplePos "
          "x=\"0\" y=\"0\"/><wp:positionH "
          "relativeFrom=\"page\"><wp:posOffset>{}</wp:posOffset></wp:positionH>"
          "<wp:positionV relativeFrom=\"page\"><wp:posOffset>{}</wp:posOffset></wp:positionV><wp:extent "
          "cx=\"{}\" "
          "cy=\"{}\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/>",
          n + 1, R(x * kEmu), R(y * kEmu), cx, cy);
      body += picture_graphic(n, name, fmt::format(" rot=\"{}\"", R(word_angle(img.angle) * 60000)), cx, cy);
      body += "</wp:anchor></w:drawing></w:r>";
      media.push_back(Media{std::move(name), img.data});
    }
    body += "</w:p>";
  }

  void table(const layout::Table& t) {
    // Appending the right edge turns n left edges into n gaps, one width per column. Gaps are
    // raised to 20 points and capped at 31680 twips: edges 72, 200 and 210 with x1 = 300 give
    // 2560, 400 and 1800.
    std::vector<double> edges = t.columns;
    edges.push_back(t.x1);
    std::vector<std::int64_t> widths;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
      double gap = edges[i + 1] - edges[i];
      // std::max would pass a NaN first argument through, and R would then make the column 0 wide.
      if (std::isnan(gap)) gap = 20;
      widths.push_back(std::min<std::int64_t>(R(std::max(gap, 20.0) * 20), 31680));
    }
    body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
      body += fmt::format("<w:{} w:val=\"nil\"/>", side);
    body += "</w:tblBorders></w:tblPr><w:tblGrid>";
    for (auto w : widths) body += fmt::format("<w:gridCol w:w=\"{}\"/>", w);
    body += "</w:tblGrid>";
    for (const auto& row : t.rows) {
      body += "<w:tr>";
      // The grid column the next cell starts in; it moves on by the span, not by one.
      std::size_t c = 0;
      for (const auto& cell : row) {
        const std::size_t s = std::max<std::uint32_t>(cell.span, 1);
        std::int64_t width = 0;
        // Sums the columns the cell covers, clipped to the grid. Comparing s with the columns
        // left, instead of adding it to c first, keeps a huge span from wrapping.
        if (c < widths.size())
          for (std::size_t k = c; k < c + std::min(s, widths.size() - c); ++k) width += widths[k];
        const std::string extra = s >= 2 ? fmt::format("<w:gridSpan w:val=\"{}\"/>", s) : std::string();
        body += fmt::format("<w:tc><w:tcPr><w:tcW w:w=\"{}\" w:type=\"dxa\"/>{}</w:tcPr><w:p>{}</w:p></w:tc>",
                            width, extra, run_xml(cell.text, cell.size, cell.bold, cell.italic, cell.color));
        c = c > SIZE_MAX - s ? SIZE_MAX : c + s;
      }
      // Fills a short row up to the grid: with four columns and cells spanning 2 and 1, c is 3 and
      // one empty cell follows. The w:p is needed because a table cell must hold a paragraph.
      for (; c < widths.size(); ++c)
        body += "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc>";
      body += "</w:tr>";
    }
    body += "</w:tbl>";
  }

  // Shrinks a picture to the page's text area in proportion and never enlarges it. At 936 by 300
  // points on a 612 by 792 page the scales are 468 / 936 = 0.5 and 612 / 300 = 2.04, so it becomes
  // 468 by 150.
  void inline_image(const layout::Image& img, const Metrics& m) {
    if (!admit(img)) return;
    const std::size_t n = media.size() + 1;
    std::string name = fmt::format("image{}.{}", n, img.extension);
    double w = img.x1 - img.x0, h = img.y1 - img.y0;
    w = std::isnan(w) ? 1 : std::max(w, 1.0);
    h = std::isnan(h) ? 1 : std::max(h, 1.0);
    double scale = m.area_w / w;
    const double second = m.area_h / h;
    if (!std::isnan(second)) scale = std::min(scale, second);
    scale = std::min(scale, 1.0);
    const double ex = w * scale * kEmu, ey = h * scale * kEmu;
    // An infinite side makes the scale 0 and the product NaN; such an extent is written as 0.
    const auto cx = std::isfinite(ex) ? R(ex) : 0, cy = std::isfinite(ey) ? R(ey) : 0;
    body += fmt::format(
        "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent "
        "cx=\"{}\" "
        "cy=\"{}\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>",
        cx, cy);
    body += picture_graphic(n, name, "", cx, cy);
    body += "</wp:inline></w:drawing></w:r></w:p>";
    media.push_back(Media{std::move(name), img.data});
  }

  // Returns whether the page's last item was a table.
  bool flowing_page(const layout::Page& page, const Metrics& m) {
    bool last_table = false;
    // The page goes in alone, so no page break comes back: those stand before every page but the
    // first. The change of page comes from the section docx() writes. The runs point into
    // page.blocks, so the page must stay valid throughout the loop.
    for (const auto& item : layout::items(std::span(&page, 1))) {
      bool is_table = false;
      if (const auto* p = std::get_if<layout::item::Paragraph>(&item)) {
        body += "<w:p>";
        if (p->heading == 1) body += "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>";
        if (p->heading == 2) body += "<w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>";
        for (const auto& run : p->runs)
          body += run_xml(run.text, run.block->size, run.block->bold, run.block->italic, run.block->color);
        body += "</w:p>";
      } else if (const auto* t = std::get_if<layout::item::Table>(&item)) {
        // Word joins two tables that follow each other directly; an empty paragraph keeps them
        // apart.
        if (last_table) body += "<w:p/>";
        table(t->table);
        is_table = true;
      } else if (const auto* i = std::get_if<layout::item::Image>(&item)) {
        inline_image(*i->image, m);
      } else {
        body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
      }
      last_table = is_table;
    }
    return last_table;
  }

  // Writes each comment's text to the comments part and its reference to the body under the same
  // id. It has to run before docx() closes the page's section, or the references would land on the
  // next page.
  void page_comments(const layout::Page& page) {
    std::vector<std::size_t> ids;
    for (const auto& c : page.comments) {
      // The limit covers the whole document; comments past it are dropped.
      if (comment_count >= kMaxComments) break;
      const std::size_t id = comment_count++;
      std::string author(text::trim(c.author));
      if (author.empty()) author = "QUARN";
      // A date w_date does not recognise is left out and the comment is kept.
      const auto date = c.date ? w_date(*c.date) : std::nullopt;
      comments += fmt::format(
          "<w:comment w:id=\"{}\" w:author=\"{}\"{} w:initials=\"{}\"><w:p><w:r><w:t "
          "xml:space=\"preserve\">{}</w:t></w:r></w:p></w:comment>",
          id, esc(author), date ? fmt::format(" w:date=\"{}\"", *date) : std::string(), esc(initials(author)),
          esc(c.text));
      ids.push_back(id);
    }
    if (ids.empty()) return;
    body += "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/></w:pPr>";
    // The range starts and ends at the same point, so the comment hangs on this paragraph without
    // marking any text.
    for (auto id : ids)
      body += fmt::format(
          "<w:commentRangeStart w:id=\"{0}\"/><w:commentRangeEnd w:id=\"{0}\"/><w:r><w:commentReference "
          "w:id=\"{0}\"/></w:r>",
          id);
    body += "</w:p>";
  }

  // The first letter (or first character) of each of the first two words,
  // upper-cased.
  static std::string initials(std::string_view author) {
    // A letter is preferred to a word's first character, so "page (editor) two" gives "PE", while
    // "42 pages" gives "4P" because the first word has no letter.
    std::string out;
    std::size_t words = 0, pos = 0;
    bool in_word = false;
    char32_t first = 0, letter = 0;  // 0: none yet
    auto flush = [&] {
      if (!in_word) return;
      const char32_t c = letter != 0 ? letter : first;
      // The full mapping: a letter whose capital is two letters (ß, ﬁ)
      // gives the first of them.
      icu::UnicodeString upper(static_cast<UChar32>(c));
      // The root locale keeps the result independent of the system's language; Turkish rules, for
      // instance, capitalise i differently.
      upper.toUpper(icu::Locale::getRoot());
      quarn_platform::utf8::append(out, upper.isEmpty() ? c : static_cast<char32_t>(upper.char32At(0)));
      ++words;
      in_word = false;
      first = letter = 0;
    };
    while (pos < author.size() && words < 2) {
      const char32_t c = quarn_platform::utf8::next_lossy(author, pos);
      if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
        flush();
        continue;
      }
      if (!in_word) first = c;
      in_word = true;
      if (letter == 0 && u_isalpha(static_cast<UChar32>(c))) letter = c;
    }
    // A word at the end of the text has no white space after it to trigger flush, so a one-word
    // author would otherwise get no initials.
    if (words < 2) flush();
    return out;
  }
};

// Nothing is escaped here, so the arguments must already be fit for an XML attribute.
std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return fmt::format("<Relationship Id=\"{}\" Type=\"{}\" Target=\"{}\"/>", id, type, target);
}

}  // namespace

// Cheapest test first: one turned block decides. Then pictures are tested against the text, then
// large text against the other blocks.
bool positioned(const layout::Page& page) {
  for (const auto& b : page.blocks)
    if (rotated(b.angle)) return true;
  const double big = 2 * std::max(layout::body_size(std::span(&page, 1)), 1.0);
  // One budget for all comparisons on the page, since they grow with the square of the block
  // count: 1000 large blocks need 1000 * 999 = 999,000 tests and still fit. When it runs out, the
  // lambda returns nothing and the page counts as flowing.
  std::size_t tests = 0;
  auto against = [&](const Box& box, const layout::Block* self) -> std::optional<bool> {
    for (const auto& other : page.blocks) {
      // A large block would otherwise overlap itself and make the answer true.
      if (&other == self) continue;
      if (tests++ >= kMaxOverlapTests) return std::nullopt;
      if (overlaps(box, Box{other.x0, other.y0, other.x1, other.y1})) return true;
    }
    return false;
  };
  for (const auto& img : page.images) {
    const auto r = against(Box{img.x0, img.y0, img.x1, img.y1}, nullptr);
    if (!r) return false;
    if (*r) return true;
  }
  for (const auto& b : page.blocks) {
    // Written as a negation so that a NaN size is skipped as well.
    if (!(b.size >= big)) continue;
    const auto r = against(Box{b.x0, b.y0, b.x1, b.y1}, &b);
    if (!r) return false;
    if (*r) return true;
  }
  return false;
}

std::optional<std::string> w_date(std::string_view d) {
  // The exact length comes first, so the loop can index d by the shape's positions. Digits are
  // matched by place and not by range.
  if (d.size() != 16) return std::nullopt;
  constexpr std::string_view shape = "dddd-dd-dd dd:dd";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == 'd' ? (d[i] >= '0' && d[i] <= '9') : d[i] == shape[i];
    if (!ok) return std::nullopt;
  }
  return fmt::format("{}T{}:00", d.substr(0, 10), d.substr(11));
}

// w:sz counts half points: 11.25 gives 22.5 and is written as 23. A size that is not finite
// becomes 24, which is 12 points. The properties follow the order the schema lays down (b, i,
// color, sz), and xml:space keeps blanks at the ends of the text.
std::string run_xml(std::string_view text, double size, bool bold, bool italic,
                    const layout::Colour& colour) {
  std::string props;
  if (bold) props += "<w:b/>";
  if (italic) props += "<w:i/>";
  if (auto h = hex(colour)) props += fmt::format("<w:color w:val=\"{}\"/>", *h);
  const std::int64_t half = std::isfinite(size) ? std::clamp<std::int64_t>(R(size * 2), 2, 3276) : 24;
  props += fmt::format("<w:sz w:val=\"{}\"/>", half);
  return fmt::format("<w:r><w:rPr>{}</w:rPr><w:t xml:space=\"preserve\">{}</w:t></w:r>", props, esc(text));
}

// Uses the same metrics() that inline_image scales to, so page margins and picture sizes agree.
// Header and footer sit at half the top margin.
std::string section(double width, double height) {
  const Metrics m = metrics(width, height);
  return fmt::format(
      "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"{}\" w:h=\"{}\"/><w:pgMar w:top=\"{}\" "
      "w:right=\"{}\" "
      "w:bottom=\"{}\" w:left=\"{}\" w:header=\"{}\" w:footer=\"{}\" w:gutter=\"0\"/></w:sectPr>",
      m.pw, m.ph, m.mt, m.ml, m.mt, m.ml, m.mt / 2, m.mt / 2);
}

// The document part's XML gathered before it is packed.
constexpr std::size_t kPackBytes = 64u << 10;

// The held view is a local that borrows the span; it lasts for the whole call.
std::vector<std::uint8_t> docx(std::span<const layout::Page> pages, std::string_view title) {
  layout::HeldPages held(pages);
  return docx(held, title);
}

// Settles the background, writes the body page by page, then builds the other parts. Relationships
// and content types come last because they depend on which pictures, comments and background
// turned up.
std::vector<std::uint8_t> docx(layout::PageSource& pages, std::string_view title) {
  // WordprocessingML has one background for the whole document, so it is set only when the pages
  // agree on one colour, and left out when that is white. A page without a background rules it
  // out.
  std::optional<std::string> background;
  if (pages.size() > 0) {
    bool same = true;
    std::array<std::uint8_t, 3> first{};
    for (std::size_t p = 0; p < pages.size() && same; ++p) {
      const auto shown = pages.background(p);
      if (!shown) {
        same = false;
        break;
      }
      const auto& c = *shown;
      // Compared as 8-bit values, so differences lost in rounding do not matter: 0.5 and 0.501
      // both become 128.
      const auto v = channels(c);
      if (p == 0) first = v;
      same = v == first;
    }
    if (same && first != std::array<std::uint8_t, 3>{255, 255, 255})
      background = fmt::format("{:02X}{:02X}{:02X}", first[0], first[1], first[2]);
  }
  // The document part is written in place, its opening first, and packed
  // a page at a time once a part's worth has gathered: the body of a long
  // document (4 MB of XML for 117 pages) would otherwise be most of what
  // the export holds.
  zip::Packing document_part;
  Writer w;
  w.body = fmt::format(
      "{}<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
      "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">{}<w:body>",
      kDecl, background ? fmt::format("<w:background w:color=\"{}\"/>", *background) : std::string());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // The reference may be gone once the next page is asked for. What outlives the loop turn is
    // copied into the writer, and picture bytes are kept by shared pointer.
    const auto& page = pages.page(p);
    const Metrics m = metrics(page.width, page.height);
    const bool as_shapes =
        page.layout == layout::kPositioned || (page.layout == layout::kDecide && positioned(page));
    bool last_table = false;
    if (as_shapes)
      w.positioned_page(page);
    else
      last_table = w.flowing_page(page, m);
    w.page_comments(page);
    // In Word a section's properties sit in its last paragraph, except those of the final section,
    // which are a direct child of the body.
    if (p + 1 < pages.size()) {
      w.body += fmt::format(
          "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
          "w:lineRule=\"exact\"/>{}</w:pPr></w:p>",
          section(page.width, page.height));
    } else {
      // The body needs a paragraph after a closing table, and a page with neither text nor
      // pictures needs one to exist at all.
      if (last_table || (page.blocks.empty() && page.images.empty()))
        w.body += "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/></w:pPr></w:p>";
      w.body += section(page.width, page.height);
    }
    if (w.body.size() >= kPackBytes) {
      document_part.write(w.body);
      w.body.clear();
    }
  }

  const bool has_comments = w.comment_count > 0;

  w.body += "</w:body></w:document>";
  document_part.write(w.body);
  // Swapping with an empty string releases the buffer before the remaining parts are built, which
  // clear() need not do.
  std::string().swap(w.body);

  // The ids Heading1 and Heading2 are the ones flowing_page refers to. The styles set no font
  // size, as run_xml writes one on each run.
  const std::string styles = fmt::format(
      "{}<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
      "<w:pPr><w:spacing w:after=\"120\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn "
      "w:val=\"Normal\"/>"
      "<w:next w:val=\"Normal\"/><w:pPr><w:keepNext/><w:spacing w:before=\"240\"/><w:outlineLvl "
      "w:val=\"0\"/></w:pPr>"
      "<w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn "
      "w:val=\"Normal\"/>"
      "<w:next w:val=\"Normal\"/><w:pPr><w:keepNext/><w:spacing w:before=\"200\"/><w:outlineLvl "
      "w:val=\"1\"/></w:pPr>"
      "<w:rPr><w:b/></w:rPr></w:style></w:styles>",
      kDecl);

  const std::string core = fmt::format(
      "{}<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>{}</dc:title></cp:coreProperties>",
      kDecl, esc(title));

  constexpr std::string_view kRelsOpen =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string root_rels = fmt::format(
      "{}{}{}{}</Relationships>", kDecl, kRelsOpen,
      relationship("rId1", fmt::format("{}/officeDocument", kRelNs), "word/document.xml"),
      relationship("rId2",
                   "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                   "docProps/core.xml"));
  std::string doc_rels = fmt::format(
      "{}{}{}", kDecl, kRelsOpen, relationship("rIdStyles", fmt::format("{}/styles", kRelNs), "styles.xml"));
  // Must count as picture_graphic does: media[0] is rIdImg1.
  for (std::size_t n = 0; n < w.media.size(); ++n)
    doc_rels += relationship(fmt::format("rIdImg{}", n + 1), fmt::format("{}/image", kRelNs),
                             fmt::format("media/{}", w.media[n].name));
  if (background) doc_rels += relationship("rIdSettings", fmt::format("{}/settings", kRelNs), "settings.xml");
  if (has_comments)
    doc_rels += relationship("rIdComments", fmt::format("{}/comments", kRelNs), "comments.xml");
  doc_rels += "</Relationships>";

  // The png and jpg defaults cover the media files, so a picture with another extension would need
  // its own entry here.
  std::string types = fmt::format(
      "{}<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>",
      kDecl);
  // The background and comments parts each appear in three places that must agree: relationship,
  // content type and the archive entry itself.
  if (background)
    types +=
        "<Override PartName=\"/word/settings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
  if (has_comments)
    types +=
        "<Override PartName=\"/word/comments.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";
  types += "</Types>";

  zip::Zip z;
  z.add("[Content_Types].xml", types, true);
  z.add("_rels/.rels", root_rels, true);
  z.add("docProps/core.xml", core, true);
  z.add("word/document.xml", std::move(document_part));
  z.add("word/styles.xml", styles, true);
  z.add("word/_rels/document.xml.rels", doc_rels, true);
  // Word shows the w:background colour in its page view only with displayBackgroundShape set.
  if (background)
    z.add(
        "word/settings.xml",
        fmt::format("{}<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                    "<w:displayBackgroundShape/></w:settings>",
                    kDecl),
        true);
  if (has_comments)
    z.add("word/comments.xml",
          fmt::format(
              "{}<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">{}"
              "</w:comments>",
              kDecl, w.comments),
          true);
  // Stored without deflating, since PNG and JPEG data is already compressed. The pointer is never
  // null here because admit refuses pictures without data.
  for (const auto& m : w.media) z.add(fmt::format("word/media/{}", m.name), *m.data, false);
  return std::move(z).finish();
}

}  // namespace quarn_export::as_docx
