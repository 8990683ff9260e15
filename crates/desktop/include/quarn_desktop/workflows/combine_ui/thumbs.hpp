#pragma once
// The Combine tab's thumbnails: pictures of staged pages rendered in the
// background by the page renderer's pools and held as textures. Cards and
// the preview look pictures up while they draw and ask for missing ones;
// once a frame `finish` drops what is no longer shown, collects finished
// renders, starts new ones under a budget of three render threads and
// keeps texture memory within 32 MiB.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarn_desktop/workflows/combine_ui/files.hpp"
#include "quarn_render/raster/pool.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::workflows::combine_grid {

namespace tk = weft_ui::tk;
namespace files = combine_ui::files;
struct ShownSource;

// A picture: the source it comes from and the page.
struct Key {
  std::uint64_t source = 0;
  std::size_t page = 0;
  auto operator<=>(const Key&) const = default;
};
struct KeyHash {
  std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>{}(k.source * 1000003u ^ k.page); }
};
// The preview's one picture, apart from every thumbnail.
inline constexpr Key kPreviewKey{~std::uint64_t{0}, 0};

// What a stored picture was rendered for.
struct Signature {
  const void* document = nullptr;  // the shared bytes
  std::uint64_t revision = 0;
  std::size_t page = 0;
  std::array<std::uint32_t, 2> size{0, 0};  // pixels, multiples of 16
  bool operator==(const Signature&) const = default;
};

// A picture asked for in this frame.
struct Want {
  files::SharedBytes bytes;
  Key key;
  Signature signature;
  float scale = 0;  // pixels per PDF point
  bool visible = false;
};

// What the control channel and the tests read of one picture.
struct ThumbState {
  enum class Kind : std::uint8_t { None, Pending, Ready, Failed };
  Kind kind = Kind::None;
  std::size_t page = 0;
  std::uint32_t width = 0, height = 0;
  std::string message;
  // "None", "Pending", "Ready { page: 0, width: 96, height: 128 }", "Failed(…)".
  std::string debug_text() const;
};

// The answer of a look-up.
struct Look {
  std::optional<tk::TextureId> texture;  // the current picture
  std::optional<std::string> error;      // the render failed
  std::optional<tk::TextureId> older;    // not current: the same picture at another size
  bool current() const { return texture || error; }
};

// The pixel size asked for: each side ceil(max(side, 1)) rounded up to a
// multiple of 16.
std::array<std::uint32_t, 2> request_size(float width, float height);
// Why a finished picture can't be used: a side of zero or above `limit`,
// or a pixel buffer that is not width × height pixels.
std::optional<std::string> picture_fault(std::uint32_t width, std::uint32_t height, std::size_t pixel_bytes,
                                         std::uint32_t limit);

inline constexpr std::size_t kThreadBudget = 3;
inline constexpr std::size_t kIdleKept = 3;
inline constexpr double kIdleSeconds = 2.0;
inline constexpr std::size_t kResultsPerFrame = 4;
inline constexpr std::uint64_t kUploadPerFrame = 8u << 20;
inline constexpr std::uint64_t kTextureBudget = 32u << 20;
inline constexpr std::uint32_t kThumbSide = 3072;
inline constexpr std::uint32_t kPreviewSide = 2048;

class Thumbs {
 public:
  Thumbs() = default;
  Thumbs(const Thumbs&) = delete;
  Thumbs& operator=(const Thumbs&) = delete;

  Look look(Key key, const Signature& signature);
  ThumbState state(Key key) const;
  void want(Want w) { wants_.push_back(std::move(w)); }

  // The preview being shown: its document, revision and page.
  struct PreviewShown {
    const void* document = nullptr;
    std::uint64_t revision = 0;
    std::size_t page = 0;
  };
  // The frame's work, after drawing.
  void finish(tk::Context& ctx, const std::unordered_map<std::uint64_t, ShownSource>& shown,
              const std::optional<PreviewShown>& preview);
  // Lets every picture go and retires every pool (the tab closed).
  void clear(tk::Context& ctx);

  // Render threads in use: of jobs, idle pools and retired pools still running.
  std::size_t threads_in_use();
  std::size_t jobs() const { return jobs_.size(); }
  std::uint64_t texture_bytes() const;
  // New pools render on the calling thread, as they do where no worker
  // thread can be started; for tests of that road.
  void set_inline_for_testing(bool on) { inline_for_testing_ = on; }

 private:
  struct Entry {
    std::optional<tk::TextureId> texture;
    std::optional<std::string> error;
    Signature signature;
    std::uint32_t width = 0, height = 0;
    std::uint64_t last_used = 0;
    std::uint64_t bytes = 0;
  };
  struct Job {
    quarn_render::raster::pool::RenderPool pool;
    Key key;
    Signature signature;
    std::uint64_t token = 0;
  };
  struct Open {
    quarn_render::raster::pool::RenderPool pool;
    const void* document = nullptr;
    std::uint64_t revision = 0;
    double since = 0;
  };
  void drop_entry(tk::Context& ctx, Key key);
  void retire(quarn_render::raster::pool::RenderPool pool);

  std::vector<Job> jobs_;
  std::vector<Open> idle_;
  std::vector<quarn_render::raster::pool::Retiring> retiring_;
  std::vector<Want> wants_;
  std::unordered_map<Key, Entry, KeyHash> cache_;
  std::uint64_t frame_ = 0;
  std::uint64_t next_token_ = 0;
  bool inline_for_testing_ = false;
};

}  // namespace quarn_desktop::workflows::combine_grid
