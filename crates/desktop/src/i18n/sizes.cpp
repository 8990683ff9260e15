/*
 * Formats byte counts for display: whole bytes in the current language below 1024, otherwise one
 * decimal with a fixed KB or MB unit.
 */
#include "quarn_desktop/i18n/sizes.hpp"

#include <cstdio>
#include <string_view>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::i18n {

namespace {

std::string one_decimal(double v, std::string_view unit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return std::string(buf) + std::string(unit);
}

}  // namespace

std::string byte_count(std::uint64_t n) { return trn(current(), n, "{n} byte", "{n} bytes"); }

std::string size_text(std::optional<std::uint64_t> size) {
  if (!size) return {};
  const std::uint64_t n = *size;
  if (n < 1024) return byte_count(n);
  if (n < 1024ull * 1024) return one_decimal(static_cast<double>(n) / 1024.0, " KB");
  // MB is the largest unit: 1536 bytes give "1.5 KB", and 5 * 1024^3 bytes give "5120.0 MB".
  return one_decimal(static_cast<double>(n) / (1024.0 * 1024.0), " MB");
}

}  // namespace quarn_desktop::i18n
