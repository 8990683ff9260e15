// Submitting the sheets of a print-ready PDF: checks before anything is
// sent, the ticket the printer confirms, the collation strategy, and the
// job file in a private folder that is always removed.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <stdlib.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <unicode/uchar.h>

#include "quarn_platform/channel.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_print/print.hpp"
#include "weft_print/ticket.hpp"

namespace weft_print {
namespace fs = std::filesystem;
namespace {

using ticket::Offered;

// The job's private folder, removed with everything in it when the
// submission ends, however it ends.
class JobFolder {
 public:
  // mkdtemp replaces the X's inside `pattern` and creates the folder with access for its owner
  // only, so `pattern` then holds the real path.
  static std::expected<JobFolder, Error> make() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "weft-print-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      return std::unexpected(Error{fmt::format("the print job could not be written: {}", std::strerror(errno))});
    return JobFolder(pattern);
  }
  // The source path is cleared explicitly, since a moved-from path need not be empty, and the
  // source's destructor would then delete the folder still in use.
  JobFolder(JobFolder&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  JobFolder& operator=(JobFolder&&) = delete;
  ~JobFolder() {
    if (path_.empty()) return;
    // The error-code form keeps remove_all from throwing out of a destructor; a folder that cannot
    // be removed is left without a report.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit JobFolder(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
};

// How the copies were made. With `repeat` set, one job carries a file that contains all copies;
// with `jobs` above 1, each copy went as its own job; otherwise the ticket alone asks for the
// copies.
struct Outcome {
  std::optional<sheets::Repeat> repeat;
  std::size_t jobs = 1;
};

// The pointers and the span borrow from submit_with_progress(), which stays blocked in run() until
// the worker has been joined.
struct WorkerInput {
  std::string printer;
  fs::path file;
  const Job* job;
  const sheets::Sheets* sheets;
  std::span<const std::uint8_t> pdf;
  double width, height;
  bool landscape;
};

// The flush comes before the last check because write() may only fill a buffer; a full disk could
// otherwise show up only in the destructor, where nothing reports it.
std::expected<void, Error> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.flush();
  if (!out) return std::unexpected(Error{fmt::format("the print job could not be written: {}", std::strerror(errno))});
  return {};
}

// Runs on the worker thread: gets a ticket, decides how copies are collated, writes the file, then
// sends it one or more times. Nothing is sent until the ticket has passed its checks and the file
// is complete.
std::expected<Outcome, Error> work(platform::Platform& service, const WorkerInput& in,
                                   const std::function<void(std::size_t, std::size_t)>& report) {
  const Job& job = *in.job;
  const std::size_t n = in.sheets->sheets.size();
  auto made = driver_ticket(service, in.printer, job, in.width, in.height, in.landscape);
  if (!made) return std::unexpected(made.error());
  std::string ticket_bytes = made->bytes;
  // The first check runs without knowing what the printer offers. The capabilities are fetched
  // only if it fails or if collation matters.
  auto checked = ticket::verify_job_options(ticket_bytes, job, n, Offered::Unknown, Offered::Unknown,
                                            Offered::Unknown);
  const std::uint32_t c = clamped_copies(job.copies);
  // With one sheet or one copy, the output order is the same collated or not, so the extra work is
  // skipped.
  const bool collation_matters = job.collate && n > 1 && c > 1;
  std::size_t jobs = 1;
  std::optional<sheets::Repeat> repeat;
  if (!checked || collation_matters) {
    ticket::Offers offers;
    if (auto caps = service.capabilities(in.printer)) offers = ticket::offers(*caps);
    // Only a definite No leads to collating here. With any other answer the job stays in the
    // printer's hands, provided its ticket passes.
    if (collation_matters && offers.collation == Offered::No) {
      Job single = job;
      // The copies will come from the file or from separate jobs, so the ticket must ask for one.
      // Otherwise three copies in the file times three in the ticket would give nine.
      single.copies = 1;
      auto one = driver_ticket(service, in.printer, single, in.width, in.height, in.landscape);
      if (!one) return std::unexpected(one.error());
      auto ok = ticket::verify_job_options(one->bytes, single, n, offers.two_sided, offers.grayscale,
                                           offers.collation);
      if (!ok) return std::unexpected(ok.error());
      ticket_bytes = one->bytes;
      const ticket::Sides sides = ticket::one_job_sides(ticket_bytes);
      // Copies in one file need to know whether an odd sheet count must be padded. If the ticket
      // does not tell, each copy goes as its own job and starts on a fresh sheet of paper.
      if (sides == ticket::Sides::Unknown) {
        jobs = c;
      } else {
        repeat = sheets::Repeat{c, sides == ticket::Sides::TwoSided};
      }
    } else if (!checked) {
      auto again = ticket::verify_job_options(ticket_bytes, job, n, offers.two_sided, offers.grayscale,
                                              offers.collation);
      if (!again) return std::unexpected(again.error());
    }
  }
  auto edits = sheets::plan(*in.sheets, in.width, in.height);
  if (!edits) return std::unexpected(Error{edits.error()});
  std::vector<std::uint8_t> written;
  // Points at the caller's PDF or at `written`, which is declared outside the branches so that it
  // lives until the file is on disk.
  std::span<const std::uint8_t> bytes = in.pdf;
  if (repeat) {
    auto out = in.sheets->write(*edits, repeat);
    if (!out) return std::unexpected(Error{out.error()});
    if (*out) {
      written = std::move(**out);
      bytes = written;
    } else {
      // No output from write() means the copies cannot be put in one file, so they go as separate
      // jobs. The ticket already asks for one copy, so the total stays right.
      jobs = repeat->copies;
      repeat.reset();
    }
  }
  // Also reached after the fallback above, since the pages may still need their edits. If there is
  // nothing to change, the original bytes are sent.
  if (!repeat && !edits->empty()) {
    auto out = in.sheets->write(*edits, std::nullopt);
    if (!out) return std::unexpected(Error{out.error()});
    if (*out) {
      written = std::move(**out);
      bytes = written;
    }
  }
  if (auto w = write_file(in.file, bytes); !w) return std::unexpected(w.error());
  // Counts the pages in the file, including a filler page after every copy but the last when an
  // odd number of sheets prints on both sides. Three sheets, two copies, two-sided: (3 + 1) * 2 -
  // 1 = 7.
  const std::size_t count = repeat ? (n + (repeat->two_sided && n % 2 ? 1 : 0)) * repeat->copies -
                                         (repeat->two_sided && n % 2 ? 1 : 0)
                                   : n;
  const std::string document_name = in.file.filename().empty() ? in.file.string() : in.file.filename().string();
  for (std::size_t i = 0; i < jobs; ++i) {
    // Progress runs over all jobs together: with 3 jobs of 5 pages, page 2 of the second job
    // reports 7 of 15.
    report(i * count, jobs * count);
    auto sent = service.send(in.printer, in.file, document_name, ticket_bytes, count,
                             [&](std::size_t pages) { report(i * count + pages, jobs * count); });
    if (!sent) {
      // If the first job fails, no copy went out and the plain reason is enough. Later, the
      // message must say how many copies were already sent, so that the user does not print them
      // again.
      if (i == 0) return std::unexpected(sent.error());
      return std::unexpected(Error{fmt::format(
          "{} of {} copies were sent, each as a job of its own, and the next was not: {}", i, jobs,
          sent.error().message)});
    }
  }
  return Outcome{repeat, jobs};
}

// Runs the worker on its own thread "print job" and relays its progress to
// the caller's thread through a channel of one report.
std::expected<Outcome, Error> run(platform::Platform& service, const WorkerInput& in, const Progress& progress) {
  using Report = std::pair<std::size_t, std::size_t>;
  auto [tx, rx] = quarn_platform::channel::bounded<Report>(1);
  std::optional<std::expected<Outcome, Error>> result;
  bool threw = false;
  std::jthread worker;
  try {
    worker = quarn_platform::thread::spawn("print job", [&, tx = std::move(tx)]() mutable {
      // An exception leaving a thread's function would end the whole program, so it is turned into
      // a flag that the caller reads after the join.
      try {
        result = work(service, in, [&](std::size_t done, std::size_t total) { tx.send(Report{done, total}); });
      } catch (...) {
        threw = true;
      }
      // Stands after the catch so that the receiving loop below ends on success and after an
      // exception alike.
      tx.close();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(Error{fmt::format("the print job could not be started: {}", e.what())});
  }
  while (auto r = rx.recv()) {
    if (progress) progress(r->first, r->second);
  }
  // `result` and `threw` are plain variables written by the worker; the join is what makes reading
  // them here well defined.
  worker.join();
  if (threw || !result)
    return std::unexpected(
        Error{"the print job stopped unexpectedly; check the printer's queue before printing again"});
  return std::move(*result);
}

// The usual description of the first bad byte sequence, if any.
std::optional<std::string> utf8_fault(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto step = quarn_platform::utf8::decode(s, pos);
    if (step.valid) {
      pos += step.len;
      continue;
    }
    const auto lead = static_cast<unsigned char>(s[pos]);
    // The length promised by the lead byte. Continuation bytes, C0, C1 and values above F4 cannot
    // start a sequence and give 0.
    const std::size_t want = lead > 0xF4 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (want && pos + step.len == s.size() && s.size() - pos < want)
      return fmt::format("incomplete utf-8 byte sequence from index {}", pos);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.len, pos);
  }
  return std::nullopt;
}

// The ICU test accepts letters and digits of any script, so accented and non-Latin titles keep
// their characters; a slash or colon does not pass.
bool kept_char(char32_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '_';
}

}  // namespace

// Turns a title into a single file name with no path separators: "Report: Q1/Q2.pdf" becomes
// "Report_ Q1_Q2.pdf".
std::string job_file_name(std::string_view title) {
  if (title.ends_with(".pdf") || title.ends_with(".PDF")) title.remove_suffix(4);
  std::string cleaned;
  std::size_t pos = 0;
  // The limit counts characters and not bytes, so a multi-byte character is never cut in half.
  for (int count = 0; pos < title.size() && count < 100; ++count) {
    const std::size_t start = pos;
    const char32_t c = quarn_platform::utf8::next_lossy(title, pos);
    if (kept_char(c) && c != 0xFFFD) {
      cleaned.append(title.substr(start, pos - start));
    } else {
      cleaned.push_back('_');
    }
  }
  while (!cleaned.empty() && (cleaned.back() == '.' || cleaned.back() == ' ')) cleaned.pop_back();
  std::size_t lead = 0;
  while (lead < cleaned.size() && std::string_view(" \t\r\n\f\v").find(cleaned[lead]) != std::string_view::npos) ++lead;
  cleaned.erase(0, lead);
  // A title of only dots or spaces has been trimmed to nothing by now.
  if (cleaned.empty()) return "Print.pdf";
  // Windows device names are reserved whatever their case or extension, so only the part before
  // the first dot is compared, in capitals. "com1.notes" has the stem COM1 and becomes
  // "_com1.notes.pdf"; "COM10" is left alone.
  std::string stem = cleaned.substr(0, cleaned.find('.'));
  while (!stem.empty() && std::string_view(" \t\r\n\f\v").find(stem.back()) != std::string_view::npos) stem.pop_back();
  for (char& ch : stem)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  const bool reserved = stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" ||
                        (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' &&
                         stem[3] <= '9');
  return (reserved ? "_" : "") + cleaned + ".pdf";
}

// Builds a ticket for the paper that fits the page, has the service merge it for the printer, and
// checks the merged text. Sizes are in points, 72 to the inch.
std::expected<DriverTicket, Error> driver_ticket(platform::Platform& service, const std::string& printer,
                                                 const Job& job, double width, double height, bool landscape) {
  auto caps_text = service.capabilities(printer);
  if (!caps_text) return std::unexpected(caps_text.error());
  auto caps = ticket::parse(*caps_text);
  if (!caps) return std::unexpected(Error{"Failed to parse print capabilities"});
  const auto list = ticket::papers(*caps->root);
  // Gives an index into `list`, so `list` must stay unchanged until the last use of `*chosen`
  // below.
  auto chosen = ticket::matching_paper(list, width, height);
  if (!chosen)
    return std::unexpected(Error{fmt::format(
        "{} has no {:.2f} × {:.2f} inch paper; choose a paper size it has, or add this one in its driver", printer,
        width / 72, height / 72)});
  auto text = ticket::with_paper(ticket::job_ticket(job, landscape), *caps->root, list[*chosen]);
  if (!text) return std::unexpected(text.error());
  auto merged = service.merge(printer, *text);
  if (!merged) return std::unexpected(merged.error());
  // In the printer's own prefixes; a printer whose default ticket cannot be
  // had keeps the merged ticket as it is.
  if (auto printer_default = service.merge(printer, ticket::empty_ticket()))
    *merged = ticket::respell(*merged, *printer_default);
  if (auto bad = utf8_fault(*merged)) return std::unexpected(Error{*bad});
  // The merge may change what was asked for, so the final text is checked against the chosen paper
  // and orientation before it is returned.
  auto paper = ticket::verify_ticket(*merged, list[*chosen].width_um, list[*chosen].height_um, landscape);
  if (!paper) return std::unexpected(paper.error());
  return DriverTicket{std::move(*merged), paper->first, paper->second};
}

// Every check that needs no printer comes first, then the choice of printer, and only then the
// folder and the worker.
std::expected<std::string, Error> submit_with_progress(std::span<const std::uint8_t> pdf, const Job& job,
                                                       const Progress& progress, platform::Platform& service) {
  auto read = sheets::read(pdf);
  if (!read) return std::unexpected(Error{read.error()});
  for (const auto& s : read->sheets)
    if (!s.annotations_printable)
      return std::unexpected(Error{
          "flatten annotation print visibility into page content before native Windows printing; nothing was sent"});
  if (read->sheets.empty()) return std::unexpected(Error{"the print-ready PDF has no pages"});
  // The first sheet's crop box sets the paper for the whole job; the plan below fits all sheets to
  // that size.
  const auto& first = read->sheets.front();
  double width = first.crop_box.width(), height = first.crop_box.height();
  // A quarter turn swaps the sides: 612 by 792 turned by 90 is shown as 792 by 612, which makes
  // the job landscape.
  if (first.rotate == 90 || first.rotate == 270) std::swap(width, height);
  // Run only for its error. The worker plans again with the same sizes, but a file that cannot be
  // laid out is refused here before any printer is asked.
  if (auto checked = sheets::plan(*read, width, height); !checked) return std::unexpected(Error{checked.error()});
  auto listed = service.list();
  if (!listed) return std::unexpected(listed.error());
  std::string wanted;
  if (job.printer) {
    wanted = *job.printer;
  } else if (listed->default_name && !listed->default_name->empty()) {
    wanted = *listed->default_name;
  } else {
    return std::unexpected(Error{"there is no default printer; choose a printer"});
  }
  // Applies to the default printer as well as a chosen one, since either name may no longer be
  // listed.
  if (std::find(listed->names.begin(), listed->names.end(), wanted) == listed->names.end())
    return std::unexpected(
        Error{fmt::format("the printer is not available: {} (reopen Print to refresh the list)", wanted)});
  // Must outlive run(), because every send reads the file from this folder.
  auto folder = JobFolder::make();
  if (!folder) return std::unexpected(folder.error());
  // The half point of slack keeps a nearly square page portrait: 612.3 by 612 is not landscape.
  const WorkerInput in{wanted, folder->path() / job_file_name(job.title), &job, &*read, pdf, width, height,
                       width > height + 0.5};
  auto outcome = run(service, in, progress);
  if (!outcome) return std::unexpected(outcome.error());
  const std::size_t n = read->sheets.size();
  if (outcome->repeat) return fmt::format("spooled {} sheet(s) {} times, collated", n, outcome->repeat->copies);
  if (outcome->jobs >= 2) return fmt::format("spooled {} sheet(s) as {} jobs, one per collated copy", n, outcome->jobs);
  return fmt::format("spooled {} sheet(s)", n);
}

std::expected<std::string, Error> submit_with_progress(std::span<const std::uint8_t> pdf, const Job& job,
                                                       const Progress& progress) {
  auto service = platform::cups();
  return submit_with_progress(pdf, job, progress, *service);
}

std::expected<std::string, Error> submit(std::span<const std::uint8_t> pdf, const Job& job) {
  return submit_with_progress(pdf, job, ignore_progress);
}

namespace platform {

// Puts kListFailed in front of the reason. list_printers() looks for that same beginning, so the
// sentence is not added twice.
Error list_failure(std::string_view reason) {
  if (reason.empty()) return Error{std::string(kListFailed)};
  return Error{fmt::format("{}: {}", kListFailed, reason)};
}

}  // namespace platform

std::expected<std::vector<Printer>, Error> list_printers(platform::Platform& service) {
  auto listed = service.list();
  if (!listed) {
    // A service that could not be asked at all (its library missing) gives
    // only its own reason: the listing's sentence goes before it.
    if (!listed.error().message.starts_with(platform::kListFailed))
      return std::unexpected(platform::list_failure(listed.error().message));
    return std::unexpected(listed.error());
  }
  std::vector<Printer> out;
  for (const auto& name : listed->names) {
    if (name.find_first_not_of(" \t\r\n\f\v") == std::string::npos) continue;
    Printer p{name, false, std::nullopt};
    // A printer whose capabilities cannot be fetched is still listed, with its two-sided support
    // left unset.
    if (auto caps = service.capabilities(name)) p.two_sided = ticket::two_sided(*caps);
    out.push_back(std::move(p));
  }
  // Sorting has to come first, because unique() only drops equal neighbours. The stable sort means
  // the first one listed of each name is kept.
  std::stable_sort(out.begin(), out.end(), [](const Printer& a, const Printer& b) { return a.name < b.name; });
  out.erase(std::unique(out.begin(), out.end(), [](const Printer& a, const Printer& b) { return a.name == b.name; }),
            out.end());
  // If the default is not among the listed names, no printer is marked.
  if (listed->default_name && !listed->default_name->empty())
    for (auto& p : out) p.is_default = p.name == *listed->default_name;
  return out;
}

std::expected<std::vector<Printer>, Error> list_printers() {
  auto service = platform::cups();
  return list_printers(*service);
}

// Turns a failed listing into an empty list; a caller that must tell the two apart needs
// list_printers().
std::vector<Printer> printers(platform::Platform& service) {
  auto listed = list_printers(service);
  if (!listed) return {};
  return std::move(*listed);
}

std::vector<Printer> printers() {
  auto service = platform::cups();
  return printers(*service);
}

std::expected<void, Error> open_printer_preferences(const std::string& name, platform::Platform& service) {
  if (name.empty() || name.find('"') != std::string::npos) return std::unexpected(Error{"not a printer name"});
  // The queue's page of the local scheduler; the name is percent-encoded so
  // that no character of it can change the address.
  std::string url = "http://localhost:631/printers/";
  // Taken as unsigned so that bytes above 127 format as two hex digits and not as negative
  // numbers: a space becomes %20 and "é" becomes %C3%A9.
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  // A fixed program path: nothing from the environment picks the program.
  auto started = service.start({"/usr/bin/xdg-open", url});
  if (!started) return std::unexpected(Error{"the printer's preferences could not be opened: " + started.error()});
  return {};
}

std::expected<void, Error> open_printer_preferences(const std::string& name) {
  auto service = platform::cups();
  return open_printer_preferences(name, *service);
}

}  // namespace weft_print
