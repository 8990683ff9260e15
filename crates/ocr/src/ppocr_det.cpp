/*
 * Finds text on a page with a detection model and reads each found area with a word reader. detect
 * cuts the page into overlapping tiles and runs the model on each; regions turns each score map
 * into page boxes, and merge_duplicates drops those that two tiles both found. recognize then
 * reads each box as one line, and words_of divides the text and the box among its words. Boxes are
 * left, top, right, bottom, and a score map is treated as having one value per tile pixel.
 */
#include "quarn_ocr/ppocr_det.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "engine.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_ocr::ppocr_det {

namespace {

// Smaller than the largest tile, so neighbouring full tiles share 160 pixels and text cut by one
// tile's edge can appear whole in the next.
constexpr std::uint32_t kStep = 800;
constexpr std::uint32_t kMaxTile = 960;
constexpr std::uint32_t kQuantum = 32;
constexpr float kThreshold = 0.3f;

// A negative side counts as 0, so two reversed sides cannot multiply into a positive area.
float area(const PixelBox& b) { return std::max(b[2] - b[0], 0.0f) * std::max(b[3] - b[1], 0.0f); }

}  // namespace

// Tile sides are rounded down to multiples of 32. A page 1000 wide gets one tile at 0 that is 960
// wide and one at 800 that is 192 wide.
std::vector<Tile> tiles(std::uint32_t width, std::uint32_t height) {
  std::vector<Tile> out;
  for (std::uint32_t y = 0; y < height; y += kStep) {
    // A remainder under 32 would round down to a tile of height 0.
    if (height - y < kQuantum) continue;
    const std::uint32_t th = std::min(height - y, kMaxTile) / kQuantum * kQuantum;
    for (std::uint32_t x = 0; x < width; x += kStep) {
      if (width - x < kQuantum) continue;
      out.push_back({x, y, std::min(width - x, kMaxTile) / kQuantum * kQuantum, th});
    }
  }
  return out;
}

// Collects connected pixels scoring at least 0.3, filters the groups by size, score and shape, and
// returns their slightly enlarged bounds in page coordinates.
std::vector<PixelBox> regions(std::span<const float> map, std::size_t map_height, std::size_t map_width,
                              const Tile& tile) {
  std::vector<PixelBox> out;
  const std::size_t n = std::min(map.size(), map_height * map_width);
  if (map_width == 0 || n == 0) return out;
  // Only whole rows are used if the map holds fewer values than its shape promises.
  const std::size_t rows = n / map_width;
  const auto on = [&](std::size_t i) { return map[i] >= kThreshold; };
  std::vector<bool> seen(rows * map_width, false);
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < rows * map_width; ++start) {
    if (seen[start] || !on(start)) continue;
    // Grown over the four neighbours; each pixel is visited once.
    std::size_t c0 = map_width, c1 = 0, r0 = rows, r1 = 0, count = 0;
    double sum = 0;
    seen[start] = true;
    // The pending pixels live in this vector instead of in recursive calls, so a large area cannot
    // exhaust the call stack.
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const std::size_t r = i / map_width, c = i % map_width;
      c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
      sum += map[i];
      ++count;
      const auto visit = [&](std::size_t j) {
        if (!seen[j] && on(j)) {
          // Marked when pushed, not when popped; otherwise several neighbours could push the same
          // pixel.
          seen[j] = true;
          stack.push_back(j);
        }
      };
      // The column checks keep the growth from wrapping round to the end of the previous row or
      // the start of the next.
      if (c > 0) visit(i - 1);
      if (c + 1 < map_width) visit(i + 1);
      if (r > 0) visit(i - map_width);
      if (r + 1 < rows) visit(i + map_width);
    }
    const float height = float(r1 - r0 + 1), width = float(c1 - c0 + 1);
    if (c1 - c0 < 5 || r1 - r0 < 5) continue;
    // The mean is over the group's own pixels, each already at 0.3 or more, so this removes large
    // but faint areas.
    if (!(sum / double(count) >= 0.55)) continue;
    // Bounds on what passes as a line of text: in a tile 960 high, anything taller than 384 pixels
    // is dropped, as is anything more than 30 times as wide as it is high.
    if (height < 6 || width < 8 || height > 0.4f * float(tile.height) || width / height > 30) continue;
    // The margin grows with the text: a height of 20 adds 5 pixels at each side and 3.6 above and
    // below.
    const float across = std::max(0.25f * height, 2.0f), down = std::max(0.18f * height, 1.0f);
    PixelBox b{std::max(float(c0) - across, 0.0f), std::max(float(r0) - down, 0.0f),
               std::min(float(c1) + 1 + across, float(tile.width)), std::min(float(r1) + 1 + down, float(tile.height))};
    // Clamping was done in tile coordinates, so the tile's origin may only be added now.
    out.push_back({b[0] + float(tile.x), b[1] + float(tile.y), b[2] + float(tile.x), b[3] + float(tile.y)});
  }
  return out;
}

// Larger boxes come first, so of two duplicates the larger is kept. The result is ordered by
// falling area, not by reading order.
std::vector<PixelBox> merge_duplicates(std::vector<PixelBox> boxes) {
  std::stable_sort(boxes.begin(), boxes.end(), [](const PixelBox& a, const PixelBox& b) { return area(a) > area(b); });
  std::vector<PixelBox> kept;
  for (const auto& b : boxes) {
    const float bw = b[2] - b[0];
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const PixelBox& k) {
      const float kw = k[2] - k[0];
      const float m = std::max(std::min(bw, kw), 1.0f);
      const float overlap = std::min(b[2], k[2]) - std::max(b[0], k[0]);
      const float centres = std::abs((b[1] + b[3]) / 2 - (k[1] + k[3]) / 2);
      // All three must hold: half the narrower width shared, centres within half this box's
      // height, and similar widths. Widths 100 and 90 need 45 pixels in common. A box 30 wide
      // inside one 200 wide is kept, since the widths differ by 170 and only 15 is allowed.
      return std::max(overlap, 0.0f) / m >= 0.5f && centres <= 0.5f * std::max(b[3] - b[1], 1.0f) &&
             std::abs(bw - kw) <= 0.5f * m;
    });
    if (!seen) kept.push_back(b);
  }
  return kept;
}

