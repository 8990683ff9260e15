// Recognising whole files, each in a session of its own.
#include <algorithm>

#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_engine::ocr {

std::size_t FileResult::words() const {
  std::size_t n = 0;
  for (const auto& p : pages) n += p.words.size();
  return n;
}

std::optional<LowConfidence> low_confidence_pages(std::span<const OcrPage> pages, float threshold) {
  LowConfidence low;
  for (const auto& p : pages) {
    std::size_t here = 0;
    for (const auto& w : p.words)
      if (w.confidence && quarn_ocr::confidence::low_confidence(*w.confidence, threshold)) ++here;
    if (here == 0) continue;
    low.count += here;
    low.pages.push_back(p.page + 1);
  }
  if (low.count == 0) return std::nullopt;
  // One number per page result: a page read twice and low both times is
  // listed twice.
  std::sort(low.pages.begin(), low.pages.end());
  return low;
}

std::expected<FileResult, std::string> recognize_file(std::string_view name, doc_state::SharedBytes bytes,
                                                      OcrSettings settings, const quarn_ocr::Recognizer& recognizer) {
  session::Session private_session;
  auto prepared = private_session.prepare_open(name, std::nullopt, bytes);
  if (!prepared) return std::unexpected(prepared.error().message());
  const auto id = private_session.commit_open(std::move(*prepared));
  const document::Document* doc = private_session.get(id);
  if (!doc) return std::unexpected(std::string("the document could not be read"));
  if (auto reason = doc->read_only_reason()) return std::unexpected(std::string(*reason));
  const bool replace = settings.force_ocr;
  const bool skip_files = settings.skip_text_files && !settings.force_ocr;
  FileResult result;
  {
    auto job = private_session.ocr_job(id, {}, std::move(settings));
    if (!job) return std::unexpected(std::string("the document could not be read"));
    if (skip_files && job->has_text()) {
      const std::string why = "the file already contains text";
      for (std::size_t p : job->pages) {
        OcrPage page;
        page.page = p;
        page.error = why;
        result.pages.push_back(std::move(page));
      }
      result.skipped = why;
      result.bytes = std::move(bytes);
      return result;
    }
    result.pages = job->run(recognizer);
  }
  // A language whose reader is not installed reads no page at all: that is
  // the file failing, not a file without text, and "0 words" would say the
  // pages were read and found empty.
  if (result.words() == 0) {
    const std::string missing = quarn_ocr::OcrError::models_missing().message();
    for (const auto& p : result.pages)
      if (p.error == missing) return std::unexpected(missing);
  }
  auto applied = apply_ocr(private_session, id, result.pages, replace);
  if (!applied) return std::unexpected(applied.error().message());
  if (*applied == 0) {
    result.bytes = std::move(bytes);
    return result;
  }
  auto saved = private_session.save_bytes(id);
  if (!saved) return std::unexpected(saved.error().message());
  if (auto checked = private_session.check_save(id, *saved); !checked) return std::unexpected(checked.error().message());
  result.bytes = std::move(*saved);
  return result;
}

}  // namespace quarn_engine::ocr
