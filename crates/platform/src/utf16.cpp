/*
 * Converts between UTF-16, held as units or as bytes in either order, and UTF-8. Reading goes
 * through step_at, which takes a function that fetches unit k, so u16string_view, span and byte
 * input share one surrogate rule. convert loops over it for the to_utf8 family, either lossy or
 * strict. The other direction reads UTF-8 with utf8::next_lossy, so malformed input is replaced
 * rather than refused.
 */
#include "quarn_platform/utf16.hpp"

namespace quarn_platform::utf16 {

namespace {

// The one decoding rule, over any way of reading unit `k` of `n`.
template <typename At>
Step step_at(const At& at, std::size_t n, std::size_t pos) {
  const char32_t u = at(pos);
  if (is_high(u)) {
    if (pos + 1 < n) {
      const char32_t v = at(pos + 1);
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate without a low
      // one after it falls through to the invalid step, and the unit that follows is then read on
      // its own.
      if (is_low(v)) return {0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), 2, true};
    }
    return {};
  }
  if (is_low(u)) return {};
  return {u, 1, true};
}

// UTF-8 of `n` units; none at the first lone surrogate when `strict`.
template <typename At>
std::optional<std::string> convert(const At& at, std::size_t n, bool strict) {
  std::string out;
  out.reserve(n);
  for (std::size_t pos = 0; pos < n;) {
    const Step step = step_at(at, n, pos);
    if (strict && !step.valid) return std::nullopt;
    utf8::append(out, step.cp);
    // The loop ends only because an invalid step also has a length; a zero there would repeat the
    // same unit forever.
    pos += step.len;
  }
  return out;
}

auto byte_units(std::span<const std::uint8_t> b, Order order) {
  // The span is captured by value but not its bytes, so they must outlive the returned reader.
  // Bytes 41 00 read as 0x0041 in little order and as 0x4100 in big.
  return [b, order](std::size_t k) -> char32_t {
    const char32_t first = b[2 * k], second = b[2 * k + 1];
    return order == Order::Big ? (first << 8) | second : (second << 8) | first;
  };
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::u16string from_utf8(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units), so this
  // reservation is enough.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append(out, utf8::next_lossy(text, pos));
  return out;
}

void append_bytes(std::string& out, char32_t cp, Order order) {
  for (char16_t u : encode(cp)) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out.push_back(order == Order::Big ? high : low);
    out.push_back(order == Order::Big ? low : high);
  }
}

std::string to_bytes(std::string_view text, Order order) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) append_bytes(out, utf8::next_lossy(text, pos), order);
  return out;
}

std::string to_hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 4);
  // Four digits per unit, highest first: U+00E9 gives 00E9, and U+1F600 gives D83DDE00 from its
  // two surrogates.
  for (char16_t u : from_utf8(text))
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
  return out;
}

Step decode(std::u16string_view units, std::size_t pos) {
  return step_at([units](std::size_t k) -> char32_t { return units[k]; }, units.size(), pos);
}

Step decode(std::span<const std::uint16_t> units, std::size_t pos) {
  return step_at([units](std::size_t k) -> char32_t { return units[k]; }, units.size(), pos);
}

std::string to_utf8(std::u16string_view units) {
  // Dereferencing is sound because convert returns none only when strict is true.
  return *convert([units](std::size_t k) -> char32_t { return units[k]; }, units.size(), false);
}

std::string to_utf8(std::span<const std::uint16_t> units) {
  return *convert([units](std::size_t k) -> char32_t { return units[k]; }, units.size(), false);
}

std::optional<std::string> to_utf8_strict(std::u16string_view units) {
  return convert([units](std::size_t k) -> char32_t { return units[k]; }, units.size(), true);
}

std::string bytes_to_utf8(std::span<const std::uint8_t> bytes, Order order) {
  // Halving the size leaves an odd last byte unread; the strict form refuses such input instead.
  return *convert(byte_units(bytes, order), bytes.size() / 2, false);
}

std::string bytes_to_utf8(std::string_view bytes, Order order) { return bytes_to_utf8(as_bytes(bytes), order); }

std::optional<std::string> bytes_to_utf8_strict(std::span<const std::uint8_t> bytes, Order order) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  return convert(byte_units(bytes, order), bytes.size() / 2, true);
}

// Reports the order without removing the mark, so a caller that decodes the same bytes gets U+FEFF
// first unless it skips two bytes.
std::optional<Order> bom(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) return Order::Big;
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return Order::Little;
  return std::nullopt;
}

std::optional<Order> bom(std::string_view bytes) { return bom(as_bytes(bytes)); }

}  // namespace quarn_platform::utf16
