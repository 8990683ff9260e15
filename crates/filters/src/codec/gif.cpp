// GIF through giflib: the first frame on the logical screen, as RGBA.
#include "quarn_filters/codec/gif.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace quarn_filters::codec::gif {

namespace {

struct GifReader {
  std::span<const std::uint8_t> data;
  // Bytes already handed to giflib; it never passes data.size(), so the subtraction in gif_read
  // cannot wrap.
  std::size_t at = 0;
};

// Copies what is left when giflib asks for more than that: with 10 bytes remaining, a request for
// 256 returns 10 and the next returns 0. giflib takes a short count as a read error.
int gif_read(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), r->data.size() - r->at);
  std::memcpy(out, r->data.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

std::string gif_message(int code) {
  const char* text = GifErrorString(code);
  return text ? std::string("the GIF could not be read: ") + text : "the GIF could not be read";
}

}  // namespace

// Walks the records up to the first image, paints that frame onto a transparent canvas and
// returns, so later frames are not read. Extensions passed on the way can set the transparent
// index for it.
std::expected<Pixels, std::string> decode_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  GifReader reader{data};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, gif_read, &error);
  if (!gif) return std::unexpected(gif_message(error));
  // Closes the giflib handle on every return below; the close error is dropped because the result
  // is settled by then.
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int e = 0;
      DGifCloseFile(g, &e);
    }
  } closer{gif};

  // Pixel indices run from 0 to 255, so -1 matches none of them.
  int transparent = -1;
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("the GIF has no image"));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      bool first = true;
      while (ext) {
        // In a sub-block ext[0] is the byte count, bit 0 of ext[1] says that a transparent index
        // is given, and ext[4] holds it. Only the first sub-block has this layout.
        if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
        first = false;
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
    const GifImageDesc& desc = gif->Image;
    // A frame's own colour table takes precedence over the file's global one.
    ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return std::unexpected(std::string("the GIF has no colour table"));
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
      return std::unexpected(std::string("the GIF's frame is damaged"));
    // The logical screen is the picture; a frame reaching past it is
    // clipped. Only a file without a screen size takes the frame's extent.
    bool screen = gif->SWidth > 0 && gif->SHeight > 0;
    std::uint64_t cw = screen ? std::uint64_t(gif->SWidth) : std::uint64_t(desc.Left) + desc.Width;
    std::uint64_t ch = screen ? std::uint64_t(gif->SHeight) : std::uint64_t(desc.Top) + desc.Height;
    Pixels out;
    out.width = static_cast<std::uint32_t>(cw);
    out.height = static_cast<std::uint32_t>(ch);
    out.channels = 4;
    std::vector<std::uint8_t> line;
    // The resize fills the canvas with zeros, so whatever the frame leaves unpainted stays fully
    // transparent.
    if (!reserve(out.data, cw * ch * 4, limit) || !reserve(line, std::uint64_t(desc.Width), limit))
      return std::unexpected(std::string(kNoMemory));
    // Interlaced frames store rows in four passes.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(desc.Height));
    if (desc.Interlace) {
      // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = kStart[p]; y < desc.Height; y += kStep[p]) order.push_back(y);
    } else {
      for (int y = 0; y < desc.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // Each line is decoded even when it falls below the canvas, because giflib hands lines out
      // strictly in stream order.
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      if (std::uint64_t(desc.Top) + y >= ch) continue;
      std::uint8_t* row = out.data.data() + ((std::uint64_t(desc.Top) + y) * cw + desc.Left) * 4;
      for (int x = 0; x < desc.Width && std::uint64_t(desc.Left) + x < cw; ++x) {
        int index = line[x];
        // Transparent pixels and indices past the end of the colour table keep the canvas's zeros.
        if (index == transparent || index >= map->ColorCount) continue;
        row[x * 4] = map->Colors[index].Red;
        row[x * 4 + 1] = map->Colors[index].Green;
        row[x * 4 + 2] = map->Colors[index].Blue;
        row[x * 4 + 3] = 255;
      }
    }
    return out;
  }
}

}  // namespace quarn_filters::codec::gif
