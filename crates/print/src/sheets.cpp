#include "quarn_print/sheets.hpp"

#include <cmath>
#include <cstdint>

#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_print::sheets {

namespace {

// Decoding allowance of one page's walk.
constexpr std::uint64_t kPageDecodeBytes = 256ull << 20;
constexpr std::uint64_t kPageDecodeStreams = 50'000;

// Counts the text-showing operators whose line runs up (+1) or down (-1) in
// displayed space; horizontal text does not vote.
class Votes : public quarn_content::Device {
 public:
  std::int64_t score = 0;

  // A Tm whose operands are no matrix leaves the text matrix as it was, but
  // the line then counts as running along x until the next BT or Tm.
  void after(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    if (op.name == "BT") along_x_ = false;
    if (op.name == "Tm") along_x_ = !quarn_content::Matrix::from_operands(op.operands);
  }

  void text(const quarn_content::TextRun& run) override {
    const auto& m = run.state.ctm;
    const double u = along_x_ ? 1.0 : run.text_matrix.a, v = along_x_ ? 0.0 : run.text_matrix.b;
    const double x = m.a * u + m.c * v;
    const double y = m.b * u + m.d * v;
    if (y > std::abs(x)) ++score;
    else if (y < -std::abs(x)) --score;
  }

 private:
  bool along_x_ = false;
};

}  // namespace

bool text_reads_up(const quarn_cos::document::Document& document, std::size_t page) {
  const auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return false;
  // User space to displayed space, so that /Rotate counts.
  const auto shown = pages[page].view_matrix(document).invert().value_or(quarn_content::Matrix::identity());
  auto budget = quarn_cos::budget::DecodeBudget::new_(kPageDecodeBytes, kPageDecodeStreams);
  Votes votes;
  quarn_content::Options options;
  options.max_saved = 256;
  options.max_form_depth = 4;  // forms at most four levels below the page
  options.read_text = false;   // only the text matrices matter, not the glyphs
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::Interpreter(document, votes, budget, options).run_page(pages[page].dict, shown);
  return votes.score > 0;
}

}  // namespace quarn_print::sheets
