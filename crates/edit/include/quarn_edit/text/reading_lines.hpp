#pragma once
// The reading-order walk: a page's text and, at each `Do`, the text of the
// form it draws, recursively, as text lines in drawing order.

#include <cstddef>
#include <expected>
#include <functional>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::reading_lines {

struct ReadingWalker {
  std::vector<TextLine> lines;
  std::vector<quarn_cos::object::ObjRef> form_stack;
  lines::FormBudget budget;
  const quarn_cos::document::Document* document = nullptr;
  std::size_t next_unit = 0;
  // Shown strings still allowed, shared by the page and all its forms.
  std::uint64_t records = interp::kRecordBudget;
  // Fonts kept from the walks before, when the caller reads many pages of
  // one document; none: each walk reads its own. Not owned.
  quarn_content::FontStore* fonts = nullptr;
};

// The content unit of an operator of the list being walked.
using UnitFn = std::function<std::size_t(std::size_t)>;

std::expected<void, EditError> walk(ReadingWalker& walker, const std::vector<quarn_content::Op>& ops,
                                    const quarn_cos::object::Dict& resources, interp::Carry& carry,
                                    const UnitFn& unit);

std::expected<void, EditError> enter(ReadingWalker& walker, const quarn_cos::object::Dict& resources,
                                     const interp::CallRecord& call, std::uint64_t& budget);

}  // namespace quarn_edit::text::reading_lines
