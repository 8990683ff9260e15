// What the features reach of the application (services::Services) that is
// more than a member handed out.

#include <utility>

#include "app/active.hpp"
#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop {

canvas::DocView* QuarnApp::front_view() { return active_view(*this); }

void QuarnApp::ask_file(platform::pickers::Ask ask, bool for_front_document,
                        std::function<void(const std::filesystem::path&)> chosen) {
  // The tests' stand-in for the file dialog answers at once.
  if (preset_picker_path) {
    chosen(*preset_picker_path);
    return;
  }
  ask_file_dialog(std::move(ask), for_front_document, std::move(chosen));
}

void QuarnApp::ask_file_dialog(platform::pickers::Ask ask, bool for_front_document,
                               std::function<void(const std::filesystem::path&)> chosen) {
  platform::pickers::ask_one(pickers, hosts_->pickers, std::move(ask),
                             for_front_document ? active_doc(*this) : std::nullopt,
                             [chosen = std::move(chosen)](platform::pickers::Host&, std::filesystem::path path) {
                               chosen(path);
                             });
}

}  // namespace quarn_desktop
