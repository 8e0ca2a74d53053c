# Shared by scripts/play and scripts/test: installs what a fresh Debian 12 machine lacks and
# builds the game. Source it; do not run it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# The packages of the named parts of scripts/packages.txt ("play", "test"), one a line.
packages_of() {
  local part="" line want
  while read -r line; do
    [[ -z "$line" || "$line" == \#* ]] && continue
    if [[ "$line" =~ ^\[(.*)\]$ ]]; then
      part="${BASH_REMATCH[1]}"
      continue
    fi
    for want in "$@"; do
      if [[ "$part" == "$want" ]]; then echo "$line"; fi
    done
  done < "$ROOT/scripts/packages.txt"
}

# ensure_packages <part>...: installs every package of those parts that is not installed yet
# (quick when none is missing).
ensure_packages() {
  local missing=()
  local pkg
  while read -r pkg; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done < <(packages_of "$@")
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -o DPkg::Lock::Timeout=300
  "${sudo[@]}" apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
}

# configure <build dir> [cmake options...]
configure() {
  local dir="$1"
  shift
  mkdir -p "$dir"
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"
    return 1
  }
}

# build <build dir> [targets...]   (all targets when none is named)
build() {
  local dir="$1"
  shift
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}
