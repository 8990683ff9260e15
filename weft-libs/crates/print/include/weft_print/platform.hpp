#pragma once
// What the spooler asks of the system's printing service, behind one
// interface: the CUPS implementation for real printers and a scripted Fake
// for tests. Tickets and capabilities travel as Print Schema text, so the
// checks above this seam are the same whichever service answers.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft_print/job.hpp"

namespace weft_print::platform {

struct Listed {
  std::vector<std::string> names;  // in the service's order
  std::optional<std::string> default_name;
};

// The sentence a failure to list the printers begins with.
inline constexpr std::string_view kListFailed = "Failed to enum printer device";
// Its reason when no print service could be reached at all (no scheduler
// running), whatever the system's own error text for the connection.
inline constexpr std::string_view kNoService = "no print service answers";
// That sentence followed by the reason ("Failed to enum printer device:
// Connection refused"); the sentence alone for no reason.
Error list_failure(std::string_view reason);

class Platform {
 public:
  virtual ~Platform() = default;
  // The installed printers; the error reads "Failed to enum printer device"
  // (list_failure), with the service's reason where it has one.
  virtual std::expected<Listed, Error> list() = 0;
  // The printer's capabilities document for no ticket.
  virtual std::expected<std::string, Error> capabilities(const std::string& printer) = 0;
  // The printer's merge of the ticket: what it will really do.
  virtual std::expected<std::string, Error> merge(const std::string& printer, const std::string& ticket) = 0;
  // Sends the job file whole as one job with the merged ticket; calls
  // `sent` with the pages sent so far (up to `pages`).
  virtual std::expected<void, Error> send(const std::string& printer, const std::filesystem::path& file,
                                          const std::string& document_name, const std::string& ticket,
                                          std::size_t pages, const std::function<void(std::size_t)>& sent) = 0;
  // Starts a program (an absolute path and its arguments) and returns at once.
  virtual std::expected<void, std::string> start(const std::vector<std::string>& argv) = 0;
};

// The system's CUPS service (the default scheduler).
std::unique_ptr<Platform> cups();

// A scripted service for tests: printers, their capabilities and merges as
// given, every send and start recorded.
class Fake : public Platform {
 public:
  struct Sent {
    std::string printer;
    std::vector<std::uint8_t> bytes;  // the job file as it was when sent
    std::filesystem::path file;
    std::string document_name;
    std::string ticket;
    std::size_t pages = 0;
  };

  std::optional<Listed> printers;  // none: listing fails, with list_error
  Error list_error = list_failure("");
  // Capabilities per printer; a printer missing here fails with "Cannot get
  // print capabilities".
  std::vector<std::pair<std::string, std::string>> caps;
  // The merge; by default the ticket comes back as it went in.
  std::function<std::expected<std::string, Error>(const std::string& printer, const std::string& ticket)> merger;
  // Outcome of the n-th send (0-based); missing entries succeed.
  std::vector<std::optional<Error>> send_failures;
  bool throw_on_send = false;
  std::optional<std::string> start_failure;

  std::vector<Sent> sent;
  std::vector<std::vector<std::string>> started;
  std::size_t capability_calls = 0;

  std::expected<Listed, Error> list() override;
  std::expected<std::string, Error> capabilities(const std::string& printer) override;
  std::expected<std::string, Error> merge(const std::string& printer, const std::string& ticket) override;
  std::expected<void, Error> send(const std::string& printer, const std::filesystem::path& file,
                                  const std::string& document_name, const std::string& ticket, std::size_t pages,
                                  const std::function<void(std::size_t)>& sent) override;
  std::expected<void, std::string> start(const std::vector<std::string>& argv) override;
};

}  // namespace weft_print::platform
