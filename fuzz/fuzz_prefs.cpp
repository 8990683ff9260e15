// The preferences record over arbitrary text: restoring never fails as a
// whole (a member it cannot read keeps its default), and what it restored,
// written and restored again, writes the same record. No file is read: the
// default font's bytes are never looked up.
//
// With QUARN_DESKTOP_SEEDS=DIR set, the program writes seed records to DIR
// instead: the defaults, and records with recent files, pinned folders and
// a changed look.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/prefs/record.hpp"

namespace {

namespace prefs = quarn_desktop::prefs;

const prefs::Services& services() {
  static const prefs::Services s = [] {
    prefs::Services out;
    out.read_face_bytes = [](const prefs::FontFace&) -> std::optional<prefs::Bytes> { return std::nullopt; };
    out.set_diagnostics = [](bool) {};
    return out;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto once = prefs::Preferences::defaults(prefs::Unit::Millimetres);
  (void)prefs::restore(once, text, services());
  const std::string written = prefs::persist(once);
  auto twice = prefs::Preferences::defaults(prefs::Unit::Millimetres);
  (void)prefs::restore(twice, written, services());
  if (prefs::persist(twice) != written) {
    std::fprintf(stderr, "fuzz_prefs: the record does not restore to itself:\n%s\n%s\n", written.c_str(),
                 prefs::persist(twice).c_str());
    __builtin_trap();
  }
  return 0;
}

// Called once after start-up, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("QUARN_DESKTOP_SEEDS");
  if (!dir) return 0;
  std::size_t n = 0;
  auto write = [&](const prefs::Preferences& p) {
    std::ofstream(std::filesystem::path(dir) / ("prefs-" + std::to_string(n++)), std::ios::binary) << prefs::persist(p);
  };
  auto p = prefs::Preferences::defaults(prefs::Unit::Millimetres);
  write(p);
  p.recent_limit = 3;
  p.recent = {{"a.pdf", "/tmp/a.pdf", 3, 1200}, {"b.pdf", "/tmp/b.pdf", 1, 99}};
  p.pinned_folders = {"/tmp", "/home"};
  p.dialog_dir = "/tmp";
  p.theme = prefs::ThemePreference::Dark;
  p.units = prefs::Unit::Inches;
  p.ui_scale = 1.25f;
  p.date_format = "yyyy-mm-dd";
  p.date_language = "de";
  p.fill_text_border_color = prefs::Color{1, 0, 0};
  p.pinned_tools = {"comment", "fill-sign"};
  p.javascript = false;
  p.ocr = nlohmann::json{{"language", "eng"}, {"dpi", 300}};
  write(p);
  p.units = prefs::Unit::Points;
  p.reopen_last_session = true;
  p.print_paper.reset();
  write(p);
  std::fprintf(stderr, "wrote %zu seeds to %s\n", n, dir);
  std::exit(0);
}
