#pragma once
// The optimiser's image passes: the placement survey of the pages, the
// recompression pass that replaces images by smaller ones, and the joining
// of pictures drawn as stacked strips.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_optimize/bilevel.hpp"
#include "quarn_optimize/fragments.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_optimize/recompress.hpp"
#include "quarn_optimize/samples.hpp"
#include "quarn_optimize/survey.hpp"

namespace quarn_optimize::images {

using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;

// The image pass: surveys the pages, then replaces every image XObject drawn
// on them whose re-encoded (and perhaps resampled) form stores smaller.
// Reports Stage::Image before each image; a false answer ends the run with
// Cancelled.
std::expected<void, OptimizeError> run(Document& document, std::span<const ObjRef> pages,
                                       const OptimizeOptions& options, OptimizeReport& report,
                                       const Progress& progress, quarn_cos::budget::ImageBudget& budget);
// The same from a survey of those pages already taken.
std::expected<void, OptimizeError> run_surveyed(Document& document, Survey survey, const OptimizeOptions& options,
                                                OptimizeReport& report, const Progress& progress,
                                                quarn_cos::budget::ImageBudget& budget);

}  // namespace quarn_optimize::images
