// The application's operations that belong to its tools' parts (links,
// stamps, redaction, the comment clipboard, field sheets): each hands the
// call to the part that owns the feature's state.

#include "quarn_desktop/app/app.hpp"
#include "hosts.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"

namespace quarn_desktop {

void QuarnApp::open_link_props(std::size_t page, std::optional<std::array<double, 4>> rect, bool change,
                               std::size_t index) {
  links_->open_props(page, rect, change, index);
}

void QuarnApp::links_from_urls() { links_->from_urls(); }

void QuarnApp::remove_all_links() { links_->remove_all(); }

void QuarnApp::pick_stamp_file(const std::filesystem::path& path) { stamps_->pick_file(path); }

void QuarnApp::start_custom_stamp(std::string file, std::vector<std::uint8_t> bytes) {
  stamps_->start(std::move(file), std::move(bytes));
}

void QuarnApp::redact_pages() { redaction_->mark_pages(); }

std::optional<std::size_t> QuarnApp::redact_search() { return redaction_->search(); }

void QuarnApp::open_remove_hidden() { redaction_->open_remove_hidden(); }

platform::pickers::Host& QuarnApp::picker_host() { return hosts_->pickers; }

}  // namespace quarn_desktop
