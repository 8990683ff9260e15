// The inspector against independent tools on the shared real-world files:
// page boxes and rotations (pdfinfo), the font report (pdffonts), embedded
// files and their bytes (pdfdetach), and the counts files.json records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "helpers.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/inspect/resources.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_render::inspect;

// Standard output of a command; none when it fails.
std::optional<std::string> output_of(const std::string& command, bool need_success = true) {
  auto run = quarn_testkit::command_run(command + " 2>/dev/null");
  if (run.status == -1 || (run.status != 0 && need_success)) return std::nullopt;
  return std::move(run.out);
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The page count the page interpreter's own tool finds.
std::optional<int> interpreter_pages(const std::filesystem::path& path) {
  auto out = output_of("mutool info " + quoted(path), false);
  if (!out) return std::nullopt;
  for (const auto& line : lines(*out))
    if (line.starts_with("Pages: ")) return std::stoi(line.substr(7));
  return std::nullopt;
}

struct Corpus : ::testing::Test {
  void SetUp() override {
    if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "corpus not present";
  }
  static std::expected<DocInfo, core::OpenError> inspect_file(const quarn_testkit::CorpusFile& f) {
    return core::inspect(render_test::share(quarn_testkit::read_file(f.path)));
  }
  // A file whose page tree neither the page interpreter nor the object layer
  // can find (the reference tools disagree on it) is refused as unreadable.
  static bool refused_as_pageless(const quarn_testkit::CorpusFile& f,
                                  const std::expected<DocInfo, core::OpenError>& info) {
    if (info || f.encrypted) return false;
    EXPECT_EQ(info.error().message(), "the file is not a readable PDF: the document has no pages");
    EXPECT_EQ(interpreter_pages(f.path), 0);
    return true;
  }
};

// The summary reads every number at single precision itself, so a view that
// hands out reals as written gives the summary of one that narrows them.
TEST_F(Corpus, RealsAsWrittenGiveTheSameSummary) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    SCOPED_TRACE(f.name);
    auto doc = quarn_cos::document::Document::open_as(render_test::share(quarn_testkit::read_file(f.path)),
                                                      core::kStructureLimit);
    if (!doc) continue;
    std::optional<DocInfo> first;
    for (const auto reals : {quarn_render::structure::Reals::Narrowed, quarn_render::structure::Reals::AsWritten}) {
      auto view = quarn_render::structure::LazyStructure::over(*doc, reals);
      ASSERT_TRUE(view);
      core::Inspector inspector(**view);
      DocInfo info;
      info.pages.resize(inspector.pages().size());
      inspector.fill(info);
      if (!first) first = std::move(info);
      else EXPECT_TRUE(*first == info);
    }
  }
}

TEST_F(Corpus, PagesMatchPdfinfoAndFilesJson) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    SCOPED_TRACE(f.name);
    auto info = inspect_file(f);
    if (f.encrypted) {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error().kind, core::OpenError::Kind::Encrypted);
      continue;
    }
    if (refused_as_pageless(f, info)) continue;
    ASSERT_TRUE(info) << info.error().message();
    // A file whose page tree the interpreter's own tool cannot find is read
    // from the pages the object layer finds. In the one cut-short file of the
    // collection a listed page is lost, and the reference reads no page
    // boxes either.
    if (interpreter_pages(f.path) == 0) {
      EXPECT_FALSE(info->pages.empty());
      EXPECT_LE(static_cast<int>(info->pages.size()), f.pages);
      continue;
    }
    EXPECT_EQ(static_cast<int>(info->pages.size()), f.pages);
    auto out = output_of("pdfinfo -box -f 1 -l " + std::to_string(info->pages.size()) + " " + quoted(f.path));
    if (!out) continue;  // the reference could not read it either
    for (const auto& line : lines(*out)) {
      const auto w = words(line);
      if (w.size() < 4 || w[0] != "Page") continue;
      const std::size_t page = std::stoul(w[1]) - 1;
      ASSERT_LT(page, info->pages.size());
      const auto& p = info->pages[page];
      if (w[2] == "rot:") {
        EXPECT_EQ(p.rotation, std::stoi(w[3])) << "page " << page + 1;
      } else if (w[2] == "CropBox:" && w.size() >= 7) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.bbox[i], std::stod(w[3 + i]), 0.01) << "page " << page + 1;
      } else if (w[2] == "size:" && w.size() >= 6) {
        const bool turned = p.rotation == 90 || p.rotation == 270;
        EXPECT_NEAR(p.size[turned ? 1 : 0], std::stod(w[3]), 0.01) << "page " << page + 1;
        EXPECT_NEAR(p.size[turned ? 0 : 1], std::stod(w[5]), 0.01) << "page " << page + 1;
      }
    }
  }
}

