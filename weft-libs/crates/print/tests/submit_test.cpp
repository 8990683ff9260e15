// Submitting sheets through the scripted printing service: the summary of
// each collation strategy, refusals before anything is sent, and the job
// folder that never outlives the call.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <set>
#include <thread>

#include "pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "weft_print/print.hpp"
#include "weft_print/ticket.hpp"

namespace QUARN_TEST_FILE {

namespace wp = weft_print;
using weft_print::platform::Fake;
using weft_print_test::sheets_pdf;

namespace {

// A Letter printer that offers two-sided printing and no collation.
std::string letter_caps(bool collate) {
  // Sizes in print capabilities are in micrometres: 215900 by 279400 is 8.5 by 11 inches, or 612
  // by 792 points. That is the sheet most tests here ask sheets_pdf for, so it finds its paper.
  std::string s = std::string("<psf:PrintCapabilities version=\"1\" xmlns:psf=\"") + std::string(wp::ticket::kPsf) +
                  "\" xmlns:psk=\"" + std::string(wp::ticket::kPsk) +
                  "\"><psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:NorthAmericaLetter\">"
                  "<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value>215900</psf:Value></psf:ScoredProperty>"
                  "<psf:ScoredProperty name=\"psk:MediaSizeHeight\"><psf:Value>279400</psf:Value></psf:ScoredProperty>"
                  "</psf:Option></psf:Feature><psf:Feature name=\"psk:JobDuplexAllDocumentsContiguously\">"
                  "<psf:Option name=\"psk:OneSided\"/><psf:Option name=\"psk:TwoSidedLongEdge\"/></psf:Feature>";
  // The feature is left out entirely when collate is false. The text still reads as valid
  // capabilities, so the printer counts as one that cannot collate rather than one whose answer is
  // unknown.
  if (collate) s += "<psf:Feature name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Collated\"/></psf:Feature>";
  return s + "</psf:PrintCapabilities>";
}

// Both printers share the same capabilities and Office is the default, so a job that names no
// printer goes to Office. A test changes single fields of the returned fake to make one thing
// differ.
Fake office(bool collate = false) {
  Fake fake;
  fake.printers = wp::platform::Listed{{"Office", "Other"}, std::string("Office")};
  fake.caps = {{"Office", letter_caps(collate)}, {"Other", letter_caps(collate)}};
  return fake;
}

// Names no printer and always asks for collation, even for a single copy. Which strategy a job
// ends up with then depends on the sheet count, the printer's capabilities and what the merger
// does to the ticket.
wp::Job copies(std::uint32_t n) {
  wp::Job job;
  job.title = "Report.pdf";
  job.copies = n;
  job.collate = true;
  return job;
}

}  // namespace

TEST(Submit, OneJobSendsTheFileAsItIs) {
  Fake fake = office();
  auto pdf = sheets_pdf(2, 612, 792).bytes();
  // Each progress call is kept as a (done, total) pair. Only the last one is checked, 2 of 2, so
  // the number of reports in between is free to change.
  std::vector<std::pair<std::size_t, std::size_t>> reports;
  auto summary = wp::submit_with_progress(pdf, copies(1), [&](std::size_t d, std::size_t t) { reports.push_back({d, t}); },
                                          fake);
  ASSERT_TRUE(summary) << summary.error().message;
  EXPECT_EQ(*summary, "spooled 2 sheet(s)");
  // Fatal, because the lines below index the first job.
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].printer, "Office");
  EXPECT_EQ(fake.sent[0].bytes, pdf);
  EXPECT_EQ(fake.sent[0].document_name, "Report.pdf");
  // The fake keeps the path it was given, so the folder's name can still be checked after the call
  // while the folder itself must already be gone.
  EXPECT_FALSE(std::filesystem::exists(fake.sent[0].file.parent_path()));
  EXPECT_TRUE(fake.sent[0].file.parent_path().filename().string().starts_with("weft-print-"));
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // reported.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (std::pair<std::size_t, std::size_t>{2, 2}));
}

