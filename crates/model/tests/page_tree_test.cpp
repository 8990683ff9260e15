#include "quarn_model/page_tree.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_model::checked_pages;
using quarn_model::Page;
using quarn_model::pages;
using quarn_model::Rect;
using quarn_model::TreeGap;
using quarn_testkit::PdfBuilder;

namespace {
using quarn_testkit::open_document;

// A file whose page tree is written by hand: `objects` are numbered from 1,
// object 1 is the catalog.
Document tree(std::initializer_list<std::string> objects) {
  PdfBuilder b;
  for (const auto& body : objects) b.add(body);
  b.set_root(1);
  return open_document(b.build());
}

std::vector<std::uint32_t> page_numbers(const Document& doc) {
  std::vector<std::uint32_t> out;
  for (const Page& p : pages(doc)) out.push_back(p.id.num);
  return out;
}

using Nums = std::vector<std::uint32_t>;

}  // namespace

TEST(PageTree, PagesInDocumentOrder) {
  PdfBuilder b;
  auto p1 = b.add_page("BT ET");
  auto p2 = b.add_page("BT ET", 300, 400);
  auto p3 = b.add_page("BT ET");
  Document doc = open_document(b.build());
  auto list = pages(doc);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id.num, p1);
  EXPECT_EQ(list[1].id.num, p2);
  EXPECT_EQ(list[2].id.num, p3);
  EXPECT_EQ(list[1].crop(doc), (Rect{0, 0, 300, 400}));
}

TEST(PageTree, TolerantWalkOfDamagedTrees) {
  struct Case {
    const char* what;
    std::initializer_list<std::string> objects;
    Nums expected;
  } cases[] = {
      {"direct /Pages dictionary",
       {"<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] /Count 1 >> >>", "null",
        "<< /Type /Page >>"},
       {}},
      // Opening gives a direct kid an object of its own (the next free
      // number) and each further listing of a page a copy, as other readers
      // count them.
      {"a direct dictionary kid becomes an object; null kids are skipped",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [<< /Type /Page >> 9 0 R 3 0 R 4] >>",
        "<< /Type /Page >>"},
       {4, 3}},
      {"page listed twice, and in two subtrees",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] >>",
        "<< /Type /Page >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] >>", "<< /Type /Page >>"},
       {3, 6, 7, 5}},
      {"kids containing their own parent",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] >>",
        "<< /Kids [2 0 R 4 0 R] >>", "<< /Type /Page >>"},
       {4}},
      {"/Type /Page with /Kids is a page; /Type /Pages without /Kids is nothing",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
        "<< /Type /Page /Kids [5 0 R] >>", "<< /Type /Pages >>", "<< /Type /Page >>"},
       {3}},
      {"/Kids held in a separate array object",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R >>", "[4 0 R 5 0 R]",
        "<< /Type /Page >>", "<< /Type /Page >>"},
       {4, 5}},
  };
  for (const auto& c : cases) {
    Document doc = tree(c.objects);
    EXPECT_EQ(page_numbers(doc), c.expected) << c.what;
    // Damage that reads as nothing there leaves nothing unread.
    EXPECT_TRUE(checked_pages(doc).complete()) << c.what;
    // One page taken alone is the walk's page at that place.
    const auto all = pages(doc);
    for (std::size_t i = 0; i <= all.size(); ++i) {
      auto one = quarn_model::page_at(doc, i);
      ASSERT_EQ(one.has_value(), i < all.size()) << c.what << " page " << i;
      if (one) {
        EXPECT_EQ(one->id, all[i].id) << c.what;
        EXPECT_EQ(one->dict, all[i].dict) << c.what;
      }
    }
  }
}

