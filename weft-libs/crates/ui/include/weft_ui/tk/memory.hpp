#pragma once
// Per-context temporary memory: any value by identifier, kept across frames
// until removed or until the context goes away. Nothing here is saved between
// runs. Values are held by type; reading with a different type than was
// stored answers "absent".

#include <any>
#include <optional>
#include <unordered_map>
#include <utility>

#include "weft_ui/tk/id.hpp"

namespace weft_ui::tk {

class Memory {
 public:
  template <typename T>
  T* get(Id id) {
    auto it = map_.find(id);
    return it == map_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <typename T>
  const T* get(Id id) const {
    auto it = map_.find(id);
    return it == map_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  // The stored copy, or none.
  template <typename T>
  std::optional<T> read(Id id) const {
    const T* v = get<T>(id);
    return v ? std::optional<T>(*v) : std::nullopt;
  }
  template <typename T>
  T& get_or_insert(Id id, T initial = T{}) {
    if (T* v = get<T>(id)) return *v;
    auto& slot = map_[id];
    slot = std::move(initial);
    return *std::any_cast<T>(&slot);
  }
  template <typename T>
  void insert(Id id, T value) {
    map_[id] = std::move(value);
  }
  // Removes and returns the value when it has type T.
  template <typename T>
  std::optional<T> take(Id id) {
    auto it = map_.find(id);
    if (it == map_.end()) return std::nullopt;
    T* v = std::any_cast<T>(&it->second);
    if (!v) return std::nullopt;
    std::optional<T> out(std::move(*v));
    map_.erase(it);
    return out;
  }
  void remove(Id id) { map_.erase(id); }
  bool contains(Id id) const { return map_.contains(id); }
  void clear() { map_.clear(); }
  std::size_t size() const { return map_.size(); }

 private:
  std::unordered_map<Id, std::any, IdHash> map_;
};

}  // namespace weft_ui::tk
