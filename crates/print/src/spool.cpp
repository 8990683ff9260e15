/*
 * Passes a print-ready PDF and its job to weft_print and turns a failure there into a PrintError
 * that carries the same message. Both submit overloads go through submit_with_progress with a
 * progress callback that ignores its reports. Each operation has one overload that takes the
 * platform service and one that leaves it to weft_print.
 */
#include "quarn_print/spool.hpp"

#include <utility>

namespace quarn_print::spool {

// Copies field by field, so a field not named here reaches the spooler with its default value. A
// setting that has to take effect in print needs a line here.
weft_print::Job spooled(const weft_print::Job& job) {
  weft_print::Job copy;
  copy.title = job.title;
  copy.options = job.options;
  copy.printer = job.printer;
  copy.copies = job.copies;
  copy.collate = job.collate;
  copy.grayscale = job.grayscale;
  copy.duplex = job.duplex;
  return copy;
}

namespace {

template <typename T>
std::expected<T, PrintError> as_print_error(std::expected<T, weft_print::Error> result) {
  if (!result) return std::unexpected(PrintError::spool(std::move(result.error().message)));
  // A void result has no value to move out, so success is returned as an empty expected.
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*result);
}

}  // namespace

std::expected<std::string, PrintError> submit_with_progress(std::span<const std::uint8_t> pdf,
                                                            const weft_print::Job& job,
                                                            const weft_print::Progress& progress,
                                                            weft_print::platform::Platform& service) {
  return as_print_error(weft_print::submit_with_progress(pdf, spooled(job), progress, service));
}

std::expected<std::string, PrintError> submit_with_progress(std::span<const std::uint8_t> pdf,
                                                            const weft_print::Job& job,
                                                            const weft_print::Progress& progress) {
  return as_print_error(weft_print::submit_with_progress(pdf, spooled(job), progress));
}

std::expected<std::string, PrintError> submit(std::span<const std::uint8_t> pdf, const weft_print::Job& job,
                                              weft_print::platform::Platform& service) {
  // The qualifier matters: the weft_print arguments would otherwise bring the function of the same
  // name in that namespace into overload resolution.
  return spool::submit_with_progress(pdf, job, weft_print::ignore_progress, service);
}

std::expected<std::string, PrintError> submit(std::span<const std::uint8_t> pdf, const weft_print::Job& job) {
  return spool::submit_with_progress(pdf, job, weft_print::ignore_progress);
}

std::expected<void, PrintError> open_printer_preferences(const std::string& name,
                                                         weft_print::platform::Platform& service) {
  return as_print_error(weft_print::open_printer_preferences(name, service));
}

std::expected<void, PrintError> open_printer_preferences(const std::string& name) {
  return as_print_error(weft_print::open_printer_preferences(name));
}

}  // namespace quarn_print::spool