TEST_F(Corpus, CountsMatchFilesJson) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    auto info = inspect_file(f);
    if (refused_as_pageless(f, info)) continue;
    ASSERT_TRUE(info) << info.error().message();
    // A file read with fewer pages than the record gives says so first, and
    // says nothing but what was repaired (objects it could not read among
    // them).
    if (static_cast<int>(info->pages.size()) < f.pages) {
      ASSERT_FALSE(info->warnings.empty());
      EXPECT_TRUE(info->warnings[0].starts_with("The file was repaired: the page tree")) << info->warnings[0];
      for (const auto& w : info->warnings) EXPECT_TRUE(w.starts_with("The file was repaired: ")) << w;
    } else {
      EXPECT_TRUE(info->warnings.empty()) << info->warnings.front();
    }
    // files.json counts annotations by subtype: links are listed apart,
    // widgets through their fields, the rest as annotations.
    std::map<std::string, int> ours;
    for (const auto& a : info->annotations) ++ours[a.subtype];
    if (!info->links.empty()) ours["Link"] = static_cast<int>(info->links.size());
    auto expected = f.annotations;
    const int widgets = expected.contains("Widget") ? expected["Widget"] : 0;
    expected.erase("Widget");
    EXPECT_EQ(ours, expected);
    if (f.forms >= 0) {
      // files.json tells whether the file has an interactive form.
      const auto widget_fields = std::count_if(info->fields.begin(), info->fields.end(),
                                               [](const model::Field& fl) { return fl.rect.has_value(); });
      EXPECT_LE(widget_fields, widgets);
      if (widgets > 0) {
        EXPECT_GT(info->fields.size(), 0u);
      }
    }
  }
}

TEST_F(Corpus, FontReportMatchesPdffonts) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    auto out = output_of("pdffonts " + quoted(f.path));
    if (!out) continue;
    std::set<std::tuple<std::string, bool, bool>> theirs, ours;
    for (const auto& line : lines(*out)) {
      const auto w = words(line);
      if (line.size() < 37 || w.size() < 6 || line.starts_with("name") || line.starts_with("---")) continue;
      std::string name = line.substr(0, 36);
      name.erase(name.find_last_not_of(' ') + 1);
      const bool subset = name.size() > 7 && name[6] == '+';
      if (subset) name = name.substr(7);
      if (name == "[none]") name = "(unnamed)";
      theirs.emplace(name, subset, w[w.size() - 5] == "yes");
    }
    auto info = inspect_file(f);
    if (refused_as_pageless(f, info)) continue;
    ASSERT_TRUE(info);
    for (const auto& font : info->fonts) ours.emplace(font.name, font.subset, font.embedded);
    // The report covers the fonts of the pages' resources; the reference
    // also lists fonts used only inside form XObjects and annotation
    // appearances.
    for (const auto& row : ours) EXPECT_TRUE(theirs.contains(row)) << std::get<0>(row);
    if (f.annotations.empty() && f.name.find("geotopo") == std::string::npos) {
      EXPECT_EQ(ours, theirs);
    }
  }
}

TEST_F(Corpus, AttachmentsMatchPdfdetach) {
  const auto dir = render_test::temp_dir() / "detach";
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    SCOPED_TRACE(f.name);
    auto out = output_of("pdfdetach -list " + quoted(f.path));
    if (!out) continue;
    std::vector<std::string> theirs;
    for (const auto& line : lines(*out)) {
      const auto colon = line.find(": ");
      if (colon != std::string::npos && colon > 0 && std::isdigit(static_cast<unsigned char>(line[0])))
        theirs.push_back(line.substr(colon + 2));
    }
    const auto bytes = render_test::share(quarn_testkit::read_file(f.path));
    auto info = core::inspect(bytes);
    if (refused_as_pageless(f, info)) continue;
    ASSERT_TRUE(info);
    std::vector<std::string> ours;
    for (const auto& a : info->attachments) ours.push_back(a.name);
    ASSERT_EQ(ours, theirs);
    for (std::size_t i = 0; i < ours.size(); ++i) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      const auto saved = dir / "reference";
      ASSERT_TRUE(output_of("pdfdetach -save " + std::to_string(i + 1) + " -o " + quoted(saved) + " " +
                            quoted(f.path)));
      auto data = resources::attachment_data(bytes, info->attachments[i]);
      ASSERT_TRUE(data) << data.error();
      EXPECT_EQ(*data, quarn_testkit::read_file(saved));
      if (info->attachments[i].size) {
        EXPECT_EQ(*info->attachments[i].size, data->size());
      }
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
