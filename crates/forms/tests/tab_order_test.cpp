#include "quarn_forms/tab_order.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace {

using quarn_forms::tab_order::TabOrder;

TEST(TabOrder, PageRuleFromItsTabsName) {
  const std::vector<std::pair<std::string, std::optional<TabOrder>>> cases = {
      {"/Tabs /R", TabOrder::Rows}, {"/Tabs /C", TabOrder::Columns}, {"/Tabs /S", TabOrder::Structure},
      {"/Tabs /W", std::nullopt},   {"/Tabs /Rows", std::nullopt},   {"", std::nullopt},
  };
  quarn_testkit::PdfBuilder pdf;
  for (const auto& [entries, order] : cases) pdf.add_page("", 612, 792, entries);
  auto doc = quarn_testkit::open_document(pdf.build());
  auto orders = quarn_forms::tab_order::tab_orders(doc);
  ASSERT_EQ(orders.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(orders[i], cases[i].second) << cases[i].first;
}

}  // namespace