// A page taken alone inherits what the walk gives it, whichever pages come
// before it and whatever they inherit.
TEST(PageTree, PageAtInheritsAsTheWalk) {
  Document doc = tree({"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Resources << /Font << /F1 9 0 R >> >> /Rotate 90 "
                       "/MediaBox [0 0 500 600] >>",
                       "<< /Type /Page /Rotate 0 >>",
                       "<< /Type /Pages /Kids [5 0 R 6 0 R] /CropBox [10 10 400 500] /Resources 7 0 R >>",
                       "<< /Type /Page /MediaBox [0 0 300 300] >>", "<< /Type /Page /Resources << >> >>",
                       "<< /XObject << >> >>"});
  const auto all = pages(doc);
  ASSERT_EQ(all.size(), 3u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto one = quarn_model::page_at(doc, i);
    ASSERT_TRUE(one) << i;
    EXPECT_EQ(one->id, all[i].id);
    EXPECT_EQ(one->dict, all[i].dict) << i;
  }
  EXPECT_EQ(all[1].dict.get("Resources")->as_ref(), (ObjRef{7, 0}));
  EXPECT_EQ(all[2].rotation(doc), 90);
  EXPECT_FALSE(quarn_model::page_at(doc, 3));
  EXPECT_FALSE(quarn_model::page_at(doc, SIZE_MAX));
}

namespace {

// The file with the header of each object in `damaged` broken ("obj" no
// longer follows its number): the object layer lists them but can't read
// them.
Document damaged_tree(std::initializer_list<std::string> objects,
                      std::initializer_list<std::uint32_t> damaged) {
  PdfBuilder b;
  for (const auto& body : objects) b.add(body);
  b.set_root(1);
  std::string text = quarn_testkit::to_string(b.build());
  for (auto num : damaged) {
    auto at = text.find("\n" + std::to_string(num) + " 0 obj");
    EXPECT_NE(at, std::string::npos) << num;
    if (at != std::string::npos) text[text.find("obj", at)] = 'x';
  }
  return open_document(quarn_testkit::to_bytes(text));
}

std::vector<std::string> messages(const std::vector<TreeGap>& gaps) {
  std::vector<std::string> out;
  for (const auto& gap : gaps) out.push_back(gap.message());
  return out;
}

}  // namespace

// The pages that can be read are still listed; what can't be read is named,
// so that "no more pages" is never said of a tree that could not be read.
TEST(PageTree, CheckedWalkNamesWhatItCouldNotRead) {
  using Kind = TreeGap::Kind;
  struct Case {
    const char* what;
    std::initializer_list<std::string> objects;
    std::initializer_list<std::uint32_t> damaged;
    Nums expected;
    std::vector<std::string> gaps;
  } cases[] = {
      {"a page",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>",
        "<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Page >>"},
       {4},
       {3, 5},
       {"page tree object 4 0 could not be read: object 4 is missing"}},
      {"an inner node, with the pages below it",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] >>",
        "<< /Type /Pages /Kids [4 0 R] >>", "<< /Type /Page >>", "<< /Type /Page >>"},
       {3},
       {5},
       {"page tree object 3 0 could not be read: object 3 is missing"}},
      // The tree leads to no page: the page objects are its pages.
      {"a /Kids array in its own object",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R >>", "[4 0 R]",
        "<< /Type /Page >>"},
       {3},
       {4},
       {"page tree object 3 0 could not be read: object 3 is missing"}},
      {"the tree root: every readable page object is still found",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Page >>",
        "<< /Type /Page >>", "<< /Type /Page >>"},
       {2, 5},
       {3, 4},
       {"page tree object 2 0 could not be read: object 2 is missing",
        "object 5 0 could not be read while searching for pages: object 5 is missing"}},
  };
  for (const auto& c : cases) {
    Document doc = damaged_tree(c.objects, c.damaged);
    auto checked = checked_pages(doc);
    Nums found;
    for (const Page& p : checked.pages) found.push_back(p.id.num);
    EXPECT_EQ(found, c.expected) << c.what;
    EXPECT_EQ(page_numbers(doc), c.expected) << c.what;
    EXPECT_EQ(messages(checked.gaps), c.gaps) << c.what;
    EXPECT_FALSE(checked.complete()) << c.what;
  }
  const auto gap = checked_pages(damaged_tree({"<< /Type /Catalog /Pages 2 0 R >>",
                                               "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"},
                                              {3}))
                       .gaps;
  ASSERT_EQ(gap.size(), 1u);
  EXPECT_EQ(gap[0].kind, Kind::Node);
  EXPECT_EQ(gap[0].object, (ObjRef{3, 0}));
  ASSERT_TRUE(gap[0].error);
  EXPECT_EQ(gap[0].error->kind(), quarn_cos::CosError::Kind::Missing);
}

