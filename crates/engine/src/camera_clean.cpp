#include "quarn_engine/camera_clean.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace quarn_engine::camera_clean {

namespace {

using Histogram = std::array<std::uint32_t, 256>;

// The sample value at rank `rank` (from 0) in ascending order: the smallest
// value whose cumulative count exceeds it.
float rank_value(const Histogram& h, std::uint64_t rank) {
  std::uint64_t seen = 0;
  for (std::size_t v = 0; v < 256; ++v) {
    seen += h[v];
    if (seen > rank) return static_cast<float>(v) / 255.0f;
  }
  return 1.0f;
}

std::uint64_t rank_of(std::uint64_t count) {
  return static_cast<std::uint64_t>(std::floor(0.9f * static_cast<float>(count)));
}

// The upper middle of the values (element count / 2 once sorted).
float median(std::span<float> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Raster {
  std::span<std::uint8_t> data;
  std::size_t channels;
  std::size_t width;
  std::size_t height;

  std::uint8_t* row(std::size_t y) { return data.data() + y * width * channels; }
};

// Histograms of runs of samples, one per place in the run: samples
// `places` apart land in the same one (the channels of a pixel, or the
// channels of a few columns side by side). Neighbouring samples mostly
// share a value, and counting them into the same bin one after another
// waits on each count; alternate runs count into a second set, summed at
// the end.
class Counts {
 public:
  explicit Counts(std::size_t places) : places_(places), sets_(2 * places) {}
  void clear() {
    for (auto& h : sets_) h.fill(0);
    parity_ = 0;
  }
  // One run of `places` samples.
  void add(const std::uint8_t* p) {
    Histogram* h = sets_.data() + parity_ * places_;
    for (std::size_t k = 0; k < places_; ++k) ++h[k][p[k]];
    parity_ ^= 1;
  }
  // `runs` runs one after another.
  void add_runs(const std::uint8_t* p, std::size_t runs) {
    std::size_t i = 0;
    for (; i + 1 < runs; i += 2) {
      Histogram* a = sets_.data();
      Histogram* b = sets_.data() + places_;
      const std::uint8_t* q = p + i * places_;
      for (std::size_t k = 0; k < places_; ++k) ++a[k][q[k]], ++b[k][q[places_ + k]];
    }
    if (i < runs) add(p + i * places_);
  }
  Histogram merged(std::size_t place) const {
    Histogram h;
    for (std::size_t v = 0; v < 256; ++v) h[v] = sets_[place][v] + sets_[places_ + place][v];
    return h;
  }

 private:
  std::size_t places_;
  std::vector<Histogram> sets_;
  std::size_t parity_ = 0;
};

// One pass of the edge-shadow stage: over columns (`columns`) or rows.
void edge_pass(Raster r, bool columns) {
  const std::size_t lines = columns ? r.width : r.height;
  const std::size_t length = columns ? r.height : r.width;
  const auto fifth = static_cast<std::size_t>(std::floor(0.2f * static_cast<float>(lines)));
  const std::size_t band = std::min(lines / 2, fifth);
  if (band == 0) return;
  const std::size_t depth = std::min(band + 3, lines);
  const std::size_t ch = r.channels;

  struct Line {
    bool measured = false;
    std::array<float, 3> background{};
    std::array<float, 3> smoothed{};
  };
  std::vector<Line> info(lines);
  const auto rank = rank_of(length);
  // The lines measured: `depth` from each side, the two runs meeting on a
  // narrow raster.
  const std::pair<std::size_t, std::size_t> runs[] = {{0, depth}, {std::max(depth, lines - depth), lines}};
  if (columns) {
    // A few columns side by side a row at a time, not a column at a time:
    // the raster is read along its rows.
    constexpr std::size_t kColumns = 8;
    for (auto [from, to] : runs) {
      for (std::size_t x0 = from; x0 < to; x0 += kColumns) {
        const std::size_t n = std::min(kColumns, to - x0);
        Counts block(n * ch);
        for (std::size_t y = 0; y < r.height; ++y) block.add(r.row(y) + x0 * ch);
        for (std::size_t i = 0; i < n; ++i) {
          info[x0 + i].measured = true;
          for (std::size_t k = 0; k < ch; ++k)
            info[x0 + i].background[k] = rank_value(block.merged(i * ch + k), rank);
        }
      }
    }
  } else {
    Counts counts(ch);
    for (auto [from, to] : runs) {
      for (std::size_t i = from; i < to; ++i) {
        counts.clear();
        counts.add_runs(r.row(i), length);
        info[i].measured = true;
        for (std::size_t k = 0; k < ch; ++k) info[i].background[k] = rank_value(counts.merged(k), rank);
      }
    }
  }
  for (std::size_t i = 0; i < lines; ++i) {
    if (!info[i].measured) continue;
    const std::size_t k = std::min({std::size_t{2}, i, lines - 1 - i});
    for (std::size_t c = 0; c < ch; ++c) {
      std::array<float, 5> window{};
      std::size_t n = 0;
      for (std::size_t j = i - k; j <= i + k; ++j)
        if (info[j].measured) window[n++] = info[j].background[c];
      info[i].smoothed[c] = median(std::span(window.data(), n));
    }
  }
  auto reference = [&](std::size_t from, std::size_t to) {
    std::array<float, 3> ref{};
    for (std::size_t i = from; i < to; ++i)
      for (std::size_t c = 0; c < ch; ++c) ref[c] = std::max(ref[c], info[i].smoothed[c]);
    return ref;
  };
  const auto first = reference(0, depth);
  const auto second = reference(lines - depth, lines);
  // The gain of each channel of line i; none when every one is 1.
  auto gain_of = [&](std::size_t i, const std::array<float, 3>& ref) -> std::optional<std::array<float, 3>> {
    std::array<float, 3> gain{1.0f, 1.0f, 1.0f};
    bool any = false;
    for (std::size_t c = 0; c < ch; ++c) {
      float g = ref[c] / std::max(info[i].smoothed[c], 0.001f);
      if (g < 1.0f || g > 3.0f) g = 1.0f;
      gain[c] = g;
      any |= g != 1.0f;
    }
    if (!any) return std::nullopt;
    return gain;
  };
  const std::pair<std::size_t, std::size_t> bands[] = {{0, band}, {lines - band, lines}};
  const std::array<float, 3>* refs[] = {&first, &second};
  if (columns) {
    // The gains of the changed columns' samples laid out as a row, applied
    // row by row; a gain of 1 gives back the sample it multiplies.
    for (std::size_t side = 0; side < 2; ++side) {
      const auto [from, to] = bands[side];
      std::size_t lo = to, hi = from;
      std::vector<float> gains((to - from) * ch, 1.0f);
      for (std::size_t i = from; i < to; ++i) {
        const auto gain = gain_of(i, *refs[side]);
        if (!gain) continue;
        lo = std::min(lo, i), hi = std::max(hi, i + 1);
        std::copy_n(gain->data(), ch, gains.data() + (i - from) * ch);
      }
      if (lo >= hi) continue;
      const float* g = gains.data() + (lo - from) * ch;
      const std::size_t n = (hi - lo) * ch;
      for (std::size_t y = 0; y < r.height; ++y) {
        std::uint8_t* p = r.row(y) + lo * ch;
        for (std::size_t k = 0; k < n; ++k) p[k] = to_sample(static_cast<float>(p[k]) * g[k]);
      }
    }
  } else {
    // Each changed row through a table of its channels' 256 results.
    std::array<std::array<std::uint8_t, 256>, 3> table{};
    for (std::size_t side = 0; side < 2; ++side) {
      for (std::size_t i = bands[side].first; i < bands[side].second; ++i) {
        const auto gain = gain_of(i, *refs[side]);
        if (!gain) continue;
        for (std::size_t c = 0; c < ch; ++c)
          for (std::size_t v = 0; v < 256; ++v) table[c][v] = to_sample(static_cast<float>(v) * (*gain)[c]);
        std::uint8_t* p = r.row(i);
        for (std::size_t x = 0; x < length; ++x, p += ch)
          for (std::size_t c = 0; c < ch; ++c) p[c] = table[c][p[c]];
      }
    }
  }
}

// Background flattening with its levels stretch at level 1..100.
void flatten(Raster r, std::uint8_t level_in) {
  const float w = static_cast<float>(std::min<std::uint8_t>(level_in, 100)) / 100.0f;
  const float strength = std::min(2.0f * w, 1.0f);
  const float black = 0.3f * w;
  const float span = std::max(((-0.12f * w) + 1.0f) - black, 0.05f);
  const std::size_t ch = r.channels;
  const std::size_t tile = std::min<std::size_t>(std::max<std::size_t>(std::min(r.width, r.height) / 16, 8), 128);
  const std::size_t cols = (r.width + tile - 1) / tile;
  const std::size_t rows = (r.height + tile - 1) / tile;
  using Bg = std::array<float, 3>;
  std::vector<Bg> tiles(cols * rows);
  Counts counts(ch);
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < cols; ++i) {
      counts.clear();
      const std::size_t x1 = std::min((i + 1) * tile, r.width), y1 = std::min((j + 1) * tile, r.height);
      for (std::size_t y = j * tile; y < y1; ++y) counts.add_runs(r.row(y) + i * tile * ch, x1 - i * tile);
      const auto rank = rank_of((x1 - i * tile) * (y1 - j * tile));
      for (std::size_t c = 0; c < ch; ++c) tiles[j * cols + i][c] = rank_value(counts.merged(c), rank);
    }
  }
  auto clamp_col = [&](std::ptrdiff_t i) {
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(cols) - 1));
  };
  auto clamp_row = [&](std::ptrdiff_t j) {
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, static_cast<std::ptrdiff_t>(rows) - 1));
  };
  auto clamped = [&](const std::vector<Bg>& grid, std::ptrdiff_t i, std::ptrdiff_t j) -> const Bg& {
    return grid[clamp_row(j) * cols + clamp_col(i)];
  };
  // Spread: a tile darkened by ink takes the paper of its neighbourhood.
  std::vector<Bg> spread(tiles.size());
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < cols; ++i) {
      for (std::size_t c = 0; c < ch; ++c) {
        std::array<float, 25> window{};
        std::size_t n = 0;
        for (std::ptrdiff_t dj = -2; dj <= 2; ++dj)
          for (std::ptrdiff_t di = -2; di <= 2; ++di)
            window[n++] = clamped(tiles, static_cast<std::ptrdiff_t>(i) + di, static_cast<std::ptrdiff_t>(j) + dj)[c];
        std::nth_element(window.begin(), window.begin() + 18, window.end());
        spread[j * cols + i][c] = std::max(tiles[j * cols + i][c], window[18]);
      }
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Bg> next(spread.size());
    for (std::size_t j = 0; j < rows; ++j) {
      for (std::size_t i = 0; i < cols; ++i) {
        for (std::size_t c = 0; c < ch; ++c) {
          float sum = 0.0f;
          for (std::ptrdiff_t dj = -1; dj <= 1; ++dj)
            for (std::ptrdiff_t di = -1; di <= 1; ++di)
              sum += clamped(spread, static_cast<std::ptrdiff_t>(i) + di, static_cast<std::ptrdiff_t>(j) + dj)[c];
          next[j * cols + i][c] = sum / 9.0f;
        }
      }
    }
    spread = std::move(next);
  }
  // The background at each pixel is the tiles' bilinear blend. What varies
  // along a row is worked out once per column, and the blend across the
  // columns once per row of tiles: the same products and sums in the same
  // order as a pixel at a time.
  const float t = static_cast<float>(tile);
  struct Column {
    std::size_t left, right;  // tile columns, clamped
    float fx;
  };
  std::vector<Column> columns(r.width);
  for (std::size_t x = 0; x < r.width; ++x) {
    const float gx = (static_cast<float>(x) + 0.5f) / t - 0.5f;
    const float fi = std::floor(gx);
    const auto ii = static_cast<std::ptrdiff_t>(fi);
    columns[x] = {clamp_col(ii), clamp_col(ii + 1), gx - fi};
  }
  const std::size_t n = r.width * ch;
  std::vector<float> upper(n), lower(n), bg(n);
  auto blend = [&](std::vector<float>& out, std::size_t tile_row) {
    const Bg* grid = spread.data() + tile_row * cols;
    for (std::size_t x = 0; x < r.width; ++x) {
      const auto& [left, right, fx] = columns[x];
      for (std::size_t c = 0; c < ch; ++c)
        out[x * ch + c] = grid[left][c] * (1.0f - fx) + grid[right][c] * fx;
    }
  };
  std::ptrdiff_t blended = PTRDIFF_MIN;
  for (std::size_t y = 0; y < r.height; ++y) {
    const float gy = (static_cast<float>(y) + 0.5f) / t - 0.5f;
    const float fj = std::floor(gy);
    const float fy = gy - fj;
    const auto jj = static_cast<std::ptrdiff_t>(fj);
    if (jj != blended) {
      blend(upper, clamp_row(jj));
      blend(lower, clamp_row(jj + 1));
      blended = jj;
    }
    for (std::size_t k = 0; k < n; ++k) bg[k] = std::max(upper[k] * (1.0f - fy) + lower[k] * fy, 0.05f);
    std::uint8_t* p = r.row(y);
    for (std::size_t k = 0; k < n; ++k) {
      const float v = static_cast<float>(p[k]) / 255.0f;
      const float f = std::min(v / bg[k], 1.0f);
      const float u = v + strength * (f - v);
      // The levels stretch keeps within 0..1, which to_sample's own bounds
      // do here: what lies below 0 or above 1 times 255 lies below 0 or
      // above 255.
      p[k] = to_sample((u - black) / span * 255.0f);
    }
  }
}

