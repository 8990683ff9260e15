#include "quarn_ocr/lumo.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <tuple>

#include <fcntl.h>
#include <malloc.h>

#include "engine.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/folders.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_ocr::lumo {
namespace {

bool regular(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// The file a descriptor holds, by a name that stays with it whatever
// becomes of the name it was opened by.
std::string fd_path(const quarn_platform::files::Fd& fd) { return "/proc/self/fd/" + std::to_string(fd.get()); }

}  // namespace

struct Ocr::WordReader {
  quarn_platform::files::Fd file;
  const std::vector<std::string>* charset = nullptr;
  std::once_flag once;
  std::optional<ppocr::PpOcr> loaded;  // empty when the second load failed
};

std::vector<std::filesystem::path> Models::dirs_beside_exe() {
  std::vector<std::filesystem::path> out;
  if (auto dir = quarn_platform::folders::program_dir()) {
    for (const char* rel : {"models", "../Resources/models", "../share/quarn/models", "../share/tessary/models"})
      out.push_back(*dir / rel);
  }
  return out;
}

std::vector<std::filesystem::path> Models::search_dirs() {
  std::vector<std::filesystem::path> out;
  if (const char* env = std::getenv("QUARN_MODELS")) out.emplace_back(env);
  for (auto& d : dirs_beside_exe()) out.push_back(std::move(d));
#ifdef QUARN_MODELS_DIR
  out.emplace_back(QUARN_MODELS_DIR);
#endif
  return out;
}

std::optional<Models> Models::in_dir(const std::filesystem::path& dir) {
  for (auto [det, rec] : {std::pair{"text-detection.onnx", "text-recognition.onnx"},
                          std::pair{"text-detection", "text-recognition"}}) {
    if (regular(dir / det) && regular(dir / rec)) return Models{dir / det, dir / rec};
  }
  return std::nullopt;
}

std::optional<Models> Models::find() {
  for (const auto& dir : search_dirs()) {
    if (auto m = in_dir(dir)) return m;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> ppocr_file(const std::string& name) {
  for (const auto& dir : Models::search_dirs()) {
    if (regular(dir / name)) return dir / name;
  }
  return std::nullopt;
}

const ppocr_det::PpDet* pp_det_model() {
  static const std::optional<ppocr_det::PpDet> cell = []() -> std::optional<ppocr_det::PpDet> {
    std::optional<std::filesystem::path> candidate;
    if (const char* named = std::getenv("QUARN_PPOCR_DET")) {
      if (regular(named)) candidate = named;
    } else {
      candidate = ppocr_file("ppocrv5-det.onnx");
    }
    if (!candidate) return std::nullopt;
    auto loaded = ppocr_det::PpDet::load(candidate->string());
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
  }();
  return cell ? &*cell : nullptr;
}

const std::vector<std::string>& engine_alphabet() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out{" "};
    for (char c = '0'; c <= '9'; ++c) out.emplace_back(1, c);
    for (auto [lo, hi] : {std::pair{0x21, 0x2F}, std::pair{0x3A, 0x40}, std::pair{0x5B, 0x60}, std::pair{0x7B, 0x7E}})
      for (int c = lo; c <= hi; ++c) out.emplace_back(1, static_cast<char>(c));
    out.emplace_back("\u20AC");
    for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
    for (char c = 'a'; c <= 'z'; ++c) out.emplace_back(1, c);
    return out;
  }();
  return list;
}

std::expected<Ocr, OcrError> Ocr::load(const Models& models) {
  Ocr ocr;
  auto det = runtime::load_file(models.detection.string());
  if (!det) return std::unexpected(OcrError::load(models.detection.string(), det.error()));
  // The line reader runs many small batches, several at once, each on one
  // of the engine's own threads.
  auto rec = runtime::load_file(models.recognition.string(), runtime::Threads::Caller);
  if (!rec) return std::unexpected(OcrError::load(models.recognition.string(), rec.error()));
  if ((*det)->input_count() == 0 || (*rec)->input_count() == 0)
    return std::unexpected(OcrError::load("ocr engine", "a model has no input"));
  ocr.detector_ = std::move(*det);
  ocr.reader_ = std::move(*rec);
  for (auto [name, charset, slot] : {std::tuple{"text-recognition-cyrillic", &ppocr::cyrillic_charset(), &ocr.cyrillic_},
                                      std::tuple{"text-recognition-latin", &ppocr::latin_charset(), &ocr.latin_}}) {
    const auto file = ppocr_file(name);
    if (!file) continue;
    quarn_platform::files::Fd held(::open(file->c_str(), O_RDONLY | O_CLOEXEC));
    if (!held) return std::unexpected(OcrError::load(file->string(), std::strerror(errno)));
    if (auto r = ppocr::PpOcr::load(fd_path(held), *charset); !r) {
      OcrError named = r.error();
      if (named.kind == OcrError::Kind::Load) named.what = file->string();
      return std::unexpected(named);
    }
    *slot = std::make_shared<WordReader>();
    (*slot)->file = std::move(held);
    (*slot)->charset = charset;
  }
  return ocr;
}

const ppocr::PpOcr* Ocr::reader_of(const std::shared_ptr<WordReader>& slot) {
  if (!slot) return nullptr;
  std::call_once(slot->once, [&] {
    if (auto r = ppocr::PpOcr::load(fd_path(slot->file), *slot->charset)) slot->loaded = std::move(*r);
  });
  return slot->loaded ? &*slot->loaded : nullptr;
}

const ppocr::PpOcr* Ocr::reader_for(const std::string& language) const {
  if (language == "ru") return reader_of(cyrillic_);
  if (language == "es") return reader_of(latin_);
  return nullptr;
}

std::expected<std::vector<Line>, OcrError> Ocr::recognize_in(const std::string& language, const OcrImage& image,
                                                             const std::function<void()>& searched) const {
  if (image.width() == 0 || image.height() == 0 || (image.rgba().empty() && image.grey_pixels().empty()))
    return std::unexpected(OcrError{OcrError::Kind::EmptyImage});
  if (image.width() > kMaxSide || image.height() > kMaxSide ||
      std::uint64_t{image.width()} * image.height() > kMaxPixels)
    return std::unexpected(OcrError{OcrError::Kind::ImageTooLarge});
  const engine::Picture pic = engine::Picture::of(image);
  auto boxes = [&] {
    // One page's search for text at a time: its working memory (a few
    // hundred MB at 300 dpi) is most of what recognition needs, and a page
    // whose lines are being read beside it needs little more.
    std::lock_guard held(*detecting_);
    return engine::detect(*detector_, pic);
  }();
  if (!boxes) return std::unexpected(OcrError::recognition(boxes.error()));
  if (searched) searched();
  const auto lines = engine::group_lines(*boxes);
  std::vector<Line> out;
  // A page the engine could not search says so first; only a page it
  // searched is refused for want of the language's word reader.
  const bool own_reader = language != "ru" && language != "es";
  if (!own_reader) {
    const ppocr::PpOcr* reader = reader_for(language);
    if (!reader) return std::unexpected(OcrError::models_missing());
    const auto rgb = engine::rgb_of(image);
    for (const auto& line : lines) {
      Line l;
      for (const auto& b : line) {
        auto read = reader->read_word(rgb, pic.width, pic.height, b[0], b[1], b[2], b[3]);
        if (!read) continue;
        Word w{read->first, b, std::nullopt, "ppocr"};
        l.words.push_back(Word::with_confidence(std::move(w), read->second));
      }
      if (!l.words.empty()) out.push_back(std::move(l));
    }
    return out;
  }
  auto read = engine::read_lines(*reader_, pic, lines);
  if (!read) return std::unexpected(OcrError::recognition(read.error()));
  for (auto& words : *read) {
    Line l;
    for (auto& w : words) {
      w.source = "lumo";
      l.words.push_back(std::move(w));
    }
    if (!l.words.empty()) out.push_back(std::move(l));
  }
  return out;
}

std::expected<std::shared_ptr<LumoRecognizer>, OcrError> LumoRecognizer::find() {
  auto models = Models::find();
  if (!models) return std::unexpected(OcrError::models_missing());
  auto ocr = Ocr::load(*models);
  if (!ocr) return std::unexpected(ocr.error());
  return std::shared_ptr<LumoRecognizer>(new LumoRecognizer(std::move(*ocr)));
}

bool LumoRecognizer::available() const { return Models::find().has_value(); }

std::vector<std::pair<std::string, std::string>> LumoRecognizer::languages() const {
  // Each language once: Russian and Spanish are offered, and answer with the
  // not-installed message when their word reader is missing.
  return {{"en", "English"}, {"ru", "Russian"}, {"es", "Spanish"}};
}

std::expected<std::vector<Line>, OcrError> LumoRecognizer::recognize(const OcrImage& image,
                                                                     const RecognizeOptions& options) const {
  auto lines = [&] {
    if (options.ppocr_detector) {
      // Asked for on every such request, so the detector is loaded even when
      // the language has no word reader to use it with.
      const ppocr_det::PpDet* detector = pp_det_model();
      if (const ppocr::PpOcr* reader = ocr_.reader_for(options.language); reader && detector)
        return detector->recognize(image, *reader);
    }
    return ocr_.recognize_in(options.language, image, options.searched);
  }();
  // The models' working memory for a page (several hundred MB at 300 dpi)
  // is free again; handing it back keeps a long-lived process as small
  // between recognitions as before the first.
  ::malloc_trim(0);
  return lines;
}

std::optional<std::pair<std::string, float>> LumoRecognizer::read_region(const OcrImage& image, const PixelBox& rect,
                                                                         const RecognizeOptions& options) const {
  const ppocr::PpOcr* reader = ocr_.reader_for(options.language);
  if (!reader) return std::nullopt;
  return reader->read_word(engine::rgb_of(image), image.width(), image.height(), rect[0], rect[1], rect[2], rect[3]);
}

}  // namespace quarn_ocr::lumo
