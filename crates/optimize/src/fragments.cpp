#include "quarn_optimize/images.hpp"

namespace quarn_optimize::fragments {

std::expected<std::uint64_t, OptimizeError> merge_page(Document& document, ObjRef page, OptimizeReport& report,
                                                       const Progress& progress,
                                                       quarn_cos::budget::ImageBudget& budget) {
  (void)document;
  (void)page;
  (void)report;
  (void)progress;
  (void)budget;
  return 0;
}

}  // namespace quarn_optimize::fragments
