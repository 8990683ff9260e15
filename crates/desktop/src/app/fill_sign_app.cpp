// Fill & Sign in the application: the signature dialog's draft, the
// picture picked for it and what Apply keeps.

#include <filesystem>

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop {

namespace pk = platform::pickers;
namespace fs = tools::fill_sign;

void QuarnApp::open_signature_dialog(bool initials, bool change) {
  const std::optional<prefs::SavedSig>& saved = initials ? prefs.initials : prefs.signature;
  signature_draft = change && saved ? fs::SigDraft::of(*saved, initials) : fs::SigDraft::fresh(initials, prefs.author);
  signature_draft->generation = ++signature_drafts_opened;
  dialog_state.dialog = state::Dialog::of(state::DialogKind::Signature);
}

void QuarnApp::pick_signature_image() {
  if (!signature_draft) return;
  const bool photo = signature_draft->tab == fs::PadTab::Scan;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = photo ? i18n::t("Choose photo\u2026") : i18n::t("Choose image\u2026");
  pk::add_filter_any_case(ask.dialog, photo ? i18n::t("Photo") : i18n::t("Image"), {"png", "jpg", "jpeg"});
  if (pickers.open()) notify_tr("Another file dialog is still open. This one will open when it closes.");
  const std::uint64_t generation = signature_draft->generation;
  const bool initials = signature_draft->initials;
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), std::nullopt,
              [this, generation, initials, photo](pk::Host&, std::filesystem::path path) {
                // A pick for a pad that closed, or was opened anew or switched
                // to another mark or tab meanwhile, is dropped.
                if (!signature_draft || signature_draft->generation != generation ||
                    signature_draft->initials != initials ||
                    (signature_draft->tab == fs::PadTab::Scan) != photo ||
                    (signature_draft->tab != fs::PadTab::Image && signature_draft->tab != fs::PadTab::Scan) ||
                    !dialog_state.dialog || dialog_state.dialog->kind != state::DialogKind::Signature)
                  return;
                if (photo) {
                  auto chosen = fs::read_signature_photo(path);
                  if (!chosen) {
                    notify_fmt("Couldn't use the photo: {e}", {{"e", chosen.error()}});
                    return;
                  }
                  docs.notices.toast.reset();
                  signature_draft->use_photo(std::move(*chosen));
                  return;
                }
                auto image = fs::read_signature_image(path);
                if (!image) {
                  notify_fmt("Couldn't import the signature image: {e}", {{"e", image.error()}});
                  return;
                }
                signature_draft->image = std::move(*image);
              });
}

bool QuarnApp::apply_signature() {
  if (!signature_draft) return false;
  auto saved = signature_draft->saved();
  if (!saved) return false;
  const bool initials = signature_draft->initials;
  (initials ? prefs.initials : prefs.signature) = std::move(*saved);
  tools.quick_tool = hotbar::quick_tool(initials ? hotbar::FillTool::Initials : hotbar::FillTool::Signature);
  hotbar_tools.chose(tools.quick_tool);
  signature_draft.reset();
  return true;
}

namespace app {

drops::SignaturePage DropHost::signature_page() const {
  const bool shown = app.dialog_state.dialog && app.dialog_state.dialog->kind == state::DialogKind::Signature;
  return shown && app.signature_draft && app.signature_draft->tab == fs::PadTab::Image ? drops::SignaturePage::Image
                                                                                        : drops::SignaturePage::None;
}

drops::SignatureResult DropHost::parse_signature(drops::SignaturePage, drops::Bytes bytes) {
  if (bytes.size() >= fs::kMaxPickBytes)
    return std::unexpected(
        std::string("Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side)."));
  auto image = quarn_engine::signature_image::SignatureImage::from_bytes(bytes);
  if (!image) return std::unexpected(image.error().message());
  return drops::ParsedSignature{std::any(std::move(*image))};
}

void DropHost::use_signature(drops::SignaturePage, drops::SignatureResult parsed) {
  if (!parsed) {
    app.notify_fmt("Couldn't import the signature image: {e}", {{"e", parsed.error()}});
    return;
  }
  if (!app.signature_draft) return;
  if (auto* image = std::any_cast<quarn_engine::signature_image::SignatureImage>(&parsed->value))
    app.signature_draft->image = std::move(*image);
}

}  // namespace app

}  // namespace quarn_desktop
