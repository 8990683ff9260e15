/*
 * Holds the choices behind an office export and draws the form that edits them. A draft starts
 * from the document's layers, the form changes it in place, and helpers turn it into a page list
 * and engine options. The page helper serves both the form, which checks the input on each draw,
 * and the export itself, so both accept the same page text.
 */
#include <algorithm>
#include <array>
#include <cctype>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/workflows/office_export.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_print/range.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::workflows::export_ui {

namespace tk = weft_ui::tk;

OfficeExportDraft office_draft(quarn_engine::doc_state::DocId id, const quarn_engine::document::Document& doc,
                               OfficeFormat format) {
  OfficeExportDraft draft;
  draft.document = id;
  draft.format = format;
  // Each layer starts with its current visibility. The toggles later change this copy, not the
  // document.
  for (const auto& layer : doc.info().layers) draft.layers.push_back({layer.name, layer.id, layer.visible});
  return draft;
}

std::string office_extension(OfficeFormat format) { return std::string(format.name()); }

std::string office_filter_name(OfficeFormat format) {
  std::string name = office_extension(format);
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  // "docx" becomes "DOCX".
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Returns untranslated text; the form passes it through i18n::t. The return after the switch
// covers a value that matches no case.
std::string_view office_heading(OfficeFormat format) {
  switch (format.value) {
    case OfficeFormat::Docx: return "Export to Word";
    case OfficeFormat::Odt: return "Export to OpenDocument";
    case OfficeFormat::Pptx: return "Export to PowerPoint";
    case OfficeFormat::Html:
    case OfficeFormat::HtmlSimple: return "Export to HTML";
    case OfficeFormat::Rtf: return "Export to RTF";
    case OfficeFormat::Markdown: return "Export";
  }
  return "Export";
}

std::expected<std::vector<std::size_t>, std::string> office_pages(const OfficeExportDraft& draft,
                                                                  const quarn_engine::document::Document& doc) {
  std::vector<std::string> labels;
  for (const auto& page : doc.info().pages) labels.push_back(page.label);
  // With all_pages set, nullopt is passed in place of the text, so leftover or malformed page text
  // cannot make an "All" export fail.
  auto chosen = quarn_print::range::select_pages(
      labels.size(), draft.all_pages ? std::nullopt : std::optional<std::string_view>(draft.pages), labels,
      quarn_print::range::Subset::All, false);
  if (!chosen) return std::unexpected(chosen.error().said([](std::string_view s) { return i18n::t(s); }));
  return std::vector<std::size_t>(chosen->begin(), chosen->end());
}

quarn_engine::exports::OfficeOptions office_options(const OfficeExportDraft& draft, std::vector<std::size_t> pages) {
  quarn_engine::exports::OfficeOptions options;
  options.pages = std::move(pages);
  options.text = draft.text;
  options.images = draft.images;
  options.annotations = draft.annotations;
  options.comments = draft.comments;
  // The draft records what is shown while the engine takes what to hide, so the test is inverted:
  // with layer A on and layer B off, only B's ref is added.
  for (const auto& layer : draft.layers)
    if (!layer.shown) options.hide_layers.push_back(layer.ref);
  return options;
}

// An annotation that is both a "Stamp" and marked fill_sign counts once.
std::size_t stamp_count(const quarn_engine::document::Document& doc) {
  const auto& all = doc.info().annotations;
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [](const auto& a) { return a.subtype == "Stamp" || a.fill_sign; }));
}

// Counts only top-level notes with visible text. Of three "Text" annotations, one saying "Check
// this", one a reply and one holding only spaces, the result is 1.
std::size_t text_comment_count(const quarn_engine::document::Document& doc) {
  const auto& all = doc.info().annotations;
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const auto& a) {
    if (a.subtype != "Text" || a.in_reply_to || a.reply_to_name || !a.contents) return false;
    return std::any_of(a.contents->begin(), a.contents->end(),
                       [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
  }));
}

