#pragma once
// What a shell command prints, for checking a written file with a public
// reader (qpdf, pdftotext, mutool); empty when the command could not start.

#include <cstdio>
#include <memory>
#include <string>

namespace quarn_testkit {

inline std::string command_output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

}  // namespace quarn_testkit
