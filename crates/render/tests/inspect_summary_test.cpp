// The inspection entry and the document-level steps: version and page
// geometry, failures, document information, page labels, bookmarks,
// transitions and the opening view.

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "helpers.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/inspect/core.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_render::inspect;
using quarn_testkit::PdfBuilder;

// Writes an indirect reference with generation 0, so ref(5) is "5 0 R". The helpers and tests
// below use it wherever one object names another.
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// EXPECT is used here because the ASSERT macros can only stand in a function that returns void. On
// failure the test goes on with an empty DocInfo, so callers that index into pages or outline
// first assert the size. The error text is streamed only when the check has failed, so error() is
// not reached on a good result.
DocInfo inspect_ok(const quarn_testkit::Bytes& bytes) {
  auto info = core::inspect(render_test::share(bytes));
  EXPECT_TRUE(info) << info.error().message();
  return info ? *info : DocInfo{};
}

DocInfo inspect_ok(PdfBuilder& b, const quarn_testkit::BuildOptions& options = {}) {
  return inspect_ok(b.build(options));
}

// Gathers the labels in page order, so that a whole run of pages can be compared in one check and
// a missing page shows as well as a wrong label.
std::vector<std::string> labels(const DocInfo& info) {
  std::vector<std::string> out;
  for (const auto& p : info.pages) out.push_back(p.label);
  return out;
}

// Each page's rotation and size as the object layer reads the page: a
// rotation that is no multiple of 90 is none, the user unit is held to 1 ...
// 75,000, and a crop box wholly outside the media box clips the page to
// nothing, which is measured as an A4 page, as the renderer draws it.
TEST(InspectEntry, VersionAndPageGeometry) {
  // The size is the expected one after the user unit and the rotation: 612 by 792 turned by 90 is
  // {792, 612}, and 2 by 1 with a unit of 100000, held to 75000, is {150000, 75000}. The crop box
  // [200 0 300 200] only touches the media box at x = 200, so it too leaves nothing and gives A4,
  // here turned on its side.
  struct Case {
    double width, height;
    const char* extra;
    std::uint16_t rotation;
    std::array<float, 2> size;
  } cases[] = {
      {612, 792, "/Rotate 90", 90, {792, 612}},
      {300, 400, "/UserUnit 2", 0, {600, 800}},
      {200, 200, "/CropBox [300 300 400 400]", 0, {595.2756f, 841.8898f}},
      {200, 200, "/CropBox [200 0 300 200] /Rotate 90", 90, {841.8898f, 595.2756f}},
      {200, 100, "/Rotate 90.5", 0, {200, 100}},
      {200, 100, "/Rotate 90.0", 90, {100, 200}},
      {200, 100, "/UserUnit 0.5", 0, {200, 100}},
      {2, 1, "/UserUnit 100000", 0, {150000, 75000}},
  };
  // All cases share one document, so page i belongs to case i; a case added in the middle moves
  // the pages after it, and the label list below has to grow with the table.
  PdfBuilder b;
  for (const auto& c : cases) b.add_page("", c.width, c.height, c.extra);
  auto info = inspect_ok(b);
  EXPECT_EQ(info.version, "1.7");
  ASSERT_EQ(info.pages.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].extra);
    EXPECT_EQ(info.pages[i].rotation, cases[i].rotation);
    EXPECT_EQ(info.pages[i].size, cases[i].size);
  }
  EXPECT_EQ(labels(info), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_TRUE(info.warnings.empty());
  // The version is the header's as the object layer reads it: at most three
  // bytes after "%PDF-", white space trimmed.
  for (const auto& [header, version] : std::vector<std::pair<std::string, std::string>>{
           {"%PDF-1.10", "1.1"}, {"%PDF-  7", "7"}, {"%PDF-2.0", "2.0"}}) {
    SCOPED_TRACE(header);
    PdfBuilder one;
    one.add_page("", 200, 200);
    quarn_testkit::BuildOptions options;
    // The cut to three bytes comes before the trimming: "1.10" loses its last digit, and in "  7"
    // the two spaces use up two of the three bytes.
    options.header = header;
    EXPECT_EQ(inspect_ok(one, options).version, version);
  }
}

// A file of the given objects (numbered 1.. in order, object 1 the
// catalog) with its cross-reference table.
quarn_testkit::Bytes file_of(const std::vector<std::string>& bodies) {
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // The offset is taken before the object is appended, since the table must point at the first
    // byte of "N 0 obj".
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = text.size();
  // One more than the number of objects, because entry 0, the head of the free list, is counted
  // too.
  const std::string size = std::to_string(bodies.size() + 1);
  text += "xref\n0 " + size + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter, a space and the newline. With the closing NUL that makes 21, which fits the 24 here.
    // Readers may find entries by multiplying, so the space before the newline must stay.
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    text += line;
  }
  text += "trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return quarn_testkit::Bytes(text.begin(), text.end());
}

