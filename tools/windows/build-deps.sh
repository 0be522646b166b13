#!/usr/bin/env bash
# Build the static third-party libraries for the Windows cross-build
# (pugixml, expat, libjpeg-turbo, libpng, giflib, libsquish, libintl, googletest) from
# Debian's own source packages
# and install them into a prefix outside the repository.
#
#   tools/windows/build-deps.sh            # prefix: $KOM_WINDOWS_DEPS or
#                                          #   $HOME/.cache/kom/windows-deps
#
# As root it installs the Debian packages it needs; as another user it prints
# the command to run as root and exits 1 when one is missing. The source
# packages come through a private apt configuration in a scratch folder that
# is removed afterwards: nothing under /etc/apt or /var/lib/apt changes.
# Idempotent: a library whose files are already in the prefix is not built
# again. Remove the prefix to rebuild.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
prefix="$(realpath -m "${KOM_WINDOWS_DEPS:-${HOME}/.cache/kom/windows-deps}")"
jobs="$(nproc 2>/dev/null || echo 2)"
start=$SECONDS

log() { printf '[build-deps] %s\n' "$*" >&2; }

# What each library leaves in the prefix; all present = nothing to do.
pugixml_files=(lib/libpugixml.a lib/cmake/pugixml/pugixml-config.cmake)
expat_files=(lib/libexpat.a include/expat.h include/expat_external.h)
jpeg_files=(lib/libjpeg.a include/jpeglib.h
            lib/cmake/libjpeg-turbo/libjpeg-turboConfig.cmake)
# The preview's picture decoders: libpng (against mingw-w64's zlib), giflib,
# and libsquish for the blocks of DDS textures. Each with its notice.
png_files=(lib/libpng16.a include/png.h share/doc/libpng/LICENSE)
gif_files=(lib/libgif.a include/gif_lib.h share/doc/giflib/COPYING)
squish_files=(lib/libsquish.a include/squish.h share/doc/libsquish/LICENSE.txt)
# libintl from gettext-runtime: the message catalogs' reader.
intl_files=(lib/libintl.a include/libintl.h share/doc/gettext/libintl-notice.txt)
gtest_files=(lib/libgtest.a lib/libgtest_main.a lib/libgmock.a lib/libgmock_main.a
             lib/cmake/GTest/GTestConfig.cmake)

have_all() {
  local f
  for f in "$@"; do [[ -f "$prefix/$f" ]] || return 1; done
}

report() {
  cat <<EOF
[build-deps] static Windows libraries installed in: $prefix
  $prefix/lib/libpugixml.a
  $prefix/lib/libexpat.a
  $prefix/lib/libjpeg.a
  $prefix/lib/libpng16.a
  $prefix/lib/libgif.a
  $prefix/lib/libsquish.a
  $prefix/lib/libintl.a
  $prefix/lib/libgtest.a
  $prefix/lib/libgtest_main.a
  $prefix/lib/libgmock.a
  $prefix/lib/libgmock_main.a
  configure with: cmake -DCMAKE_TOOLCHAIN_FILE=$toolchain -DKOM_WINDOWS_DEPS=$prefix ...
EOF
}

if have_all "${pugixml_files[@]}" "${expat_files[@]}" "${jpeg_files[@]}" "${png_files[@]}" "${gif_files[@]}" \
   "${squish_files[@]}" "${intl_files[@]}" "${gtest_files[@]}"; then
  log "already built, nothing to do"
  report
  exit 0
fi

# ---------------------------------------------------------------- packages --
packages=(g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev gettext
          dpkg-dev cmake make nasm)
missing=()
for p in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" != installed ]]; then
    missing+=("$p")
  fi
done

