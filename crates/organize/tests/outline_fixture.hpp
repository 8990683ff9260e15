#pragma once
// Small documents with outlines, written as PDF text so that each test shows
// the structure it reads.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace outline_fixture {

using quarn_cos::document::Document;

// One outline item: its parent's index in the list (-1 for the top level),
// its title (written as a literal string, or as it stands when it starts
// like another PDF value) and further dictionary entries as PDF text.
struct Item {
  int parent;
  std::string title;
  std::string extra = {};
};

class Fixture {
 public:
  explicit Fixture(int page_count) {
    for (int i = 0; i < page_count; ++i) pages.push_back(builder.add_page(""));
  }

  // "N 0 R" of the page at index i.
  std::string page(std::size_t i) const { return std::to_string(pages.at(i)) + " 0 R"; }

  // Writes the items as a well-linked outline (without /Count unless an
  // item's extra entries give one) and names its root in the catalog.
  std::uint32_t outline(const std::vector<Item>& items, std::string root_extra = {}) {
    root = builder.reserve();
    std::vector<std::uint32_t> nums;
    for (std::size_t i = 0; i < items.size(); ++i) nums.push_back(builder.reserve());
    auto kids_of = [&](int parent) {
      std::vector<std::size_t> out;
      for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].parent == parent) out.push_back(i);
      return out;
    };
    auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
    auto links = [&](int parent) {
      auto kids = kids_of(parent);
      if (kids.empty()) return std::string();
      return " /First " + ref(nums[kids.front()]) + " /Last " + ref(nums[kids.back()]);
    };
    builder.set(root, "<< /Type /Outlines" + links(-1) + " " + root_extra + " >>");
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto siblings = kids_of(items[i].parent);
      const std::string& t = items[i].title;
      bool raw = !t.empty() && std::string_view("(/<[0123456789").find(t[0]) != std::string_view::npos;
      std::string body = "<< /Title " + (raw ? t : "(" + t + ")") + " /Parent " +
                         ref(items[i].parent < 0 ? root : nums[items[i].parent]) + links(static_cast<int>(i));
      for (std::size_t k = 0; k < siblings.size(); ++k) {
        if (siblings[k] != i) continue;
        if (k > 0) body += " /Prev " + ref(nums[siblings[k - 1]]);
        if (k + 1 < siblings.size()) body += " /Next " + ref(nums[siblings[k + 1]]);
      }
      builder.set(nums[i], body + " " + items[i].extra + " >>");
    }
    builder.add_catalog_entry("/Outlines " + ref(root));
    items_ = nums;
    return root;
  }

  std::uint32_t item(std::size_t i) const { return items_.at(i); }

  Document open() {
    auto bytes = builder.build();
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
  }

  quarn_testkit::PdfBuilder builder;
  std::vector<std::uint32_t> pages;
  std::uint32_t root = 0;

 private:
  std::vector<std::uint32_t> items_;
};

}  // namespace outline_fixture
