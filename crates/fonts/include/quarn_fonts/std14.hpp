#pragma once
// The 14 standard fonts of PDF.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quarn_fonts::std14 {

class Std14 {
 public:
  // Numbered as the base font table lists them: within each Latin family
  // regular, bold, italic, bold italic.
  enum Value : std::uint8_t {
    Helvetica,
    HelveticaBold,
    HelveticaOblique,
    HelveticaBoldOblique,
    TimesRoman,
    TimesBold,
    TimesItalic,
    TimesBoldItalic,
    Courier,
    CourierBold,
    CourierOblique,
    CourierBoldOblique,
    Symbol,
    ZapfDingbats,
  };

  constexpr Std14(Value v) : v_(v) {}
  constexpr Value value() const { return v_; }
  constexpr std::uint8_t index() const { return v_; }
  constexpr bool operator==(const Std14&) const = default;
  static std::optional<Std14> from_index(std::size_t index);

  std::string_view base_font() const;
  double text_width(std::string_view text, double size) const;

  // The standard font a font name stands for, and whether only a family
  // hint (Serif, Roman, Mono) matched.
  static std::optional<std::pair<Std14, bool>> recognise(std::string_view name);

 private:
  Value v_;
};

}  // namespace quarn_fonts::std14