// A damaged tree that leads to no page gives the file's page objects, as
// other readers show them; a tree empty as written, or one whose damage
// still leaves it a page, keeps what it holds.
TEST(PageTree, ATreeLeadingToNoPageGivesThePageObjects) {
  struct Case {
    const char* what;
    std::initializer_list<std::string> objects;
    Nums expected;
    bool among_objects;
  } cases[] = {
      {"a node listing itself, the page cut off",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>"},
       {4},
       true},
      {"a root that counts a page and lists none",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 1 >>", "<< /Type /Page >>"},
       {3},
       true},
      {"a tree empty as written",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Type /Page >>"},
       {},
       false},
      {"a loop beside a page",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>",
        "<< /Type /Page >>", "<< /Type /Page >>"},
       {3},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = tree(c.objects);
    EXPECT_EQ(page_numbers(doc), c.expected);
    const auto refs = quarn_model::page_refs(doc);
    EXPECT_EQ(refs.among_objects, c.among_objects);
    EXPECT_EQ(refs.pages.size(), c.expected.size());
  }
}

TEST(PageTree, UnreadableCatalogIsAGapNotAnEmptyDocument) {
  PdfBuilder b;
  b.add_page("BT ET");
  auto lost = b.add("<< /Type /Catalog >>");
  std::string text = quarn_testkit::to_string(b.build());
  text[text.find("obj", text.find("\n" + std::to_string(lost) + " 0 obj"))] = 'x';
  Document doc = open_document(quarn_testkit::to_bytes(text));
  doc.trailer.set("Root", quarn_cos::object::Object(ObjRef{lost, 0}));
  auto checked = checked_pages(doc);
  EXPECT_TRUE(checked.pages.empty());
  EXPECT_EQ(messages(checked.gaps),
            std::vector<std::string>{
                fmt::format("the document catalog could not be read: object {} is missing", lost)});
  EXPECT_EQ(checked.gaps[0].kind, TreeGap::Kind::Catalog);
}

TEST(PageTree, WalkLimitsAreGaps) {
  Document doc =
      tree({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"});
  quarn_model::PageTree walk(doc);
  // As if the walk had already looked at as many nodes as it may.
  for (std::uint32_t n = 1'000; walk.visited.size() < quarn_model::kMaxVisited; ++n)
    walk.visited.insert({n, 0});
  EXPECT_FALSE(walk.next());
  EXPECT_FALSE(walk.next());
  ASSERT_EQ(walk.gaps.size(), 1u);
  EXPECT_EQ(walk.gaps[0].kind, TreeGap::Kind::TooManyNodes);
  EXPECT_EQ(walk.gaps[0].message(),
            "the page tree has more than 1000000 nodes; the pages after them were not read");
}

TEST(PageTree, StreamNodesCountByTheirDictionary) {
  PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] >>");
  b.add_stream("/MediaBox [0 0 10 20]", "ignored");  // no /Kids: a page
  b.add_stream("/Type /Pages /Kids [5 0 R]", "x");     // its /Kids are never walked
  b.add("<< /Type /Page >>");
  b.set_root(1);
  Document doc = open_document(b.build());
  auto list = pages(doc);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id.num, 3u);
  EXPECT_EQ(list[0].crop(doc), (Rect{0, 0, 10, 20}));
}

TEST(PageTree, NoRootMeansNoPages) {
  PdfBuilder b;
  b.add_page("BT ET");
  Document doc = open_document(b.build());
  doc.trailer.remove("Root");
  EXPECT_TRUE(pages(doc).empty());
}

TEST(PageTree, MissingTreeRootFallsBackToThePageObjects) {
  PdfBuilder b;
  auto p2 = b.add("<< /Type /Page /MediaBox [0 0 20 20] >>");
  b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto p1 = b.add("<< /Type /Page /MediaBox [0 0 10 10] >>");
  b.set_root(b.add("<< /Type /Catalog /Pages 99 0 R >>"));
  Document doc = open_document(b.build());
  auto list = pages(doc);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id.num, p2);
  EXPECT_EQ(list[1].id.num, p1);
  // A tree that exists but is empty stays empty.
  PdfBuilder e;
  e.add("<< /Type /Page /MediaBox [0 0 10 10] >>");
  auto kids = e.add("<< /Type /Pages /Kids [] /Count 0 >>");
  e.set_root(e.add("<< /Type /Catalog /Pages " + std::to_string(kids) + " 0 R >>"));
  EXPECT_TRUE(pages(open_document(e.build())).empty());
}

