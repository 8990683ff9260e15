#include "quarn_print/sheets.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_print/imposition.hpp"

namespace quarn_print::sheets {

namespace {

// Decoding allowance of one page's walk.
constexpr std::uint64_t kPageDecodeBytes = 256ull << 20;
constexpr std::uint64_t kPageDecodeStreams = 50'000;
// Matrices one content stream keeps saved; forms are followed while the
// depth of the content drawing them is at most kFollowDepth.
constexpr std::size_t kMaxSaved = 256;
constexpr unsigned kFollowDepth = 3;

// Counts the text-showing operators whose line runs up (+1) or down (-1) in
// displayed space; horizontal text does not vote. The line's direction is
// the last BT's or Tm's, apart from the text matrix the interpreter keeps:
// q and Q do not bring it back, and each form starts its own at (1, 0).
class Votes : public quarn_content::Device {
 public:
  explicit Votes(quarn_cos::budget::DecodeBudget& budget) : budget_(budget) {}

  std::int64_t score = 0;

  void after(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    if (op.name == "BT") {
      line_.back() = {1, 0};
    } else if (op.name == "Tm") {
      const auto m = quarn_content::Matrix::from_operands(op.operands);
      line_.back() = m ? std::pair{m->a, m->b} : std::pair{1.0, 0.0};
    }
  }

  void text(const quarn_content::TextRun& run) override {
    const auto& m = run.state.ctm;
    const auto [u, v] = line_.back();
    const double x = m.a * u + m.c * v;
    const double y = m.b * u + m.d * v;
    if (y > std::abs(x)) ++score;
    else if (y < -std::abs(x)) --score;
  }

  // Every form entered takes one stream of the page's allowance.
  bool enter_form(const quarn_content::FormDraw&) override {
    if (budget_.count == 0) return false;
    --budget_.count;
    line_.emplace_back(1, 0);
    return true;
  }
  void leave_form(const quarn_content::FormDraw&) override { line_.pop_back(); }

 private:
  quarn_cos::budget::DecodeBudget& budget_;
  // The line direction of the content being walked and of each form drawing it.
  std::vector<std::pair<double, double>> line_{{1, 0}};
};

}  // namespace

void text_direction(const quarn_cos::document::Document& document, std::span<const std::uint8_t> content,
                    const quarn_cos::object::Dict& resources, const quarn_geom::Matrix& matrix, unsigned depth,
                    std::int64_t& score, quarn_cos::budget::DecodeBudget& budget) {
  Votes votes(budget);
  quarn_content::Options options;
  options.max_saved = kMaxSaved;
  options.bounded_saves = true;
  options.max_form_depth = depth <= kFollowDepth ? kFollowDepth + 1 - depth : 0;
  options.reenter_forms = true;  // nesting is bounded by depth alone
  // Forms are counted against the budget's streams instead (see Votes).
  options.max_forms = std::numeric_limits<std::uint64_t>::max();
  // No glyph is laid out, so shown bytes cost nothing; the decoding
  // allowance bounds them.
  options.max_glyphs = std::numeric_limits<std::uint64_t>::max();
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  // One operator past the walk's limit is enough to end it: the rest is
  // never held.
  std::vector<quarn_content::Op> ops;
  auto reader = quarn_content::ops(content);
  while (auto op = reader.next()) {
    ops.push_back(std::move(*op));
    if (ops.size() > options.max_operators) break;
  }
  quarn_content::Interpreter(document, votes, budget, options).run(ops, resources, matrix);
  score += votes.score;
}

bool text_reads_up(const quarn_cos::document::Document& document, std::size_t page) {
  const auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return false;
  const auto& dict = pages[page].dict;
  // User space to displayed space, so that /Rotate counts.
  const auto shown = pages[page].view_matrix(document).invert().value_or(quarn_content::Matrix::identity());
  quarn_cos::object::Dict resources;
  if (const auto* r = dict.get("Resources"))
    if (const auto held = document.resolve(*r); const auto* d = held->as_dict()) resources = *d;
  auto budget = quarn_cos::budget::DecodeBudget::new_(kPageDecodeBytes, kPageDecodeStreams);
  const auto content = imposition::decoded_contents(document, dict, budget).value_or(std::vector<std::uint8_t>{});
  std::int64_t score = 0;
  text_direction(document, content, resources, shown, 0, score, budget);
  return score > 0;
}

}  // namespace quarn_print::sheets
