// Changes to comments already on a page go to the comment component, which
// finds the comment, checks its lock and redraws it; each change but the
// lock stamps fresh comment metadata from the context.

#include "run_detail.hpp"
#include "run_comments.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "quarn_annot/create.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_cos/fingerprint.hpp"
#include "quarn_engine/pictures.hpp"
#include "quarn_organize/page_ops.hpp"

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

// The entry of the page's /Annots that is the identity: the entry holding
// that object, or a dictionary written straight into the list with that
// fingerprint (the one at `hint` first, when several are alike). None when
// no entry is.
std::expected<std::optional<std::size_t>, EditError> find_on_page(const Document& document, std::size_t page,
                                                                  const Identity& identity, std::size_t hint) {
  auto pages = quarn_annot::lookup::page_refs(document);
  if (!pages) return std::unexpected(EditError::annot(pages.error()));
  if (page >= pages->size()) return std::unexpected(EditError::failed(fmt::format("page {} does not exist", page + 1)));
  const auto entries = quarn_annot::lookup::annots(document, (*pages)[page]);
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto ref = entries[i].as_ref();
    const bool same = identity.object ? ref == identity.object
                                      : !ref && quarn_cos::fingerprint::of(entries[i]) == identity.fingerprint;
    if (!same) continue;
    if (!found || i == hint) found = i;
    if (identity.object || i == hint) break;
  }
  return found;
}

}  // namespace

std::expected<std::size_t, EditError> place(const Document& document, const Target& target) {
  if (!target.identity) return target.index;
  auto found = find_on_page(document, target.page, *target.identity, target.index);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    return std::unexpected(EditError::failed(fmt::format(
        "comment {} on page {} is no longer there: the page's comments changed after it was chosen",
        target.index + 1, target.page + 1)));
  }
  return **found;
}

// Everything is found and checked before anything goes. Each comment is
// then given an object of its own (one written straight into /Annots is
// stored as one, which leaves every place as it was) and found again by
// that object as the others go; one no longer listed went with the thread
// of a comment deleted before it.
Done run_kind(Document& document, const DeleteComments& edit, EditCtx&) {
  std::vector<std::pair<std::size_t, std::size_t>> places;
  for (const Target& target : edit.comments) {
    auto at = place(document, target);
    if (!at) return std::unexpected(at.error());
    if (std::find(places.begin(), places.end(), std::pair{target.page, *at}) != places.end()) continue;
    if (auto ok = modify::deletable(document, target.page, *at); !ok) return annot(ok);
    places.emplace_back(target.page, *at);
  }
  std::vector<std::pair<std::size_t, ObjRef>> objects;
  objects.reserve(places.size());
  for (const auto& [page, index] : places) {
    auto where = quarn_annot::lookup::annot_ref(document, page, index);
    if (!where) return annot(where);
    objects.emplace_back(page, where->second);
  }
  for (const auto& [page, object] : objects) {
    auto at = find_on_page(document, page, Identity{object, 0}, 0);
    if (!at) return std::unexpected(at.error());
    if (!*at) continue;
    if (auto gone = modify::delete_annotation(document, page, **at); !gone) return annot(gone);
  }
  return {};
}

// The icon is written with the comment's information, and the note is
// drawn again as that icon; a locked note refuses it.
Done run_kind(Document& document, const SetNoteIcon& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(quarn_annot::info::set_info(document, edit.target.page, *at, std::nullopt, std::nullopt, edit.icon,
                                           ctx.meta().second));
}

