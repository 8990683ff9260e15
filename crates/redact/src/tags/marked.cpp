// Comparing the marked content of a content stream before and after a
// rewrite, section by MCID, on the operators as the writer writes them again
// (so a rewrite that only re-spaced the bytes changes nothing).

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_redact/tags.hpp"

namespace quarn_redact::tags {

namespace {

using quarn_content::Op;
using quarn_content::OpCode;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

bool nonempty_string(const Object& o) {
  const auto* s = o.as_string();
  return s && !s->bytes.empty();
}

// Whether the operator leaves a mark on the page. A show of empty strings,
// what a fully cut text run becomes, draws nothing.
bool paints(OpCode code, const Op& op) {
  if (quarn_content::is_marking(code) && !quarn_content::is_text_showing(code)) return true;
  switch (code) {
    case OpCode::Tj:
    case OpCode::quote:
    case OpCode::dquote:
      return !op.operands.empty() && nonempty_string(op.operands.back());
    case OpCode::TJ: {
      if (op.operands.empty()) return false;
      const auto* items = op.operands.front().as_array();
      return items && std::any_of(items->begin(), items->end(), nonempty_string);
    }
    default:
      return false;
  }
}

// Collects the operators inside MCID sections from the interpreter's walk;
// forms are not entered, since their content is a stream of its own.
class MarkedReader : public quarn_content::Device {
 public:
  void before(std::size_t, const Op& op, const quarn_content::GraphicsState&) override {
    const OpCode code = quarn_content::op_code(op.name);
    if (code == OpCode::BMC || code == OpCode::BDC || code == OpCode::EMC) return;
    if (open_ids_ == 0) return;
    quarn_content::write_op(op, out_.content);
    if (paints(code, op)) ++painted_;
  }

  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  void begin_marked(const quarn_content::Marked& marked) override {
    std::optional<std::int64_t> id;
    if (marked.properties) id = marked.properties->integer("MCID");
    if (!id) {
      open_.push_back(std::nullopt);
      return;
    }
    out_.mcids.try_emplace(*id);
    open_.push_back(Open{*id, out_.content.size(), painted_});
    ++open_ids_;
  }

  void end_marked(const quarn_content::Marked&, std::size_t) override {
    if (open_.empty()) return;
    close();
  }

  Marked finish() {
    while (!open_.empty()) close();
    return std::move(out_);
  }

 private:
  struct Open {
    std::int64_t id;
    std::size_t start;
    std::uint64_t painted_at_open;
  };

  void close() {
    std::optional<Open> top = open_.back();
    open_.pop_back();
    if (!top) return;
    auto& entry = out_.mcids[top->id];
    entry.ranges.push_back({top->start, out_.content.size()});
    if (top->painted_at_open < painted_) entry.paints = true;
    if (open_ids_ > 0) --open_ids_;
  }

  Marked out_;
  std::vector<std::optional<Open>> open_;
  std::size_t open_ids_ = 0;
  std::uint64_t painted_ = 0;
};

std::size_t total(const std::vector<Marked::Range>& ranges) {
  std::size_t sum = 0;
  for (const auto& r : ranges) {
    const std::size_t n = r.end - r.start;
    sum =
        n > std::numeric_limits<std::size_t>::max() - sum ? std::numeric_limits<std::size_t>::max() : sum + n;
  }
  return sum;
}

// Whether the bytes of `a`'s ranges, joined, equal those of `b`'s; both
// joined totals are known to be equal.
bool same_bytes(const Marked& a, const std::vector<Marked::Range>& ra, const Marked& b,
                const std::vector<Marked::Range>& rb) {
  std::size_t i = 0, j = 0, oi = 0, oj = 0;
  while (true) {
    while (i < ra.size() && ra[i].start + oi == ra[i].end) ++i, oi = 0;
    while (j < rb.size() && rb[j].start + oj == rb[j].end) ++j, oj = 0;
    if (i == ra.size() || j == rb.size()) return i == ra.size() && j == rb.size();
    const std::size_t n = std::min(ra[i].end - ra[i].start - oi, rb[j].end - rb[j].start - oj);
    if (!std::equal(a.content.begin() + ra[i].start + oi, a.content.begin() + ra[i].start + oi + n,
                    b.content.begin() + rb[j].start + oj))
      return false;
    oi += n;
    oj += n;
  }
}

}  // namespace

Marked by_mcid(const Document& document, const Dict& resources, std::string_view content) {
  const auto parsed = quarn_content::parse(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  MarkedReader reader;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  // Only the operators and the marked-content stack are needed.
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  // The operators are parsed already and read once: a section past a work
  // cap would be missing on both sides and never count as changed.
  options.max_operators = std::numeric_limits<std::uint64_t>::max();
  options.max_glyphs = std::numeric_limits<std::uint64_t>::max();
  quarn_content::Interpreter interpreter(document, reader, budget, options);
  interpreter.run(parsed.ops, resources);
  return reader.finish();
}

std::pair<Mcids, Mcids> touched(const Document& document, const Dict& resources, std::string_view before,
                                std::string_view after) {
  // Bytes compared per call; sections past it count as changed, which only
  // ever takes more text off the tree, never less.
  constexpr std::size_t kCompareBudget = std::size_t{256} << 20;
  const Marked old_marked = by_mcid(document, resources, before);
  const Marked new_marked = by_mcid(document, resources, after);
  Mcids changed, emptied;
  std::size_t budget = kCompareBudget;
  for (const auto& [id, was] : old_marked.mcids) {
    auto found = new_marked.mcids.find(id);
    if (found == new_marked.mcids.end()) {
      changed.insert(id);
      emptied.insert(id);
      continue;
    }
    const auto& now = found->second;
    const std::size_t length = total(was.ranges);
    if (length != total(now.ranges)) {
      changed.insert(id);
    } else if (budget < length) {
      changed.insert(id);
    } else {
      budget -= length;
      if (!same_bytes(old_marked, was.ranges, new_marked, now.ranges)) changed.insert(id);
    }
    if (!now.paints) emptied.insert(id);
  }
  return {std::move(changed), std::move(emptied)};
}

}  // namespace quarn_redact::tags
