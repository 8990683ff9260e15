// Link annotations over linked text runs. Pieces of one link on one line
// (the words of a paragraph line, or runs split by the link's underline)
// share one annotation whose rectangle grows as they come.
#include <algorithm>
#include <cmath>

#include "../text.hpp"
#include "quarn_fonts/std14.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/pdf/emitter.hpp"

namespace quarn_xfa::pdf {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// The longest prefix of white-space characters.
std::string_view leading_white(std::string_view s) {
  // Decodes through the copy `next`, so `pos` stays in front of the first character that isn't
  // white space and the cut falls between whole characters.
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!text::is_white(quarn_platform::utf8::next_lossy(s, next))) break;
    pos = next;
  }
  return s.substr(0, pos);
}

Array rect_array(const std::array<double, 4>& r) {
  return Array{Object::real(r[0]), Object::real(r[1]), Object::real(r[2]), Object::real(r[3])};
}

}  // namespace

// Runs without a link, with nothing but white space or with an unusable target close the open link
// and count as success. An error comes solely from failing to update an existing annotation.
std::expected<void, quarn_cos::CosError> Emitter::text_link(PageState& s, const text::Span& run) {
  if (!run.link) {
    s.link.reset();
    return {};
  }
  const std::string_view shown = text::trim(run.text);
  if (shown.empty()) {
    s.link.reset();
    return {};
  }
  const std::string_view target = text::trim(*run.link);
  if (!usable_link(target)) {
    // The text before the note's first colon is the key, so this note appears once however many
    // links are refused.
    note_once(kLinkNote.substr(0, kLinkNote.find(':')), std::string(kLinkNote));
    s.link.reset();
    return {};
  }

  // The same numbering as Emitter::font_of, so widths are measured in the face the text is drawn
  // with.
  const std::size_t face = (run.family == text::Family::Times     ? 4
                            : run.family == text::Family::Courier ? 8
                                                                  : 0) +
                           (run.bold ? 1 : 0) + (run.italic ? 2 : 0);
  const auto font = *quarn_fonts::std14::Std14::from_index(face);
  // The clickable box starts after leading white space and leaves out trailing white space,
  // because `shown` is trimmed.
  const double x0 = run.x + font.text_width(leading_white(run.text), run.size) * run.horizontal_scale;
  const double x1 = x0 + font.text_width(shown, run.size) * run.horizontal_scale;
  // The box reaches from 0.8 of the size above the baseline to 0.2 below. For size 10 at y 100 on
  // a page 792 high, it spans 690 to 700.
  const double top = run.y - 0.8 * run.size;
  const double y0 = s.height - (top + std::max(run.size, 0.0));
  const double y1 = s.height - top;
  if (!(x1 - x0 > 0) || !std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) ||
      !std::isfinite(y1)) {
    s.link.reset();
    return {};
  }
  std::array<double, 4> rect{x0, y0, x1, y1};

  if (s.group) {
    // A turned run's box is the upright box around its turned corners; it
    // is never joined with the next run.
    const auto& m = *s.group;
    // Two opposite corners are enough because groups turn by quarters; the min and max then put
    // the turned corners back in order.
    const double ax = m[0] * x0 + m[2] * y0 + m[4], ay = m[1] * x0 + m[3] * y0 + m[5];
    const double bx = m[0] * x1 + m[2] * y1 + m[4], by = m[1] * x1 + m[3] * y1 + m[5];
    rect = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    s.link.reset();
  } else if (s.link && s.link->target == target && std::abs(s.link->baseline - run.y) < 0.01) {
    // Joins a run that starts at most one font size after the previous one on the same baseline.
    // At size 12, a gap of 3 joins and a gap of 15 starts a new annotation. The small negative
    // allowance absorbs rounding.
    const double gap = x0 - s.link->rect[2];
    if (gap >= -0.01 && gap <= run.size) {
      OpenLink& open = *s.link;
      open.rect = {std::min(open.rect[0], x0), std::min(open.rect[1], y0), std::max(open.rect[2], x1),
                   std::max(open.rect[3], y1)};
      const Array grown = rect_array(open.rect);
      // The annotation is already in the document, so its Rect is updated there; the copy in
      // `open` is what the next run is compared with.
      auto updated = doc.update_dict(open.annotation.num, open.annotation.generation,
                                     [&](Dict& d) { d.set("Rect", Object(grown)); });
      if (!updated) return std::unexpected(updated.error());
      return {};
    }
  }

  Dict action;
  action.set("S", Object::name("URI"));
  action.set("URI", Object::string(target));
  Dict annot;
  annot.set("Type", Object::name("Annot"));
  annot.set("Subtype", Object::name("Link"));
  annot.set("Rect", Object(rect_array(rect)));
  annot.set("P", Object(s.page));
  annot.set("F", Object(4));
  // Without this entry PDF viewers draw a border one unit wide around the link.
  annot.set("Border", Object(Array{Object(0), Object(0), Object(0)}));
  annot.set("A", Object(std::move(action)));
  const ObjRef ref = doc.add(Object(std::move(annot)));
  s.annotations.push_back(ref);
  // Remembered so the next run can extend this annotation. Inside a turned group it goes unused:
  // the branch above clears it, and so does the end of the group.
  s.link = OpenLink{std::string(target), run.y, rect, ref};
  return {};
}

}  // namespace quarn_xfa::pdf
