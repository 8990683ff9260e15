/*
 * Turns laid-out pages into a PowerPoint package: the parts are built as XML strings and then
 * packed into a zip. pptx() fixes one slide size from the first page, then has Deck::slide() turn
 * the pages into slides one after another. slide() pulls out tables and a title, sorts the rest
 * from top to bottom, and writes pictures, title, text boxes and tables as shapes. Picture bytes
 * collect in the shared Deck::media list during those calls, so the slides have to be built before
 * the media entries are added to the zip. Page coordinates are in points with y growing upwards,
 * while slide coordinates are in EMU with y growing downwards.
 */
#include "quarn_export/pptx.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "quarn_export/as_docx.hpp"
#include "quarn_export/as_html.hpp"
#include "quarn_export/numbers.hpp"
#include "quarn_export/text.hpp"
#include "quarn_export/zip.hpp"

namespace quarn_export::pptx {

using as_html::esc;
using numbers::sat_cast;
using numbers::total_key;
using numbers::total_less;

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// Upper bound for positions and sizes, about 78,740 points. It keeps extreme input from producing
// numbers that a reader of the file would refuse.
constexpr std::int64_t kMaxEmu = 1'000'000'000;
// EMU in one point: 914,400 to the inch divided by 72.
constexpr std::int64_t kPt = 12'700;
// Head of the shape tree, shared by slides, master and layout. It takes shape id 1, which is why
// slide() numbers its own shapes from 2.
constexpr std::string_view kGroup =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/>"
    "</a:xfrm></p:grpSpPr>";

// Points to EMU, limited to 0..kMaxEmu, so 72 gives 914,400 and -5 gives 0. Infinity is settled
// before the cast: positive becomes the maximum, negative becomes 0.
std::int64_t emu(double v) {
  const double p = v * kPt;
  if (std::isinf(p)) return p > 0 ? kMaxEmu : 0;
  return std::clamp<std::int64_t>(sat_cast<std::int64_t>(p), 0, kMaxEmu);
}

// Slide width and height, side and top margins, and the width between the side margins, all in
// EMU. The margins double as the position for coordinates that are not finite.
struct Geometry {
  std::int64_t w, h, mx, my, cw;
  // A position right of the slide is pulled back to its right edge, so w - left is never negative
  // for the callers that compute a width from it.
  std::int64_t left(double l) const { return std::isfinite(l) ? std::min(emu(l), w) : mx; }
  // Flips the y axis. On a slide 6,858,000 high, a top edge at 500 points becomes 6,858,000 -
  // 6,350,000 = 508,000 from the top. Something above the page lands at 0.
  std::int64_t top(double t) const { return std::isfinite(t) ? std::max<std::int64_t>(h - emu(t), 0) : my; }
};

// One slide dimension, held between 72 and 4,032 points, the 1 to 56 inches that PowerPoint
// accepts. Written as a negated test so that NaN takes the fallback together with zero, negative
// and infinite values.
std::int64_t side(double v, std::int64_t fallback) {
  if (!(std::isfinite(v) && v > 0)) return fallback;
  return std::clamp<std::int64_t>(sat_cast<std::int64_t>(v * kPt), 914'400, 51'206'400);
}

// The format has a single slide size for the whole presentation, so the first page decides and
// later pages are placed on that size. Without pages it is 720 by 540 points.
Geometry geometry(std::span<const layout::Page> pages) {
  Geometry g{};
  g.w = pages.empty() ? 9'144'000 : side(pages[0].width, 9'144'000);
  g.h = pages.empty() ? 6'858'000 : side(pages[0].height, 6'858'000);
  // A sixteenth of the width, within limits: 9,144,000 gives a margin of 571,500 and leaves cw at
  // 8,001,000. Even the narrowest slide, 914,400, keeps a positive cw of 194,400, which the
  // scaling in table() relies on.
  g.mx = std::clamp<std::int64_t>(g.w / 16, 360'000, 914'400);
  g.my = std::clamp<std::int64_t>(g.h / 16, 360'000, 914'400);
  g.cw = g.w - 2 * g.mx;
  return g;
}

std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return fmt::format("<Relationship Id=\"{}\" Type=\"{}/{}\" Target=\"{}\"/>", id, kRel, type, target);
}

// Cell properties with a thin grey line on the four sides. The schema fixes the order left, right,
// top, bottom, so the list must not be rearranged.
std::string borders() {
  std::string out = "<a:tcPr>";
  for (const char* l : {"lnL", "lnR", "lnT", "lnB"})
    out +=
        fmt::format("<a:{0} w=\"12700\"><a:solidFill><a:srgbClr val=\"999999\"/></a:solidFill></a:{0}>", l);
  return out + "</a:tcPr>";
}

// Something to place on a slide, with the top and left that slide() sorts by. An image is held as
// a pointer into the page, so the page must outlive the item; runs and tables are moved in.
struct Body {
  double top, left;
  std::variant<std::vector<layout::Run>, layout::Table, const layout::Image*> item;
};

// A file for ppt/media. The bytes are shared with the layout image, not copied, and stay alive
// until pptx() writes the zip.
struct Media {
  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};

struct Deck {
  Geometry g;
  // One part per placed picture, counted across the whole presentation, also
  // when the same bytes are placed on several pages.
  std::vector<Media> media;

