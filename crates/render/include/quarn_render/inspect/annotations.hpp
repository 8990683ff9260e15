#pragma once

#include "quarn_cos/object.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_render::inspect::annotations {

// A rectangle from an array of exactly four elements (numbers taken,
// anything else 0, references not followed), normalised; anything else is
// (0, 0, 0, 0).
model::Rect4 rect4(const quarn_cos::object::Object& object);

}  // namespace quarn_render::inspect::annotations
