/*
 * Holds the values that parsing yields: shared byte buffers, dictionaries that keep insertion
 * order, streams, and the variant object over them. A dictionary keeps its entries in a vector and
 * finds keys through one lookup, which scans while entries are few and later uses a
 * key-to-position index that every insert and removal must keep in step. The typed getters chain
 * that lookup with the object's own conversions, so a missing key and a value of the wrong kind
 * both give nothing. Equality recurses through containers.
 */
#include "quarn_cos/object.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace quarn_cos {

// Copies no bytes: the result points straight into the given span, so the memory must outlive it,
// which is what holding the keeper is for.
std::shared_ptr<const Contents> Contents::viewing(std::span<const std::uint8_t> bytes,
                                                  std::shared_ptr<const void> keeper,
                                                  void (*let_go)(const void* keeper), CopyFn copy) {
  auto made = std::make_shared<Contents>();
  made->keeper_ = std::move(keeper);
  made->let_go_ = let_go;
  made->copy_ = copy;
  made->data_ = bytes.data();
  made->size_ = bytes.size();
  return made;
}

namespace bytes {

Bytes Bytes::from(Buffer data) {
  // The size is read before the buffer is moved from, since a moved-from buffer need not keep its
  // size.
  auto n = data.size();
  return Bytes(std::make_shared<const Contents>(std::move(data)), 0, n);
}

Bytes Bytes::from(std::string_view data) { return from(Buffer(data.begin(), data.end())); }

bool Bytes::same_bytes(const Bytes& other) const {
  // Two views of the same range in the same buffer are equal without reading a byte.
  if (buffer == other.buffer && start == other.start && end == other.end) return true;
  auto a = span();
  auto b = other.span();
  // The empty test keeps memcmp from being handed null pointers, which it does not allow even for
  // a length of zero.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace bytes

namespace object {

namespace {
constexpr std::size_t kIndexAfter = 30;  // an index is built on the insert past 31 entries
}

// ---- Dict ----

Dict::Dict(const Dict& other)
    : entries_(other.entries_),
      index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

Dict& Dict::operator=(const Dict& other) {
  if (this != &other) {
    entries_ = other.entries_;
    // The index holds positions rather than pointers, so a copy of it stays valid for the copied
    // entries.
    index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
  }
  return *this;
}

Dict::~Dict() = default;

std::optional<std::size_t> Dict::position(std::string_view key) const {
  if (index_) {
    auto it = index_->find(std::string(key));
    if (it == index_->end()) return std::nullopt;
    return it->second;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == key) return i;
  return std::nullopt;
}

// The pointer leads into the entry vector: adding a key or removing one can leave it dangling.
const Object* Dict::get(std::string_view key) const& {
  auto p = position(key);
  return p ? &entries_[*p].second : nullptr;
}

Object* Dict::get_mut(std::string_view key) {
  auto p = position(key);
  return p ? &entries_[*p].second : nullptr;
}

std::optional<std::int64_t> Dict::integer(std::string_view key) const {
  auto v = get(key);
  return v ? v->as_int() : std::nullopt;
}

std::optional<std::string_view> Dict::name(std::string_view key) const& {
  auto v = get(key);
  return v ? v->as_name() : std::nullopt;
}

std::optional<ObjRef> Dict::reference(std::string_view key) const {
  auto v = get(key);
  return v ? v->as_ref() : std::nullopt;
}

void Dict::set(std::string key, Object value) {
  // An existing key keeps its place and only its value changes, so the index needs no update here.
  if (auto p = position(key)) {
    entries_[*p].second = std::move(value);
    return;
  }
  if (index_) {
    // The new entry's position is the size before it is appended, and the key is indexed before
    // the last line moves it away.
    index_->emplace(key, entries_.size());
  } else if (entries_.size() > kIndexAfter) {
    // With 31 entries held, a 32nd key builds the index over positions 0 to 30, then adds itself
    // at 31.
    index_ = std::make_unique<Index>();
    index_->reserve(entries_.size() * 2);
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
    index_->emplace(key, entries_.size());
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<Object> Dict::remove(std::string_view key) {
  auto p = position(key);
  if (!p) return std::nullopt;
  if (index_) {
    index_->erase(std::string(key));
    // Erasing from the vector shifts later entries down by one, so their positions must follow:
    // removing position 1 of 4 turns 2 and 3 into 1 and 2. The index stays in use even when few
    // entries remain.
    for (auto& [k, pos] : *index_)
      if (pos > *p) --pos;
  }
  Object value = std::move(entries_[*p].second);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*p));
  return value;
}

// Order counts: the same entries inserted in a different order compare unequal.
bool Dict::operator==(const Dict& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first != other.entries_[i].first) return false;
    if (!(entries_[i].second == other.entries_[i].second)) return false;
  }
  return true;
}

// ---- Stream ----

Stream Stream::from_raw(Dict dict, Buffer data) {
  return Stream(std::move(dict), bytes::Bytes::from(std::move(data)));
}

bool Stream::operator==(const Stream& other) const {
  return dict == other.dict && data.same_bytes(other.data);
}

// ---- Object ----

std::optional<std::int64_t> Object::as_int() const {
  if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto d = std::get_if<double>(&v_)) {
    // Only whole reals convert: 3.0 gives 3, while 3.5, infinities and NaN give nothing.
    if (!std::isfinite(*d) || std::trunc(*d) != *d) return std::nullopt;
    // This literal rounds to 2^63 as a double, so the test catches every value too large for the
    // cast, whose result would be undefined; 1e19 gives the largest integer.
    if (*d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (*d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<double> Object::as_f64() const {
  if (auto d = std::get_if<double>(&v_)) return *d;
  if (auto i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<std::string_view> Object::as_name() const& {
  if (auto n = std::get_if<Name>(&v_)) return std::string_view(n->bytes);
  return std::nullopt;
}

std::optional<ObjRef> Object::as_ref() const {
  if (auto r = std::get_if<ObjRef>(&v_)) return *r;
  return std::nullopt;
}

std::optional<bool> Object::as_bool() const {
  if (auto b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

const Dict* Object::dict_or_stream_dict() const& {
  if (auto d = std::get_if<Dict>(&v_)) return d;
  if (auto s = std::get_if<Stream>(&v_)) return &s->dict;
  return nullptr;
}

Dict* Object::dict_or_stream_dict_mut() {
  if (auto d = std::get_if<Dict>(&v_)) return d;
  if (auto s = std::get_if<Stream>(&v_)) return &s->dict;
  return nullptr;
}

bool Object::operator==(const Object& other) const {
  // Kinds must match first, so the integer 1 and the real 1.0 differ, and the std::get below
  // cannot throw.
  if (v_.index() != other.v_.index()) return false;
  return std::visit(
      [&](const auto& a) -> bool {
        using T = std::decay_t<decltype(a)>;
        const auto& b = std::get<T>(other.v_);
        if constexpr (std::is_same_v<T, double>) {
          return a == b;  // IEEE: NaN never equal, 0.0 == -0.0
        } else if constexpr (std::is_same_v<T, Array>) {
          if (a.size() != b.size()) return false;
          for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i])) return false;
          return true;
        } else {
          return a == b;
        }
      },
      v_);
}

const ObjectPtr& null_ptr() {
  // Built once, on first use, and shared by every caller; initialization of a local static is
  // thread-safe.
  static const ObjectPtr null = std::make_shared<const Object>();
  return null;
}

}  // namespace object
}  // namespace quarn_cos
