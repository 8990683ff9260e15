// The application's image commands: copying, cutting and pasting page
// images through the clipboards, and adding or replacing images from files.
// Each change is one edit applied as one undo step.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "hosts.hpp"
#include "image_keys.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_engine/pictures.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop {

namespace edit = quarn_engine::edit;
namespace pk = platform::pickers;
namespace tk = weft_ui::tk;
using quarn_engine::doc_state::ImageEdit;
using workflows::create_ui::Clip;
using ClipImage = workflows::create_ui::Clip::Image;
using ClipText = workflows::create_ui::Clip::Text;

namespace {

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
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

bool QuarnApp::copy_page_image(std::size_t page, std::size_t image) {
  // The picture is what the clipboard should end up with, not a text copy
  // still being gathered.
  document_copy.cancel();
  if (!docs.active || *docs.active >= docs.tabs.size()) return false;
  const auto* doc = docs.session.get(docs.tabs[*docs.active].doc);
  if (!doc) return false;
  auto rgba = doc->page_image_rgba(page, image);
  if (!rgba) {
    notify_fmt("Couldn't copy the image: {e}", {{"e", rgba.error()}});
    return false;
  }
  if (system_clipboard_images) {
    auto png = workflows::create_ui::png_from_rgba(rgba->width, rgba->height, rgba->pixels);
    std::expected<void, std::string> copied =
        png ? quarn_platform::os_clipboard::copy_png(*png, image_clipboard) : std::unexpected(png.error());
    if (!copied) {
      notify_fmt("Couldn't copy the image: {e}", {{"e", copied.error()}});
      return false;
    }
  }
  image_clip.reset();
  last_image = LastImage{rgba->width, rgba->height, std::move(rgba->pixels)};
  notify_fmt("The image has been copied ({w} × {h} pixels)",
             {{"w", std::to_string(last_image->width)}, {"h", std::to_string(last_image->height)}});
  return true;
}

void QuarnApp::cut_page_image(std::size_t page, std::size_t image) {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  if (!doc->has_object_layer()) {
    docs.notices.notify_error(i18n::t("The document's security settings don't allow this change"));
    return;
  }
  if (!copy_page_image(page, image)) return;
  if (!apply_edit(edit::PageImage{ImageEdit{ImageEdit::Delete{}}, page, image})) return;
  for (auto& view : view_state.views)
    if (view.doc == id) view.requests.image_selection.reset();
}

void QuarnApp::paste_image_internal(std::size_t page, std::optional<edit::Rect>& placement,
                                    std::optional<std::array<double, 2>> point) {
  std::optional<Clip> supplied = own_clip;
  std::optional<Clip> system;
  if (!own_clip && system_clipboard_images) {
    if (quarn_platform::os_clipboard::has_text())
      system = Clip{ClipText{}};
    else
      system = workflows::create_ui::read_clipboard(image_clipboard);
  }
  paste_image_with_system(page, placement, point, std::move(system), system_clipboard_images,
                          std::move(supplied));
}

void QuarnApp::paste_image_with_system(std::size_t page, std::optional<edit::Rect>& placement,
                                       std::optional<std::array<double, 2>> point, std::optional<Clip> system,
                                       bool use_system, std::optional<Clip> supplied) {
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size()) return;
  const std::size_t tab = *docs.active;
  const DocId id = docs.tabs[tab].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  if (!doc->has_object_layer()) {
    docs.notices.notify_error(i18n::t("The document's security settings don't allow this change"));
    return;
  }

  // The picture: a file name and its bytes, and the pixels it was made of.
  std::string name;
  SharedBytes bytes;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
  auto nothing = [&] { notify_tr("No image on clipboard to paste"); };
  auto encode = [&](const LastImage& image, const char* file_name) {
    auto png = workflows::create_ui::png_from_rgba(image.width, image.height, image.rgba);
    if (!png) return false;
    name = file_name;
    bytes = share(std::move(*png));
    pixels = std::pair{image.width, image.height};
    return true;
  };
  auto from_clip = [](const ClipImage& c) { return LastImage{static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height), c.rgba}; };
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
  if (!apply_edit(edit::AddImage{placement, name, bytes, page})) return;

  // The one new item on the page, and the page image drawn from it.
  doc = docs.session.get(id);
  canvas::DocView& view = view_state.views[tab];
  view.current_page = page;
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
  if (image_index) {
    view.requests.image_selection = canvas::ImageSelection{page, *image_index, false};
    view.content.selected = std::pair{page, *item};
  } else {
    view.requests.image_selection.reset();
    view.content.selected.reset();
  }
  switch_mode(state::Mode::Edit, false);
  notify_tr("Image pasted");
}

// ---- Image files ----

namespace {

bool preset_usable(const std::string& path) {
  return path.size() >= 4 && (path.ends_with(".png") || path.ends_with(".jpg"));
}

}  // namespace

