// Table pages: scan test, words in pixels, zones, grids of a page, a grid
// from aligned words, careful three-pass recognition and per-cell reading.
#include "quarn_engine/ocr/tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/white_space.hpp"
#include "table_sheets.hpp"

namespace quarn_engine::ocr::tables {

using quarn_ocr::PlacedWord;
using quarn_ocr::Word;
using quarn_ocr::tables::TableGrid;

namespace {

// Carries a page from glyphs or recognized words to table grids and cell texts. Words are first
// brought into pixel boxes; grids then come either from the picture itself or, without it, from
// the way the words line up in rows and columns. Careful recognition reads the pages three times
// and lets the readings vote on each word. Cell reading goes the other way: it takes finished
// grids, reads each cell from the picture and replaces the page's words. Words, zones and grids
// must therefore share one pixel scale.
bool has_text(std::string_view text) { return !key_of(text).empty(); }

std::uint32_t to_u32(double v) {
  // Written as a negation so that NaN also gives 0. Together with the upper bound below, this
  // keeps the cast within range, as casting a value that does not fit is undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// A page zone in pixels, clamped into the image; none when empty.
std::optional<PixelRect> zone_in_pixels(const FloatRect& zone, float scale, std::uint32_t width,
                                        std::uint32_t height) {
  const auto cl = [](float v, std::uint32_t hi) {
    if (!(v > 0)) return 0u;
    return static_cast<std::uint32_t>(std::min(v, static_cast<float>(hi)));
  };
  // With scale 2 and an image of 500 by 700, the zone {10, 20, 300, 400} becomes {20, 40, 500,
  // 700}.
  const PixelRect r{cl(zone[0] * scale, width), cl(zone[1] * scale, height), cl(zone[2] * scale, width),
                    cl(zone[3] * scale, height)};
  // A zone wholly outside the image has both edges clamped to the same border and is dropped here.
  if (!(r[0] < r[2] && r[1] < r[3])) return std::nullopt;
  return r;
}

quarn_ocr::tables::TableDetectOptions detect_options(std::optional<PixelRect> zone, bool scanned) {
  quarn_ocr::tables::TableDetectOptions o;
  o.zone = zone;
  o.max_skew = 3.0f;
  o.min_density = 0.55f;
  o.scanned = scanned;
  return o;
}

}  // namespace

std::optional<TableFormat> parse_table_format(std::string_view text) {
  const std::string_view t = quarn_platform::utf8::trim_white_space(text);
  using quarn_platform::ascii::equal_fold;
  if (equal_fold(t, "xlsx")) return TableFormat::Xlsx;
  if (equal_fold(t, "ods")) return TableFormat::Ods;
  if (equal_fold(t, "both")) return TableFormat::Both;
  return std::nullopt;
}

std::string_view format_name(TableFormat format) {
  switch (format) {
    case TableFormat::Xlsx: return "Xlsx";
    case TableFormat::Ods: return "Ods";
    case TableFormat::Both: return "Both";
  }
  return "Both";
}

// A page that was read but held no ruled table also carries a skip reason, and that one does not
// count as unread. Page 0 never does either.
bool TablePageReport::unread() const { return page > 0 && skipped && *skipped != kNoRuledTable; }

std::size_t TableExportReport::tables() const {
  std::size_t n = 0;
  for (const auto& p : page_reports) n += p.tables;
  return n;
}

bool page_is_scan(const document::Document& doc, std::size_t page) {
  const auto& pages = doc.info().pages;
  if (page >= pages.size()) return false;
  // The floor of 1 matters for a page of zero area: without it the last test would be 0 >= 0 and a
  // page with no image would pass as a scan.
  const double area = std::max(double(pages[page].size[0]) * double(pages[page].size[1]), 1.0);
  auto images = doc.page_images(page);
  if (!images) return false;
  double covered = 0;
  for (const auto& im : *images) {
    // An image drawn past the page (even without bound) covers the page once.
    const double a = std::fabs((im.bbox.x1 - im.bbox.x0) * (im.bbox.y1 - im.bbox.y0));
    // One NaN would spoil the whole sum, so it is left out. Areas are simply added, overlaps
    // included: two images over the same quarter of the page reach the half that makes a scan.
    if (!std::isnan(a)) covered += std::min(a, area);
  }
  return covered >= 0.5 * area;
}

std::vector<Word> glyph_words(const quarn_render::text::PageText& text) {
  std::vector<Word> out;
  const auto& g = text.glyphs;
  if (g.empty()) return out;
  Word open{g[0].text, g[0].rect, std::nullopt, "text"};
  auto finish = [&] {
    // A word of white space only is dropped. After the move `open` is spent, so the loop assigns a
    // new word right after each call.
    if (has_text(open.text)) out.push_back(std::move(open));
  };
  const auto line_of = [&](std::size_t i) -> std::optional<std::uint32_t> {
    if (i < text.lines.size()) return text.lines[i];
    return std::nullopt;
  };
  for (std::size_t i = 1; i < g.size(); ++i) {
    // `spaces[i]` stands for a break before glyph i. Glyphs beyond the end of that list have none.
    const bool brk = i < text.spaces.size() && text.spaces[i];
    // A glyph without a line number is on no line: it shares a line with no
    // other glyph, not even one that has no number either.
    const auto line = line_of(i), before = line_of(i - 1);
    const bool new_line = !line || !before || *line != *before;
    if (brk || new_line) {
      finish();
      open = Word{g[i].text, g[i].rect, std::nullopt, "text"};
      continue;
    }
    open.text += g[i].text;
    const auto& r = g[i].rect;
    // Each edge is widened by itself, so a glyph with one NaN edge still adds its other three.
    if (!std::isnan(r[0])) open.box[0] = std::min(open.box[0], r[0]);
    if (!std::isnan(r[1])) open.box[1] = std::min(open.box[1], r[1]);
    if (!std::isnan(r[2])) open.box[2] = std::max(open.box[2], r[2]);
    if (!std::isnan(r[3])) open.box[3] = std::max(open.box[3], r[3]);
  }
  finish();
  return out;
}

std::vector<Word> scale_words(std::vector<Word> words, float scale) {
  for (auto& w : words)
    for (auto& v : w.box) v *= scale;
  return words;
}

std::vector<Word> placed_words(std::span<const PlacedWord> words,
                               const std::optional<quarn_render::inspect::model::PageInfo>& info, float scale) {
  std::vector<Word> out;
  for (const auto& p : words) {
    if (!has_text(p.text)) continue;
    Word w{p.text, {0, 0, 0, 0}, p.confidence, p.source};
    // Without page info the box stays all zero. The text is kept, but aligned_grid later passes
    // over such a word because its box is empty.
    if (info) {
      // All four corners are mapped, since on a turned page or for a slanted word any of them can
      // become the outermost one. The box is then the upright rectangle around them.
      const quarn_geom::Point corners[] = {
          p.origin,
          {p.origin.x + p.along.x, p.origin.y + p.along.y},
          {p.origin.x + p.up.x, p.origin.y + p.up.y},
          {p.origin.x + p.along.x + p.up.x, p.origin.y + p.along.y + p.up.y},
      };
      float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
      for (const auto& c : corners) {
        auto [vx, vy] = info->user_to_view(static_cast<float>(c.x), static_cast<float>(c.y));
        vx *= scale;
        vy *= scale;
        x0 = std::min(x0, vx), y0 = std::min(y0, vy), x1 = std::max(x1, vx), y1 = std::max(y1, vy);
      }
      w.box = {x0, y0, x1, y1};
    }
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<FloatRect> stamp_zones(const TableExportSettings& settings, std::uint32_t width, std::uint32_t height,
                                   float scale) {
  std::vector<FloatRect> out;
  // The default zones are worked out from the image size and go in as they are, while the zones
  // from the settings still have to be scaled to pixels.
  if (settings.ignore_stamp)
    for (const auto& z : quarn_ocr::tables::default_stamp_zones(width, height))
      out.push_back({float(z[0]), float(z[1]), float(z[2]), float(z[3])});
  for (const auto& z : settings.stamp_zones) out.push_back({z[0] * scale, z[1] * scale, z[2] * scale, z[3] * scale});
  return out;
}

std::vector<PixelRect> zones_px(std::span<const FloatRect> zones) {
  std::vector<PixelRect> out;
  for (const auto& z : zones) out.push_back({to_u32(z[0]), to_u32(z[1]), to_u32(z[2]), to_u32(z[3])});
  return out;
}

std::pair<std::vector<TableGrid>, std::optional<PixelRect>> detect_page_grids(
    std::span<const std::uint8_t> rgba, const TableExportSettings& settings, float scale, std::uint32_t width,
    std::uint32_t height, bool scanned, std::span<const FloatRect> ignore) {
  std::optional<PixelRect> zone;
  if (settings.table_zone) zone = zone_in_pixels(*settings.table_zone, scale, width, height);
  const auto ignored = zones_px(ignore);
  std::vector<TableGrid> grids;
  // With fewer than two table zones there is one search, bounded by `table_zone` or covering the
  // whole image. A single entry in `table_zones` is not looked at here.
  if (settings.table_zones.size() < 2) {
    grids = quarn_ocr::tables::detect_tables_in(rgba, width, height, detect_options(zone, scanned), ignored);
  } else {
    for (const auto& z : settings.table_zones) {
      const auto px = zone_in_pixels(z, scale, width, height);
      if (!px) continue;
      auto found = quarn_ocr::tables::detect_tables_in(rgba, width, height, detect_options(px, scanned), ignored);
      // Each zone gives its first grid only, and a zone with none leaves no placeholder, so an
      // index into the grids need not match the index of a zone.
      if (!found.empty()) grids.push_back(std::move(found.front()));
    }
  }
  // The zone handed back is `table_zone` in pixels, also when the search went through the list of
  // zones.
  return {std::move(grids), zone};
}

std::optional<TableGrid> aligned_grid(std::span<const Word> words, std::uint32_t width, std::uint32_t height,
                                      std::optional<PixelRect> zone, std::span<const PixelRect> ignore) {
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  std::vector<const Word*> kept;
  for (const auto& w : words) {
    const auto& b = w.box;
    // Must come first: the sorting, the clamping and the casts to integers further down count on
    // finite edges.
    if (!std::all_of(b.begin(), b.end(), [](float v) { return std::isfinite(v); })) continue;
    if (!(b[0] < b[2] && b[1] < b[3])) continue;
    // From here a word is judged by its centre, so one that straddles the edge of the zone is
    // either kept whole or dropped whole.
    const float cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    if (cx < 0 || cx > W || cy < 0 || cy > H) continue;
    if (zone && (cx < float((*zone)[0]) || cx > float((*zone)[2]) || cy < float((*zone)[1]) || cy > float((*zone)[3])))
      continue;
    const bool in_ignored = std::any_of(ignore.begin(), ignore.end(), [&](const PixelRect& z) {
      return cx >= float(z[0]) && cx <= float(z[2]) && cy >= float(z[1]) && cy <= float(z[3]);
    });
    if (in_ignored) continue;
    kept.push_back(&w);
  }
  // A zone chosen by the caller lowers the demands: 3 words instead of 6 here, and later no need
  // for two rows of several words or for a second column.
  if (kept.size() < (zone ? 3u : 6u)) return std::nullopt;
  // Sorted by centre height, then by left edge. The row building below compares a word with the
  // latest row only, which works because words arrive from top to bottom.
  std::stable_sort(kept.begin(), kept.end(), [](const Word* a, const Word* b) {
    const float ay = (a->box[1] + a->box[3]) / 2, by = (b->box[1] + b->box[3]) / 2;
    if (std::strong_order(ay, by) != 0) return std::strong_order(ay, by) < 0;
    return std::strong_order(a->box[0], b->box[0]) < 0;
  });
  struct Row {
    float top, bottom;
    std::vector<const Word*> words;
  };
  std::vector<Row> rows;
  for (const Word* w : kept) {
    if (!rows.empty()) {
      auto& r = rows.back();
      const float overlap = std::max(0.0f, std::min(r.bottom, w->box[3]) - std::max(r.top, w->box[1]));
      // A word joins the row when they share more than half of the smaller height. For a row from
      // 10 to 30 and a word from 18 to 34 the overlap is 12 and half of 16 is 8, so it joins and
      // the row now reaches 34.
      if (overlap > 0.5f * std::min(w->box[3] - w->box[1], std::max(r.bottom - r.top, 0.001f))) {
        r.top = std::min(r.top, w->box[1]);
        r.bottom = std::max(r.bottom, w->box[3]);
        r.words.push_back(w);
        continue;
      }
    }
    rows.push_back({w->box[1], w->box[3], {w}});
  }
  if (rows.size() < 2 || rows.size() > 500) return std::nullopt;
  const auto multi = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.words.size() >= 2; });
  if (!zone && multi < 2) return std::nullopt;

  // Counts for each pixel column how many words lie over it. Columns left at 0 are the gaps from
  // which the borders come.
  std::vector<std::uint16_t> coverage(width, 0);
  for (const auto& r : rows) {
    // A row of one word, such as a title, could lie across every gap between columns and hide
    // them, so it has no say.
    if (r.words.size() < 2) continue;
    for (const Word* w : r.words) {
      const auto a = static_cast<std::uint32_t>(std::floor(std::clamp(w->box[0], 0.0f, W)));
      const auto b = static_cast<std::uint32_t>(std::ceil(std::clamp(w->box[2], 0.0f, W)));
      for (std::uint32_t x = a; x < b && x < width; ++x)
        if (coverage[x] < 65535) ++coverage[x];
    }
  }
  std::vector<float> heights;
  for (const Word* w : kept) heights.push_back(w->box[3] - w->box[1]);
  std::sort(heights.begin(), heights.end());
  // A gap must be at least half the median word height wide, and never under 3 pixels, so that
  // plain spaces between words do not split a column. A median of 20 asks for 10 pixels.
  const auto min_gap = static_cast<std::uint32_t>(std::max(heights[heights.size() / 2] * 0.5f, 3.0f));
  float lo = std::numeric_limits<float>::infinity(), hi = 0;
  for (const Word* w : kept) lo = std::min(lo, w->box[0]), hi = std::max(hi, w->box[2]);
  const auto left = static_cast<std::uint32_t>(std::max(lo, 0.0f));
  const auto right = static_cast<std::uint32_t>(std::min(hi, W));

  TableGrid grid;
  grid.xs.push_back(left);
  for (std::uint32_t x = 0; x < width;) {
    if (coverage[x] != 0) {
      ++x;
      continue;
    }
    std::uint32_t end = x;
    while (end < width && coverage[end] == 0) ++end;
    const std::uint32_t mid = (x + end) / 2;
    // The border goes to the middle of the gap: empty columns from 100 up to 140 give 120. The
    // comparisons with `left` and `right` keep out the page margins and hold the borders in rising
    // order.
    if (end - x >= min_gap && mid > left && mid < right) grid.xs.push_back(mid);
    x = end;
  }
  grid.xs.push_back(right);
  const std::size_t cols = grid.xs.size() - 1;
  if (cols < (zone ? 1u : 2u) || cols > 200) return std::nullopt;

  std::vector<float> ys{std::max(rows[0].top, 0.0f)};
  // A border lies halfway between two rows: bottom 30 and next top 40 give 35. Rows may overlap a
  // little, so each border is also pushed at least 1 pixel below the one before, then held within
  // the image.
  for (std::size_t k = 1; k < rows.size(); ++k)
    ys.push_back(std::min(std::max(ys.back() + 1, (rows[k - 1].bottom + rows[k].top) / 2), H));
  ys.push_back(std::min(std::max(rows.back().bottom, 0.0f), H));
  for (float y : ys) grid.ys.push_back(static_cast<std::uint32_t>(y));
  // Holding the borders within the image can make two of them equal near its lower edge. A grid
  // with a row of no height is refused as a whole.
  for (std::size_t i = 1; i < grid.ys.size(); ++i)
    if (grid.ys[i] <= grid.ys[i - 1]) return std::nullopt;
  return grid;
}

OcrSettings table_ocr_settings(OcrSettings settings) {
  settings.keep_covered_words = true;
  settings.lift_low_res_scans = true;
  return settings;
}

namespace {

// Runs the job with its progress under `label`: before each page and once
// at the end; one renderer serves every page.
std::vector<OcrPage> run_with_progress(const OcrJob& job, const quarn_ocr::Recognizer& recognizer,
                                       std::string_view label, const Progress& progress) {
  if (!progress) return job.run(recognizer);
  return job.run(recognizer, [&](std::size_t done, std::size_t total) { progress(label, done, total); });
}

struct Box {
  float x0, y0, x1, y1;
  float area() const { return std::max(0.0f, x1 - x0) * std::max(0.0f, y1 - y0); }
};

// Upright bounds of a word given by its origin and two side vectors. Taking the extremes of all
// four corners keeps x0 <= x1 and y0 <= y1 for a turned word as well.
Box box_of(const PlacedWord& w) {
  const double xs[] = {w.origin.x, w.origin.x + w.along.x, w.origin.x + w.up.x, w.origin.x + w.along.x + w.up.x};
  const double ys[] = {w.origin.y, w.origin.y + w.along.y, w.origin.y + w.up.y, w.origin.y + w.along.y + w.up.y};
  return {static_cast<float>(*std::min_element(xs, xs + 4)), static_cast<float>(*std::min_element(ys, ys + 4)),
          static_cast<float>(*std::max_element(xs, xs + 4)), static_cast<float>(*std::max_element(ys, ys + 4))};
}

// The tally for one text at one place. Readings are counted under their lower-cased key, so
// `best_text` keeps the spelling of the most confident one.
struct Vote {
  std::size_t count = 0;
  float best_confidence = 0;
  std::string best_text;
};

}  // namespace

// The first reading fixes the layout: the result has its words, in its order and at its places,
// and the votes change only text, confidence and source. A word seen only by a later reading
// matches no place and is dropped.
std::vector<PlacedWord> merge_readings(std::span<const std::vector<PlacedWord>> readings) {
  if (readings.empty()) return {};
  const auto& base = readings.front();
  std::vector<Box> boxes, widened;
  for (const auto& w : base) {
    const Box b = box_of(w);
    // The margin is a fifth of the longer side and at least 2 pixels or units: a box of 100 by 20
    // gets 20, one of 5 by 4 gets 2.
    const float pad = std::max(0.2f * std::max(b.x1 - b.x0, b.y1 - b.y0), 2.0f);
    boxes.push_back(b);
    widened.push_back({b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad});
  }
  std::vector<std::unordered_map<std::string, Vote>> votes(base.size());
  for (const auto& reading : readings)
    for (const auto& w : reading) {
      const std::string key = key_of(w.text);
      if (key.empty()) continue;
      const Box b = box_of(w);
      const float cx = static_cast<float>(w.origin.x + 0.5 * (w.along.x + w.up.x));
      const float cy = static_cast<float>(w.origin.y + 0.5 * (w.along.y + w.up.y));
      std::optional<std::size_t> chosen;
      float best = -1;
      for (std::size_t i = 0; i < base.size(); ++i) {
        const Box& g = widened[i];
        // The widened box only sorts out far words quickly. The match itself is measured on the
        // boxes without margin.
        if (!(cx >= g.x0 && cx <= g.x1 && cy >= g.y0 && cy <= g.y1)) continue;
        const Box in{std::max(b.x0, boxes[i].x0), std::max(b.y0, boxes[i].y0), std::min(b.x1, boxes[i].x1),
                     std::min(b.y1, boxes[i].y1)};
        const float inter = in.area();
        // Shared area over joint area. Two boxes of 100 by 20 shifted by 20 sideways share 1600 of
        // 2400, about 0.67, and match; 0.5 is the least. The floor of 1 avoids dividing by zero
        // for empty boxes.
        const float ratio = inter / std::max(boxes[i].area() + b.area() - inter, 1.0f);
        if (ratio >= 0.5f && ratio > best) {
          best = ratio;
          chosen = i;
        }
      }
      if (!chosen) continue;
      const std::string trimmed(trim_text(w.text));
      auto [it, added] = votes[*chosen].try_emplace(key, Vote{0, 0, trimmed});
      const float c = w.confidence.value_or(0);
      // Has to run before the next line raises `best_confidence`, or the comparison would be with
      // the new value. At equal confidence the later spelling is taken.
      if (c >= it->second.best_confidence) it->second.best_text = trimmed;
      it->second.best_confidence = std::max(it->second.best_confidence, c);
      ++it->second.count;
    }
  std::vector<PlacedWord> out;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const auto& w = base[i];
    // A base word without a confidence counts as 100 here, though as a vote it counted as 0.
    // Without a winner, another text then replaces it only with a confidence above 100.
    const float c0 = w.confidence.value_or(100);
    const Vote* winner = nullptr;
    const std::string* winner_key = nullptr;
    // A text needs two votes to win; among several such texts the most confident one does.
    for (const auto& [key, v] : votes[i])
      if (v.count >= 2 && (!winner || v.best_confidence > winner->best_confidence)) {
        winner = &v;
        winner_key = &key;
      }
    PlacedWord merged = w;
    merged.source = "careful";
    if (winner) {
      // When the winner differs from the base word in case alone, the base spelling stays.
      merged.text = *winner_key == key_of(w.text) ? std::string(trim_text(w.text)) : winner->best_text;
      merged.confidence = std::max(winner->best_confidence, c0);
    } else {
      float c = c0;
      // No text has two votes, so the most confident one is taken, but the confidence is held to
      // 30 to show the doubt. A base word at 60 and another reading at 85 give the second text
      // with 30.
      for (const auto& [key, v] : votes[i])
        if (v.best_confidence > c) {
          merged.text = v.best_text;
          c = v.best_confidence;
        }
      merged.confidence = std::min(c, 30.0f);
    }
    out.push_back(std::move(merged));
  }
  return out;
}

std::expected<CarefulResult, std::string> recognize_careful(const session::Session& session, doc_state::DocId doc,
                                                            const std::vector<std::size_t>& pages,
                                                            const OcrSettings& settings, const Progress& progress,
                                                            std::vector<std::pair<std::size_t, std::string>>* unread) {
  OcrSettings passes[3] = {settings, settings, settings};
  // Set for every pass, so that pages which already carry text are recognized as well and the
  // passes cover the same pages.
  for (auto& p : passes) p.skip_text_pages = false, p.force_ocr = true;
  passes[1].denoise = true, passes[1].binarize = true;
  passes[2].denoise = true, passes[2].upscale = 2.0f;
  const char* labels[3] = {"ocr-1", "ocr-2", "ocr-3"};
  std::vector<std::vector<std::vector<PlacedWord>>> readings(pages.size());
  std::vector<std::optional<std::string>> failed(pages.size());
  for (int pass = 0; pass < 3; ++pass) {
    auto job = session.ocr_job(doc, pages, passes[pass]);
    if (!job) return std::unexpected(std::string("no such document"));
    auto recognizer = lumo_recognizer();
    if (!recognizer) return std::unexpected(recognizer.error());
    for (auto& page : run_with_progress(std::move(*job), **recognizer, labels[pass], progress)) {
      // Results are matched by page number, not by position, so the job may return them in any
      // order. Pages that were not asked for are ignored.
      const auto at = std::find(pages.begin(), pages.end(), page.page);
      if (at == pages.end()) continue;
      const auto i = static_cast<std::size_t>(at - pages.begin());
      if (!page.error) readings[i].push_back(std::move(page.words));
      else if (!failed[i]) failed[i] = std::move(*page.error);
    }
  }
  CarefulResult out;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A page no reading could read is not a page without words.
    if (readings[i].empty() && failed[i]) {
      if (unread) unread->emplace_back(pages[i], std::move(*failed[i]));
      continue;
    }
    // The base is the first pass that succeeded for this page, which need not be pass one. With a
    // single reading no second pass can confirm a word, so a word with one vote leaves with a
    // confidence of 30 at most.
    out.emplace_back(pages[i], merge_readings(readings[i]));
  }
  return out;
}

