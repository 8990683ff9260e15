#pragma once
// What a document holds besides its source: the overlay slots, the shared
// caches behind their locks, and snapshots of what a copy reads.

#include <cstdint>
#include <exception>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::document {
class Document;
}

namespace quarn_cos::document::state {

struct Stored {
  std::uint16_t generation = 0;
  object::ObjectPtr object;
};
struct StoredDual {
  std::uint16_t generation = 0;
  std::uint16_t other_generation = 0;
  object::ObjectPtr object;
};
struct Freed {
  std::uint16_t next_generation = 0;
};
using Slot = std::variant<Stored, StoredDual, Freed>;
using Overlay = std::map<std::uint32_t, Slot>;

// A value behind a mutex that stays poisoned when an operation holding it
// ended by an exception; every later use then fails with LockPoisoned.
template <typename T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  // Runs fn(T&) under the lock. Fails when the lock is poisoned.
  template <typename F>
  auto with(F&& fn) -> std::expected<decltype(fn(std::declval<T&>())), CosError> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(CosError::lock_poisoned());
    Poison p{poisoned_, std::uncaught_exceptions()};
    if constexpr (std::is_void_v<decltype(fn(std::declval<T&>()))>) {
      fn(value_);
      return {};
    } else {
      return fn(value_);
    }
  }
  bool poisoned() {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }
  // For tests of the poisoned paths.
  void poison() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
  }

 private:
  struct Poison {
    bool& flag;
    int exceptions;
    ~Poison() {
      if (std::uncaught_exceptions() > exceptions) flag = true;
    }
  };
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

class ObjectCache {
 public:
  // Returns the new total held.
  std::size_t insert(std::uint32_t num, object::ObjectPtr object, std::size_t held_bytes);
  void clear();
  object::ObjectPtr find(std::uint32_t num) const;
  // Removes every entry but `keep`.
  void retain_only(std::uint32_t keep);
  std::size_t size() const { return map.size(); }

  std::unordered_map<std::uint32_t, std::pair<object::ObjectPtr, std::size_t>> map;
  std::size_t held = 0;
  // Past either, only the object just loaded is kept. An editor's copies
  // read within these; a job that reads every object several times gives
  // its copy a cache with room for them all (Document::own_object_cache).
  std::size_t max_objects = 1024;
  std::size_t max_bytes = 33554432;
};

// One parsed object stream.
struct ObjStm {
  std::vector<std::optional<std::pair<std::uint32_t, std::uint64_t>>> entries;
  std::shared_ptr<const quarn_cos::Contents> data;
  // The clamped /N, charged 24 bytes each against the stream cache budget.
  std::uint64_t reserved = 0;
};
using ObjStmPtr = std::shared_ptr<const ObjStm>;
using StreamCache = std::unordered_map<std::uint32_t, ObjStmPtr>;

struct SourceToken {};

// A snapshot of what a document reads, to check that results derived from
// it are still current.
struct ReadState {
  object::Dict trailer;
  std::weak_ptr<const SourceToken> token;
  Overlay overlay;

  bool matches(const Document& document) const;
};

// The size estimate charged to the object cache.
std::size_t held_bytes(const object::Object& object, const Contents* source, std::uint32_t depth);

// This thread's load stack (innermost last).
const std::vector<std::uint32_t>& loading();

}  // namespace quarn_cos::document::state
