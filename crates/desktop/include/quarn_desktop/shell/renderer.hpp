#pragma once
// The renderer the window draws with, the window's options, and the two
// hooks the window shell asks the application for (clear colour, autosave
// interval).
//
// This build draws through OpenGL only. The GPU renderer's adapter choice is
// kept as pure functions over plain descriptions, so the preference for the
// adapter that drives the primary display holds wherever a GPU renderer is
// added; the system queries it needs answer "not available" here.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "weft_ui/shell.hpp"

namespace quarn_desktop::shell {

inline constexpr const char* kRendererVariable = "QUARN_RENDERER";

enum class Renderer { Automatic, OpenGl, Gpu };

// The choice from the variable's value (none: unset, or not valid UTF-8):
// trimmed, ASCII case ignored; "gl", "opengl" and "glow" choose OpenGL,
// "gpu" and "wgpu" the GPU renderer, anything else is automatic.
Renderer renderer_choice(std::optional<std::string_view> value);
// The same from this process's environment.
Renderer renderer_from_environment();

// Whether a failed window start is tried once more with OpenGL: only when the
// GPU renderer failed, it was chosen automatically, and the application had
// not been created yet.
bool retry_with_opengl(Renderer choice, bool gpu_renderer_failed, bool app_created);

// The first option of the renderer that this build can start: OpenGL, or the
// error for a GPU renderer asked for by name.
std::expected<Renderer, std::string> startable_renderer(Renderer choice);

// "QUARN", 1440 × 920 inner, at least 820 × 520, drops on, cleared with the
// application's clear colour. The icon is handed to the window shell here
// too (app_icon of the picture the program carries), for the window opened
// with these options.
weft_ui::shell::WindowOptions native_options(bool use_gpu);

// The window icon from a PNG file. When it can't be decoded, logs
// "app icon: {error}" at warn with target "quarn" and answers none: the
// window opens without an icon of its own.
std::optional<weft_ui::tk::ColorImage> app_icon(std::span<const std::uint8_t> png);

// The colour the window is cleared with before each frame (straight RGBA).
std::array<float, 4> clear_color();
// How often the loop saves the application state.
inline constexpr std::chrono::seconds kAutoSaveInterval{30};

// A graphics device that drives a desktop display.
struct DisplayGpu {
  std::uint32_t vendor = 0;
  std::uint32_t device = 0;
  bool primary = false;
  bool operator==(const DisplayGpu&) const = default;
};

// The hexadecimal number after `prefix` in the first "\"- or "&"-separated
// part of a device identifier that starts with it (ASCII case ignored) and
// continues with one or more hex digits fitting 32 bits.
std::optional<std::uint32_t> pci_ids(std::string_view device_id, std::string_view prefix);

// One display device as the system lists it.
struct DisplayDevice {
  std::string id;  // "PCI\VEN_10DE&DEV_2484&…"
  bool attached_to_desktop = false;
  bool primary = false;
};
// The display GPUs from the system's list: attached devices whose vendor and
// device can be read, one entry per (vendor, device), primary when any of
// its devices is.
std::vector<DisplayGpu> display_gpus(std::span<const DisplayDevice> devices);

enum class DeviceType { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

struct Adapter {
  std::string name;
  std::uint32_t vendor = 0;
  std::uint32_t device = 0;
  DeviceType type = DeviceType::Other;
  std::string backend;
  bool can_present = true;  // to the window's surface
};

// The index of the adapter to draw on: display GPUs first, the primary
// display's first, then by device type; the earlier adapter on a tie. With
// `surface` only adapters that can present to it are candidates. Fails with
// "no GPU can draw to this window" when there is none.
std::expected<std::size_t, std::string> select_adapter(std::span<const Adapter> adapters,
                                                       std::span<const DisplayGpu> displays, bool surface);

// The system's animation setting: true when animation effects are off,
// false when on, none when it cannot be read. Linux desktops publish no
// such setting that every session shares, so this answers none and logs at
// debug level each time it is called.
std::function<std::optional<bool>()> motion_source();

}  // namespace quarn_desktop::shell
