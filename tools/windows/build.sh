#!/bin/bash
# Builds the workstation programs for 64-bit Windows on this Debian machine
# and packs them into the setup program vellacor-setup-VERSION.exe.
#
#   bash tools/windows/build.sh [--tests]
#   bash tools/windows/build.sh --check-cache   # exit 0 when the prefix is built and current
#
# First the toolchain prefix: Debian's MinGW-w64 cross compilers, and Qt and
# every library the programs link, built from Debian's own source packages.
# It lives outside the checkout, in VELLACOR_WINDOWS_CACHE (default
# ~/.cache/vellacor-windows), and each part of it is rebuilt only when its
# inputs change (its source, its recipe below, the toolchain file), so a
# second run builds only the project. Then the project, in
# VELLACOR_WINDOWS_BUILD (default build-windows/ in the checkout), the staged
# install folder and the setup program beside it. --tests also builds the test
# programs that need no server and runs them under Wine (tools/windows/wine.sh).
#
# VELLACOR_WINDOWS_JOBS (default 6) bounds the parallel jobs of every build.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CACHE=${VELLACOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellacor-windows}
BUILD=${VELLACOR_WINDOWS_BUILD:-$ROOT/build-windows}
JOBS=${VELLACOR_WINDOWS_JOBS:-6}
WITH_TESTS=OFF
CHECK_ONLY=0
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  for arg in "$@"; do
    case $arg in
      --tests) WITH_TESTS=ON ;;
      --check-cache) CHECK_ONLY=1 ;;
      *) echo "uso: $0 [--tests | --check-cache]" >&2; exit 2 ;;
    esac
  done
fi

SRC=$CACHE/src
WORK=$CACHE/work
PREFIX=$CACHE/prefix
STAMPS=$CACHE/stamps
TOOLCHAIN=$HERE/mingw-toolchain.cmake
HOST=x86_64-w64-mingw32
export VELLACOR_WINDOWS_PREFIX=$PREFIX
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:/usr/$HOST/lib/pkgconfig
unset PKG_CONFIG_PATH
mkdir -p "$SRC" "$WORK" "$PREFIX" "$STAMPS"

say() { printf '\n== %s\n' "$*"; }
elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
START=$SECONDS

# --- Debian packages ------------------------------------------------------

APT_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev nsis wine64 cmake ninja-build pkg-config
  dpkg-dev tcl make perl bison flex autoconf automake libtool qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  fonts-liberation2 fonts-wine fonts-dejavu-core
  xvfb xauth x11-utils imagemagick sqlite3 poppler-utils python3-openpyxl postgresql postgresql-client)  # and smoke.sh's

install_packages() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  say "apt: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" != 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

# apt-get source needs a deb-src entry for the archive the deb entries name.
enable_sources() {
  local list=/etc/apt/sources.list.d/vellacor-deb-src.sources
  [ -f "$list" ] && return
  local sudo=""
  [ "$(id -u)" != 0 ] && sudo=sudo
  say "apt: deb-src entries"
  sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/debian.sources |
    sed 's/^Types: deb$/Types: deb-src/' | $sudo tee "$list" >/dev/null
  $sudo apt-get update -q
}

# The upstream tarball of a Debian source package, downloaded into src/ once.
# Some versions' files are not served by every mirror; the next older
# version listed is tried then.
orig_tarball() {
  local package=$1 found
  found=$(find "$SRC" -maxdepth 1 -name "${package}_*.orig.tar.*" ! -name '*.asc' ! -name '*-www.*' | sort | tail -1)
  if [ -z "$found" ] && [ "$CHECK_ONLY" = 1 ]; then
    echo "(sem $package)"
    return
  fi
  if [ -z "$found" ]; then
    local version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
      (cd "$SRC" && apt-get source -q --download-only "$package=$version" >/dev/null 2>&1) || true
      found=$(find "$SRC" -maxdepth 1 -name "${package}_*.orig.tar.*" ! -name '*.asc' ! -name '*-www.*' | sort | tail -1)
      [ -n "$found" ] && break
    done
  fi
  [ -n "$found" ] || { echo "sem o código-fonte de $package" >&2; exit 1; }
  echo "$found"
}

# Unpacks a tarball into work/ and prints the folder it made.
unpack() {
  local tarball=$1 top
  top=$(tar tf "$tarball" | head -1 | cut -d/ -f1)
  [ -d "$WORK/$top" ] || tar xf "$tarball" -C "$WORK"
  echo "$WORK/$top"
}

# --- the prefix, part by part ---------------------------------------------
# A part is rebuilt when the hash of its recipe, its tarball, the toolchain
# file and the parts it builds on differs from the one stored when it was
# last built.

