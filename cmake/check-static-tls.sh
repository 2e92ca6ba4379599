#!/usr/bin/env bash
# Checks the shared objects that the host opens with dlopen (the plug-ins and the libraries they
# bring): one with a TLS segment must carry the STATIC_TLS flag (built with
# -ftls-model=initial-exec), and their TLS segments together must fit the small surplus of the
# static TLS block that the C library keeps for objects opened later (glibc's
# glibc.rtld.optional_static_tls is 512 bytes by default, beside room for a few initial-exec
# variables per namespace); an object over it fails to load with "cannot allocate memory in
# static TLS block". Large per-thread data belongs on the heap, behind a thread-local pointer.
set -euo pipefail
# What the objects' TLS segments may take together.
LIMIT=1024
status=0
total=0
for library in "$@"; do
  size=$(readelf -lW "$library" | awk '$1 == "TLS" {print $6}')
  if [ -n "$size" ]; then
    if ! readelf -dW "$library" | grep -q 'STATIC_TLS'; then
      echo "$library has thread-local variables outside the static TLS block (build it with -ftls-model=initial-exec):" >&2
      readelf -sW "$library" | awk '$4 == "TLS" {print "  " $8}' >&2
      status=1
    fi
    total=$((total + size))
  fi
done
if [ "$total" -gt "$LIMIT" ]; then
  echo "The thread-local variables of the plug-ins and their libraries take $total bytes, more than the $LIMIT bytes a library opened by a host may count on; the largest:" >&2
  for library in "$@"; do
    readelf -sW "$library" | awk -v lib="$(basename "$library")" '$4 == "TLS" && $3 + 0 >= 64 {print "  " lib ": " $8 " (" $3 " bytes)"}' >&2
  done
  status=1
fi
exit $status
