#pragma once
// Moving a page image up or down the page's painting order without changing
// how it looks: its drawing unit is cut out of the page content and written
// again before or after another content unit, wrapped in the graphics state
// it inherited (carried.hpp); whatever the cut part passed on to later
// content stays behind. An arrangement that cannot keep the look is refused
// with a sentence that says why, and the page is left as it was.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/carried.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page.hpp"

namespace quarn_edit::images {

// The byte carried by the arrange change.
enum class Stacking : std::uint8_t {
  BringToFront = 0,  // after the last content unit
  SendToBack = 1,    // before the first
  BringForward = 2,  // after the next
  SendBackward = 3,  // before the previous
};

// Operators [start, end) that draw something and move as a whole.
struct ContentUnit {
  std::size_t start = 0, end = 0;
};

// The page's content units in content order (units that mark nothing are
// left out); a page wrapped as a whole in one q..Q is cut inside the wrapper.
std::vector<ContentUnit> content_units(std::span<const Op> ops);

// The index just past the Q or EMC that closes the save (q) or the marked
// section (BDC, BMC) opened at `start`, as the interpreter pairs them,
// looking at start + 1 .. end - 1; `end` when nothing there closes it or
// `start` opens neither.
std::size_t sequence_end(std::span<const Op> ops, std::size_t start, std::size_t end);

// Whether [start, end) holds matched q/Q and matched BDC or BMC/EMC.
bool balanced_arrange_span(std::span<const Op> ops, std::size_t start, std::size_t end);

// The part of the page that moves.
struct ArrangeSpans {
  std::uint64_t byte_start = 0, byte_end = 0;  // in the joined content
  std::size_t scope_start = 0;                 // where the image's own state begins
  std::size_t span_start = 0, span_end = 0;    // operators removed from their place
};

std::expected<ArrangeSpans, EditError> determine_arrange_spans(std::span<const Op> ops, std::size_t image,
                                                               std::size_t unit_start, std::size_t unit_end,
                                                               bool shares, bool marked);

// The state the image's scope sets between `scope_start` and the image in a
// form that can be written elsewhere; none when it cannot be taken cleanly
// (a clip under a transformation, painting under a pending clip, text...).
std::expected<std::optional<ExtractedScopeState>, EditError> extract_scope_state(std::span<const Op> ops,
                                                                                 std::size_t scope_start,
                                                                                 std::size_t image,
                                                                                 const quarn_content::Matrix& ctm);

// The operators of [start, end) that keep acting after it (state set outside
// any q..Q inside the range), and whether one of them completes a clip.
struct LeakingOps {
  std::vector<Op> ops;
  bool clip = false;
};
// The walk's budgets hold; past them the answer is an error.
std::expected<LeakingOps, EditError> scan_leaking_ops(std::span<const Op> ops, std::size_t start, std::size_t end);

// Moves the image (one of page_images for this page) in the painting order.
// `page` and `streams` are what text::lines::page_dict and
// content_streams_within give for the page. The document is changed only
// on success.
std::expected<void, EditError> arrange_image(quarn_cos::document::Document& document, const quarn_model::Page& page,
                                             const text::lines::ContentStreams& streams, const PageImage& image,
                                             Stacking direction);

}  // namespace quarn_edit::images
