/*
 * Measures how an open document would fare in print and words the result, without changing the
 * document. print_readiness fills one PrintReadiness in a fixed order: output intents and PDF/A
 * issues, page boxes, then images through measure_images, and last inspect, which turns those
 * numbers into findings. PrintReadiness::text only formats what is stored and measures nothing
 * again. Lengths are converted from points to millimetres on the way in, and page numbers in the
 * page, image and finding lists count from 1.
 */
#include "quarn_engine/printcheck.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "document_access.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_optimize/survey.hpp"
#include "quarn_organize/boxes.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_preflight/declared.hpp"

namespace quarn_engine::printcheck {
namespace {

using quarn_cos::object::ObjRef;

// A point is 1/72 inch and an inch is 25.4 mm, so a page 595 points wide comes to 209.9 mm.
constexpr double kMmPerPoint = 25.4 / 72;
constexpr double kMinBleedMm = 2.0;
// Both limits are compared with a strict less-than: 149 ppi fails, 150 and 299 warn, and 300
// raises no finding.
constexpr double kFailPpi = 150;
constexpr double kWarnPpi = 300;

// The absolute value keeps a box whose corners are stored in swapped order from getting a negative
// size.
std::array<double, 2> size_mm(const quarn_geom::Rect& r) {
  return {std::abs(r.x1 - r.x0) * kMmPerPoint, std::abs(r.y1 - r.y0) * kMmPerPoint};
}

// The smallest margin, numbers only; infinity when none is a number.
double tightest(const std::array<double, 4>& margins) {
  double out = std::numeric_limits<double>::infinity();
  for (double m : margins)
    if (!std::isnan(m)) out = std::min(out, m);
  return out;
}

std::string one_decimal(double v) { return fmt::format("{:.1f}", v); }
std::string no_decimals(double v) { return fmt::format("{:.0f}", v); }
std::string by(const std::array<double, 2>& s) { return one_decimal(s[0]) + " \u00d7 " + one_decimal(s[1]); }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Stays at the maximum instead of wrapping to 0, since inspect and text take 0 to mean that
// nothing went unmeasured.
void add_saturating(std::uint64_t& count) {
  if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
}

std::string ref_text(const ObjRef& r) { return fmt::format("{} {} R", r.num, r.generation); }

// Covers each page in two passes: first the images listed with a placement matrix, then a walk of
// the same page for those the first pass did not reach. If the listing fails, the walk still runs
// with nothing marked as measured.
void measure_images(const quarn_cos::document::Document& cos, const std::vector<ObjRef>& pages, PrintReadiness& out) {
  for (std::size_t index = 0; index < pages.size(); ++index) {
    const auto p = static_cast<std::uint32_t>(index + 1);
    // Starts empty on each page, so an image used on two pages is reported for both, while the
    // walk below can't report it twice on one page.
    std::set<ObjRef> measured;
    if (auto listed = quarn_edit::images::drawn_images(cos, index)) {
      for (const auto& image : *listed) {
        if (image.is_form) continue;
        // Marked before its resolution is known, so an image counted as unknown here is not
        // counted again by the walk.
        if (image.object) measured.insert(*image.object);
        const auto& m = image.matrix;
        // The drawn side lengths in points, which hold under rotation too: a=0, b=144, c=-72, d=0
        // gives w=144 and h=72.
        const double w = std::sqrt(m.a * m.a + m.b * m.b), h = std::sqrt(m.c * m.c + m.d * m.d);
        std::optional<double> ppi;
        // Rules out division by a side of nearly zero length. A NaN side fails these comparisons
        // as well and leaves ppi unset.
        if (w > 1e-6 && h > 1e-6 && image.width > 0 && image.height > 0 && std::isfinite(w) && std::isfinite(h)) {
          // Pixels per inch along each side, the lower one counting: 600 by 300 pixels drawn 144
          // by 144 points (2 by 2 inches) give 300 across and 150 down, so 150 is reported.
          const double across = image.width / (w / 72), down = image.height / (h / 72);
          const double lowest = std::isnan(down) ? across : std::min(across, down);
          if (std::isfinite(lowest)) ppi = lowest;
        }
        if (!ppi) {
          add_saturating(out.resolution_unknown);
          continue;
        }
        out.images.push_back({quarn_platform::utf8::lossy(image.name), *ppi, {image.width, image.height},
                              size_mm(image.bbox), p});
      }
    }
    // Walked one page at a time so that what it finds can be filed under page p.
    const ObjRef page[] = {pages[index]};
    const auto walked = quarn_optimize::images::walk_pages(cos, page);
    for (const auto& [ref, ppi] : walked.resolutions) {
      if (measured.contains(ref)) continue;
      if (!std::isfinite(ppi)) {
        add_saturating(out.resolution_unknown);
        continue;
      }
      // Only a reference and a resolution are at hand here, so the entry is named after the object
      // and its pixel and millimetre sizes are left at zero.
      out.images.push_back({"object " + ref_text(ref), ppi, {0, 0}, {0, 0}, p});
    }
    // Images that forms draw only where nothing of them can be measured.
    for (const auto& ref : walked.unmeasured)
      if (!measured.contains(ref) && !walked.resolutions.contains(ref)) add_saturating(out.resolution_unknown);
  }
  // Orders by page, name and resolution. strong_order gives doubles a total order, and the stable
  // sort leaves full ties as they were found.
  std::stable_sort(out.images.begin(), out.images.end(), [](const DrawnImage& a, const DrawnImage& b) {
    if (a.page != b.page) return a.page < b.page;
    if (a.name != b.name) return a.name < b.name;
    return std::strong_order(a.ppi, b.ppi) < 0;
  });
}

// Reads the pages, images, output intents and unknown count, so it must run after they are filled.
// It only adds findings and then sorts them.
void inspect(PrintReadiness& out) {
  auto add = [&](std::string id, std::string severity, std::string message, std::optional<std::uint32_t> page) {
    out.findings.push_back({std::move(id), std::move(severity), std::move(message), page});
  };
  const auto untrimmed = static_cast<std::size_t>(
      std::count_if(out.pages.begin(), out.pages.end(), [](const PageReport& p) { return !p.trim_set; }));
  // The test for more than zero keeps a document without pages from being told that no page has a
  // TrimBox.
  if (untrimmed > 0 && untrimmed == out.pages.size()) {
    add("page-trim", "info", "No page has a TrimBox, so bleed can't be measured.", std::nullopt);
  } else if (untrimmed > 0) {
    add("page-trim", "info",
        fmt::format("{} of {} pages have no TrimBox, so their bleed can't be measured.", untrimmed, out.pages.size()),
        std::nullopt);
  }
  for (const auto& p : out.pages) {
    if (!p.trim_set) continue;
    const double margin = tightest(p.bleed_margin_mm);
    if (std::isinf(margin) && margin > 0) continue;  // no margin is a number
    // The margin is negative where the bleed box ends inside the trim box: -10 points is -3.5 mm,
    // which the message shows as 0.0.
    if (margin < kMinBleedMm) {
      add("page-bleed", "warn",
          fmt::format("Page {} has {} mm of bleed past the trim on its tightest side (a press usually wants about 3 "
                      "mm). Nothing was added.",
                      p.page, one_decimal(std::max(margin, 0.0))),
          p.page);
    }
  }
  for (const auto& image : out.images) {
    if (image.ppi < kFailPpi) {
      add("image-ppi", "fail",
          fmt::format("Image {} on page {} is drawn at {} ppi, below {}. Enlarging it would not add detail.",
                      image.name, image.page, no_decimals(image.ppi), no_decimals(kFailPpi)),
          image.page);
    } else if (image.ppi < kWarnPpi) {
      add("image-ppi", "warn",
          fmt::format("Image {} on page {} is drawn at {} ppi, below {} for close-up print.", image.name, image.page,
                      no_decimals(image.ppi), no_decimals(kWarnPpi)),
          image.page);
    }
  }
  // Intents are matched by lower-case substring, so "Coated FOGRA39" counts as press. One press
  // intent silences the warning even beside a screen one, and a name that matches neither list
  // raises nothing.
  bool screen = false, press = false;
  for (const auto& intent : out.output_intents) {
    const std::string lower = quarn_platform::ascii::lower(intent);
    for (const char* s : {"srgb", "adobe rgb", "display"}) screen |= lower.find(s) != std::string::npos;
    for (const char* s : {"cmyk", "fogra", "coated", "swop", "gracol"}) press |= lower.find(s) != std::string::npos;
  }
  if (screen && !press) {
    add("output-intent", "warn",
        fmt::format("The output intent ({}) is a screen profile. A press condition was not added, because inventing "
                    "one would retint the file.",
                    joined(out.output_intents)),
        std::nullopt);
  }
  if (out.resolution_unknown > 0) {
    add("image-ppi-unknown", "info",
        fmt::format("The resolution of {} image placement{} couldn't be measured (its placement matrix is degenerate "
                    "or not finite).",
                    out.resolution_unknown, out.resolution_unknown == 1 ? "" : "s"),
        std::nullopt);
  }
  std::stable_sort(out.findings.begin(), out.findings.end(), [](const Finding& a, const Finding& b) {
    // Findings about the whole document come before those of any page. The pages differ here, so
    // when a has none, b has one.
    if (a.page != b.page) return !a.page || (b.page && *a.page < *b.page);
    if (a.id != b.id) return a.id < b.id;
    return a.message < b.message;
  });
}

}  // namespace

PrintReadiness print_readiness(const document::Document& document) {
  PrintReadiness out;
  const auto& editor = DocumentAccess::editor(document);
  if (!editor) {
    out.findings.push_back({"document", "info", "The document has no object graph to measure.", std::nullopt});
    return out;
  }
  const quarn_cos::document::Document& cos = editor->doc;
  out.output_intents = quarn_preflight::declared(cos).output_intents;
  out.pdfa_issues = quarn_preflight::verify(cos, quarn_preflight::Level::A2b);
  for (const auto& issue : out.pdfa_issues) {
    // Found by the wording of the issue's template, so rewording that text in the preflight
    // component would leave this list empty.
    if (issue.template_text.find("isn't embedded") == std::string_view::npos) continue;
    out.fonts_not_embedded.push_back(issue.detail.value_or("unnamed font"));
  }

  const auto pages = quarn_model::page_refs(cos).pages;
  auto boxes = quarn_organize::boxes::page_boxes(cos);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    PageReport report;
    report.page = static_cast<std::uint32_t>(i + 1);
    // Zeroed boxes stand in when the boxes can't be read or the list is shorter than the page
    // list, so the page is still reported, with sizes of 0 mm.
    quarn_organize::boxes::EffectiveBoxes b{};
    if (boxes && i < boxes->size()) b = (*boxes)[i];
    report.media_mm = size_mm(b.media);
    report.crop_mm = size_mm(b.crop);
    report.trim_mm = size_mm(b.trim);
    report.bleed_mm = size_mm(b.bleed);
    // Left, bottom, right, top, positive where the bleed reaches past the trim: a trim edge at 20
    // and a bleed edge at 11.5 give 8.5 points, or 3.0 mm.
    report.bleed_margin_mm = {(b.trim.x0 - b.bleed.x0) * kMmPerPoint, (b.trim.y0 - b.bleed.y0) * kMmPerPoint,
                              (b.bleed.x1 - b.trim.x1) * kMmPerPoint, (b.bleed.y1 - b.trim.y1) * kMmPerPoint};
    auto object = cos.get(pages[i]);
    const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
    // Looks at the page's own dictionary, because the effective boxes hold values whether or not
    // the page has the entry.
    report.trim_set = dict && dict->contains("TrimBox");
    report.bleed_set = dict && dict->contains("BleedBox");
    out.pages.push_back(report);
  }
  measure_images(cos, pages, out);
  inspect(out);
  return out;
}