TEST(Submit, CollationStrategiesAndTheirSummaries) {
  auto pdf = sheets_pdf(2, 612, 792).bytes();
  {
    // This printer cannot collate and the merged ticket has nothing that acts on the document as a
    // whole, so the copies are written into one file: 2 sheets times 3 copies is 6. The ticket's
    // count must drop to 1, or the printer would multiply the 6 sheets by 3 again.
    Fake fake = office();
    auto s = wp::submit_with_progress(pdf, copies(3), nullptr, fake);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(*s, "spooled 2 sheet(s) 3 times, collated");
    ASSERT_EQ(fake.sent.size(), 1u);
    auto sent = wp::sheets::read(fake.sent[0].bytes);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->sheets.size(), 6u);
    auto t = wp::ticket::parse(fake.sent[0].ticket);
    EXPECT_EQ(wp::ticket::integer(*t->root, "ParameterInit", "JobCopiesAllDocuments"), 1u);
  }
  {
    Fake fake = office();
    // The merger plays the driver's part and adds a staple to the ticket. Copies repeated inside
    // one file would be stapled together as one document, so each copy has to be a job of its own.
    fake.merger = [](const std::string&, const std::string& t) {
      std::string s = t;
      // Without a closing tag rfind gives npos, and inserting at that position would throw; such
      // text goes back as it came.
      if (s.rfind("</psf:PrintTicket>") == std::string::npos) return std::expected<std::string, wp::Error>(s);
      // Inserting before the last closing tag makes the staple a direct child of the root, after
      // the job's own features.
      s.insert(s.rfind("</psf:PrintTicket>"),
               "<psf:Feature name=\"psk:DocumentStaple\"><psf:Option name=\"psk:StapleTopLeft\"/></psf:Feature>");
      return std::expected<std::string, wp::Error>(s);
    };
    auto s = wp::submit_with_progress(pdf, copies(3), nullptr, fake);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(*s, "spooled 2 sheet(s) as 3 jobs, one per collated copy");
    EXPECT_EQ(fake.sent.size(), 3u);
  }
  {
    Fake fake = office();
    fake.merger = [](const std::string&, const std::string& t) {
      std::string s = t;
      if (s.rfind("</psf:PrintTicket>") == std::string::npos) return std::expected<std::string, wp::Error>(s);
      s.insert(s.rfind("</psf:PrintTicket>"),
               "<psf:Feature name=\"psk:DocumentStaple\"><psf:Option name=\"psk:StapleTopLeft\"/></psf:Feature>");
      return std::expected<std::string, wp::Error>(s);
    };
    // One entry per send, in order: the first job goes through and the second fails. The error
    // must say that 1 of 3 copies is already out, since those sheets will print whatever happens
    // next, and it ends with the service's own reason.
    fake.send_failures = {std::nullopt, wp::Error{"Failed to start job: queue stopped"}};
    auto s = wp::submit_with_progress(pdf, copies(3), nullptr, fake);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message,
              "1 of 3 copies were sent, each as a job of its own, and the next was not: Failed to start job: queue "
              "stopped");
  }
  {
    // A printer that collates gets the copies in its ticket.
    Fake fake = office(true);
    // Here the file holds the 2 sheets once and the ticket asks for 3 copies, so the summary has
    // no count of repeats.
    auto s = wp::submit_with_progress(pdf, copies(3), nullptr, fake);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(*s, "spooled 2 sheet(s)");
    auto t = wp::ticket::parse(fake.sent[0].ticket);
    EXPECT_EQ(wp::ticket::integer(*t->root, "ParameterInit", "JobCopiesAllDocuments"), 3u);
  }
  {
    // One sheet: collation never matters, so the printer is never asked.
    Fake fake = office();
    auto one = sheets_pdf(1, 612, 792).bytes();
    auto s = wp::submit_with_progress(one, copies(3), nullptr, fake);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(fake.capability_calls, 1u);  // the ticket's paper only
  }
}

