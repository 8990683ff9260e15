#pragma once
// The English names of comment kinds; callers translate when they draw.

#include <string_view>

#include "quarn_render/inspect/model.hpp"

namespace quarn_desktop::tools::comments::labels {

using quarn_render::inspect::model::Annotation;

// "Ink" is "Drawing", "Text" is "Note" …; any other subtype names itself.
std::string_view subtype_label(std::string_view subtype);
// A few intents name their own kind ("Cloud", "Callout", "Replace text",
// "Typewriter"); otherwise the subtype's label.
std::string_view kind_label(const Annotation& annotation);

}  // namespace quarn_desktop::tools::comments::labels
