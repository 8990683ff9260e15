// The button row of the JavaScript console and Document JavaScripts: the
// English label comes back whatever the UI language, the row wraps in
// order, and a button keeps its identity wherever it lands.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/js_ui.hpp"
#include "weft_ui/tk/access.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace i18n = quarn_desktop::i18n;
namespace js = quarn_desktop::workflows::js_ui;
using weft_ui::testing::Harness;

namespace {

struct EnglishAfter {
  ~EnglishAfter() { i18n::set_current(*i18n::Lang::from_code("en")); }
};

struct Shown {
  std::string label;
  tk::Id id;
  tk::Rect bounds;
};

std::vector<Shown> buttons_shown(const tk::Context& ctx) {
  std::vector<Shown> out;
  for (const auto& n : ctx.access().nodes())
    if (n.role == tk::Role::Button) out.push_back({n.label, n.id, n.bounds});
  return out;
}

// The row drawn in a column `width` points wide; what it answered last.
struct Row {
  Harness h;
  float width = 600.0f;
  std::optional<std::string> pressed;
  std::array<std::string_view, 2> rest{"Close", "Clear"};

  void draw(tk::Ui& ui) {
    tk::Ui column = ui.child_with_id(tk::Rect::from_min_size({10, 10}, {width, 500}), tk::Id::from("column"));
    if (auto p = js::buttons(column, "Run", rest)) pressed = std::string(*p);
  }
  std::vector<Shown> frame() {
    h.frame([&](tk::Ui& ui) { draw(ui); });
    return buttons_shown(h.ctx);
  }
  void click(const Shown& b) {
    h.click(b.bounds.center(), [&](tk::Ui& ui) { draw(ui); });
  }
};

}  // namespace

TEST(JsButtons, TheEnglishLabelComesBackInAnyLanguage) {
  EnglishAfter restore;
  i18n::set_current(*i18n::Lang::from_code("ru"));
  ASSERT_NE(i18n::t("Clear"), "Clear");
  Row row;
  const auto shown = row.frame();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].label, i18n::t("Clear"));
  row.click(shown[2]);
  EXPECT_EQ(row.pressed, std::optional<std::string>("Clear"));
}

TEST(JsButtons, ARowTooNarrowWrapsInOrderAndKeepsEachButtonsIdentity) {
  Row row;
  const auto wide = row.frame();
  ASSERT_EQ(wide.size(), 3u);
  // Side by side, primary first.
  EXPECT_EQ(wide[0].label, "Run");
  EXPECT_EQ(wide[1].label, "Close");
  EXPECT_EQ(wide[2].label, "Clear");
  EXPECT_FLOAT_EQ(wide[0].bounds.min.y, wide[2].bounds.min.y);
  EXPECT_LT(wide[0].bounds.max.x, wide[1].bounds.min.x);
  EXPECT_LT(wide[1].bounds.max.x, wide[2].bounds.min.x);

  // Room for one button a line: three lines in the same order.
  row.width = wide[1].bounds.width() + 2.0f;
  const auto narrow = row.frame();
  ASSERT_EQ(narrow.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(narrow[i].label, wide[i].label);
    EXPECT_EQ(narrow[i].id, wide[i].id) << narrow[i].label;
    EXPECT_FLOAT_EQ(narrow[i].bounds.min.x, narrow[0].bounds.min.x);
    if (i > 0) EXPECT_GE(narrow[i].bounds.min.y, narrow[i - 1].bounds.max.y);
  }
  row.click(narrow[1]);
  EXPECT_EQ(row.pressed, std::optional<std::string>("Close"));
}

}  // namespace QUARN_TEST_FILE