TEST(Submit, RefusalsBeforeAnythingIsSent) {
  auto pdf = sheets_pdf(2, 612, 792).bytes();
  // Every case starts from a job that would succeed, and change then breaks one thing in the fake
  // or the job. The message is compared as a prefix, which lets a case leave out a tail that
  // varies.
  struct Case {
    std::function<void(Fake&, wp::Job&)> change;
    std::string message;
  };
  const Case cases[] = {
      {[](Fake&, wp::Job& j) { j.printer = "Gone"; },
       "the printer is not available: Gone (reopen Print to refresh the list)"},
      {[](Fake& f, wp::Job&) { f.printers->default_name = ""; }, "there is no default printer; choose a printer"},
      {[](Fake& f, wp::Job&) { f.printers.reset(); }, "Failed to enum printer device"},
      {[](Fake& f, wp::Job&) {
         f.merger = [](const std::string&, const std::string& t) {
           std::string s = t;
           // 12 is the length of "psk:Portrait", so the whole option name is replaced and the rest
           // of the ticket stays as it was.
           if (auto at = s.find("psk:Portrait"); at != std::string::npos) s.replace(at, 12, "psk:Landscape");
           return std::expected<std::string, wp::Error>(s);
         };
       },
       "the printer's driver changed the orientation; nothing was sent"},
      {[](Fake& f, wp::Job&) {
         // The byte 0xff cannot occur in UTF-8. The index that ends the real message depends on
         // the ticket's length, so the expected text stops just before it.
         f.merger = [](const std::string&, const std::string& t) {
           return std::expected<std::string, wp::Error>(t + "\xff");
         };
       },
       "invalid utf-8 sequence of 1 bytes from index "},
      {[](Fake& f, wp::Job&) { f.throw_on_send = true; },
       "the print job stopped unexpectedly; check the printer's queue before printing again"},
  };
  for (const auto& c : cases) {
    // A new fake and job for each case, so that one case's change does not carry over into the
    // next.
    Fake fake = office();
    wp::Job job = copies(1);
    c.change(fake, job);
    auto s = wp::submit_with_progress(pdf, job, nullptr, fake);
    ASSERT_FALSE(s) << c.message;
    EXPECT_TRUE(s.error().message.starts_with(c.message)) << s.error().message;
    // The case that throws while sending may leave an entry behind, so an entry is accepted as
    // long as it holds no bytes.
    EXPECT_TRUE(fake.sent.empty() || fake.sent[0].bytes.empty());
  }
  Fake fake = office();
  // 595.28 by 841.89 points is A4, while Office offers Letter alone. The message gives the size in
  // inches: 595.28 / 72 is 8.27 and 841.89 / 72 is 11.69.
  auto a4 = sheets_pdf(1, 595.28, 841.89).bytes();
  auto s = wp::submit_with_progress(a4, copies(1), nullptr, fake);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message,
            "Office has no 8.27 × 11.69 inch paper; choose a paper size it has, or add this one in its driver");
}

