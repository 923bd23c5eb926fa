#!/usr/bin/env bash
# Installs, where they are missing, the Debian packages that the build needs
# beyond a compiler, CMake and GoogleTest: libxxhash-dev (xxhash.h, for
# reccheck), python3-xxhash (the test that recomputes reccheck's checksum
# on its own), and libopenmpi-dev and openmpi-bin (Open MPI, about 90 MB with
# its compilers, for recgen-mpi and its tests under mpirun). Without them
# recgen still builds and reccheck or recgen-mpi is skipped, so this script
# says plainly what it could not do and ends with status 0.
set -u
packages=(libxxhash-dev python3-xxhash libopenmpi-dev openmpi-bin)

say() { printf 'install_build_packages: %s\n' "$*"; }

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  say "not a Debian system: install xxHash's header (xxhash.h) yourself, or reccheck is not built;" \
    "and an MPI (Open MPI's headers and mpirun), or recgen-mpi is not built"
  exit 0
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  say "missing ${missing[*]}; run this script as root (or: sudo apt-get install ${missing[*]})," \
    "or reccheck or recgen-mpi is not built"
  exit 0
fi
say "installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
install() { apt-get install -y -qq -o DPkg::Lock::Timeout=900 "${missing[@]}" >/dev/null 2>&1; }
# A fresh machine may have no package lists yet.
if ! install && ! { apt-get update -qq >/dev/null 2>&1 && install; }; then
  say "could not install ${missing[*]}: reccheck or recgen-mpi is not built"
fi
exit 0
