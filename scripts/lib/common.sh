# Shared by the project's scripts: where things are, and installing missing
# Debian packages (as root, or through sudo when it is there).
BKZOVA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export BKZOVA_ROOT

# Parallel jobs for builds and tests: BKZOVA_JOBS, or the cores, at most 8.
bkzova_jobs() {
  if [ -n "${BKZOVA_JOBS:-}" ]; then
    case "$BKZOVA_JOBS" in
      '' | *[!0-9]* | 0) echo "error: BKZOVA_JOBS must be a positive number" >&2; return 1 ;;
    esac
    echo "$BKZOVA_JOBS"
    return 0
  fi
  local cores
  cores=$(nproc 2>/dev/null || echo 2)
  [ "$cores" -gt 8 ] && cores=8
  echo "$cores"
}

_bkzova_apt_updated=""

# ensure_packages PACKAGE... : installs those of the packages that are missing.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "error: missing packages (${missing[*]}) and not root to install them" >&2
      return 1
    fi
  fi
  echo "installing: ${missing[*]}" >&2
  # apt's own chatter (debconf's notes among it) is shown only when it fails.
  local log
  log=$(mktemp) || return 1
  if [ -z "$_bkzova_apt_updated" ]; then
    if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=600 >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    _bkzova_apt_updated=1
  fi
  if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" \
    >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# The tools every build needs.
ensure_build_tools() {
  ensure_packages build-essential cmake ninja-build pkgconf libexpat1-dev libgtest-dev googletest \
    binutils
}

# run_logged LOG COMMAND...: runs COMMAND with its output appended to LOG. When
# it fails, shows on standard error what went wrong: from the first build step
# that failed (ninja's "FAILED:", so the compiler's own message is there), or
# else the end of the output, without the lines that only report progress;
# then names the log and returns COMMAND's status.
run_logged() {
  local log=$1 status=0
  shift
  "$@" >>"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  if grep -q '^FAILED: ' "$log"; then
    sed -n '/^FAILED: /,$p' "$log" | grep -v -E '^\[[0-9]+/[0-9]+\] ' | head -n 40 >&2
  else
    grep -v -E '^\[[0-9]+/[0-9]+\] |^-- ' "$log" | tail -n 40 >&2
  fi
  echo "error: '$*' failed (status $status); its whole output is in ${log#"$BKZOVA_ROOT"/}" >&2
  return "$status"
}
