#!/usr/bin/env bash
# Builds the Debian package build/quenmori_<version>_amd64.deb (in
# QUENMORI_BUILD_DIR when set) from the build folder scripts/build.sh makes,
# then lets lintian look at it: errors stop the script, warnings are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --packaging
dir="${QUENMORI_BUILD_DIR:-build}"
scripts/build.sh quenmori quenmori-admin report_templates packaging_files
(cd "$dir" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Quenmori VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$dir/quenmori_${version}_$(dpkg --print-architecture).deb"
echo "built $deb"
# The package is built by a plain user, not from a Debian source package, so
# lintian is not asked about the source side.
lintian --fail-on error "$deb" || {
  echo "lintian found errors in $deb" >&2
  exit 1
}
