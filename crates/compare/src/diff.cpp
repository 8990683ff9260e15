// The edit script: common ends trimmed, small middles by the greedy
// shortest-edit-script search, large ones split at words that occur once in
// each version (patience anchors) so that memory stays bounded.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_compare/compare.hpp"

namespace quarn_compare {
namespace {

// Middles up to this many words in all get the exact search; its memory
// grows with the edit distance times the length.
constexpr std::size_t kExactLimit = 3000;
constexpr unsigned kMaxDepth = 8;

void append(std::vector<Op>& ops, Op op, std::size_t n) { ops.insert(ops.end(), n, op); }

// Myers' greedy O(ND) search; both sides non-empty.
void myers(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b, std::vector<Op>& ops) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.size());
  const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(b.size());
  const std::ptrdiff_t max = n + m;
  const std::ptrdiff_t offset = max + 1;
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max + 3), 0);
  // Per step, the x values it started from on diagonals -d-1 .. d+1: all
  // that reading the path back needs.
  std::vector<std::vector<std::int32_t>> trace;
  std::ptrdiff_t found = -1;
  for (std::ptrdiff_t d = 0; d <= max && found < 0; ++d) {
    trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x;
      if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) {
        x = v[offset + k + 1];
      } else {
        x = v[offset + k - 1] + 1;
      }
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) {
        ++x;
        ++y;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  // Read the path back from the end: trace[d] holds the x values before
  // step d was taken.
  std::vector<Op> back;
  std::ptrdiff_t x = n, y = m;
  for (std::ptrdiff_t d = found; d > 0; --d) {
    const auto& step = trace[static_cast<std::size_t>(d)];
    auto pv = [&](std::ptrdiff_t k) { return static_cast<std::ptrdiff_t>(step[static_cast<std::size_t>(k + d + 1)]); };
    const std::ptrdiff_t k = x - y;
    std::ptrdiff_t prev_k;
    if (k == -d || (k != d && pv(k - 1) < pv(k + 1))) {
      prev_k = k + 1;
    } else {
      prev_k = k - 1;
    }
    const std::ptrdiff_t prev_x = pv(prev_k);
    const std::ptrdiff_t prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) {
      back.push_back(Op::Equal);
      --x;
      --y;
    }
    back.push_back(x == prev_x ? Op::Insert : Op::Delete);
    x = prev_x;
    y = prev_y;
  }
  while (x > 0 && y > 0) {
    back.push_back(Op::Equal);
    --x;
    --y;
  }
  ops.insert(ops.end(), back.rbegin(), back.rend());
}

// Pairs (old position, new position) of hashes found exactly once in each
// middle, longest chain with both positions increasing.
std::vector<std::pair<std::size_t, std::size_t>> anchors(std::span<const std::uint64_t> a,
                                                         std::span<const std::uint64_t> b) {
  struct Seen {
    std::size_t old_count = 0, old_at = 0, new_count = 0, new_at = 0;
  };
  std::unordered_map<std::uint64_t, Seen> seen;
  seen.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto& s = seen[a[i]];
    ++s.old_count;
    s.old_at = i;
  }
  for (std::size_t j = 0; j < b.size(); ++j) {
    auto it = seen.find(b[j]);
    if (it == seen.end()) continue;
    ++it->second.new_count;
    it->second.new_at = j;
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const auto& [h, s] : seen)
    if (s.old_count == 1 && s.new_count == 1) pairs.emplace_back(s.old_at, s.new_at);
  std::sort(pairs.begin(), pairs.end());
  // Patience sorting: piles by their top's new position, each pair linked
  // to the top of the pile on its left.
  std::vector<std::size_t> tops;                 // index into pairs
  std::vector<std::ptrdiff_t> before(pairs.size(), -1);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    auto pile = std::lower_bound(tops.begin(), tops.end(), pairs[i].second,
                                 [&](std::size_t top, std::size_t pos) { return pairs[top].second < pos; });
    if (pile != tops.begin()) before[i] = static_cast<std::ptrdiff_t>(*(pile - 1));
    if (pile == tops.end()) {
      tops.push_back(i);
    } else {
      *pile = i;
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> chain;
  if (tops.empty()) return chain;
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(tops.back()); at >= 0; at = before[static_cast<std::size_t>(at)])
    chain.push_back(pairs[static_cast<std::size_t>(at)]);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace

void diff(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b, std::vector<Op>& ops, unsigned depth) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  append(ops, Op::Equal, prefix);
  const auto old_mid = a.subspan(prefix, a.size() - prefix - suffix);
  const auto new_mid = b.subspan(prefix, b.size() - prefix - suffix);
  const std::size_t n = old_mid.size(), m = new_mid.size();
  if (n + m > kExactLimit) {
    std::vector<std::pair<std::size_t, std::size_t>> chain;
    if (depth <= kMaxDepth) chain = anchors(old_mid, new_mid);
    if (chain.empty()) {
      append(ops, Op::Delete, n);
      append(ops, Op::Insert, m);
    } else {
      std::size_t oi = 0, ni = 0;
      for (const auto& [o, nw] : chain) {
        diff(old_mid.subspan(oi, o - oi), new_mid.subspan(ni, nw - ni), ops, depth + 1);
        ops.push_back(Op::Equal);
        oi = o + 1;
        ni = nw + 1;
      }
      diff(old_mid.subspan(oi), new_mid.subspan(ni), ops, depth + 1);
    }
  } else if (n > 0 && m > 0) {
    myers(old_mid, new_mid, ops);
  } else {
    append(ops, Op::Delete, n);
    append(ops, Op::Insert, m);
  }
  append(ops, Op::Equal, suffix);
}

}  // namespace quarn_compare
