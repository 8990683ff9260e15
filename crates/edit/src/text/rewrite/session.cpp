// A paragraph editing session. Previews rewrite throw-away copies of the
// document read at opening and measure where the paragraph's lines landed;
// the commit runs the same rewrite on the caller's document, but only while
// that document is still the one the session read, so an edit prepared
// against one state of the document never lands on another.

#include "quarn_edit/text/session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/regions/grouping.hpp"
#include "quarn_edit/text/rewrite_block.hpp"
#include "quarn_edit/text/type3.hpp"

namespace quarn_edit::text::session {

using quarn_cos::document::Document;

namespace {

// Lines compare field by field, exactly: an untouched line reads back with
// the very same values.
using LineKey = std::tuple<std::string, std::string, interp::Box, double, std::array<double, 3>>;

// The rectangle and the color are part of the key, so a line that keeps its words but moves or
// changes color no longer matches.
LineKey key_of(const TextLine& line) {
  return {line.text, line.font_resource, line.rect, line.size, line.color};
}

// The line's baseline runs along the page's x axis.
bool turned(const TextLine& line) {
  const auto& t = line.text_matrix;
  const auto& m = line.ctm;
  // The x unit vector is carried through the text matrix and then the ctm, and scaled to length
  // one. The result is true when that direction differs from (1, 0) by 0.001 or more on either
  // axis, so text running up the page, (0, 1), and upside-down text, (-1, 0), both count.
  const double dx = t.a * m.a + t.b * m.c;
  const double dy = t.a * m.b + t.b * m.d;
  const double length = std::hypot(dx, dy);
  if (!(length > 1e-9) || !std::isfinite(length)) return false;
  return std::abs(dx / length - 1.0) >= 0.001 || std::abs(dy / length) >= 0.001;
}

// The line's bounds trimmed to its ink at the end where lines are padded.
interp::Box laid_bounds_of(const TextLine& line) {
  interp::Box b = line.rect;
  // Trimming works along x only, so a turned line keeps its whole rectangle, and the empty check
  // keeps front() below valid.
  if (turned(line) || line.word_boxes.empty()) return b;
  if (bidi::rtl_base(line.text)) {
    double smallest = line.word_boxes.front()[0];
    for (const auto& g : line.word_boxes) smallest = std::min(smallest, g[0]);
    b[0] = std::max(b[0], smallest);
  } else {
    double largest = line.word_boxes.front()[2];
    for (const auto& g : line.word_boxes) largest = std::max(largest, g[2]);
    // The min can only shrink the box: with a right edge of 300, words ending at 240 give 240, and
    // words ending at 310 leave 300.
    b[2] = std::min(b[2], largest);
  }
  return b;
}

}  // namespace

blocks::BlockStyle unchanged_style() {
  return blocks::BlockStyle{};
}

TextSession::TextSession(Document document, quarn_cos::document::state::ReadState read_state,
                         std::vector<TextLine> lines, blocks::TextBlock block, std::size_t page,
                         std::size_t block_index)
    : document_(std::move(document)),
      read_state_(std::move(read_state)),
      lines_(std::move(lines)),
      block_(std::move(block)),
      page_(page),
      block_index_(block_index) {}

std::expected<TextSession, EditError> TextSession::open(const Document& document, std::size_t page,
                                                        std::size_t block_index) {
  auto lines = lines::text_lines(document, page);
  if (!lines) return std::unexpected(lines.error());
  auto blocks = regions::grouping::group_layout(*lines, true);
  if (block_index >= blocks.size())
    return std::unexpected(EditError(fmt::format("page {} has no paragraph {}", page + 1, block_index + 1)));
  blocks::TextBlock block = std::move(blocks[block_index]);
  Document copy = document;
  // The state is read from the copy before the copy is moved into the session; later it tells
  // whether the caller's document still matches.
  auto state = copy.read_state();
  return TextSession(std::move(copy), std::move(state), std::move(*lines), std::move(block), page,
                     block_index);
}

std::expected<ParagraphLayout, EditError> TextSession::layout(std::optional<std::string_view> text,
                                                              const blocks::BlockStyle& style) const {
  const interp::Box read = block_.rect;
  const std::string row_text = block_.editor_text;
  // Only an explicit text equal to the paragraph's own takes this shortcut; a missing text is
  // still laid out by a rewrite, even with an unchanged style.
  if (text && *text == row_text && style == unchanged_style()) return ParagraphLayout{read, read, false};

  // Lines outside the paragraph are counted per key instead of merely stored, so that identical
  // lines, such as repeated table cells, are each matched once.
  std::map<LineKey, std::size_t> untouched;
  const std::set<std::size_t> own(block_.lines.begin(), block_.lines.end());
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (!own.contains(i)) ++untouched[key_of(lines_[i])];

  // The rewrite changes the document it gets, so each preview starts from a fresh copy and
  // document_ stays as it was read.
  Document copy = document_;
  auto rewritten = rewrite::rewrite_block_from(copy, page_, lines_, block_index_, text, style);
  if (!rewritten) return std::unexpected(rewritten.error());
  auto after = lines::text_lines(copy, page_);
  if (!after) return std::unexpected(after.error());

  std::optional<interp::Box> laid;
  for (const TextLine& line : *after) {
    // Each match uses up one count. With two equal lines outside the paragraph, the first two
    // found afterwards are skipped and a third is measured as part of the paragraph. The
    // paragraph's own lines were never counted, so they are measured even where the edit left them
    // alone.
    if (auto it = untouched.find(key_of(line)); it != untouched.end() && it->second > 0) {
      --it->second;
      continue;
    }
    const interp::Box b = laid_bounds_of(line);
    if (!laid) {
      laid = b;
    } else {
      (*laid)[0] = std::min((*laid)[0], b[0]);
      (*laid)[1] = std::min((*laid)[1], b[1]);
      (*laid)[2] = std::max((*laid)[2], b[2]);
      (*laid)[3] = std::max((*laid)[3], b[3]);
    }
  }
  ParagraphLayout out;
  out.laid_bounds = laid;
  out.read_bounds = read;
  // Half a unit of slack absorbs small differences: a right edge read at 300 may reach 300.5,
  // while 300.6 outgrows it. With no line left to measure, laid is empty and nothing outgrows.
  out.outgrows = laid && ((*laid)[0] < read[0] - 0.5 || (*laid)[1] < read[1] - 0.5 ||
                          (*laid)[2] > read[2] + 0.5 || (*laid)[3] > read[3] + 0.5);
  return out;
}

std::expected<std::optional<std::string>, EditError> TextSession::commit_with_limit(
    Document& document, std::optional<std::string_view> text, const blocks::BlockStyle& style) const {
  // This has to come before the rewrite, because lines_ and block_index_ describe the document as
  // it was read; on a mismatch the caller's document is left untouched.
  if (!read_state_.matches(document))
    return std::unexpected(EditError("the paragraph changed while it was being edited"));
  return rewrite::rewrite_block_from(document, page_, lines_, block_index_, text, style);
}

}  // namespace quarn_edit::text::session

namespace quarn_edit::text::editor {

std::expected<session::ParagraphLayout, EditError> text_edit_layout(
    const quarn_cos::document::Document& document, std::size_t page, std::size_t block_index,
    std::optional<std::string_view> text, const blocks::BlockStyle& style) {
  auto opened = session::TextSession::open(document, page, block_index);
  if (!opened) return std::unexpected(opened.error());
  return opened->layout(text, style);
}

}  // namespace quarn_edit::text::editor

namespace quarn_edit::text::rewrite {

std::expected<std::optional<std::string>, EditError> rewrite_block(quarn_cos::document::Document& document,
                                                                   std::size_t page, std::size_t block_index,
                                                                   std::optional<std::string_view> text,
                                                                   const blocks::BlockStyle& style) {
  auto opened = session::TextSession::open(document, page, block_index);
  if (!opened) return std::unexpected(opened.error());
  auto committed = opened->commit_with_limit(document, text, style);
  if (!committed) return std::unexpected(committed.error());
  // Reached only after a successful rewrite; a failed one returns above and drops no fonts.
  fallback::drop_unused_fallback_fonts(document, page);
  return committed;
}

}  // namespace quarn_edit::text::rewrite
