// The application's operations that belong to its tools' parts (links,
// stamps, redaction, the comment clipboard, field sheets): each hands the
// call to the part that owns the feature's state.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"

namespace quarn_desktop {

void QuarnApp::open_link_props(std::size_t page, std::optional<std::array<double, 4>> rect, bool change,
                               std::size_t index) {
  links_->open_props(page, rect, change, index);
}

void QuarnApp::links_from_urls() { links_->from_urls(); }

void QuarnApp::remove_all_links() { links_->remove_all(); }

}  // namespace quarn_desktop
