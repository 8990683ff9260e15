// Copying, cutting and pasting page images through the program's own
// clipboards and the system's, and copying a picture as a file. Each change
// is one edit applied as one undo step.

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/entry/settings.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/platform/portable.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/pictures.hpp"

namespace quarn_desktop::tools::images {

namespace edit = quarn_engine::edit;
using quarn_engine::doc_state::DocId;
using quarn_engine::doc_state::ImageEdit;
using ClipImage = Clip::Image;
using ClipText = Clip::Text;

namespace {

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

// What the system clipboard offers a paste. Text there, even an empty
// copy this window made, answers at once without the clipboard tool: the
// tool waits on the clipboard's owner, and when that is this very window,
// held in the frame that asks, it would wait for good.
std::expected<std::optional<Clip>, std::string> system_clip(const quarn_platform::os_clipboard::Tools& tools) {
  if (quarn_platform::os_clipboard::read_text()) return Clip{ClipText{}};
  return read_clipboard_checked(tools);
}

// The active tab's document when a picture change may be made to it: a
// document shown from its bytes alone says why not.
const quarn_engine::document::Document* editable_active(open::AppState& docs) {
  if (!docs.active || *docs.active >= docs.tabs.size()) return nullptr;
  const auto* doc = docs.session.get(docs.tabs[*docs.active].doc);
  if (doc && !doc->has_object_layer()) {
    docs.notices.notify_error(i18n::t("The document's security settings don't allow this change"));
    return nullptr;
  }
  return doc;
}

// The added items of the page, by object reference, in list order.
std::vector<quarn_cos::object::ObjRef> added_on(const quarn_engine::document::Document& doc,
                                                std::size_t page) {
  std::vector<quarn_cos::object::ObjRef> out;
  for (const auto& item : doc.added().items)
    if (item.page == page) out.push_back(item.stream);
  return out;
}

// The image object of the page's n-th added item when it is a picture.
std::optional<quarn_cos::object::ObjRef> picture_of(const quarn_engine::document::Document& doc,
                                                    std::size_t page, std::size_t n) {
  std::size_t seen = 0;
  for (const auto& item : doc.added().items) {
    if (item.page != page || seen++ != n) continue;
    if (const auto* picture = std::get_if<quarn_edit::added::types::AddedImage>(&item.content))
      return picture->image;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool Images::copy_page_image(std::size_t page, std::size_t image) {
  // Asking for the picture ends a text copy still being gathered, whether
  // or not the picture gets there: that text is no longer wanted.
  neighbours_.stop_document_copy();
  const auto* doc = services_.front_document();
  if (!doc) return false;
  auto rgba = doc->page_image_rgba(page, image);
  if (!rgba) {
    services_.notify_fmt("Couldn't copy the image: {e}", {{"e", rgba.error()}});
    return false;
  }
  if (system_clipboard_images) {
    auto png = png_from_rgba(rgba->width, rgba->height, rgba->pixels);
    std::expected<void, std::string> copied =
        png ? quarn_platform::os_clipboard::copy_png(*png, image_clipboard) : std::unexpected(png.error());
    if (!copied) {
      services_.notify_fmt("Couldn't copy the image: {e}", {{"e", copied.error()}});
      return false;
    }
  }
  image_clip.reset();
  last_image = LastImage{rgba->width, rgba->height, std::move(rgba->pixels)};
  services_.notify_fmt("The image has been copied ({w} × {h} pixels)",
                       {{"w", std::to_string(last_image->width)}, {"h", std::to_string(last_image->height)}});
  return true;
}

void Images::cut_page_image(std::size_t page, std::size_t image) {
  const auto* doc = editable_active(services_.documents());
  if (!doc) return;
  const DocId id = doc->id();
  if (!copy_page_image(page, image)) return;
  if (!services_.apply_edit(edit::PageImage{ImageEdit{ImageEdit::Delete{}}, page, image})) return;
  if (canvas::DocView* view = services_.view_showing(id)) view->requests.image_selection.reset();
}

void Images::copy_page_image_file(std::size_t page, std::size_t image) {
  namespace pick = canvas::image_pick;
  // Asking for the picture as a file ends a text copy still being gathered,
  // whether or not the picture gets there: that text is no longer wanted.
  neighbours_.stop_document_copy();
  const auto* document = services_.front_document();
  if (!document) return;
  auto fail = [&](const std::string& e) { services_.notify_fmt("Couldn't copy the image: {e}", {{"e", e}}); };

  auto file = document->page_image_copy_file(page, image);
  if (!file) return fail(file.error());
  const std::string name =
      pick::copied_file_name(pick::copied_base_name(document->name()), page, image, file->extension);
  const auto folder = pick::copy_folder(platform::portable::data_dir(), entry::local_product_dir());
  if (!folder) return fail("there is no folder for the copied file");
  auto written = pick::write_copy(*folder, name, file->bytes);
  if (!written) return fail(written.error());
  const std::filesystem::path files[] = {*written};
  if (auto copied = quarn_platform::os_clipboard::copy_files(files, image_clipboard); !copied)
    return fail(copied.error());

  std::string ext = file->extension;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  last_image.reset();
  image_clip = pick::ImageClip{name, std::move(file->bytes)};
  services_.notify_fmt("The image has been copied as a {ext} file", {{"ext", ext}});
}

bool Images::paste_available() const {
  if (own_clip) return std::holds_alternative<ClipImage>(own_clip->value);
  if (!system_clipboard_images) return image_clip.has_value() || last_image.has_value();
  // The same look at the system clipboard that a paste takes; the caller
  // asks only when a page menu may open, since a read runs the clipboard
  // tool.
  const auto offered = system_clip(image_clipboard);
  return offered && *offered && std::holds_alternative<ClipImage>((*offered)->value);
}

void Images::paste_image_internal(std::size_t page, std::optional<edit::Rect>& placement,
                                  std::optional<std::array<double, 2>> point) {
  std::optional<Clip> supplied = own_clip;
  std::optional<Clip> system;
  if (!own_clip && system_clipboard_images) {
    auto read = system_clip(image_clipboard);
    // A refused picture changes neither the document nor what was copied.
    if (!read) return services_.notify(read.error());
    system = std::move(*read);
  }
  paste_image_with_system(page, placement, point, std::move(system), system_clipboard_images,
                          std::move(supplied));
}

void Images::paste_image_with_system(std::size_t page, std::optional<edit::Rect>& placement,
                                     std::optional<std::array<double, 2>> point, std::optional<Clip> system,
                                     bool use_system, std::optional<Clip> supplied) {
  open::AppState& docs = services_.documents();
  if (!services_.front_view()) return;
  const auto* doc = editable_active(docs);
  if (!doc) return;
  const DocId id = doc->id();

  // The picture: a file name and its bytes, and the pixels it was made of.
  std::string name;
  SharedBytes bytes;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
  auto nothing = [&] { services_.notify_tr("No image on clipboard to paste"); };
  auto encode = [&](const LastImage& image, const char* file_name) {
    auto png = png_from_rgba(image.width, image.height, image.rgba);
    if (!png) return false;
    name = file_name;
    bytes = share(std::move(*png));
    pixels = std::pair{image.width, image.height};
    return true;
  };
  auto from_clip = [](const ClipImage& c) {
    return LastImage{static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height), c.rgba};
  };
  if (supplied) {
    const auto* picture = std::get_if<ClipImage>(&supplied->value);
    if (!picture) return nothing();
    LastImage given = from_clip(*picture);
    if (!last_image || *last_image != given) {
      image_clip.reset();
      last_image = given;
    }
    if (!encode(given, "pasted_image.png")) return nothing();
  } else if ((system && std::holds_alternative<ClipText>(system->value)) || (!system && use_system)) {
    last_image.reset();
    image_clip.reset();
    return nothing();
  } else if (system) {
    LastImage found = from_clip(std::get<ClipImage>(system->value));
    if (last_image && *last_image == found) {
      if (image_clip) {
        name = image_clip->name;
        bytes = share(image_clip->bytes);
      } else if (!encode(found, "pasted_image.png")) {
        return nothing();
      }
    } else {
      image_clip.reset();
      last_image = found;
      if (!encode(found, "clipboard_image.png")) return nothing();
    }
  } else if (image_clip) {
    name = image_clip->name;
    bytes = share(image_clip->bytes);
  } else if (!last_image || !encode(*last_image, "pasted_image.png")) {
    return nothing();
  }

  // Fitted around the point: the size of the picture actually pasted, at
  // most 80 % of the page, never enlarged.
  if (!placement && point) {
    if (page >= doc->info().pages.size()) return;
    std::pair<double, double> size{100, 100};
    if (pixels) {
      size = {pixels->first, pixels->second};
    } else if (bytes->size() <= 256'000'000) {
      if (auto d = quarn_engine::pictures::image_dimensions(*bytes)) size = {d->first, d->second};
    }
    const auto& info = doc->info().pages[page];
    const double box_w = info.size[0] * 0.8, box_h = info.size[1] * 0.8;
    const double scale =
        std::min({box_w / std::max(size.first, 1.0), box_h / std::max(size.second, 1.0), 1.0});
    const auto [vx, vy] = info.user_to_view(static_cast<float>((*point)[0]), static_cast<float>((*point)[1]));
    const double cx = vx, cy = info.size[1] - vy;
    const double hw = scale * size.first / 2, hh = scale * size.second / 2;
    placement = edit::Rect{cx - hw, cy - hh, cx + hw, cy + hh};
  }

  const auto before = added_on(*doc, page);
  if (!services_.apply_edit(edit::AddImage{placement, name, bytes, page})) return;

  // The one new item on the page, and the page image drawn from it.
  doc = docs.session.get(id);
  std::optional<std::size_t> image_index;
  std::optional<std::size_t> item;
  if (doc) {
    const auto after = added_on(*doc, page);
    bool several = false;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (std::find(before.begin(), before.end(), after[i]) != before.end()) continue;
      if (item) several = true;
      if (!item) item = i;
    }
    if (item && !several)
      if (const auto picture = picture_of(*doc, page, *item))
        if (auto images = doc->page_images(page))
          for (std::size_t k = images->size(); k-- > 0;)
            if ((*images)[k].object == *picture) {
              image_index = k;
              break;
            }
  }
  if (canvas::DocView* view = services_.view_showing(id)) {
    view->current_page = page;
    if (image_index) {
      view->requests.image_selection = canvas::ImageSelection{page, *image_index, false};
      view->content.selected = std::pair{page, *item};
    } else {
      view->requests.image_selection.reset();
      view->content.selected.reset();
    }
  }
  neighbours_.switch_mode(state::Mode::Edit, false);
  services_.notify_tr("Image pasted");
}

}  // namespace quarn_desktop::tools::images
