#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "helpers.hpp"
#include "inspection.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

TEST(Session, CorpusFilesOpenWithIdentifiersNeverReused) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  Session s;
  std::uint64_t expected = 0;
  for (const auto& f : files) {
    if (f.encrypted) continue;
    auto bytes = shared(quarn_testkit::read_file(f.path));
    auto id = s.open(f.path.filename().string(), f.path.string(), bytes);
    // Only a file the inspector can't read fails to open, with its words.
    auto inspected = quarn_engine::detail::inspect(bytes);
    ASSERT_EQ(id.has_value(), inspected.has_value()) << f.name;
    if (!id) {
      EXPECT_EQ(id.error().message(), inspected.error().message());
      continue;
    }
    EXPECT_EQ(id->value, ++expected) << f.name;
    const auto* doc = s.get(*id);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->info().pages.size(), inspected->pages.size()) << f.name;
    EXPECT_TRUE(TestHook::editor(*doc)) << f.name << ": " << doc->read_only_reason().value_or("");
    EXPECT_FALSE(doc->is_modified());
    EXPECT_EQ(doc->saved_bytes(), doc->current_bytes()) << "an unchanged document's baseline is its opened bytes";
    // Close every other document: identifiers keep growing regardless.
    if (expected % 2 == 1) s.close(*id);
  }
  ASSERT_GE(expected, 3u);
  auto again = s.open("again.pdf", std::nullopt, simple_pdf());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->value, expected + 1);
}

TEST(Session, CloseRemovesOnlyThatDocumentAndIgnoresUnknownIds) {
  Session s;
  auto a = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto b = s.open("b.pdf", std::nullopt, simple_pdf()).value();
  auto c = s.open("c.pdf", std::nullopt, simple_pdf()).value();
  s.close(doc_state::DocId{99});
  EXPECT_EQ(s.documents.size(), 3u);
  s.close(b);
  ASSERT_EQ(s.documents.size(), 2u);
  EXPECT_EQ(s.documents[0].id(), a);
  EXPECT_EQ(s.documents[1].id(), c);
  EXPECT_EQ(s.get(b), nullptr);
  EXPECT_EQ(s.apply(b, set_info("Title", "x")).error().message(), "no such document");
  EXPECT_EQ(doc_state::DocId{7}.debug(), "DocId(7)");
}

TEST(Session, BytesThatAreNotPdfAreRefused) {
  Session s;
  auto r = s.open("notes.txt", std::nullopt, shared(quarn_testkit::to_bytes("just some text, no PDF here")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("the file is not a readable PDF: ")) << r.error().message();
  EXPECT_TRUE(s.documents.empty());
  EXPECT_EQ(s.last_id, 0u);
}

TEST(Session, EncryptedCorpusFileIsRefusedByTheInspector) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (!f.encrypted) continue;
    Session s;
    auto r = s.open(f.path.filename().string(), std::nullopt, shared(quarn_testkit::read_file(f.path)));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, quarn_render::raster::OpenError::Kind::Encrypted);
    EXPECT_EQ(r.error().message(), "encrypted documents are not supported in this fork");
    EXPECT_TRUE(s.documents.empty());
    return;
  }
  GTEST_SKIP() << "no encrypted corpus file";
}

TEST(Session, OpenContextReadsTheClock) {
  Session s;
  auto c = s.open_context();
  EXPECT_TRUE(c.has_time);
  EXPECT_GT(c.now_secs, 1700000000u);
  EXPECT_EQ(c.script_time_scale, 1u);
  s.clock = [] { return std::int64_t{42}; };
  s.script_time_scale = 3;
  s.scripts_off = true;
  c = s.open_context();
  EXPECT_TRUE(c.has_time);
  EXPECT_EQ(c.now_secs, 42u);
  EXPECT_EQ(c.script_time_scale, 3u);
  EXPECT_TRUE(c.scripts_off);
}

TEST(Session, PreparedDocumentsCommitInOrder) {
  Session s;
  auto p = s.prepare_open("later.pdf", std::nullopt, simple_pdf(3)).value();
  EXPECT_EQ(p.document.id().value, 0u);
  EXPECT_EQ(p.document.info().pages.size(), 3u);
  EXPECT_EQ(p.document.info().title, "Start");
  auto id = s.commit_open(std::move(p));
  EXPECT_EQ(id.value, 1u);
  EXPECT_EQ(s.get(id)->name(), "later.pdf");
  // The render configuration is the one the pool was built with.
  EXPECT_TRUE(s.get(id)->render_config().system_fonts);
}

