#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "mupdf/adapter.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/document/appended.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_cos/writer_update.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/appended.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

std::string padded(std::size_t offset) {
  std::string digits = std::to_string(offset);
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

// A file with a table: the objects in number order, each at the offset the
// table gives; `eol` false leaves the last line ending off.
std::vector<std::uint8_t> table_pdf(const std::map<std::uint32_t, std::string>& objects, bool eol = true) {
  std::string out = "%PDF-1.7\n";
  std::map<std::uint32_t, std::size_t> at;
  for (const auto& [num, body] : objects) {
    at[num] = out.size();
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::uint32_t size = objects.rbegin()->first + 1;
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (std::uint32_t n = 1; n < size; ++n)
    out += at.contains(n) ? padded(at[n]) + " 00000 n \n" : std::string("0000000000 65535 f \n");
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
  if (eol) out += "\n";
  return {out.begin(), out.end()};
}

// Pages of text with a square comment on the first that has no
// appearance; `depth` nodes above the pages.
std::map<std::uint32_t, std::string> commented(std::size_t pages, std::size_t depth = 1) {
  std::map<std::uint32_t, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  o[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::string text = "BT /F1 18 Tf 20 60 Td (Drawn) Tj ET";
  o[4] = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
  o[5] = "<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] >>";
  // The root, then a chain of nodes down to the one holding the pages.
  std::vector<std::uint32_t> nodes{2};
  for (std::size_t d = 1; d < depth; ++d) nodes.push_back(static_cast<std::uint32_t>(100 + d));
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) {
    const auto num = static_cast<std::uint32_t>(200 + i);
    kids += std::to_string(num) + " 0 R ";
    o[num] = "<< /Type /Page /Parent " + std::to_string(nodes.back()) +
             " 0 R /MediaBox [0 0 120 90] /Contents 4 0 R /Resources << /Font << /F1 3 0 R >> >> " +
             (i == 0 ? "/Annots [5 0 R] " : "") + ">>";
  }
  for (std::size_t d = 0; d < nodes.size(); ++d) {
    const std::string parent = d == 0 ? std::string() : "/Parent " + std::to_string(nodes[d - 1]) + " 0 R ";
    const std::string below = d + 1 < nodes.size() ? std::to_string(nodes[d + 1]) + " 0 R" : kids;
    o[nodes[d]] = "<< /Type /Pages " + parent + "/Kids [" + below + "] /Count " + std::to_string(pages) + " >>";
  }
  return o;
}

RenderRequest request(std::uint64_t page) {
  RenderRequest r;
  r.page = page;
  r.scale = 1;
  return r;
}

}  // namespace

TEST(AppendedFile, DrawsAsTheJoinedFileDoes) {
  // A comment given its appearance in an update, as the command line draws
  // missing appearances: read apart from the file, the page, its notes and
  // failures are those of the joined bytes read through their own opening,
  // whether the renderer keeps the two apart (a sound tree) or joins them
  // (a tree deeper than the interpreter reads, read from our rewrite).
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"a sound tree", table_pdf(commented(3))},
      {"a file without a last line ending", table_pdf(commented(3), false)},
      {"a tree of 70 levels", table_pdf(commented(2, 70))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto head = render_test::share(c.file);
    auto prior = quarn_cos::document::Document::open_as(head, quarn_cos::document::kStreamLimit);
    ASSERT_TRUE(prior) << prior.error().message();
    quarn_cos::document::Document edited = prior->clone();
    const std::string box = "0 0 1 rg 0 0 50 30 re f";
    Dict stream_dict;
    stream_dict.set("Type", Object::name("XObject"));
    stream_dict.set("Subtype", Object::name("Form"));
    stream_dict.set("BBox", Object(quarn_cos::object::Array{Object(0), Object(0), Object(50), Object(30)}));
    const ObjRef appearance =
        edited.add(Object(quarn_cos::object::Stream{stream_dict, quarn_cos::bytes::Bytes::from(box)}));
    ASSERT_TRUE(edited
                    .update_dict(5, 0,
                                 [&](Dict& d) {
                                   Dict ap;
                                   ap.set("N", Object(appearance));
                                   d.set("AP", Object(std::move(ap)));
                                 })
                    .has_value());
    auto update = quarn_cos::writer::write_update(edited, {});
    ASSERT_TRUE(update && *update);
    ASSERT_TRUE(quarn_cos::document::page_tree::update_keeps_pages(*prior, edited, (*update)->numbers));
    const auto tail = render_test::share((*update)->bytes);
    const auto whole = joined(head, tail);
    const auto shared_prior = std::make_shared<const quarn_cos::document::Document>(std::move(*prior));
    for (std::uint64_t page : {0, 1, 7}) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      RenderConfig config;
      auto reopened = quarn_cos::document::open_appended(*shared_prior, whole, quarn_cos::document::kStreamLimit);
      ASSERT_TRUE(reopened);
      config.parsed = std::make_shared<const quarn_cos::document::Document>(std::move(*reopened));
      const RenderedPage expected = PageRenderer(whole, config).render(request(page));
      const RenderedPage apart = render_appended({head, tail, shared_prior}, RenderConfig{}, request(page));
      EXPECT_EQ(apart.error, expected.error);
      EXPECT_EQ(apart.notes, expected.notes);
      EXPECT_EQ(apart.warnings, expected.warnings);
      EXPECT_EQ(apart.width, expected.width);
      EXPECT_EQ(apart.height, expected.height);
      EXPECT_TRUE(std::ranges::equal(apart.pixels.bytes(), expected.pixels.bytes()));
      if (page == 0) {
        // The appearance is drawn: the page differs from the file without
        // the update.
        ASSERT_FALSE(expected.error);
        const RenderedPage before = PageRenderer(head, RenderConfig{}).render(request(page));
        EXPECT_FALSE(std::ranges::equal(before.pixels.bytes(), expected.pixels.bytes()));
      }
    }
  }
}

