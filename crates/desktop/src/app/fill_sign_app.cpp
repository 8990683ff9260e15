// Fill & Sign in the application: the signature dialog's opening and the
// picture dropped on its Image tab or photo dropped on its Scan tab (the dialog is
// tools/fill_sign/signature_dialog.cpp).

#include <filesystem>

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/fill_sign/pad.hpp"
#include "quarn_desktop/tools/fill_sign/signature_dialog.hpp"

namespace quarn_desktop {

namespace fs = tools::fill_sign;


namespace app {

drops::SignaturePage DropHost::signature_page() const {
  const bool shown = app.dialog_state.dialog && app.dialog_state.dialog->kind == state::DialogKind::Signature;
  if (!shown || !app.parts().signature().draft) return drops::SignaturePage::None;
  switch (app.parts().signature().draft->tab) {
    case fs::PadTab::Image: return drops::SignaturePage::Image;
    case fs::PadTab::Scan: return drops::SignaturePage::Photo;
    default: return drops::SignaturePage::None;
  }
}

drops::SignatureResult DropHost::parse_signature(drops::SignaturePage page, drops::Bytes bytes) {
  if (page == drops::SignaturePage::Photo) {
    auto photo = quarn_engine::signature_scan::SignaturePhoto::from_bytes(bytes);
    if (!photo) return std::unexpected(photo.error().message());
    return drops::ParsedSignature{std::any(std::move(*photo))};
  }
  if (bytes.size() >= fs::kMaxPickBytes)
    return std::unexpected(
        std::string("Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side)."));
  auto image = quarn_engine::signature_image::SignatureImage::from_bytes(bytes);
  if (!image) return std::unexpected(image.error().message());
  return drops::ParsedSignature{std::any(std::move(*image))};
}

void DropHost::use_signature(drops::SignaturePage page, drops::SignatureResult parsed) {
  if (page == drops::SignaturePage::Photo) {
    // A dropped photo is taken as a chosen one: it is scanned for the signature.
    if (!parsed) {
      app.notify_fmt("Couldn't use the photo: {e}", {{"e", parsed.error()}});
      return;
    }
    auto* photo = std::any_cast<quarn_engine::signature_scan::SignaturePhoto>(&parsed->value);
    if (!photo || !app.parts().signature().draft || app.parts().signature().draft->tab != fs::PadTab::Scan) return;
    app.docs.notices.toast.reset();
    app.parts().signature().draft->use_photo(std::move(*photo));
    return;
  }
  if (!parsed) {
    app.notify_fmt("Couldn't import the signature image: {e}", {{"e", parsed.error()}});
    return;
  }
  if (!app.parts().signature().draft) return;
  auto* image = std::any_cast<quarn_engine::signature_image::SignatureImage>(&parsed->value);
  if (!image) return;
  // A dropped picture is taken as a picked one: its paper is made clear.
  auto clear = fs::without_paper(*image);
  if (!clear) {
    app.notify_fmt("Couldn't import the signature image: {e}", {{"e", clear.error()}});
    return;
  }
  app.docs.notices.toast.reset();
  app.parts().signature().draft->image = std::move(*clear);
}

}  // namespace app

}  // namespace quarn_desktop
