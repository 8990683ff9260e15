#pragma once
// Reading a value that may be a reference, for passes that must tell an
// object that is not there from one that could not be read.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_model {

// The object a value stands for, references followed as the object layer's
// resolve follows them (a reference to nothing is null); the object layer's
// error when a referenced object can't be read, where resolve would answer
// null as if nothing were there.
std::expected<quarn_cos::object::ObjectPtr, quarn_cos::CosError> read(
    const quarn_cos::document::Document& document, const quarn_cos::object::Object& value);

}  // namespace quarn_model
