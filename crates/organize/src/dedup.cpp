#include "quarn_organize/dedup.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "quarn_platform/siphash.hpp"

namespace quarn_organize::dedupe {

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::Stream;
using Kind = Object::Kind;

bool is_scalar(const Object& o) {
  switch (o.kind()) {
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Real:
    case Kind::String:
    case Kind::Name:
      return true;
    default:
      return false;
  }
}

// A reference followed through the merges, replaced by its target when that
// is a scalar; any other value as it is.
const Object& settle(const Object& value, const Document& document, const MergeMap& merged, ObjectPtr& hold) {
  if (!value.is_ref()) return value;
  ObjectPtr target = document.get(follow(*value.as_ref(), merged));
  if (is_scalar(*target)) {
    hold = std::move(target);
    return *hold;
  }
  return value;
}
const Object& settle(const Object&& value, const Document& document, const MergeMap& merged, ObjectPtr& hold) = delete;

void hash_dict(const Dict& dict, const Document& document, const MergeMap& merged, Hasher& hasher) {
  hasher.u8(7);
  hasher.u64(dict.size());
  std::uint64_t sum = 0;
  for (const auto& [key, value] : dict) {
    Hasher entry;
    entry.u64(key.size());
    entry.bytes(key.data(), key.size());
    hash_obj(value, document, merged, entry);
    sum += entry.finish();
  }
  hasher.u64(sum);
}

bool eq_dict(const Dict& a, const Dict& b, const Document& document, const MergeMap& merged) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Object* other = b.get(key);
    if (!other || !eq_obj(value, *other, document, merged)) return false;
  }
  return true;
}

bool names_one_of(const Object* value, std::initializer_list<std::string_view> names) {
  auto n = value ? value->as_name() : std::nullopt;
  return n && std::find(names.begin(), names.end(), *n) != names.end();
}

bool stays_candidate(const ObjRef& ref, const Object& object, const RefSet& resources) {
  switch (object.kind()) {
    case Kind::Stream:
      if (!names_one_of(object.as_stream()->dict.get("Type"), {"ObjStm", "XRef"})) return true;
      break;
    case Kind::Dictionary: {
      const Dict& d = *object.as_dict();
      if (names_one_of(d.get("Type"),
                       {"Font", "CMap", "Pattern", "Encoding", "Halftone", "ExtGState", "FontDescriptor"}) ||
          d.contains("ShadingType") || d.contains("FunctionType"))
        return true;
      break;
    }
    case Kind::Array: {
      const Array& a = *object.as_array();
      if (!a.empty() && names_one_of(&a.front(), {"Lab", "CalRGB", "CalGray", "Indexed", "DeviceN", "Pattern",
                                                  "ICCBased", "Separation"}))
        return true;
      break;
    }
    default:
      break;
  }
  return resources.contains(ref) && !object.is_null();
}

void add_category_refs(const Document& document, const Object& resources_value, RefSet& out) {
  ObjectPtr held = document.resolve(resources_value);
  const Dict* res = held->dict_or_stream_dict();
  if (!res) return;
  for (std::string_view cat : {"ExtGState", "ColorSpace", "Pattern", "Shading", "XObject", "Font"}) {
    const Object* v = res->get(cat);
    if (!v) continue;
    ObjectPtr cat_held = document.resolve(*v);
    const Dict* entries = cat_held->dict_or_stream_dict();
    if (!entries) continue;
    for (const auto& [k, e] : *entries) {
      if (auto r = e.as_ref()) out.insert(*r);
    }
  }
}