TEST(PageTree, InheritsFromNearestAncestorInFixedOrder) {
  Document doc = tree({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Rotate 90 /MediaBox [0 0 100 200] /Resources << /Font 9 0 R >> >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /MediaBox [0 0 300 400] >>",
      "<< /Type /Page /Rotate 0 >>",
      "<< /Type /Page /CropBox [0 0 50 50] >>",
  });
  auto list = pages(doc);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].rotation(doc), 0);  // its own /Rotate wins
  EXPECT_EQ(list[1].rotation(doc), 90);
  EXPECT_EQ(list[0].crop(doc), (Rect{0, 0, 300, 400}));  // the nearer /MediaBox
  // Inherited keys follow the page's own, in the order Resources, MediaBox,
  // CropBox, Rotate.
  std::vector<std::string> keys;
  for (const auto& [k, v] : list[1].dict) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "CropBox", "Resources", "MediaBox", "Rotate"}));
  // The copy is the page's own: the document is unchanged.
  EXPECT_FALSE(doc.get(5, 0)->as_dict()->contains("Rotate"));
}

TEST(PageTree, InheritanceBudgetEndsWalkQuietly) {
  // A value nested past the weight depth limit weighs the largest size, more
  // than any budget: the first page that would copy it ends the walk. Files
  // cannot nest that deep, so the value is put in through the overlay.
  Document doc = tree({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>",
      "<< /Type /Page >>",
      "<< /Type /Pages /Kids [6 0 R] >>",
      "<< /Type /Page >>",
      "<< /Type /Page >>",
  });
  quarn_cos::object::Object deep{quarn_cos::object::Array{}};
  for (int i = 0; i < 300; ++i) deep = quarn_cos::object::Object(quarn_cos::object::Array{deep});
  quarn_cos::object::Dict resources;
  resources.set("X", deep);
  ASSERT_TRUE(doc.update_dict(4, 0, [&](quarn_cos::object::Dict& d) { d.set("Resources", quarn_cos::object::Object(resources)); }));
  EXPECT_EQ(page_numbers(doc), (Nums{3}));
  // Quiet for the tolerant list; the checked walk says the rest was not read.
  auto checked = checked_pages(doc);
  EXPECT_EQ(checked.pages.size(), 1u);
  ASSERT_EQ(checked.gaps.size(), 1u);
  EXPECT_EQ(checked.gaps[0].kind, TreeGap::Kind::TooMuchInherited);
}

TEST(PageTree, CorpusPageCountsAndBoxesMatchIndependentReader) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  const std::regex box(R"(Page\s+(\d+) (MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
  const std::regex rot(R"(Page\s+(\d+) rot:\s+(\d+))");
  for (const auto& f : files) {
    if (f.encrypted) continue;
    auto bytes = quarn_testkit::read_file(f.path);
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
    ASSERT_TRUE(doc) << f.name;
    auto list = pages(*doc);
    // One file is cut short: its catalog names a /Pages object the file no
    // longer holds, and only some of its page objects survive. The scan finds
    // those; the expected count comes from the file's linearization data.
    auto root = doc->get(*doc->trailer.reference("Root"));
    auto pages_ref = root->as_dict() ? root->as_dict()->reference("Pages") : std::nullopt;
    if (pages_ref && doc->get(*pages_ref)->is_null()) {
      EXPECT_FALSE(list.empty()) << f.name;
      EXPECT_LE(static_cast<int>(list.size()), f.pages) << f.name;
      continue;
    }
    ASSERT_EQ(static_cast<int>(list.size()), f.pages) << f.name;

    std::string cmd = "pdfinfo -box -f 1 -l " + std::to_string(f.pages) + " '" + f.path.string() + "' 2>/dev/null";
    auto run = quarn_testkit::command_run(cmd);
    ASSERT_NE(run.status, -1) << cmd;
    const std::string out = std::move(run.out);
    int checked = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, rot)) {
        int page = std::stoi(m[1]);
        EXPECT_EQ(list[page - 1].rotation(*doc), std::stoi(m[2])) << f.name << " page " << page;
        ++checked;
      } else if (std::regex_search(line, m, box)) {
        const Page& p = list[std::stoi(m[1]) - 1];
        Rect r = m[2] == "CropBox" ? p.crop(*doc) : quarn_model::rect(*doc, p.dict.get("MediaBox")).value_or(quarn_model::kDefaultPageBox);
        double want[4] = {std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6])};
        double got[4] = {r.x0, r.y0, r.x1, r.y1};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.006) << f.name << " " << line;
      }
    }
    EXPECT_EQ(checked, f.pages) << f.name;
  }
}