if (( ${#missing[@]} )); then
  if (( EUID != 0 )); then
    log "missing packages; run as root, then try again:"
    printf '  apt-get update && apt-get install -y --no-install-recommends %s\n' "${missing[*]}" >&2
    exit 1
  fi
  log "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix cmake dpkg-source; do
  command -v "$tool" >/dev/null || { log "error: $tool not found"; exit 1; }
done
log "packages ready after $((SECONDS - start)) s"

# ------------------------------------------------------------------- build --
work="$(mktemp -d "${TMPDIR:-/tmp}/kom-windows-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/src" "$prefix"
cd "$work"  # a stray relative install path must not land in the caller's folder
# apt's download sandbox user must be able to write here (else only a warning).
if (( EUID == 0 )) && id _apt >/dev/null 2>&1; then chown _apt "$work/src"; fi

# ----------------------------------------------------------------- sources --
# Debian's source packages come through an apt configuration of our own: its
# deb-src entry, package lists and caches live in the scratch folder and go
# with it, so nothing under /etc/apt or /var/lib/apt changes (and no root is
# needed for it). The entry points at the mirror that the system's own deb
# entry for this release uses, with the same key.
# shellcheck disable=SC1091
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"

apt_files() {
  find /etc/apt/sources.list /etc/apt/sources.list.d -maxdepth 1 -type f \
       \( -name '*.list' -o -name '*.sources' \) 2>/dev/null
}

# Print "URI<TAB>Signed-By" of the configured deb entry for $codename main.
debian_mirror() {
  local f out
  while IFS= read -r f; do
    case "$f" in
      *.sources)
        out="$(awk -v suite="$codename" '
          function flush() {
            if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") &&
                (" " comps " ") ~ / main / && enabled !~ /^[Nn][Oo]/ && uri != "") {
              split(uri, u, " "); print u[1] "\t" signed; found = 1; exit
            }
            types = suites = comps = uri = signed = enabled = ""
          }
          /^[[:space:]]*#/ { next }
          /^[[:space:]]*$/ { flush(); next }
          { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
            if (key == "Types") types = $0
            else if (key == "Suites") suites = $0
            else if (key == "Components") comps = $0
            else if (key == "URIs") uri = $0
            else if (key == "Signed-By") signed = $0
            else if (key == "Enabled") enabled = $0 }
          END { if (!found) flush() }' "$f")" ;;
      *)
        out="$(awk -v suite="$codename" '
          $1 == "deb" {
            i = 2; opts = ""
            if ($2 ~ /^\[/) { while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } ; i++ } }
            if ($(i+1) == suite && (" " $0 " ") ~ / main /) {
              signed = ""
              if (match(opts, /signed-by=[^] ]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
              print $i "\t" signed; exit
            }
          }' "$f")" ;;
    esac
    if [[ -n "$out" ]]; then printf '%s\n' "$out"; return 0; fi
  done < <(apt_files)
  printf 'http://deb.debian.org/debian\t/usr/share/keyrings/debian-archive-keyring.gpg\n'
}

deb_src_stanza() {
  local uri signed
  IFS=$'\t' read -r uri signed < <(debian_mirror)
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$codename"
  [[ -n "$signed" ]] && printf 'Signed-By: %s\n' "$signed"
  return 0
}

apt_dir="$work/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
deb_src_stanza > "$apt_dir/sources.list.d/deb-src.sources"
private_apt=(-o Dir::Etc::SourceList="$apt_dir/none.list"
             -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
             -o Dir::State::Lists="$apt_dir/lists"
             -o Dir::Cache="$apt_dir/cache")
log "apt-get update (the source lists of $codename, in $apt_dir)"
apt-get "${private_apt[@]}" update -qq >"$work/apt-update.log" 2>&1 || {
  cat "$work/apt-update.log" >&2; log "error: apt-get update of the source lists failed"; exit 1; }

fetch() { # $1 = source package; prints the unpacked directory
  (cd "$work/src" && apt-get "${private_apt[@]}" source -qq "$1" >/dev/null 2>"$work/$1.apt.log") || {
    cat "$work/$1.apt.log" >&2; log "error: apt-get source $1 failed"; exit 1; }
  local d
  d="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)"
  [[ -n "$d" ]] || { log "error: no unpacked source for $1"; exit 1; }
  log "source: $(basename "$d")"
  printf '%s\n' "$d"
}

build() { # $1 = name, $2 = source dir, $3 = name of its files array, rest = cmake options
  local name="$1" src="$2"; local -n files="$3"; shift 3
  local b="$work/build-$name" t=$SECONDS
  cmake -S "$src" -B "$b" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKOM_WINDOWS_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR:PATH=lib \
    -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$work/$name.configure.log" 2>&1 ||
    { cat "$work/$name.configure.log" >&2; log "error: configuring $name failed"; exit 1; }
  cmake --build "$b" --parallel "$jobs" >"$work/$name.build.log" 2>&1 ||
    { tail -n 60 "$work/$name.build.log" >&2; log "error: building $name failed"; exit 1; }
  cmake --install "$b" >"$work/$name.install.log" 2>&1 ||
    { cat "$work/$name.install.log" >&2; log "error: installing $name failed"; exit 1; }
  have_all "${files[@]}" ||
    { log "error: $name did not install ${files[*]} into $prefix"; exit 1; }
  log "$name built and installed in $((SECONDS - t)) s"
}

if ! have_all "${pugixml_files[@]}"; then
  src="$(fetch pugixml)"
  build pugixml "$src" pugixml_files -DPUGIXML_BUILD_TESTS=OFF
fi

if ! have_all "${expat_files[@]}"; then
  src="$(fetch expat)"
  # Debian's source keeps the library in expat/ in some releases.
  [[ -f "$src/CMakeLists.txt" ]] || src="$src/expat"
  # No DTD support: kom refuses every document type declaration anyway, and
  # Debian's patches test XML_DTD as autotools defines it, not CMake.
  build expat "$src" expat_files -DEXPAT_DTD=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF
fi

