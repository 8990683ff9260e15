/*
 * Shifts a group of images on one page by the same page-space offset in a single rewrite of the
 * content. translate_images puts the selected images in pending and takes them out as it finds how
 * each can move: with its editor crop, with its own clip rectangle, or through a cm of its own.
 * Those left over are wrapped in q, cm and Q. The crop and clip passes have to come first, or an
 * image could move out from under its clip. All edits are collected by operator index and applied
 * in one walk at the end.
 */
#include "quarn_edit/images/move.hpp"

#include <map>
#include <set>

#include "page_edit.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/carried.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/images/units.hpp"

namespace quarn_edit::images {

using quarn_content::Matrix;
using quarn_content::Op;

namespace {

EditError too_large() { return EditError("the image move is too large"); }
EditError no_area() { return EditError("a selected image has no area"); }

struct Pending {
  Matrix local;  // the offset in the Do's own space
  Matrix ctm;    // at the Do
};

// Operators read q, cm..., re, W|W*, n, C cm, Do at `i`, Q: the index of
// the re, else none. Nothing but those matrices stands between the q and
// the Q, so they pair and the clip is the image's alone.
std::optional<std::size_t> clip_rectangle_at(std::span<const Op> ops, std::size_t i) {
  using quarn_content::OpCode;
  const auto code = [&](std::size_t k) { return quarn_content::op_code(ops[k].name); };
  // The shortest match is q, re, W, n, cm, Do, Q, so the Do can't stand before index 5. With the
  // Do at 5 the result is 1.
  if (i < 5 || i + 1 >= ops.size() || code(i + 1) != OpCode::Q) return std::nullopt;
  if (code(i - 1) != OpCode::cm || code(i - 2) != OpCode::n || !quarn_content::is_clipping(code(i - 3)) ||
      code(i - 4) != OpCode::re)
    return std::nullopt;
  // Steps back over the cm operators between q and re; the test j > 0 keeps the unsigned index
  // from wrapping.
  std::size_t j = i - 5;
  while (j > 0 && code(j) == OpCode::cm) --j;
  if (code(j) != OpCode::q) return std::nullopt;
  return i - 4;
}

}  // namespace

// dx and dy are in page units. Each failure returns before write_back, so one image that can't be
// moved stops the whole group. An image selected twice moves once, because pending is keyed by its
// operator index.
std::expected<void, EditError> translate_images(quarn_cos::document::Document& document, std::size_t page,
                                                const std::vector<std::size_t>& selected, double dx, double dy) {
  using page_edit::within;
  if (selected.empty()) return {};
  auto images = page_images(document, page);
  if (!images) return std::unexpected(images.error());
  auto dict = text::lines::page_dict(document, page);
  if (!dict) return std::unexpected(dict.error());
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = text::lines::content_streams_within(document, dict->dict, budget);
  if (!streams) return std::unexpected(streams.error());

  std::map<std::size_t, Pending> pending;
  for (std::size_t index : selected) {
    if (index >= images->size()) return std::unexpected(EditError("a selected image no longer exists"));
    const PageImage& image = (*images)[index];
    const Matrix& m = image.ctm;
    if (!m.invert()) return std::unexpected(no_area());
    const double det = m.a * m.d - m.b * m.c;
    // Solves the linear part of the matrix for the offset: under [200 0 0 100 50 50], a shift of
    // (20, 10) is (0.1, 0.1) in the image's space.
    const double lx = (dx * m.d - dy * m.c) / det, ly = (dy * m.a - dx * m.b) / det;
    if (!within(lx) || !within(ly)) return std::unexpected(too_large());
    pending[image.op_index] = Pending{Matrix::translate(lx, ly), m};
  }

  const auto read = page_edit::operators(*streams);
  const auto& ops = read.ops;

  bool in_text = false;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const quarn_content::OpCode code = quarn_content::op_code(ops[i].name);
    // PDF does not allow q or cm between BT and ET, so an image there can't be given a matrix of
    // its own.
    if (code == quarn_content::OpCode::BT) in_text = true;
    else if (code == quarn_content::OpCode::ET) in_text = false;
    else if (in_text && pending.contains(i))
      return std::unexpected(EditError("an image inside a text object cannot be moved in a group"));
  }

  const Matrix shift = Matrix::translate(dx, dy);
  std::map<std::size_t, Matrix> openings;
  std::set<std::size_t> closings;
  std::map<std::size_t, std::pair<Matrix, bool>> clip_edits;  // (matrix, insert before)
  std::map<std::size_t, Matrix> cm_edits;