declare -A PART_HASH
STALE_PARTS=()
part() {
  local name=$1 package=$2 recipe=$3; shift 3
  local tarball="" hash
  [ "$package" != - ] && tarball=$(orig_tarball "$package")
  hash=$( {
    declare -f "$recipe"
    echo "${tarball##*/}"
    cat "$TOOLCHAIN"
    for dep in "$@"; do echo "${PART_HASH[$dep]}"; done
  } | sha256sum | cut -d' ' -f1)
  PART_HASH[$name]=$hash
  if [ "$(cat "$STAMPS/$name" 2>/dev/null)" = "$hash" ]; then
    echo "-- $name: em dia"
    return
  fi
  if [ "$CHECK_ONLY" = 1 ]; then
    STALE_PARTS+=("$name")
    return
  fi
  say "$name"
  local t0=$SECONDS
  rm -f "$STAMPS/$name"
  "$recipe" "$tarball"
  echo "$hash" >"$STAMPS/$name"
  echo "-- $name: $(elapsed $((SECONDS - t0)))"
}

# Some upstream tarballs carry no generated configure script.
autotools_host() {
  [ -x configure ] || autoreconf -fi >/dev/null 2>&1
  ./configure --host=$HOST --prefix="$PREFIX" "$@" CC=$HOST-gcc-posix CXX=$HOST-g++-posix \
    CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"
}

cmake_host() {
  local src=$1 dir=$2; shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@"
  cmake --build "$dir" --parallel "$JOBS"
  cmake --install "$dir"
}