bool fits(std::size_t length, std::size_t channels, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return false;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > SIZE_MAX / channels) return false;
  return pixels * channels == length;
}

Samples grey_of(std::span<const std::uint8_t> rgb) {
  Samples grey(rgb.size() / 3);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint32_t sum = 299u * rgb[3 * i] + 587u * rgb[3 * i + 1] + 114u * rgb[3 * i + 2];
    grey[i] = static_cast<std::uint8_t>(sum / 1000u);
  }
  return grey;
}

}  // namespace

std::optional<Look> look_from_name(std::string_view name) {
  if (name == "original") return Look::Original;
  if (name == "colour") return Look::Colour;
  if (name == "greyscale") return Look::Greyscale;
  if (name == "bw") return Look::BlackAndWhite;
  return std::nullopt;
}

std::string_view look_name(Look look) {
  switch (look) {
    case Look::Original: return "original";
    case Look::Colour: return "colour";
    case Look::Greyscale: return "greyscale";
    case Look::BlackAndWhite: return "bw";
  }
  return "colour";
}

void despeckle(std::span<std::uint8_t> samples, std::size_t channels, std::uint32_t width, std::uint32_t height) {
  if (channels == 0 || !fits(samples.size(), channels, width, height)) return;
  const std::size_t w = width, h = height;
  // The ink map with a blank border, so every pixel has eight neighbours
  // to count.
  const std::size_t stride = w + 2;
  std::vector<std::uint8_t> ink(stride * (h + 2), 0);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* p = samples.data() + y * w * channels;
    std::uint8_t* m = ink.data() + (y + 1) * stride + 1;
    if (channels == 3) {
      for (std::size_t x = 0; x < w; ++x, p += 3) m[x] = 299u * p[0] + 587u * p[1] + 114u * p[2] < 128000u;
    } else {
      for (std::size_t x = 0; x < w; ++x, p += channels) m[x] = p[0] < 128;
    }
  }
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* up = ink.data() + y * stride;
    const std::uint8_t* mid = up + stride;
    const std::uint8_t* down = mid + stride;
    std::uint8_t* row = samples.data() + y * w * channels;
    for (std::size_t x = 0; x < w; ++x) {
      if (!mid[x + 1]) continue;
      const int neighbours =
          up[x] + up[x + 1] + up[x + 2] + mid[x] + mid[x + 2] + down[x] + down[x + 1] + down[x + 2];
      if (neighbours <= 1) std::fill_n(row + x * channels, channels, std::uint8_t{255});
    }
  }
}

