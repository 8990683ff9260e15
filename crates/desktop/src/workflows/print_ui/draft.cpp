/*
 * Turns the print dialog's raw choices into what the print code takes. PrintDraft::settings
 * resolves the pages and the sheet layout or returns a message, PrintDraft::job gathers the
 * options for the printer, and choose_printer keeps the draft's printer in step with a new list.
 */
#include "quarn_desktop/workflows/print_ui/draft.hpp"

#include <algorithm>
#include <utility>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::workflows::print_ui::draft {

std::expected<ps::Settings, std::string> PrintDraft::settings(std::uint64_t page_count,
                                                              std::span<const std::string> labels) const {
  // Sheets meant for cutting must come out single-sided, so this refusal
  // wins over anything the page range may say.
  if (layout == LayoutTab::Multiple && page_order == ps::PageOrder::CutAndStack &&
      (two_sided == weft_print::Duplex::TwoSidedLongEdge || two_sided == weft_print::Duplex::TwoSidedShortEdge))
    return std::unexpected(std::string(kCutAndStackTwoSided));

  namespace range = quarn_print::range;
  // Starts as the no-pages error, which stands if no case below assigns a selection.
  std::expected<std::vector<std::uint64_t>, quarn_print::PrintError> chosen = std::unexpected(
      quarn_print::PrintError::no_pages());
  switch (pages) {
    case Pages::All: chosen = range::select_pages(page_count, std::nullopt, labels, subset, reverse); break;
    case Pages::CurrentPage: {
      const std::uint64_t current[] = {current_page};
      chosen = range::select_listed(page_count, current, subset, reverse);
      break;
    }
    case Pages::Range: chosen = range::select_pages(page_count, page_range, labels, subset, reverse); break;
    case Pages::Selected: chosen = range::select_listed(page_count, selected_pages, subset, reverse); break;
  }
  // The error's text passes through i18n::t here, so the dialog gets it translated.
  if (!chosen) return std::unexpected(chosen.error().said([](std::string_view s) { return i18n::t(s); }));

  ps::Settings out;
  out.pages = std::move(*chosen);
  switch (layout) {
    case LayoutTab::Size: {
      ps::SizeMode mode = size;
      // The typed scale is taken from custom_scale, so a percent left in the size mode from
      // earlier doesn't count.
      if (mode.kind == ps::SizeMode::Kind::Custom) mode.percent = custom_scale;
      out.layout.value = ps::Size{mode};
      break;
    }
    case LayoutTab::Poster: out.layout.value = ps::Poster{cut_marks, tile_scale, overlap}; break;
    case LayoutTab::Multiple: {
      // Zero pages per sheet becomes 1 and 1000 becomes 256. The grid is worked out by
      // Layout::multiple, and the other choices are then filled into a copy of it.
      ps::Layout grid = ps::Layout::multiple(static_cast<std::uint32_t>(std::clamp<std::size_t>(per_sheet, 1, 256)));
      auto multiple = std::get<ps::Multiple>(grid.value);
      multiple.order = page_order;
      multiple.border = border;
      multiple.auto_rotate = auto_rotate;
      out.layout.value = multiple;
      break;
    }
    case LayoutTab::Booklet: out.layout.value = ps::Booklet{booklet_subset, binding}; break;
    case LayoutTab::Label: out.layout.value = ps::Label{upside_down}; break;
  }
  if (as_image) out.as_image = ps::ImageMode{resolution, grayscale};
  const auto& row = ps::PAPERS[std::min(paper, ps::PAPERS.size() - 1)];
  out.paper = {row.width, row.height};
  out.orientation = orientation;
  out.content = content;
  out.label_areas = label_areas;
  return out;
}

// Some layouts decide the sides themselves, whatever two_sided says.
weft_print::Job PrintDraft::job(std::string title) const {
  weft_print::Job out;
  out.title = std::move(title);
  out.printer = printer;
  out.copies = copies == 0 ? 1 : copies;
  out.collate = collate;
  out.grayscale = grayscale;
  out.duplex = two_sided;
  // Printing both booklet sides needs the short edge, and a single side goes out one-sided. For
  // cut and stack, settings refuses the two-sided choices, but an unset one gets through, and here
  // it becomes one-sided instead of being left to the printer.
  if (layout == LayoutTab::Booklet)
    out.duplex = booklet_subset == ps::BookletSubset::Both ? weft_print::Duplex::TwoSidedShortEdge
                                                           : weft_print::Duplex::OneSided;
  else if (layout == LayoutTab::Multiple && page_order == ps::PageOrder::CutAndStack)
    out.duplex = weft_print::Duplex::OneSided;
  if (auto media = ps::media_option(paper)) out.options.push_back(std::move(*media));
  return out;
}

// Keeps a deliberate choice while it is still available. Chosen with no printer means Save as PDF,
// which needs no entry in the list.
void choose_printer(PrintDraft& draft, const std::vector<weft_print::Printer>& list) {
  if (draft.printer_chosen) {
    // Save as PDF ends every printer list the dialog offers, so a chosen
    // one is always in the new list.
    if (!draft.printer) return;
    if (std::ranges::any_of(list, [&](const auto& p) { return p.name == *draft.printer; })) return;
  }
  // Reached when nothing was chosen or the chosen printer is gone. The pick below is automatic, so
  // a later list may replace it.
  draft.printer_chosen = false;
  auto it = std::ranges::find_if(list, [](const auto& p) { return p.is_default; });
  // The system default comes first, then the first printer; an empty list leaves none.
  if (it == list.end() && !list.empty()) it = list.begin();
  draft.printer = it == list.end() ? std::nullopt : std::optional<std::string>(it->name);
}

}  // namespace quarn_desktop::workflows::print_ui::draft
