// The hand-off to the spooler: its messages arrive unchanged as print
// errors, and the job it receives is the caller's, field for field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_print/print_pdf.hpp"
#include "quarn_print/spool.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using weft_print::platform::Fake;

TEST(Spool, SpoolerRefusalsReadAsTheSpoolerSaysThem) {
  Fake fake;
  fake.printers = weft_print::platform::Listed{{"Office"}, std::nullopt};
  weft_print::Job job;
  job.title = "Report.pdf";
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  quarn_print::settings::Settings settings;
  settings.pages = {0};
  auto pdf = quarn_print::print_pdf::print_vector(quarn_testkit::open_document(b), {}, settings);
  ASSERT_TRUE(pdf) << pdf.error().message();
  bool reported = false;
  auto sent = quarn_print::spool::submit_with_progress(*pdf, job, [&](std::size_t, std::size_t) { reported = true; },
                                                       fake);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind(), quarn_print::PrintErrorKind::Spool);
  EXPECT_EQ(sent.error().message(), "there is no default printer; choose a printer");
  EXPECT_EQ(sent.error().said([](std::string_view s) { return std::string("?") + std::string(s); }),
            "there is no default printer; choose a printer")
      << "spooler messages are shown as they are";
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_FALSE(reported);

  auto refused = quarn_print::spool::open_printer_preferences("Office \"2\"", fake);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "not a printer name");
  EXPECT_TRUE(fake.started.empty());
  EXPECT_TRUE(quarn_print::spool::open_printer_preferences("Office", fake));
  EXPECT_EQ(fake.started.size(), 1u);
}

TEST(Spool, SpooledCopiesEveryField) {
  weft_print::Job job;
  job.title = "a.pdf";
  job.options = {{"media", "A4"}, {"InputSlot", "Tray2"}, {"media", "Letter"}};
  job.copies = 3;
  job.collate = false;
  job.grayscale = true;
  job.duplex = weft_print::Duplex::TwoSidedShortEdge;
  weft_print::Job copy = quarn_print::spool::spooled(job);
  EXPECT_EQ(copy.title, job.title);
  EXPECT_EQ(copy.options, job.options) << "pairs keep their order";
  EXPECT_FALSE(copy.printer) << "the default printer stays the default";
  EXPECT_EQ(copy.copies, 3u);
  EXPECT_FALSE(copy.collate);
  EXPECT_TRUE(copy.grayscale);
  EXPECT_EQ(copy.duplex, weft_print::Duplex::TwoSidedShortEdge);
  job.printer = "Recorder";
  EXPECT_EQ(quarn_print::spool::spooled(job).printer, std::optional<std::string>("Recorder"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// The short form answers exactly what the general form answers for the
// same bytes and job; the spooler refuses bytes that are no PDF before any
// sheet is sent, so the general form never reports progress either.
TEST(Spool, SubmitWithoutProgressAnswersAsTheGeneralForm) {
  weft_print::Job job;
  job.title = "broken.pdf";
  job.printer = "No Such Printer";
  const std::vector<std::uint8_t> bytes = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'};
  bool reported = false;
  auto general =
      quarn_print::spool::submit_with_progress(bytes, job, [&](std::size_t, std::size_t) { reported = true; });
  auto short_form = quarn_print::spool::submit(bytes, job);
  ASSERT_FALSE(general);
  ASSERT_FALSE(short_form);
  EXPECT_EQ(short_form.error().kind(), general.error().kind());
  EXPECT_EQ(short_form.error().message(), general.error().message());
  EXPECT_FALSE(reported);
  weft_print::ignore_progress(3, 4);  // a call that does nothing
}

}  // namespace QUARN_TEST_FILE
