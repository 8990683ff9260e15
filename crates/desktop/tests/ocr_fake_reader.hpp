#pragma once
// A scripted text reader for the OCR workflow tests: every picture reads as
// the same words at fixed pixel boxes; a hook runs before each reading (to
// hold a reading back or to ask for a cancel at a chosen page); one told
// its models are missing reads nothing and says so.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "quarn_ocr/ocr.hpp"

namespace ocr_fake {

struct FakeReader : quarn_ocr::Recognizer {
  std::vector<quarn_ocr::Word> words;
  std::function<void(std::size_t call)> before;  // the 1-based count of this reading
  mutable std::atomic<std::size_t> calls{0};
  bool models_missing = false;

  explicit FakeReader(std::vector<quarn_ocr::Word> w = {{"Hello", {40, 40, 200, 90}, 95.0f, "lumo"}})
      : words(std::move(w)) {}
  std::string_view id() const override { return "fake"; }
  bool available() const override { return true; }
  std::vector<std::pair<std::string, std::string>> languages() const override { return {{"en", "English"}}; }
  std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError> recognize(
      const quarn_ocr::OcrImage&, const quarn_ocr::RecognizeOptions&) const override {
    const std::size_t call = ++calls;
    if (before) before(call);
    if (models_missing) return std::unexpected(quarn_ocr::OcrError::models_missing());
    if (words.empty()) return std::vector<quarn_ocr::Line>{};
    return std::vector<quarn_ocr::Line>{quarn_ocr::Line{words}};
  }
  std::optional<std::pair<std::string, float>> read_region(const quarn_ocr::OcrImage&, const quarn_ocr::PixelBox&,
                                                           const quarn_ocr::RecognizeOptions&) const override {
    return std::nullopt;
  }
};

}  // namespace ocr_fake