// A file whose catalog points its page tree at nothing, with its three
// pages still in the file: opening rebuilds the tree from them, says so last
// in the repair log, and page edits then work. With a signature field in the
// file nothing is rebuilt, and a healthy file notes nothing.
TEST(Session, AMissingPageTreeIsRebuiltFromThePagesInTheFile) {
  struct Case {
    const char* name;
    bool tree;
    bool signed_field;
    bool rebuilt;
  };
  const Case cases[] = {
      {"no tree", false, false, true},
      {"no tree, signed", false, true, false},
      {"healthy", true, false, false},
  };
  const std::string sentence = "the page tree is missing; its 3 pages were found by scanning the file";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarn_testkit::PdfBuilder b;
    auto catalog = b.reserve();
    auto tree = b.reserve();
    auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    auto content = b.add_stream("", "BT /F1 24 Tf 72 700 Td (Page) Tj ET");
    std::string kids;
    for (int i = 0; i < 3; ++i) {
      auto page = b.add("<< /Type /Page /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
                        " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>" +
                        (c.tree ? " /Parent " + std::to_string(tree) + " 0 R" : "") + " >>");
      kids += std::to_string(page) + " 0 R ";
    }
    b.set(tree, c.tree ? "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>" : "null");
    std::string form;
    if (c.signed_field) {
      auto sig = b.add("<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>");
      auto field = b.add("<< /FT /Sig /T (sign) /V " + std::to_string(sig) + " 0 R >>");
      form = " /AcroForm << /Fields [" + std::to_string(field) + " 0 R] /SigFlags 3 >>";
    }
    b.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R" + form + " >>");
    b.set_root(catalog);
    Session s;
    auto id = s.open("nopt.pdf", std::nullopt, shared(b.build()));
    ASSERT_TRUE(id) << id.error().message();
    const auto* doc = s.get(*id);
    ASSERT_EQ(doc->info().pages.size(), 3u);
    ASSERT_EQ(doc->is_signed(), c.signed_field);
    const auto log = doc->repair_log();
    EXPECT_EQ(!log.empty() && log.back() == sentence, c.rebuilt) << fmt::format("{}", fmt::join(log, " | "));
    EXPECT_EQ(std::ranges::count(log, sentence), c.rebuilt ? 1 : 0);
    if (c.signed_field) continue;
    auto rotated = s.apply(*id, edit::RotatePages{{1}, 90});
    ASSERT_TRUE(rotated) << rotated.error().message();
    EXPECT_EQ(s.get(*id)->info().pages.size(), 3u);
    EXPECT_EQ(s.get(*id)->info().pages[1].rotation, 90);
  }
}

// A file read where it is mapped gives back its pages as the search for a
// signature passes over them, and a signature written past the first
// pieces given back is still found.
TEST(Session, SignatureFoundInAFileWhosePagesAreGivenBack) {
  struct Keeper {
    std::vector<std::uint8_t> bytes;
    mutable std::atomic<int> let_go{0};
  };
  for (const bool signed_field : {false, true}) {
    SCOPED_TRACE(signed_field ? "signed" : "unsigned");
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    b.add_stream("", std::string(std::size_t{3} << 20, 'x'));
    if (signed_field) {
      auto sig = b.add("<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [0 0 0 0] >>");
      auto field = b.add("<< /FT /Sig /T (sign) /V " + std::to_string(sig) + " 0 R >>");
      b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /SigFlags 3 >>");
    }
    auto keeper = std::make_shared<Keeper>();
    keeper->bytes = b.build();
    auto bytes = quarn_cos::Contents::viewing(keeper->bytes, keeper, [](const void* k) {
      static_cast<const Keeper*>(k)->let_go.fetch_add(1);
    });
    Session s;
    auto id = s.open("mapped.pdf", std::nullopt, bytes);
    ASSERT_TRUE(id) << id.error().message();
    EXPECT_EQ(s.get(*id)->is_signed(), signed_field);
    EXPECT_GE(keeper->let_go.load(), 2) << "the file's pages are given back as the search passes them";
  }
}