// A picture stamp given a point is at most 200 points on its longer side,
// centred there; given a box, the picture is fitted into it. On a page shown
// turned a quarter, the stamp's box takes the turned shape and its picture
// is drawn upright for the reader.
Done run_kind(Document& document, const AddPictureStamp& edit, EditCtx& ctx) {
  auto picture = pictures::mark_source(document, edit.picture);
  if (!picture) return std::unexpected(picture.error());
  auto rotation = quarn_organize::page_rotation(document, edit.page);
  if (!rotation) return std::unexpected(EditError::organize(rotation.error()));
  const double w = std::max(picture->width, 1.0), h = std::max(picture->height, 1.0);
  const bool quarter = *rotation == 90 || *rotation == 270;
  const double placed_w = quarter ? h : w, placed_h = quarter ? w : h;
  quarn_geom::Rect rect = edit.rect;
  if (rect.x0 == rect.x1 && rect.y0 == rect.y1) {
    const double scale = std::min(200.0 / std::max(w, h), 1.0);
    const double hw = placed_w * scale / 2, hh = placed_h * scale / 2;
    rect = {rect.x0 - hw, rect.y0 - hh, rect.x0 + hw, rect.y0 + hh};
  } else {
    rect = pictures::fit_picture(rect, placed_w, placed_h);
  }
  quarn_annot::types::NewAnnotation annotation;
  annotation.page = edit.page;
  annotation.author = edit.author;
  annotation.shape.value = quarn_annot::types::Shape::Picture{
      .image_flag = picture->is_image, .rect = rect, .image = picture->object, .size = {w, h}, .name = edit.name};
  auto added = quarn_annot::create::add_annotation(document, annotation, fresh(ctx));
  if (!added) return annot(added);
  return annot(quarn_annot::create::orient_image_stamp(document, edit.page, *added, static_cast<int>(*rotation)));
}

Done run_kind(Document& document, const DeleteComment& edit, EditCtx&) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::delete_annotation(document, edit.target.page, *at));
}

Done run_kind(Document& document, const EditComment& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(
      modify::set_contents(document, edit.target.page, *at, edit.contents, fresh(ctx)));
}

Done run_kind(Document& document, const ReplyToComment& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::reply(document, edit.target.page, *at, edit.text, edit.author,
                             fresh(ctx), std::nullopt));
}

Done run_kind(Document& document, const SetReviewStatus& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_review_state(document, edit.target.page, *at, edit.status,
                                        edit.author, fresh(ctx)));
}

// The eraser's width is its reach from the path.
Done run_kind(Document& document, const EraseInk& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(
      modify::erase_ink(document, edit.target.page, *at, edit.path, edit.width, fresh(ctx)));
}

// The strike-out takes the payload's style; the inserted-text comment its
// own. Each of the two gets a name of its own.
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
  const Meta strike_meta = fresh(ctx);
  const Meta caret_meta = fresh(ctx);
  return annot(modify::add_text_replacement(document, edit.page, quads, edit.new_text, edit.author, edit.strike,
                                            edit.inserted.style, strike_meta, caret_meta));
}

Done run_kind(Document& document, const SetCheckmark& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_marked(document, edit.target.page, *at, edit.marked, edit.author,
                                  fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentLock& edit, EditCtx&) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_locked(document, edit.target.page, *at, edit.locked));
}

Done run_kind(Document& document, const MoveComment& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::move_annotation(document, edit.target.page, *at, edit.offset.x,
                                       edit.offset.y, fresh(ctx)));
}

Done run_kind(Document& document, const ReshapeComment& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_points(document, edit.target.page, *at, edit.points, fresh(ctx)));
}

Done run_kind(Document& document, const ResizeComment& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_rect(document, edit.target.page, *at, edit.rect, fresh(ctx)));
}

// The comment component redraws no dash pattern or cloud border on an
// existing comment; asking for one is refused rather than dropped.
Done run_kind(Document& document, const SetCommentStyle& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  if (!edit.dash.empty() || edit.cloud_intensity != 0) {
    return std::unexpected(
        EditError::failed("a comment's dash pattern and cloud border can't be changed yet"));
  }
  return annot(modify::set_style(document, edit.target.page, *at, edit.colour, edit.opacity,
                                 edit.width, edit.line_endings, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentFill& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_fill(document, edit.target.page, *at, edit.fill, fresh(ctx)));
}

// The payload's first opacity is the comment's drawing (its fill), the
// second its text.
Done run_kind(Document& document, const SetCommentOpacity& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_part_opacity(document, edit.target.page, *at, edit.opacity,
                                        edit.text_opacity, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentFontSize& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(modify::set_font_size(document, edit.target.page, *at, edit.size, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentBorderColour& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(
      modify::set_border_color(document, edit.target.page, *at, edit.colour, fresh(ctx)));
}

Done run_kind(Document& document, const SetCommentBorderShape& edit, EditCtx& ctx) {
  auto at = place(document, edit.target);
  if (!at) return std::unexpected(at.error());
  return annot(
      modify::set_border_shape(document, edit.target.page, *at, edit.shape, fresh(ctx)));
}

}  // namespace quarn_engine::edit::run
