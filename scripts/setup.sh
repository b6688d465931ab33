#!/usr/bin/env bash
# Installs what Quenmori needs to build, run and test, from Debian's packages.
# Packages already present are left alone, so a second run costs nothing.
# With --packaging, also what scripts/package.sh needs to build and check the
# Debian package; with --checks, the layout check CI runs (.ci/format-check);
# with --bench, the X display the start-up figures are timed on (Xvfb).
# Running the program needs none of them.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  qt6-charts-dev libqt6opengl6-dev
  libsqlcipher-dev libsodium-dev libxlsxwriter-dev libfreexl-dev mdbtools-dev libminizip-dev
  libpq-dev postgresql-15
  fonts-wqy-microhei fonts-noto-cjk fonts-hanazono fontconfig
  poppler-utils unicode-data python3 openssl
)
for option in "$@"; do
  case "$option" in
    --packaging) packages+=(dpkg-dev file lintian) ;;
    --checks) packages+=(clang-format git) ;;
    --bench) packages+=(xvfb xauth) ;;
    *)
      echo "setup.sh: unknown option $option" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
