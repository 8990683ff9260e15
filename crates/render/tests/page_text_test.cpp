#include "quarn_render/text.hpp"

#include <gtest/gtest.h>

using namespace quarn_render::text;

TEST(PageText, Placeholder) { EXPECT_EQ(fold_case("ABC"), "abc"); }
