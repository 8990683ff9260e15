#pragma once
// Page choices of staged files and the small texts the combine screen, the
// home screen and the page-list dialogs share: page lists written back as
// range text, the natural order of names, and file ages.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_desktop/options/page_ranges.hpp"

namespace quarn_desktop::workflows::combine_ui::parts {

// One staged entry reduced to what combining needs: the pages it takes, in
// order, or none when they can't be listed (locked, unreadable, a range
// text that is wrong or selects nothing).
struct Part {
  std::optional<std::vector<std::size_t>> pages;
  std::uint64_t entry_id = 0;
  std::uint64_t source_id = 0;
  bool operator==(const Part&) const = default;
};

// One element of the flat list the page operations edit.
struct Item {
  struct Page {
    std::uint64_t source_id = 0;
    std::uint64_t entry_id = 0;
    std::size_t position = 0;  // in that entry's page list
    std::size_t index = 0;     // the page, 0-based
    bool operator==(const Page&) const = default;
  };
  struct Whole {
    std::uint64_t entry_id = 0;
    bool operator==(const Whole&) const = default;
  };
  std::variant<Page, Whole> value;
  bool operator==(const Item&) const = default;
};

// The pages a range text takes from a document of `page_count` pages: every
// page for a blank text, else the pages written, in the order written
// (backward runs and repeats kept); the error text when the text is wrong
// or selects nothing ("No pages selected").
std::variant<std::vector<std::size_t>, std::string> pages_of(std::string_view range, std::uint64_t page_count);

std::vector<Item> items_of(const std::vector<Part>& parts);
// Folds page items back into parts: a run of one source's pages keeps the
// first entry id of the run not yet used, else gets `fresh_id()`; a whole
// item copies the part it names (dropped when none does).
std::vector<Part> parts_of(const std::vector<Item>& items, const std::vector<Part>& parts,
                           const std::function<std::uint64_t()>& fresh_id);

// The shortest range text for 0-based pages (options/page_ranges.hpp).
using options::page_ranges::range_of;

// Names compared as people read them: digit runs by value ("file2" before
// "file10", "a01" equal to "a1"), letters without case.
std::weak_ordering natural(std::string_view a, std::string_view b);

// A short age of `time` relative to `now` in the UI language: "just now"
// under a minute (and for a time in the future), "{n} min ago" under an
// hour, "{n} h ago" under a day, "yesterday" under two days, "{n} days ago"
// under a week, and after that the date, "YYYY-MM-DD" (UTC).
std::string ago(std::chrono::system_clock::time_point time, std::chrono::system_clock::time_point now);
// The same relative to the system clock.
std::string ago(std::chrono::system_clock::time_point time);
// "YYYY-MM-DD HH:MM UTC"; times before 1970 as its first minute.
std::string utc_stamp(std::chrono::system_clock::time_point time);

}  // namespace quarn_desktop::workflows::combine_ui::parts
