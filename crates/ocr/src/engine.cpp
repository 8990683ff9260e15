#include "engine.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <numeric>
#include <optional>
#include <thread>

#include "quarn_ocr/lumo.hpp"
#include "quarn_ocr/ppocr.hpp"

namespace quarn_ocr::engine {
namespace {

// Averages the source pixels each target pixel covers (bilinear where the
// target is larger), so small text survives a reduction. Rows are shared
// among `threads` threads in bands; each pixel is worked out the same way
// whichever thread makes it. A grey picture's three channels are one, worked
// out once. `out` is filled in place: a buffer reused from one band of a
// page to the next is not mapped and faulted in afresh for each.
void resample_into(std::vector<float>& out, const Picture& p, double x0, double y0, double x1, double y1,
                   std::int64_t out_w, std::int64_t out_h, int threads = 1) {
  out.assign(static_cast<std::size_t>(out_w * out_h * 3), 255.0f);
  const double fx = (x1 - x0) / double(out_w), fy = (y1 - y0) / double(out_h);
  auto at = [&](std::int64_t x, std::int64_t y, int c) -> float {
    x = std::clamp<std::int64_t>(x, 0, p.width - 1);
    y = std::clamp<std::int64_t>(y, 0, p.height - 1);
    return p.channel(static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x), c);
  };
  const int channels = p.step == 1 ? 1 : 3;
  // The source columns a target column averages are the same on every row.
  std::vector<std::int64_t> from(static_cast<std::size_t>(out_w)), to(static_cast<std::size_t>(out_w));
  for (std::int64_t ox = 0; ox < out_w; ++ox) {
    const double sx0 = x0 + ox * fx, sx1 = sx0 + fx;
    from[ox] = static_cast<std::int64_t>(std::floor(sx0));
    to[ox] = std::max(from[ox] + 1, static_cast<std::int64_t>(std::ceil(sx1)));
  }
  auto band = [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t oy = first; oy < last; ++oy) {
      const double sy0 = y0 + oy * fy, sy1 = sy0 + fy;
      for (std::int64_t ox = 0; ox < out_w; ++ox) {
        const double sx0 = x0 + ox * fx, sx1 = sx0 + fx;
        float* dst = &out[static_cast<std::size_t>((oy * out_w + ox) * 3)];
        if (fx <= 1 && fy <= 1) {
          const double cx = (sx0 + sx1) / 2 - 0.5, cy = (sy0 + sy1) / 2 - 0.5;
          const auto ix = static_cast<std::int64_t>(std::floor(cx)), iy = static_cast<std::int64_t>(std::floor(cy));
          const double ax = cx - ix, ay = cy - iy;
          for (int c = 0; c < channels; ++c) {
            dst[c] = static_cast<float>((1 - ay) * ((1 - ax) * at(ix, iy, c) + ax * at(ix + 1, iy, c)) +
                                        ay * ((1 - ax) * at(ix, iy + 1, c) + ax * at(ix + 1, iy + 1, c)));
          }
          if (channels == 1) dst[1] = dst[2] = dst[0];
          continue;
        }
        const auto ax0 = from[ox], ax1 = to[ox], ay0 = static_cast<std::int64_t>(std::floor(sy0));
        const auto ay1 = std::max(ay0 + 1, static_cast<std::int64_t>(std::ceil(sy1)));
        double sum[3] = {0, 0, 0};
        double n = 0;
        for (auto y = ay0; y < ay1; ++y) {
          const std::size_t row = static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, p.height - 1)) * p.width;
          for (auto x = ax0; x < ax1; ++x) {
            const std::size_t at_x = row + static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, p.width - 1));
            for (int c = 0; c < channels; ++c) sum[c] += p.channel(at_x, c);
            n += 1;
          }
        }
        for (int c = 0; c < channels; ++c) dst[c] = static_cast<float>(sum[c] / n);
        if (channels == 1) dst[1] = dst[2] = dst[0];
      }
    }
  };
  const std::int64_t parts = std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(out_h, 1));
  {
    std::vector<std::jthread> helpers;
    for (std::int64_t k = 1; k < parts; ++k) helpers.emplace_back(band, out_h * k / parts, out_h * (k + 1) / parts);
    band(0, out_h / parts);
  }
}

