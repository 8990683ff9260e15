/*
 * Turns a list of parts into a flat list of items and back, with helpers for choosing pages,
 * ordering names and labelling times. items_of opens a part that has a page list into one item per
 * page, and parts_of gathers neighbouring page items of one source into parts again, so the items
 * can be reordered in between. No state is kept here: results depend on the arguments, the current
 * language and, for the one-argument ago, the system clock.
 */
#include "quarn_desktop/workflows/combine_ui/parts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "i18n/case_map.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"

namespace quarn_desktop::workflows::combine_ui::parts {

namespace utf8 = quarn_platform::utf8;

std::variant<std::vector<std::size_t>, std::string> pages_of(std::string_view range, std::uint64_t page_count) {
  std::vector<std::size_t> out;
  // A blank range means the whole document, as zero-based indexes: a page_count of 3 gives 0, 1,
  // 2.
  if (quarn_print::range::trim_blanks(range).empty()) {
    out.reserve(static_cast<std::size_t>(page_count));
    for (std::uint64_t i = 0; i < page_count; ++i) out.push_back(static_cast<std::size_t>(i));
    return out;
  }
  auto picked = quarn_print::range::select_pages(page_count, range, {}, quarn_print::range::Subset::All, false);
  if (!picked) {
    // The string alternative of the result is a message for the user. An empty choice gives the
    // same text whether it arrives as an error or as an empty list.
    if (picked.error().kind() == quarn_print::PrintErrorKind::NoPages) return i18n::t("No pages selected");
    return picked.error().message();
  }
  if (picked->empty()) return i18n::t("No pages selected");
  out.reserve(picked->size());
  for (std::uint64_t p : *picked) out.push_back(static_cast<std::size_t>(p));
  return out;
}

// A part without a page list stays a single Whole item. One whose page list is empty yields no
// item at all, so it does not survive the trip through parts_of.
std::vector<Item> items_of(const std::vector<Part>& parts) {
  std::vector<Item> items;
  for (const Part& part : parts) {
    if (!part.pages) {
      items.push_back({Item::Whole{part.entry_id}});
      continue;
    }
    for (std::size_t i = 0; i < part.pages->size(); ++i)
      items.push_back({Item::Page{part.source_id, part.entry_id, i, (*part.pages)[i]}});
  }
  return items;
}

// Rebuilds parts from items in their present order, keeping entry ids where it can. Neighbouring
// pages of one source merge even when they came from different entries: pages 0, 1 of entry 5
// followed by page 4 of entry 7 become one part with id 5 and pages 0, 1, 4.
std::vector<Part> parts_of(const std::vector<Item>& items, const std::vector<Part>& parts,
                           const std::function<std::uint64_t()>& fresh_id) {
  std::vector<Part> out;
  std::set<std::uint64_t> taken;
  std::vector<Item::Page> run;
  auto close_run = [&] {
    if (run.empty()) return;
    Part part;
    part.source_id = run.front().source_id;
    part.pages.emplace();
    for (const auto& page : run) part.pages->push_back(page.index);
    std::optional<std::uint64_t> id;
    // The first id in the run that no earlier part took is kept; fresh_id is called only when all
    // are taken. If entry 5 is split by a whole item, the pages before it keep id 5 and those
    // after it get a new id.
    for (const auto& page : run)
      if (!taken.contains(page.entry_id)) {
        id = page.entry_id;
        break;
      }
    part.entry_id = id ? *id : fresh_id();
    taken.insert(part.entry_id);
    out.push_back(std::move(part));
    run.clear();
  };
  for (const Item& item : items) {
    if (const auto* whole = std::get_if<Item::Whole>(&item.value)) {
      // The pages gathered so far must be written out before the whole part, or the order of the
      // result would change.
      close_run();
      auto it = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.entry_id == whole->entry_id; });
      // The whole part is copied from the given list with all its fields. An item whose entry is
      // no longer there is dropped.
      if (it != parts.end()) {
        out.push_back(*it);
        taken.insert(it->entry_id);
      }
      continue;
    }
    const auto& page = std::get<Item::Page>(item.value);
    if (!run.empty() && run.front().source_id != page.source_id) close_run();
    run.push_back(page);
  }
  // The last run has no following item to close it.
  close_run();
  return out;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The lower-case form of one character for comparing names: ASCII and the
