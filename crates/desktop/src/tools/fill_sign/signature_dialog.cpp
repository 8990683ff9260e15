/*
 * Runs the signature and initials pad as a dialog around one optional draft. Opening creates the
 * draft, drawing hands it to the pad, and the pad's answer either closes the dialog, asks for a
 * file or marks the draft to be applied. Applying happens in the results step, which writes the
 * mark to the preferences and drops the draft. A chosen file arrives later through a callback,
 * which must first check that the draft is still the one it was asked for.
 */
#include "quarn_desktop/tools/fill_sign/signature_dialog.hpp"

#include <filesystem>
#include <utility>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::tools::fill_sign {

namespace pk = platform::pickers;
namespace fs = tools::fill_sign;

// The callbacks hold this, so the dialog object must outlive their use by the registry.
void SignatureDialog::register_dialogs(dialogs::Registry& registry) {
  dialogs::Entry entry;
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, dialogs::Pending& pending) { draw(ui, pending); };
  // Apply keeps the draft and closes the dialog.
  entry.results = [this](state::Dialog, dialogs::Pending& pending) {
    // The flag is cleared as it is read, so one press is tried once; if apply fails, the dialog
    // stays open with its draft.
    if (std::exchange(applying_, false) && apply()) pending.close = true;
  };
  entry.closed = [this] { draft.reset(); };
  registry.add(kDialogs, entry);
}

void SignatureDialog::draw(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!draft) {
    pending.close = true;
    return;
  }
  const auto result = fs::signature_pad(ui, *draft, theme::Tokens::get(ui.ctx()));
  // Only noted here, because apply resets the draft that the rest of this function may still use.
  applying_ = result.apply;
  if (result.cancel) pending.close = true;
  if (result.open_picker) pick_image();
}

// Asking to change a mark that was never saved falls back to a fresh draft made with the author's
// name.
void SignatureDialog::open(bool initials, bool change) {
  const prefs::Preferences& prefs = app_.preferences();
  const std::optional<prefs::SavedSig>& saved = initials ? prefs.initials : prefs.signature;
  draft = change && saved ? fs::SigDraft::of(*saved, initials) : fs::SigDraft::fresh(initials, prefs.author);
  // A new number for each opening lets a late file pick tell this draft from an earlier one.
  draft->generation = ++drafts_opened_;
  app_.open_dialog(state::Dialog::of(state::DialogKind::Signature));
}

void SignatureDialog::pick_image() {
  if (!draft) return;
  const bool photo = draft->tab == fs::PadTab::Scan;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = photo ? i18n::t("Choose photo\u2026") : i18n::t("Choose image\u2026");
  pk::add_filter_any_case(ask.dialog, photo ? i18n::t("Photo") : i18n::t("Image"), {"png", "jpg", "jpeg"});
  // Asked before this request is handed over, so an open picker here is an earlier one.
  if (app_.file_pickers().open()) app_.notify_tr("Another file dialog is still open. This one will open when it closes.");
  // Copied out because the draft may be gone or replaced by the time the file is chosen.
  const std::uint64_t generation = draft->generation;
  const bool initials = draft->initials;
  pk::ask_one(app_.file_pickers(), app_.picker_host(), std::move(ask), std::nullopt,
              [this, generation, initials, photo](pk::Host&, std::filesystem::path path) {
                // A pick for a pad that closed, or was opened anew or switched
                // to another mark or tab meanwhile, is dropped.
                if (!draft || draft->generation != generation || draft->initials != initials ||
                    (draft->tab == fs::PadTab::Scan) != photo ||
                    (draft->tab != fs::PadTab::Image && draft->tab != fs::PadTab::Scan) || !neighbours_.shown())
                  return;
                if (photo) {
                  auto chosen = fs::read_signature_photo(path);
                  if (!chosen) {
                    app_.notify_fmt("Couldn't use the photo: {e}", {{"e", chosen.error()}});
                    return;
                  }
                  app_.documents().notices.toast.reset();
                  draft->use_photo(std::move(*chosen));
                  return;
                }
                auto picked = fs::read_signature_image(path);
                // A failed read and a failed paper removal end in the same message, and either
                // leaves the draft's earlier image in place.
                auto image = picked ? fs::without_paper(*picked) : std::unexpected(picked.error());
                if (!image) {
                  app_.notify_fmt("Couldn't import the signature image: {e}", {{"e", image.error()}});
                  return;
                }
                app_.documents().notices.toast.reset();
                draft->image = std::move(*image);
              });
}

// Returns false before touching the preferences if the draft is absent, not ready or yields no
// mark. The draft is dropped last, once its mark is stored and the placing tool chosen.
bool SignatureDialog::apply() {
  if (!draft || !draft->ready()) return false;
  auto saved = draft->saved();
  if (!saved) return false;
  const bool initials = draft->initials;
  prefs::Preferences& prefs = app_.preferences();
  (initials ? prefs.initials : prefs.signature) = std::move(*saved);
  neighbours_.choose_placing_tool(initials);
  // Whatever the pad said while it was open (an import's failure, a queued
  // picker) no longer applies once the mark is saved.
  app_.documents().notices.toast.reset();
  draft.reset();
  return true;
}

}  // namespace quarn_desktop::tools::fill_sign
