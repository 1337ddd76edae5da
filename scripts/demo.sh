#!/usr/bin/env bash
# The main job: builds the library and the zova-tree tool (Release) and shows
# the tree of a document (samples/order.xml unless another file is given).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"
ensure_build_tools
cmake --preset release >/dev/null
cmake --build --preset release -j "$(bkzova_jobs)" --target zova-tree >/dev/null
exec build/release/tools/zova-tree/zova-tree "${@:-samples/order.xml}"
