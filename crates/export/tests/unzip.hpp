/*
 * Reads back the archives made by the ZIP writer, so tests can look at entries without relying on
 * the writer's own view of them. Reading starts from the end record, follows the central
 * directory, and jumps from there to the local header and data of each entry. A second helper
 * turns the result into a lookup by name, and a third asks Python's own ZIP and XML modules for an
 * independent opinion.
 */
#pragma once
// A reader of the archives the writer makes, for checking them: entries by
// the central directory, data inflated and checked against its CRC.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "quarn_export/zip.hpp"
#include "quarn_filters/flate.hpp"

namespace quarn_export::testing {

struct Unzipped {
  std::string name;
  std::uint16_t method = 0, flags = 0;
  std::string data;
};

// Reads n bytes, lowest first, by starting at the last and shifting: 50 4B 05 06 becomes
// 0x06054B50. Four bytes are the most the result can hold, and reading past the end throws.
inline std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | b.at(at + k);
  return v;
}

// Every entry in central-directory order; throws on a damaged archive.
inline std::vector<Unzipped> unzip(const std::vector<std::uint8_t>& zip) {
  if (zip.size() < 22) throw std::runtime_error("short archive");
  // The end record is looked for at exactly 22 bytes from the end, so an archive with a trailing
  // comment is refused.
  const std::size_t end = zip.size() - 22;
  if (le(zip, end, 4) != 0x06054B50) throw std::runtime_error("no end record");
  const std::size_t count = le(zip, end + 10, 2);
  std::size_t at = le(zip, end + 16, 4);
  std::vector<Unzipped> out;
  for (std::size_t i = 0; i < count; ++i) {
    if (le(zip, at, 4) != 0x02014B50) throw std::runtime_error("bad central record");
    Unzipped u;
    u.flags = static_cast<std::uint16_t>(le(zip, at + 8, 2));
    u.method = static_cast<std::uint16_t>(le(zip, at + 10, 2));
    const std::uint32_t crc = le(zip, at + 16, 4), csize = le(zip, at + 20, 4), size = le(zip, at + 24, 4);
    const std::size_t nlen = le(zip, at + 28, 2), extra = le(zip, at + 30, 2), comment = le(zip, at + 32, 2);
    const std::size_t local = le(zip, at + 42, 4);
    u.name.assign(zip.begin() + at + 46, zip.begin() + at + 46 + nlen);
    // Moves to the next central record past 46 fixed bytes and three variable fields. It must come
    // after the reads above, which still need the old position.
    at += 46 + nlen + extra + comment;
    if (le(zip, local, 4) != 0x04034B50) throw std::runtime_error("bad local header");
    // The name and extra lengths are read again from the local header, because its extra field may
    // differ in length from the central one.
    const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    std::vector<std::uint8_t> raw(zip.begin() + data, zip.begin() + data + csize);
    if (u.method == 8) {
      auto inflated = quarn_filters::flate::inflate_raw(raw, 1u << 30);
      if (!inflated) throw std::runtime_error("bad deflate data in " + u.name);
      raw = std::move(*inflated);
    }
    // For a stored entry this compares the two recorded sizes as well, since nothing was inflated.
    if (raw.size() != size || zip::crc32(raw) != crc)
      throw std::runtime_error("size or CRC mismatch in " + u.name);
    u.data.assign(raw.begin(), raw.end());
    out.push_back(std::move(u));
  }
  return out;
}

inline std::map<std::string, std::string> parts(const std::vector<std::uint8_t>& zip) {
  std::map<std::string, std::string> out;
  // With duplicate names the last entry wins; tests that care about order or duplicates use the
  // list instead.
  for (auto& u : unzip(zip)) out[u.name] = std::move(u.data);
  return out;
}

}  // namespace quarn_export::testing

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quarn_export::testing {

// Whether Python's zipfile finds the package sound and every XML part
// parses with xml.etree; true without Python (nothing to ask).
inline bool python_reads(const std::vector<std::uint8_t>& package, const std::string& name) {
  if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) return true;
  const std::string path = ::testing::TempDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(package.data(), 1, package.size(), f);
  std::fclose(f);
  const std::string cmd =
      "python3 -c \"import sys, zipfile, xml.etree.ElementTree as E\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "[E.fromstring(z.read(n)) for n in z.namelist() if n.endswith(('.xml', '.rels'))]\" " +
      path;
  // A bad CRC, a failed assert or an XML parse error ends Python with a nonzero status.
  return std::system(cmd.c_str()) == 0;
}

}  // namespace quarn_export::testing
