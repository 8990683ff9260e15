#pragma once
// Holding what is read from the object layer.
//
// `Document::resolve` and `Document::get` hand out shared pointers; a direct
// object comes back as a fresh copy and the object cache may drop its own
// copy at any time. A pointer, reference or view into such an object is
// valid only while its shared pointer lives, so a part of an object that is
// read (its dictionary, an array, a stream) is kept in a `Held`, which owns
// that pointer beside the part.
//
// A Held is read through a name: its accessors are deleted on temporaries,
// so `const Dict* d = dict_of(document.resolve(v)).get();` does not compile
// and the holder cannot be dropped at the end of the statement by mistake.
//
// The `_in_place` and `_entry` helpers read a value that the caller already
// holds (an entry of a dictionary it has in hand): a reference is followed
// into a holder of the Held's own, while a direct value is viewed where it
// lies, without a copy. Such a Held lives as long as itself and the object
// the value was read from; overloads that would take that object as a
// temporary are deleted.

#include <string_view>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::held {

template <typename T>
class Held {
 public:
  Held() = default;
  // `value` points into `*holder`, or (with an empty holder) into an object
  // the caller keeps alive for longer than this Held.
  Held(object::ObjectPtr holder, const T* value) : holder_(std::move(holder)), value_(value) {}

  explicit operator bool() const { return value_ != nullptr; }

  const T* get() const& { return value_; }
  const T& operator*() const& { return *value_; }
  const T* operator->() const& { return value_; }
  // A pointer taken from a temporary Held would outlive its holder.
  const T* get() const&& = delete;
  const T& operator*() const&& = delete;
  const T* operator->() const&& = delete;

  // The shared pointer that keeps the value alive; empty for a direct value
  // viewed in place (or for no value).
  const object::ObjectPtr& holder() const { return holder_; }

 private:
  object::ObjectPtr holder_;
  const T* value_ = nullptr;
};

using HeldObject = Held<object::Object>;
using HeldDict = Held<object::Dict>;
using HeldArray = Held<object::Array>;
using HeldStream = Held<object::Stream>;

// Parts of an object handed out by the object layer, kept with it. The
// dictionary is that of a Dictionary or of a Stream. An empty Held when the
// object is of another kind (or when `object` is empty).
HeldDict dict_of(object::ObjectPtr object);
HeldArray array_of(object::ObjectPtr object);
HeldStream stream_of(object::ObjectPtr object);

// What `value` stands for, references followed: a referenced object is held
// by the result, a direct value is viewed where it lies. A null `value`
// gives an empty Held.
HeldObject resolve_in_place(const document::Document& document, const object::Object& value);
HeldObject resolve_in_place(const document::Document& document, const object::Object* value);
HeldObject resolve_in_place(const document::Document& document, const object::Object&& value) = delete;

// As resolve_in_place, then the dictionary (of a Dictionary or a Stream),
// the array or the stream; an empty Held for any other kind.
HeldDict dict_in_place(const document::Document& document, const object::Object& value);
HeldDict dict_in_place(const document::Document& document, const object::Object* value);
HeldDict dict_in_place(const document::Document& document, const object::Object&& value) = delete;
HeldArray array_in_place(const document::Document& document, const object::Object& value);
HeldArray array_in_place(const document::Document& document, const object::Object* value);
HeldArray array_in_place(const document::Document& document, const object::Object&& value) = delete;
HeldStream stream_in_place(const document::Document& document, const object::Object& value);
HeldStream stream_in_place(const document::Document& document, const object::Object* value);
HeldStream stream_in_place(const document::Document& document, const object::Object&& value) = delete;

// The entry `key` of `dict` read as by the `_in_place` helpers; an empty
// Held when the entry is missing or of another kind, or `dict` is null.
HeldObject entry(const document::Document& document, const object::Dict& dict, std::string_view key);
HeldDict dict_entry(const document::Document& document, const object::Dict& dict, std::string_view key);
HeldArray array_entry(const document::Document& document, const object::Dict& dict, std::string_view key);
HeldStream stream_entry(const document::Document& document, const object::Dict& dict, std::string_view key);
HeldObject entry(const document::Document& document, const object::Dict* dict, std::string_view key);
HeldDict dict_entry(const document::Document& document, const object::Dict* dict, std::string_view key);
HeldArray array_entry(const document::Document& document, const object::Dict* dict, std::string_view key);
HeldStream stream_entry(const document::Document& document, const object::Dict* dict, std::string_view key);
HeldObject entry(const document::Document& document, const object::Dict&& dict,
                 std::string_view key) = delete;
HeldDict dict_entry(const document::Document& document, const object::Dict&& dict,
                    std::string_view key) = delete;
HeldArray array_entry(const document::Document& document, const object::Dict&& dict,
                      std::string_view key) = delete;
HeldStream stream_entry(const document::Document& document, const object::Dict&& dict,
                        std::string_view key) = delete;

}  // namespace quarn_cos::held
