// The text recognition tools: what recognition can do here, and reading
// the words of an open document's pages into an invisible text layer.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_ocr/lumo.hpp"

namespace quarn_automation::families {

namespace {

using error::ToolError;
using Json = nlohmann::json;
using quarn_engine::ocr::OcrSettings;
using quarn_engine::ocr::OutputMode;
template <typename T>
using Read = std::expected<T, ToolError>;

std::string json_quoted(std::string_view text) { return Json(std::string(text)).dump(); }

}  // namespace

// Read in a fixed order so that with several faults the first is the one
// reported.
Read<OcrSettings> ocr_settings(const Json& args) {
  json::Args in(args);
  OcrSettings s;
  if (const Json* v = in.get("dpi")) {
    if (!v->is_number()) return std::unexpected(ToolError::invalid("dpi must be a number"));
    s.dpi = static_cast<float>(std::min(std::max(v->get<double>(), 72.0), 600.0));
  }
  if (const Json* v = in.get("language")) {
    if (!v->is_string()) return std::unexpected(ToolError::invalid("language must be a string"));
    const auto code = v->get<std::string>();
    if (code != "en" && code != "ru" && code != "es")
      return std::unexpected(
          ToolError::invalid(fmt::format("unsupported language {} (supported: en, ru, es)", json_quoted(code))));
    s.language = code;
  }
  if (const Json* v = in.get("output_mode")) {
    if (!v->is_string()) return std::unexpected(ToolError::invalid("output_mode must be a string"));
    std::string mode;
    for (char c : v->get<std::string>()) mode += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto first = mode.find_first_not_of(" \t\r\n\f\v");
    mode = first == std::string::npos ? std::string() : mode.substr(first, mode.find_last_not_of(" \t\r\n\f\v") - first + 1);
    if (mode == "searchable" || mode == "searchable-image" || mode == "searchable_image") {
      s.output_mode = OutputMode::Searchable;
    } else if (mode == "editable" || mode == "editable-text" || mode == "editable_text") {
      s.output_mode = OutputMode::Editable;
    } else {
      return std::unexpected(
          ToolError::invalid(fmt::format("unsupported output mode {} (searchable or editable)", json_quoted(mode))));
    }
  }
  const std::pair<const char*, bool OcrSettings::*> switches[] = {
      {"auto_rotate", &OcrSettings::auto_rotate},         {"deskew", &OcrSettings::deskew},
      {"denoise", &OcrSettings::denoise},                 {"binarize", &OcrSettings::binarize},
      {"ppocr_det", &OcrSettings::ppocr_det},             {"skip_text_pages", &OcrSettings::skip_text_pages},
      {"skip_text_files", &OcrSettings::skip_text_files}, {"force_ocr", &OcrSettings::force_ocr}};
  for (auto [key, field] : switches) {
    auto v = in.opt_bool(key);
    if (!v) return std::unexpected(v.error());
    if (*v) s.*field = **v;
  }
  return s;
}

namespace {

// The `region` argument in pixels of the page image the run renders.
Read<std::optional<std::array<float, 4>>> ocr_region(const Automation& a, const Json& args,
                                                     quarn_engine::doc_state::DocId id, std::size_t page,
                                                     const OcrSettings& settings) {
  const Json* v = json::Args(args).get("region");
  if (!v) return std::nullopt;
  const auto bad = ToolError::invalid("region must be [x0, y0, x1, y1] in points");
  if (!v->is_array() || v->size() != 4) return std::unexpected(bad);
  std::array<double, 4> points{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(*v)[i].is_number()) return std::unexpected(bad);
    points[i] = (*v)[i].get<double>();
    if (!std::isfinite(points[i])) return std::unexpected(bad);
  }
  auto job = a.session.ocr_job(id, {page}, settings);
  if (!job) return std::unexpected(ToolError::failure("the document could not be read"));
  const double s = job->render_scale(page);
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const double px = points[i] * s;
    out[i] = static_cast<float>(std::isfinite(px) ? px : 0.0);
  }
  return out;
}

std::string page_text(const quarn_engine::ocr::OcrPage& page) {
  std::string text;
  for (const auto& w : page.words) text += (text.empty() ? "" : " ") + w.text;
  return text;
}

Json pages_json(const std::vector<quarn_engine::ocr::OcrPage>& pages) {
  Json out = Json::array();
  for (const auto& p : pages) {
    if (p.error) {
      out.push_back(Json{{"page", p.page + 1}, {"skipped", *p.error}});
      continue;
    }
    Json o{{"already_on_page", p.dropped_words}, {"page", p.page + 1}, {"text", page_text(p)}, {"words", p.words.size()}};
    if (!p.notes.empty()) o["notes"] = p.notes;
    out.push_back(std::move(o));
  }
  return out;
}

dispatch::Output ocr_status(Automation&, const Json&) {
  Json dirs = Json::array();
  for (const auto& d : quarn_ocr::lumo::Models::search_dirs()) dirs.push_back(path_text(d));
  const bool available = quarn_ocr::lumo::Models::find().has_value();
  Json engine{{"available", available}, {"id", "lumo"}};
  if (!available) engine["unavailable"] = quarn_ocr::OcrError::models_missing().message();
  Json languages = Json::array({Json{{"code", "en"}, {"name", "English"}}, Json{{"code", "ru"}, {"name", "Russian"}},
                                Json{{"code", "es"}, {"name", "Spanish"}}});
  return one(Json{{"available", available},
                  {"engines", Json::array({std::move(engine)})},
                  {"languages", std::move(languages)},
                  {"search_dirs", std::move(dirs)}});
}

dispatch::Output ocr_recognize(Automation& a, const Json& args) {
  auto settings = ocr_settings(args);
  if (!settings) return std::unexpected(settings.error());
  json::Args in(args);
  std::vector<std::size_t> pages;
  if (const Json* v = in.get("pages")) {
    if (!v->is_array() || !std::all_of(v->begin(), v->end(), [](const Json& e) { return e.is_number_integer(); }))
      return std::unexpected(ToolError::invalid("pages must be an array of integers"));
    auto listed = a.pages(args);
    if (!listed) return std::unexpected(listed.error());
    pages = std::move(*listed);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  if (in.get("region")) {
    if (pages.size() != 1) return std::unexpected(ToolError::invalid("region reads one page: name it in pages"));
    auto region = ocr_region(a, args, id, pages.front(), *settings);
    if (!region) return std::unexpected(region.error());
    settings->region = *region;
  }
  if (settings->output_mode == OutputMode::Editable)
    return std::unexpected(ToolError::not_available("editable output"));
  if (in.get("out"))
    return std::unexpected(ToolError::invalid("out is only used with output_mode editable; remove it, or choose editable"));
  if (auto recognizer = quarn_engine::ocr::lumo_recognizer(); !recognizer)
    return std::unexpected(ToolError::failure(recognizer.error()));
  auto result = quarn_engine::ocr::recognize_text(a.session, id, pages, std::move(*settings));
  if (!result) return std::unexpected(ToolError::failure(result.error()));
  std::size_t words = 0;
  for (const auto& p : *result) words += p.words.size();
  return one(Json{{"pages", pages_json(*result)}, {"words", words}});
}

}  // namespace

void add_ocr(Table& t) {
  t.insert({"ocr_status", ocr_status});
  t.insert({"ocr_recognize", ocr_recognize});
}

}  // namespace quarn_automation::families