# SQLite: the amalgamation made from Debian's source tree with the host's
# tools, compiled into one DLL.
build_sqlite() {
  local dir
  dir=$(unpack "$1")
  (cd "$dir" && { [ -f Makefile ] || ./configure --disable-tcl >/dev/null; } && make -s sqlite3.c sqlite3.h)
  mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  $HOST-gcc-posix -O2 -shared -o "$PREFIX/bin/libsqlite3-0.dll" "$dir/sqlite3.c" \
    -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 -DSQLITE_THREADSAFE=1 \
    -DSQLITE_API='__declspec(dllexport)' -Wl,--out-implib,"$PREFIX/lib/libsqlite3.dll.a"
  cp "$dir/sqlite3.h" "$dir/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null || cp "$dir/sqlite3.h" "$PREFIX/include/"
  local version
  version=$(cat "$dir/VERSION")
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_openssl() {
  local dir
  dir=$(unpack "$1")
  (cd "$dir" && ./Configure mingw64 shared no-tests --cross-compile-prefix=$HOST- \
      --prefix="$PREFIX" --libdir=lib CC=gcc-posix CXX=g++-posix &&
    make -s -j"$JOBS" build_libs && make -s install_dev install_runtime_libs)
}

build_sodium() {
  local dir
  dir=$(unpack "$1")
  (cd "$dir" && autotools_host --disable-static >/dev/null && make -s -j"$JOBS" install)
}

build_zip() {
  local dir
  dir=$(unpack "$1")
  cmake_host "$dir" "$WORK/build-libzip" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
}

build_xlsxwriter() {
  local dir
  dir=$(unpack "$1")
  cmake_host "$dir" "$WORK/build-xlsxwriter" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
}

build_qrencode() {
  local dir
  dir=$(unpack "$1")
  cmake_host "$dir" "$WORK/build-qrencode" -DBUILD_SHARED_LIBS=ON -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
}

build_curl() {
  local dir
  dir=$(unpack "$1")
  cmake_host "$dir" "$WORK/build-curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_OPENSSL=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON
}

# libpq alone: the client library and the headers it installs (on Windows
# its import library is libpq.a).
build_libpq() {
  local dir
  dir=$(unpack "$1")
  (cd "$dir" && { [ -f config.status ] || autotools_host --without-readline --without-icu --with-openssl \
      --without-zlib --without-gssapi --without-llvm >/dev/null; } &&
    make -s -C src/include install && make -s -C src/common -j"$JOBS" &&
    make -s -C src/port -j"$JOBS" && make -s -C src/interfaces/libpq -j"$JOBS" install &&
    make -s -C src/bin/pg_config install)
}

# OpenLDAP's client libraries (liblber, libldap) with OpenSSL for TLS: the
# same library and the same options the login uses on Linux. configure asks
# for a POSIX regex (only the server uses it) and, unable to run its test
# when cross-compiling, takes memcmp for broken.
build_openldap() {
  local dir
  dir=$(unpack "$1")
  (cd "$dir" && { [ -f config.status ] || autotools_host --disable-slapd --disable-static --enable-shared \
      --with-tls=openssl --without-cyrus-sasl --without-systemd --without-fetch --without-argon2 \
      ac_cv_header_regex_h=yes ac_cv_search_regfree="none required" ol_cv_c_posix_regex=yes \
      ac_cv_func_memcmp_working=yes >/dev/null; } &&
    make -s depend >/dev/null && make -s -C include >/dev/null &&
    make -s -C libraries/liblber -j"$JOBS" liblber.la && make -s -C libraries/libldap -j"$JOBS" libldap.la &&
    make -s -C include install >/dev/null)
  mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig"
  local lib
  for lib in lber ldap; do
    cp "$dir/libraries/lib$lib/.libs/lib$lib.dll" "$PREFIX/bin/"
    cp "$dir/libraries/lib$lib/.libs/lib$lib.dll.a" "$PREFIX/lib/"
    cp "$dir/libraries/lib$lib/$lib.pc" "$PREFIX/lib/pkgconfig/"
  done
}

# Qt: the modules the programs use, with the host's moc, uic and rcc. The
# Debian source has no wintab (tablet events off) and no bundled SQLite; the
# SQL drivers are built on their own against the prefix's SQLite and libpq.
build_qt() {
  local dir
  dir=$(unpack "$1")
  cmake -S "$dir" -B "$WORK/qtbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF \
    -DINPUT_openssl=no -DFEATURE_system_zlib=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF \
    -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF
  cmake --build "$WORK/qtbuild" --parallel "$JOBS"
  cmake --install "$WORK/qtbuild"
}

# qt-cmake chain-loads the toolchain file by the path Qt was configured with,
# inside the checkout that built the prefix; the prefix outlives that
# checkout (and serves others), so every qt-cmake names this checkout's file.
build_qt_sql() {
  local dir
  dir=$(unpack "$1")
  "$PREFIX/bin/qt-cmake" -S "$dir/src/plugins/sqldrivers" -B "$WORK/qtsqlbuild" -G Ninja \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DFEATURE_sql_sqlite=ON \
    -DFEATURE_system_sqlite=ON -DFEATURE_sql_psql=ON -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF \
    -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF \
    -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a" \
    -DPostgreSQL_INCLUDE_DIR="$PREFIX/include" -DPostgreSQL_TYPE_INCLUDE_DIR="$PREFIX/include/postgresql/server" \
    -DPostgreSQL_LIBRARY_RELEASE="$PREFIX/lib/libpq.a"
  cmake --build "$WORK/qtsqlbuild" --parallel "$JOBS"
  cmake --install "$WORK/qtsqlbuild"
}

# Qt's own pt-BR texts: Debian's build of the same version (the files are the
# same on every platform).
install_qt_translations() {
  mkdir -p "$PREFIX/translations"
  cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$PREFIX/translations/"
}

build_prefix() {
  part sqlite sqlite3 build_sqlite
  part openssl openssl build_openssl
  part sodium libsodium build_sodium
  part libzip libzip build_zip
  part xlsxwriter libxlsxwriter build_xlsxwriter
  part qrencode qrencode build_qrencode
  part curl curl build_curl openssl
  part libpq postgresql-15 build_libpq openssl
  part openldap openldap build_openldap openssl
  part qt qt6-base build_qt
  part qt-sql qt6-base build_qt_sql qt sqlite libpq
  part qt-translations - install_qt_translations
}

# --- the project ----------------------------------------------------------

build_project() {
  say "Vellacor para Windows ($BUILD)"
  "$PREFIX/bin/qt-cmake" -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DVELLACOR_WERROR=ON -DVELLACOR_WINDOWS_TESTS="$WITH_TESTS" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$HERE/wine-test.sh"
  cmake --build "$BUILD" --parallel "$JOBS"
  # The fonts go beside the programs, as installed, for the tests too.
  bash "$HERE/fonts.sh" "$BUILD/bin/fonts"
}

# Sourced (by the smoke test, or by hand to rebuild one part), it only defines.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

if [ "$CHECK_ONLY" = 1 ]; then
  command -v $HOST-g++-posix >/dev/null || { echo "sem o compilador MinGW-w64"; exit 1; }
  build_prefix
  [ ${#STALE_PARTS[@]} -eq 0 ] || { echo "prefixo a refazer: ${STALE_PARTS[*]}"; exit 1; }
  exit 0
fi
install_packages
enable_sources
build_prefix
echo "-- prefixo: $(elapsed $((SECONDS - START)))"
T_PROJECT=$SECONDS
build_project
bash "$HERE/package.sh" "$BUILD"
echo "-- projeto e instalador: $(elapsed $((SECONDS - T_PROJECT)))"
if [ "$WITH_TESTS" = ON ]; then
  say "testes sob o Wine"
  (cd "$BUILD" && ctest --output-on-failure --timeout 300)
fi
echo "-- total: $(elapsed $((SECONDS - START)))"
