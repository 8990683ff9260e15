/*
 * Guesses a heading or paragraph role for the text blocks of one page and returns the guesses as a
 * preview, leaving the document unchanged. The block sizes are first reduced to one body size, and
 * each block is then judged against it. Blocks that cannot be judged are only counted, as are the
 * page's images.
 */
#include "quarn_engine/autotag.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_edit/images.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/utf8.hpp"
#include "text_util.hpp"

namespace quarn_engine::document {

namespace {

constexpr double kHeadingRatio = 1.35;
constexpr std::size_t kHeadingMaxChars = 120;
constexpr double kDefaultBody = 12.0;

bool usable_size(double size) { return std::isfinite(size) && size > 0; }

}  // namespace

std::expected<autotag::AutotagPreview, std::string> Document::autotag_preview(std::size_t page) const {
  if (page >= info_.pages.size())
    return std::unexpected(fmt::format("page {} is outside the document", detail::counted(page)));
  if (!editor_) return std::unexpected(std::string(kCantRead));
  const auto& doc = editor_->doc;

  autotag::AutotagPreview out;
  if (const auto* root = doc.trailer.get("Root"); root && root->is_ref()) {
    auto catalog = doc.get(*root->as_ref());
    if (const auto* d = catalog->dict_or_stream_dict()) out.existing_structure = d->contains("StructTreeRoot");
  }

  auto blocks = quarn_edit::text::blocks::text_blocks(doc, page);
  if (!blocks) return std::unexpected(blocks.error().message());
  if (blocks->size() > autotag::kMaxPreviewBlocks)
    return std::unexpected(fmt::format("page {} has too many text blocks to preview (maximum {})",
                                       detail::counted(page), autotag::kMaxPreviewBlocks));

  std::vector<double> sizes;
  for (const auto& b : *blocks)
    if (usable_size(b.size)) sizes.push_back(b.size);
  std::ranges::sort(sizes, [](double a, double b) { return std::strong_order(a, b) < 0; });
  // The lower median, which a few large titles do not pull up: for 10, 10, 12, 24 the index is (4
  // - 1) / 2 = 1, so the body is 10 and a heading must be larger than 13.5.
  const double body = sizes.empty() ? kDefaultBody : sizes[(sizes.size() - 1) / 2];

  for (const auto& b : *blocks) {
    bool finite = std::ranges::all_of(b.rect, [](double v) { return std::isfinite(v); });
    if (detail::trim(b.text).empty() || !finite || !usable_size(b.size)) {
      ++out.unclassified_text_blocks;
      continue;
    }
    // Lengths count code points, not bytes, so the cut cannot split a multi-byte character. The
    // heading limit below tests the full length, not the cut text.
    auto chars = quarn_platform::utf8::decode_lossy(b.text);
    autotag::Candidate c;
    c.text_truncated = chars.size() > autotag::kPreviewTextChars;
    c.text = detail::encode_utf8(std::u32string_view(chars).substr(0, autotag::kPreviewTextChars));
    bool heading = b.lines.size() == 1 && chars.size() <= kHeadingMaxChars && b.size > body * kHeadingRatio;
    c.type = heading ? "H1" : "P";
    c.reason = heading ? "short, single-line text larger than the page body"
                       : "visible text block; semantic role needs review";
    c.bbox_user_space = b.rect;
    c.font_size = b.size;
    c.bold = b.bold;
    out.candidates.push_back(std::move(c));
  }

  // A failure to list images leaves the count at its default and the preview still succeeds,
  // unlike a failure to read the text blocks.
  if (auto images = quarn_edit::images::page_images(doc, page)) out.unclassified_images = images->size();
  return out;
}

}  // namespace quarn_engine::document