std::vector<float> resample(const Picture& p, double x0, double y0, double x1, double y1, std::int64_t out_w,
                            std::int64_t out_h, int threads = 1) {
  std::vector<float> out;
  resample_into(out, p, x0, y0, x1, y1, out_w, out_h, threads);
  return out;
}

// Planes in the order blue, green, red, as the models were trained, into
// `out`; rows shared among `threads` threads as in `resample`.
void planes_into(std::vector<float>& out, const std::vector<float>& rgb, std::int64_t w, std::int64_t h,
                 const std::array<float, 3>& mean, const std::array<float, 3>& scale, int threads = 1) {
  const std::size_t plane = static_cast<std::size_t>(w * h);
  out.resize(plane * 3);
  auto rows = [&](std::int64_t first, std::int64_t last) {
    for (auto i = static_cast<std::size_t>(first * w), end = static_cast<std::size_t>(last * w); i < end; ++i) {
      for (int c = 0; c < 3; ++c) out[c * plane + i] = (rgb[i * 3 + (2 - c)] / 255.0f - mean[c]) * scale[c];
    }
  };
  const std::int64_t parts = std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(h, 1));
  {
    std::vector<std::jthread> helpers;
    for (std::int64_t k = 1; k < parts; ++k) helpers.emplace_back(rows, h * k / parts, h * (k + 1) / parts);
    rows(0, h / parts);
  }
}

std::vector<float> planes(const std::vector<float>& rgb, std::int64_t w, std::int64_t h,
                          const std::array<float, 3>& mean, const std::array<float, 3>& scale) {
  std::vector<float> out;
  planes_into(out, rgb, w, h, mean, scale);
  return out;
}

std::uint8_t gray_at(const Picture& p, std::int64_t x, std::int64_t y) {
  const std::size_t at = static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x);
  return static_cast<std::uint8_t>((299u * p.channel(at, 0) + 587u * p.channel(at, 1) + 114u * p.channel(at, 2)) / 1000u);
}

// The Otsu threshold of a region's grey levels: ink is darker.
int ink_threshold(const std::vector<std::uint8_t>& g) {
  std::array<double, 256> hist{};
  for (auto v : g) hist[v] += 1;
  const double total = static_cast<double>(g.size());
  double sum = 0;
  for (int i = 0; i < 256; ++i) sum += i * hist[i];
  double sum_b = 0, w_b = 0, best = -1;
  int threshold = 128;
  for (int t = 0; t < 256; ++t) {
    w_b += hist[t];
    if (w_b == 0) continue;
    const double w_f = total - w_b;
    if (w_f == 0) break;
    sum_b += t * hist[t];
    const double m_b = sum_b / w_b, m_f = (sum - sum_b) / w_f;
    const double between = w_b * w_f * (m_b - m_f) * (m_b - m_f);
    if (between > best) {
      best = between;
      threshold = t;
    }
  }
  return threshold;
}

}  // namespace

Picture Picture::of(const OcrImage& image) {
  Picture p;
  p.width = image.width();
  p.height = image.height();
  p.step = image.is_grey() ? 1 : 4;
  p.pixels = image.is_grey() ? image.grey_pixels() : image.rgba();
  return p;
}