std::string PrintReadiness::text() const {
  std::string out = "Print readiness (verification only; the file was not changed)\n";
  out += output_intents.empty() ? "Output intent: none\n" : "Output intent: " + joined(output_intents) + "\n";
  for (const auto& p : pages) {
    if (!p.trim_set) {
      out += fmt::format("Page {}: media {} mm, no TrimBox\n", p.page, by(p.media_mm));
      continue;
    }
    const double margin = tightest(p.bleed_margin_mm);
    out += fmt::format("Page {}: media {} mm, trim {} mm, bleed margin {} mm{}\n", p.page, by(p.media_mm),
                       by(p.trim_mm), std::isfinite(margin) ? one_decimal(margin) : "0.0",
                       p.bleed_set ? "" : " (no BleedBox)");
  }
  for (const auto& image : images) {
    out += fmt::format("Image {} on page {}: {} ppi, {} \u00d7 {} px, {} mm\n", image.name, image.page,
                       no_decimals(image.ppi), image.pixels[0], image.pixels[1], by(image.size_mm));
  }
  if (resolution_unknown > 0) out += fmt::format("Images with unknown resolution: {}\n", resolution_unknown);
  out += fonts_not_embedded.empty() ? "Fonts: every referenced font is embedded, or the file has none\n"
                                    : "Fonts not embedded: " + joined(fonts_not_embedded) + "\n";
  if (pdfa_issues.empty()) {
    out += "PDF/A-2b: no problems found by the structural check\n";
  } else {
    out += fmt::format("PDF/A-2b: {} problem{}\n", pdfa_issues.size(), pdfa_issues.size() == 1 ? "" : "s");
    for (const auto& issue : pdfa_issues) {
      // Issue pages count from 0, unlike the page numbers in the other lists, hence the added 1.
      out += issue.page ? fmt::format("- page {}: {}\n", *issue.page + 1, issue.message) : "- " + issue.message + "\n";
    }
  }
  if (findings.empty()) {
    out += "Print checks: no stop for image resolution or bleed\n";
  } else {
    out += "Print checks:\n";
    for (const auto& f : findings) out += "- [" + f.severity + "] " + f.message + "\n";
  }
  out += "Not checked: PDF/X, overprint, total area coverage, spot colours, transparency flattening.\n";
  return out;
}

}  // namespace quarn_engine::printcheck
