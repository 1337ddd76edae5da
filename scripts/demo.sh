#!/usr/bin/env bash
# The main job: builds the library and the zova-tree tool (Release) and shows
# the tree of a document (samples/order.xml unless another file is given).
# The build's output goes to build/logs/demo.log; when a step fails, its
# error is shown and the script exits non-zero.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
cd "$BKZOVA_ROOT"
ensure_build_tools
log="$BKZOVA_ROOT/build/logs/demo.log"
mkdir -p "${log%/*}"
: >"$log"
run_logged "$log" cmake --preset release
run_logged "$log" cmake --build --preset release -j "$(bkzova_jobs)" --target zova-tree
exec build/release/tools/zova-tree/zova-tree "${@:-samples/order.xml}"
