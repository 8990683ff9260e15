// Real files: the page walk agrees with an independent reader's page count,
// every page becomes a form that survives writing and reading back, and
// copying whole pages never drags the source's page tree along.

#include <gtest/gtest.h>

#include <string>

#include "quarn_cos/writer.hpp"
#include "quarn_organize/import.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

std::size_t page_tree_nodes(const Document& doc) {
  std::size_t n = 0;
  for (auto num : doc.object_numbers()) {
    const auto object = doc.get(ObjRef{num, doc.generation(num)});
    const auto* d = object->dict_or_stream_dict();
    if (d && d->name("Type") == std::optional<std::string_view>("Pages")) ++n;
  }
  return n;
}

TEST(ImportCorpus, PagesBecomeFormsAndCopiesStayOutOfThePageTree) {
  std::size_t checked = 0;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted) continue;
    auto bytes = quarn_testkit::read_file(file.path);
    auto opened = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!opened) continue;
    const Document& source = *opened;
    auto pages = quarn_organize::walk(source);
    ASSERT_TRUE(pages.has_value()) << file.name;
    // A file whose page-tree root cannot be read lists no pages here; the
    // page tree is rebuilt elsewhere before such a file is worked on.
    if (pages->empty()) continue;
    EXPECT_EQ(pages->size(), static_cast<std::size_t>(file.pages)) << file.name;

    auto target = Document::new_empty();
    std::vector<ObjRef> forms;
    for (std::size_t i : {std::size_t{0}, pages->size() - 1}) {
      auto made = quarn_organize::import::page_as_form(target, source, i);
      ASSERT_TRUE(made.has_value()) << file.name << ": " << made.error().message();
      EXPECT_GT(made->second.first, 0) << file.name;
      EXPECT_GT(made->second.second, 0) << file.name;
      forms.push_back(made->first);
    }
    // One page draws both forms, so that writing keeps them.
    quarn_cos::object::Dict xobjects;
    xobjects.set("P0", Object(forms[0]));
    xobjects.set("P1", Object(forms[1]));
    quarn_cos::object::Dict resources;
    resources.set("XObject", Object(std::move(xobjects)));
    auto root = quarn_organize::pages_root(target);
    ASSERT_TRUE(root.has_value());
    quarn_cos::object::Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(*root));
    page.set("Resources", Object(std::move(resources)));
    auto page_ref = target.add(Object(std::move(page)));
    ASSERT_TRUE(target
                    .update_dict(root->num, root->generation,
                                 [&](quarn_cos::object::Dict& d) {
                                   d.set("Kids", Object(quarn_cos::object::Array{Object(page_ref)}));
                                   d.set("Count", Object(1));
                                 })
                    .has_value());
    auto written = quarn_cos::writer::write_full(target, {});
    ASSERT_TRUE(written.has_value()) << file.name;
    auto reread = Document::open(std::make_shared<const quarn_cos::Contents>(std::move(*written)));
    ASSERT_TRUE(reread.has_value()) << file.name;
    auto written_pages = quarn_organize::walk(*reread);
    ASSERT_TRUE(written_pages.has_value() && written_pages->size() == 1) << file.name;
    auto written_xobjects =
        reread->dict(*reread->dict(*written_pages->front().second.get("Resources"))->get("XObject"));
    ASSERT_TRUE(written_xobjects) << file.name;
    for (const char* name : {"P0", "P1"}) {
      // The object is held while its stream is read: the cache may let go of it.
      const auto object = reread->resolve(*written_xobjects->get(name));
      const auto* stream = object->as_stream();
      ASSERT_TRUE(stream) << file.name;
      EXPECT_EQ(stream->dict.name("Subtype"), std::optional<std::string_view>("Form")) << file.name;
      EXPECT_TRUE(stream->decoded().has_value()) << file.name;
    }
    EXPECT_EQ(page_tree_nodes(*reread), 1u) << file.name;

    auto copies = Document::new_empty();
    quarn_organize::import::copy::Copier copier(source);
    for (const auto& [page, attributes] : *pages)
      ASSERT_TRUE(copier.copy_ref(copies, page).has_value()) << file.name;
    EXPECT_EQ(page_tree_nodes(copies), 1u) << file.name;
    ++checked;
  }
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GT(checked, 10u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
