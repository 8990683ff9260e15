#pragma once
// Comments as the user sees them: the kind names shown for annotations, the
// comment list the document summary keeps (dates in their shown form,
// replies linked to their targets), and the plain-text comment summary that
// the session sets as a new document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::comments {

using quarn_render::inspect::model::Annotation;

// The order of a comment summary. Every order is stable: comments with equal
// keys keep their page order.
enum class SummarySort : std::uint8_t {
  Page,    // as listed, with a heading line per page
  Author,  // no author first, then by the author's bytes
  Date,    // no date first, then by the shown date's bytes
  Type,    // by the bytes of the kind name
};

// The names the automation tools use: "page", "author", "date", "type";
// read in any ASCII letter case.
std::string_view summary_sort_name(SummarySort sort);
std::optional<SummarySort> summary_sort_from_name(std::string_view name);

// The English name of an annotation subtype ("Ink" is "Pencil"); a subtype
// without a name of its own is shown as it is.
std::string_view comment_type_name(std::string_view subtype);

// The kind of a comment: a few intents name their own kind, otherwise the
// type name of its subtype.
std::string_view comment_kind(const Annotation& annotation);

// Every comment of the document, page by page and from the top down, with
// dates in their shown form and reply targets that lead nowhere cleared.
std::vector<Annotation> comment_list(const quarn_cos::document::Document& document);

// The plain-text summary of the comments and their replies, headed with the
// document's name. Annotations carrying a review state are left out, and so
// are the replies to them.
std::string comment_summary(std::string_view name, std::span<const Annotation> annotations, SummarySort sort);

}  // namespace quarn_engine::comments