std::optional<Samples> clean_samples(std::span<const std::uint8_t> samples, std::size_t channels,
                                     std::uint32_t width, std::uint32_t height,
                                     const scan_clean::ScanCleanSettings& settings) {
  if ((channels != 1 && channels != 3) || !fits(samples.size(), channels, width, height)) return std::nullopt;
  Samples out(samples.begin(), samples.end());
  Raster r{out, channels, width, height};
  if (settings.edge_shadows) {
    edge_pass(r, true);
    edge_pass(r, false);
  }
  if (settings.level >= 1) flatten(r, settings.level);
  if (settings.despeckle) despeckle(out, channels, width, height);
  return out;
}

std::optional<Samples> apply(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                             Look look, std::uint8_t level) {
  if (!fits(samples.size(), 3, width, height)) return std::nullopt;
  switch (look) {
    case Look::Original: return Samples(samples.begin(), samples.end());
    case Look::Colour:
    case Look::Greyscale: {
      auto cleaned = clean_samples(samples, 3, width, height, {false, level >= 60, level});
      if (!cleaned || look == Look::Colour) return cleaned;
      return grey_of(*cleaned);
    }
    case Look::BlackAndWhite: {
      auto cleaned = clean_samples(samples, 3, width, height, {false, false, 50});
      if (!cleaned) return std::nullopt;
      auto grey = grey_of(*cleaned);
      const float threshold = (static_cast<float>(std::min<std::uint8_t>(level, 100)) * 0.4f) / 100.0f + 0.45f;
      for (auto& g : grey) g = static_cast<float>(g) / 255.0f >= threshold ? 255 : 0;
      despeckle(grey, 1, width, height);
      return grey;
    }
  }
  return std::nullopt;
}

}  // namespace quarn_engine::camera_clean