void collect_in(const Document& document, const Object& object, RefSet& resources) {
  auto visit_dict = [&](const Dict& d) {
    for (const auto& [key, value] : d) {
      if (key == "Resources") {
        if (auto r = value.as_ref()) resources.insert(*r);
        add_category_refs(document, value, resources);
      } else if (value.as_array() || value.as_dict()) {
        collect_in(document, value, resources);
      }
    }
  };
  if (const Array* a = object.as_array()) {
    for (const auto& e : *a) {
      if (e.as_array() || e.as_dict()) collect_in(document, e, resources);
    }
  } else if (const Dict* d = object.dict_or_stream_dict()) {
    visit_dict(*d);
  }
}

}  // namespace

void Hasher::bytes(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + n);
}

void Hasher::u16(std::uint16_t v) {
  for (int i = 0; i < 2; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Hasher::u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Hasher::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t Hasher::finish() const {
  return quarn_platform::siphash::siphash13(0, 0, buffer_);
}

ObjRef follow(ObjRef ref, const MergeMap& merged) {
  for (auto it = merged.find(ref); it != merged.end(); it = merged.find(ref)) ref = it->second;
  return ref;
}

void hash_obj(const Object& object, const Document& document, const MergeMap& merged, Hasher& hasher) {
  switch (object.kind()) {
    case Kind::Null:
      hasher.u8(0);
      break;
    case Kind::Boolean:
      hasher.u8(1);
      hasher.u8(*object.as_bool() ? 1 : 0);
      break;
    case Kind::Integer:
      hasher.u8(2);
      hasher.u64(static_cast<std::uint64_t>(std::get<std::int64_t>(object.value())));
      break;
    case Kind::Real:
      hasher.u8(3);
      hasher.u64(std::bit_cast<std::uint64_t>(std::get<double>(object.value())));
      break;
    case Kind::String: {
      const auto& s = object.as_string()->bytes;
      hasher.u8(4);
      hasher.u64(s.size());
      hasher.bytes(s.data(), s.size());
      break;
    }
    case Kind::Name: {
      auto n = *object.as_name();
      hasher.u8(5);
      hasher.u64(n.size());
      hasher.bytes(n.data(), n.size());
      break;
    }
    case Kind::Array:
      hasher.u8(6);
      hasher.u64(object.as_array()->size());
      for (const auto& e : *object.as_array()) hash_obj(e, document, merged, hasher);
      break;
    case Kind::Dictionary:
      hash_dict(*object.as_dict(), document, merged, hasher);
      break;
    case Kind::Stream: {
      const Stream& s = *object.as_stream();
      hasher.u8(8);
      hash_dict(s.dict, document, merged, hasher);
      hasher.u64(s.data.size());
      hasher.bytes(s.data.data(), s.data.size());
      break;
    }
    case Kind::Reference: {
      ObjRef to = follow(*object.as_ref(), merged);
      ObjectPtr target = document.get(to);
      if (is_scalar(*target)) {
        hash_obj(*target, document, merged, hasher);
      } else {
        hasher.u8(9);
        hasher.u32(to.num);
        hasher.u16(to.generation);
      }
      break;
    }
  }
}

bool eq_obj(const Object& left_in, const Object& right_in, const Document& document, const MergeMap& merged) {
  ObjectPtr hold_l, hold_r;
  const Object& left = settle(left_in, document, merged, hold_l);
  const Object& right = settle(right_in, document, merged, hold_r);
  if (left.kind() != right.kind()) return false;
  switch (left.kind()) {
    case Kind::Real:
      return std::bit_cast<std::uint64_t>(std::get<double>(left.value())) ==
             std::bit_cast<std::uint64_t>(std::get<double>(right.value()));
    case Kind::String:
      return left.as_string()->bytes == right.as_string()->bytes;
    case Kind::Array: {
      const Array& a = *left.as_array();
      const Array& b = *right.as_array();
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!eq_obj(a[i], b[i], document, merged)) return false;
      }
      return true;
    }
    case Kind::Dictionary:
      return eq_dict(*left.as_dict(), *right.as_dict(), document, merged);
    case Kind::Stream: {
      const Stream& a = *left.as_stream();
      const Stream& b = *right.as_stream();
      return a.data.same_bytes(b.data) && eq_dict(a.dict, b.dict, document, merged);
    }
    case Kind::Reference:
      return follow(*left.as_ref(), merged) == follow(*right.as_ref(), merged);
    default:
      return left == right;
  }
}

