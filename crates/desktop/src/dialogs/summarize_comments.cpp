/*
 * Draws the options for a comment summary and starts the summary once the user confirms. The sort
 * order is kept as a small number in the dialog object: the body edits it through a reference, and
 * the results callback converts it and passes it to summarize_. Between the two, the Pending
 * record carries whether the summary was asked for.
 */
#include "quarn_desktop/dialogs/summarize_comments.hpp"

#include <array>
#include <string_view>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/combo.hpp"
#include "weft_ui/tk/access.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

namespace {

// A position in this table is cast straight to SummarySort, so the order here must match that
// enum. The strings are also the keys for translation.
constexpr std::array<std::string_view, 4> kSorts{"Page", "Author", "Date", "Type"};

}  // namespace

// Turns the stored number into a sort order. Numbers past the end of the table, such as 9, fall
// back to Page rather than being cast to a value with no meaning.
quarn_engine::comments::SummarySort summary_sort_of(std::uint8_t sort) {
  return sort < kSorts.size() ? static_cast<quarn_engine::comments::SummarySort>(sort)
                              : quarn_engine::comments::SummarySort::Page;
}

void dialog_summarize_comments(tk::Ui& ui, std::uint8_t& sort, Pending& pending) {
  const Tokens tokens = Tokens::get(ui.ctx());
  title_row(ui, "", i18n::t("Summarize Options"), 18.0f);
  ui.add_space(8.0f);
  wrapped_text(ui, i18n::t("Choose a layout:"), family_font(ui.ctx(), "proportional", 13.0f), tokens.text);
  // The only layout there is: always chosen.
  bool only = true;
  widgets::radio_value(ui, only, true, i18n::t("Comments only"));
  ui.add_space(6.0f);
  // Going through summary_sort_of keeps the lookup in kSorts within bounds even if the stored
  // number is not.
  const auto current = static_cast<std::size_t>(summary_sort_of(sort));
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    const tk::Id by = grid_label(row, i18n::t("Sort comments by:"), {130.0f, 30.0f}, tokens.text);
    const tk::Id id = row.make_id("summary-sort");
    auto out = weft_ui::combo::show(row, id,
                                    weft_ui::combo::ComboBox::with(id).width(160.0f).selected_text(
                                        i18n::t(kSorts[current]).str()),
                                    [&](tk::Ui& list) {
                                      for (std::size_t i = 0; i < kSorts.size(); ++i)
                                        if (list.selectable(i == current, i18n::t(kSorts[i])).clicked)
                                          sort = static_cast<std::uint8_t>(i);
                                    });
    // Links the combo box to the text beside it, so assistive tools can announce what it sorts.
    row.ctx().access().node(out.response.id).labelled_by = by;
  });
  ui.add_space(12.0f);
  const std::array<RowButton, 2> buttons{RowButton{"Create PDF Comment Summary", true}, RowButton{"Cancel"}};
  if (auto pressed = button_row(ui, buttons)) {
    // Cancel is the only other button, so any other press means the summary was chosen.
    if (*pressed != "Cancel") pending.summarize = true;
    pending.close = true;
  }
}

void SummarizeCommentsDialog::register_dialogs(Registry& registry) {
  Entry entry;
  // Both callbacks capture this, so the dialog object must outlive the registry entries that hold
  // them.
  entry.body = [this](tk::Ui& ui, state::Dialog, Pending& pending) { dialog_summarize_comments(ui, sort, pending); };
  entry.results = [this](state::Dialog, Pending& pending) {
    if (pending.summarize) summarize_(summary_sort_of(sort));
  };
  registry.add(kDialogs, entry);
}

}  // namespace quarn_desktop::dialogs
