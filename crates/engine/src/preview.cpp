// Previews are made on a copy of the object-layer document: the copy shares
// the unchanged source, one component changes it, and its incremental
// serialisation is what the preview's renderer draws. The open document is
// only read. A component this build lacks is answered by name, so a preview
// that cannot be made never passes for the plain page.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_edit/apply.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/guard.hpp"

namespace quarn_engine::document {

using quarn_render::raster::PageRenderer;
using quarn_render::raster::RenderConfig;
using quarn_render::raster::pool::RenderPool;

namespace {

// The error is finished text for the caller. Where the value is itself an optional, an empty one
// means there is nothing to preview, which is not a failure.
template <typename T>
using Preview = std::expected<T, std::string>;

constexpr std::string_view kNotText = "the selected added item is not text";
constexpr std::string_view kDamagedPicture = "the signature image is damaged";
constexpr std::string_view kBadScale = "preview scale must be finite and positive";
constexpr std::string_view kNotParsed = "the document could not be parsed";
constexpr std::uint32_t kMaxPreviewSide = 4096;
// Checked along with the side limit, since two allowed sides can still be too much together: 2048
// by 2048 is exactly this many pixels and passes, while 4096 by 4096 is four times over.
constexpr std::uint64_t kMaxPreviewPixels = 4194304;
constexpr std::uint64_t kPictureDecodeBudget = 268435456;

// Runs a preview; a fault that escapes it becomes its text.
template <typename Fn>
auto guarded(Fn&& fn) -> std::invoke_result_t<Fn> {
  // The callable has to return an expected whose error can be built from a string. The previews
  // below pass lambdas with a spelled-out return type, because their bodies return errors, empty
  // optionals and values that would not deduce to one type.
  try {
    return fn();
  } catch (...) {
    return std::unexpected(quarn_platform::exception_text(std::current_exception()));
  }
}

// The copy as the apply operation writes a document after every edit.
Preview<doc_state::SharedBytes> serialise(const quarn_cos::document::Document& copy) {
  auto written = quarn_cos::writer::write_incremental(copy, doc_state::write_options(std::nullopt, false));
  if (!written) return std::unexpected(written.error().message());
  // The bytes are moved into shared ownership, so a preview and the renderers made from it don't
  // depend on the copy, which is gone when the preview method returns.
  return std::make_shared<const quarn_cos::Contents>(std::move(*written));
}

// The page as a copy of the document draws it after `change` (deleting or
// isolating one added item); the open document is never touched.
template <typename Change>
Preview<text_preview::TextEditPreview> added_item_preview(const quarn_cos::document::Document& doc,
                                                          const RenderConfig& config, std::size_t page,
                                                          std::size_t item, Change&& change) {
  // `change` gets the copy, the page and the item's position, and must return an expected-like
  // result whose error has a message(). The config is stored as given, so the caller decides here
  // whether the page is drawn transparent.
  auto copy = doc.clone();
  if (auto changed = change(copy, page, item); !changed) return std::unexpected(changed.error().message());
  auto bytes = serialise(copy);
  if (!bytes) return std::unexpected(bytes.error());
  return text_preview::TextEditPreview{config, std::move(*bytes), page};
}

// The renderer methods of the preview types all come through here. Each call builds a new pool
// over the same bytes and hands it to the caller, so a caller that draws repeatedly should keep
// the pool it got.
RenderPool pool(const doc_state::SharedBytes& bytes, RenderConfig config) {
  return RenderPool::with_mode(bytes, 1, std::move(config), false);
}

// Takes the config by value, so the preview's own config keeps its setting and can still draw an
// opaque background.
RenderConfig transparent(RenderConfig config) {
  config.transparent = true;
  return config;
}

// A Width or Height as the preview counts it: an integer, or a finite real
// without a fraction; anything else is 0.
std::uint64_t dimension(const quarn_cos::object::Dict& dict, std::string_view key) {
  const auto* value = dict.get(key);
  if (!value) return 0;
  // The sign is checked before the cast, because a negative number would wrap to a huge unsigned
  // one. The 0 given instead fails the caller's lower bound.
  if (auto n = value->as_int()) return *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
  return 0;
}

// The copy with missing comment appearances drawn, or the copy itself when
// none is missing.
quarn_cos::document::Document with_appearances(quarn_cos::document::Document copy) {
  // The cache lives for this one call, so nothing drawn for a preview's copy is carried over to
  // another document.
  quarn_annot::draw::AppearanceCache cache;
  if (auto drawn = quarn_annot::draw::with_missing_appearances_cached(copy, cache)) return std::move(*drawn);
  return copy;
}

// A copy of the document without one comment, its pop-up and its replies.
Preview<quarn_cos::document::Document> lifted(const quarn_cos::document::Document& document, std::size_t page,
                                              std::size_t annotation) {
  // The index is applied to a fresh clone, so it means the same comment as in the open document.
  auto copy = document.clone();
  if (auto done = quarn_annot::modify::lift_annotation(copy, page, annotation); !done)
    return std::unexpected(done.error().message());
  return copy;
}

// The bytes of the page without one comment, the other comments' missing
// appearances drawn: what a dragged comment or stamp leaves behind.
Preview<doc_state::SharedBytes> without_bytes(const quarn_cos::document::Document& document, std::size_t page,
                                              std::size_t annotation) {
  // Lifting comes first: the index is used before anything else alters the copy, and no appearance
  // is drawn for a comment that is about to go.
  auto without = lifted(document, page, annotation);
  if (!without) return std::unexpected(without.error());
  return serialise(with_appearances(std::move(*without)));
}

}  // namespace

// ---- Renderers ----

}  // namespace quarn_engine::document