// A display copy with appearances drawn in that can't be written: the file's
// own bytes are shown, and the document notes no repair, since nothing of
// it was repaired.
TEST(Session, DisplayCopyThatCannotBeWrittenShowsTheFileAndNotesNothing) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, password_form("1234"));
  ASSERT_TRUE(id) << id.error().message();
  auto* doc = s.get_mut(*id);
  auto& editor = TestHook::editor(*doc);
  ASSERT_TRUE(editor);
  ASSERT_NE(doc->display_bytes(), doc->current_bytes()) << "the field's appearance is drawn for display";
  // A document opened under a small stream limit is one the writer refuses.
  editor->doc.stream_limit = 1024;
  const auto notes = [&] { return editor->doc.repairs ? *editor->doc.repairs : std::vector<std::string>{}; };
  const auto before = notes();
  EXPECT_EQ(document::display_bytes(editor, doc->current_bytes(), nullptr), doc->current_bytes());
  EXPECT_EQ(notes(), before);
}

// The display copy of a file: comment and field appearances that are
// missing are drawn in; bytes that need nothing, or are no PDF, come back
// as the very buffer given.
TEST(Session, DisplayBytesForDrawsWhatIsMissingOrGivesTheFileBack) {
  quarn_testkit::PdfBuilder b;
  const auto square = b.reserve();
  const auto field = b.reserve();
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(square) + " 0 R " + std::to_string(field) + " 0 R]");
  b.set(square, "<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] /C [1 0 0] >>");
  b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [72 700 200 720] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /DA (/Helv 12 Tf 0 g) >>");
  const SharedBytes missing = shared(b.build());

  for (const SharedBytes& same : {shared({'n', 'o', 't', ' ', 'a', ' ', 'P', 'D', 'F'}), simple_pdf(1)})
    EXPECT_EQ(document::display_bytes_for(same), same);

  const SharedBytes shown = document::display_bytes_for(missing);
  ASSERT_NE(shown, missing);
  auto opened = quarn_cos::document::Document::open_as(shown, 1073741824);
  ASSERT_TRUE(opened);
  for (const auto num : {square, field}) {
    const auto object = opened->get(num, 0);
    const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
    ASSERT_TRUE(dict) << num;
    EXPECT_TRUE(dict->get("AP")) << num << " is drawn";
  }
  // Drawn once, the copy needs nothing more.
  EXPECT_EQ(document::display_bytes_for(shown), shown);
  // The caller's bytes are left as they were.
  auto before = quarn_cos::document::Document::open_as(missing, 1073741824);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->get(square, 0)->dict_or_stream_dict()->get("AP"));
}

// The renderer's parse of an opened file is made from the object layer's
// opening of it: the pool draws its first page without parsing the file
// again, and draws it as a pool that parses for itself. Bytes the opening
// did not parse (appearances drawn for display) are still parsed by the
// pool. Each parse of the renderer's own runs the encryption check, which
// the hook counts. Until a page is asked for, the renderer has not opened
// the file at all: a document opened to be read or exported holds no parse
// of it.
TEST(Session, OpenedDocumentsPoolStartsFromTheOpeningsParse) {
  struct Case {
    const char* name;
    SharedBytes bytes;
    bool display_drawn;  // display bytes differ from the file's
    int pool_parses;
  };
  const Case cases[] = {
      {"plain", simple_pdf(2), false, 0},
      {"field without appearance", password_form("1234"), true, 1},
  };
  std::atomic<int> parses = 0;
  std::atomic<int> openings = 0;
  quarn_render::raster::testing::set_encryption_check_hook([&] { ++parses; });
  quarn_render::raster::testing::set_opening_hook([&] { ++openings; });
  for (const auto& c : cases) {
    Session s;
    openings = 0;
    auto id = s.open(c.name, std::nullopt, c.bytes);
    ASSERT_TRUE(id) << c.name << ": " << id.error().message();
    auto* doc = s.get(*id);
    ASSERT_TRUE(doc);
    ASSERT_FALSE(doc->info().pages.empty()) << c.name;
    EXPECT_EQ(openings.load(), 0) << c.name;
    ASSERT_EQ(doc->display_bytes() != doc->current_bytes(), c.display_drawn) << c.name;
    parses = 0;
    const auto first = [&](quarn_render::raster::pool::RenderPool& pool) {
      quarn_render::raster::RenderRequest request;
      pool.set_queue({request});
      std::optional<quarn_render::raster::RenderedPage> page;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!page && std::chrono::steady_clock::now() < deadline) {
        page = pool.try_recv();
        if (!page) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return page;
    };
    auto page = first(s.get_mut(*id)->render_pool());
    ASSERT_TRUE(page) << c.name;
    EXPECT_FALSE(page->error) << c.name << ": " << page->error.value_or("");
    EXPECT_EQ(parses.load(), c.pool_parses) << c.name;
    EXPECT_GT(openings.load(), 0) << c.name;

    quarn_render::raster::pool::RenderPool alone(doc->display_bytes(), 1, doc->render_config());
    auto expected = first(alone);
    ASSERT_TRUE(expected) << c.name;
    EXPECT_EQ(page->width, expected->width) << c.name;
    EXPECT_EQ(page->height, expected->height) << c.name;
    EXPECT_TRUE(std::ranges::equal(page->pixels.bytes(), expected->pixels.bytes())) << c.name;
  }
  quarn_render::raster::testing::set_encryption_check_hook(nullptr);
  quarn_render::raster::testing::set_opening_hook(nullptr);
}

