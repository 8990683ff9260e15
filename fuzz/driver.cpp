// A small mutation driver for builds whose compiler has no libFuzzer (g++):
// it feeds the same entry point with mutated copies of the seed files for a
// time budget. Without coverage feedback it finds less than libFuzzer, but it
// runs under the same sanitizers and keeps the crashing input.
//   fuzz_x [-max_total_time=SECONDS] [-seed=N] SEED_FILE_OR_DIR...

#include <sanitizer/common_interface_defs.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> g_current;

void save_current() {
  std::FILE* f = std::fopen("crash-input", "wb");
  if (!f) return;
  std::fwrite(g_current.data(), 1, g_current.size(), f);
  std::fclose(f);
  std::fprintf(stderr, "driver: the failing input was written to ./crash-input (%zu bytes)\n", g_current.size());
}

const char* const kTokens[] = {"obj",     "endobj", "stream\n", "endstream", "xref\n", "trailer",
                               "startxref", "<<",   ">>",       "/Length",   " 0 R",   "/Filter",
                               "/FlateDecode", "/Type", "/Pages", "/Kids [", "]", "9999999999", "-1", "%%EOF"};

void mutate(std::vector<std::uint8_t>& v, const std::vector<std::vector<std::uint8_t>>& seeds, std::mt19937_64& rng) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int rounds = 1 + static_cast<int>(rng() % 8);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 7) {
      case 0:
        if (!v.empty()) v[pick(v.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (!v.empty()) v[pick(v.size())] = static_cast<std::uint8_t>(rng());
        break;
      case 2: {
        std::size_t at = pick(v.size() + 1), n = 1 + pick(16);
        for (std::size_t i = 0; i < n; ++i) v.insert(v.begin() + at, static_cast<std::uint8_t>(rng()));
        break;
      }
      case 3:
        if (!v.empty()) {
          std::size_t at = pick(v.size()), n = 1 + pick(std::min<std::size_t>(v.size() - at, 256));
          v.erase(v.begin() + at, v.begin() + at + n);
        }
        break;
      case 4:
        if (!v.empty()) {
          std::size_t at = pick(v.size()), n = 1 + pick(std::min<std::size_t>(v.size() - at, 512));
          std::vector<std::uint8_t> chunk(v.begin() + at, v.begin() + at + n);
          v.insert(v.begin() + pick(v.size() + 1), chunk.begin(), chunk.end());
        }
        break;
      case 5: {
        const char* t = kTokens[pick(std::size(kTokens))];
        v.insert(v.begin() + pick(v.size() + 1), t, t + std::strlen(t));
        break;
      }
      case 6:
        if (!seeds.empty()) {
          const auto& other = seeds[pick(seeds.size())];
          if (!other.empty()) {
            std::size_t at = pick(other.size()), n = 1 + pick(std::min<std::size_t>(other.size() - at, 4096));
            v.resize(std::min(v.size(), pick(v.size() + 1)));
            v.insert(v.end(), other.begin() + at, other.begin() + at + n);
          }
        }
        break;
    }
  }
  if (v.size() > (4u << 20)) v.resize(4u << 20);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  std::uint64_t seed = std::random_device{}();
  std::vector<std::vector<std::uint8_t>> seeds;
  auto load = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-max_total_time=", 0) == 0) {
      seconds = std::stod(a.substr(16));
    } else if (a.rfind("-seed=", 0) == 0) {
      seed = std::stoull(a.substr(6));
    } else if (a.rfind("-", 0) == 0) {
      continue;  // libFuzzer options this driver does not have
    } else if (std::filesystem::is_directory(a)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(a))
        if (e.is_regular_file()) load(e.path());
    } else {
      load(a);
    }
  }
  if (seeds.empty()) seeds.emplace_back();
  __sanitizer_set_death_callback(save_current);
  std::mt19937_64 rng(seed);
  std::fprintf(stderr, "driver: %zu seeds, %.0f s, seed %llu\n", seeds.size(), seconds,
               static_cast<unsigned long long>(seed));
  // Every seed once as it is, then mutations until the time is up.
  for (const auto& s : seeds) {
    g_current = s;
    LLVMFuzzerTestOneInput(g_current.data(), g_current.size());
  }
  auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::uint64_t runs = 0;
  while (std::chrono::steady_clock::now() < stop) {
    g_current = seeds[rng() % seeds.size()];
    mutate(g_current, seeds, rng);
    LLVMFuzzerTestOneInput(g_current.data(), g_current.size());
    ++runs;
  }
  std::fprintf(stderr, "driver: %llu runs, no failure\n", static_cast<unsigned long long>(runs));
  return 0;
}