// Called for every frame of the dialog: widgets write straight into d, and the result reports only
// a button pressed in this frame. With no press, both flags stay false.
OfficeBodyResult office_body(tk::Ui& ui, OfficeExportDraft& d, const quarn_engine::document::Document& doc,
                             float text_size) {
  OfficeBodyResult out;
  const bool markdown = d.format == OfficeFormat::Markdown;
  dialogs::title_row(ui, "", i18n::t(office_heading(d.format)), 18.0f);
  ui.add_space(8.0f);

  widgets::section_title(ui, i18n::t("Pages to Export"));
  ui.horizontal([&](tk::Ui& r) {
    r.style_mut().spacing.item_spacing.x = 6;
    widgets::radio_value(r, d.all_pages, true, i18n::t("All"));
    const tk::Response pages = widgets::radio_value(r, d.all_pages, false, i18n::t("Pages"));
    // The page text is kept while "All" is chosen, but only edited under "Pages".
    r.scope([&](tk::Ui& s) {
      s.set_enabled(!d.all_pages);
      // For a document of 12 pages the hint reads "1-12".
      const tk::TextEditOutput field = tk::TextEdit::single_line(d.pages)
                                           .id(s.make_id("office-pages"))
                                           .desired_width(110.0f)
                                           .hint_text("1-" + std::to_string(doc.info().pages.size()))
                                           .show(s);
      // The field has no label of its own, so assistive technology is pointed at the "Pages" radio
      // button.
      s.ctx().access().node(field.response.id).labelled_by = pages.id;
      if (field.response.gained_focus) d.all_pages = false;
    });
  });
  // Evaluated after the page widgets so it sees this frame's edits. The result is used twice: for
  // the warning here and for the state of the Export button below.
  auto chosen = office_pages(d, doc);
  if (!chosen)
    dialogs::wrapped_text(ui, chosen.error(), dialogs::family_font(ui.ctx(), "proportional", text_size),
                          dialogs::kWarningRed);

  ui.add_space(6.0f);
  widgets::section_title(ui, i18n::t("What to Keep"));
  // Disabling blocks the toggle but leaves its value alone, and office_options copies that value
  // whether or not the toggle was enabled.
  auto keep = [&](bool& value, const std::string& label, bool enabled) {
    ui.scope([&](tk::Ui& s) {
      s.set_enabled(enabled);
      widgets::toggle(s, value, label);
    });
  };
  keep(d.text, i18n::t("Text layer"), true);
  keep(d.images, i18n::t("Scanned images"), !markdown);
  const std::size_t stamps = stamp_count(doc);
  const std::size_t notes = text_comment_count(doc);
  // Offered only when there is something to keep and the format is not Markdown; with zero stamps
  // the toggle still appears, showing (0).
  keep(d.annotations, i18n::fmt(i18n::t("Stamps and signatures ({n})"), {{"n", std::to_string(stamps)}}),
       stamps != 0 && !markdown);
  // Comments can be toggled only for Docx and Odt, and only when at least one was counted.
  keep(d.comments, i18n::fmt(i18n::t("Text comments ({n})"), {{"n", std::to_string(notes)}}),
       notes != 0 && (d.format == OfficeFormat::Docx || d.format == OfficeFormat::Odt));
  if (!d.layers.empty()) {
    ui.add_space(6.0f);
    widgets::section_title(ui, i18n::t("Layers"));
    // Iterating by reference matters here: a copy would lose the toggle's change at once.
    for (auto& layer : d.layers) widgets::toggle(ui, layer.shown, layer.name);
  }
  ui.add_space(12.0f);
  // Export depends on a valid page choice, so bad page text has to be corrected, or "All" picked,
  // before confirming.
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Export", true, chosen.has_value()},
                                                  dialogs::RowButton{"Cancel"}};
  // The press is matched against the literal "Export", and any other label counts as cancel.
  // Renaming the button above means changing this comparison too.
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Export" ? out.export_ : out.cancel) = true;
  return out;
}

}  // namespace quarn_desktop::workflows::export_ui
