/*
 * Hashes a byte span in one OpenSSL call and returns the digest by value.
 */
#include "quarn_platform/sha256.hpp"

#include <openssl/sha.h>

namespace quarn_platform::sha256 {

Digest digest(std::span<const std::uint8_t> bytes) {
  Digest out{};
  SHA256(bytes.data(), bytes.size(), out.data());
  return out;
}

}  // namespace quarn_platform::sha256