TEST(AppendedFile, TwoRunsReadAsOne) {
  // Every split of the bytes, every place a seek lands (from the start,
  // from where a read left off, from the end, and past either end): the
  // interpreter reads what it reads of the bytes in one run.
  const Bytes whole{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
  const auto n = static_cast<std::int64_t>(whole.size());
  for (std::size_t split = 0; split <= whole.size(); ++split) {
    const Bytes head(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(split));
    const Bytes tail(whole.begin() + static_cast<std::ptrdiff_t>(split), whole.end());
    for (std::size_t first : {std::size_t{0}, std::size_t{3}, whole.size()}) {
      for (int whence : {SEEK_SET, SEEK_CUR, SEEK_END}) {
        for (std::int64_t offset = -n - 2; offset <= n + 2; ++offset) {
          const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(first) : n;
          const std::int64_t at = std::clamp<std::int64_t>(base + offset, 0, n);
          for (std::size_t length : {std::size_t{1}, std::size_t{4}, whole.size() + 1}) {
            SCOPED_TRACE("split " + std::to_string(split) + ", read " + std::to_string(first) + ", whence " +
                         std::to_string(whence) + ", offset " + std::to_string(offset) + ", length " +
                         std::to_string(length));
            const auto read = quarn_render::mupdf::testing::read_parts(head, tail, first, offset, whence, length);
            const auto end = std::min<std::int64_t>(n, at + static_cast<std::int64_t>(length));
            EXPECT_EQ(read.bytes, Bytes(whole.begin() + at, whole.begin() + end));
            EXPECT_EQ(read.told, end);
          }
        }
      }
    }
  }
}

TEST(AppendedFile, JoinedIsTheTwoInTurn) {
  const auto a = render_test::share({1, 2, 3}), b = render_test::share({4, 5});
  EXPECT_EQ(*joined(a, b), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(*joined(a, nullptr), (Bytes{1, 2, 3}));
  EXPECT_EQ(*joined(nullptr, b), (Bytes{4, 5}));
}

}  // namespace QUARN_TEST_FILE