std::expected<quarn_ocr::OcrImage, std::string> crop(const quarn_ocr::OcrImage& image, std::uint32_t left,
                                                     std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
  // The rectangle is taken as given, never cut to the picture: each caller
  // decides how its rectangle meets the picture's edge, and a rectangle that
  // does not fit is refused rather than quietly made smaller.
  if (right < left || bottom < top) return std::unexpected(std::string("the region is empty"));
  // The test above makes these unsigned differences valid; with the edges swapped they would wrap
  // to huge values.
  const std::uint64_t width = right - left, height = bottom - top;
  // What no picture could hold is refused before anything is copied.
  if (width * height >= (std::uint64_t{1} << 62) || width > quarn_ocr::kMaxSide || height > quarn_ocr::kMaxSide ||
      width * height > quarn_ocr::kMaxPixels)
    return std::unexpected(std::string("the region is too large"));
  // A region of a grey picture comes out in RGBA, as any other.
  if (image.is_grey()) {
    const auto grey = image.grey_pixels();
    // Checks the end of the last row against the buffer. The test on `height` comes first because
    // `bottom - 1` would wrap when `bottom` is 0.
    if (height > 0 && std::size_t{bottom - 1} * image.width() + left + width > grey.size())
      return std::unexpected(std::string("the region runs past the picture"));
    std::vector<std::uint8_t> rgba(width * height * 4);
    for (std::uint32_t y = top; y < bottom; ++y)
      for (std::uint32_t x = left; x < right; ++x) {
        // The target index counts from the corner of the region. With left 10, top 5 and width 20,
        // pixel (12, 6) lands at byte (1 * 20 + 2) * 4 = 88.
        const std::size_t at = ((std::size_t{y} - top) * width + (x - left)) * 4;
        rgba[at] = rgba[at + 1] = rgba[at + 2] = grey[std::size_t{y} * image.width() + x];
        rgba[at + 3] = 255;
      }
    auto out = quarn_ocr::OcrImage::make(right - left, bottom - top, std::move(rgba));
    if (!out) return std::unexpected(out.error().message());
    return std::move(*out);
  }
  const std::size_t stride = std::size_t{image.width()} * 4, row_bytes = width * 4;
  // Rows lie further into the buffer as they go down, so the last row is the
  // one that would run past its end.
  if (height > 0 && std::size_t{bottom - 1} * stride + std::size_t{left} * 4 + row_bytes > image.rgba().size())
    return std::unexpected(std::string("the region runs past the picture"));
  std::vector<std::uint8_t> rgba;
  rgba.reserve(row_bytes * height);
  for (std::uint32_t y = top; y < bottom; ++y) {
    const auto* row = image.rgba().data() + std::size_t{y} * stride + std::size_t{left} * 4;
    rgba.insert(rgba.end(), row, row + row_bytes);
  }
  auto out = quarn_ocr::OcrImage::make(right - left, bottom - top, std::move(rgba));
  if (!out) return std::unexpected(out.error().message());
  return std::move(*out);
}