namespace quarn_engine::document {
namespace {

// One page of a preview's copy drawn by a renderer that lives for this call
// only. Whatever goes wrong in the renderer, including bytes it cannot
// parse, is its own message, so the caller sees why rather than a guess.
std::expected<quarn_render::raster::RenderedPage, std::string> render_once(const doc_state::SharedBytes& bytes,
                                                                          const RenderConfig& config,
                                                                          std::size_t page, float scale) {
  // isfinite turns away NaN and the infinities, and the second test turns away zero and negative
  // scales.
  if (!std::isfinite(scale) || !(scale > 0)) return std::unexpected(std::string(kBadScale));
  if (!bytes) return std::unexpected(std::string(kNotParsed));
  quarn_render::raster::RenderRequest request;
  request.page = page;
  request.scale = scale;
  quarn_render::raster::RenderedPage rendered;
  // Both construction and drawing are inside the try, so an exception from either ends up as text.
  try {
    PageRenderer renderer(bytes, config);
    rendered = renderer.render(request);
  } catch (...) {
    return std::unexpected(quarn_platform::exception_text(std::current_exception()));
  }
  // A renderer can also report failure inside the page it returns. Turning that into the error
  // side means a caller holding a value never has to look at the page's own error field.
  if (rendered.error) return std::unexpected(*rendered.error);
  return rendered;
}

}  // namespace
}  // namespace quarn_engine::document

namespace quarn_engine::text_preview {

quarn_render::raster::pool::RenderPool TextEditPreview::renderer() const {
  return document::pool(bytes, config);
}
// Builds and drops a renderer on each call, which suits a single background picture; renderer() is
// the way to draw it many times.
std::expected<quarn_render::raster::RenderedPage, std::string> TextEditPreview::render_background(float scale) const {
  return document::render_once(bytes, config, page, scale);
}

quarn_render::raster::pool::RenderPool UnmarkedPages::renderer() const {
  return document::pool(bytes, config);
}

// Unlike render_once, this keeps its renderer between calls, since the caller may go through many
// pages of the same bytes. The first call with a good scale creates it, and the call changes the
// object, so it is not const.
std::expected<quarn_render::raster::RenderedPage, std::string> UnmarkedPages::render_page(std::size_t page,
                                                                                          float scale) {
  // Tested before the renderer is touched, so a bad scale neither costs a parse nor loses a
  // renderer already built.
  if (!std::isfinite(scale) || !(scale > 0)) return std::unexpected(std::string(document::kBadScale));
  if (!page_renderer) {
    // The renderer itself never refuses bytes (it answers every request with
    // the parse failure), so whether they parse is asked first: a renderer
    // is kept only over bytes it can draw.
    if (!quarn_render::raster::parse(bytes)) return std::unexpected(std::string(document::kNotParsed));
    page_renderer.emplace(bytes, config);
  }
  quarn_render::raster::RenderRequest request;
  request.page = page;
  request.scale = scale;
  // The starting error is only a placeholder: the try or the catch below replaces it.
  std::expected<quarn_render::raster::RenderedPage, std::string> rendered = std::unexpected(std::string());
  try {
    rendered = page_renderer->render(request);
  } catch (...) {
    rendered = std::unexpected(quarn_platform::exception_text(std::current_exception()));
  }
  // Only an exception leads here. The renderer may have been left half way through its work, so it
  // is dropped and the next call builds a new one.
  if (!rendered) {
    page_renderer.reset();
    return rendered;
  }
  // An error reported for one page leaves the renderer in place, so other pages can still be drawn
  // with it.
  if (rendered->error) return std::unexpected(*rendered->error);
  return rendered;
}

}  // namespace quarn_engine::text_preview

