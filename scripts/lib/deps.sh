# Installs the Debian packages the project needs, only those that are
# missing, without questions. Sourced by scripts/test and scripts/demo.

volm_packages=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  gettext
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev qt6-svg-dev libqt6svg6 xvfb xauth fonts-dejavu-core
  iproute2 procps python3
)

volm_install_missing() {
  local missing=() pkg
  for pkg in "${volm_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
