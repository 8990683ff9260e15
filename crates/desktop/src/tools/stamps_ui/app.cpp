// The application's side of custom stamps: choosing and reading the file,
// the draft, the dialog and its "OK".

#include "app/hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop {

namespace su = tools::stamps_ui;
namespace pk = platform::pickers;

void QuarnApp::choose_stamp_file() {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  ask.dialog.title = i18n::t("Select a file for the stamp");
  pk::add_filter_any_case(ask.dialog, i18n::t("PDF or image"),
                          {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
  pk::ask(pickers, hosts_->pickers, std::move(ask), std::nullopt, [this](pk::Host&, pk::Paths paths) {
    if (!paths.empty()) pick_stamp_file(paths.front());
  });
}

void QuarnApp::pick_stamp_file(const std::filesystem::path& path) {
  // One byte over the limit is enough to know the file is too large; a
  // FIFO or device is refused before anything is read.
  auto read = quarn_platform::files::read_file(path, {su::kMaxStampBytes + 1, true});
  const std::string file = quarn_platform::utf8::lossy(path.filename().string());
  if (!read) {
    if (read.error().kind() == quarn_platform::files::FileError::Kind::TooLarge) {
      notify_fmt("{file} is too large for a stamp (at most {n} MB)", {{"file", file}, {"n", "4"}});
      return;
    }
    notify_fmt("Couldn't read {name}: {e}", {{"name", path.string()}, {"e", read.error().message()}});
    return;
  }
  start_custom_stamp(file, std::move(*read));
}

void QuarnApp::start_custom_stamp(std::string file, std::vector<std::uint8_t> bytes) {
  if (bytes.size() > su::kMaxStampBytes) {
    notify_fmt("{file} is too large for a stamp (at most {n} MB)", {{"file", file}, {"n", "4"}});
    return;
  }
  stamp_draft = su::draft_for(std::move(file), std::make_shared<const quarn_cos::Contents>(std::move(bytes)),
                              prefs.custom_stamps);
  dialog_state.dialog = state::Dialog::of(state::DialogKind::CreateStamp);
}

void QuarnApp::create_stamp_from_draft() {
  auto stamp = su::stamp_of(std::exchange(stamp_draft, {}));
  if (!stamp) return;
  prefs.custom_stamps.push_back(std::move(*stamp));
  tools.quick_tool = state::tool::CustomStamp{prefs.custom_stamps.size() - 1};
}

}  // namespace quarn_desktop
