// The text recognition editor's project file over arbitrary text: reading
// answers a project or a message saying what is wrong and where, and a
// project that was read, written and read again writes the same text.
//
// With QUARN_DESKTOP_SEEDS=DIR set, the program writes seed projects to DIR
// instead.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "quarn_desktop/workflows/ocr_editor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ocr = quarn_desktop::workflows::ocr_editor;
  if (size > ocr::kProjectMaxBytes) return 0;
  const auto read = ocr::read_project(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) {
    if (read.error().empty()) __builtin_trap();
    return 0;
  }
  const std::string written = ocr::write_project(*read);
  const auto again = ocr::read_project(written);
  if (!again || ocr::write_project(*again) != written) {
    std::fprintf(stderr, "fuzz_ocr_project: a written project does not read back as itself: %s\n",
                 again ? "it reads otherwise" : again.error().c_str());
    __builtin_trap();
  }
  return 0;
}

// Called once after start-up, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace ocr = quarn_desktop::workflows::ocr_editor;
  const char* dir = std::getenv("QUARN_DESKTOP_SEEDS");
  if (!dir) return 0;
  ocr::ProjectFile file;
  std::size_t n = 0;
  auto write_text = [&](const std::string& text) {
    std::ofstream(std::filesystem::path(dir) / ("project-" + std::to_string(n++)), std::ios::binary) << text;
  };
  auto write = [&] { write_text(ocr::write_project(file)); };
  write();
  file.document = "/tmp/scan.pdf";
  file.language = "eng+deu";
  file.page = 1;
  file.ignore_text_layer = false;
  file.areas.push_back({0, {10, 10, 200, 100}, false, true, {1.5f, -2}});
  file.areas.push_back({1, {0, 0, 612, 792}, true, false, {}});
  ocr::ProjectLine line;
  line.page = 0;
  line.bbox = {12, 700, 300, 714};
  line.text = "Invoice \u00e9 \"quoted\"";
  line.edited = true;
  line.bold = true;
  file.lines.push_back(line);
  line.text = "second line";
  line.table = line.superscript = true;
  file.lines.push_back(line);
  write();
  // What fuzzing found: a thumbnail offset past a float's range, which
  // would be written as null.
  write_text(R"({"version":1,"document":"/d.pdf","language":"en","page":0,"areas":[{"page":0,"rect":[1,2,3,4],)"
             R"("picture":false,"offset":[1.5,2e122]}],"lines":[]})");
  std::fprintf(stderr, "wrote %zu seeds to %s\n", n, dir);
  std::exit(0);
}
