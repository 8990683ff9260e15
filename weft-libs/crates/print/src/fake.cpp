// The scripted printing service of the tests.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "weft_print/platform.hpp"

namespace weft_print::platform {

// An unset printers value selects the failure path, so an empty list and a failed listing are two
// different scripts.
std::expected<Listed, Error> Fake::list() {
  if (!printers) return std::unexpected(list_error);
  return *printers;
}

std::expected<std::string, Error> Fake::capabilities(const std::string& printer) {
  // Counted before the lookup, so a query for an unknown printer adds to the count too.
  ++capability_calls;
  for (const auto& [name, text] : caps)
    if (name == printer) return text;
  return std::unexpected(Error{"Cannot get print capabilities"});
}

std::expected<std::string, Error> Fake::merge(const std::string& printer, const std::string& ticket) {
  if (merger) return merger(printer, ticket);
  return ticket;
}

std::expected<void, Error> Fake::send(const std::string& printer, const std::filesystem::path& file,
                                      const std::string& document_name, const std::string& ticket,
                                      std::size_t pages, const std::function<void(std::size_t)>& progress) {
  if (throw_on_send) throw std::runtime_error("the scripted service fails");
  const std::size_t index = sent.size();
  // The index is the number of sends recorded so far, failed ones included: send_failures[1]
  // governs the second recorded send, and sends past the end of the script succeed.
  if (index < send_failures.size() && send_failures[index]) {
    // A scripted failure is still recorded, with empty bytes and without any progress call.
    sent.push_back({printer, {}, file, document_name, ticket, pages});
    return std::unexpected(*send_failures[index]);
  }
  std::ifstream in(file, std::ios::binary);
  // The contents are copied now, so the record outlives the file.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sent.push_back({printer, std::move(bytes), file, document_name, ticket, pages});
  // Pages are reported from 1 to pages; zero pages report nothing.
  for (std::size_t p = 1; p <= pages; ++p) progress(p);
  return {};
}

std::expected<void, std::string> Fake::start(const std::vector<std::string>& argv) {
  if (start_failure) return std::unexpected(*start_failure);
  started.push_back(argv);
  return {};
}

}  // namespace weft_print::platform