// Reads every cell of the grids on its own. If reading is switched off, no recognizer can be had
// or no cell yields text, `words` and `source` stay as they were; otherwise the new words replace
// the whole list, those outside the grids included.
void apply_cell_reading(const quarn_ocr::OcrImage& image, std::span<const TableGrid> grids,
                        const TableExportSettings& settings, std::vector<Word>& words, std::string& source,
                        const quarn_ocr::Recognizer* recognizer) {
  if (!settings.ocr.ppocr_det) return;
  std::shared_ptr<const quarn_ocr::Recognizer> shared;
  if (!recognizer) {
    auto found = lumo_recognizer();
    if (!found) return;
    // Keeps the recognizer alive for the whole function, since the code below works through a bare
    // pointer.
    shared = *found;
    recognizer = shared.get();
  }
  const quarn_ocr::RecognizeOptions options{settings.ocr.language, false};
  const float W = static_cast<float>(image.width()), H = static_cast<float>(image.height());
  std::vector<Word> added;
  for (const auto& grid : grids) {
    // The factor turns degrees into radians. Grid borders are straight lines in a levelled
    // picture, so each cell has to be turned back by the skew to find it in the image.
    const float rad = grid.skew * 0.017453292f, cs = std::cos(rad), sn = std::sin(rad);
    for (const auto& span : grid.spans) {
      const std::size_t c1 = span.col + span.cols, r1 = span.row + span.rows;
      // Borders number one more than cells, so the far edge of a span must itself be a valid
      // index. Spans that reach past the grid are passed over.
      if (c1 >= grid.xs.size() || r1 >= grid.ys.size()) continue;
      if (!(grid.xs[span.col] < grid.xs[c1] && grid.ys[span.row] < grid.ys[r1])) continue;
      float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
      for (const auto x : {grid.xs[span.col], grid.xs[c1]})
        for (const auto y : {grid.ys[span.row], grid.ys[r1]}) {
          // Each corner is turned about the centre of the image, and the upright box around the
          // four is what gets cut out. For a skewed grid it is therefore a little larger than the
          // cell.
          const float dx = float(x) - W / 2, dy = float(y) - H / 2;
          const float tx = W / 2 + dx * cs - dy * sn, ty = H / 2 + dx * sn + dy * cs;
          x0 = std::min(x0, tx), y0 = std::min(y0, ty), x1 = std::max(x1, tx), y1 = std::max(y1, ty);
        }
      const auto L = static_cast<std::uint32_t>(std::clamp(x0, 0.0f, W));
      const auto T = static_cast<std::uint32_t>(std::clamp(y0, 0.0f, H));
      const auto R = static_cast<std::uint32_t>(std::clamp(x1, 0.0f, W));
      const auto B = static_cast<std::uint32_t>(std::clamp(y1, 0.0f, H));
      // Steps 2 pixels inward on each side to leave the ruling lines out. The checks on R and B
      // keep small values from wrapping below zero.
      const std::uint32_t left = L + 2, top = T + 2, right = R > 2 ? R - 2 : 0, bottom = B > 2 ? B - 2 : 0;
      if (!(left < right && top < bottom)) continue;
      auto cell = crop(image, left, top, right, bottom);
      if (!cell || cell->width() < 8 || cell->height() < 8) continue;
      const std::uint32_t cw = cell->width(), ch = cell->height();
      std::vector<std::uint32_t> row_ink(ch, 0), col_ink(cw, 0);
      std::size_t dark = 0;
      std::uint32_t ix0 = cw, iy0 = ch, ix1 = 0, iy1 = 0;
      // crop gives RGBA for grey pictures too, so four bytes per pixel holds here for any source.
      const auto& px = cell->rgba();
      for (std::uint32_t y = 0; y < ch; ++y)
        for (std::uint32_t x = 0; x < cw; ++x) {
          const std::size_t i = (std::size_t{y} * cw + x) * 4;
          // Brightness with integer weights that add up to 1000, so white comes out as 255 and
          // black as 0. Anything from 128 up counts as paper.
          if ((299u * px[i] + 587u * px[i + 1] + 114u * px[i + 2]) / 1000 >= 128) continue;
          ++row_ink[y], ++col_ink[x], ++dark;
          // The right and lower bounds lie one past the last dark pixel, hence the `+ 1`.
          ix0 = std::min(ix0, x), iy0 = std::min(iy0, y), ix1 = std::max(ix1, x + 1), iy1 = std::max(iy1, y + 1);
        }
      const double share = double(dark) / (double(cw) * ch);
      // Leaves out cells that are almost blank or mostly filled. In a cell of 200 by 50 pixels,
      // between 40 and 3200 dark ones are accepted.
      if (share < 0.004 || share > 0.32) continue;
      // A ruling line left inside the crop is no text.
      if (std::any_of(row_ink.begin(), row_ink.end(), [&](std::uint32_t n) { return n >= 0.6 * cw; })) continue;
      if (std::any_of(col_ink.begin(), col_ink.end(), [&](std::uint32_t n) { return n >= 0.6 * ch; })) continue;
      std::size_t lines = 0, empty_run = 0;
      for (std::uint32_t y = 0; y < ch; ++y) {
        if (row_ink[y] == 0) {
          ++empty_run;
          continue;
        }
        // Counts text lines by their ink. Two or more empty pixel rows begin a new line, while a
        // single one, as between a dot and its letter, does not.
        if (lines == 0 || empty_run >= 2) ++lines;
        empty_run = 0;
      }
      const float ox = float(left), oy = float(top);
      // One line needs no search for text: its ink box is read directly. When that fails or gives
      // only white space, the cell falls through to full recognition below.
      if (lines == 1) {
        const quarn_ocr::PixelBox ink{float(ix0), float(iy0), float(ix1), float(iy1)};
        if (auto read = recognizer->read_region(*cell, ink, options)) {
          const std::string text(trim_text(read->first));
          if (!text.empty()) {
            // The ink box is relative to the crop, so the crop's corner is added to bring it back
            // to page pixels.
            Word w{text, {ink[0] + ox, ink[1] + oy, ink[2] + ox, ink[3] + oy}, std::nullopt, "ppocr"};
            added.push_back(Word::with_confidence(std::move(w), read->second));
            continue;
          }
        }
      }
      auto read = recognizer->recognize(*cell, options);
      if (!read) continue;
      for (const auto& line : *read)
        for (auto w : line.words) {
          w.box = {w.box[0] + ox, w.box[1] + oy, w.box[2] + ox, w.box[3] + oy};
          const float cx = (w.box[0] + w.box[2]) / 2, cy = (w.box[1] + w.box[3]) / 2;
          // Keeps words whose centre lies in the cell box before the 2 pixel step inward.
          if (cx >= float(L) && cx <= float(R) && cy >= float(T) && cy <= float(B)) added.push_back(std::move(w));
        }
    }
  }
  if (added.empty()) return;
  words = std::move(added);
  source = "ocr-cells";
}

}  // namespace quarn_engine::ocr::tables
