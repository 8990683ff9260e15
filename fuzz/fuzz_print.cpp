// The spooler's readers over arbitrary bytes: the print-ready PDF read back
// as sheets, the quarter-turn plan and both job updates written over what
// was read, and the ticket and capabilities readers (the printer's answers
// are outside bytes too). Whatever the input, each gives a result or an
// error and never crashes; a written update must read back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "weft_print/sheets.hpp"
#include "weft_print/ticket.hpp"

namespace {

void sheets(std::span<const std::uint8_t> bytes) {
  namespace sh = weft_print::sheets;
  auto read = sh::read(bytes);
  if (!read) return;
  auto edits = sh::plan(*read, 612, 792);
  if (!edits) edits = sh::plan(*read, 792, 612);
  const std::span<const sh::Edit> turns = edits ? std::span<const sh::Edit>(*edits) : std::span<const sh::Edit>();
  for (auto repeat : {std::optional<sh::Repeat>{}, std::optional<sh::Repeat>{sh::Repeat{2, true}}}) {
    auto written = read->write(turns, repeat);
    if (!written || !*written) continue;
    // What the spooler sends must be a file it can read again.
    if (auto again = sh::read(**written); !again) {
      std::fprintf(stderr, "fuzz_print: the job update does not read back: %s\n", again.error().c_str());
      if (std::FILE* f = std::fopen("crash-input", "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
      std::abort();
    }
  }
}

void tickets(std::string_view text) {
  namespace tk = weft_print::ticket;
  auto document = tk::parse(text);
  if (document && document->root) {
    // As capabilities: the paper for a Letter sheet put into the job's ticket.
    const auto papers = tk::papers(*document->root);
    if (auto row = tk::matching_paper(papers, 612, 792))
      (void)tk::with_paper(tk::job_ticket(weft_print::Job{}, false), *document->root, papers[*row]);
    (void)tk::vendor_prefixes(*document);
    (void)tk::prefixes_resolve(*document);
    (void)tk::serialize(*document->root);
  }
  (void)tk::verify_ticket(text, 215900, 279400, false);
  weft_print::Job job;
  job.copies = 3;
  job.grayscale = true;
  job.duplex = weft_print::Duplex::TwoSidedLongEdge;
  (void)tk::verify_job_options(text, job, 3, tk::Offered::Yes, tk::Offered::Unknown, tk::Offered::No);
  (void)tk::declared_prefixes(text, text.find('<') == std::string_view::npos ? 0 : text.find('<'));
  (void)tk::one_job_sides(text);
  (void)tk::offers(text);
  (void)tk::two_sided(text);
  (void)tk::respell(text, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  sheets(bytes);
  // The stream decoder on its own, with and without a zlib header.
  (void)weft_print::sheets::inflate(bytes, true, std::size_t{1} << 20);
  (void)weft_print::sheets::inflate(bytes, false, std::size_t{1} << 20);
  tickets(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
