#include "quarn_optimize/images.hpp"

namespace quarn_optimize::images {

std::expected<void, OptimizeError> run(Document& document, std::span<const ObjRef> pages,
                                       const OptimizeOptions& options, OptimizeReport& report,
                                       const Progress& progress, quarn_cos::budget::ImageBudget& budget) {
  (void)document;
  (void)pages;
  (void)options;
  (void)report;
  (void)progress;
  (void)budget;
  return {};
}

}  // namespace quarn_optimize::images