TEST(Session, WorkerCounts) {
  EXPECT_EQ(doc_state::worker_count(0), 3u);
  EXPECT_EQ(doc_state::worker_count(1), 1u);
  EXPECT_EQ(doc_state::worker_count(2), 1u);
  EXPECT_EQ(doc_state::worker_count(4), 3u);
  EXPECT_EQ(doc_state::worker_count(16), 7u);
  // The pools follow the processors the process may run on, not the
  // machine's: one allowed processor leaves one worker.
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &before)) first = cpu;
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(doc_state::worker_count(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

// The guard turns what escaped into a sentence and logs it: a caller that
// goes on without the result still leaves a trace.
TEST(Errors, GuardLogsAndWordsWhatItCaught) {
  std::vector<std::string> logged;
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    if (r.level == quarn_platform::log::Level::Error) logged.emplace_back(r.message);
  });
  const std::pair<std::function<int()>, const char*> cases[] = {
      {[]() -> int { throw std::bad_alloc(); }, "out of memory"},
      {[]() -> int { throw std::runtime_error("boom"); }, "boom"},
      {[]() -> int { throw std::runtime_error(""); }, "unknown error"},
      {[]() -> int { throw 42; }, "unknown error"},
  };
  for (const auto& [fn, text] : cases) {
    logged.clear();
    auto r = doc_state::guard(fn);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), text);
    ASSERT_EQ(logged.size(), 1u) << text;
    EXPECT_NE(logged[0].find(text), std::string::npos) << logged[0];
  }
  quarn_platform::log::set_sink({});
  EXPECT_EQ(doc_state::guard([] { return 7; }).value(), 7);
}

// The font report waits for its first reader and then answers what a whole
// reading of the opened bytes gives; asking again changes nothing, and an
// edit that leaves the pages' fonts alone (or bytes changed behind it, as a
// stand-in for one) does not make it read the current bytes instead.
TEST(Session, FontReportIsReadFromTheOpenedBytesWhenFirstAskedFor) {
  quarn_testkit::PdfBuilder courier;
  courier.add_font("F1", "Courier");
  courier.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  const auto other = shared(courier.build());
  const auto opened = simple_pdf();
  auto whole = quarn_engine::detail::inspect(opened);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->fonts.size(), 1u);
  EXPECT_EQ(whole->fonts[0].name, "Helvetica");
  enum class Before { Nothing, InfoEdit, BytesChanged };
  for (auto before : {Before::Nothing, Before::InfoEdit, Before::BytesChanged}) {
    const int n = static_cast<int>(before);
    Session s;
    auto id = s.open("a.pdf", std::nullopt, opened);
    ASSERT_TRUE(id) << n;
    const auto* doc = s.get(*id);
    EXPECT_TRUE(doc->fonts_stale()) << n;
    EXPECT_TRUE(doc->info().fonts.empty()) << n;
    // The rest of the summary is there from the start.
    EXPECT_TRUE(doc->info().pages == whole->pages) << n;
    EXPECT_EQ(doc->info().title, whole->title) << n;
    EXPECT_EQ(doc->info().warnings, whole->warnings) << n;
    if (before == Before::InfoEdit) {
      ASSERT_TRUE(s.apply(*id, set_info("Title", "Later"))) << n;
    }
    if (before == Before::BytesChanged) TestHook::current_bytes(*s.get_mut(*id)) = other;
    for (int ask = 0; ask < 2; ++ask) {
      s.refresh_fonts(*id);
      doc = s.get(*id);
      EXPECT_FALSE(doc->fonts_stale()) << n;
      EXPECT_TRUE(doc->info().fonts == whole->fonts) << n << " ask " << ask;
    }
  }
  // Bytes changed after the first reading are read again only once an
  // edit marks the report stale.
  Session s;
  auto id = s.open("a.pdf", std::nullopt, opened);
  ASSERT_TRUE(id);
  s.refresh_fonts(*id);
  TestHook::current_bytes(*s.get_mut(*id)) = other;
  TestHook::fonts_stale(*s.get_mut(*id)) = true;
  s.refresh_fonts(*id);
  ASSERT_EQ(s.get(*id)->info().fonts.size(), 1u);
  EXPECT_EQ(s.get(*id)->info().fonts[0].name, "Courier");
}