  // Queues the picture and returns its index. The name is built from the size before the push, so
  // the first is image1. Callers must have checked that data is set, because pptx() dereferences
  // it later.
  std::size_t media_for(const layout::Image& img) {
    media.push_back(Media{fmt::format("image{}.{}", media.size() + 1, img.extension), img.data});
    return media.size() - 1;
  }

  // A table as a graphic frame. Column widths come from the distances between neighbouring left
  // edges, closed off by the table's right edge: columns 50 and 150 with x1 at 300 give 100 and
  // 150 points.
  std::string table(const layout::Table& t, std::uint32_t id) const {
    std::vector<double> edges = t.columns;
    edges.push_back(t.x1);
    std::vector<double> widths;
    double sum = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
      double w = edges[i + 1] - edges[i];
      // The negated test also catches NaN, so unordered or broken edges still give a column of 20
      // points.
      if (!(w >= 20)) w = 20;
      widths.push_back(w);
      sum += w;
    }
    // Shrinks a table that is too wide and never stretches a narrow one. With cw at 8,001,000,
    // widths adding up to 1,260 points need 16,002,000, so f becomes 0.5. Testing sum first avoids
    // dividing by zero when there are no columns.
    double f = 1;
    if (sum > 0 && static_cast<double>(g.cw) / (sum * kPt) < 1) f = static_cast<double>(g.cw) / (sum * kPt);
    std::vector<std::int64_t> cols;
    std::int64_t total = 0;
    for (double w : widths) {
      // The floor of 10 points is applied after scaling, so a table with very many columns can
      // still end up wider than cw. The frame width uses the total of these final values, so it
      // agrees with the grid.
      cols.push_back(std::max<std::int64_t>(sat_cast<std::int64_t>(w * f * kPt), 127'000));
      total += cols.back();
    }
    // 24 points a row, the same 304,800 that is written as the row height below.
    const std::int64_t height =
        std::min<std::int64_t>(static_cast<std::int64_t>(t.rows.size()) * 304'800, kMaxEmu);
    std::string out = fmt::format(
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"{0}\" name=\"Table {0}\"/><p:cNvGraphicFramePr>"
        "<a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm>"
        "<a:off x=\"{1}\" y=\"{2}\"/><a:ext cx=\"{3}\" cy=\"{4}\"/></p:xfrm><a:graphic><a:graphicData "
        "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblPr/><a:tblGrid>",
        id, g.left(t.x0), g.top(t.y1), total, height);
    for (auto c : cols) out += fmt::format("<a:gridCol w=\"{}\"/>", c);
    out += "</a:tblGrid>";
    const std::string b = borders();
    const std::string empty = "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody>" + b + "</a:tc>";
    for (const auto& row : t.rows) {
      out += "<a:tr h=\"304800\">";
      std::size_t used = 0;
      for (const auto& cell : row) {
        const std::string run = run_drawingml(cell.text, cell.size, cell.bold, cell.italic, cell.color);
        // A span of 0 is treated like 1.
        if (cell.span < 2) {
          out += fmt::format("<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>{}</a:p></a:txBody>{}</a:tc>", run,
                             b);
          ++used;
        } else {
          out += fmt::format(
              "<a:tc gridSpan=\"{}\"><a:txBody><a:bodyPr/><a:lstStyle/><a:p>{}</a:p></a:txBody>{}</a:tc>",
              cell.span, run, b);
          // DrawingML wants a cell element for each grid column, also below a merge. A span of 3
          // is written as one cell with gridSpan 3 followed by two hMerge cells, and counts as 3
          // in used.
          for (std::uint32_t k = 1; k < cell.span; ++k)
            out += "<a:tc hMerge=\"1\"><a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody>" + b + "</a:tc>";
          used += cell.span;
        }
      }
      // Rows that cover fewer columns than the grid are filled up with empty bordered cells, since
      // a row short of cells does not match the grid.
      for (; used < cols.size(); ++used) out += empty;
      out += "</a:tr>";
    }
    return out + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  }

  // One text box for a group of neighbouring paragraphs, with one a:p for each run list. The box
  // is placed by the bounds of the blocks behind the runs.
  std::string text_box(const std::vector<const std::vector<layout::Run>*>& group, std::uint32_t id) const {
    std::string paras;
    // NaN stands for "no value yet". Coordinates that are not finite are passed over, so one bad
    // block does not spoil the bounds. If no usable value is found, left() and top() fall back to
    // the margins.
    double x0 = NAN, y1 = NAN, y0 = NAN;
    auto lower = [](double& m, double v) {
      if (std::isfinite(v) && (std::isnan(m) || v < m)) m = v;
    };
    for (const auto* runs : group) {
      paras += "<a:p>";
      for (const auto& run : *runs) {
        const auto& b = *run.block;
        paras += run_drawingml(run.text, b.size, b.bold, b.italic, b.color);
        lower(x0, b.x0);
        lower(y0, b.y0);
        if (std::isfinite(b.y1) && (std::isnan(y1) || b.y1 > y1)) y1 = b.y1;
      }
      paras += "</a:p>";
    }
    const auto left = g.left(x0), top = g.top(y1);
    const double diff = y1 - y0;
    // At least 12 points high, also when the bounds are unknown or reversed. The box is marked to
    // fit its text, so this is a starting height.
    const std::int64_t height =
        std::clamp<std::int64_t>(emu(std::isnan(diff) ? 12 : std::max(diff, 12.0)), kPt, kMaxEmu);
    // Reaches to the right edge of the slide but is no wider than cw. On a slide 9,144,000 wide, a
    // left of 3,810,000 leaves 5,334,000. The floor of one point keeps a box at the very edge from
    // having no width.
    const std::int64_t width = std::max<std::int64_t>(std::min(g.w - left, g.cw), kPt);
    return fmt::format(
        "<p:sp><p:nvSpPr><p:cNvPr id=\"{0}\" name=\"TextBox {0}\"/><p:cNvSpPr "
        "txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
        "<p:spPr><a:xfrm><a:off x=\"{1}\" y=\"{2}\"/><a:ext cx=\"{3}\" cy=\"{4}\"/></a:xfrm><a:prstGeom "
        "prst=\"rect\">"
        "<a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap=\"square\" "
        "rtlCol=\"0\"><a:spAutoFit/>"
        "</a:bodyPr><a:lstStyle/>{5}</p:txBody></p:sp>",
        id, left, top, width, height, paras);
  }

  // One slide's XML and its relationships.
  std::pair<std::string, std::string> slide(const layout::Page& page) {
    auto found = layout::tables(page.blocks);
    // Blocks that must not appear as ordinary text: first those taken up by tables, then the
    // title. The resize makes the vector cover all blocks before it is indexed.
    std::vector<bool> used = found.taken;
    used.resize(page.blocks.size(), false);
    std::optional<std::size_t> title;
    for (std::size_t i = 0; i < page.blocks.size(); ++i) {
      if (used[i] || text::trim(page.blocks[i].text).empty()) continue;
      // The largest non-blank block outside the tables becomes the title. On equal sizes the later
      // one wins, so sizes 12, 24, 24 pick the third block.
      if (!title || !total_less(page.blocks[i].size, page.blocks[*title].size)) title = i;
    }
    // Marked before paragraphs() runs, so the title is not written a second time in a text box.
    if (title) used[*title] = true;
    std::vector<Body> items;
    for (auto& runs : layout::paragraphs(page.blocks, used))
      if (!runs.empty()) {
        // The first run's block gives the position of the whole paragraph. Empty run lists are
        // dropped above because front() needs an element.
        const auto& b = *runs.front().block;
        items.push_back(Body{b.y1, b.x0, std::move(runs)});
      }
    for (auto& t : found.tables) {
      // Read before the table is moved into the item.
      const double top = t.y1, left = t.x0;
      items.push_back(Body{top, left, std::move(t)});
    }
    for (const auto& img : page.images) items.push_back(Body{img.y1, img.x0, &img});
    // Reading order: higher y first, then from left to right, with ties kept in the order of
    // insertion (paragraphs, tables, images). Sorting needs a consistent order, which plain
    // comparison of doubles does not give once a NaN is present.
    std::stable_sort(items.begin(), items.end(), [](const Body& a, const Body& b) {
      if (total_key(a.top) != total_key(b.top)) return total_less(b.top, a.top);
      return total_less(a.left, b.left);
    });

    std::string shapes, rels;
    std::uint32_t id = 1;
    std::size_t pictures = 0;
    // Pictures get a pass of their own before title and text. Shapes later in the tree are drawn
    // on top, so a full-page picture stays behind the words.
    for (const auto& item : items) {
      const auto* pimg = std::get_if<const layout::Image*>(&item.item);
      // Images without bytes get no shape, no relationship and no media entry, so media holds only
      // entries with data.
      if (!pimg || !(*pimg)->data || (*pimg)->data->empty()) continue;
      const auto& img = **pimg;
      ++id;
      const std::size_t m = media_for(img);
      // Numbered per slide, since relationship ids need to be unique just within their own part.
      // The media name it points to is numbered across the deck.
      const std::string rid = fmt::format("rIdImg{}", ++pictures);
      rels += relationship(rid, "image", "../media/" + media[m].name);
      const auto left = g.left(img.x0), top = g.top(img.y1);
      auto extent = [](double d) {
        return (std::isfinite(d) && d > 0) ? std::min<std::int64_t>(sat_cast<std::int64_t>(d * kPt), kMaxEmu)
                                           : kPt;
      };
      // Cut so that the picture ends at the slide's edge. The inner max keeps the upper limit from
      // falling below kPt when the picture starts at the edge; std::clamp is undefined with
      // reversed limits.
      const auto cx = std::clamp<std::int64_t>(extent(img.x1 - img.x0), kPt, std::max(g.w - left, kPt));
      const auto cy = std::clamp<std::int64_t>(extent(img.y1 - img.y0), kPt, std::max(g.h - top, kPt));
      shapes += fmt::format(
          "<p:pic><p:nvPicPr><p:cNvPr id=\"{0}\" name=\"Picture {0}\"/><p:cNvPicPr><a:picLocks "
          "noChangeAspect=\"1\"/>"
          "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
          "r:embed=\"{1}\"/><a:stretch><a:fillRect/></a:stretch>"
          "</p:blipFill><p:spPr><a:xfrm><a:off x=\"{2}\" y=\"{3}\"/><a:ext cx=\"{4}\" cy=\"{5}\"/></a:xfrm>"
          "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>",
          id, rid, left, top, cx, cy);
    }
    if (title) {
      const auto& b = page.blocks[*title];
      ++id;
      // One and a half times the type size, at least 36 points: size 40 gives 60 points, size 20
      // gives 36. NaN has to be replaced first, as it would pass through the arithmetic.
      const double size = std::isnan(b.size) ? 36 : b.size;
      const auto height =
          std::min<std::int64_t>(sat_cast<std::int64_t>(std::max(1.5 * size, 36.0) * kPt), kMaxEmu);
      shapes += fmt::format(
          "<p:sp><p:nvSpPr><p:cNvPr id=\"{0}\" name=\"Title {0}\"/><p:cNvSpPr "
          "txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
          "<p:spPr><a:xfrm><a:off x=\"{1}\" y=\"{2}\"/><a:ext cx=\"{3}\" cy=\"{4}\"/></a:xfrm><a:prstGeom "
          "prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap=\"square\" "
          "rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p>{5}</a:p></p:txBody></p:sp>",
          id, g.left(b.x0), g.top(b.y1), g.cw, height,
          run_drawingml(b.text, b.size, b.bold, b.italic, b.color));
    }
    // Pointers into items, which must not change from here on.
    std::vector<const std::vector<layout::Run>*> group;
    // Closes the current text box, if there is one. Paragraphs that follow each other share a box,
    // and a table or image ends it: P1, P2, table, P3 become a box with P1 and P2, the table, and
    // a box with P3.
    auto flush = [&] {
      if (group.empty()) return;
      shapes += text_box(group, ++id);
      group.clear();
    };
    for (const auto& item : items) {
      if (const auto* runs = std::get_if<std::vector<layout::Run>>(&item.item)) {
        group.push_back(runs);
      } else if (const auto* t = std::get_if<layout::Table>(&item.item)) {
        flush();
        shapes += table(*t, ++id);
      } else {
        // The picture itself is already written; here it just separates the text above it from the
        // text below.
        flush();
      }
    }
    // Writes the paragraphs after the last table or image, which would otherwise be lost.
    flush();
    const std::string xml = fmt::format(
        "{}<p:sld "
        "{}><p:cSld><p:spTree>{}{}</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></"
        "p:sld>",
        kDecl, kNs, kGroup, shapes);
    const std::string rel_xml = fmt::format(
        "{}<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">{}{}</Relationships>",
        kDecl, relationship("rIdLayout", "slideLayout", "../slideLayouts/slideLayout1.xml"), rels);
    return {xml, rel_xml};
  }
};

// A minimal theme, which the slide master has to refer to. The schema fixes the order of the
// colours: dk1 and lt1 stand in the template, and the list here continues from dk2.
std::string theme() {
  std::string colours;
  const std::pair<const char*, const char*> scheme[] = {
      {"dk2", "1F497D"},     {"lt2", "EEECE1"},     {"accent1", "4F81BD"}, {"accent2", "C0504D"},
      {"accent3", "9BBB59"}, {"accent4", "8064A2"}, {"accent5", "4BACC6"}, {"accent6", "F79646"},
      {"hlink", "0000FF"},   {"folHlink", "800080"}};
  for (const auto& [n, v] : scheme) colours += fmt::format("<a:{0}><a:srgbClr val=\"{1}\"/></a:{0}>", n, v);
  // phClr is a placeholder that takes the colour of the shape using the style. The format asks for
  // at least three fills, lines, effects and background fills, hence the threefold repeats below.
  const std::string fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  std::string lines;
  for (const char* w : {"9525", "25400", "38100"}) lines += fmt::format("<a:ln w=\"{}\">{}</a:ln>", w, fill);
  return fmt::format(
      "{0}<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
      "<a:themeElements><a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\" "
      "lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>{1}</a:clrScheme><a:fontScheme "
      "name=\"Office\">"
      "<a:majorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
      "</a:fontScheme><a:fmtScheme "
      "name=\"Office\"><a:fillStyleLst>{2}{2}{2}</a:fillStyleLst><a:lnStyleLst>{3}"
      "</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></"
      "a:effectStyle><a:effectStyle><a:effectLst/>"
      "</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></"
      "a:effectStyleLst><a:bgFillStyleLst>{2}{2}{2}"
      "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>",
      kDecl, colours, fill, lines);
}

}  // namespace

// One text run. Sizes are in hundredths of a point, so 10.5 becomes 1050, held to 1..4,000 points;
// a size that is not finite becomes 12 points. Without a colour value the fill is left out and the
// run inherits its colour.
std::string run_drawingml(std::string_view text, double size, bool bold, bool italic,
                          const layout::Colour& colour) {
  const std::int64_t sz =
      std::isfinite(size) ? std::clamp<std::int64_t>(sat_cast<std::int64_t>(size * 100), 100, 400'000) : 1200;
  std::string attrs = fmt::format(" sz=\"{}\"", sz);
  if (bold) attrs += " b=\"1\"";
  if (italic) attrs += " i=\"1\"";
  const auto h = as_docx::hex(colour);
  const std::string fill =
      h ? fmt::format("<a:solidFill><a:srgbClr val=\"{}\"/></a:solidFill>", *h) : std::string();
  return fmt::format("<a:r><a:rPr{}>{}</a:rPr><a:t>{}</a:t></a:r>", attrs, fill, esc(text));
}

std::vector<std::uint8_t> pptx(std::span<const layout::Page> pages, std::string_view title) {
  // Building the slides also fills deck.media, so this comes before the zip is written.
  Deck deck{geometry(pages), {}};
  std::vector<std::pair<std::string, std::string>> slides;
  for (const auto& page : pages) slides.push_back(deck.slide(page));
  // No pages still give one slide, empty, so that the slide list of the presentation has an entry.
  if (slides.empty()) slides.push_back(deck.slide(layout::Page{}));
  const std::size_t n = slides.size();

  // Maps parts to content types. Pictures are covered by their extension alone, so an extension
  // that media_for() puts in a name needs a Default entry here.
  std::string types = fmt::format(
      "{}<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" "
      "ContentType=\"image/png\"/>"
      "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/><Default Extension=\"jpeg\" "
      "ContentType=\"image/jpeg\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "<Override PartName=\"/ppt/presentation.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
      "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
      "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
      "<Override PartName=\"/ppt/theme/theme1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>",
      kDecl);
  for (std::size_t i = 1; i <= n; ++i)
    types += fmt::format(
        "<Override PartName=\"/ppt/slides/slide{}.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>",
        i);
  types += "</Types>";
  const std::string rels_open = fmt::format(
      "{}<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">", kDecl);
  const std::string root_rels = fmt::format(
      "{}{}<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
      "Target=\"docProps/core.xml\"/></Relationships>",
      rels_open, relationship("rId1", "officeDocument", "ppt/presentation.xml"));
  const std::string core = fmt::format(
      "{}<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>{}</dc:title></cp:coreProperties>",
      kDecl, esc(title));
  std::string ids,
      pres_rels = rels_open + relationship("rIdMaster1", "slideMaster", "slideMasters/slideMaster1.xml");
  for (std::size_t i = 1; i <= n; ++i) {
    // Slide ids must be at least 256, so the first slide gets 256. The rIdSld number is the same
    // in the id list and in the relationships, which is what ties a slide to its file.
    ids += fmt::format("<p:sldId id=\"{}\" r:id=\"rIdSld{}\"/>", 255 + i, i);
    pres_rels += relationship(fmt::format("rIdSld{}", i), "slide", fmt::format("slides/slide{}.xml", i));
  }
  pres_rels += "</Relationships>";
  // Master and layout ids share one range that starts at 2147483648 and must differ from each
  // other, so the layout in the master below takes the next number.
  const std::string presentation = fmt::format(
      "{}<p:presentation {}><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
      "r:id=\"rIdMaster1\"/></p:sldMasterIdLst>"
      "<p:sldIdLst>{}</p:sldIdLst><p:sldSz cx=\"{}\" cy=\"{}\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
      "</p:presentation>",
      kDecl, kNs, ids, deck.g.w, deck.g.h);
  const std::string master = fmt::format(
      "{}<p:sldMaster {}><p:cSld><p:spTree>{}</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" "
      "bg2=\"lt2\" "
      "tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
      "accent5=\"accent5\" "
      "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId "
      "id=\"2147483649\" "
      "r:id=\"rIdLayout1\"/></p:sldLayoutIdLst></p:sldMaster>",
      kDecl, kNs, kGroup);
  // rIdLayout1 must match the r:id in the master above. The chain runs from slide to layout to
  // master to theme, and the layout points back to its master.
  const std::string master_rels =
      rels_open + relationship("rIdLayout1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
      relationship("rIdTheme1", "theme", "../theme/theme1.xml") + "</Relationships>";
  const std::string layout_xml =
      fmt::format("{}<p:sldLayout {} type=\"blank\"><p:cSld><p:spTree>{}</p:spTree></p:cSld></p:sldLayout>",
                  kDecl, kNs, kGroup);
  const std::string layout_rels = rels_open +
                                  relationship("rId1", "slideMaster", "../slideMasters/slideMaster1.xml") +
                                  "</Relationships>";

  zip::Zip z;
  z.add("[Content_Types].xml", types, true);
  z.add("_rels/.rels", root_rels, true);
  z.add("docProps/core.xml", core, true);
  z.add("ppt/presentation.xml", presentation, true);
  z.add("ppt/_rels/presentation.xml.rels", pres_rels, true);
  z.add("ppt/slideMasters/slideMaster1.xml", master, true);
  z.add("ppt/slideMasters/_rels/slideMaster1.xml.rels", master_rels, true);
  z.add("ppt/slideLayouts/slideLayout1.xml", layout_xml, true);
  z.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", layout_rels, true);
  z.add("ppt/theme/theme1.xml", theme(), true);
  for (std::size_t i = 0; i < n; ++i) {
    z.add(fmt::format("ppt/slides/slide{}.xml", i + 1), slides[i].first, true);
    z.add(fmt::format("ppt/slides/_rels/slide{}.xml.rels", i + 1), slides[i].second, true);
  }
  // Dereferencing is fine here because slide() queues just the images that have data. The names
  // are the ones the slide relationships already point to.
  for (const auto& m : deck.media) z.add(fmt::format("ppt/media/{}", m.name), *m.data, false);
  return std::move(z).finish();
}

}  // namespace quarn_export::pptx
