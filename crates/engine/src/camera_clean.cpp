#include "quarn_engine/camera_clean.hpp"

#include <algorithm>
#include <array>
#include <cmath>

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

  std::uint8_t* at(std::size_t x, std::size_t y) { return data.data() + (y * width + x) * channels; }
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
  auto sample = [&](std::size_t line, std::size_t k) { return columns ? r.at(line, k) : r.at(k, line); };
  auto measured = [&](std::size_t i) { return i < depth || i >= lines - depth; };

  struct Line {
    bool measured = false;
    std::array<float, 3> background{};
    std::array<float, 3> smoothed{};
  };
  std::vector<Line> info(lines);
  std::array<Histogram, 3> hist{};
  const auto rank = rank_of(length);
  for (std::size_t i = 0; i < lines; ++i) {
    if (!measured(i)) continue;
    for (auto& h : hist) h.fill(0);
    for (std::size_t k = 0; k < length; ++k) {
      const auto* p = sample(i, k);
      for (std::size_t c = 0; c < ch; ++c) ++hist[c][p[c]];
    }
    info[i].measured = true;
    for (std::size_t c = 0; c < ch; ++c) info[i].background[c] = rank_value(hist[c], rank);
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
  auto correct = [&](std::size_t i, const std::array<float, 3>& ref) {
    std::array<float, 3> gain{1.0f, 1.0f, 1.0f};
    bool any = false;
    for (std::size_t c = 0; c < ch; ++c) {
      float g = ref[c] / std::max(info[i].smoothed[c], 0.001f);
      if (g < 1.0f || g > 3.0f) g = 1.0f;
      gain[c] = g;
      any |= g != 1.0f;
    }
    if (!any) return;
    for (std::size_t k = 0; k < length; ++k) {
      auto* p = sample(i, k);
      for (std::size_t c = 0; c < ch; ++c) p[c] = to_sample(static_cast<float>(p[c]) * gain[c]);
    }
  };
  for (std::size_t i = 0; i < band; ++i) correct(i, first);
  for (std::size_t i = lines - band; i < lines; ++i) correct(i, second);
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
  std::array<Histogram, 3> hist{};
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < cols; ++i) {
      for (auto& h : hist) h.fill(0);
      const std::size_t x1 = std::min((i + 1) * tile, r.width), y1 = std::min((j + 1) * tile, r.height);
      for (std::size_t y = j * tile; y < y1; ++y) {
        for (std::size_t x = i * tile; x < x1; ++x) {
          const auto* p = r.at(x, y);
          for (std::size_t c = 0; c < ch; ++c) ++hist[c][p[c]];
        }
      }
      const auto rank = rank_of((x1 - i * tile) * (y1 - j * tile));
      for (std::size_t c = 0; c < ch; ++c) tiles[j * cols + i][c] = rank_value(hist[c], rank);
    }
  }
  auto clamped = [&](const std::vector<Bg>& grid, std::ptrdiff_t i, std::ptrdiff_t j) -> const Bg& {
    const auto ci = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(cols) - 1));
    const auto cj = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, static_cast<std::ptrdiff_t>(rows) - 1));
    return grid[cj * cols + ci];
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
  const float t = static_cast<float>(tile);
  for (std::size_t y = 0; y < r.height; ++y) {
    const float gy = (static_cast<float>(y) + 0.5f) / t - 0.5f;
    const float fj = std::floor(gy);
    const float fy = gy - fj;
    const auto jj = static_cast<std::ptrdiff_t>(fj);
    for (std::size_t x = 0; x < r.width; ++x) {
      const float gx = (static_cast<float>(x) + 0.5f) / t - 0.5f;
      const float fi = std::floor(gx);
      const float fx = gx - fi;
      const auto ii = static_cast<std::ptrdiff_t>(fi);
      const Bg& t00 = clamped(spread, ii, jj);
      const Bg& t10 = clamped(spread, ii + 1, jj);
      const Bg& t01 = clamped(spread, ii, jj + 1);
      const Bg& t11 = clamped(spread, ii + 1, jj + 1);
      auto* p = r.at(x, y);
      for (std::size_t c = 0; c < ch; ++c) {
        const float bg = (t00[c] * (1.0f - fx) + t10[c] * fx) * (1.0f - fy) + (t01[c] * (1.0f - fx) + t11[c] * fx) * fy;
        const float v = static_cast<float>(p[c]) / 255.0f;
        const float f = std::min(v / std::max(bg, 0.05f), 1.0f);
        const float u = v + strength * (f - v);
        p[c] = to_sample(std::min(std::max((u - black) / span, 0.0f), 1.0f) * 255.0f);
      }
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

std::uint8_t to_sample(float v) {
  const float r = std::round(v);
  if (!(r > 0.0f)) return 0;
  if (r >= 255.0f) return 255;
  return static_cast<std::uint8_t>(r);
}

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
  std::vector<std::uint8_t> ink(w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    const auto* p = samples.data() + i * channels;
    ink[i] = channels == 3 ? (299u * p[0] + 587u * p[1] + 114u * p[2] < 128000u) : (p[0] < 128);
  }
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      if (!ink[y * w + x]) continue;
      int neighbours = 0;
      for (std::ptrdiff_t dy = -1; dy <= 1; ++dy) {
        for (std::ptrdiff_t dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const auto nx = static_cast<std::ptrdiff_t>(x) + dx, ny = static_cast<std::ptrdiff_t>(y) + dy;
          if (nx < 0 || ny < 0 || nx >= static_cast<std::ptrdiff_t>(w) || ny >= static_cast<std::ptrdiff_t>(h)) continue;
          neighbours += ink[static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx)];
        }
      }
      if (neighbours <= 1) std::fill_n(samples.data() + (y * w + x) * channels, channels, std::uint8_t{255});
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
