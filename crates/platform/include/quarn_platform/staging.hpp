#pragma once
// Names for staging files of atomic saves. A file is written to a staging
// file beside its target and then moved over it in one step; each attempt at
// a free staging name takes the next value of a suffix sequence.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn_platform::staging {

// An endless sequence of 64-bit suffixes: value i is SipHash-1-3 of i (eight
// little-endian bytes) under a key pair that no other sequence of this thread
// shares.
class SuffixSequence {
 public:
  SuffixSequence(std::uint64_t k0, std::uint64_t k1) : k0_(k0), k1_(k1) {}
  std::uint64_t next() { return at(index_++); }
  std::uint64_t at(std::uint64_t i) const;
  std::uint64_t key0() const { return k0_; }
  std::uint64_t key1() const { return k1_; }

 private:
  std::uint64_t k0_, k1_;
  std::uint64_t index_ = 0;
};

// Takes the thread's current key pair (drawn once per thread from the system
// random source) and advances its first key, so two calls never share keys.
SuffixSequence staging_suffixes();

// A suffix as the atomic writers put it into a name: 16 lower-case hex digits.
std::string suffix_text(std::uint64_t value);

using CreationTime = std::chrono::system_clock::time_point;

// Gives the staged file the creation time of the file it replaces. Linux
// file systems keep the birth time to themselves (it cannot be set), so this
// does nothing; a save never fails over it.
void keep_created(int fd, std::optional<CreationTime> created);

}  // namespace quarn_platform::staging
