#pragma once
// A file linked into the program as read-only data at build time: the bytes
// run from `sym` up to `sym##_end` (a zero byte follows them).

#include <cstdint>

#define QUARN_INCBIN(sym, path)                                  \
  __asm__(".section .rodata\n"                                   \
          ".global " #sym "\n"                                   \
          ".balign 16\n" #sym ":\n"                              \
          ".incbin \"" path "\"\n"                               \
          ".global " #sym "_end\n" #sym "_end:\n"                \
          ".byte 0\n"                                            \
          ".previous\n");                                        \
  extern "C" const std::uint8_t sym[];                           \
  extern "C" const std::uint8_t sym##_end[];
