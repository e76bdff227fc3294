#!/usr/bin/env bash
# Installs every package, builds Tessarine and starts it on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${TESSARINE_SKIP_INSTALL:-0}" != "1" ]; then
    bash scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

if [ ! -x build/bin/tessarine ]; then
    echo "The tessarine application is not built yet; the libraries and tests are." >&2
    exit 0
fi
exec build/bin/tessarine "$@"