// One image file for `target`: the preset path when one is set (only a
// .png or .jpg one counts), else the picker, one dialog at a time.
void QuarnApp::ask_image_file(std::string title, ImagePick target) {
  if (preset_picker_path) {
    if (preset_usable(*preset_picker_path)) pick_image(target, *preset_picker_path);
    return;
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = std::move(title);
  pk::add_filter_any_case(ask.dialog, i18n::t("Images"),
                          {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
  std::optional<DocId> doc;
  if (docs.active && *docs.active < docs.tabs.size()) doc = docs.tabs[*docs.active].doc;
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), doc,
              [this, target](pk::Host&, std::filesystem::path path) { pick_image(target, path); });
}

void QuarnApp::add_image_dialog() { ask_image_file(i18n::t("Choose an image"), ImagePick{}); }

void QuarnApp::replace_image_dialog(std::size_t page, std::size_t image) {
  ask_image_file(i18n::t("Replace image"), ImagePick{.replace = std::pair{page, image}});
}

void QuarnApp::replace_picture_dialog(std::size_t page, std::size_t item) {
  ask_image_file(i18n::t("Replace image"), ImagePick{.picture = std::pair{page, item}});
}

void QuarnApp::pick_image(const ImagePick& target, const std::filesystem::path& path) {
  // A regular file only (a FIFO would block the window), no larger than
  // the image decoder takes.
  quarn_platform::files::ReadOptions options;
  options.max_bytes = tools::edit_text_ui::image::kImageFileLimit;
  auto read = quarn_platform::files::read_file(path, options);
  if (!read) {
    notify_fmt("Couldn't read {name}: {e}", {{"name", path.string()}, {"e", read.error().message()}});
    return;
  }
  const std::string name = path.has_filename() ? quarn_platform::utf8::lossy(path.filename().native()) : std::string();
  if (target.field) {
    // The field's icon: the edit names the field, not the file.
    apply_edit(edit::SetButtonImage{*target.field, share(std::move(*read))});
    return;
  }
  if (target.replace) {
    const auto [page, image] = *target.replace;
    apply_edit(edit::PageImage{ImageEdit{ImageEdit::Replace{share(std::move(*read)), name}}, page, image});
    return;
  }
  if (target.picture) {
    // The engine keeps the picture's box, crop, turns and flips; a file it
    // cannot decode fails the edit, which then changes nothing.
    const auto [page, item] = *target.picture;
    apply_edit(edit::ReplaceAddedImage{name, share(std::move(*read)), page, item});
    return;
  }
  add_image(name, share(std::move(*read)));
}

void QuarnApp::add_image(std::string name, SharedBytes bytes) {
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size()) return;
  const std::size_t tab = *docs.active;
  const DocId id = docs.tabs[tab].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  const std::size_t page = view_state.views[tab].current_page;
  std::size_t images = 0;
  if (doc->has_object_layer())
    if (auto listed = doc->page_images(page)) images = listed->size();
  const std::size_t items = added_on(*doc, page).size();
  if (!apply_edit(edit::AddImage{std::nullopt, std::move(name), std::move(bytes), page})) return;
  // The new picture comes after the page's items and is drawn last.
  view_state.views[tab].requests.image_selection = canvas::ImageSelection{page, images, false};
  view_state.views[tab].content.selected = std::pair{page, items};
  switch_mode(state::Mode::Edit, false);
  select_tool("edit");
}

std::optional<std::array<double, 4>> QuarnApp::page_image_box(std::size_t page, std::size_t image) const {
  if (!docs.active || *docs.active >= docs.tabs.size()) return std::nullopt;
  const auto* doc = docs.session.get(docs.tabs[*docs.active].doc);
  if (!doc || !doc->has_object_layer()) return std::nullopt;
  auto images = doc->page_images(page);
  if (!images || image >= images->size()) return std::nullopt;
  const auto& found = (*images)[image];
  const auto& r = found.visible ? *found.visible : found.bbox;
  return std::array<double, 4>{r.x0, r.y0, r.x1, r.y1};
}

}  // namespace quarn_desktop

namespace quarn_desktop::tools {

namespace {

bool chord(const tk::Context& ctx, tk::Key key) {
  for (const auto& e : ctx.input().events)
    if (const auto* k = std::get_if<tk::event::Key>(&e))
      if (k->key == key && k->pressed && (k->modifiers.ctrl || k->modifiers.command) && !k->modifiers.shift &&
          !k->modifiers.alt)
        return true;
  return false;
}

template <typename E>
bool has_event(const tk::Context& ctx) {
  return std::ranges::any_of(ctx.input().events,
                             [](const tk::Event& e) { return std::holds_alternative<E>(e); });
}

}  // namespace

void image_clipboard_keys(QuarnApp& app, tk::Context& ctx) {
  if (ctx.wants_keyboard_input()) return;
  if (!std::holds_alternative<state::tool::EditText>(app.tools.quick_tool)) return;
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size() ||
      *app.docs.active >= app.view_state.views.size())
    return;
  canvas::DocView& view = app.view_state.views[*app.docs.active];
  const bool copy = chord(ctx, tk::Key::C) || has_event<tk::event::Copy>(ctx);
  const bool cut = chord(ctx, tk::Key::X) || has_event<tk::event::Cut>(ctx);
  const bool paste = chord(ctx, tk::Key::V) || has_event<tk::event::Paste>(ctx);
  if ((copy || cut) && view.requests.image_selection && view.selection.text_selection.is_none()) {
    const auto picked = *view.requests.image_selection;
    if (cut)
      app.cut_page_image(picked.page, picked.image);
    else
      app.copy_page_image(picked.page, picked.image);
    return;
  }
  if (!paste) return;
  const auto* doc = app.docs.session.get(view.doc);
  if (!doc) return;
  // The page under the pointer and the point there, else the current page
  // with the engine's own placement.
  std::size_t page = view.current_page;
  std::optional<std::array<double, 2>> point;
  if (const auto at = ctx.input().pointer_pos)
    for (const auto& shown : view.pages_on_screen)
      if (shown.rect.contains(*at) && shown.page < doc->info().pages.size()) {
        const auto xf =
            canvas::xform::PageXform::of(shown.rect, doc->info().pages[shown.page], shown.rotation);
        const auto user = edit_text_ui::image::screen_to_user(xf, doc->info().pages, shown.page, *at);
        page = shown.page;
        point = std::array<double, 2>{user.first, user.second};
        break;
      }
  std::optional<quarn_engine::edit::Rect> placement;
  app.paste_image_internal(page, placement, point);
}

}  // namespace quarn_desktop::tools