TEST(PageTree, FlattenedTreeHoldsTheWalkedPagesWithTheirInheritance) {
  // Trees only a tolerant walk reads: the catalog's /Pages is itself a page;
  // a root that is missing; a node that lists its own ancestor and a page
  // twice, with attributes inherited down two levels.
  struct Case {
    const char* what;
    std::initializer_list<std::string> objects;
    Nums expected;
  } cases[] = {
      {"/Pages names a page",
       {"<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R >>"},
       {3}},
      {"missing root",
       {"<< /Type /Catalog /Pages 9 0 R >>", "<< /Type /Page /Parent 9 0 R >>", "<< /Type /Page >>"},
       {2, 3}},
      {"cycle, repeat and inheritance",
       {"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 50000000 /Rotate 90 /MediaBox [0 0 100 200] >>",
        "<< /Kids [2 0 R 5 0 R] >>", "<< /Type /Page >>", "<< /MediaBox [0 0 10 20] >>"},
       {5, 4}},
  };
  for (const auto& c : cases) {
    Document doc = tree(c.objects);
    auto before = pages(doc);
    auto flattened = quarn_model::flatten_page_tree(doc);
    ASSERT_TRUE(flattened) << c.what;
    EXPECT_EQ(*flattened, c.expected.size()) << c.what;
    EXPECT_EQ(page_numbers(doc), c.expected) << c.what;

    // One plain node under the catalog, with a true count.
    auto node_ref = doc.get(*doc.trailer.reference("Root"))->as_dict()->reference("Pages");
    ASSERT_TRUE(node_ref) << c.what;
    auto node = doc.get(*node_ref);
    EXPECT_EQ(node->as_dict()->name("Type"), "Pages") << c.what;
    EXPECT_EQ(node->as_dict()->integer("Count"), static_cast<std::int64_t>(c.expected.size())) << c.what;
    auto after = pages(doc);
    ASSERT_EQ(after.size(), before.size()) << c.what;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const auto held_page = quarn_cos::held::dict_of(doc.get(after[i].id));
      const Dict& page = *held_page;
      EXPECT_EQ(page.reference("Parent"), node_ref) << c.what;
      EXPECT_EQ(page.name("Type"), "Page") << c.what;
      EXPECT_EQ(after[i].crop(doc), before[i].crop(doc)) << c.what;
      EXPECT_EQ(after[i].rotation(doc), before[i].rotation(doc)) << c.what;
    }
  }
}

