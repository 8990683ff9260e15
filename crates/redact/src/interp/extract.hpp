#pragma once
// Reading the box and matrix of an XObject's stream dictionary, telling an
// absent entry from one that can't be used: the walker treats an unusable
// entry as possibly drawing anywhere.

#include <optional>
#include <variant>

#include "quarn_content/matrix.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_redact::verify::extract {

struct Absent {};
struct Invalid {};
// x_min <= x_max and y_min <= y_max, all finite.
using BBox = std::variant<Absent, quarn_content::Rect, Invalid>;

BBox bbox_of(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& form);
// The identity without a Matrix entry; none when the entry is unusable.
std::optional<quarn_content::Matrix> matrix_of(const quarn_cos::document::Document& document,
                                               const quarn_cos::object::Dict& form);

}  // namespace quarn_redact::verify::extract
