// The processor features the codecs' faster paths are chosen by, each
// asked once. The features are read first: a static initialiser may run
// before the runtime has read them.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
namespace quarn_filters::cpu {

inline bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}

inline bool has_ssse3() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return yes;
}

}  // namespace quarn_filters::cpu
#endif
