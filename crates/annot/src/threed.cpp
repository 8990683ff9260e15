// 3-D annotations.

#include "quarn_annot/threed.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_annot::threed {

namespace {

using modify::n;
using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;
using quarn_cos::object::Stream;
using quarn_geom::Rect;

// Coordinates from callers stay below this magnitude, so that every number
// written is an ordinary one.
constexpr double kLimit = 10'000'000;
// Print.
constexpr std::int64_t kPrint = 4;
// Measured and written by frame, which puts it unescaped between parentheses in the content
// stream, so it must not contain parentheses or backslashes.
constexpr std::string_view kLabel = "3D model";

bool usable(double v) {
  return std::isfinite(v) && std::fabs(v) < kLimit;
}

bool usable(const Rect& r) {
  return std::all_of(r.begin(), r.end(), [](double v) { return usable(v); });
}

Rect ordered(const Rect& r) {
  return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

// One message for the three ways picture_poster can refuse a rectangle: unusable numbers, lying
// outside, or no area left after clipping.
AnnotError poster_outside() {
  return AnnotError::invalid("the poster must fit inside the 3D model's rectangle");
}

// Drawing operators together with the resources they name. The two must travel together, as the
// content refers to /Helv or /Pic by name.
struct Appearance {
  std::string content;
  Dict resources;
};

// A light grey box with a mid-grey frame and, when it fits, the label.
Appearance frame(const Rect& r) {
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  Appearance out;
  // The 1 wide frame is stroked along a path 0.5 inside the edge, so its outer side meets the edge
  // of the box. A 200 by 100 box at the origin is filled in full and stroked from 0.5 0.5 over 199
  // by 99.
  out.content = "0.94 g " + n(r.x0) + " " + n(r.y0) + " " + n(w) + " " + n(h) + " re f\n" + "0.45 G 1 w " +
                n(r.x0 + 0.5) + " " + n(r.y0 + 0.5) + " " + n(w - 1) + " " + n(h - 1) + " re S\n";
  // The label's width at size 1; the width at any other size is this times the size.
  const double unit = quarn_fonts::helvetica_width(kLabel, 1);
  // Written as a negation so that NaN is turned away along with zero and negative widths.
  if (!(unit > 0)) return out;
  // The smallest of three limits: 0.8 of the width, 0.4 of the height, and 14. In a wide box 20
  // high the height decides and gives 8.
  const double size = std::min({0.8 * w / unit, 0.4 * h, 14.0});
  // Below size 2 the box stays without a label, and no font resource is needed.
  if (!(size >= 2)) return out;
  const double tx = r.x0 + (w - unit * size) / 2;
  // Centres the label by taking 0.7 of the size as its height: at size 14 in a box 100 high the
  // baseline sits 45.1 above the bottom.
  const double ty = r.y0 + (h - 0.7 * size) / 2;
  out.content += "BT 0.3 g /Helv " + n(size) + " Tf " + n(tx) + " " + n(ty) + " Td (" + std::string(kLabel) +
                 ") Tj ET\n";
  Dict fonts;
  fonts.set("Helv", appearance::helvetica_resource());
  out.resources.set("Font", Object(std::move(fonts)));
  return out;
}

// The poster drawn over the annotation's (ordered) rectangle; refused
// unless it lies inside, within rounding.
std::expected<Appearance, AnnotError> picture_poster(const Rect& r, const PosterPicture& poster) {
  if (!usable(poster.rect)) return std::unexpected(poster_outside());
  // The tolerance grows with the coordinates: up to 1 it is 1e-9, and at 1000 it is 1e-6. A fixed
  // one would be too strict for large values.
  const double eps =
      1e-9 * std::max({1.0, std::fabs(r.x0), std::fabs(r.y0), std::fabs(r.x1), std::fabs(r.y1)});
  const Rect p = ordered(poster.rect);
  if (p.x0 < r.x0 - eps || p.y0 < r.y0 - eps || p.x1 > r.x1 + eps || p.y1 > r.y1 + eps)
    return std::unexpected(poster_outside());
  // Cuts off whatever the tolerance let through, so the picture does not pass the annotation's
  // edge.
  const Rect clipped{std::max(p.x0, r.x0), std::max(p.y0, r.y0), std::min(p.x1, r.x1), std::min(p.y1, r.y1)};
  // A poster that is flat, or that only touches an edge, has no area left and is refused.
  if (!(clipped.x1 > clipped.x0) || !(clipped.y1 > clipped.y0)) return std::unexpected(poster_outside());
  auto place = appearance::picture_place(clipped, poster.is_image, std::pair(poster.width, poster.height));
  if (!place) return std::unexpected(AnnotError::invalid("the poster picture has no size"));
  Appearance out;
  // The q and Q pair keeps the placement from affecting anything drawn later. The name Pic must
  // match the resource set below.
  out.content = "q " + *place + " /Pic Do Q\n";
  Dict pictures;
  pictures.set("Pic", Object(poster.picture));
  out.resources.set("XObject", Object(std::move(pictures)));
  return out;
}

// Text order: a shorter text that is a prefix of the other ranks lower.
bool reaches(std::string_view version, std::string_view target) {
  // The length test stops a bare "2", which in text order would rank above "1.7".
  return version.size() >= 3 && version.compare(target) >= 0;
}

// Whether the header, or else the catalog's /Version, is at least the
// target ("1.6", "1.7" or "2.0"). Plain text order: "1.10" is below "1.7".
bool at_least(const Document& document, std::string_view target) {
  // The header alone can settle it; the catalog is read only when the header is too low, and a
  // missing root or /Version then means no.
  if (reaches(document.version, target)) return true;
  auto root = document.root();
  if (!root) return false;
  auto catalog = document.get(*root);
  const Dict* d = catalog->as_dict();
  if (!d) return false;
  auto version = d->name("Version");
  return version && reaches(*version, target);
}

// Returns a copy to edit. Nothing changes in the document until the copy goes through
// write_catalog.
std::expected<Object, AnnotError> catalog_object(const Document& document, ObjRef root) {
  Object catalog = *document.get(root);
  if (!catalog.as_dict()) return std::unexpected(AnnotError::cos(CosError::not_dictionary(root)));
  return catalog;
}

// Stores the catalog under its own number and generation, so references to it keep working.
std::expected<void, AnnotError> write_catalog(Document& document, ObjRef root, Object catalog) {
  if (auto written = document.set_existing(root.num, root.generation, std::move(catalog)); !written)
    return std::unexpected(AnnotError::cos(written.error()));
  return {};
}

// Only ever raises: a document already at the target, or one without a root, is left alone and
// counts as success. A 1.4 document given "1.6" gets /Version /1.6, while a 1.7 one stays as it
// is.
std::expected<void, AnnotError> raise_version(Document& document, std::string_view target) {
  auto root = document.root();
  if (!root || at_least(document, target)) return {};
  auto catalog = catalog_object(document, *root);
  if (!catalog) return std::unexpected(catalog.error());
  catalog->as_dict_mut()->set("Version", Object::name(target));
  return write_catalog(document, *root, std::move(*catalog));
}

// Below PDF 2.0, readers expect PRC data to be announced as extension level 1
// of PDF 1.7; without it they may refuse the 3D content.
std::expected<void, AnnotError> declare_prc_extension(Document& document) {
  auto root = document.root();
  if (!root) return {};
  auto catalog = catalog_object(document, *root);
  if (!catalog) return std::unexpected(catalog.error());
  Dict& c = *catalog->as_dict_mut();

  // Starts from a copy of what is there, so entries under other prefixes survive when /Extensions
  // is written back as a direct dictionary.
  Dict extensions;
  if (const Object* e = c.get("Extensions")) {
    auto resolved = document.resolve(*e);
    if (const Dict* d = resolved->as_dict()) extensions = *d;
  }
  Dict adbe;
  if (const Object* a = extensions.get("ADBE")) {
    auto resolved = document.resolve(*a);
    const Dict* d = resolved->as_dict();
    // An array of extension dictionaries, or anything else we do not
    // understand, is left as its writer meant it.
    if (!d) return {};
    adbe = *d;
  }
  // Any positive level already stands as a declaration and is not lowered to 1; a missing or zero
  // level is filled in below.
  if (auto level = adbe.integer("ExtensionLevel"); level && *level > 0) return {};

  adbe.set("BaseVersion", Object::name("1.7"));
  adbe.set("ExtensionLevel", Object(1));
  extensions.set("ADBE", Object(std::move(adbe)));
  c.set("Extensions", Object(std::move(extensions)));
  return write_catalog(document, *root, std::move(*catalog));
}

}  // namespace

// Goes by the first bytes alone. The length is compared first, so data shorter than a signature
// does not match and is not read past its end.
std::optional<ModelFormat> detect(std::span<const std::uint8_t> data) {
  auto starts = [&](std::string_view signature) {
    return data.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), data.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  // The explicit length keeps the zero byte in the signature; taken from the plain literal, the
  // view would stop before it and match on three bytes.
  if (starts(std::string_view("U3D\0", 4))) return ModelFormat::U3D;
  if (starts("PRC")) return ModelFormat::PRC;
  return std::nullopt;
}

std::string_view name(ModelFormat format) {
  return format == ModelFormat::U3D ? "U3D" : "PRC";
}

std::string_view name(Activation activation) {
  switch (activation) {
    case Activation::PageOpen:
      return "PO";
    case Activation::PageVisible:
      return "PV";
    case Activation::Click:
      break;
  }
  // Click ends up here, as does any value outside the enumerators.
  return "XA";
}

// The size is checked before the format, and data of exactly the limit is accepted. Empty data
// fails as not being a 3D model.
std::expected<ModelFormat, AnnotError> check_model(std::span<const std::uint8_t> data) {
  if (data.size() > kModelLimit)
    return std::unexpected(AnnotError::model_too_large(data.size(), kModelLimit));
  auto format = detect(data);
  if (!format) return std::unexpected(AnnotError::not_a_3d_model());
  return *format;
}

// Checks the model, page, rectangle and poster before the first object is added, so those refusals
// add nothing. Then it stores the model stream and the appearance, builds the annotation around
// them, lists it on the page and finally raises the version. The result is its index on that page.
std::expected<std::size_t, AnnotError> add_3d_model(Document& document, const NewModel& model,
                                                    const types::Meta& meta) {
  auto format = check_model(model.data);
  if (!format) return std::unexpected(format.error());

  auto pages = lookup::page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  if (model.page >= pages->size()) return std::unexpected(AnnotError::no_page(model.page));
  const ObjRef page = (*pages)[model.page];

  const Rect r = ordered(model.rect);
  // Tests the rectangle as given, not the ordered one, since std::min and std::max can drop a NaN
  // depending on which side it stands. Sides of exactly 1 are accepted.
  if (!usable(model.rect) || !(r.x1 - r.x0 >= 1) || !(r.y1 - r.y0 >= 1))
    return std::unexpected(
        AnnotError::invalid("invalid rectangle for the 3D model (each side at least 1 pt)"));

  Appearance look;
  if (model.poster) {
    auto poster = picture_poster(r, *model.poster);
    if (!poster) return std::unexpected(poster.error());
    look = std::move(*poster);
  } else {
    look = frame(r);
  }

  Dict stream_dict;
  stream_dict.set("Type", Object::name("3D"));
  stream_dict.set("Subtype", Object::name(name(*format)));
  const ObjRef stream = document.add(Object(Stream::flate(std::move(stream_dict), model.data)));
  // The look was drawn in the coordinates of r, and the same r becomes /Rect below; changing one
  // without the other would shift or scale the picture.
  const ObjRef shown = document.add(Object(appearance::form(r, look.content, std::move(look.resources))));

  Dict d;
  d.set("Type", Object::name("Annot"));
  d.set("Subtype", Object::name("3D"));
  const std::array<double, 4> corners = r;
  d.set("Rect", create::num_array(corners));
  d.set("P", Object(page));
  d.set("F", Object(kPrint));
  // Description, name and date are left out when not given, so no empty strings are written.
  if (!model.description.empty()) d.set("Contents", Object(PdfString::text(model.description)));
  if (!meta.name.empty()) d.set("NM", Object(PdfString::text(meta.name)));
  if (meta.date) d.set("M", Object::string(*meta.date));
  d.set("3DD", Object(stream));
  Dict activation;
  activation.set("A", Object::name(name(model.activation)));
  d.set("3DA", Object(std::move(activation)));
  Dict ap;
  ap.set("N", Object(shown));
  d.set("AP", Object(std::move(ap)));
  const ObjRef annotation = document.add(Object(std::move(d)));

  auto annots = lookup::annots(document, page);
  // Taken before the insertion, so it is the new entry's index.
  const std::size_t position = annots.size();
  annots.emplace_back(ObjRef{annotation.num, 0});
  if (auto written = lookup::set_annots(document, page, std::move(annots)); !written)
    return std::unexpected(written.error());

  // Runs before the extension check, so a PRC model in a 1.4 document gets version 1.7 first and
  // then extension level 1 on top of it. A U3D model needs only 1.6, and a 2.0 document needs
  // neither step.
  if (auto raised = raise_version(document, *format == ModelFormat::U3D ? "1.6" : "1.7"); !raised)
    return std::unexpected(raised.error());
  if (*format == ModelFormat::PRC && !at_least(document, "2.0")) {
    if (auto declared = declare_prc_extension(document); !declared) return std::unexpected(declared.error());
  }
  return position;
}

}  // namespace quarn_annot::threed