std::vector<std::uint8_t> rgb_of(const OcrImage& image) {
  const std::size_t n = std::size_t{image.width()} * image.height();
  std::vector<std::uint8_t> rgb(n * 3);
  if (image.is_grey()) {
    const auto grey = image.grey_pixels();
    for (std::size_t i = 0; i < n; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = grey[i];
    return rgb;
  }
  const auto& src = image.rgba();
  for (std::size_t i = 0; i < n; ++i) {
    rgb[i * 3] = src[i * 4];
    rgb[i * 3 + 1] = src[i * 4 + 1];
    rgb[i * 3 + 2] = src[i * 4 + 2];
  }
  return rgb;
}

std::expected<std::vector<PixelBox>, std::string> detect(const runtime::Model& detector, const Picture& pic) {
  const double side = std::max(pic.width, pic.height);
  const double s = std::min(1.0, kDetectMaxSide / side);
  auto round32 = [](double v) { return std::max<std::int64_t>(32, std::llround(v / 32) * 32); };
  const std::int64_t rw = round32(pic.width * s), rh = round32(pic.height * s);
  // The model's working memory grows with its input, several hundred MB for
  // a whole page, so a tall page is read in bands of rows: each band is run
  // with kDetectBandMargin rows of context above and below, and only its own
  // rows are kept. Bands start on the model's 32-row grid, so the rows kept
  // see the page as a run over the whole of it would.
  const std::int64_t step = kDetectBandRows, margin = kDetectBandMargin;
  const double fy = double(pic.height) / double(rh);
  std::vector<float> map(static_cast<std::size_t>(rw * rh));
  struct Band {
    std::int64_t top, bottom;    // rows run
    std::int64_t keep_from, keep_to;  // rows kept
  };
  std::vector<Band> bands;
  // A page no taller than one band with its context is read whole.
  if (rh <= step + 2 * margin) {
    bands.push_back({0, rh, 0, rh});
  } else {
    for (std::int64_t own = 0; own < rh; own += step) {
      const std::int64_t own_end = std::min(rh, own + step);
      bands.push_back({std::max<std::int64_t>(0, own - margin), std::min(rh, own_end + margin), own, own_end});
    }
  }
  // The runs of the bands are alike, and the arena keeps one's working
  // memory for the next (the last hands it back) instead of mapping and
  // faulting in the same tens of MB for each. The tallest bands are run
  // first: the shorter ones at the page's edges then fit in the memory the
  // tallest took, where run first they would have the arena hold theirs
  // beside it. Each band fills rows of its own.
  std::stable_sort(bands.begin(), bands.end(),
                   [](const Band& a, const Band& b) { return a.bottom - a.top > b.bottom - b.top; });
  std::vector<float> reduced, input;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const auto [top, bottom, keep_from, keep_to] = bands[k];
    const std::int64_t bh = bottom - top;
    // The band's rows of the reduced page, reduced as the whole page would be.
    // The page is reduced, and its planes made, on as many threads as the
    // model then runs on, into the buffers of the band before (the first
    // band is the tallest).
    resample_into(reduced, pic, 0, double(top) * fy, pic.width, double(bottom) * fy, rw, bh, runtime::pool_size());
    planes_into(input, reduced, rw, bh, {0.485f, 0.456f, 0.406f}, {1 / 0.229f, 1 / 0.224f, 1 / 0.225f},
                runtime::pool_size());
    const std::int64_t shape[] = {1, 3, bh, rw};
    const bool last = k + 1 == bands.size();
    auto out = detector.run(shape, input, last ? runtime::Arena::Shrink : runtime::Arena::Keep);
    if (!out) return std::unexpected(out.error());
    if (out->empty() || out->front().shape.size() != 4 || out->front().shape[2] != bh || out->front().shape[3] != rw)
      return std::unexpected(std::string("the detection model gave a map of an unexpected shape"));
    const auto& values = out->front().values;
    std::copy(values.begin() + (keep_from - top) * rw, values.begin() + (keep_to - top) * rw,
              map.begin() + keep_from * rw);
  }
  const std::size_t n = static_cast<std::size_t>(rw * rh);
  std::vector<std::int32_t> label(n, 0);
  std::vector<std::size_t> stack;
  std::vector<PixelBox> boxes;
  const double kx = double(pic.width) / rw, ky = double(pic.height) / rh;
  std::int32_t next = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (label[start] != 0 || !(map[start] > 0.3f)) continue;
    ++next;
    std::int64_t x0 = rw, y0 = rh, x1 = -1, y1 = -1;
    double score = 0;
    std::size_t count = 0;
    stack.assign(1, start);
    label[start] = next;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const auto x = static_cast<std::int64_t>(i % rw), y = static_cast<std::int64_t>(i / rw);
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      score += map[i];
      ++count;
      auto push = [&](std::int64_t nx, std::int64_t ny) {
        if (nx < 0 || ny < 0 || nx >= rw || ny >= rh) return;
        const std::size_t j = static_cast<std::size_t>(ny * rw + nx);
        if (label[j] == 0 && map[j] > 0.3f) {
          label[j] = next;
          stack.push_back(j);
        }
      };
      push(x - 1, y), push(x + 1, y), push(x, y - 1), push(x, y + 1);
    }
    const double w = double(x1 - x0 + 1), h = double(y1 - y0 + 1);
    if (std::min(w, h) < 3 || score / count < 0.6) continue;
    // The map marks a shrunk core of each text region: grow it back.
    const double d = w * h * 1.5 / (2 * (w + h));
    const auto clampx = [&](double v) { return static_cast<float>(std::clamp(v * kx, 0.0, double(pic.width))); };
    const auto clampy = [&](double v) { return static_cast<float>(std::clamp(v * ky, 0.0, double(pic.height))); };
    boxes.push_back({clampx(x0 - d), clampy(y0 - d), clampx(x1 + 1 + d), clampy(y1 + 1 + d)});
  }
  return boxes;
}

