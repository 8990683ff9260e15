// Adding, changing and deleting the text boxes and pictures a user adds to
// pages. The added-item store does the work; pictures are made into image
// objects first.

#include "run_added.hpp"

#include <span>

#include "quarn_create/images.hpp"
#include "quarn_edit/added/store.hpp"
#include "run_detail.hpp"

namespace quarn_engine::edit::run {

namespace {

namespace store = quarn_edit::added::store;
using quarn_cos::document::Document;
using quarn_edit::added::Content;
using quarn_edit::added::types::AddedImage;
using error::EditError;
using Done = std::expected<void, EditError>;

// Translates the store's error and drops any success value, so the steps below can return its
// calls directly.
template <typename T>
Done editing(const std::expected<T, quarn_edit::EditError>& r) {
  if (!r) return std::unexpected(EditError::edit(r.error()));
  return {};
}

// A null pointer becomes an empty span, leaving the refusal to the image maker. The span only
// borrows the bytes, so the shared buffer must outlive it.
std::span<const std::uint8_t> bytes_of(const SharedBytes& bytes) {
  return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
}

std::expected<quarn_create::ImageXObject, EditError> picture(Document& document, const std::string& name,
                                                             const SharedBytes& bytes) {
  auto image = quarn_create::image_xobject(document, name, bytes_of(bytes));
  if (!image) return std::unexpected(EditError::create(image.error()));
  return *image;
}

}  // namespace

Done run_kind(Document& document, const AddText& edit, EditCtx&) {
  return editing(store::add_content(document, edit.page, Content(edit.text)));
}

Done run_kind(Document& document, const AddImage& edit, EditCtx&) {
  // The picture is made first because the default placement needs its width and height.
  auto image = picture(document, edit.file_name, edit.bytes);
  if (!image) return std::unexpected(image.error());
  AddedImage content;
  content.image = image->reference;
  // A given box is used as it stands, without the fitting that a centred picture gets: 1200 by 400
  // on a 600 by 800 page is shrunk to 480 by 160 only when no box is given.
  if (edit.rect) {
    content.rect = *edit.rect;
  } else {
    // At its own size in the middle of the page, which must exist.
    auto placed = centred_placement(document, edit.page, image->width, image->height);
    if (!placed) return std::unexpected(placed.error());
    content.rect = {placed->x0, placed->y0, placed->x1, placed->y1};
  }
  return editing(store::add_content(document, edit.page, Content(content)));
}

Done run_kind(Document& document, const EditAdded& edit, EditCtx&) {
  return editing(store::update_content(document, edit.page, edit.item, edit.content));
}

Done run_kind(Document& document, const DeleteAdded& edit, EditCtx&) {
  return editing(store::delete_content(document, edit.page, edit.item));
}

// Swaps the picture inside an existing item. The old content is found first, because an update
// replaces the item's content whole and the box and other settings would otherwise be lost.
Done run_kind(Document& document, const ReplaceAddedImage& edit, EditCtx&) {
  std::optional<AddedImage> old;
  std::size_t seen = 0;
  for (const auto& item : store::list_added(document)) {
    if (item.page != edit.page) continue;
    // The index counts items of every type on this page, not just pictures. With text first and a
    // picture second, item 1 is the picture: the text is passed over at 0 and the count matches at
    // 1.
    if (seen++ != edit.item) continue;
    if (const auto* image = std::get_if<AddedImage>(&item.content)) old = *image;
    break;
  }
  // Covers a text item as well as a page or index with no item at all. Testing here means no image
  // object is made for an edit that is refused.
  if (!old) return std::unexpected(EditError::edit(quarn_edit::EditError("that item is not an image")));
  auto image = picture(document, edit.file_name, edit.bytes);
  if (!image) return std::unexpected(image.error());
  // The box, crop, turns and flips stay; only the picture changes.
  AddedImage content = *old;
  content.image = image->reference;
  return editing(store::update_content(document, edit.page, edit.item, Content(content)));
}

}  // namespace quarn_engine::edit::run