TEST(Errors, SentencesAreWordForWord) {
  using error::EditError;
  using Kind = error::EditErrorKind;
  struct Row {
    EditError error;
    Kind kind;
    const char* shown;
  };
  // One row per kind, in the order of the kinds.
  const Row rows[] = {
      {EditError::no_such_document(), Kind::NoSuchDocument, "no such document"},
      {EditError::read_only("it is damaged"), Kind::ReadOnly, "this document can't be edited: it is damaged"},
      {EditError::not_permitted("printing"), Kind::NotPermitted,
       "the document's security settings don't allow printing; open it with the owner password to make this "
       "change"},
      {EditError::organize(quarn_organize::OrganizeError::no_page_tree()), Kind::Organize,
       "the document has no page tree"},
      {EditError::outline(quarn_organize::outline::OutlineError::into_itself()), Kind::Outline,
       "a bookmark cannot be moved inside itself"},
      {EditError::annot(quarn_annot::AnnotError::invalid("that comment has no text")), Kind::Annot,
       "that comment has no text"},
      {EditError::measure(quarn_measure::invalid("measurement must have a positive length or area")),
       Kind::Measure, "measurement must have a positive length or area"},
      {EditError::wrong_password(), Kind::WrongPassword, "the password is incorrect"},
      {EditError::form(quarn_forms::FormError::no_form()), Kind::Form, "the document has no form fields"},
      {EditError::redact(quarn_redact::RedactError::no_marks()), Kind::Redact,
       "there are no redaction marks to apply"},
      {EditError::print("page 3 does not exist"), Kind::Print, "page 3 does not exist"},
      {EditError::reason("the page is too large"), Kind::Reason, "the page is too large"},
      {EditError::data(quarn_xfdf::DataError::no_match()), Kind::Data,
       "nothing in the file matches this document"},
      {EditError::edit(quarn_edit::EditError::no_page(2)), Kind::Edit, "page 3 does not exist"},
      {EditError::create(quarn_create::CreateError::file("a.png", "the picture can't be read")), Kind::Create,
       "a.png: the picture can't be read"},
      {EditError::write_failed("disk full"), Kind::WriteFailed,
       "the edited document could not be written: disk full"},
      {EditError::reopen_failed("bad xref"), Kind::ReopenFailed,
       "the edited document could not be reopened: bad xref"},
      {EditError::couldnt_use("a.pdf: bad"), Kind::CouldntUse, "couldn't use a.pdf: bad"},
      {EditError::nothing_to_undo(), Kind::NothingToUndo, "nothing to undo"},
      {EditError::nothing_to_redo(), Kind::NothingToRedo, "nothing to redo"},
      {EditError::problem("the layer list is damaged"), Kind::Problem, "the layer list is damaged"},
      {EditError::optimize_failed("the images could not be made smaller"), Kind::Optimize,
       "the images could not be made smaller"},
      {EditError::cancelled(), Kind::Cancelled, "cancelled"},
      {EditError::not_in_signed("Delete pages"), Kind::NotInSigned,
       "Delete pages isn't possible in a signed document: it would rewrite the file and invalidate the "
       "signatures"},
      {EditError::signed_document(), Kind::Signed,
       "this document is signed: rewriting it would invalidate its signatures (save it incrementally "
       "instead)"},
      {EditError::failed("JavaScript is turned off"), Kind::Failed, "JavaScript is turned off"},
  };
  static_assert(std::size(rows) == static_cast<std::size_t>(Kind::Failed) + 1);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(static_cast<std::size_t>(row.kind), i);
    EXPECT_EQ(row.error.kind(), row.kind);
    EXPECT_EQ(row.error.message(), row.shown);
    EXPECT_EQ(fmt::format("{}", row.error), row.shown);
  }
  EXPECT_EQ(error::SourceProblem::other("bad xref").message(), "bad xref");
  EXPECT_EQ(error::SourceProblem::password_protected().message(), "it is password-protected");
  EXPECT_EQ(error::SourceProblem::password_wrong().message(), "the password is wrong");
  EXPECT_EQ(error::SourceProblem::copying_not_allowed().message(),
            "its security settings don't allow copying pages");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
