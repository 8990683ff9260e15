// Adding and replacing images from files: the image file picker (or the
// stand-in path the tests set), the reading of the chosen file and the one
// edit it makes, a new picture, a replaced page image or added picture's
// image, or a form field's icon.

#include <memory>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::tools::images {

namespace edit = quarn_engine::edit;
namespace pk = platform::pickers;
using quarn_engine::doc_state::DocId;
using quarn_engine::doc_state::ImageEdit;

namespace {

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}

bool preset_usable(const std::string& path) {
  return path.size() >= 4 && (path.ends_with(".png") || path.ends_with(".jpg"));
}

// The image file dialog, titled `title`.
pk::Ask image_ask(std::string title) {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = std::move(title);
  pk::add_filter_any_case(ask.dialog, i18n::t("Images"),
                          {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
  return ask;
}

std::size_t added_count(const quarn_engine::document::Document& doc, std::size_t page) {
  std::size_t n = 0;
  for (const auto& item : doc.added().items)
    if (item.page == page) ++n;
  return n;
}

}  // namespace

// One image file for `target`: the preset path when one is set (only a
// .png or .jpg one counts), else the picker, one dialog at a time.
void Images::ask_image_file(std::string title, ImagePick target) {
  if (const std::optional<std::string>& preset = neighbours_.preset_path()) {
    if (preset_usable(*preset)) pick_image(target, *preset);
    return;
  }
  services_.ask_file(image_ask(std::move(title)), true,
                     [this, target](const std::filesystem::path& path) { pick_image(target, path); });
}

void Images::replace_image_request(std::size_t page, std::size_t image) {
  const ImagePick target{.replace = std::pair{page, image}};
  if (const std::optional<std::string>& preset = neighbours_.preset_path(); preset && preset_usable(*preset)) {
    pick_image(target, *preset);
    return;
  }
  services_.ask_file_dialog(image_ask(i18n::t("Replace image")), true,
                            [this, target](const std::filesystem::path& path) { pick_image(target, path); });
}

void Images::add_image_dialog() { ask_image_file(i18n::t("Choose an image"), ImagePick{}); }

void Images::replace_image_dialog(std::size_t page, std::size_t image) {
  ask_image_file(i18n::t("Replace image"), ImagePick{.replace = std::pair{page, image}});
}

void Images::replace_picture_dialog(std::size_t page, std::size_t item) {
  ask_image_file(i18n::t("Replace image"), ImagePick{.picture = std::pair{page, item}});
}

void Images::pick_image(const ImagePick& target, const std::filesystem::path& path) {
  // A regular file only (a FIFO would block the window), no larger than
  // the image decoder takes.
  quarn_platform::files::ReadOptions options;
  options.max_bytes = edit_text_ui::image::kImageFileLimit;
  auto read = quarn_platform::files::read_file(path, options);
  if (!read) {
    services_.notify_fmt("Couldn't read {name}: {e}", {{"name", path.string()}, {"e", read.error().message()}});
    return;
  }
  const std::string name = path.has_filename() ? quarn_platform::utf8::lossy(path.filename().native()) : std::string();
  if (target.field) {
    // The field's icon: the edit names the field, not the file.
    services_.apply_edit(edit::SetButtonImage{*target.field, share(std::move(*read))});
    return;
  }
  if (target.replace) {
    const auto [page, image] = *target.replace;
    services_.apply_edit(edit::PageImage{ImageEdit{ImageEdit::Replace{share(std::move(*read)), name}}, page, image});
    return;
  }
  if (target.picture) {
    // The engine keeps the picture's box, crop, turns and flips; a file it
    // cannot decode fails the edit, which then changes nothing.
    const auto [page, item] = *target.picture;
    services_.apply_edit(edit::ReplaceAddedImage{name, share(std::move(*read)), page, item});
    return;
  }
  add_image(name, share(std::move(*read)));
}

void Images::add_image(std::string name, SharedBytes bytes) {
  canvas::DocView* view = services_.front_view();
  if (!view) return;
  const DocId id = view->doc;
  const auto* doc = services_.front_document();
  if (!doc) return;
  const std::size_t page = view->current_page;
  std::size_t images = 0;
  if (doc->has_object_layer())
    if (auto listed = doc->page_images(page)) images = listed->size();
  const std::size_t items = added_count(*doc, page);
  if (!services_.apply_edit(edit::AddImage{std::nullopt, std::move(name), std::move(bytes), page})) return;
  // The new picture comes after the page's items and is drawn last.
  if ((view = services_.view_showing(id))) {
    view->requests.image_selection = canvas::ImageSelection{page, images, false};
    view->content.selected = std::pair{page, items};
  }
  neighbours_.switch_mode(state::Mode::Edit, false);
  neighbours_.select_tool("edit");
}

std::optional<std::array<double, 4>> Images::page_image_box(std::size_t page, std::size_t image) const {
  const auto* doc = services_.front_document();
  if (!doc || !doc->has_object_layer()) return std::nullopt;
  auto images = doc->page_images(page);
  if (!images || image >= images->size()) return std::nullopt;
  const auto& found = (*images)[image];
  const auto& r = found.visible ? *found.visible : found.bbox;
  return std::array<double, 4>{r.x0, r.y0, r.x1, r.y1};
}

}  // namespace quarn_desktop::tools::images
