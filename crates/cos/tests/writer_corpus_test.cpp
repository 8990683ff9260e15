// Whole-file checks of both writers over the shared corpus, judged by
// independent tools: qpdf's structural check and poppler's rasteriser.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "quarn_cos/writer.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
namespace w = quarn_cos::writer;
using quarn_cos::Buffer;
using quarn_cos::document::Document;
using quarn_cos::object::Object;

namespace {

class WriterCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "corpus not present";
    dir_ = fs::temp_directory_path() / ("quarn-writer-corpus-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path save(const std::string& name, const Buffer& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // qpdf's exit status: 0 clean, 3 warnings, 2 errors.
  static int qpdf_check(const fs::path& p) {
    int rc = std::system(("qpdf --check '" + p.string() + "' >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // Every page rasterised at 36 dpi, concatenated.
  std::string render(const fs::path& p) {
    fs::path prefix = dir_ / (p.stem().string() + "-r");
    std::system(("pdftoppm -r 36 '" + p.string() + "' '" + prefix.string() + "' 2>/dev/null").c_str());
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with(prefix.filename().string())) pages.push_back(e.path());
    }
    std::sort(pages.begin(), pages.end());
    std::string all;
    for (const auto& page : pages) {
      auto bytes = quarn_testkit::read_file(page);
      all.append(bytes.begin(), bytes.end());
      fs::remove(page);
    }
    return all;
  }

  fs::path dir_;
};

Document open(const Buffer& bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
  return std::move(*doc);
}

// qpdf's statuses ordered by severity: clean, warnings, errors.
int severity(int qpdf_status) { return qpdf_status == 0 ? 0 : qpdf_status == 3 ? 1 : 2; }

// One corpus file's catalog names a /Pages object the file does not hold:
// its page objects are reachable from nothing, so a rewrite of the reachable
// objects has no pages to draw, and no checker accepts a catalog without a
// page tree.
bool page_tree_missing(const Document& doc) {
  auto root = doc.trailer.reference("Root");
  if (!root) return true;
  auto catalog = doc.get(*root);
  auto pages = catalog->as_dict() ? catalog->as_dict()->reference("Pages") : std::nullopt;
  return !pages || doc.get(*pages)->is_null();
}

}  // namespace

TEST_F(WriterCorpus, FullRewritePassesCheckAndRendersTheSame) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    Buffer original = quarn_testkit::read_file(f.path);
    Document doc = open(original);
    if (page_tree_missing(doc)) continue;
    fs::path orig_path = save("orig.pdf", original);
    const std::string expected = render(orig_path);
    ASSERT_FALSE(expected.empty());
    for (bool object_streams : {false, true}) {
      auto out = w::write_full(doc, {.id_seed = 1, .object_streams = object_streams});
      ASSERT_TRUE(out) << out.error().message();
      fs::path p = save(object_streams ? "full-os.pdf" : "full.pdf", *out);
      EXPECT_EQ(qpdf_check(p), 0) << "object streams " << object_streams;
      EXPECT_TRUE(render(p) == expected) << "pixels differ, object streams " << object_streams;
    }
  }
}

TEST_F(WriterCorpus, IncrementalSaveKeepsOriginalAsPrefix) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    Buffer original = quarn_testkit::read_file(f.path);
    Document doc = open(original);
    auto root = doc.trailer.reference("Root");
    ASSERT_TRUE(root);
    ASSERT_TRUE(doc.update_dict(root->num, root->generation, [](auto& d) { d.set("TQTouched", Object(true)); }));
    auto out = w::write_incremental(doc, {.mod_date = w::pdf_date(1700000000), .id_seed = 1});
    ASSERT_TRUE(out) << out.error().message();
    std::string text(out->begin(), out->end());

    if (!doc.revisions || doc.revisions->empty() || doc.full_save_required()) {
      // Rebuilt cross-reference data: the whole file is written anew.
      EXPECT_TRUE(text.starts_with("%PDF-"));
      EXPECT_FALSE(text.contains("/Prev"));
    } else {
      ASSERT_GT(out->size(), original.size());
      EXPECT_TRUE(std::equal(original.begin(), original.end(), out->begin()));
      std::string update = text.substr(original.size());
      std::smatch m;
      ASSERT_TRUE(std::regex_search(update, m, std::regex(R"(/Prev (\d+))")));
      EXPECT_EQ(std::stoull(m[1]), *quarn_testkit::startxref_of(original));
      // Warnings the original already had stay in its bytes; nothing may get
      // worse (a linearised original stops counting as linearised, which
      // removes its warnings).
      int before = qpdf_check(save("orig.pdf", original));
      EXPECT_LE(severity(qpdf_check(save("inc.pdf", *out))), severity(before));
    }
    Document again = open(*out);
    auto catalog = again.get(*again.trailer.reference("Root"));
    ASSERT_TRUE(catalog->as_dict());
    EXPECT_TRUE(catalog->as_dict()->contains("TQTouched"));
  }
}

}  // namespace QUARN_TEST_FILE
