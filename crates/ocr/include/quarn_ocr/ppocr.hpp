#pragma once
// A word reader: reads the text inside one rectangle of a page picture with
// a recognition model whose output is a steps x classes matrix (class 0 the
// blank, 1..n the reader's character list, n + 1 the space).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_ocr/ocr.hpp"
#include "quarn_ocr/runtime.hpp"

namespace quarn_ocr::ppocr {

// Greedy decoding: the best class of each step, repeats merged, blanks dropped.
std::vector<std::size_t> greedy(std::span<const float> values, std::size_t steps, std::size_t classes);
// Labels to text over the list's entries; U+2215 reads as "/"; trimmed.
std::string decode(std::span<const std::size_t> labels, std::span<const std::string> entries);
// 100 x the smallest probability of a non-blank best class over the steps,
// each row of logits soft-maxed.
float ctc_confidence(std::span<const float> values, std::size_t steps, std::size_t classes);

// The 836 entries of the Latin reader's list.
const std::vector<std::string>& latin_charset();
// The 850 entries of the Cyrillic reader's list.
const std::vector<std::string>& cyrillic_charset();

class PpOcr {
 public:
  static std::expected<PpOcr, OcrError> load(const std::string& path, const std::vector<std::string>& charset);
  static std::expected<PpOcr, OcrError> load_latin(const std::string& path) { return load(path, latin_charset()); }
  static std::expected<PpOcr, OcrError> load_cyrillic(const std::string& path) {
    return load(path, cyrillic_charset());
  }

  // The rectangle's text and confidence, or nothing when it can't be read.
  std::optional<std::pair<std::string, float>> read_word(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                         std::uint32_t height, float left, float top, float right,
                                                         float bottom) const;

 private:
  std::shared_ptr<const runtime::Model> model_;
  const std::vector<std::string>* charset_ = nullptr;
};

}  // namespace quarn_ocr::ppocr
