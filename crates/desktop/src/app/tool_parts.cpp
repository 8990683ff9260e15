// The application's operations that belong to its tools' parts (links,
// stamps, redaction, the comment clipboard, field sheets): each hands the
// call to the part that owns the feature's state.

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"

namespace quarn_desktop {

// The tool parts are dereferenced with no null test, so they must exist before any operation here
// is called; this holds for the link, stamp, redaction, comment and field-sheet parts alike. A
// missing rect is handed on as missing.
void QuarnApp::open_link_props(std::size_t page, std::optional<std::array<double, 4>> rect, bool change,
                               std::size_t index) {
  links_->open_props(page, rect, change, index);
}

void QuarnApp::links_from_urls() { links_->from_urls(); }

void QuarnApp::remove_all_links() { links_->remove_all(); }

void QuarnApp::pick_stamp_file(const std::filesystem::path& path) { stamps_->pick_file(path); }

// The name and the bytes are taken by value and moved on, so a caller that moves its buffer in
// pays for no copy here.
void QuarnApp::start_custom_stamp(std::string file, std::vector<std::uint8_t> bytes) {
  stamps_->start(std::move(file), std::move(bytes));
}

void QuarnApp::redact_pages() { redaction_->mark_pages(); }

// An empty result is passed back as it came, and it differs from a result holding 0, so callers
// test it before reading the number.
std::optional<std::size_t> QuarnApp::redact_search() { return redaction_->search(); }

void QuarnApp::open_remove_hidden() { redaction_->open_remove_hidden(); }

bool QuarnApp::copy_comments() { return comments_->copy(); }

bool QuarnApp::paste_comments(std::optional<canvas::PagePoint> at) { return comments_->paste(at); }

void QuarnApp::attach_file_comment(std::size_t page, quarn_geom::Point at) {
  comments_->attach_file(page, at);
}

// A buffer moved in is given up whatever the result, so a caller that wants to try again after
// false must keep its own copy.
bool QuarnApp::add_attachment_comment(std::size_t page, quarn_geom::Point at, std::string name,
                                      std::vector<std::uint8_t> bytes) {
  return comments_->add_attachment(page, at, std::move(name), std::move(bytes));
}

void QuarnApp::make_comment_default(std::size_t page, std::size_t index) {
  comments_->make_default(page, index);
}

void QuarnApp::open_comment_props(std::size_t page, std::size_t index) { comments_->open_props(page, index); }

void QuarnApp::colour_selected_comments(std::array<double, 3> rgb) { comments_->colour_selected(rgb); }

// The name is only a view, so its text must stay alive for the whole call.
void QuarnApp::open_field_props(std::string_view name, std::size_t widget) {
  field_sheets_->open_props(name, widget);
}

}  // namespace quarn_desktop
