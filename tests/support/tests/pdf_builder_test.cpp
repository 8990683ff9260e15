// The fixtures other crates rely on must be valid PDF before any damage is
// applied; qpdf, an independent reader, is the judge.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_testkit;

namespace {

// Runs `qpdf --check` on the bytes; returns its exit status (0 clean, 3 warnings).
int qpdf_check(const Bytes& bytes, std::string* output = nullptr) {
  // The process id keeps test processes that run side by side from sharing a file. Calls within
  // one process reuse the name, which works because each call removes the file before it returns.
  auto path = std::filesystem::temp_directory_path() / ("quarn_testkit_" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // qpdf opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Standard error is merged in because callers search the captured text for qpdf's warnings.
  std::string cmd = "qpdf --check '" + path.string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  int status = p ? pclose(p) : -1;
  std::filesystem::remove(path);
  if (output) *output = out;
  // A failed popen or a qpdf ended by a signal gives -1, which matches none of qpdf's own exit
  // codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PdfBuilder two_pages() {
  PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  b.add_page("BT /F1 12 Tf 72 720 Td (World) Tj ET", 595, 842);
  return b;
}

}  // namespace

TEST(PdfBuilder, EveryLayoutPassesQpdf) {
  struct Case {
    const char* name;
    BuildOptions options;
  } cases[] = {
      {"table", {}},
      {"xref stream", {.xref = XrefKind::Stream}},
      {"object streams", {.object_streams = true}},
  };
  for (const auto& c : cases) {
    auto b = two_pages();
    b.add_flate_stream("", "compressed data");
    std::string out;
    EXPECT_EQ(qpdf_check(b.build(c.options), &out), 0) << c.name << "\n" << out;
  }
}

TEST(PdfBuilder, IncrementalUpdatesChainToThePreviousSection) {
  for (auto kind : {XrefKind::Table, XrefKind::Stream}) {
    auto b = two_pages();
    Bytes base = b.build({.xref = kind});
    Update u;
    u.xref = kind;
    // The update replaces the whole catalog object, so it has to repeat /Pages or the page tree
    // would be lost.
    u.objects[b.root()] = "<< /Type /Catalog /Pages " + std::to_string(b.pages_object()) + " 0 R /Lang (en) >>";
    u.streams[100] = {"", "extra"};
    Bytes updated = append_update(base, u);
    // The offsets in the first section count from the start of the file, so they hold only while
    // the base bytes stay unchanged in front.
    ASSERT_TRUE(std::equal(base.begin(), base.end(), updated.begin()));  // exact prefix
    std::string out;
    EXPECT_EQ(qpdf_check(updated, &out), 0) << out;
    EXPECT_NE(to_string(updated).find("/Prev " + std::to_string(*startxref_of(base))), std::string::npos);
  }
}

TEST(PdfBuilder, DamageIsVisibleToAnIndependentReader) {
  Bytes good = two_pages().build();
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"garbage startxref", damage::garbage_startxref(good)},
      {"shifted offsets", damage::shift_offsets(good, 3)},
      {"truncated table", damage::truncate_xref(good)},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_NE(qpdf_check(c.bytes, &out), 0) << c.name;
    EXPECT_NE(out.find("WARNING"), std::string::npos) << c.name << "\n" << out;
  }
  // Checked by text search alone, without asking qpdf about the result.
  EXPECT_EQ(to_string(damage::remove_root(good)).find("/Root"), std::string::npos);
}

TEST(PdfBuilder, BrokenStreamLengthIsWrittenAsAsked) {
  PdfBuilder b = two_pages();
  auto n = b.add_stream("", "0123456789", 4);
  Bytes bytes = b.build();
  std::string text = to_string(bytes);
  // Searching from the object's own offset keeps an earlier stream with the same length from
  // satisfying the test. The data is ten bytes long, while the dictionary must say 4.
  auto at = b.offsets().at(n);
  EXPECT_NE(text.find("/Length 4 >>", at), std::string::npos);
}

TEST(Corpus, FilesJsonIsReadWhenPresent) {
  if (corpus_files().empty()) GTEST_SKIP() << "corpus not present at " << corpus_dir();
  int encrypted = 0;
  for (const auto& f : corpus_files()) {
    EXPECT_GT(f.pages, 0) << f.name;
    encrypted += f.encrypted;
  }
  // Adding or removing an encrypted file in the corpus means changing this count.
  EXPECT_EQ(encrypted, 1);
}

}  // namespace QUARN_TEST_FILE
