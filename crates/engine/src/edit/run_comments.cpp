// Changes to comments already on a page go to the comment component, which
// finds the comment, checks its lock and redraws it; each change but the
// lock stamps fresh comment metadata from the context.

#include "run_detail.hpp"
#include "run_comments.hpp"

#include <vector>

#include "quarn_annot/create.hpp"
#include "quarn_annot/modify.hpp"

namespace quarn_engine::edit::run {

namespace {

namespace modify = quarn_annot::modify;
using error::EditError;
using quarn_annot::types::Meta;
using quarn_cos::document::Document;
using Done = std::expected<void, EditError>;


Meta fresh(EditCtx& ctx) {
  auto [name, date] = ctx.meta();
  return Meta{std::move(name), std::move(date)};
}

}  // namespace

Done run_kind(Document& document, const DeleteComment& edit, EditCtx&) {
  return annot(modify::delete_annotation(document, edit.target.page, edit.target.index));
}

Done run_kind(Document& document, const EditComment& edit, EditCtx& ctx) {
  return annot(
      modify::set_contents(document, edit.target.page, edit.target.index, edit.contents, fresh(ctx)));
}

Done run_kind(Document& document, const ReplyToComment& edit, EditCtx& ctx) {
  return annot(modify::reply(document, edit.target.page, edit.target.index, edit.text, edit.author,
                             fresh(ctx), std::nullopt));
}

Done run_kind(Document& document, const SetReviewStatus& edit, EditCtx& ctx) {
  return annot(modify::set_review_state(document, edit.target.page, edit.target.index, edit.status,
                                        edit.author, fresh(ctx)));
}

// The eraser's width is its reach from the path.
Done run_kind(Document& document, const EraseInk& edit, EditCtx& ctx) {
  return annot(
      modify::erase_ink(document, edit.target.page, edit.target.index, edit.path, edit.width, fresh(ctx)));
}

// The strike-out takes the payload's colour; the inserted-text comment its
// own style. Each of the two gets a name of its own.
Done run_kind(Document& document, const AddTextReplacement& edit, EditCtx& ctx) {
  std::vector<modify::Quad> quads;
  quads.reserve(edit.quads.size());
  for (const auto& corners : edit.quads) {
    modify::Quad quad{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
      quad[2 * i] = corners[i].x;
      quad[2 * i + 1] = corners[i].y;
    }
    quads.push_back(quad);
  }
  quarn_annot::types::Style strike;
  strike.color = edit.colour;
  const Meta strike_meta = fresh(ctx);
  const Meta caret_meta = fresh(ctx);
  return annot(modify::add_text_replacement(document, edit.page, quads, edit.new_text, edit.author, strike,
                                            edit.inserted.style, strike_meta, caret_meta));
}

Done run_kind(Document& document, const SetCheckmark& edit, EditCtx& ctx) {
  return annot(modify::set_marked(document, edit.target.page, edit.target.index, edit.marked, edit.author,
                                  fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentLock& edit, EditCtx&) {
  return annot(modify::set_locked(document, edit.target.page, edit.target.index, edit.locked));
}

Done run_kind(Document& document, const MoveComment& edit, EditCtx& ctx) {
  return annot(modify::move_annotation(document, edit.target.page, edit.target.index, edit.offset.x,
                                       edit.offset.y, fresh(ctx)));
}

Done run_kind(Document& document, const ReshapeComment& edit, EditCtx& ctx) {
  return annot(modify::set_points(document, edit.target.page, edit.target.index, edit.points, fresh(ctx)));
}

Done run_kind(Document& document, const ResizeComment& edit, EditCtx& ctx) {
  return annot(modify::set_rect(document, edit.target.page, edit.target.index, edit.rect, fresh(ctx)));
}

// The comment component redraws no dash pattern or cloud border on an
// existing comment; asking for one is refused rather than dropped.
Done run_kind(Document& document, const SetCommentStyle& edit, EditCtx& ctx) {
  if (!edit.dash.empty() || edit.cloud_intensity != 0) {
    return std::unexpected(
        EditError::failed("a comment's dash pattern and cloud border can't be changed yet"));
  }
  return annot(modify::set_style(document, edit.target.page, edit.target.index, edit.colour, edit.opacity,
                                 edit.width, edit.line_endings, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentFill& edit, EditCtx& ctx) {
  return annot(modify::set_fill(document, edit.target.page, edit.target.index, edit.fill, fresh(ctx)));
}

// The payload's first opacity is the comment's drawing (its fill), the
// second its text.
Done run_kind(Document& document, const SetCommentOpacity& edit, EditCtx& ctx) {
  return annot(modify::set_part_opacity(document, edit.target.page, edit.target.index, edit.opacity,
                                        edit.text_opacity, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentFontSize& edit, EditCtx& ctx) {
  return annot(modify::set_font_size(document, edit.target.page, edit.target.index, edit.size, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentBorderColour& edit, EditCtx& ctx) {
  return annot(
      modify::set_border_color(document, edit.target.page, edit.target.index, edit.colour, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentBorderShape& edit, EditCtx& ctx) {
  return annot(
      modify::set_border_shape(document, edit.target.page, edit.target.index, edit.shape, fresh(ctx)));
}

}  // namespace quarn_engine::edit::run
