#pragma once
// The spooler's entry points: send a print-ready PDF to a printer, list the
// printers, open a printer's settings page.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "weft_print/job.hpp"
#include "weft_print/platform.hpp"
#include "weft_print/sheets.hpp"

namespace weft_print {

using Progress = std::function<void(std::size_t done, std::size_t total)>;

// The progress of the entry points that report none: takes (done, total)
// and does nothing. It holds no data, so one object serves every call.
struct IgnoreProgress {
  void operator()(std::size_t, std::size_t) const {}
};
inline constexpr IgnoreProgress ignore_progress{};

// Reads the sheets back, checks their paper, builds and verifies the ticket
// with the printer, and sends the job (repeating the sheets or sending one
// job per copy when the printer cannot collate). The summary on success
// ("spooled 2 sheet(s)"); nothing is sent on a refusal. `progress` is called
// on the caller's thread only.
std::expected<std::string, Error> submit_with_progress(std::span<const std::uint8_t> pdf, const Job& job,
                                                       const Progress& progress, platform::Platform& service);
std::expected<std::string, Error> submit_with_progress(std::span<const std::uint8_t> pdf, const Job& job,
                                                       const Progress& progress);
// Without progress reports.
std::expected<std::string, Error> submit(std::span<const std::uint8_t> pdf, const Job& job);

// The installed printers, sorted by name (bytes), each name once. When the
// service cannot list them the error reads "Failed to enum printer device",
// followed by the service's reason where it gives one.
std::expected<std::vector<Printer>, Error> list_printers(platform::Platform& service);
std::expected<std::vector<Printer>, Error> list_printers();

// The same list, empty when the printers cannot be listed: for a dialog
// that shows a failure to list as "no printers were found".
std::vector<Printer> printers(platform::Platform& service);
std::vector<Printer> printers();

// Opens the printer's settings page in the system's web browser.
std::expected<void, Error> open_printer_preferences(const std::string& name, platform::Platform& service);
std::expected<void, Error> open_printer_preferences(const std::string& name);

// The file name a job's title gives ("Report.PDF" gives "Report.pdf").
std::string job_file_name(std::string_view title);

// The ticket the printer will print with, verified, and its paper (µm).
struct DriverTicket {
  std::string bytes;
  std::uint32_t width_um = 0, height_um = 0;
};
std::expected<DriverTicket, Error> driver_ticket(platform::Platform& service, const std::string& printer,
                                                 const Job& job, double width, double height, bool landscape);

}  // namespace weft_print
