#!/usr/bin/env bash
# Makes the Debian package: a Release build installed under /usr in a build directory of its
# own (build-deb, or $SKARNVIK_DEB_DIR), packaged from that tree. The .deb's path is the last
# line printed. The maintainer field comes from DEBFULLNAME and DEBEMAIL, or from
# -DSKARNVIK_PACKAGE_MAINTAINER="Name <address>" given as an argument.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SKARNVIK_DEB_DIR:-build-deb}
# Debian's hardening flags, as a package built by dpkg-buildpackage gets them.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DSKARNVIK_TESTS=OFF -DSKARNVIK_BENCH=OFF -DSKARNVIK_FUZZ=OFF -DSKARNVIK_SANITIZE=OFF \
  "-DCMAKE_CXX_FLAGS=$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
  "$@" >/dev/null
ninja -C "$dir" ${SKARNVIK_JOBS:+-j "$SKARNVIK_JOBS"} >/dev/null
rm -f "$dir"/skarnvik_*.deb
# cpack writes every file of the package as root's, whoever builds it.
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/skarnvik_*.deb)
[ -f "${debs[0]}" ] || { echo "build-deb.sh: cpack made no package" >&2; exit 1; }
realpath "${debs[0]}"
