#!/bin/sh
# Compiler launcher for the precompiled headers made of our own headers.
#
# Such a header is compiled in every build (another clone's copy would record
# that clone's paths, and g++ would then read a `#pragma once` header twice),
# so its bytes differ from clone to clone and a compiler cache keyed by them
# would miss on every file that uses it. Beside it this writes `<output>.sum`:
# a digest of what the header holds (the preprocessed text and the flags, with
# the clone's own folder taken out), which ccache hashes in place of the
# header when CCACHE_PCH_EXTSUM is set. Two clones with the same sources make
# the same digest; any change to a header in the set, or to a flag, changes it.
#
# Usage: pch-sum.sh COMPILER ARGS... (as CMake calls a launcher).
set -eu

"$@"

out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
[ -n "$out" ] || exit 0

# The same command, preprocessing only: no object, no dependency file, no
# line markers (they name this clone's paths).
set -- "$@" -E -P
n=$#
i=0
skip=
for arg in "$@"; do
  i=$((i + 1))
  [ "$i" -le "$n" ] || break
  if [ -n "$skip" ]; then
    skip=
  else
    case "$arg" in
      -o | -MT | -MF | -MQ) skip=1 ;;
      -c | -MD | -MMD | -Winvalid-pch) ;;
      *) set -- "$@" "$arg" ;;
    esac
  fi
  shift
done

root=${CCACHE_BASEDIR:-$(pwd)}
tmp="$out.sum.$$"
{
  printf '%s\n' "$*" | sed "s#$root#@ROOT@#g"
  "$@" | sed "s#$root#@ROOT@#g"
} | sha256sum >"$tmp"
mv -f "$tmp" "$out.sum"
