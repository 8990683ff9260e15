#include "quarn_redact/redact.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_model/page_tree.hpp"

namespace quarn_redact {

using quarn_cos::object::Dict;

namespace {

std::vector<double> numbers(const quarn_cos::document::Document& doc,
                            const quarn_cos::object::Object* value) {
  std::vector<double> out;
  if (!value) return out;
  auto held = doc.resolve(*value);
  const auto* arr = held->as_array();
  if (!arr) return out;
  for (const auto& e : *arr) {
    auto n = doc.resolve(e)->as_f64();
    if (!n || !std::isfinite(*n)) return {};
    out.push_back(*n);
  }
  return out;
}

}  // namespace

std::vector<quarn_cos::object::Object> annots_of(const quarn_cos::document::Document& document,
                                                 const quarn_model::Page& page) {
  const auto* annots = page.dict.get("Annots");
  if (!annots) return {};
  auto held = document.resolve(*annots);
  const auto* arr = held->as_array();
  if (!arr) return {};
  return *arr;
}

std::pair<std::vector<Mark>, std::vector<Mark>> marks_checked(const quarn_cos::document::Document& document) {
  std::vector<Mark> marks;
  auto pages = quarn_model::pages(document);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto* annots = pages[i].dict.get("Annots");
    if (!annots) continue;
    auto held = document.resolve(*annots);
    const auto* arr = held->as_array();
    if (!arr) continue;
    for (const auto& a : *arr) {
      auto obj = document.resolve(a);
      const Dict* d = obj->dict_or_stream_dict();
      if (!d || d->name("Subtype") != "Redact") continue;
      Mark mark{i, {}};
      auto quads = numbers(document, d->get("QuadPoints"));
      for (std::size_t q = 0; q + 8 <= quads.size(); q += 8) {
        double x0 = quads[q], x1 = quads[q], y0 = quads[q + 1], y1 = quads[q + 1];
        for (std::size_t k = 0; k < 8; k += 2) {
          x0 = std::min(x0, quads[q + k]);
          x1 = std::max(x1, quads[q + k]);
          y0 = std::min(y0, quads[q + k + 1]);
          y1 = std::max(y1, quads[q + k + 1]);
        }
        mark.rects.push_back({x0, y0, x1, y1});
      }
      if (mark.rects.empty()) {
        auto rect = numbers(document, d->get("Rect"));
        if (rect.size() == 4) mark.rects.push_back({rect[0], rect[1], rect[2], rect[3]});
      }
      if (!mark.rects.empty()) marks.push_back(std::move(mark));
    }
  }
  return {std::move(marks), {}};
}

}  // namespace quarn_redact