// Latin-1 punctuation below U+00C0 map simply, the rest by the full
// Unicode mapping (which may give several characters).
std::u32string folded(char32_t c) {
  if (c >= 'A' && c <= 'Z') return std::u32string(1, c + 32);
  if (c < 0xC0) return std::u32string(1, c);
  const std::string lower = i18n::to_lower(utf8::encode(c));
  std::u32string out;
  for (std::size_t pos = 0; pos < lower.size();) out.push_back(utf8::next_lossy(lower, pos));
  return out;
}

}  // namespace

// Orders names so that numbers inside them count by value and letter case is ignored: "img2" comes
// before "IMG10". The rest is compared by code point, not by the rules of a language. A name that
// runs out first is less.
std::weak_ordering natural(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (true) {
    if (i >= a.size() || j >= b.size()) {
      if (i >= a.size() && j >= b.size()) return std::weak_ordering::equivalent;
      return i >= a.size() ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      // With leading zeros gone, the longer run of digits is the larger number, and runs of equal
      // length compare as text. Nothing is converted to an integer, so no length can overflow.
      // "007" and "7" count as equal here, so different names can come out equivalent.
      std::string_view da = a.substr(i, ei - i), db = b.substr(j, ej - j);
      while (!da.empty() && da.front() == '0') da.remove_prefix(1);
      while (!db.empty() && db.front() == '0') db.remove_prefix(1);
      if (da.size() != db.size()) return da.size() < db.size() ? std::weak_ordering::less : std::weak_ordering::greater;
      if (const int c = da.compare(db); c != 0) return c < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
      i = ei;
      j = ej;
      continue;
    }
    // next_lossy moves i and j past the character it reads, which is what carries the loop
    // forward.
    const std::u32string fa = folded(utf8::next_lossy(a, i));
    const std::u32string fb = folded(utf8::next_lossy(b, j));
    if (const int c = fa.compare(fb); c != 0) return c < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
  }
}

std::string ago(std::chrono::system_clock::time_point time, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // A time ahead of now, as when clocks disagree, gets this text instead of a negative age.
  if (time >= now) return i18n::t("just now");
  const auto age = now - time;
  if (age < minutes(1)) return i18n::t("just now");
  // Counts are cut down, not rounded: 119 seconds reads as 1 minute.
  if (age < hours(1))
    return i18n::fmt(i18n::t("{n} min ago"), {{"n", std::to_string(duration_cast<minutes>(age).count())}});
  if (age < hours(24))
    return i18n::fmt(i18n::t("{n} h ago"), {{"n", std::to_string(duration_cast<hours>(age).count())}});
  // This goes by elapsed time, 24 up to 48 hours, not by the calendar. The day count below
  // therefore starts at 2.
  if (age < hours(48)) return i18n::t("yesterday");
  const auto whole_days = duration_cast<days>(age).count();
  if (whole_days < 7)
    return i18n::trn(i18n::current(), static_cast<std::uint64_t>(whole_days), "{n} day ago", "{n} days ago");
  // From seven days on, the first ten characters of the stamp, its date in UTC, are shown.
  return utc_stamp(time).substr(0, 10);
}

std::string ago(std::chrono::system_clock::time_point time) { return ago(time, std::chrono::system_clock::now()); }

std::string utc_stamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Times before 1970 count as its first minute.
  const auto seconds = std::max(floor<std::chrono::seconds>(time), sys_seconds{});
  const sys_days day = floor<days>(seconds);
  const year_month_day date{day};
  // 90300 seconds after the epoch is day 1970-01-02 with 3900 seconds left, so minute 65, printed
  // as 01:05. Leftover seconds are dropped.
  const auto minute_of_day = duration_cast<minutes>(seconds - day).count();
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), minute_of_day / 60,
                     minute_of_day % 60);
}

}  // namespace quarn_desktop::workflows::combine_ui::parts
