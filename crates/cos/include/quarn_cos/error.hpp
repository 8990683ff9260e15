#pragma once
// The object layer's error: every operation that can fail returns its result
// or a CosError whose message() is the sentence shown to the user.

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "quarn_cos/object_ref.hpp"

namespace quarn_cos {

class CosError {
 public:
  enum class Kind : std::uint8_t {
    NotPdf,
    Syntax,
    Missing,
    NotDictionary,
    Decode,
    Encrypted,
    LockPoisoned,
    ReadOnly,
  };

  static CosError not_pdf() { return CosError(Kind::NotPdf); }
  static CosError syntax(std::string msg, std::uint64_t at) {
    CosError e(Kind::Syntax);
    e.msg_ = std::move(msg);
    e.at_ = at;
    return e;
  }
  static CosError missing(std::uint32_t num) {
    CosError e(Kind::Missing);
    e.ref_.num = num;
    return e;
  }
  static CosError not_dictionary(object::ObjRef ref) {
    CosError e(Kind::NotDictionary);
    e.ref_ = ref;
    return e;
  }
  static CosError decode(std::string msg) {
    CosError e(Kind::Decode);
    e.msg_ = std::move(msg);
    return e;
  }
  static CosError encrypted() { return CosError(Kind::Encrypted); }
  static CosError lock_poisoned() { return CosError(Kind::LockPoisoned); }
  static CosError read_only() { return CosError(Kind::ReadOnly); }

  Kind kind() const { return kind_; }
  // Syntax: the message part; Decode: the cause.
  const std::string& msg() const { return msg_; }
  // Syntax: the byte position.
  std::uint64_t at() const { return at_; }
  // Missing: the object number.
  std::uint32_t num() const { return ref_.num; }
  // NotDictionary: the reference.
  object::ObjRef reference() const { return ref_; }

  std::string message() const;

  bool operator==(const CosError&) const = default;

 private:
  explicit CosError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::string msg_;
  std::uint64_t at_ = 0;
  object::ObjRef ref_{};
};

}  // namespace quarn_cos

template <>
struct fmt::formatter<quarn_cos::CosError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_cos::CosError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
