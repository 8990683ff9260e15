#include "quarn_desktop/canvas/image_requests.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::canvas::image_requests {

namespace {

// Whether the page has an image at that index; a page whose images can't
// be listed has none to act on.
bool image_exists(const quarn_engine::document::Document& doc, std::size_t page, std::size_t index) {
  auto images = doc.page_images(page);
  return images && index < images->size();
}

void save_image(RequestHost& host, const quarn_engine::document::Document& doc, std::size_t page,
                std::size_t index) {
  if (!image_exists(doc, page, index)) return;
  auto file = doc.page_image_file(page, index);
  if (!file) {
    host.notify(i18n::fmt(i18n::t("Couldn't save the image: {e}"), {{"e", file.error()}}));
    return;
  }
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(file->bytes));
  if (!host.write_file(image_file_name(page, index, file->extension), std::move(bytes), i18n::t("Save image")))
    refuse(host, image_command(ImageKind::Save));
}

}  // namespace

std::array<double, 8> box_quad(double x0, double y0, double x1, double y1) {
  // A coordinate that is not a number takes the other corner's.
  auto pick = [](double a, double b, bool low) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return low ? std::min(a, b) : std::max(a, b);
  };
  const double lx = pick(x0, x1, true), hx = pick(x0, x1, false);
  const double ly = pick(y0, y1, true), hy = pick(y0, y1, false);
  return {lx, hy, hx, hy, lx, ly, hx, ly};
}

std::string image_file_name(std::size_t page, std::size_t index, std::string_view extension) {
  return i18n::t("Image page ") + std::to_string(page + 1) + i18n::t(" #") + std::to_string(index + 1) + "." +
         std::string(extension);
}

void copy_page_image(RequestHost& host, const quarn_engine::document::Document& doc, std::size_t page,
                     std::size_t index) {
  auto rgba = doc.page_image_rgba(page, index);
  if (!rgba) {
    host.notify(i18n::fmt(i18n::t("Couldn't copy the image: {e}"), {{"e", rgba.error()}}));
    return;
  }
  if (!host.system_clipboard()) {
    // Only the system clipboard holds copied images in this build.
    refuse(host, image_command(ImageKind::Copy));
    return;
  }
  snapshot::SnapshotImage image{rgba->width, rgba->height, std::move(rgba->pixels)};
  if (auto copied = host.copy_image(image); !copied) {
    host.notify(i18n::fmt(i18n::t("Couldn't copy the image: {e}"), {{"e", copied.error()}}));
    return;
  }
  host.notify(i18n::fmt(i18n::t("The image has been copied ({w} × {h} pixels)"),
                        {{"w", std::to_string(image.width)}, {"h", std::to_string(image.height)}}));
}

bool run_image_action(RequestHost& host, std::size_t tab, const ImageAction& action) {
  // Replacing, cutting, pasting and text recognition are the application's
  // own image commands (see its host); what is left is done here.
  if (action.kind == ImageKind::CopyAsFile) return host.copy_image_file(action.page, action.image);
  if (action.kind == ImageKind::MarkForRedaction || action.kind == ImageKind::Link) {
    // The picture's visible box becomes the mark or the new link's area.
    DocView* view = host.view(tab);
    const quarn_engine::document::Document* doc = view ? host.document(view->doc) : nullptr;
    if (!doc) return true;
    auto images = doc->page_images(action.page);
    if (!images) {
      host.notify_error(images.error().message());
      return true;
    }
    // A picture that is gone by now leaves nothing to mark or link.
    if (action.image >= images->size()) return true;
    const auto& picture = (*images)[action.image];
    const auto b = picture.visible.value_or(picture.bbox);
    if (action.kind == ImageKind::Link) return host.open_link_dialog(action.page, {b.x0, b.y0, b.x1, b.y1});
    return host.mark_image_for_redaction(tab, TextMarkRequest{action.page, {box_quad(b.x0, b.y0, b.x1, b.y1)}});
  }
  if (action.kind == ImageKind::CommentOn) {
    // A sticky note opens at the picture's centre (its crop's, when the
    // editor cropped it).
    DocView* view = host.view(tab);
    const quarn_engine::document::Document* doc = view ? host.document(view->doc) : nullptr;
    if (!doc) return true;
    auto images = doc->page_images(action.page);
    if (!images || action.image >= images->size()) return true;
    const auto& picture = (*images)[action.image];
    const auto b = picture.has_editor_crop() ? picture.visible.value_or(picture.bbox) : picture.bbox;
    const double x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
    view->requests.context_point = PagePoint{action.page, x, y};
    view->comments.composer =
        tool_states::comments::state::Composer{tool_states::comments::state::composer::StickyNote{}, {}, action.page, {x, y}, true};
    view->comments.selected.reset();
    return true;
  }
  switch (action.kind) {
    case ImageKind::Save:
    case ImageKind::Copy:
    case ImageKind::DrawOn:
      break;
    default:
      return false;
  }
  if (action.kind == ImageKind::DrawOn) return host.set_quick_tool(state::tool::Comment{state::comments::CommentTool::Ink});
  DocView* view = host.view(tab);
  const quarn_engine::document::Document* doc = view ? host.document(view->doc) : nullptr;
  if (!doc) return true;
  if (action.kind == ImageKind::Save)
    save_image(host, *doc, action.page, action.image);
  else
    copy_page_image(host, *doc, action.page, action.image);
  return true;
}

}  // namespace quarn_desktop::canvas::image_requests
