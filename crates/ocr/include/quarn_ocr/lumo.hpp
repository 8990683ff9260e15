#pragma once
// The model-based recogniser: its model files, where they are found, and the
// engine that turns a page picture into lines of words.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quarn_ocr/ocr.hpp"
#include "quarn_ocr/ppocr.hpp"
#include "quarn_ocr/ppocr_det.hpp"
#include "quarn_ocr/runtime.hpp"

namespace quarn_ocr::lumo {

struct Models {
  std::filesystem::path detection;
  std::filesystem::path recognition;

  // QUARN_MODELS (when set), the folders beside the executable, then the
  // folder fixed when the program was built.
  static std::vector<std::filesystem::path> search_dirs();
  static std::vector<std::filesystem::path> dirs_beside_exe();
  // The ONNX pair, else the native-format pair; the two are never mixed.
  static std::optional<Models> in_dir(const std::filesystem::path& dir);
  static std::optional<Models> find();
};

// The first search folder in which `name` is a regular file.
std::optional<std::filesystem::path> ppocr_file(const std::string& name);

// The detector of the detector switch, loaded on first use and kept for the
// life of the process, as is its absence: the file QUARN_PPOCR_DET names
// when that is set, else the first search folder's "ppocrv5-det.onnx". A
// file that will not load counts as none.
const ppocr_det::PpDet* pp_det_model();

// The characters the engine's own line reader knows, in class order.
const std::vector<std::string>& engine_alphabet();

// One character read by the engine with its place in the picture.
struct EngineChar {
  std::string text;
  PixelBox box{};
};

class Ocr {
 public:
  static std::expected<Ocr, OcrError> load(const Models& models);
  // `searched` as RecognizeOptions::searched.
  std::expected<std::vector<Line>, OcrError> recognize_in(const std::string& language, const OcrImage& image,
                                                          const std::function<void()>& searched = {}) const;
  const ppocr::PpOcr* reader_for(const std::string& language) const;

 private:
  std::shared_ptr<const runtime::Model> detector_, reader_;
  // Held while the detector runs, by every copy sharing it.
  std::shared_ptr<std::mutex> detecting_ = std::make_shared<std::mutex>();
  // A word reader found beside the models: loaded with them, so that a
  // damaged one fails the load, then let go and loaded again for the first
  // page read in its language, from the file the first load read (held
  // open), whatever name has come to stand for it since. Loaded, a reader
  // holds some 13 MB, and most runs never use it.
  struct WordReader;
  static const ppocr::PpOcr* reader_of(const std::shared_ptr<WordReader>& slot);
  std::shared_ptr<WordReader> cyrillic_, latin_;
};

class LumoRecognizer final : public Recognizer {
 public:
  static std::expected<std::shared_ptr<LumoRecognizer>, OcrError> find();

  std::string_view id() const override { return "lumo"; }
  bool available() const override;
  std::vector<std::pair<std::string, std::string>> languages() const override;
  std::expected<std::vector<Line>, OcrError> recognize(const OcrImage& image,
                                                       const RecognizeOptions& options) const override;
  std::optional<std::pair<std::string, float>> read_region(const OcrImage& image, const PixelBox& rect,
                                                           const RecognizeOptions& options) const override;

 private:
  explicit LumoRecognizer(Ocr ocr) : ocr_(std::move(ocr)) {}
  Ocr ocr_;
};

}  // namespace quarn_ocr::lumo
