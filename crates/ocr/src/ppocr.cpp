/*
 * Reads the text in one box of a page with a CTC recognition model. read_word crops and resamples
 * the box, runs the model, then hands the same score rows to greedy and decode for the text and to
 * ctc_confidence for the score. These steps share one class numbering: 0 is the blank, 1 to n are
 * the charset entries in order, and n + 1 is the space. The charset must therefore match the model
 * entry for entry. A reader keeps only a pointer to its charset, which has to outlive it.
 */
#include "quarn_ocr/ppocr.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_platform/utf8.hpp"

namespace quarn_ocr::ppocr {

// Takes the best class of each step, then drops blanks and immediate repeats. Best classes 5, 5,
// 0, 5 give 5, 5: the first two merge, and the blank keeps the last apart.
std::vector<std::size_t> greedy(std::span<const float> values, std::size_t steps, std::size_t classes) {
  std::vector<std::size_t> out;
  if (classes == 0) return out;
  std::size_t previous = 0;
  // Stops early when the values run out, so a partial last row is never read.
  for (std::size_t t = 0; t < steps && (t + 1) * classes <= values.size(); ++t) {
    const float* row = values.data() + t * classes;
    const std::size_t best = static_cast<std::size_t>(std::max_element(row, row + classes) - row);
    if (best != 0 && best != previous) out.push_back(best);
    // Set for blanks too; otherwise a doubled letter with a blank between its halves would
    // collapse into one.
    previous = best;
  }
  return out;
}

// Labels are one higher than entry indexes because 0 is the blank. With 3 entries, label 1 is the
// first entry, 4 is a space, and 5 or more is ignored.
std::string decode(std::span<const std::size_t> labels, std::span<const std::string> entries) {
  std::string text;
  const std::size_t n = entries.size();
  for (auto label : labels) {
    if (label == 0 || label > n + 1) continue;
    if (label == n + 1) text += ' ';
    else text += entries[label - 1];
  }
  // The division slash reads as the solidus.
  for (std::size_t at; (at = text.find("\u2215")) != std::string::npos;) text.replace(at, 3, "/");
  // Only the ends are trimmed, and text made of nothing but blanks becomes empty, which read_word
  // treats as unread.
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(first, last - first + 1);
}

// The weakest character decides: the result is the lowest winning probability among steps not won
// by the blank, as a percentage. Winners of 0.9 and 0.7 give about 70, and no counted step gives
// 0.
float ctc_confidence(std::span<const float> values, std::size_t steps, std::size_t classes) {
  std::optional<float> smallest;
  for (std::size_t t = 0; t < steps && classes > 0 && (t + 1) * classes <= values.size(); ++t) {
    const float* row = values.data() + t * classes;
    float m = -std::numeric_limits<float>::infinity();
    bool probabilities = true;
    double total = 0;
    for (std::size_t c = 0; c < classes; ++c) {
      if (!std::isnan(row[c])) m = std::max(m, row[c]);
      // Written as a negation so that a NaN also marks the row as not being probabilities.
      if (!(row[c] >= 0 && row[c] <= 1)) probabilities = false;
      total += row[c];
    }
    // A row of nothing but NaN, or one whose maximum is infinite, has no usable winner.
    if (!std::isfinite(m)) continue;
    const std::size_t a = static_cast<std::size_t>(std::find(row, row + classes, m) - row);
    if (a == 0) continue;
    float p = 0;
    if (probabilities && std::abs(total - 1.0) <= 1e-3) {
      // Already a probability row: soft-maxing it again would flatten it.
      p = row[a];
    } else {
      double s = 0;
      // Subtracting the maximum makes the largest term exp(0) = 1, so large raw scores cannot
      // overflow. The ratio is unchanged.
      for (std::size_t c = 0; c < classes; ++c) s += std::exp(double(row[c]) - m);
      // A NaN anywhere in the row makes the sum NaN, which fails this test and skips the row.
      if (!(s > 0)) continue;
      p = static_cast<float>(std::exp(double(row[a]) - m) / s);
    }
    p = std::min(p, 1.0f);
    if (std::isnan(p)) continue;
    if (!smallest || p < *smallest) smallest = p;
  }
  return smallest ? 100.0f * *smallest : 0.0f;
}

// Built on the first call and shared afterwards, so references to it stay valid for the readers
// that point at it. Position is meaning here: '0' comes first and is class 1, 'A' is class 11.
// Moving, adding or removing an entry shifts the class of every later one.
const std::vector<std::string>& latin_charset() {
  static const std::vector<std::string> list = [] {
    // Ranges are inclusive; 64 characters occur twice on purpose (each
    // occurrence is a class of the model).
    static constexpr std::pair<char32_t, char32_t> kSpans[] = {
        {0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0x24F}, {0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x5D},
        {0x5F, 0x60}, {0x7B, 0x7D}, {0x5E, 0x5E}, {0x7E, 0x7E}, {0xA9, 0xA9}, {0xAE, 0xAE}, {0x2109, 0x2109},
        {0x2116, 0x2116}, {0x2126, 0x2126}, {0x212E, 0x212E}, {0x2122, 0x2122}, {0x2206, 0x2206}, {0x2713, 0x2714},
        {0x2717, 0x2718}, {0x2715, 0x2715}, {0x2611, 0x2612}, {0x25CF, 0x25CF}, {0x25AA, 0x25AB}, {0x25FC, 0x25FC},
        {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x2B06, 0x2B06}, {0xA4, 0xA4}, {0xA6, 0xA8}, {0xAA, 0xAC},
        {0xAF, 0xB0}, {0xB2, 0xB6}, {0xB8, 0xBF}, {0xD7, 0xD7}, {0x2010, 0x2012}, {0x2014, 0x2021},
        {0x2023, 0x2024}, {0x2026, 0x2027}, {0x2030, 0x2030}, {0x2034, 0x203E}, {0x2212, 0x2212}, {0x20A4, 0x20A4},
        {0x20A1, 0x20A1}, {0x20B9, 0x20B9}, {0x20BD, 0x20BD}, {0x20B4, 0x20B4}, {0x20BF, 0x20BF}, {0xA2, 0xA2},
        {0x20AC, 0x20AC}, {0xA3, 0xA3}, {0xA5, 0xA5}, {0x2160, 0x216B}, {0x2170, 0x217B}, {0x2780, 0x2793},
        {0x2776, 0x277F}, {0x2460, 0x2469}, {0x2191, 0x2193}, {0x2195, 0x2195}, {0x2190, 0x2190}, {0x2194, 0x2194},
        {0x21D2, 0x21D2}, {0x21D0, 0x21D0}, {0x21D4, 0x21D4}, {0x2200, 0x2200}, {0x2203, 0x2204}, {0x2234, 0x2235},
        {0x221D, 0x221E}, {0x2229, 0x222A}, {0x2202, 0x2202}, {0x222B, 0x2230}, {0x2211, 0x2211}, {0x220F, 0x220F},
        {0x221A, 0x221C}, {0x2231, 0x2233}, {0x2236, 0x2237}, {0x223C, 0x223C}, {0x2216, 0x2217}, {0x2248, 0x2248},
        {0x2260, 0x2261}, {0x2264, 0x2265}, {0x2282, 0x2283}, {0x22A5, 0x22A5}, {0x22BE, 0x22BF}, {0x25A1, 0x25A1},
        {0x2225, 0x2225}, {0x220B, 0x220B}, {0x192, 0x192}, {0x2032, 0x2033}, {0xC0, 0xD6}, {0xD8, 0xDE},
        {0xE0, 0xF6}, {0xF8, 0xFF}, {0x391, 0x3A1}, {0x3A3, 0x3A9}, {0x3B1, 0x3C1}, {0x3C3, 0x3C3},
        {0x3C2, 0x3C2}, {0x3C4, 0x3C9}, {0x212B, 0x212B}, {0x210F, 0x210F}, {0x2300, 0x2300}, {0x237A, 0x237A},
        {0x2375, 0x2375}, {0x1D462, 0x1D462}, {0x1D713, 0x1D713}, {0x966, 0x966}, {0x2025, 0x2025},
        {0xFE3D, 0xFE3D}, {0xFE65, 0xFE65}, {0x2022, 0x2022}, {0xF7, 0xF7}, {0x2215, 0x2215}, {0x2219, 0x2219},
        {0x22C5, 0x22C5}, {0xB7, 0xB7}, {0xB1, 0xB1}, {0x2213, 0x2213}, {0x221F, 0x2222}, {0x2127, 0x2127},
        {0x263A, 0x263A}};
    std::vector<std::string> out;
    for (auto [lo, hi] : kSpans) {
      for (char32_t c = lo; c <= hi; ++c) out.push_back(quarn_platform::utf8::encode(c));
    }
    return out;
  }();
  return list;
}

// The charset is kept by address, not copied, so a temporary must not be passed.
std::expected<PpOcr, OcrError> PpOcr::load(const std::string& path, const std::vector<std::string>& charset) {
  auto model = runtime::load_file(path);
  if (!model) return std::unexpected(OcrError::load(path, model.error()));
  PpOcr reader;
  reader.model_ = std::move(*model);
  reader.charset_ = &charset;
  return reader;
}

// Gives nothing for a box without area inside the page, a failed run, an output that does not fit
// the charset, or blank text. Callers cannot tell these apart.
std::optional<std::pair<std::string, float>> PpOcr::read_word(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                              std::uint32_t height, float left, float top,
                                                              float right, float bottom) const {
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // The box is cut to the page and widened by one pixel on each side where there is room: left 10
  // becomes 9, left 0 stays 0.
  const float l = std::max(std::max(left, 0.0f) - 1, 0.0f), t = std::max(std::max(top, 0.0f) - 1, 0.0f);
  const float r = std::min(std::min(right, W) + 1, W), b = std::min(std::min(bottom, H) + 1, H);
  const float cw = r - l, ch = b - t;
  // The negated comparisons also turn away a box with a NaN side.
  if (!(cw > 0) || !(ch > 0)) return std::nullopt;
  constexpr std::int64_t kHeight = 48;
  // The width follows the crop's proportions at height 48: a 200x40 crop becomes 240 wide. Very
  // long crops are squeezed into 320 and very narrow ones stretched to 16.
  const std::int64_t wt = std::clamp<std::int64_t>(std::llround(double(cw) * kHeight / ch), 16, 320);
  std::vector<float> input(static_cast<std::size_t>(3 * kHeight * wt), 0.0f);
  const std::size_t plane = static_cast<std::size_t>(kHeight * wt);
  for (std::int64_t row = 0; row < kHeight; ++row) {
    // Nearest-pixel sampling, taken at the centre of each target pixel.
    const auto sy = static_cast<std::int64_t>(std::max(0.0, std::floor((row + 0.5) * ch / kHeight + t)));
    for (std::int64_t col = 0; col < wt; ++col) {
      const auto sx = static_cast<std::int64_t>(std::max(0.0, std::floor((col + 0.5) * cw / double(wt) + l)));
      const std::size_t at = (static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(sx)) * 3;
      // Without the column test, a sample at x = width would read the first pixel of the next row.
      // Skipped samples stay 0, the middle of the input range.
      if (sx >= std::int64_t{width} || at + 2 >= rgb.size()) continue;
      const std::size_t o = static_cast<std::size_t>(row * wt + col);
      // Bytes 0 to 255 become -1 to 1. The planes are filled in reverse channel order, the third
      // byte of each pixel going into the first plane.
      input[o] = rgb[at + 2] / 127.5f - 1;
      input[plane + o] = rgb[at + 1] / 127.5f - 1;
      input[2 * plane + o] = rgb[at] / 127.5f - 1;
    }
  }
  if (model_->input_count() == 0) return std::nullopt;
  const std::int64_t shape[] = {1, 3, kHeight, wt};
  auto outputs = model_->run(shape, input);
  if (!outputs || outputs->empty() || outputs->front().shape.size() < 3) return std::nullopt;
  const auto& out = outputs->front();
  const auto steps = static_cast<std::size_t>(out.shape[1]), classes = static_cast<std::size_t>(out.shape[2]);
  // The two extra classes are the blank and the space. With any other count the labels would stand
  // for the wrong characters.
  if (classes != charset_->size() + 2) return std::nullopt;
  const std::span<const float> values(out.values.data(), std::min(out.values.size(), steps * classes));
  auto text = decode(greedy(values, steps, classes), *charset_);
  if (text.empty()) return std::nullopt;
  return std::pair{std::move(text), ctc_confidence(values, steps, classes)};
}

}  // namespace quarn_ocr::ppocr