// Pages of a one-node tree take the boxes and rotation their own
// dictionaries lack from the root, read through references as anywhere
// else; a user unit is never inherited.
TEST(InspectEntry, PageGeometryInheritedFromTheRoot) {
  // Object 2 is the root and carries values for all three pages; objects 3, 4 and 5 are the pages
  // in order, and object 6 is a crop box reached by reference. The order of the strings is the
  // numbering, so inserting one means renumbering the references.
  auto info = inspect_ok(file_of({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 300] /Rotate 90 /UserUnit 3 >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Rotate 0 >>",
      "<< /Type /Page /Parent 2 0 R /CropBox 6 0 R /UserUnit 2 >>",
      "[10 20 60 80]",
  }));
  ASSERT_EQ(info.pages.size(), 3u);
  // This page has nothing of its own: 200 by 300 from the root, turned by the root's 90, gives
  // {300, 200}. Had the root's unit of 3 been inherited, the size would be {900, 600}.
  EXPECT_EQ(info.pages[0].rotation, 90);
  EXPECT_EQ(info.pages[0].size, (std::array<float, 2>{300, 200}));
  // An explicit /Rotate 0 overrides the inherited 90; it is not taken for a missing entry.
  EXPECT_EQ(info.pages[1].rotation, 0);
  EXPECT_EQ(info.pages[1].size, (std::array<float, 2>{100, 50}));
  EXPECT_EQ(info.pages[2].rotation, 90);
  // The box stays in the page's own units, unturned and unscaled, while the size has both applied:
  // 50 by 60, doubled to 100 by 120, then turned to {120, 100}.
  EXPECT_EQ(info.pages[2].bbox, (model::Rect4{10, 20, 60, 80}));
  EXPECT_EQ(info.pages[2].size, (std::array<float, 2>{120, 100}));
  EXPECT_TRUE(info.warnings.empty());
}

TEST(InspectEntry, RefusalsCarryTheirReason) {
  auto garbage = core::inspect(render_test::share(quarn_testkit::to_bytes("this is no document at all")));
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind, core::OpenError::Kind::Unreadable);
  // Only the fixed start of the message is compared; what follows the colon is the reason found
  // while reading.
  EXPECT_TRUE(garbage.error().message().starts_with("the file is not a readable PDF: ")) << garbage.error().message();

  PdfBuilder b;
  b.add_page("");
  // The /O and /U strings are one byte each where the standard handler uses 32, yet the file must
  // be refused as Encrypted and not as Unreadable.
  const std::uint32_t enc = b.add("<< /Filter /Standard /V 1 /R 2 /O (x) /U (y) /P -4 >>");
  quarn_testkit::BuildOptions o;
  o.trailer_extra = "/Encrypt " + ref(enc) + " /ID [<00> <00>]";
  auto encrypted = core::inspect(render_test::share(b.build(o)));
  ASSERT_FALSE(encrypted);
  EXPECT_EQ(encrypted.error().kind, core::OpenError::Kind::Encrypted);
  EXPECT_EQ(encrypted.error().message(), "encrypted documents are not supported in this fork");
}

TEST(InspectEntry, RepairedFileIsReadThroughTheGeneralRoute) {
  PdfBuilder b;
  const std::uint32_t page = b.add_page("");
  // The item's number is reserved first because the outline dictionary names it before the item
  // itself is written.
  const std::uint32_t item = b.reserve();
  const std::uint32_t outlines = b.add("<< /First " + ref(item) + " >>");
  b.set(item, "<< /Title (Chapter) /Dest [" + ref(page) + " /Fit] >>");
  b.add_catalog_entry("/Outlines " + ref(outlines));
  // With the cross-reference offsets wrong by 7 the file opens only after repair. The bookmark
  // must still be found and resolved, and no warning may be left behind.
  auto info = inspect_ok(quarn_testkit::damage::shift_offsets(b.build(), 7));
  EXPECT_TRUE(info.warnings.empty());
  ASSERT_EQ(info.outline.size(), 1u);
  EXPECT_EQ(info.outline[0].title, "Chapter");
  // Page targets count from 0, so the only page is 0.
  EXPECT_EQ(info.outline[0].page, 0u);
}

TEST(InspectEntry, CheckPages) {
  PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("");
  const auto bytes = render_test::share(b.build());
  // The second argument is the page count expected after an edit. The message names it first and
  // the count found second, hence "from 4 to 3" for a file of three pages.
  EXPECT_TRUE(core::check_pages(bytes, 3));
  auto changed = core::check_pages(bytes, 4);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(), "the file is not a readable PDF: the edit changed the page count from 4 to 3");
}

TEST(InspectEntry, PagesComeFromTheTreeNotItsClaimedCount) {
  // The tree promises three pages and holds one: the summary shows the one
  // page there is, with its own box, and no phantom pages at a default size.
  PdfBuilder b;
  // The page names its parent and the tree names the page, so one of the two numbers has to be
  // reserved. The catalog is written by hand as well, so that the false /Count reaches the reader
  // as it stands.
  const std::uint32_t pages = b.reserve();
  const std::uint32_t page = b.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 300 400] >>");
  b.set(pages, "<< /Type /Pages /Count 3 /Kids [" + ref(page) + "] >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  auto info = inspect_ok(b);
  ASSERT_EQ(info.pages.size(), 1u);
  EXPECT_EQ(info.pages[0].size, (std::array<float, 2>{300, 400}));
  // Other warnings about the tree are let through; only one saying that something could not be
  // read fails the test.
  for (const auto& w : info.warnings) EXPECT_EQ(w.find("could not be read"), std::string::npos) << w;
}

