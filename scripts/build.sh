#!/usr/bin/env bash
# Configures and builds Zentrope into build/ (or the folder given). Release by default:
# without debug information the tree builds markedly faster; ZT_BUILD_TYPE=RelWithDebInfo
# keeps it for debugging.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ZT_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j"$(nproc)" 2>&1 | grep -E 'error|warning: unused|Error|FAILED' || true
cmake --build "$build" -j"$(nproc)" >/dev/null
