// Flattening over every page of the working copy. When form fields are
// baked in, an XFA form that would otherwise show its own live fields over
// them has to go as well, unless it was never laid out as static pages.

#include "run_flatten.hpp"

#include <fmt/format.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "quarn_edit/flatten.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::edit::run {

using error::EditError;
using quarn_cos::document::Document;
using Done = std::expected<void, EditError>;

namespace {

std::vector<std::size_t> all_pages(const Document& document) {
  std::vector<std::size_t> pages(quarn_model::pages(document).size());
  std::iota(pages.begin(), pages.end(), std::size_t{0});
  return pages;
}

Done flattened(const std::expected<std::size_t, quarn_edit::EditError>& r) {
  if (!r) return std::unexpected(EditError::edit(r.error()));
  return {};
}

// Shown comments still on a page after flattening, by why they stayed:
// none could be drawn for them (a highlight or drawing without a colour,
// say), or their appearance has no box on the page to be drawn into (no
// four-number rectangle or bounding box, or one without area). Replies stay
// only with a parent that stayed, so they are not counted apart.
struct CommentsLeft {
  std::size_t no_appearance = 0;
  std::size_t no_area = 0;
};

CommentsLeft comments_left(const Document& document) {
  constexpr std::int64_t kHidden = 2, kNoView = 32;
  CommentsLeft left;
  for (const auto& page : quarn_model::pages(document)) {
    const quarn_cos::object::Object* entry = page.dict.get("Annots");
    if (!entry) continue;
    auto list = document.resolve(*entry);
    const auto* annots = list->as_array();
    if (!annots) continue;
    for (const auto& item : *annots) {
      auto held = document.resolve(item);
      const auto* d = held->dict_or_stream_dict();
      if (!d || (d->integer("F").value_or(0) & (kHidden | kNoView)) != 0) continue;
      if (!quarn_edit::flatten::selected(document, *d, quarn_edit::flatten::kComments, false)) continue;
      if (d->reference("IRT") && d->name("RT") != std::optional<std::string_view>("Group")) continue;
      if (quarn_edit::flatten::appearance(document, *d)) {
        ++left.no_area;
      } else {
        ++left.no_appearance;
      }
    }
  }
  return left;
}

}  // namespace

bool has_static_pages(const quarn_xfa::pdf::strip::XfaShape& shape) {
  return shape.laid_out || (shape.has_fields && !shape.needs_rendering);
}

Done run_kind(Document& document, const Flatten& edit, EditCtx& ctx) {
  std::optional<quarn_xfa::pdf::strip::XfaShape> shape;
  if (edit.fields) shape = quarn_xfa::pdf::strip::xfa_shape(document);
  const auto selector = edit.comments ? quarn_edit::flatten::kComments : quarn_edit::flatten::kNoComments;
  if (auto r =
          flattened(quarn_edit::flatten::flatten_which(document, all_pages(document), selector, edit.fields));
      !r)
    return r;
  if (edit.comments) {
    const CommentsLeft left = comments_left(document);
    if (left.no_appearance > 0)
      ctx.output.notes.push_back(left.no_appearance == 1 ? std::string(kCommentLeft)
                                                         : fmt::format(kCommentsLeft, left.no_appearance));
    if (left.no_area > 0)
      ctx.output.notes.push_back(left.no_area == 1 ? std::string(kCommentLeftNoArea)
                                                   : fmt::format(kCommentsLeftNoArea, left.no_area));
  }
  if (!shape) return {};
  if (!has_static_pages(*shape)) {
    ctx.output.notes.emplace_back(kXfaKept);
    return {};
  }
  // Leaving the XFA in place would let viewers that read it show the form's
  // live fields over the baked-in ones.
  if (auto stripped = xfa_form::strip_xfa(document, ctx); !stripped)
    return std::unexpected(EditError::failed(stripped.error()));
  return {};
}

Done run_kind(Document& document, const FlattenFillSign&, EditCtx&) {
  return flattened(quarn_edit::flatten::flatten_which(document, all_pages(document),
                                                      quarn_edit::flatten::kFillSign, false));
}

}  // namespace quarn_engine::edit::run