TEST(PageTree, FlattenedTreeSurvivesAFullRewrite) {
  // The catalog's /Pages is the page itself, under a node that claims seven
  // pages: the independent tools find no page, or seven.
  Document doc = tree({"<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 7 >>",
                       "<< /Type /Page /Parent 2 0 R /Rotate 180 >>"});
  ASSERT_TRUE(quarn_model::flatten_page_tree(doc));
  auto written = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(written) << written.error().message();
  Document reread = open_document(*written);
  auto list = pages(reread);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].rotation(reread), 180);
  // No media box anywhere: US Letter.
  EXPECT_EQ(list[0].display_size(reread), (std::pair<double, double>{612, 792}));

  // The rewrite reads the same in the independent tools.
  const auto path = std::filesystem::temp_directory_path() / ("quarn_flattened_" + std::to_string(::getpid()) + ".pdf");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(written->data()), static_cast<std::streamsize>(written->size()));
  }
  auto output = [](const std::string& command) { return quarn_testkit::command_output(command + " 2>/dev/null"); };
  const std::string file = "'" + path.string() + "'";
  EXPECT_EQ(std::system(("qpdf --check " + file + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(output("qpdf --show-npages " + file), "1\n");
  EXPECT_NE(output("mutool info " + file).find("Pages: 1\n"), std::string::npos);
  std::filesystem::remove(path);
}

TEST(PageTree, FlatteningNeedsACatalog) {
  PdfBuilder b;
  b.add_page("BT ET");
  Document doc = open_document(b.build());
  doc.trailer.remove("Root");
  EXPECT_FALSE(quarn_model::flatten_page_tree(doc));
}

// The list an opening keeps and the walk without copies give the pages and
// depth of the copying walk, on the corpus and on a copy read otherwise.
TEST(PageTree, PageRefsAgreeWithTheWalk) {
  std::vector<std::pair<std::string, Document>> docs;
  docs.emplace_back("sound tree", tree({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>",
                                        "<< /Type /Page >>", "<< /Type /Pages /Kids 5 0 R >>", "[6 0 R]",
                                        "<< /Type /Page >>"}));
  docs.emplace_back("page listed twice", tree({"<< /Type /Catalog /Pages 2 0 R >>",
                                               "<< /Type /Pages /Kids [3 0 R 3 0 R] >>", "<< /Type /Page >>"}));
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.encrypted) continue;
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(f.path)));
    if (doc) docs.emplace_back(f.name, std::move(*doc));
  }
  std::size_t listed = 0;
  for (const auto& [name, doc] : docs) {
    SCOPED_TRACE(name);
    quarn_model::PageTree walk(doc);
    std::vector<ObjRef> expected;
    while (auto page = walk.next()) expected.push_back(page->id);
    if (doc.pages_as_opened()) ++listed;
    const auto refs = quarn_model::page_refs(doc);
    EXPECT_EQ(refs.pages, expected);
    EXPECT_EQ(refs.depth, walk.depth);
    EXPECT_EQ(refs.gaps, walk.gaps);

    Document edited = doc.clone();
    edited.set(edited.allocate_num(), 0, quarn_cos::object::Object(Dict{}));
    ASSERT_EQ(edited.pages_as_opened(), nullptr);
    const auto walked = quarn_model::page_refs(edited);
    EXPECT_EQ(walked.pages, expected);
    EXPECT_EQ(walked.depth, walk.depth);
  }
  EXPECT_GT(listed, 0u);
}

TEST(PageTree, TheFirstPageReadsAsTheWalkReadsIt) {
  // first_page reads a one-node root without its kids where the opening
  // listed them; whatever the root holds around them, the page it gives is
  // the walk's first, inherited attributes and all.
  struct Case {
    const char* what;
    std::initializer_list<std::string> objects;
    bool without_kids;  // the root is read without its /Kids
  } cases[] = {
      {"every attribute inherited",
       {"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 300] /Rotate 90 "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Font >>"},
       true},
      {"the page's own box, a crop box by reference",
       {"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /CropBox 4 0 R /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 300] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 60] /Rotate 270 >>", "[0 0 100 100]"},
       true},
      {"kids first, entries written tight",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<</Kids[3 0 R]/MediaBox[0 0 5 5]/Rotate 180/Count 1>>",
        "<< /Type /Page /Parent 2 0 R >>"},
       true},
      {"a later entry of the same name replaces the earlier",
       {"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Rotate 90 /Kids [3 0 R] /Count 1 /Rotate 180 >>", "<< /Type /Page /Parent 2 0 R >>"},
       true},
      {"a tree of two levels",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /MediaBox [0 0 7 8] >>",
        "<< /Type /Page /Parent 3 0 R >>"},
       false},
      {"a first kid that is missing",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [9 0 R 3 0 R] /Count 2 /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R >>"},
       false},
      {"a root with no pages", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, false},
  };
  auto written = [](const std::optional<Page>& page) {
    if (!page) return std::string("none");
    quarn_cos::Buffer out;
    quarn_cos::writer::serialize(quarn_cos::object::Object(page->dict), out);
    return fmt::format("{} {}: {}", page->id.num, page->id.generation, std::string(out.begin(), out.end()));
  };
  for (const auto& c : cases) {
    const Document doc = tree(c.objects);
    EXPECT_EQ(quarn_cos::document::object_peek::root_kids(doc).has_value(), c.without_kids) << c.what;
    quarn_model::PageTree walk(doc);
    EXPECT_EQ(written(quarn_model::first_page(doc)), written(walk.next())) << c.what;
  }
}

}  // namespace QUARN_TEST_FILE