namespace quarn_engine::stamp_preview {

quarn_render::raster::pool::RenderPool StampPreview::background_renderer() const {
  return document::pool(background, config);
}
// Drawn transparent because it lies over the background while the stamp is moved; an opaque page
// would hide everything around the stamp.
quarn_render::raster::pool::RenderPool StampPreview::stamp_renderer() const {
  return document::pool(stamp, document::transparent(config));
}
quarn_render::raster::pool::RenderPool CommentLayer::renderer() const {
  return document::pool(bytes, document::transparent(config));
}

}  // namespace quarn_engine::stamp_preview

namespace quarn_engine::signature_image {

quarn_render::raster::pool::RenderPool ImageSignaturePreview::renderer() const {
  return document::pool(background, config);
}
std::expected<quarn_render::raster::RenderedPage, std::string> ImageSignaturePreview::render_background(
    float scale) const {
  return document::render_once(background, config, page, scale);
}

}  // namespace quarn_engine::signature_image

namespace quarn_engine::document {

// ---- Previews ----

Preview<std::optional<text_preview::UnmarkedPages>> Document::without_marks(
    quarn_edit::marks::MarkKind kind) const {
  // Three outcomes: an empty optional when there are no marks of this kind to take away, an error
  // when the copy can't be made, changed or written, and otherwise the pages without them.
  return guarded([&]() -> Preview<std::optional<text_preview::UnmarkedPages>> {
    const auto& kinds = added().kinds;
    // The scan's result is asked first, so a document without such marks is answered before the
    // cost of cloning and rewriting it.
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return std::nullopt;
    if (!editor_) return std::unexpected(std::string(kCantRead));
    auto copy = editor_->doc.clone();
    std::vector<std::size_t> pages(quarn_model::pages(copy).size());
    // The removal takes a list of zero-based page indices, so a three-page document gives {0, 1,
    // 2}.
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    auto removed = quarn_edit::apply::remove_marks(copy, pages, kind);
    if (!removed) return std::unexpected(removed.error().message());
    // A scan that saw marks the removal cannot take leaves nothing to show
    // without them.
    if (*removed == 0) return std::nullopt;
    auto bytes = serialise(copy);
    if (!bytes) return std::unexpected(bytes.error());
    // page_renderer is left unset here; render_page fills it on first use, so a result that is
    // never drawn costs no parse.
    text_preview::UnmarkedPages out;
    out.config = render_config();
    out.bytes = std::move(*bytes);
    return out;
  });
}

Preview<text_preview::TextEditPreview> Document::text_edit_preview(std::size_t page,
                                                                   std::size_t paragraph) const {
  return guarded([&]() -> Preview<text_preview::TextEditPreview> {
    // No editor means no object-layer document to clone. The other previews make the same test
    // before they use editor_.
    if (!editor_) return std::unexpected(std::string(kCantRead));
    auto copy = editor_->doc.clone();
    // The paragraph is cleared on the copy only, so what gets drawn is the page as it looks behind
    // the text being edited.
    if (auto cleared = quarn_edit::text::blocks::clear_block(copy, page, paragraph); !cleared)
      return std::unexpected(cleared.error().message());
    auto bytes = serialise(copy);
    if (!bytes) return std::unexpected(bytes.error());
    return text_preview::TextEditPreview{render_config_, std::move(*bytes), page};
  });
}

Preview<text_preview::TextEditPreview> Document::added_text_preview(std::size_t page,
                                                                    std::size_t item) const {
  return guarded([&]() -> Preview<text_preview::TextEditPreview> {
    // `item` counts only this page's added items, in list order. With items on pages 0, 1, 1, 0,
    // asking for page 1, item 1 skips the first, counts the second as 0 and stops at the third.
    std::size_t seen = 0;
    bool text = false;
    for (const auto& added : added().items) {
      if (added.page != page) continue;
      if (seen++ == item) {
        text = std::holds_alternative<quarn_edit::added::types::AddedText>(added.content);
        break;
      }
    }
    // Reached also when the page has fewer items than asked for, since `text` then never leaves
    // false.
    if (!text) return std::unexpected(std::string(kNotText));
    if (!editor_) return std::unexpected(std::string(kCantRead));
    return added_item_preview(editor_->doc, render_config(), page, item,
                              quarn_edit::added::store::delete_content);
  });
}

// The same change as added_text_preview without the test for text, so it serves added content of
// other kinds too.
Preview<text_preview::TextEditPreview> Document::added_content_preview(std::size_t page, std::size_t item) const {
  return guarded([&]() -> Preview<text_preview::TextEditPreview> {
    if (!editor_) return std::unexpected(std::string(kCantRead));
    return added_item_preview(editor_->doc, render_config(), page, item,
                              quarn_edit::added::store::delete_content);
  });
}

// The counterpart of added_content_preview: that one gives the page without the item, this one the
// item without the rest. Both need the same page and item for the two drawings to belong together.
Preview<text_preview::TextEditPreview> Document::added_content_alone(std::size_t page, std::size_t item) const {
  return guarded([&]() -> Preview<text_preview::TextEditPreview> {
    if (!editor_) return std::unexpected(std::string(kCantRead));
    // Drawn over the page without it, so its own page is transparent: the
    // page below shows around and through the item while it is moved.
    return added_item_preview(editor_->doc, transparent(render_config()), page, item,
                              quarn_edit::added::store::isolate_content);
  });
}

Preview<std::optional<stamp_preview::CommentLayer>> Document::comment_layer(
    std::size_t page, const std::vector<std::size_t>& annotations) const {
  return guarded([&]() -> Preview<std::optional<stamp_preview::CommentLayer>> {
    if (!editor_) return std::unexpected(std::string(kCantRead));
    if (annotations.empty()) return std::nullopt;
    // Each requested index has to be known on this page. A single one that isn't gives no layer at
    // all, rather than a layer with a comment silently left out.
    for (std::size_t index : annotations) {
      const bool known = std::any_of(info().annotations.begin(), info().annotations.end(),
                                     [&](const auto& a) { return a.page == page && a.index == index; });
      if (!known) return std::nullopt;
    }
    // Missing appearances are drawn before the others are taken away, so a chosen comment that had
    // none still shows in the layer.
    auto copy = with_appearances(editor_->doc.clone());
    auto kept = quarn_annot::lookup::isolate_annotations(copy, page, annotations);
    if (!kept) return std::unexpected(kept.error().message());
    if (!*kept) return std::nullopt;
    auto bytes = serialise(copy);
    if (!bytes) return std::unexpected(bytes.error());
    // The config is stored as it stands; CommentLayer::renderer is what makes the page
    // transparent.
    return stamp_preview::CommentLayer{render_config_, std::move(*bytes), page};
  });
}

Preview<text_preview::TextEditPreview> Document::without_comment(std::size_t page, std::size_t annotation) const {
  return guarded([&]() -> Preview<text_preview::TextEditPreview> {
    if (!editor_) return std::unexpected(std::string(kCantRead));
    // The indexed comment goes together with its pop-up and replies, so what is drawn may lack
    // more than one annotation.
    auto bytes = without_bytes(editor_->doc, page, annotation);
    if (!bytes) return std::unexpected(bytes.error());
    return text_preview::TextEditPreview{render_config_, std::move(*bytes), page};
  });
}

Preview<std::optional<stamp_preview::StampPreview>> Document::stamp_preview(std::size_t page,
                                                                            std::size_t annotation) const {
  return guarded([&]() -> Preview<std::optional<stamp_preview::StampPreview>> {
    if (!editor_) return std::unexpected(std::string(kCantRead));
    // Page, index and subtype must all match, so another kind of comment, or an index that isn't
    // on the page, gives an empty result before anything is cloned.
    const bool stamp = std::any_of(info().annotations.begin(), info().annotations.end(), [&](const auto& a) {
      return a.page == page && a.index == annotation && a.subtype == "Stamp";
    });
    if (!stamp) return std::nullopt;
    // Two separate changed documents are needed, one with only the stamp and one with everything
    // else, so each starts from its own clone of the open document.
    auto alone = editor_->doc.clone();
    auto kept = quarn_annot::lookup::isolate_annotation(alone, page, annotation);
    if (!kept) return std::unexpected(kept.error().message());
    // Checked before the background is made, so that a stamp that can't be isolated doesn't cost a
    // second clone and its serialisation.
    if (!*kept) return std::nullopt;
    auto background_bytes = without_bytes(editor_->doc, page, annotation);
    if (!background_bytes) return std::unexpected(background_bytes.error());
    auto stamp_bytes = serialise(alone);
    if (!stamp_bytes) return std::unexpected(stamp_bytes.error());
    // Both byte buffers have the same type, so swapping them would still compile and show the
    // stamp as the background.
    return stamp_preview::StampPreview{render_config_, std::move(*background_bytes), std::move(*stamp_bytes),
                                       page};
  });
}

Preview<std::optional<signature_image::ImageSignaturePreview>> Document::image_signature_preview(
    std::size_t page, std::size_t annotation) const {
  return guarded([&]() -> Preview<std::optional<signature_image::ImageSignaturePreview>> {
    if (!editor_) return std::unexpected(std::string(kCantRead));
    const auto& doc = editor_->doc;
    // The result is an optional inside an expected: the outer layer tells a failed lookup, the
    // inner one a comment without a picture. That is why the reference is reached with two
    // dereferences below.
    auto picture = quarn_annot::lookup::signature_image(doc, page, annotation);
    if (!picture) return std::unexpected(picture.error().message());
    if (!*picture) return std::nullopt;

    auto object = doc.get(**picture);
    if (!object || !object->is_stream()) return std::unexpected(std::string(kDamagedPicture));
    // The stream test above is what makes it sound to dereference this pointer.
    const auto* dict = object->dict_or_stream_dict();
    const std::uint64_t width = dimension(*dict, "Width"), height = dimension(*dict, "Height");
    // The declared size is judged before anything is decoded. The product is only reached once
    // both sides are at most 4096, so it stays within 16777216 and can't overflow.
    if (width < 1 || width > kMaxPreviewSide || height < 1 || height > kMaxPreviewSide ||
        width * height > kMaxPreviewPixels)
      return std::unexpected(signature_image::SignatureImageError::too_large_to_preview().message());

    auto budget = quarn_cos::budget::ImageBudget::new_(doc);
    // Replaces whatever allowance the budget started with, so decoding this picture is held to the
    // preview's own limit. It has to be set before the extraction below, which is given the
    // budget.
    budget.remaining = kPictureDecodeBudget;
    auto file = quarn_create::extract::image_file_within(doc, **picture, budget);
    if (!file) return std::unexpected(file.error());
    auto image = signature_image::SignatureImage::from_bytes(file->bytes);
    if (!image) return std::unexpected(image.error().message());

    // Opacity is a detail the preview can do without, so unreadable properties or a non-finite
    // value keep it fully opaque instead of failing the call.
    double opacity = 1;
    if (auto props = quarn_annot::info::props(doc, page, annotation); props && std::isfinite(props->opacity))
      opacity = props->opacity;
    // Values such as 1.5 and -0.2 become 1 and 0. NaN would pass through a clamp unchanged, which
    // is why it is sorted out above.
    opacity = std::clamp(opacity, 0.0, 1.0);

    // Unlike the opacity, a rotation that can't be read ends the preview, since the picture would
    // be shown the wrong way round.
    auto rotation = quarn_annot::lookup::picture_rotation(doc, page, annotation);
    if (!rotation) return std::unexpected(rotation.error().message());
    auto without = lifted(doc, page, annotation);
    if (!without) return std::unexpected(without.error());
    // Only the signature, its pop-up and its replies are lifted; the remaining comments are
    // written as they stand in the copy. The picture travels separately, as the decoded image.
    auto background = serialise(*without);
    if (!background) return std::unexpected(background.error());
    return signature_image::ImageSignaturePreview{
        render_config_, std::move(*image),          std::move(*background), *rotation,
        page,           static_cast<float>(opacity)};
  });
}

}  // namespace quarn_engine::document
