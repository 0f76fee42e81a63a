#!/usr/bin/env bash
# Installs what is missing, builds md5twin and opens its window.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target md5twin-gui
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "md5twin: no display is available; run it under a virtual display with: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec build/release/app/md5twin-gui
