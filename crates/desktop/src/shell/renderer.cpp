/*
 * Settles which renderer the program starts with, describes the main window, and picks the
 * graphics adapter to draw on. The text of an environment variable passes through renderer_choice
 * to startable_renderer, which yields OpenGL or an error message. For adapters, device id strings
 * are parsed by pci_ids, merged by display_gpus into one entry per vendor and device pair, and
 * select_adapter ranks the candidates against that list. Failures come back as empty optionals or
 * error strings. Apart from logging, the one lasting effect is the window icon that native_options
 * sets.
 */
#include "quarn_desktop/shell/renderer.hpp"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/window_icon.hpp"

namespace quarn_desktop::shell {

namespace {

using quarn_platform::ascii::fold;

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Gives -1 for anything that is not a hex digit. Folding case first lets one range test serve both
// cases, so 'B' and 'b' are both 11.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = fold(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Unset and unrecognised text both mean Automatic, so a misspelt value does not stop the start.
// Spaces around the word and its case do not matter: " OpenGL " gives OpenGl.
Renderer renderer_choice(std::optional<std::string_view> value) {
  if (!value) return Renderer::Automatic;
  const std::string_view v = trim(*value);
  for (std::string_view gl : {"gl", "opengl", "glow"})
    if (quarn_platform::ascii::equal_fold(v, gl)) return Renderer::OpenGl;
  for (std::string_view gpu : {"gpu", "wgpu"})
    if (quarn_platform::ascii::equal_fold(v, gpu)) return Renderer::Gpu;
  return Renderer::Automatic;
}

Renderer renderer_from_environment() {
  const char* v = std::getenv(kRendererVariable);
  // A value that is not valid UTF-8 is treated as if the variable were unset.
  if (!v || !quarn_platform::utf8::valid(v)) return renderer_choice(std::nullopt);
  return renderer_choice(std::string_view(v));
}

// A renderer named by the user is not swapped for another, and once the application exists there
// is no second attempt.
bool retry_with_opengl(Renderer choice, bool gpu_renderer_failed, bool app_created) {
  return choice == Renderer::Automatic && gpu_renderer_failed && !app_created;
}

std::expected<Renderer, std::string> startable_renderer(Renderer choice) {
  // No GPU renderer is built in: the automatic choice goes straight to
  // OpenGL (its retry would always be taken), a named one is refused.
  if (choice == Renderer::Gpu) return std::unexpected(std::string("the GPU renderer is not available in this build"));
  return Renderer::OpenGl;
}

std::array<float, 4> clear_color() { return {8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f}; }

std::optional<weft_ui::tk::ColorImage> app_icon(std::span<const std::uint8_t> png) {
  // A picture that cannot be decoded costs only the icon: the reason is logged and the start goes
  // on.
  auto icon = theme::pictures::decode_png(png);
  if (!icon) {
    quarn_platform::log::warn("quarn", "app icon: {}", icon.error());
    return std::nullopt;
  }
  return std::move(*icon);
}

// Besides filling in the options, this sets the window icon, so it is meant to be called before
// the window is opened. The argument has no influence on the result.
weft_ui::shell::WindowOptions native_options(bool /*use_gpu*/) {
  weft_ui::shell::set_window_icon(app_icon(theme::pictures::icon_png()));
  weft_ui::shell::WindowOptions options;
  options.title = "QUARN";
  options.width = 1440;
  options.height = 920;
  options.min_size = std::array<int, 2>{820, 520};
  options.drop_files = true;
  options.clear_color = clear_color();
  return options;
}

// Cuts the id at each backslash or ampersand and reads the hex number after the first part that
// starts with the prefix, in either case. With "PCI\VEN_1A2B&DEV_0042" and "VEN_", the parts tried
// are "PCI" and then "VEN_1A2B", which gives 0x1A2B, or 6699.
std::optional<std::uint32_t> pci_ids(std::string_view device_id, std::string_view prefix) {
  std::size_t start = 0;
  // A start equal to the size is still a valid, empty last part; the step past it then ends the
  // loop.
  while (start <= device_id.size()) {
    std::size_t end = device_id.find_first_of("\\&", start);
    if (end == std::string_view::npos) end = device_id.size();
    const std::string_view part = device_id.substr(start, end - start);
    // The part must be longer than the prefix, so a bare "VEN_" without digits is not read as
    // zero.
    if (part.size() > prefix.size() && quarn_platform::ascii::equal_fold(part.substr(0, prefix.size()), prefix)) {
      const std::string_view digits = part.substr(prefix.size());
      std::uint64_t n = 0;
      bool ok = true;
      for (char c : digits) {
        const int d = hex_digit(c);
        // Testing the limit after each digit keeps n within 32 bits between steps, so the 64-bit
        // multiplication cannot overflow, however long the digits are.
        if (d < 0 || (n = n * 16 + static_cast<std::uint64_t>(d)) > 0xFFFFFFFFull) {
          ok = false;
          break;
        }
      }
      // A part with a bad digit or too large a number is passed over, and the search goes on with
      // the next one.
      if (ok) return static_cast<std::uint32_t>(n);
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Several outputs of one card become a single entry, which is primary if any of them is. Identical
// cards share their ids and so merge too, which matters to select_adapter, as it counts the
// entries.
std::vector<DisplayGpu> display_gpus(std::span<const DisplayDevice> devices) {
  std::vector<DisplayGpu> out;
  for (const DisplayDevice& d : devices) {
    if (!d.attached_to_desktop) continue;
    const auto vendor = pci_ids(d.id, "VEN_"), device = pci_ids(d.id, "DEV_");
    if (!vendor || !device) continue;
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const DisplayGpu& g) { return g.vendor == *vendor && g.device == *device; });
    if (it != out.end()) it->primary = it->primary || d.primary;
    else out.push_back({*vendor, *device, d.primary});
  }
  return out;
}

// Returns an index into adapters, the one with the smallest key. With surface set, adapters that
// cannot present are left out, and an error is returned if none remains.
std::expected<std::size_t, std::string> select_adapter(std::span<const Adapter> adapters,
                                                       std::span<const DisplayGpu> displays, bool surface) {
  // This is also true of an empty list, but then no adapter is listed and the discrete GPU gains
  // nothing from it.
  const bool no_primary = std::none_of(displays.begin(), displays.end(), [](const DisplayGpu& g) { return g.primary; });
  std::optional<std::size_t> best;
  std::tuple<int, int, int> best_key;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const Adapter& a = adapters[i];
    if (surface && !a.can_present) continue;
    auto it = std::find_if(displays.begin(), displays.end(),
                           [&](const DisplayGpu& g) { return g.vendor == a.vendor && g.device == a.device; });
    const bool listed = it != displays.end();
    int rank = 3;
    switch (a.type) {
      case DeviceType::IntegratedGpu: rank = 1; break;
      // Integrated normally comes before discrete. Only when at least two GPUs drive displays and
      // none is marked primary does a listed discrete GPU take rank 0 and pass the integrated
      // one's 1.
      case DeviceType::DiscreteGpu: rank = listed && displays.size() >= 2 && no_primary ? 0 : 2; break;
      case DeviceType::Other: rank = 3; break;
      case DeviceType::VirtualGpu: rank = 4; break;
      case DeviceType::Cpu: rank = 5; break;
    }
    // Compared left to right: driving a display counts first, then driving the primary one, then
    // the type. A listed virtual GPU with {0, 1, 4} therefore beats an unlisted integrated one
    // with {1, 1, 1}.
    const std::tuple<int, int, int> key{listed ? 0 : 1, listed && it->primary ? 0 : 1, rank};
    // The strict comparison leaves a tie with the adapter that came earlier.
    if (!best || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  if (!best) {
    quarn_platform::log::warn("quarn", "no GPU can draw to this window; {} were considered", adapters.size());
    return std::unexpected(std::string("no GPU can draw to this window"));
  }
  // Indexed by the enumerator's numeric value, so the order of these names has to follow that of
  // DeviceType.
  static constexpr const char* kTypes[] = {"other", "integrated GPU", "discrete GPU", "virtual GPU", "CPU"};
  const Adapter& a = adapters[*best];
  quarn_platform::log::info("quarn", "drawing on {} ({}, {})", a.name, kTypes[static_cast<int>(a.type)], a.backend);
  return *best;
}

// The returned function answers with an empty optional, meaning unknown rather than on or off, and
// logs that on each call.
std::function<std::optional<bool>()> motion_source() {
  return []() -> std::optional<bool> {
    quarn_platform::log::debug("quarn::motion", "system animation effects: not available on this system");
    return std::nullopt;
  };
}

}  // namespace quarn_desktop::shell