void collect_resource_refs(const Document& document, const Object& object, RefSet& resources) {
  collect_in(document, object, resources);
}

bool contains_ref(const Object& object, const MergeMap& merged) {
  switch (object.kind()) {
    case Kind::Reference:
      return merged.contains(*object.as_ref());
    case Kind::Array:
      return std::any_of(object.as_array()->begin(), object.as_array()->end(),
                         [&](const Object& e) { return contains_ref(e, merged); });
    case Kind::Dictionary:
    case Kind::Stream: {
      const Dict& d = *object.dict_or_stream_dict();
      return std::any_of(d.begin(), d.end(), [&](const auto& e) { return contains_ref(e.second, merged); });
    }
    default:
      return false;
  }
}

Object rewrite(const Object& object, const MergeMap& merged) {
  switch (object.kind()) {
    case Kind::Reference:
      return Object(follow(*object.as_ref(), merged));
    case Kind::Array: {
      Array out;
      out.reserve(object.as_array()->size());
      for (const auto& e : *object.as_array()) out.push_back(rewrite(e, merged));
      return Object(std::move(out));
    }
    case Kind::Dictionary:
    case Kind::Stream: {
      Dict out;
      for (const auto& [k, v] : *object.dict_or_stream_dict()) out.set(k, rewrite(v, merged));
      if (const Stream* s = object.as_stream()) return Object(Stream(std::move(out), s->data));
      return Object(std::move(out));
    }
    default:
      return object;
  }
}

std::uint64_t dedupe_resources(Document& document, std::span<const ObjRef> references,
                               bool include_existing) {
  RefSet mergeable;
  std::vector<ObjRef> mine;
  for (ObjRef r : references) {
    if (mergeable.insert(r).second) mine.push_back(r);
  }
  std::stable_sort(mine.begin(), mine.end(), [](ObjRef a, ObjRef b) { return a.num < b.num; });

  struct Candidate {
    ObjRef ref;
    ObjectPtr object;
  };
  std::vector<Candidate> list;
  if (include_existing) {
    for (std::uint32_t num : document.object_numbers()) {
      ObjRef ref{num, document.generation(num)};
      if (!mergeable.contains(ref)) list.push_back({ref, document.get(ref)});
    }
  }
  for (ObjRef r : mine) list.push_back({r, document.get(r)});

  RefSet resources;
  for (const auto& c : list) collect_resource_refs(document, *c.object, resources);
  std::erase_if(list, [&](const Candidate& c) { return !stays_candidate(c.ref, *c.object, resources); });

  MergeMap merged;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> groups;
    std::uint64_t merges = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Candidate& c = list[i];
      if (merged.contains(c.ref)) continue;
      Hasher h;
      hash_obj(*c.object, document, merged, h);
      auto& group = groups[h.finish()];
      bool joined = false;
      for (std::size_t member : group) {
        if (!eq_obj(*c.object, *list[member].object, document, merged)) continue;
        if (mergeable.contains(c.ref) && list[member].ref != c.ref) {
          merged.emplace(c.ref, list[member].ref);
          ++merges;
          joined = true;
        }
        break;
      }
      if (!joined) group.push_back(i);
    }
    if (merges == 0) break;
  }
  if (merged.empty()) return 0;

  for (ObjRef r : mine) {
    if (merged.contains(r)) continue;
    ObjectPtr object = document.get(r);
    if (contains_ref(*object, merged)) document.set(r.num, r.generation, rewrite(*object, merged));
  }
  for (const auto& [from, to] : merged) document.free(from.num, from.generation);
  return merged.size();
}

}  // namespace quarn_organize::dedupe