std::vector<std::vector<PixelBox>> group_lines(std::vector<PixelBox> boxes) {
  std::sort(boxes.begin(), boxes.end(), [](const PixelBox& a, const PixelBox& b) { return a[1] + a[3] < b[1] + b[3]; });
  struct Band {
    float top, bottom;
    std::vector<PixelBox> boxes;
  };
  std::vector<Band> bands;
  for (const auto& b : boxes) {
    const float h = b[3] - b[1];
    Band* best = nullptr;
    float best_overlap = 0;
    for (auto& band : bands) {
      const float overlap = std::min(band.bottom, b[3]) - std::max(band.top, b[1]);
      const float need = 0.5f * std::min(h, band.bottom - band.top);
      if (overlap >= need && overlap > best_overlap) best = &band, best_overlap = overlap;
    }
    if (!best) {
      bands.push_back({b[1], b[3], {b}});
      continue;
    }
    best->boxes.push_back(b);
    best->top = std::min(best->top, b[1]);
    best->bottom = std::max(best->bottom, b[3]);
  }
  std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.top < b.top; });
  std::vector<std::vector<PixelBox>> lines;
  for (auto& band : bands) {
    std::sort(band.boxes.begin(), band.boxes.end(), [](const PixelBox& a, const PixelBox& b) { return a[0] < b[0]; });
    lines.push_back(std::move(band.boxes));
  }
  return lines;
}

namespace {

// One character read in a region, at columns of the region.
struct Read {
  std::size_t label = 0;
  double left = 0, right = 0;
  double centre() const { return (left + right) / 2; }
};

// A detected region with its ink: columns and rows holding pixels darker
// than the region's threshold.
struct Region {
  std::int64_t l = 0, t = 0, cw = 0, ch = 0;
  std::vector<std::uint8_t> gray;
  int threshold = 0;
  std::vector<int> column;
  double space_gap = 0;
  std::int64_t ink_top = 0, ink_bottom = 0;  // rows of the region's ink, bottom exclusive
  std::vector<std::pair<std::int64_t, std::int64_t>> pieces;  // column spans read apart
  std::vector<std::vector<Read>> reads;                       // per piece