TEST(Submit, JobFolderIsGoneAfterAThrow) {
  Fake fake = office();
  fake.throw_on_send = true;
  auto pdf = sheets_pdf(1, 612, 792).bytes();
  // A temporary folder of the test's own: other tests make job folders in
  // the shared one at the same time.
  quarn_testkit::TempDir tmp;
  const char* was = std::getenv("TMPDIR");
  // The value is copied before setenv runs, because the pointer from getenv may not survive the
  // change. Afterwards the pointer only tells whether the variable was set at all.
  const std::string saved = was ? was : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  // Not an ASSERT: returning here would leave TMPDIR pointing at this test's folder for the tests
  // that run after it in the same process.
  EXPECT_FALSE(wp::submit_with_progress(pdf, copies(1), nullptr, fake));
  if (was) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Submit, JobFileNames) {
  // An ending of .PDF is replaced, but .Pdf is not recognised and gets a second ending. The device
  // names con and COM1 take a leading underscore, even with an extension after them. Slash and
  // colon become underscores, a title with nothing usable left becomes Print, and 150 characters
  // are cut to 100 before the ending is added.
  const std::pair<std::string, std::string> cases[] = {
      {"Report.PDF", "Report.pdf"}, {"report.Pdf", "report.Pdf.pdf"}, {"con", "_con.pdf"},
      {"COM1.draft", "_COM1.draft.pdf"}, {"a/b:c", "a_b_c.pdf"}, {"", "Print.pdf"}, {"...", "Print.pdf"},
      {"Résumé été", "Résumé été.pdf"}, {std::string(150, 'x'), std::string(100, 'x') + ".pdf"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(wp::job_file_name(title), name) << title;
}

TEST(Printers, SortedOnceWithDefaultAndTwoSided) {
  Fake fake;
  // Five names come down to three: the repeated Beta is listed once and the blank name is dropped.
  // The order is by character code, which puts the lower-case alpha after Zeta.
  fake.printers = wp::platform::Listed{{"Zeta", "alpha", "Beta", "Beta", "  "}, std::string("Zeta")};
  fake.caps = {{"Zeta", letter_caps(false)}, {"Beta", "<x/>"}};
  auto list = wp::printers(fake);
  ASSERT_EQ(list.size(), 3u);
  // The last field tells two outcomes apart. Beta's capabilities were fetched but describe no
  // two-sided printing, which gives false; alpha has none in the fake, which gives no value.
  EXPECT_EQ(list[0], (wp::Printer{"Beta", false, false}));
  EXPECT_EQ(list[1], (wp::Printer{"Zeta", true, true}));
  EXPECT_EQ(list[2], (wp::Printer{"alpha", false, std::nullopt}));
  EXPECT_EQ(wp::list_printers(fake).value(), list);
  fake.printers.reset();
  EXPECT_TRUE(wp::printers(fake).empty());
}

TEST(Printers, AFailedListingIsAnErrorWithTheReason) {
  // What the service's listing fails with, and what the listing reports: the
  // sentence first, then the reason where there is one. The dialog's list
  // stays empty whatever the reason.
  const std::pair<std::string, std::string> cases[] = {
      {"Failed to enum printer device", "Failed to enum printer device"},
      {"Failed to enum printer device: Connection refused", "Failed to enum printer device: Connection refused"},
      {"printing is not available: libcups.so.2 could not be loaded (no such file)",
       "Failed to enum printer device: printing is not available: libcups.so.2 could not be loaded (no such file)"},
  };
  // A reason that already opens with the sentence is reported unchanged, so the sentence does not
  // appear twice; another reason gets it put in front, with a colon.
  for (const auto& [failure, reported] : cases) {
    Fake fake = office();
    fake.printers.reset();
    fake.list_error = wp::Error{failure};
    const auto listed = wp::list_printers(fake);
    ASSERT_FALSE(listed) << failure;
    EXPECT_EQ(listed.error().message, reported);
    EXPECT_TRUE(wp::printers(fake).empty()) << failure;
    // With no names listed there is no printer whose capabilities could be asked for.
    EXPECT_EQ(fake.capability_calls, 0u) << failure;
  }
  // An empty reason leaves the sentence alone, without a dangling colon.
  EXPECT_EQ(wp::platform::list_failure("").message, "Failed to enum printer device");
}

TEST(Printers, PreferencesOpenTheQueuePage) {
  Fake fake;
  EXPECT_EQ(wp::open_printer_preferences("a\"b", fake).error().message, "not a printer name");
  EXPECT_EQ(wp::open_printer_preferences("", fake).error().message, "not a printer name");
  // Both refused names, the one with a quote and the empty one, must stop before a program is
  // started.
  EXPECT_TRUE(fake.started.empty());
  ASSERT_TRUE(wp::open_printer_preferences("Office 2/&x", fake));
  ASSERT_EQ(fake.started.size(), 1u);
  // The space, slash and ampersand are percent-encoded, so the queue name stays a single path
  // segment: the slash in "Office 2/&x" would otherwise split it in two.
  EXPECT_EQ(fake.started[0],
            (std::vector<std::string>{"/usr/bin/xdg-open", "http://localhost:631/printers/Office%202%2F%26x"}));
  fake.start_failure = "couldn't start /usr/bin/xdg-open: No such file or directory";
  EXPECT_EQ(wp::open_printer_preferences("Office", fake).error().message,
            "the printer's preferences could not be opened: couldn't start /usr/bin/xdg-open: No such file or "
            "directory");
}

TEST(Printers, NoSchedulerMeansNoPrinters) {
  // CUPS keeps its server per thread: a fresh thread reads the setting.
  ::setenv("CUPS_SERVER", "/nonexistent/weft-print-test.sock", 1);
  // Starts with an entry, so that an empty list afterwards proves the call returned one.
  std::vector<wp::Printer> listed{{"placeholder"}};
  // Optional, so that a result the thread did not fill in shows up as missing. The checks wait
  // until after the join, since an ASSERT inside the lambda would leave only the lambda and not
  // the test.
  std::optional<std::expected<std::vector<wp::Printer>, wp::Error>> asked;
  std::optional<std::expected<std::string, wp::Error>> sent;
  std::thread([&] {
    listed = wp::printers();
    asked = wp::list_printers();
    auto pdf = sheets_pdf(1, 612, 792).bytes();
    // No fake is passed here, so these calls go to the real platform. Submitting must fail with
    // the same message as the listing.
    sent = wp::submit(pdf, copies(1));
  }).join();
  ::unsetenv("CUPS_SERVER");
  EXPECT_TRUE(listed.empty());
  // The listing says it failed, and why: no service answers (not CUPS's
  // errno text for the missing socket, which names no cause).
  ASSERT_TRUE(asked && !*asked);
  const std::string& message = asked->error().message;
  EXPECT_EQ(message, "Failed to enum printer device: no print service answers");
  ASSERT_TRUE(sent && !*sent);
  EXPECT_EQ(sent->error().message, message);
}

}  // namespace QUARN_TEST_FILE
