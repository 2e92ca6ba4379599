#!/usr/bin/env bash
# Checks that each shared object given keeps its thread-local variables in the static TLS block
# (built with -ftls-model=initial-exec): one with a TLS segment must carry the STATIC_TLS flag.
set -euo pipefail
status=0
for library in "$@"; do
  if readelf -lW "$library" | grep -q '^ *TLS '; then
    if ! readelf -dW "$library" | grep -q 'STATIC_TLS'; then
      echo "$library has thread-local variables outside the static TLS block (build it with -ftls-model=initial-exec):" >&2
      readelf -sW "$library" | awk '$4 == "TLS" {print "  " $8}' >&2
      status=1
    fi
  fi
done
exit $status
