// Pasting a copied added item. A text box is added as it is. A picture
// draws the image object it was copied from when this document's object of
// that number still holds the same picture (a paste within one document),
// else an image object of an added picture that holds the file, else a new
// one made from the file; so pasting never duplicates image data needlessly.

#include "run_paste.hpp"

#include <span>

#include "quarn_create/images.hpp"
#include "quarn_edit/added/store.hpp"
#include "quarn_engine/copy_image.hpp"

namespace quarn_engine::edit::run {

namespace {

using error::EditError;
using quarn_cos::document::Document;
using quarn_edit::added::Content;
using quarn_edit::added::types::AddedImage;
using quarn_edit::added::types::AddedText;
using Done = std::expected<void, EditError>;

Done added(Document& document, std::size_t page, const Content& content) {
  auto r = quarn_edit::added::store::add_content(document, page, content);
  if (!r) return std::unexpected(EditError::edit(r.error()));
  return {};
}

}  // namespace

Done run_kind(Document& document, const Paste& edit, EditCtx&) {
  if (const auto* text = std::get_if<AddedText>(&edit.content)) return added(document, edit.page, *text);
  const auto& pasted = std::get<PastedPicture>(edit.content);
  if (!pasted.bytes)
    return std::unexpected(EditError::edit(quarn_edit::EditError("a pasted image needs its picture")));
  const std::span<const std::uint8_t> file(*pasted.bytes);
  AddedImage picture;
  picture.rect = pasted.rect;
  picture.crop = pasted.crop ? std::array<double, 4>(*pasted.crop) : std::array<double, 4>{};
  picture.quarter_turns = static_cast<std::uint8_t>(pasted.quarter_turns % 4);
  picture.flip_h = pasted.flip_horizontal;
  picture.flip_v = pasted.flip_vertical;
  if (pasted.source && copy_image::is_picture(document, *pasted.source, file)) {
    picture.image = *pasted.source;
  } else if (auto same = copy_image::added_picture(document, file)) {
    picture.image = *same;
  } else {
    auto made = quarn_create::image_xobject(document, pasted.file_name.value_or(""), file);
    if (!made) return std::unexpected(EditError::create(made.error()));
    picture.image = made->reference;
  }
  return added(document, edit.page, picture);
}

}  // namespace quarn_engine::edit::run
