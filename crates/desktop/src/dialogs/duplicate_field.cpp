// The Duplicate Field dialog: its request, its body and the one edit that OK
// makes of the pages chosen.

#include "quarn_desktop/dialogs/duplicate_field.hpp"

#include <algorithm>
#include <utility>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

namespace {

constexpr float kPageField = 64.0f;
constexpr float kRowHeight = 30.0f;

}  // namespace

// Turns the request's page numbers, which count from 1, into indexes that count from 0. The
// request itself changes too: a last page below the first is raised to it. With 10 pages, first 8
// and last 20 give 7, 8 and 9, while first 12 and last 12 give an empty list, since last is cut to
// 10 and the loop never starts.
std::vector<std::size_t> duplicate_targets(DuplicateFieldRequest& request, std::size_t count) {
  request.last = std::max(request.last, request.first);
  std::vector<std::size_t> pages;
  if (request.all_pages) {
    for (std::size_t page = 0; page < count; ++page) pages.push_back(page);
    return pages;
  }
  // A first page of 0 is read as 1; otherwise page - 1 below would wrap round to a huge index.
  const std::size_t first = std::max<std::size_t>(request.first, 1);
  const std::size_t last = std::min(request.last, count);
  for (std::size_t page = first; page <= last; ++page) pages.push_back(page - 1);
  return pages;
}

void dialog_duplicate_field(tk::Ui& ui, std::optional<DuplicateFieldRequest>& request, std::size_t page_count,
                            Pending& pending, std::optional<quarn_engine::edit::DuplicateField>& confirmed) {
  // The body can't be drawn without a request, which is why open() sets one before it asks for the
  // dialog.
  if (!request) {
    pending.close = true;
    return;
  }
  DuplicateFieldRequest& r = *request;
  const std::size_t n = std::max<std::size_t>(page_count, 1);
  title_row(ui, "", i18n::t("Duplicate Field"), 18.0f);
  ui.add_space(8.0f);
  ui.label(i18n::fmt(i18n::t("Duplicate \"{name}\" onto:"), {{"name", r.name}}));
  widgets::radio_value(ui, r.all_pages, true, i18n::t("All pages"));
  std::optional<PageField> first_field, last_field;
  ui.horizontal([&](tk::Ui& row) {
    const tk::Id from = widgets::radio_value(row, r.all_pages, false, i18n::t("From")).id;
    row.scope([&](tk::Ui& fields) {
      fields.horizontal([&](tk::Ui& f) {
        f.set_enabled(!r.all_pages);
        first_field = page_field(f, "first", r.first, n, {kPageField, kRowHeight}, from);
        const tk::Id to = f.label(i18n::t("to")).id;
        last_field = page_field(f, "last", r.last, n, {kPageField, kRowHeight}, to);
        f.label(i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}));
      });
    });
  });
  const bool typing = (first_field && first_field->typing) || (last_field && last_field->typing);
  // The range is put in order only while neither field is being typed into, so last doesn't move
  // under the user's hands. First 7 with last 4 makes last 7.
  if (!typing) r.last = std::max(r.last, r.first);
  ui.add_space(12.0f);
  const std::array<RowButton, 2> row{RowButton{"OK", true}, RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  if (pressed == "OK") {
    // OK acts before a field being typed into has taken its text; what the
    // user typed counts all the same.
    if (!r.all_pages && first_field) take_typed_page(ui.ctx(), first_field->id, r.first, n);
    if (!r.all_pages && last_field) take_typed_page(ui.ctx(), last_field->id, r.last, n);
    // The edit is only stored here; the results callback applies it. duplicate_targets orders the
    // range once more, which matters when the text just taken has put last below first.
    confirmed = quarn_engine::edit::DuplicateField{r.name, duplicate_targets(r, page_count)};
  }
  if (pressed) pending.close = true;
}

void DuplicateField::register_dialogs(Registry& registry) {
  Entry entry;
  entry.body = [this](tk::Ui& ui, state::Dialog, Pending& pending) {
    dialog_duplicate_field(ui, request, page_count(), pending, confirmed_);
  };
  entry.results = [this](state::Dialog, Pending&) {
    // Taking the value out leaves confirmed_ empty, so one press of OK makes one edit however
    // often this runs.
    if (auto edit = std::exchange(confirmed_, std::nullopt)) services_.apply_edit(std::move(*edit));
  };
  entry.closed = [this] {
    // This also drops an edit not yet applied, so results has to run before it for OK to have an
    // effect.
    request.reset();
    confirmed_.reset();
  };
  registry.add(kDialogs, entry);
}

bool DuplicateField::open(const std::string& name) {
  if (!services_.front_document()) return false;
  // The dialog starts with All pages chosen and a range from 1 to the last page, ready for a
  // switch to From.
  request = DuplicateFieldRequest{name, true, 1, page_count()};
  confirmed_.reset();
  services_.open_dialog(state::Dialog::of(state::DialogKind::DuplicateField));
  return true;
}

// Gives 1 when there is no document or it has no pages, so the range offered never ends below page
// 1.
std::size_t DuplicateField::page_count() {
  const auto* doc = services_.front_document();
  return doc ? std::max<std::size_t>(doc->info().pages.size(), 1) : 1;
}

}  // namespace quarn_desktop::dialogs