  bool ink(std::int64_t x, std::int64_t y) const { return gray[static_cast<std::size_t>(y * cw + x)] <= threshold; }
  // The widest run of empty columns between two positions.
  std::pair<std::int64_t, std::int64_t> widest_gap(double from, double to) const {
    std::pair<std::int64_t, std::int64_t> best{0, 0};
    std::int64_t run_start = -1;
    const auto a = std::clamp<std::int64_t>(std::llround(from), 0, cw);
    const auto z = std::clamp<std::int64_t>(std::llround(to), 0, cw);
    for (std::int64_t x = a; x <= z; ++x) {
      const bool empty = x < z && column[static_cast<std::size_t>(x)] == 0;
      if (empty && run_start < 0) run_start = x;
      if (!empty && run_start >= 0) {
        if (x - run_start > best.second - best.first) best = {run_start, x};
        run_start = -1;
      }
    }
    return best;
  }
};

constexpr std::int64_t kLineHeight = 48;

std::optional<Region> region_of(const Picture& pic, const PixelBox& box) {
  Region g;
  g.l = static_cast<std::int64_t>(std::floor(box[0]));
  g.t = static_cast<std::int64_t>(std::floor(box[1]));
  const auto r = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(box[2])), pic.width);
  const auto b = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(box[3])), pic.height);
  g.cw = r - g.l, g.ch = b - g.t;
  if (g.cw < 2 || g.ch < 2 || g.l < 0 || g.t < 0) return std::nullopt;
  g.gray.resize(static_cast<std::size_t>(g.cw * g.ch));
  for (std::int64_t y = 0; y < g.ch; ++y)
    for (std::int64_t x = 0; x < g.cw; ++x) g.gray[static_cast<std::size_t>(y * g.cw + x)] = gray_at(pic, g.l + x, g.t + y);
  g.threshold = ink_threshold(g.gray);
  g.column.assign(static_cast<std::size_t>(g.cw), 0);
  std::int64_t top = g.ch, bottom = -1;
  for (std::int64_t y = 0; y < g.ch; ++y) {
    for (std::int64_t x = 0; x < g.cw; ++x) {
      if (!g.ink(x, y)) continue;
      ++g.column[static_cast<std::size_t>(x)];
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  const double ink_height = bottom >= top ? double(bottom - top + 1) : double(g.ch);
  g.space_gap = std::max(2.0, 0.3 * ink_height);
  g.ink_top = bottom >= top ? top : 0;
  g.ink_bottom = bottom >= top ? bottom + 1 : g.ch;
  // The line model's cost grows with its input: long regions are read in
  // pieces cut in the middle of gaps between letters.
  const auto piece = static_cast<std::int64_t>(std::max(64.0, double(kPieceWidth) * double(g.ch) / kLineHeight));
  for (std::int64_t x0 = 0; x0 < g.cw;) {
    std::int64_t x1 = g.cw;
    if (g.cw - x0 > piece) {
      auto [g0, g1] = g.widest_gap(double(x0 + piece / 2), double(x0 + piece));
      x1 = g1 > g0 ? (g0 + g1) / 2 : x0 + piece;
    }
    g.pieces.emplace_back(x0, x1);
    x0 = x1;
  }
  g.reads.resize(g.pieces.size());
  return g;
}

std::int64_t input_width(const Region& g, std::size_t piece) {
  const auto [x0, x1] = g.pieces[piece];
  return std::clamp<std::int64_t>(std::llround(double(x1 - x0) * kLineHeight / double(g.ch)), 16, kMaxLineWidth);
}

// Reads pieces in batches of like widths, each padded on the right.
std::expected<void, std::string> read_pieces(const runtime::Model& reader, const Picture& pic,
                                             std::vector<Region>& regions) {
  const auto& alphabet = lumo::engine_alphabet();
  struct Job {
    Region* region;
    std::size_t piece;
    std::int64_t width;
  };
  std::vector<Job> jobs;
  for (auto& g : regions)
    for (std::size_t p = 0; p < g.pieces.size(); ++p) jobs.push_back({&g, p, input_width(g, p)});
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.width < b.width; });
  // Pieces of like widths make a batch of kBatch, each padded on the right
  // to the batch's widest; the batches are fixed before any is read, so the
  // input each piece is read from does not depend on how many run at once.
  // A batch is read in runs of kPerRun pieces: the model reads each piece
  // of a batch apart from the others, so the runs give what one run of the
  // whole batch would, and a page's handful of batches become a hundred
  // runs to share among the threads, where the widest batch alone took as
  // long as all the others together.
  constexpr std::size_t kBatch = 16, kPerRun = 1;
  struct Part {
    std::size_t first, n;  // pieces [first, first + n) of `jobs`
    std::int64_t wmax;     // the widest of their batch
  };
  auto read_run = [&](const Part& part, runtime::Arena arena) -> std::expected<void, std::string> {
    const std::size_t first = part.first, n = part.n;
    const std::int64_t wmax = part.wmax;
    const std::size_t plane = static_cast<std::size_t>(kLineHeight * wmax);
    std::vector<float> input(n * 3 * plane, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const Job& job = jobs[first + i];
      const Region& g = *job.region;
      const auto [x0, x1] = g.pieces[job.piece];
      const auto rgb = resample(pic, double(g.l + x0), double(g.t), double(g.l + x1), double(g.t + g.ch), job.width,
                                kLineHeight);
      const auto one = planes(rgb, job.width, kLineHeight, {0.5f, 0.5f, 0.5f}, {2.0f, 2.0f, 2.0f});
      const std::size_t small = static_cast<std::size_t>(kLineHeight * job.width);
      for (std::size_t c = 0; c < 3; ++c)
        for (std::int64_t y = 0; y < kLineHeight; ++y)
          std::copy_n(one.begin() + static_cast<std::ptrdiff_t>(c * small + y * job.width), job.width,
                      input.begin() + static_cast<std::ptrdiff_t>((i * 3 + c) * plane + y * wmax));
    }
    const std::int64_t shape[] = {static_cast<std::int64_t>(n), 3, kLineHeight, wmax};
    auto out = reader.run(shape, input, arena);
    if (!out) return std::unexpected(out.error());
    if (out->empty() || out->front().shape.size() != 3 || out->front().shape[0] != shape[0])
      return std::unexpected(std::string("the recognition model gave an output of an unexpected shape"));
    const auto steps = static_cast<std::size_t>(out->front().shape[1]);
    const auto classes = static_cast<std::size_t>(out->front().shape[2]);
    if (classes != alphabet.size() + 1)
      return std::unexpected("the recognition model has " + std::to_string(classes) + " classes, expected " +
                             std::to_string(alphabet.size() + 1));
    const auto& v = out->front().values;
    if (v.size() < n * steps * classes) return std::unexpected(std::string("the recognition model's output is short"));
    const double input_per_step = double(wmax) / double(std::max<std::size_t>(steps, 1));
    for (std::size_t i = 0; i < n; ++i) {
      const Job& job = jobs[first + i];
      const auto [x0, x1] = job.region->pieces[job.piece];
      const double scale = double(x1 - x0) / double(job.width);  // region columns per input column
      // Each piece is one run's alone: no other thread writes here.
      auto& chars = job.region->reads[job.piece];
      std::size_t previous = 0;
      for (std::size_t s = 0; s < steps && double(s) * input_per_step < double(job.width); ++s) {
        const float* row = v.data() + (i * steps + s) * classes;
        const auto best = static_cast<std::size_t>(std::max_element(row, row + classes) - row);
        const double left = double(x0) + double(s) * input_per_step * scale;
        const double right = std::min(double(x1), left + input_per_step * scale);
        if (best != 0 && best == previous) {
          chars.back().right = right;
        } else if (best != 0) {
          chars.push_back({best, left, right});
        }
        previous = best;
      }
    }
    return {};
  };
  const std::size_t batches = (jobs.size() + kBatch - 1) / kBatch;
  std::vector<Part> parts;
  for (std::size_t b = 0; b < batches; ++b) {
    const std::size_t first = b * kBatch, n = std::min(kBatch, jobs.size() - first);
    for (std::size_t s = 0; s < n; s += kPerRun)
      parts.push_back({first + s, std::min(kPerRun, n - s), jobs[first + n - 1].width});
  }
  // The runs are shared among as many threads as the runtime's pool has,
  // each taking the next one left; the first failure in piece order is the
  // one reported, and no run starts once one has failed.
  // What escapes a run (exhausted memory) is thrown again on the calling
  // thread, as it would have been had the runs been made there.
  // The runs keep the arena's working memory for the runs after them; the
  // last one handed out gives back what is free when it ends. A run that
  // gave it back would also take what the next page's search, under way
  // beside the lines, keeps from one of its bands to the next, and the
  // search would map and fault it in again for every band.
  // The costliest runs (most pieces times the widest) are taken first, so
  // the cheap ones fill in at the end and no thread is left alone with a
  // long run while the others idle.
  std::vector<std::size_t> order(parts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto cost = [&](std::size_t k) { return parts[k].n * static_cast<std::size_t>(parts[k].wmax); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
  std::vector<std::optional<std::string>> failures(parts.size());
  std::vector<std::exception_ptr> thrown(parts.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t k; !failed.load() && (k = next.fetch_add(1)) < parts.size();) {
      const std::size_t b = order[k];
      try {
        if (auto r = read_run(parts[b], k + 1 == parts.size() ? runtime::Arena::Shrink : runtime::Arena::Keep); !r) {
          failures[b] = r.error();
          failed = true;
        }
      } catch (...) {
        thrown[b] = std::current_exception();
        failed = true;
      }
    }
  };
  const auto helpers = std::min<std::size_t>(static_cast<std::size_t>(runtime::pool_size()), parts.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 1; t < helpers; ++t) threads.emplace_back(work);
    work();
  }
  for (std::size_t b = 0; b < parts.size(); ++b) {
    if (thrown[b]) std::rethrow_exception(thrown[b]);
    if (failures[b]) return std::unexpected(std::move(*failures[b]));
  }
  return {};
}

