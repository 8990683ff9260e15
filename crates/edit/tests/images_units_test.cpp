#include "quarn_edit/images/units.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarn_content/ops.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_edit::images;
using quarn_content::Matrix;
using quarn_content::Op;

std::vector<Op> ops_of(const std::string& content) {
  return quarn_content::parse(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())).ops;
}

std::size_t do_index(const std::vector<Op>& ops) {
  std::size_t t = 0;
  while (t < ops.size() && ops[t].name != "Do") ++t;
  return t;
}

// The units around an image: the matrix at the Do and at each unit's q, the
// clip in force, and which units draw nothing but the image.
TEST(ImageScopes, UnitsMatricesAndClips) {
  struct Case {
    const char* content;
    Matrix ctm;
    bool clipped;
    std::optional<ImageScope> unclipped, outermost;
  };
  const Matrix shift = Matrix::translate(10, 20);
  const Matrix scaled{2, 0, 0, 2, 10, 20};
  const Case cases[] = {
      {"/Im Do", {}, false, {}, {}},
      // Nested units: the inner one is the innermost clean unit, read under
      // the matrix its q opened in.
      {"q 1 0 0 1 10 20 cm q 2 0 0 2 0 0 cm /Im Do Q Q", scaled, false, ImageScope{2, 5, shift},
       ImageScope{0, 6, {}}},
      // A matrix changed inside a closed group does not reach the image.
      {"q 1 0 0 1 10 20 cm q 9 0 0 9 0 0 cm Q /Im Do Q", shift, false, ImageScope{0, 6, {}}, ImageScope{0, 6, {}}},
      // A clip outside the inner unit: only the outer one is unclipped.
      {"q 0 0 5 5 re W n q 2 0 0 2 0 0 cm /Im Do Q Q", Matrix{2, 0, 0, 2, 0, 0}, true, ImageScope{0, 8, {}},
       ImageScope{0, 8, {}}},
      // A clip outside every unit.
      {"0 0 5 5 re W n q /Im Do Q", {}, true, {}, ImageScope{3, 5, {}}},
      // A unit that draws something else, or opened with a path being built,
      // is no unit of the image.
      {"q /Im Do 0 0 1 1 re f Q", {}, false, {}, {}},
      {"0 0 m q /Im Do Q 1 1 l S", {}, false, {}, {}},
      // A restore with nothing saved closes no unit, before or after one.
      {"Q q /Im Do Q Q", {}, false, ImageScope{1, 3, {}}, ImageScope{1, 3, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const auto ops = ops_of(c.content);
    auto scopes = image_scopes(ops, do_index(ops), "moved");
    ASSERT_TRUE(scopes) << scopes.error().message();
    EXPECT_EQ(scopes->ctm, c.ctm);
    EXPECT_EQ(scopes->clipped, c.clipped);
    for (const auto& [got, want] : {std::pair{scopes->unclipped, c.unclipped}, {scopes->outermost, c.outermost}}) {
      ASSERT_EQ(got.has_value(), want.has_value());
      if (!got) continue;
      EXPECT_EQ(got->open, want->open);
      EXPECT_EQ(got->close, want->close);
      EXPECT_EQ(got->outer_ctm, want->outer_ctm);
    }
  }
}

TEST(ImageScopes, Refusals) {
  struct Case {
    std::string content;
    const char* message;
  };
  std::string deep;
  for (int i = 0; i < 257; ++i) deep += "q ";
  const Case cases[] = {
      {"BT /Im Do ET", "an image inside a text object cannot be cropped"},
      {"q 0 0 1 1 re f Q", "the image operation is missing"},
      {deep + "/Im Do", "the image graphics state is too deeply nested"},
  };
  for (const auto& c : cases) {
    const auto ops = ops_of(c.content);
    auto scopes = image_scopes(ops, c.content.starts_with("q 0") ? ops.size() : do_index(ops), "cropped");
    ASSERT_FALSE(scopes) << c.content;
    EXPECT_EQ(scopes.error().message(), c.message);
  }
}

// The cm that directly wraps a unit is one the interpreter takes, and its q
// and Q are one save and its restore.
TEST(EnclosingTransform, CmTakenAndSavePaired) {
  struct Case {
    const char* content;
    std::size_t first, last;
    std::optional<Matrix> want;  // the cm is always operator 1
  };
  const Matrix scaled{2, 0, 0, 2, 5, 5};
  const Case cases[] = {
      {"q 2 0 0 2 5 5 cm /Im Do Q", 2, 2, scaled},
      {"q 2 0 0 2 5 5 cm q 1 0 0 1 3 3 cm /Im Do Q Q", 2, 5, scaled},
      // Operands the interpreter does not take as a matrix: it ignores the
      // cm, so there is no matrix to edit.
      {"q 9 2 0 0 2 5 5 cm /Im Do Q", 2, 2, std::nullopt},
      {"q 2 0 0 2 cm /Im Do Q", 2, 2, std::nullopt},
      {"q 2 0 0 /a 5 5 cm /Im Do Q", 2, 2, std::nullopt},
      // The q closes before the unit: the Q after it restores another save.
      {"q 2 0 0 2 5 5 cm Q q /Im Do Q", 2, 4, std::nullopt},
      {"q 2 0 0 2 5 5 cm /Im Do 0 0 m Q", 2, 2, std::nullopt},
      {"2 0 0 2 5 5 cm /Im Do Q", 1, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const auto ops = ops_of(c.content);
    const auto got = enclosing_transform(ops, c.first, c.last);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(got->first, 1u);
    EXPECT_EQ(got->second, *c.want);
  }
  const auto ops = ops_of("1 0 0 1 0 0 cm 3 0 0 3 0 0 cm 7 1 0 0 1 0 0 cm /Im Do");
  EXPECT_EQ(transform_at(ops, 0), Matrix{});
  EXPECT_EQ(transform_at(ops, 1), (Matrix{3, 0, 0, 3, 0, 0}));
  EXPECT_FALSE(transform_at(ops, 2));
  EXPECT_FALSE(transform_at(ops, 3));
  EXPECT_FALSE(transform_at(ops, 4));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