if ! have_all "${jpeg_files[@]}"; then
  # SIMD needs a NASM that can emit win64 objects.
  simd=OFF
  if command -v nasm >/dev/null &&
     printf 'default rel\nsection .text\nglobal f\nf: ret\n' > "$work/t.asm" &&
     nasm -f win64 -o "$work/t.obj" "$work/t.asm" 2>/dev/null; then
    simd=ON
  fi
  log "libjpeg-turbo: WITH_SIMD=$simd"
  src="$(fetch libjpeg-turbo)"
  build libjpeg-turbo "$src" jpeg_files \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD="$simd" -DREQUIRE_SIMD="$simd" -DWITH_JAVA=OFF
fi

if ! have_all "${png_files[@]}"; then
  src="$(fetch libpng1.6)"
  # The notice first: build() checks every file of the list.
  mkdir -p "$prefix/share/doc/libpng"
  cp "$src/LICENSE" "$prefix/share/doc/libpng/LICENSE"
  build libpng "$src" png_files -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_FRAMEWORK=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
fi

if ! have_all "${gif_files[@]}"; then
  # giflib builds with a plain Makefile meant for POSIX systems: its library
  # is a handful of C files, compiled here directly.
  src="$(fetch giflib)"
  b="$work/build-giflib" t=$SECONDS
  mkdir -p "$b" "$prefix/lib" "$prefix/include" "$prefix/share/doc/giflib"
  for c in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$src/$c.c" -I "$src" -o "$b/$c.o" 2>>"$work/giflib.build.log" ||
      { cat "$work/giflib.build.log" >&2; log "error: building giflib failed"; exit 1; }
  done
  rm -f "$b/libgif.a"
  x86_64-w64-mingw32-gcc-ar-posix rcs "$b/libgif.a" "$b"/*.o
  install -m 644 "$b/libgif.a" "$prefix/lib/libgif.a"
  install -m 644 "$src/gif_lib.h" "$prefix/include/gif_lib.h"
  install -m 644 "$src/COPYING" "$prefix/share/doc/giflib/COPYING"
  have_all "${gif_files[@]}" ||
    { log "error: giflib did not install ${gif_files[*]} into $prefix"; exit 1; }
  log "giflib built and installed in $((SECONDS - t)) s"
fi

if ! have_all "${squish_files[@]}"; then
  src="$(fetch libsquish)"
  mkdir -p "$prefix/share/doc/libsquish"
  cp "$src/LICENSE.txt" "$prefix/share/doc/libsquish/LICENSE.txt"
  # No OpenMP: kom decodes block by block on its own worker thread.
  build libsquish "$src" squish_files -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_WITH_SSE2=ON \
    -DBUILD_SQUISH_EXTRA=OFF
fi

if ! have_all "${intl_files[@]}"; then
  # Only gettext-runtime's intl/: the library that reads the catalogs. No
  # iconv: the catalogs are UTF-8 and so is everything kom writes, so there
  # is nothing to convert. Static, as every other library here
  # (licenses/README.txt says how the LGPL is honoured).
  src="$(fetch gettext)"
  b="$work/build-gettext" t=$SECONDS
  # Debian's patches leave the sources newer than what autotools made from
  # them, and make would then run automake: put the times back in order.
  now=$(date +%s)
  find "$src" -exec touch -h -d "@$((now - 10))" {} +
  find "$src" -name aclocal.m4 -exec touch -d "@$((now - 3))" {} +
  find "$src" -name configure -exec touch -d "@$((now - 2))" {} +
  find "$src" \( -name Makefile.in -o -name config.h.in -o -name '*.h.in' \) -exec touch -d "@$((now - 1))" {} +
  mkdir -p "$b"
  (cd "$b" && "$src/gettext-runtime/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
      CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
      --enable-static --disable-shared --disable-java --disable-csharp --disable-libasprintf \
      --disable-c++ --disable-curses --without-libiconv-prefix --without-libintl-prefix \
      --disable-dependency-tracking --disable-silent-rules am_cv_func_iconv=no) \
      >"$work/gettext.configure.log" 2>&1 ||
    { tail -n 60 "$work/gettext.configure.log" >&2; log "error: configuring gettext-runtime failed"; exit 1; }
  (cd "$b/intl" && make -j "$jobs" && make install) >"$work/gettext.build.log" 2>&1 ||
    { tail -n 60 "$work/gettext.build.log" >&2; log "error: building libintl failed"; exit 1; }
  # Its notice: Debian's statement of the source, then the LGPL itself.
  mkdir -p "$prefix/share/doc/gettext"
  cat "$src/debian/copyright" - "$src/gettext-runtime/intl/COPYING.LIB" <<<'' \
    >"$prefix/share/doc/gettext/libintl-notice.txt"
  have_all "${intl_files[@]}" ||
    { log "error: libintl did not install ${intl_files[*]} into $prefix"; exit 1; }
  log "libintl built and installed in $((SECONDS - t)) s"
fi

if ! have_all "${gtest_files[@]}"; then
  src="$(fetch googletest)"
  build googletest "$src" gtest_files \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
fi

log "done in $((SECONDS - start)) s"
report
