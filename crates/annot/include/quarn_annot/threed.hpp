#pragma once
// Placing a 3-D model on a page: the model file is recognised by its first
// bytes only and stored whole, compressed, as a 3D stream; a 3D annotation
// shows it, with a poster appearance (what prints, and what viewers show
// until the model is activated). The document's version is raised, or the
// vendor extension PRC needs is declared, so that viewers accept it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_annot/create.hpp"
#include "quarn_annot/error.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::threed {

// The largest model file accepted (256 MiB).
inline constexpr std::uint64_t kModelLimit = 268435456;

enum class ModelFormat : std::uint8_t { U3D, PRC };

// "U3D" and a zero byte, else "PRC"; none for anything else.
std::optional<ModelFormat> detect(std::span<const std::uint8_t> data);
// The 3D stream's /Subtype: "U3D" or "PRC".
std::string_view name(ModelFormat format);

// When the viewer activates the model.
enum class Activation : std::uint8_t { Click, PageOpen, PageVisible };

// The /3DA /A name: "XA", "PO" or "PV".
std::string_view name(Activation activation);

// A picture the caller has already added to the document, and where it
// goes (fitted inside the model's rectangle, keeping its shape).
struct PosterPicture {
  quarn_cos::object::ObjRef picture;
  // The natural size: pixels of an image, the bounding box of a form.
  double width = 0;
  double height = 0;
  // An image XObject; else a form XObject made from a page of another PDF.
  bool is_image = false;
  quarn_geom::Rect rect;
};

struct NewModel {
  // User space of the page, corners in any order.
  quarn_geom::Rect rect;
  // The model file; viewed, not copied: it must outlive the call.
  std::span<const std::uint8_t> data;
  // The annotation's /Contents; none written when empty.
  std::string description;
  std::size_t page = 0;
  std::optional<PosterPicture> poster;
  Activation activation = Activation::Click;
};

// The size limit first, then the format.
std::expected<ModelFormat, AnnotError> check_model(std::span<const std::uint8_t> data);

// Adds the model to the page and answers the new annotation's position in
// the page's /Annots. Every refusal (model, page, rectangle, poster) comes
// before anything is written; an object-layer failure while writing leaves
// the objects already added, for the caller to discard with its copy.
std::expected<std::size_t, AnnotError> add_3d_model(quarn_cos::document::Document& document,
                                                    const NewModel& model, const types::Meta& meta);

}  // namespace quarn_annot::threed
