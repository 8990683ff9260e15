/*
 * Turns tool arguments into values for the engine: points and rectangles are converted between the
 * page as viewed and user space, colours become three fractions from 0 to 1, and number lists are
 * fetched by key. The conversions are left to PageView and the json helpers, while colour text is
 * parsed here, with color fetching the argument for parse_color. Bad values come back as a
 * ToolError.
 */
#include "readers.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "quarn_automation/report.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_automation::readers {

using error::ToolError;

std::pair<double, double> to_user(const PageView& page, double x, double y) {
  return page.view_to_user_exact(x, y);
}

std::pair<double, double> icon_anchor(const PageView& page, double x, double y) {
  return to_user(page, x, y);
}

std::array<double, 4> rect_to_user(const PageView& page, const std::array<double, 4>& rect) {
  // fmin and fmax let a number win over a NaN, as the comparison must.
  return page.view_rect_to_user_exact(rect[0], rect[1], rect[2], rect[3]);
}

std::array<float, 4> rect_to_view(const PageView& page, const std::array<float, 4>& rect) {
  return json::rect_to_view(page, rect);
}

namespace {

struct Named {
  std::string_view name;
  std::string_view hex;
};

// The names must be in lower case, because parse_color lowers the text before comparing.
constexpr Named kNames[] = {
    {"yellow", "FFEF00"}, {"red", "E32222"},    {"orange", "FF8A00"}, {"green", "2E9E5C"},
    {"blue", "0078D6"},   {"purple", "8A3FD1"}, {"pink", "FF5FA2"},   {"black", "000000"},
    {"gray", "808080"},   {"grey", "808080"},   {"white", "FFFFFF"},
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Takes a name or six hex digits in either case, with or without "#": "blue" and "#0078d6" both
// give 0, 120/255 and 214/255.
std::expected<Colour, ToolError> parse_color(std::string_view text) {
  // digits is a view into this string, so the string has to outlive it.
  const std::string lowered = quarn_platform::ascii::lower(text);
  std::string_view digits = lowered;
  for (const auto& n : kNames)
    if (lowered == n.name) digits = n.hex;
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  auto refuse = [&] {
    return std::unexpected(
        ToolError::invalid(fmt::format("{} is not a colour (use #RRGGBB or a name)", quote_name(text))));
  };
  // This keeps the indexes 0 to 5 below in range; the short form "#fff" is refused here.
  if (digits.size() != 6) return refuse();
  Colour out{};
  for (std::size_t i = 0; i < 3; ++i) {
    int hi = hex_digit(digits[2 * i]), lo = hex_digit(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return refuse();
    out[i] = (hi * 16 + lo) / 255.0;
  }
  return out;
}

// A missing argument is no error and gives an empty optional; one that is present but is not a
// string or not a colour fails.
std::expected<std::optional<Colour>, ToolError> color(const json::Args& args, std::string_view key) {
  const json::Json* v = args.get(key);
  if (!v) return std::optional<Colour>();
  if (!v->is_string()) return std::unexpected(json::Args::wrong(key, "a string"));
  auto parsed = parse_color(v->get_ref<const std::string&>());
  if (!parsed) return std::unexpected(parsed.error());
  return std::optional<Colour>(*parsed);
}

// For arguments that cannot be left out: a list that is misread keeps the error from nums, while a
// missing one is reported with `what` naming the thing that needs it.
std::expected<std::vector<double>, ToolError> need(const json::Args& args, std::string_view key,
                                                   std::size_t count, std::string_view what) {
  auto read = args.nums(key, count);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::unexpected(ToolError::invalid(fmt::format("{} needs `{}`", what, key)));
  return std::move(**read);
}

}  // namespace quarn_automation::readers
