#pragma once
// The Duplicate Field dialog: onto which pages of the front document the
// copies of a form field go. The field menu's "Duplicate…" opens it with
// every page chosen; OK turns the answer into one field-duplication edit.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::dialogs {

// What the dialog edits in place: the field, and either every page or the
// range `first` to `last` (1-based).
struct DuplicateFieldRequest {
  std::string name;
  bool all_pages = true;
  std::size_t first = 1;
  std::size_t last = 1;
};

// The 0-based pages the copies go onto for a document of `count` pages:
// every page with "All pages", otherwise `first` up to `last` limited to
// the page count. The last page is first raised to the first page.
std::vector<std::size_t> duplicate_targets(DuplicateFieldRequest& request, std::size_t count);

// The body: without a request it only closes. `page_count` is the front
// document's (1 without one). OK leaves the edit in `confirmed`.
void dialog_duplicate_field(weft_ui::tk::Ui& ui, std::optional<DuplicateFieldRequest>& request,
                            std::size_t page_count, Pending& pending,
                            std::optional<quarn_engine::edit::DuplicateField>& confirmed);

class DuplicateField {
 public:
  static constexpr std::array kDialogs{state::DialogKind::DuplicateField};

  explicit DuplicateField(services::Services& services) : services_(services) {}
  DuplicateField(const DuplicateField&) = delete;
  DuplicateField& operator=(const DuplicateField&) = delete;

  void register_dialogs(Registry& registry);

  // Opens the dialog for the named field of the front document, with every
  // page chosen and the range 1 to its page count; false without one.
  bool open(const std::string& name);

  // Present from opening until the dialog ends.
  std::optional<DuplicateFieldRequest> request;

 private:
  std::size_t page_count();

  services::Services& services_;
  std::optional<quarn_engine::edit::DuplicateField> confirmed_;  // OK was pressed this frame
};

}  // namespace quarn_desktop::dialogs
