/*
 * Turns two lists of words into a list of changes, and that list into a plain-text report. compare
 * hashes the words, gets an edit script from diff and walks it with one index into each list,
 * making one change of each unbroken run of deletes and inserts. side condenses each half of a run
 * into text and outlines, or into a position when it has no words. report works from the finished
 * Comparison alone.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_compare/compare.hpp"
#include "quarn_platform/siphash.hpp"

namespace quarn_compare {

std::string_view label(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Inserted:
      return "Inserted";
    case ChangeKind::Deleted:
      return "Deleted";
    case ChangeKind::Replaced:
      // Leaves the switch so that the function returns a text for any value, even one outside the
      // enum.
      break;
  }
  return "Replaced";
}

std::size_t Comparison::count(ChangeKind kind) const {
  return static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(), [&](const Change& c) { return c.kind == kind; }));
}

std::uint64_t hash(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // 0xFF does not occur in UTF-8, so it marks the end of the text. Page and rectangle stay out of
  // the hash: a word that merely moved still compares equal.
  bytes.push_back(0xFF);
  return quarn_platform::siphash::siphash13(0, 0, bytes);
}

namespace {

// NaN leaves the rectangle's value.
double lesser(double a, double b) { return std::isnan(b) ? a : std::min(a, b); }
double greater(double a, double b) { return std::isnan(b) ? a : std::max(a, b); }

}  // namespace

Side side(std::span<const Word* const> words, const Word* anchor) {
  Side out;
  if (words.empty()) {
    // A null anchor means that the whole list is empty; at then stays unset and the page 0.
    if (anchor) {
      out.at = anchor->rect;
      out.page = out.last_page = anchor->page;
    }
    return out;
  }
  out.page = words.front()->page;
  out.last_page = words.back()->page;
  for (const Word* w : words) {
    if (!out.text.empty()) out.text += ' ';
    out.text += w->text;
    const Rect& r = w->rect;
    const double h = r.y1 - r.y0;
    if (!out.rects.empty()) {
      Rect& line = out.rects.back();
      // With a height of 12, a word joins the line if the bottoms differ by less than 6, the gap
      // is under 24 and it starts at most 1 left of the line's start. After a line ending at 130,
      // a word at 150 joins and one at 154 opens a new rectangle.
      const bool same_line = std::abs(line.y0 - r.y0) < std::max(h, 1.0) / 2;
      const bool near = r.x0 - line.x1 < 2 * std::max(h, 4.0);
      const bool onwards = r.x0 >= line.x0 - 1;
      if (same_line && near && onwards) {
        line.x0 = lesser(line.x0, r.x0);
        line.y0 = lesser(line.y0, r.y0);
        line.x1 = greater(line.x1, r.x1);
        line.y1 = greater(line.y1, r.y1);
        continue;
      }
    }
    out.rects.push_back(r);
  }
  return out;
}

Comparison compare(const std::vector<Word>& old_words, const std::vector<Word>& new_words) {
  std::vector<std::uint64_t> a, b;
  a.reserve(old_words.size());
  b.reserve(new_words.size());
  for (const auto& w : old_words) a.push_back(hash(w.text));
  for (const auto& w : new_words) b.push_back(hash(w.text));
  std::vector<Op> ops;
  diff(a, b, ops, 0);

  Comparison out;
  out.old_words = old_words.size();
  out.new_words = new_words.size();
  auto anchor = [](const std::vector<Word>& words, std::size_t at) -> const Word* {
    if (words.empty()) return nullptr;
    return at < words.size() ? &words[at] : &words.back();
  };
  std::size_t oi = 0, ni = 0;
  // The indexes stay in range only if the script has one Equal or Delete per old word and one
  // Equal or Insert per new word.
  for (std::size_t i = 0; i < ops.size();) {
    if (ops[i] == Op::Equal) {
      ++oi;
      ++ni;
      ++i;
      continue;
    }
    std::vector<const Word*> gone, added;
    for (; i < ops.size() && ops[i] != Op::Equal; ++i) {
      if (ops[i] == Op::Delete) {
        gone.push_back(&old_words[oi++]);
      } else {
        added.push_back(&new_words[ni++]);
      }
    }
    Change change;
    change.kind = gone.empty() ? ChangeKind::Inserted : added.empty() ? ChangeKind::Deleted : ChangeKind::Replaced;
    // oi and ni are already past the run here, so the anchor is the word after it. From "a c" to
    // "a b c", the old side of the inserted "b" sits at "c".
    change.old_side = side(gone, anchor(old_words, oi));
    change.new_side = side(added, anchor(new_words, ni));
    out.changes.push_back(std::move(change));
  }
  return out;
}

std::string report(const Comparison& comparison, std::string_view old_name, std::string_view new_name) {
  std::string out = "Compare Report\n\n";
  out.append("Old file: ").append(old_name).append("\n");
  out.append("New file: ").append(new_name).append("\n\n");
  out += std::to_string(comparison.changes.size()) + " changes: " +
         std::to_string(comparison.count(ChangeKind::Replaced)) + " replaced, " +
         std::to_string(comparison.count(ChangeKind::Inserted)) + " inserted, " +
         std::to_string(comparison.count(ChangeKind::Deleted)) + " deleted.\n";
  if (comparison.changes.empty()) {
    out += "\nThe documents' text is identical.\n";
    return out;
  }
  std::size_t n = 0;
  for (const auto& c : comparison.changes) {
    out += "\n" + std::to_string(++n) + ". " + std::string(label(c.kind)) + " (old page " +
           std::to_string(c.old_side.page + 1) + ", new page " + std::to_string(c.new_side.page + 1) + ")\n";
    if (!c.old_side.text.empty()) out += "   Old: " + c.old_side.text + "\n";
    if (!c.new_side.text.empty()) out += "   New: " + c.new_side.text + "\n";
  }
  return out;
}

}  // namespace quarn_compare
