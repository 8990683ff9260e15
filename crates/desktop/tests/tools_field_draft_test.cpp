// The field draft behind the properties sheet: what it reads from a field,
// and that confirming it carries exactly what changed.

#include <gtest/gtest.h>

#include "quarn_desktop/tools/prepare/draft.hpp"

namespace QUARN_TEST_FILE {

namespace draft = quarn_desktop::tools::prepare::draft;
namespace author = quarn_forms::author;
using draft::FieldDraft;

namespace {

quarn_forms::Field text_field() {
  quarn_forms::Field f;
  f.name = "Total";
  f.kind = quarn_forms::FieldKind::Text;
  f.flags = quarn_forms::kFlagMultiline | quarn_forms::kFlagPassword;
  f.da = "/Helv 12 Tf 0 g";
  f.defaults = {"0"};
  quarn_forms::Widget w;
  w.page = 0;
  w.rect = {100, 200, 244, 222};
  f.widgets.push_back(w);
  return f;
}

}  // namespace

TEST(FieldDraft, DefaultAppearanceSizeAndFont) {
  struct Case {
    const char* da;
    double size;
    const char* font;
  };
  for (const Case& c : {Case{"/Helv 9 Tf /Cour 11 Tf 0 g", 11, "Cour"}, Case{"/Helv 0 Tf", 0, "Helv"},
                        Case{"/TiRo -3 Tf", 0, "TiRo"}, Case{"0 g", 0, "Helv"}, Case{"//F1 x Tf", 0, "F1"}}) {
    EXPECT_EQ(draft::da_size(c.da), c.size) << c.da;
    EXPECT_EQ(draft::da_font(c.da), c.font) << c.da;
  }
}

TEST(FieldDraft, NothingChangedGivesNothing) {
  FieldDraft d = FieldDraft::of(text_field(), 0);
  EXPECT_EQ(d.font_size, 12);
  EXPECT_EQ(d.width, 144);
  EXPECT_EQ(d.props(), std::nullopt);
  d.name = "  Total ";
  d.font_size = 12.0000001;
  d.flags |= 32768 | 65536;  // radio and push-button bits are not the sheet's
  EXPECT_EQ(d.props(), std::nullopt);
  d.baseline.reset();
  d.name = "Sum";
  EXPECT_EQ(d.props(), std::nullopt) << "without a baseline there is nothing to compare";
}

TEST(FieldDraft, OnlyTheChangesAreCarried) {
  FieldDraft d = FieldDraft::of(text_field(), 0);
  d.name = " Sum ";
  d.default_value.clear();
  d.width = 1;  // never under 4 points; the left edge stays
  auto p = d.props();
  ASSERT_TRUE(p);
  author::FieldProps want;
  want.name = "Sum";
  want.default_value = author::look::Remove{};
  want.rect = author::WidgetRect{0, {100, 200, 104, 222}};
  EXPECT_EQ(*p, want);
}

TEST(FieldDraft, CombSetsALimitOfTenAndClearsWhatAContradictsIt) {
  quarn_forms::Field f = text_field();
  f.flags |= draft::kFileSelect;
  FieldDraft d = FieldDraft::of(f, 0);
  ASSERT_FALSE(d.limit);
  d.flags |= draft::kComb;
  d.keep_comb();
  EXPECT_TRUE(d.limit);
  EXPECT_EQ(d.max_len, 10u);
  EXPECT_FALSE(d.multiline);
  // Kept while the comb stays.
  d.multiline = true;
  d.flags |= draft::kPassword;
  d.keep_comb();
  EXPECT_FALSE(d.multiline);
  EXPECT_EQ(d.flags & draft::kPassword, 0u);
  const auto p = d.props();
  ASSERT_TRUE(p);
  author::FieldProps want;
  want.multiline = false;
  want.max_length = 10u;
  want.flags = {{draft::kPassword, false}, {draft::kFileSelect, false}, {draft::kComb, true}};
  EXPECT_EQ(*p, want);
  // A comb with a limit of its own keeps it.
  f.max_len = 6;
  FieldDraft e = FieldDraft::of(f, 0);
  e.flags |= draft::kComb;
  e.keep_comb();
  EXPECT_EQ(e.max_len, 6u);
}

}  // namespace QUARN_TEST_FILE
