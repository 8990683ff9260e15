// Custom stamps as a feature of the window: choosing and reading the file,
// the draft, the dialog and its "OK".

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::tools::stamps_ui {

namespace pk = platform::pickers;

// The dialog works in two halves that share `create_asked_`: the body draws the form on `draft`
// and notes whether OK was pressed, and the results handler acts on that note. Both handlers
// capture `this`, so this object must stay at its address for as long as the registry can call
// them.
void Stamps::register_dialogs(dialogs::Registry& registry) {
  dialogs::Entry entry;
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, dialogs::Pending& pending) {
    const auto [ok, cancel] = create_body(ui, draft, services_.preferences().custom_stamps,
                                          dialogs::Tokens::get(ui.ctx()).muted_text);
    create_asked_ = ok;
    pending.close = ok || cancel;
  };
  entry.results = [this](state::Dialog, dialogs::Pending&) {
    // The exchange clears the flag before the draft is used, so one press of OK creates at most
    // one stamp.
    if (std::exchange(create_asked_, false)) create_from_draft();
  };
  registry.add(kDialogs, entry);
}

void Stamps::choose_file() {
  // A preset answer opens no chooser; only a .png, .jpg or .pdf one is read.
  if (preset_path_) {
    // An empty answer falls through to the chooser. The endings are matched by case, so a preset
    // of "seal.PNG" neither reads a file nor opens the chooser.
    if (const std::optional<std::string>& preset = preset_path_()) {
      if (preset->ends_with(".png") || preset->ends_with(".jpg") || preset->ends_with(".pdf")) pick_file(*preset);
      return;
    }
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = i18n::t("Select a file for the stamp");
  pk::add_filter_any_case(ask.dialog, i18n::t("PDF or image"),
                          {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
          [this](pk::Host&, pk::Paths paths) {
            if (!paths.empty()) pick_file(paths.front());
          });
}

void Stamps::pick_file(const std::filesystem::path& path) {
  // One byte over the limit is enough to know the file is too large; a
  // FIFO or device is refused before anything is read.
  auto read = quarn_platform::files::read_file(path, {kMaxStampBytes + 1, true});
  const std::string file = quarn_platform::utf8::lossy(path.filename().string());
  if (!read) {
    if (read.error().kind() == quarn_platform::files::FileError::Kind::TooLarge) {
      services_.notify_fmt("{file} is too large for a stamp (at most {n} MB)", {{"file", file}, {"n", "4"}});
      return;
    }
    services_.notify_fmt("Couldn't read {name}: {e}",
                         {{"name", path.string()}, {"e", read.error().reason()}});
    return;
  }
  start(file, std::move(*read));
}

void Stamps::start(std::string file, std::vector<std::uint8_t> bytes) {
  // Exactly `kMaxStampBytes` is accepted. The read's own cap is one byte higher, so its success
  // alone does not prove that the bytes fit.
  if (bytes.size() > kMaxStampBytes) {
    services_.notify_fmt("{file} is too large for a stamp (at most {n} MB)", {{"file", file}, {"n", "4"}});
    return;
  }
  // The draft is replaced before the dialog is asked for, because the dialog's body draws straight
  // from it.
  draft = draft_for(std::move(file), std::make_shared<const quarn_cos::Contents>(std::move(bytes)),
                    services_.preferences().custom_stamps);
  services_.open_dialog(state::Dialog::of(state::DialogKind::CreateStamp));
}

void Stamps::create_from_draft() {
  // The exchange empties the draft even when `stamp_of` refuses it for a blank name, a blank
  // category or absent bytes, so this object lets go of the file's contents either way.
  auto stamp = stamp_of(std::exchange(draft, {}));
  if (!stamp) return;
  auto& stamps = services_.preferences().custom_stamps;
  stamps.push_back(std::move(*stamp));
  // The tool holds a position in the preferences list, so it is set after the push: with two
  // stamps already stored, the new one is index 2.
  services_.tool_state().quick_tool = state::tool::CustomStamp{stamps.size() - 1};
}

}  // namespace quarn_desktop::tools::stamps_ui
