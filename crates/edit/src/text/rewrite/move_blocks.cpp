#include "quarn_edit/text/move_blocks.hpp"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/regions/grouping.hpp"
#include "quarn_edit/text/rewrite.hpp"

namespace quarn_edit::text::rewrite {

using quarn_content::Op;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// A move beyond this, in text space or as a shift or rise, is refused rather
// than written as numbers no reader treats alike.
constexpr double kMaxMove = 1e12;
// Below this a font size times horizontal scale has no usable advance.
constexpr double kMinAdvance = 1e-12;

EditError refusal(const char* text) {
  return EditError(text);
}

bool numeric(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

bool bounded(double v) {
  return std::isfinite(v) && std::fabs(v) <= kMaxMove;
}

// The reader folds the markers of an ActualText span into the line they
// replace the text of. They are no text operations: they stay where they are
// while the text inside them moves.
bool marker(const Op& op) {
  using quarn_content::OpCode;
  const OpCode code = quarn_content::op_code(op.name);
  return code == OpCode::BDC || code == OpCode::BMC || code == OpCode::EMC;
}

// The page's Resources, and in it the Font dictionary; an entry that is
// missing or no dictionary reads as an empty one.
Dict page_resources(const quarn_cos::document::Document& document, const Dict& page) {
  const Object* resources = page.get("Resources");
  auto dict = resources ? document.dict(*resources) : std::nullopt;
  return dict ? std::move(*dict) : Dict{};
}

Dict font_resources(const quarn_cos::document::Document& document, const Dict& resources) {
  const Object* fonts = resources.get("Font");
  auto dict = fonts ? document.dict(*fonts) : std::nullopt;
  return dict ? std::move(*dict) : Dict{};
}

// The operators that take the place of one showing operator: the spacing and
// line step a quote operator did implicitly made explicit, then the show
// raised by `ty` and shifted by `shift` thousandths of text space, both
// undone after it so that what follows is drawn where it was.
std::expected<std::vector<Op>, EditError> replacement(const Op& op, double ty, double raised, double rise,
                                                      double shift) {
  std::vector<Op> out;
  Op show = op;
  using quarn_content::OpCode;
  const OpCode code = quarn_content::op_code(op.name);
  if (code == OpCode::dquote) {
    if (op.operands.size() < 2 || !numeric(op.operands[0]) || !numeric(op.operands[1]))
      return std::unexpected(refusal("a text operation has invalid spacing"));
    out.push_back(Op::make("Tw", {op.operands[0]}));
    out.push_back(Op::make("Tc", {op.operands[1]}));
  }
  if (code == OpCode::quote || code == OpCode::dquote) {
    if (op.operands.empty()) return std::unexpected(refusal("a text operation has no string"));
    out.push_back(Op::make("T*", {}));
    show = Op::make("Tj", {op.operands.back()});
  }
  if (ty != 0) out.push_back(Op::make("Ts", {Object::real(raised)}));
  if (shift != 0) out.push_back(Op::make("TJ", {Object(Array{Object::real(shift)})}));
  out.push_back(std::move(show));
  if (shift != 0) out.push_back(Op::make("TJ", {Object(Array{Object::real(-shift)})}));
  if (ty != 0) out.push_back(Op::make("Ts", {Object::real(rise)}));
  return out;
}

}  // namespace

std::expected<void, EditError> translate_blocks(quarn_cos::document::Document& document, std::size_t page,
                                                const std::vector<std::size_t>& paragraphs, double dx,
                                                double dy) {
  if (paragraphs.empty()) return {};

  auto found = lines::page_dict(document, page);
  if (!found) return std::unexpected(found.error());
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = lines::content_streams_within(document, found->dict, budget);
  if (!streams) return std::unexpected(streams.error());
  auto page_lines = lines::text_lines(document, page);
  if (!page_lines) return std::unexpected(page_lines.error());
  const auto blocks = regions::grouping::group_layout(*page_lines, true);

  const auto joined = lines::join(*streams);
  const auto parsed = joined.parse();
  const auto& ops = parsed.ops;

  std::set<std::size_t> selected;
  for (std::size_t index : paragraphs) {
    if (index >= blocks.size()) return std::unexpected(refusal("a selected paragraph no longer exists"));
    for (std::size_t line : blocks[index].lines) {
      if (line >= page_lines->size())
        return std::unexpected(refusal("a selected text line no longer exists"));
      const TextLine& l = (*page_lines)[line];
      if (l.encoding_error) return std::unexpected(EditError(*l.encoding_error));
      for (std::size_t op : l.ops)
        if (op >= ops.size() || !marker(ops[op])) selected.insert(op);
    }
  }

  const Dict resources = page_resources(document, found->dict);
  const Dict fonts = font_resources(document, resources);
  interp::FontCache cache;
  auto carry = interp::Carry::new_();
  // Without the property lists every show is reported on its own, with its
  // own state, instead of folded into the ActualText span around it.
  auto shown = interp::interpret(document, ops, resources, cache, carry, nullptr, nullptr);
  if (!shown) return std::unexpected(shown.error());

  std::map<std::size_t, std::vector<Op>> replacements;
  for (const auto& s : *shown) {
    if (!selected.contains(s.op)) continue;
    if (s.state->render_mode > 3)
      return std::unexpected(refusal("text used as a clipping path cannot be moved in a group"));
    const Object* entry = fonts.get(s.font_resource);
    auto font = entry ? document.dict(*entry) : std::nullopt;
    if (!font) return std::unexpected(refusal("a selected paragraph has no font"));
    auto vertical = vertical_encoding(document, *font);
    if (!vertical) return std::unexpected(vertical.error());
    if (*vertical) return std::unexpected(refusal("vertical text cannot be moved in a group"));

    auto inverse = s.text_matrix.then(s.state->ctm).invert();
    if (!inverse) return std::unexpected(refusal("a selected paragraph has no area"));
    const double tx = dx * inverse->a + dy * inverse->c;
    const double ty = dx * inverse->b + dy * inverse->d;
    double shift = 0;
    if (tx != 0) {
      const double advance = s.state->size * s.state->horizontal_scaling;
      if (!(std::fabs(advance) > kMinAdvance))
        return std::unexpected(refusal("a selected paragraph has no horizontal advance"));
      shift = -1000.0 * tx / advance;
    }
    const double rise = s.state->rise;
    const double raised = rise + ty;
    if (!bounded(shift) || !bounded(tx) || !bounded(ty) || !bounded(raised))
      return std::unexpected(refusal("the paragraph move is too large"));
    if (s.op >= ops.size()) return std::unexpected(refusal("a selected text operation is missing"));
    auto list = replacement(ops[s.op], ty, raised, rise, shift);
    if (!list) return std::unexpected(list.error());
    replacements[s.op] = std::move(*list);
  }
  if (replacements.size() != selected.size())
    return std::unexpected(refusal("a selected text operation cannot be moved"));

  auto rewritten = lines::splice(joined, ops, [&](std::size_t i) {
    lines::SpliceChoice c;
    if (auto it = replacements.find(i); it != replacements.end()) {
      c.replacement = std::move(it->second);
      c.goes = true;
    }
    return c;
  });
  // The new streams are added to a copy, so that a failure to store the
  // page leaves no trace in the document.
  auto copy = document.clone();
  Object contents = lines::rewritten_contents(copy, *streams, rewritten);
  auto stored = copy.update_dict(found->id.num, found->id.generation,
                                 [&](Dict& d) { d.set("Contents", std::move(contents)); });
  if (!stored) return std::unexpected(EditError::cos(stored.error()));
  document = std::move(copy);
  return {};
}

}  // namespace quarn_edit::text::rewrite