// The words of one region from its pieces' characters.
void words_of(const Region& g, std::vector<Word>& words) {
  const auto& alphabet = lumo::engine_alphabet();
  const auto is_space = [&](const Read& r) { return alphabet[r.label - 1] == " "; };
  const auto alphanumeric = [&](const Read& r) {
    const std::string& c = alphabet[r.label - 1];
    return c.size() == 1 && std::isalnum(static_cast<unsigned char>(c[0]));
  };
  std::vector<Read> chars;
  for (const auto& read : g.reads) {
    if (!chars.empty() && !read.empty() && !is_space(chars.back()) && !is_space(read.front())) {
      // Whether a cut fell between words is told by the ink.
      auto [g0, g1] = g.widest_gap(chars.back().centre(), read.front().centre());
      if (double(g1 - g0) >= g.space_gap) chars.push_back({1, double(g0), double(g1)});
    }
    chars.insert(chars.end(), read.begin(), read.end());
  }
  // Words end at spaces and at gaps as wide as a space.
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first, last) over chars
  std::size_t run_first = 0;
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    const bool end = i == chars.size();
    const bool space = !end && is_space(chars[i]);
    bool gap = false;
    if (!end && !space && i > run_first) {
      const auto [g0, g1] = g.widest_gap(chars[i - 1].centre(), chars[i].centre());
      // Punctuation sits at uneven distances from its neighbours; only a gap
      // between two letters or digits is a space the reader left out.
      gap = alphanumeric(chars[i - 1]) && alphanumeric(chars[i]) && double(g1 - g0) >= g.space_gap;
    }
    if (end || space || gap) {
      if (i > run_first) runs.emplace_back(run_first, i);
      run_first = space ? i + 1 : i;
    }
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const auto [first, last] = runs[k];
    std::string text;
    for (std::size_t i = first; i < last; ++i) text += alphabet[chars[i].label - 1];
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    // A word's columns reach to the middle of the gaps beside it; its box is
    // the ink found there.
    auto boundary = [&](std::size_t a_last, std::size_t b_first) {
      const auto [g0, g1] = g.widest_gap(chars[a_last].centre(), chars[b_first].centre());
      if (g1 > g0) return double(g0 + g1) / 2;
      return (chars[a_last].centre() + chars[b_first].centre()) / 2;
    };
    const double lo = k == 0 ? 0.0 : boundary(runs[k - 1].second - 1, first);
    const double hi = k + 1 == runs.size() ? double(g.cw) : boundary(last - 1, runs[k + 1].first);
    std::int64_t x0 = g.cw, x1 = -1, y0 = g.ch, y1 = -1;
    const auto from = std::clamp<std::int64_t>(std::llround(lo), 0, g.cw);
    const auto to = std::clamp<std::int64_t>(std::llround(hi), 0, g.cw);
    for (auto x = from; x < to; ++x) {
      if (g.column[static_cast<std::size_t>(x)] == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      for (std::int64_t y = 0; y < g.ch; ++y) {
        if (g.ink(x, y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    Word w;
    // A word of punctuation alone (a dash, a quote) has a sliver of ink:
    // it takes the height of the line it stands in.
    if (std::none_of(chars.begin() + static_cast<std::ptrdiff_t>(first), chars.begin() + static_cast<std::ptrdiff_t>(last), alphanumeric) &&
        y1 >= y0)
      y0 = g.ink_top, y1 = g.ink_bottom - 1;
    w.text = std::move(text);
    if (x1 >= x0 && y1 >= y0) {
      w.box = {float(g.l + x0), float(g.t + y0), float(g.l + x1 + 1), float(g.t + y1 + 1)};
    } else {
      w.box = {float(g.l + chars[first].left), float(g.t), float(g.l + chars[last - 1].right), float(g.t + g.ch)};
    }
    // The line reader gives no word confidence of its own.
    words.push_back(std::move(w));
  }
}

}  // namespace

std::expected<std::vector<std::vector<Word>>, std::string> read_lines(const runtime::Model& reader,
                                                                      const Picture& pic,
                                                                      const std::vector<std::vector<PixelBox>>& lines) {
  std::vector<Region> regions;
  std::vector<std::size_t> line_of;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const auto& box : lines[i]) {
      if (auto g = region_of(pic, box)) {
        regions.push_back(std::move(*g));
        line_of.push_back(i);
      }
    }
  }
  if (auto r = read_pieces(reader, pic, regions); !r) return std::unexpected(r.error());
  std::vector<std::vector<Word>> out(lines.size());
  for (std::size_t k = 0; k < regions.size(); ++k) words_of(regions[k], out[line_of[k]]);
  return out;
}

}  // namespace quarn_ocr::engine
