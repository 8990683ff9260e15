#pragma once
// Whether an open document is fit for a print shop, checked without
// changing it: page boxes and bleed, the effective resolution of every image
// where it is drawn, output intents, fonts not embedded and the PDF/A-2b
// structural result, condensed into findings with a severity each.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_preflight/verify.hpp"

namespace quarn_engine {
namespace document {
class Document;
}

namespace printcheck {

struct PageReport {
  std::array<double, 4> bleed_margin_mm{};  // left, bottom, right, top past the trim
  std::array<double, 2> media_mm{}, crop_mm{}, trim_mm{}, bleed_mm{};
  std::uint32_t page = 0;  // from 1
  bool trim_set = false;
  bool bleed_set = false;
};

struct DrawnImage {
  std::string name;
  double ppi = 0;
  std::array<std::uint32_t, 2> pixels{};
  std::array<double, 2> size_mm{};
  std::uint32_t page = 0;  // from 1
};

struct Finding {
  std::string id;
  std::string severity;  // "info", "warn" or "fail"
  std::string message;
  std::optional<std::uint32_t> page;
};

struct PrintReadiness {
  std::vector<PageReport> pages;
  std::vector<DrawnImage> images;
  std::vector<std::string> output_intents;
  std::vector<std::string> fonts_not_embedded;
  std::vector<quarn_preflight::Issue> pdfa_issues;
  std::vector<Finding> findings;
  std::uint64_t resolution_unknown = 0;

  // The report as lines of text, each ending with a line feed.
  std::string text() const;
};

PrintReadiness print_readiness(const document::Document& document);

}  // namespace printcheck
}  // namespace quarn_engine
