#pragma once
// The Print dialog's choices, one record for the whole program, and the two
// conversions the rest of printing needs: print settings for the preview and
// the print-ready PDF, and the spool job for a printer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_desktop/prefs/values.hpp"
#include "quarn_print/range.hpp"
#include "quarn_print/settings.hpp"
#include "weft_print/job.hpp"

namespace quarn_desktop::workflows::print_ui::draft {

namespace ps = quarn_print::settings;

enum class Pages : std::uint8_t { All, CurrentPage, Range, Selected };
// The dialog's tabs, in their order (not the print library's variant order).
enum class LayoutTab : std::uint8_t { Size, Poster, Multiple, Booklet, Label };

// The paper table's label paper and its default row.
inline constexpr std::size_t kLabelPaper = 19;
inline constexpr std::size_t kDefaultPaper = 4;

struct PrintDraft {
  std::optional<std::size_t> label_return_paper;
  ps::SizeMode size = ps::SizeMode::fit();
  std::vector<weft_print::Printer> printers;
  std::string page_range;
  std::vector<std::uint64_t> selected_pages;
  std::vector<std::optional<ps::LabelArea>> label_areas;
  std::optional<std::vector<std::uint64_t>> label_areas_pages;
  std::optional<std::string> printer;  // none: Save as PDF
  std::optional<std::string> preferences_error;
  double custom_scale = 100;
  std::size_t per_sheet = 2;
  double tile_scale = 200;
  double overlap = 18;
  double resolution = 300;
  std::size_t paper = kDefaultPaper;
  std::size_t sheet = 0;
  std::uint64_t current_page = 0;
  std::uint32_t copies = 1;
  bool looking = false;
  bool printer_chosen = false;
  bool collate = true;
  bool grayscale = false;
  bool reverse = false;
  bool border = false;
  bool auto_rotate = true;
  ps::Binding binding = ps::Binding::Left;
  bool cut_marks = true;
  bool as_image = false;
  bool upside_down = false;
  quarn_print::range::Subset subset = quarn_print::range::Subset::All;
  ps::BookletSubset booklet_subset = ps::BookletSubset::Both;
  ps::Orientation orientation = ps::Orientation::Auto;
  prefs::Unit units = prefs::Unit::Millimetres;
  std::optional<weft_print::Duplex> two_sided;  // none: the printer's default
  Pages pages = Pages::All;
  ps::Content content = ps::Content::DocumentAndMarkups;
  LayoutTab layout = LayoutTab::Size;
  ps::PageOrder page_order = ps::PageOrder::Horizontal;

  // The settings of this draft for a document of `page_count` pages, or the
  // English text of why there are none (shown through the UI lookup).
  std::expected<ps::Settings, std::string> settings(std::uint64_t page_count,
                                                    std::span<const std::string> labels) const;
  // The spool job for the chosen printer; `title` is the document's file name.
  weft_print::Job job(std::string title) const;
};

inline constexpr std::string_view kCutAndStackTwoSided =
    "Cut and stack needs Two-sided: Off. Print single-sided sheets.";

// The printer a list gives the draft: a chosen destination that is still
// offered stays; otherwise the list's default, else its first, else none
// (Save as PDF), and the choice counts as not made.
void choose_printer(PrintDraft& draft, const std::vector<weft_print::Printer>& list);

}  // namespace quarn_desktop::workflows::print_ui::draft

namespace quarn_desktop::workflows::print_ui {

// The text the Print dialog shows for a printer: its name as the spooler
// lists it, which is also the name a job is sent to.
inline std::string printer_label(const std::string& name) { return name; }

}  // namespace quarn_desktop::workflows::print_ui
