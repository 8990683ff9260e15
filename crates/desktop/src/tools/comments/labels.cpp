/*
 * Turns a comment's subtype and intent names into display labels, trying the intent table before
 * the subtype table.
 */
#include "quarn_desktop/tools/comments/labels.hpp"

#include <array>
#include <utility>

namespace quarn_desktop::tools::comments::labels {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kSubtypeLabels{{
    {"Ink", "Drawing"},
    {"Text", "Note"},
    {"Caret", "Insert text"},
    {"Square", "Rectangle"},
    {"Circle", "Oval"},
    {"FreeText", "Text box"},
    {"PolyLine", "Polyline"},
    {"StrikeOut", "Strikethrough"},
    {"FileAttachment", "Attachment"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kIntentLabels{{
    {"PolygonCloud", "Cloud"},
    {"FreeTextCallout", "Callout"},
    {"StrikeOutTextEdit", "Replace text"},
    {"FreeTextTypeWriter", "Typewriter"},
}};

}  // namespace

std::string_view subtype_label(std::string_view subtype) {
  for (const auto& [name, label] : kSubtypeLabels)
    if (name == subtype) return label;
  // A subtype without an entry is its own label, so "Highlight" comes back unchanged. That view
  // points into the caller's text, which has to outlive it.
  return subtype;
}

std::string_view kind_label(const Annotation& annotation) {
  // The intent is the narrower name: a FreeText with intent FreeTextCallout reads "Callout", not
  // "Text box".
  if (annotation.intent)
    for (const auto& [intent, label] : kIntentLabels)
      if (intent == *annotation.intent) return label;
  return subtype_label(annotation.subtype);
}

}  // namespace quarn_desktop::tools::comments::labels
