#pragma once
// The seam between the print library and the spooler: a print-ready PDF and
// its job go to the spooler, and every failure comes back as a PrintError
// with the spooler's own message, so callers show one error type.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "quarn_print/error.hpp"
#include "weft_print/job.hpp"
#include "weft_print/platform.hpp"
#include "weft_print/print.hpp"

namespace quarn_print::spool {

// A field-by-field copy of the job as the spooler receives it: an absent
// printer stays absent (the default printer), option pairs keep their order.
weft_print::Job spooled(const weft_print::Job& job);

// Sends the PDF and blocks until the spooler has finished; `progress` is
// called on this thread with (sheets sent, sheets in all). The spooler's
// summary is returned unchanged.
std::expected<std::string, PrintError> submit_with_progress(std::span<const std::uint8_t> pdf,
                                                            const weft_print::Job& job,
                                                            const weft_print::Progress& progress,
                                                            weft_print::platform::Platform& service);
std::expected<std::string, PrintError> submit_with_progress(std::span<const std::uint8_t> pdf,
                                                            const weft_print::Job& job,
                                                            const weft_print::Progress& progress);
// The same without progress reports: blocks until the spooler returns.
std::expected<std::string, PrintError> submit(std::span<const std::uint8_t> pdf, const weft_print::Job& job,
                                              weft_print::platform::Platform& service);
std::expected<std::string, PrintError> submit(std::span<const std::uint8_t> pdf, const weft_print::Job& job);

// Opens the printer's own settings page.
std::expected<void, PrintError> open_printer_preferences(const std::string& name,
                                                         weft_print::platform::Platform& service);
std::expected<void, PrintError> open_printer_preferences(const std::string& name);

}  // namespace quarn_print::spool
