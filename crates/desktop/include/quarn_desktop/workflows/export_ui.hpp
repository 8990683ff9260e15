#pragma once
// Exporting the active document's pages as page images, as one text file or
// as the images they hold: the dialog's settings and body, and the run that
// writes the files into a folder on the "quarn-export" thread. The run
// reports through the application's shared export progress; the frame turns
// that into the "Exporting… k of n" and final toasts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/dialogs/marks_ui.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_engine/export.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::export_ui {

using state::ExportKind;
using quarn_engine::exports::ImageFormat;

// All pages or from .. to, and the even or odd ones of those: the row the
// marks dialogs show.
using PageRange = dialogs::marks_ui::PageRange;

// Kept by the application for the whole run of the program.
struct ExportSettings {
  double dpi = 150;
  ImageFormat format = ImageFormat::Png;
  std::uint8_t quality = 85;  // JPEG only
  std::uint32_t min_size = 0;  // "Export All Images": 0 is no limit
  PageRange range;
};

// "150 pixels/inch".
std::string dpi_label(double dpi);
// "No limit", "16 pixels".
std::string min_size_label(std::uint32_t pixels);
// Choosing a format in the Format list: "JPEG" starts at quality 85 unless
// JPEG is already chosen, when the user's quality stays.
void choose_format(ExportSettings& settings, ImageFormat chosen);
// The file stem of every output: trailing ".pdf" removed, then trailing
// ".PDF" (Report.pdf → Report, a.pdf.pdf → a, Mixed.Pdf stays).
std::string export_stem(std::string_view file_name);

struct BodyResult {
  bool export_ = false;
  bool cancel = false;
};
// One frame of the export dialog of `kind` over a document of `page_count`
// pages (0 without one).
BodyResult body(weft_ui::tk::Ui& ui, ExportSettings& settings, std::size_t page_count, ExportKind kind,
                float text_size);

// Everything the run needs, copied on the UI thread.
struct ExportRequest {
  // With the document's page text as it stood, for the text export.
  quarn_engine::exports::ExportSource source;
  std::vector<std::size_t> pages;
  std::string stem;
  double dpi = 150;
  std::uint32_t min_size = 0;
  ImageFormat format = ImageFormat::Png;
  std::uint8_t quality = 85;
  ExportKind kind = ExportKind::Image;
  std::size_t page_count = 0;
};

// Progress of the run: (files done, pages listed).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Writes the request's files into `folder` and answers the final message
// without the folder ("Exported 10 images", "Export stopped: …"). Never
// fails; no name in the folder is ever written over.
std::string run(const ExportRequest& request, const std::filesystem::path& folder, const Progress& progress);

}  // namespace quarn_desktop::workflows::export_ui
