#!/usr/bin/env bash
# The compiler launcher: runs the compile through ccache (the first argument), and after a
# precompiled header also writes "<header>.gch.sum", a checksum of what the header was made from,
# which ccache hashes instead of the header itself (CCACHE_PCH_EXTSUM). GCC writes different bytes
# for the same header at each compile, so without it every object built on a recompiled header is new
# to the cache, and work trees that keep their header from an older compile never share objects.
set -u
"$@" || exit $?

output=""
depfile=""
previous=""
for argument in "$@"; do
  case "$previous" in
    -o) output=$argument ;;
    -MF) depfile=$argument ;;
  esac
  previous=$argument
done
case "$output" in
  *.gch) ;;
  *) exit 0 ;;
esac
if [ -z "$depfile" ] || [ ! -f "$depfile" ]; then
  rm -f "$output.sum"
  exit 0
fi

# Paths inside the source tree count relative to it, so every clone computes the same checksum.
base="${CCACHE_BASEDIR:+$CCACHE_BASEDIR/}"
relative() { if [ -n "$base" ]; then sed "s|$base||g"; else cat; fi; }
{
  printf '%s\n' "${@:2}" | relative
  "$2" -dumpfullversion
  sed -e '1s/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' | sed '/^$/d' | sort -u |
    xargs -r sha1sum | relative
} | sha256sum | cut -d ' ' -f 1 > "$output.sum.new" && mv -f "$output.sum.new" "$output.sum"
