/*
 * Gives access to a value, or to the dictionary, array or stream inside it, without copying. Each
 * result pairs a pointer with the holder of the object it points into. References are resolved
 * through the document and keep the resolved object as holder; direct values are borrowed from the
 * caller. An absent key, a null pointer or a value of the wrong type gives an empty result, so
 * lookups can be chained and tested once.
 */
#include "quarn_cos/holding.hpp"

namespace quarn_cos::held {

using document::Document;
using object::Array;
using object::Dict;
using object::Object;
using object::ObjectPtr;
using object::Stream;

namespace {

// The part `part` picks out of the held object, kept with the same holder.
template <typename T, typename Part>
Held<T> narrow(const HeldObject& whole, Part part) {
  // An empty input and a part of the wrong type both come out as an empty result, so callers can't
  // tell the two apart.
  if (!whole) return {};
  const T* value = part(*whole);
  if (!value) return {};
  // The pointer leads inside the object, so the whole object's holder has to go with it.
  return Held<T>(whole.holder(), value);
}

const Dict* dict_part(const Object& o) {
  // A stream also passes as a dictionary here, through the one it carries.
  return o.dict_or_stream_dict();
}
const Array* array_part(const Object& o) {
  return o.as_array();
}
const Stream* stream_part(const Object& o) {
  return o.as_stream();
}

HeldObject whole(ObjectPtr object) {
  // The raw pointer must be read before the move, which leaves object null.
  const Object* value = object.get();
  return HeldObject(std::move(object), value);
}

}  // namespace

HeldDict dict_of(ObjectPtr object) {
  return narrow<Dict>(whole(std::move(object)), dict_part);
}
HeldArray array_of(ObjectPtr object) {
  return narrow<Array>(whole(std::move(object)), array_part);
}
HeldStream stream_of(ObjectPtr object) {
  return narrow<Stream>(whole(std::move(object)), stream_part);
}

HeldObject resolve_in_place(const Document& document, const Object& value) {
  // Only a reference needs the object layer; resolving a direct value would
  // copy it.
  if (!value.is_ref()) return HeldObject(nullptr, &value);
  return whole(document.resolve(value));
}

HeldObject resolve_in_place(const Document& document, const Object* value) {
  return value ? resolve_in_place(document, *value) : HeldObject();
}

HeldDict dict_in_place(const Document& document, const Object& value) {
  return narrow<Dict>(resolve_in_place(document, value), dict_part);
}
HeldDict dict_in_place(const Document& document, const Object* value) {
  return narrow<Dict>(resolve_in_place(document, value), dict_part);
}
HeldArray array_in_place(const Document& document, const Object& value) {
  return narrow<Array>(resolve_in_place(document, value), array_part);
}
HeldArray array_in_place(const Document& document, const Object* value) {
  return narrow<Array>(resolve_in_place(document, value), array_part);
}
HeldStream stream_in_place(const Document& document, const Object& value) {
  return narrow<Stream>(resolve_in_place(document, value), stream_part);
}
HeldStream stream_in_place(const Document& document, const Object* value) {
  return narrow<Stream>(resolve_in_place(document, value), stream_part);
}

HeldObject entry(const Document& document, const Dict& dict, std::string_view key) {
  return resolve_in_place(document, dict.get(key));
}
HeldDict dict_entry(const Document& document, const Dict& dict, std::string_view key) {
  return dict_in_place(document, dict.get(key));
}
HeldArray array_entry(const Document& document, const Dict& dict, std::string_view key) {
  return array_in_place(document, dict.get(key));
}
HeldStream stream_entry(const Document& document, const Dict& dict, std::string_view key) {
  return stream_in_place(document, dict.get(key));
}

// Lets the dictionary from an earlier lookup be passed on unchecked; null gives an empty result.
HeldObject entry(const Document& document, const Dict* dict, std::string_view key) {
  return dict ? entry(document, *dict, key) : HeldObject();
}
HeldDict dict_entry(const Document& document, const Dict* dict, std::string_view key) {
  return dict ? dict_entry(document, *dict, key) : HeldDict();
}
HeldArray array_entry(const Document& document, const Dict* dict, std::string_view key) {
  return dict ? array_entry(document, *dict, key) : HeldArray();
}
HeldStream stream_entry(const Document& document, const Dict* dict, std::string_view key) {
  return dict ? stream_entry(document, *dict, key) : HeldStream();
}

}  // namespace quarn_cos::held