  // An image under the editor's crop moves as its whole unit, so the crop
  // goes with it.
  for (const PageImage& image : *images) {
    if (!image.has_editor_crop() || !pending.contains(image.op_index)) continue;
    auto scopes = image_scopes(ops, image.op_index, "moved");
    if (!scopes) return std::unexpected(scopes.error());
    std::size_t first = image.op_index, last = image.op_index;
    Matrix m = scopes->ctm;
    if (scopes->clipped) {
      const auto& unit = scopes->unclipped ? scopes->unclipped : scopes->outermost;
      if (!unit) return std::unexpected(EditError("the image crop cannot be moved independently"));
      first = unit->open;
      last = unit->close;
      // The new q and cm go outside the unit's q, so the shift has to be worked out in the matrix
      // in force there.
      m = unit->outer_ctm;
    }
    auto inverse = m.invert();
    if (!inverse) return std::unexpected(no_area());
    const Matrix t = m.then(shift).then(*inverse);
    if (!within(t)) return std::unexpected(too_large());
    if (auto around = enclosing_transform(ops, first, last)) {
      const Matrix product = t.then(around->second);
      if (!within(product)) return std::unexpected(too_large());
      cm_edits[around->first] = product;
    } else if (auto own = first != last ? transform_at(ops, first + 1) : std::nullopt) {
      // This cm stands inside the unit while t acts outside it, so the product runs the other way
      // round from the one above.
      const Matrix product = own->then(t);
      if (!within(product)) return std::unexpected(too_large());
      cm_edits[first + 1] = product;
    } else {
      // Two selected images in one unit write the same entry, so the unit moves once.
      openings[first] = t;
      closings.insert(last);
    }
    pending.erase(image.op_index);
  }

  // An image inside its own clip rectangle: the rectangle moves with it, in
  // the space the image's own cm is read in.
  std::vector<std::size_t> own_cms;
  for (const auto& [i, move] : pending)
    if (clip_rectangle_at(ops, i)) own_cms.push_back(i - 1);
  std::map<std::size_t, Matrix> before_cm;
  if (!own_cms.empty()) {
    const auto resources = quarn_cos::held::dict_entry(document, dict->dict, "Resources");
    static const quarn_cos::object::Dict kNone;
    // The state before the image's own cm has the matrix that both the clip rectangle and that cm
    // are read under.
    auto states = states_at(document, resources ? *resources : kNone, ops, own_cms);
    if (!states) return std::unexpected(states.error());
    for (std::size_t k = 0; k < own_cms.size(); ++k) before_cm[own_cms[k]] = (*states)[k].ctm;
  }
  for (auto it = pending.begin(); it != pending.end();) {
    const std::size_t i = it->first;
    auto re = clip_rectangle_at(ops, i);
    auto found = re ? before_cm.find(i - 1) : before_cm.end();
    if (found == before_cm.end()) {
      ++it;
      continue;
    }
    const Matrix p = found->second;
    auto p_inverse = p.invert();
    if (!p_inverse) return std::unexpected(too_large());
    const Matrix t = p.then(shift).then(*p_inverse);
    if (!within(t)) return std::unexpected(too_large());
    // A cm directly before the re takes the shift. If there is none, or the product is out of
    // range, the shift becomes a new cm in front of the re. Either way the re and the image's cm
    // both come after it and move together.
    auto c0 = transform_at(ops, *re - 1);
    if (c0 && within(t.then(*c0)))
      clip_edits[*re - 1] = {t.then(*c0), false};
    else
      clip_edits[*re] = {t, true};
    it = pending.erase(it);
  }

  // An image placed by a cm of its own: that cm takes the offset.
  for (auto it = pending.begin(); it != pending.end();) {
    auto around = enclosing_transform(ops, it->first, it->first);
    if (!around) {
      ++it;
      continue;
    }
    // local is given in the space of the Do, inside this cm, so it goes in front.
    const Matrix product = it->second.local.then(around->second);
    if (!within(product)) return std::unexpected(too_large());
    cm_edits[around->first] = product;
    it = pending.erase(it);
  }

  for (const auto& [i, move] : pending)
    if (i >= ops.size() || quarn_content::op_code(ops[i].name) != quarn_content::OpCode::Do)
      return std::unexpected(EditError("a selected image operation is missing"));

  page_edit::Plan plan(ops.size());
  auto after = [&](std::size_t i, Op op) { plan.before[i + 1].push_back(std::move(op)); };
  // Ascending order matters: the Q for operator i is pushed to the place before i + 1 ahead of
  // whatever i + 1 adds there. With a Do at 7 and another at 8, both wrapped, the place before 8
  // reads Q, q, cm, and the pairs don't overlap.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    auto& before = plan.before[i];
    if (auto open = openings.find(i); open != openings.end()) {
      before.push_back(page_edit::bare("q"));
      before.push_back(page_edit::cm(open->second));
      if (closings.contains(i)) after(i, page_edit::bare("Q"));
    } else if (closings.contains(i)) {
      after(i, page_edit::bare("Q"));
    } else if (auto clip = clip_edits.find(i); clip != clip_edits.end()) {
      before.push_back(page_edit::cm(clip->second.first));
      // An inserted cm leaves the re where it is, while a rewritten one replaces the old cm.
      plan.goes[i] = !clip->second.second;
    } else if (auto edit = cm_edits.find(i); edit != cm_edits.end()) {
      before.push_back(page_edit::cm(edit->second));
      plan.goes[i] = true;
    } else if (auto move = pending.find(i); move != pending.end()) {
      before.push_back(page_edit::bare("q"));
      before.push_back(page_edit::cm(move->second.local));
      after(i, page_edit::bare("Q"));
    }
  }
  return page_edit::write_back(document, dict->id, *streams, plan.splice(read));
}

}  // namespace quarn_edit::images