// The model gives no word positions, so the box width is shared out evenly by character, white
// space not counted. "ab cde" in a box from 0 to 100 puts "ab" at 0 to 40 and "cde" at 40 to 100.
// Each word gets the full height and the same confidence.
Line words_of(std::string_view text, const PixelBox& box, float confidence) {
  const auto chars = quarn_platform::utf8::decode_lossy(text);
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // first character, count
  std::size_t total = 0;
  for (std::size_t i = 0; i < chars.size();) {
    if (u_isUWhiteSpace(static_cast<UChar32>(chars[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < chars.size() && !u_isUWhiteSpace(static_cast<UChar32>(chars[j]))) ++j;
    pieces.emplace_back(i, j - i);
    total += j - i;
    i = j;
  }
  // At least 1, so text without words does not divide by zero.
  const float n = float(std::max<std::size_t>(total, 1)), width = box[2] - box[0];
  Line line;
  std::size_t before = 0;
  for (const auto& [first, count] : pieces) {
    std::string piece;
    for (std::size_t k = first; k < first + count; ++k) piece += quarn_platform::utf8::encode(chars[k]);
    Word w{std::move(piece),
           {box[0] + width * float(before) / n, box[1], box[0] + width * float(before + count) / n, box[3]},
           std::nullopt,
           "ppocr"};
    line.words.push_back(Word::with_confidence(std::move(w), confidence));
    before += count;
  }
  return line;
}

std::expected<PpDet, std::string> PpDet::load(const std::string& path) {
  auto model = runtime::load_file(path);
  if (!model) return std::unexpected(model.error());
  PpDet det;
  det.model_ = std::move(*model);
  return det;
}

// A failure on one tile fails the whole page, and boxes from earlier tiles are discarded.
std::expected<std::vector<PixelBox>, OcrError> PpDet::detect(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                             std::uint32_t height) const {
  static constexpr float kMean[3] = {0.485f, 0.456f, 0.406f}, kDeviation[3] = {0.229f, 0.224f, 0.225f};
  if (model_->input_count() == 0) return std::unexpected(OcrError::recognition("the detection model has no input"));
  std::vector<PixelBox> found;
  std::vector<float> input;
  for (const auto& tile : tiles(width, height)) {
    const std::size_t plane = std::size_t{tile.width} * tile.height;
    input.assign(plane * 3, 0.0f);
    for (std::uint32_t y = 0; y < tile.height; ++y)
      for (std::uint32_t x = 0; x < tile.width; ++x) {
        const std::size_t from = (std::size_t{tile.y + y} * width + (tile.x + x)) * 3;
        if (from + 2 >= rgb.size()) continue;
        const std::size_t to = std::size_t{y} * tile.width + x;
        // Scaled to 0 to 1, then normalised per channel: 255 in the first gives (1 - 0.485) /
        // 0.229, about 2.25. The channels keep the buffer's order here, unlike in
        // PpOcr::read_word.
        for (int c = 0; c < 3; ++c) input[plane * c + to] = (rgb[from + c] / 255.0f - kMean[c]) / kDeviation[c];
      }
    const std::int64_t shape[] = {1, 3, tile.height, tile.width};
    auto outputs = model_->run(shape, input);
    if (!outputs) return std::unexpected(OcrError::recognition(outputs.error()));
    if (outputs->empty()) return std::unexpected(OcrError::recognition("the detection model returned nothing"));
    const auto& map = outputs->front();
    if (!map.is_float) return std::unexpected(OcrError::recognition("the detection map is not f32"));
    if (map.shape.size() != 4) return std::unexpected(OcrError::recognition("unexpected detection map shape"));
    const auto h = static_cast<std::size_t>(map.shape[2]), w = static_cast<std::size_t>(map.shape[3]);
    for (const auto& b : regions(map.values, h, w, tile)) found.push_back(b);
  }
  // Merged only after the last tile, because the duplicates come from different tiles.
  return merge_duplicates(std::move(found));
}

// Each box that can be read becomes a line of its own, in the order merge_duplicates gave; boxes
// without readable text are left out without an error.
std::expected<std::vector<Line>, OcrError> PpDet::recognize(const OcrImage& image, const ppocr::PpOcr& reader) const {
  const std::uint32_t W = image.width(), H = image.height();
  const std::vector<std::uint8_t> rgb = engine::rgb_of(image);
  auto boxes = detect(rgb, W, H);
  if (!boxes) return std::unexpected(boxes.error());
  std::vector<Line> lines;
  for (auto b : *boxes) {
    b = {std::max(b[0], 0.0f), std::max(b[1], 0.0f), std::clamp(b[2], 0.0f, float(W)), std::clamp(b[3], 0.0f, float(H))};
    // Slivers of a pixel or less, such as a box cut at the page edge, are not worth a model run.
    if (b[2] - b[0] <= 1 || b[3] - b[1] <= 1) continue;
    auto read = reader.read_word(rgb, W, H, b[0], b[1], b[2], b[3]);
    if (!read) continue;
    auto line = words_of(read->first, b, read->second);
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quarn_ocr::ppocr_det