// Records what is logged at error level while it lives; on the way out it
// restores the standard sink and removes any fault hook.
class ErrorLog {
 public:
  // The sink holds a pointer to this object, so the object must stay where it is while the sink is
  // set; the mutex member already rules out copying. The destructor's body takes the sink out
  // before the members it uses are destroyed.
  ErrorLog() {
    quarn_platform::log::set_sink([this](const quarn_platform::log::Record& r) {
      if (r.level != quarn_platform::log::Level::Error) return;
      std::lock_guard lock(mutex_);
      // Target and message are joined with ": ", which the crash test relies on when it checks how
      // each line starts.
      lines_.push_back(std::string(r.target) + ": " + std::string(r.message));
    });
  }
  // A failed ASSERT returns from the test function, and the destructor still runs then, so neither
  // the sink nor a fault hook leaks into the next case.
  ~ErrorLog() {
    quarn_platform::log::set_sink({});
    core::testing::set_fault_hook({});
  }
  // Returns a copy made under the lock, so the caller can walk the lines while the sink is still
  // in place.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // Guards lines_, which the sink appends to and lines() reads.
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Throws at the named stage, the first `times` times it is reached.
void fault_at(std::string stage, int times) {
  // The count sits behind a shared pointer so that copies of the hook draw on the same one, and so
  // that the lambda, whose captures are const, can still lower it.
  auto left = std::make_shared<int>(times);
  core::testing::set_fault_hook([stage, left](std::string_view at) {
    if (at == stage && *left > 0) {
      // Lowered before the throw, so a second reading gets past the stage once the count is used
      // up. With times at 1 the first reading fails and the next succeeds; with 2 both fail.
      --*left;
      throw std::runtime_error("injected fault");
    }
  });
}

TEST(InspectEntry, CaughtCrashesAreLoggedAndReported) {
  PdfBuilder b;
  b.add_page("", 300, 400);
  b.add_page("");
  b.add_catalog_entry("/PageLabels << /Nums [0 << /P (A-) /S /D >>] >>");
  quarn_testkit::BuildOptions o;
  o.trailer_extra = "/Info " + ref(b.add("<< /Title (Kept) >>"));
  const auto bytes = render_test::share(b.build(o));
  // A structure fault is retried once: one fault leaves the title and labels intact with a
  // warning, two lose the title and bring back plain page numbers. A single fault at "open" or
  // "pages" is already final; a second attempt would have passed, so the expected error shows that
  // none is made. The logged count is one line per caught crash, also when the retry succeeds.
  struct Case {
    std::string stage;
    int times;
    std::string error;                  // empty: a summary is expected
    std::optional<std::string> title;   // of the summary
    std::vector<std::string> warnings;  // of the summary
    std::size_t logged;
    std::vector<std::string> labels;    // of the summary's pages
  };
  const Case cases[] = {
      {"open", 1, "the file is not a readable PDF: the parser crashed: injected fault", {}, {}, 1, {}},
      {"pages", 1, "the file is not a readable PDF: the page tree could not be read: injected fault", {}, {}, 1, {}},
      {"structure", 1, "", "Kept",
       {"Document structure inspection crashed once and was read again: injected fault"}, 1, {"A-1", "A-2"}},
      {"structure", 2, "", std::nullopt,
       {"Document structure inspection crashed and was skipped: injected fault"}, 2, {"1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage + " x" + std::to_string(c.times));
    // Made before the hook is set and destroyed at the end of each round, so the next case starts
    // without a hook and with an empty log.
    ErrorLog log;
    fault_at(c.stage, c.times);
    auto info = core::inspect(bytes);
    if (!c.error.empty()) {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error().message(), c.error);
    } else {
      ASSERT_TRUE(info) << info.error().message();
      // The pages a crashed reading held come back whole for the next.
      ASSERT_EQ(info->pages.size(), 2u);
      EXPECT_EQ(info->pages[0].size, (std::array<float, 2>{300, 400}));
      EXPECT_EQ(labels(*info), c.labels);
      EXPECT_EQ(info->title, c.title);
      EXPECT_EQ(info->warnings, c.warnings);
    }
    const auto lines = log.lines();
    EXPECT_EQ(lines.size(), c.logged);
    for (const auto& line : lines) {
      EXPECT_TRUE(line.starts_with("quarn_render::inspect: ")) << line;
      EXPECT_NE(line.find("injected fault"), std::string::npos) << line;
    }
  }
  // The page count alone fails the same way.
  for (std::string stage : {"open", "pages"}) {
    ErrorLog log;
    fault_at(stage, 1);
    // Counting pages goes through the same two stages as a full inspection, and here too a crash
    // is reported after one attempt and logged once.
    auto count = core::page_count(bytes);
    ASSERT_FALSE(count) << stage;
    EXPECT_NE(count.error().message().find("injected fault"), std::string::npos) << count.error().message();
    EXPECT_EQ(log.lines().size(), 1u) << stage;
  }
}

TEST(InspectEntry, ScopeSkipsWhatIsNotRead) {
  PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf (a) Tj ET", 612, 792);
  b.add_page("", 300, 400, "/Rotate 90");
  // The link on the last page points here. The number is kept so that the link is a real target
  // that both the full and the scoped reading can resolve.
  const std::uint32_t target = b.add_page("", 200, 100);
  b.add_page("", 612, 792,
             "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [" + ref(target) +
                 " /Fit] >> << /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>]");
  const auto bytes = render_test::share(b.build());
  auto full = core::inspect(bytes);
  ASSERT_TRUE(full) << full.error().message();
  // Shows that there is a font to find; without this the empty font list of the scoped reading
  // would prove nothing.
  ASSERT_EQ(full->fonts.size(), 1u);

  core::Scope scope;
  // Without page geometry the first page is still read in full, while the later ones keep their
  // label and have a size of {0, 0}. Code that uses such a summary must not take that size for a
  // measurement.
  scope.page_geometry = false;
  scope.fonts = false;
  auto scoped = core::inspect_scoped(bytes, scope);
  ASSERT_TRUE(scoped) << scoped.error().message();
  const DocInfo& s = scoped->info;
  ASSERT_EQ(s.pages.size(), 4u);
  EXPECT_EQ(s.pages[0], full->pages[0]);
  for (std::size_t i = 1; i < s.pages.size(); ++i) {
    EXPECT_EQ(s.pages[i].label, full->pages[i].label);
    EXPECT_EQ(s.pages[i].size, (std::array<float, 2>{0, 0}));
  }
  EXPECT_TRUE(s.fonts.empty());
  // Links, annotations and warnings must not depend on the two parts switched off, so they are
  // compared with the full reading. The size checks below keep two empty lists from passing as
  // equal.
  EXPECT_EQ(s.links, full->links);
  EXPECT_EQ(s.annotations, full->annotations);
  EXPECT_EQ(s.warnings, full->warnings);
  EXPECT_EQ(s.links.size(), 1u);
  EXPECT_EQ(s.annotations.size(), 1u);
  // The object layer's parse comes along for further reading.
  ASSERT_TRUE(scoped->document);
  EXPECT_TRUE(scoped->document->root());
  // The kept objects are handed over only on request, whereas the parsed document above comes
  // without asking.
  EXPECT_FALSE(scoped->objects);
  // Objects kept for the caller change nothing of the summary, on either
  // route (the second file's cross-reference offsets are mended on opening).
  scope.keep_objects = true;
  auto kept = core::inspect_scoped(bytes, scope);
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_TRUE(kept->objects);
  EXPECT_EQ(kept->info, s);
  PdfBuilder mended;
  const std::uint32_t first = mended.add_page("");
  mended.add_page("", 612, 792, "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest [" + ref(first) + " /Fit] >>]");
  // The same comparison for a file that needs mending: it is read once without and once with kept
  // objects, and only the objects member may differ.
  const auto mended_bytes = render_test::share(quarn_testkit::damage::shift_offsets(mended.build(), 7));
  scope.keep_objects = false;
  auto freed = core::inspect_scoped(mended_bytes, scope);
  scope.keep_objects = true;
  auto held = core::inspect_scoped(mended_bytes, scope);
  ASSERT_TRUE(freed && held);
  EXPECT_EQ(held->info.links.size(), 1u);
  EXPECT_EQ(held->info, freed->info);
  EXPECT_TRUE(held->objects);
  EXPECT_FALSE(freed->objects);

  auto count = core::page_count(bytes);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 4u);
  const auto junk = render_test::share(quarn_testkit::to_bytes("this is no document at all"));
  auto junk_count = core::page_count(junk);
  ASSERT_FALSE(junk_count);
  // Both entry points must refuse the same junk in the same words.
  EXPECT_EQ(junk_count.error().message(), core::inspect(junk).error().message());
}

TEST(InspectText, PrettyDate) {
  // A date is rewritten only if its twelve digits up to the minute are there; seconds and time
  // zone are dropped, and a doubled "D:" is accepted. Anything shorter, or with a letter among the
  // digits as in "2024030514x7", comes back as it was written, prefix included.
  const std::pair<std::string, std::string> cases[] = {
      {"D:20240305140712Z", "2024-03-05 14:07"},
      {"D:D:202403051407", "2024-03-05 14:07"},
      {"D:2024030514", "D:2024030514"},
      {"20240305", "20240305"},
      {"D:2024030514x7", "D:2024030514x7"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(core::pretty_date(in), out) << in;
}

TEST(InspectText, TextHelpersAndBudget) {
  PdfBuilder b;
  b.add_page("");
  const std::uint32_t d = b.add(
      "<< /Blank (   ) /Nul <00520065706F00727400> /Name /Na#C3#AFve /Twelve (abcdefghijkl) /Num 5 "
      "/Subtype /FreeText /IT /FreeTextTypeWriter /Contents (  two\\n  ) >>");
  auto doc = quarn_cos::document::Document::open(render_test::share(b.build()));
  auto view = quarn_render::structure::LazyStructure::over(std::move(*doc));
  // The inspector is built directly on the structure view, so the text helpers can be tried on one
  // hand-written dictionary without a full inspection.
  core::Inspector in(**view);
  const auto& dict = *(*(*view)->get_object({d, 0}))->as_dict();
  // A string of nothing but spaces counts as absent, the same as a missing entry.
  EXPECT_EQ(in.text(dict, "Blank"), std::nullopt);
  // The name's #C3#AF escapes are two bytes that together form one UTF-8 character, so they must
  // be joined as bytes before the text is decoded.
  EXPECT_EQ(in.name(dict, "Name"), "Naïve");
  // A number is not turned into text; the entry reads as absent.
  EXPECT_EQ(in.text(dict, "Num"), std::nullopt);
  // Typed text keeps its spacing.
  EXPECT_EQ(in.text(dict, "Contents"), "  two\n  ");

  // A text that does not fit is refused whole, not cut, and leaves the budget as it was: 12 bytes
  // against 10 gives nothing and the 10 remain. Against 100 it is returned and 88 are left, so a
  // shorter text can still be read after a refusal.
  std::uint64_t budget = 10;
  EXPECT_EQ(in.budgeted_text(dict, "Twelve", budget), std::nullopt);
  EXPECT_EQ(budget, 10u);
  budget = 100;
  EXPECT_EQ(in.budgeted_text(dict, "Twelve", budget), "abcdefghijkl");
  EXPECT_EQ(budget, 88u);
}

TEST(InspectInfo, StandardAndCustomEntries) {
  PdfBuilder b;
  b.add_page("");
  std::string entries = "/Title <FEFF0000005200650070006F0072007400000020> /Author (   ) /Department (Sales) /Count 3";
  // With /Department these make 301 text entries that are not standard ones, enough to run past
  // the limit of 256 checked below.
  for (int i = 0; i < 300; ++i) entries += " /K" + std::to_string(i) + " (v" + std::to_string(i) + ")";
  const std::uint32_t info_obj = b.add("<< " + entries + " >>");
  quarn_testkit::BuildOptions o;
  o.trailer_extra = "/Info " + ref(info_obj);
  auto info = inspect_ok(b, o);
  EXPECT_EQ(info.title, "Report");
  EXPECT_EQ(info.author, std::nullopt);
  ASSERT_EQ(info.custom_info.size(), 256u);
  // Custom entries keep the file's order. /Count holds a number, so it takes no place in the list,
  // and K0 follows Department directly.
  EXPECT_EQ(info.custom_info[0], (std::pair<std::string, std::string>{"Department", "Sales"}));
  EXPECT_EQ(info.custom_info[1].first, "K0");
}

// One number tree, written as the value of /PageLabels, with the page count it is applied to. An
// empty label list means that the labels are not compared as a whole, not that none are expected.
struct LabelCase {
  std::string tree;
  int pages;
  std::vector<std::string> labels;
  std::vector<std::string> warnings;
  std::string object = {};  // added before the pages, so object 1
};

TEST(InspectLabels, Ranges) {
  // Exactly the limit for one label: alone it is accepted, and with a single digit behind it the
  // label is 1,025 bytes and the range is given up.
  const std::string long_prefix(1024, 'x');
  // Range keys are page indexes from 0, and each range counts afresh: with /r at 0 and /D at 4,
  // six pages read i to iv, then 1 and 2. Pages before the first range show their physical number,
  // so a range at 2 gives 1, 2, 1, 2. A start of 0 is taken as 1, a range without style and prefix
  // shows physical numbers, and the lone 7 after the last pair is ignored without a warning.
  const LabelCase cases[] = {
      {"<< /Nums [0 << /S /r >> 4 << /S /D >>] >>", 6, {"i", "ii", "iii", "iv", "1", "2"}, {}},
      {"<< /Nums [0 << /P (A-) /S /D /St 0 >>] >>", 2, {"A-1", "A-2"}, {}},
      {"<< /Nums [25 << /S /A >>] >>", 28, {}, {}},
      {"<< /Nums [2 << /S /D >>] >>", 4, {"1", "2", "1", "2"}, {}},
      {"<< /Nums [0 << >>] >>", 2, {"1", "2"}, {}},
      {"<< /Nums [0 << /S /D >> 0 << /S /r >> 7] >>",
       2,
       {"i", "ii"},
       {"Page labels: a range starts on page 1 twice; the later one is used."}},
      {"<< /Nums [0 << /P (" + long_prefix + ") >>] >>", 1, {long_prefix}, {}},
      {"<< /Nums [0 << /P (" + long_prefix + ") /S /D >>] >>",
       2,
       {"1", "2"},
       {"Page labels: labels from page 1 exceed 1024 UTF-8 bytes; those pages show their physical page numbers."}},
      // Kids come off a stack, the last first: the first kid's range is the later one.
      {"<< /Kids [<< /Nums [0 << /S /r >>] >> << /Nums [0 << /S /A >>] >>] >>",
       2,
       {"i", "ii"},
       {"Page labels: a range starts on page 1 twice; the later one is used."}},
      // A kid that is no dictionary is skipped, however often it is named.
      {"<< /Kids [1 0 R 1 0 R << /Nums [0 << /S /r >>] >>] >>", 2, {"i", "ii"}, {}, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree.substr(0, 60));
    PdfBuilder b;
    if (!c.object.empty()) b.add(c.object);
    for (int i = 0; i < c.pages; ++i) b.add_page("");
    b.add_catalog_entry("/PageLabels " + c.tree);
    auto info = inspect_ok(b);
    if (!c.labels.empty()) {
      EXPECT_EQ(labels(info), c.labels);
    }
    EXPECT_EQ(info.warnings, c.warnings);
    // The case with 28 pages leaves its list empty and is checked here at the border: the range
    // starts at index 25, so the twenty-sixth page is the first to show a letter.
    if (c.pages == 28) {
      EXPECT_EQ(info.pages[0].label, "1");
      EXPECT_EQ(info.pages[25].label, "A");
      EXPECT_EQ(info.pages[26].label, "B");
    }
  }
}

TEST(InspectLabels, FaultsDropEveryLabel) {
  PdfBuilder b;
  for (int i = 0; i < 3; ++i) b.add_page("");
  const std::uint32_t root = b.reserve();
  // Root and kid name each other, and each holds a valid range. Had those been kept, the pages
  // would read 1, i, ii; a cycle discards them all instead, so no half-read numbering is shown.
  const std::uint32_t kid = b.add("<< /Nums [1 << /S /r >>] /Kids [" + ref(root) + "] >>");
  b.set(root, "<< /Nums [0 << /S /D >>] /Kids [" + ref(kid) + "] >>");
  b.add_catalog_entry("/PageLabels " + ref(root));
  auto info = inspect_ok(b);
  EXPECT_EQ(labels(info), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(info.warnings, (std::vector<std::string>{"Page labels were skipped: the number tree repeats a node or "
                                                     "contains a cycle; using physical page numbers."}));

  // Labels past 4 MiB in all, found only after thousands of pages were
  // labelled: every page shows its number again.
  PdfBuilder many;
  // The prefixes alone come to 4,200 times 1,020, or 4,284,000 bytes, more than the 4,194,304 of 4
  // MiB. Each label stays within 1,024 bytes, the prefix plus at most four digits, so the limit
  // for a single label does not step in first.
  constexpr int kMany = 4200;
  for (int i = 0; i < kMany; ++i) many.add_page("");
  many.add_catalog_entry("/PageLabels << /Nums [0 << /P (" + std::string(1020, 'x') + ") /S /D >>] >>");
  auto labelled = inspect_ok(many);
  std::vector<std::string> numbers;
  for (int i = 0; i < kMany; ++i) numbers.push_back(std::to_string(i + 1));
  EXPECT_EQ(labels(labelled), numbers);
  EXPECT_EQ(labelled.warnings, (std::vector<std::string>{"Page labels were skipped: custom labels exceed 4 MiB in "
                                                         "total; using physical page numbers."}));

  PdfBuilder big;
  big.add_page("");
  big.add_catalog_entry("/PageLabels << /Nums [0 << /S /D /St 18446744073709551615 >>] >>");
  // The start number does not fit a signed integer: it is not a number, so 1.
  EXPECT_TRUE(inspect_ok(big).warnings.empty());
}

// An outline of `count` siblings, optionally with the last pointing back to the first.
std::uint32_t flat_outline(PdfBuilder& b, std::uint32_t page, int count, bool loop) {
  std::vector<std::uint32_t> items;
  // All numbers are reserved before any item is written, because each item names the one after it.
  for (int i = 0; i < count; ++i) items.push_back(b.reserve());
  for (int i = 0; i < count; ++i) {
    // With three items, 0 points to 1 and 1 to 2; the last points back to 0 when a loop is wanted
    // and otherwise has no /Next.
    std::string next = i + 1 < count ? "/Next " + ref(items[i + 1]) : loop ? "/Next " + ref(items[0]) : "";
    b.set(items[i], "<< /Title (B" + std::to_string(i) + ") /Dest [" + ref(page) + " /Fit] " + next + " >>");
  }
  return b.add("<< /First " + ref(items[0]) + " >>");
}

TEST(InspectOutline, LoopsAndLimits) {
  {
    PdfBuilder b;
    const std::uint32_t page = b.add_page("");
    // A loop ends the walk after each item has been taken once, and since nothing was left out it
    // does not count as truncation.
    b.add_catalog_entry("/Outlines " + ref(flat_outline(b, page, 3, true)));
    auto info = inspect_ok(b);
    EXPECT_EQ(info.outline.size(), 3u);
    EXPECT_FALSE(info.outline_truncated);
  }
  {
    PdfBuilder b;
    const std::uint32_t page = b.add_page("");
    // More siblings than the limit of 10,000: the first ones are kept, the last of them being
    // B9999, and the flag tells that the rest were dropped.
    b.add_catalog_entry("/Outlines " + ref(flat_outline(b, page, 12000, false)));
    auto info = inspect_ok(b);
    ASSERT_EQ(info.outline.size(), 10000u);
    EXPECT_EQ(info.outline.back().title, "B9999");
    EXPECT_TRUE(info.outline_truncated);
  }
  {
    PdfBuilder b;
    b.add_page("");
    std::vector<std::uint32_t> items;
    for (int i = 0; i < 40; ++i) items.push_back(b.reserve());
    // Each item is the only child of the one before, a chain 40 levels deep.
    for (int i = 0; i < 40; ++i)
      b.set(items[i], "<< /Title (L" + std::to_string(i) + ") " + (i + 1 < 40 ? "/First " + ref(items[i + 1]) : "") + " >>");
    b.add_catalog_entry("/Outlines << /First " + ref(items[0]) + " >>");
    auto info = inspect_ok(b);
    int depth = 0;
    // Follows the first child down until a level is empty and counts the levels. The 33 expected
    // are L0 to L32; the deeper ones are cut and flagged as truncated.
    for (const auto* level = &info.outline; !level->empty(); level = &level->front().children) ++depth;
    EXPECT_EQ(depth, 33);
    EXPECT_TRUE(info.outline_truncated);
  }
}

TEST(InspectOutline, ItemAppearanceAndTargets) {
  PdfBuilder b;
  b.add_page("");
  // The second page serves as target, so the expected index of 1 cannot be confused with a field
  // left at 0.
  const std::uint32_t page = b.add_page("");
  // Black is reported as no colour, as is an array with too few numbers, while values outside 0 to
  // 1 are clamped: [1.5 0.5 -1] becomes {1, 0.5, 0}. A positive /Count means open and a negative
  // one closed, and /F 3 sets both the italic and the bold bit. The fourth item's action is of
  // type /URI, yet its /D is still followed as a destination.
  const std::string items[] = {
      "/Title (black) /C [0 0 0] /F 3 /Count 2",
      "/Title (clamped) /C [1.5 0.5 -1] /Count -4",
      "/Title (short) /C [1 0]",
      "/Title (uri) /A << /S /URI /D [" + ref(page) + " /FitH 500] >>",
      "/Title (far) /Dest [7 /Fit]",
  };
  std::vector<std::uint32_t> nums;
  for (std::size_t i = 0; i < std::size(items); ++i) nums.push_back(b.reserve());
  for (std::size_t i = 0; i < nums.size(); ++i)
    b.set(nums[i], "<< " + items[i] + (i + 1 < nums.size() ? " /Next " + ref(nums[i + 1]) : "") + " >>");
  b.add_catalog_entry("/Outlines << /First " + ref(nums[0]) + " >>");
  auto info = inspect_ok(b);
  ASSERT_EQ(info.outline.size(), 5u);
  const auto& o = info.outline;
  EXPECT_EQ(o[0].color, std::nullopt);
  EXPECT_TRUE(o[0].italic && o[0].bold && o[0].open);
  EXPECT_EQ(o[1].color, (std::array<float, 3>{1, 0.5f, 0}));
  EXPECT_FALSE(o[1].open);
  EXPECT_EQ(o[2].color, std::nullopt);
  EXPECT_EQ(o[3].page, 1u);
  EXPECT_EQ(o[3].view, (model::DestView{model::DestView::FitH{500}}));
  // A page number is kept as written, past the last page too: whoever
  // follows the bookmark compares it with the page count.
  EXPECT_EQ(o[4].page, 7u);
  EXPECT_EQ(o[4].view, (model::DestView{model::DestView::Fit{}}));
}

TEST(InspectTransitions, Records) {
  PdfBuilder b;
  b.add_page("", 612, 792, "/Dur 5");
  b.add_page("", 612, 792, "/Dur -1");
  b.add_page("", 612, 792, "/Trans << /S /Fly /SS 0 /Di 45 /Dm /V /M /O /B true /D 2 >>");
  b.add_page("", 612, 792, "/Trans << /S /R /Di /None >>");
  b.add_page("", 612, 792, "/Trans << /S /Bogus >>");
  auto info = inspect_ok(b);
  // Five pages give four records: a negative /Dur with no /Trans leaves nothing to record. The
  // indexes below therefore run apart from the page numbers, t[1] being the third page.
  ASSERT_EQ(info.transitions.size(), 4u);
  const auto& t = info.transitions;
  EXPECT_EQ(t[0].page, 0u);
  EXPECT_EQ(t[0].duration, 5.0f);
  // This page has only /Dur, so it has no style, and the effect length falls back to 1 second.
  EXPECT_EQ(t[0].style, std::nullopt);
  EXPECT_EQ(t[0].effect_duration, 1.0f);
  EXPECT_EQ(t[1].style, model::TransitionStyle::Fly);
  // Values that cannot be used are replaced: a scale of 0 becomes 1, and a direction of 45 becomes
  // 0.
  EXPECT_EQ(t[1].fly_scale, 1.0f);
  EXPECT_EQ(t[1].direction, 0);
  EXPECT_FALSE(t[1].horizontal);
  EXPECT_FALSE(t[1].inward);
  EXPECT_TRUE(t[1].opaque_backdrop);
  EXPECT_EQ(t[1].effect_duration, 2.0f);
  EXPECT_EQ(t[2].style, model::TransitionStyle::Replace);
  // /None is a direction of its own, reported as no value and thus distinct from the 0 that stands
  // in for a missing /Di.
  EXPECT_EQ(t[2].direction, std::nullopt);
  // An unknown style plays as Replace and no /Di as 0; the record tells
  // what the file itself wrote.
  EXPECT_EQ(t[3].style, model::TransitionStyle::Replace);
  EXPECT_EQ(t[3].direction, 0);
  // The first flag is for the style, the second for the direction. A page without /Trans has the
  // style flag set and the direction flag clear; the /Di of 45 counts as given although it plays
  // as 0.
  const std::pair<bool, bool> written[] = {{true, false}, {true, true}, {true, true}, {false, false}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].style_named, written[i].first) << i;
    EXPECT_EQ(t[i].direction_given, written[i].second) << i;
  }
}

TEST(InspectOpenAction, Forms) {
  struct Case {
    std::string action;
    std::optional<model::Destination> expected;
    bool javascript;
  };
  // A script as opening action gives no destination but sets the JavaScript flag. Page number 3 in
  // a document of one page gives no destination at all, unlike a bookmark, which keeps such a
  // number.
  const Case cases[] = {
      {"[PAGE /FitH 700]", model::Destination{0, {model::DestView::FitH{700}}}, false},
      {"<< /S /JavaScript /JS (app.alert(1)) >>", std::nullopt, true},
      {"<< /S /GoTo /D (intro) >>", model::Destination{0, {model::DestView::Fit{}}}, false},
      {"[3 /Fit]", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    PdfBuilder b;
    const std::uint32_t p = b.add_page("");
    std::string action = c.action;
    // PAGE stands for the page's object number, which is known only once the page has been added;
    // the other cases do not contain it and pass unchanged.
    if (auto at = action.find("PAGE"); at != std::string::npos) action.replace(at, 4, ref(p));
    // The name table is written for each case, though only the /GoTo one looks "intro" up in it.
    b.add_catalog_entry("/OpenAction " + action + " /Names << /Dests << /Names [(intro) [" + ref(p) + " /Fit]] >> >>");
    auto info = inspect_ok(b);
    EXPECT_EQ(info.open_action, c.expected);
    EXPECT_EQ(info.has_javascript, c.javascript);
  }
}

TEST(InspectOpenAction, NamedDestinationsThroughACyclicTree) {
  // Kids that refer back to the root and to each other: the walk ends and
  // finds the names it passed.
  PdfBuilder b;
  b.add_page("");
  const std::uint32_t p = b.add_page("");
  const std::uint32_t root = b.reserve();
  const std::uint32_t leaf = b.add("<< /Names [(intro) [" + ref(p) + " /Fit]] /Kids [" + ref(root) + "] >>");
  // The root lists itself first and the leaf twice, and the leaf names the root again. Unlike page
  // labels, where a repeated node discards the whole tree, names found in such a tree stay usable.
  b.set(root, "<< /Kids [" + ref(root) + " " + ref(leaf) + " " + ref(leaf) + "] >>");
  b.add_catalog_entry("/OpenAction << /S /GoTo /D (intro) >> /Names << /Dests " + ref(root) + " >>");
  EXPECT_EQ(inspect_ok(b).open_action, (model::Destination{1, {model::DestView::Fit{}}}));
}

}  // namespace

namespace {

TEST(InspectEntry, StructureThatOnlyTheInterpreterReadsBecomesAWarning) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_page("");
  auto bytes = b.build();
  // Junk before the header: the interpreter finds the objects, the object
  // layer finds no header.
  std::vector<std::uint8_t> padded(6000, ' ');
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  auto info = quarn_render::inspect::core::inspect(render_test::share(padded));
  ASSERT_TRUE(info) << info.error().message();
  // Pages and plain labels survive without the object layer. What is lost is told in a single
  // warning that carries the object layer's own reason, and the inspection as a whole does not
  // fail.
  EXPECT_EQ(info->pages.size(), 2u);
  EXPECT_EQ(info->pages[1].label, "2");
  EXPECT_EQ(info->warnings, (std::vector<std::string>{"Some document structure (bookmarks, comments, fields) could "
                                                      "not be read: not a PDF file (no %PDF- header)"}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
