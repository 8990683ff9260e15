// fontconfig serves the listing: it already knows the machine's and the
// user's font folders and keeps them scanned in its cache, so no folder is
// walked here. Each call builds and drops its own configuration, so calls
// on different threads share nothing.

#include "quarn_fonts/installed.hpp"

#include <fontconfig/fontconfig.h>

#include <set>

namespace quarn_fonts::installed {

std::expected<std::vector<std::filesystem::path>, std::string> registered_files() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return std::unexpected(std::string("the font configuration could not be loaded"));
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  std::vector<std::filesystem::path> out;
  std::set<std::string> seen;
  bool listed = set != nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    std::string name(reinterpret_cast<const char*>(file));
    // A collection or variable font is listed once per face.
    if (seen.insert(name).second) out.emplace_back(std::move(name));
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  if (!listed) return std::unexpected(std::string("the installed fonts could not be listed"));
  return out;
}

}  // namespace quarn_fonts::installed
