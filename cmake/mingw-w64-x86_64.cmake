# CMake toolchain file: cross-build for 64-bit Windows with Debian's mingw-w64.
#
#   cmake -S . -B build-windows \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         [-DKOM_WINDOWS_DEPS=/path/to/prefix]
#
# Needs: g++-mingw-w64-x86-64, mingw-w64-tools, libz-mingw-w64-dev (Debian 12),
# and the static pugixml / expat / libjpeg-turbo / libpng / giflib / libsquish /
# libintl / googletest that tools/windows/build-deps.sh installs into KOM_WINDOWS_DEPS.
# Tests run through Wine (CMAKE_CROSSCOMPILING_EMULATOR); prepare it with
# `source tools/windows/wine-setup.sh`.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOM_MINGW_TRIPLET x86_64-w64-mingw32)
set(KOM_MINGW_SYSROOT /usr/${KOM_MINGW_TRIPLET})

# The posix thread model: the default win32 one has no std::thread/std::mutex.
set(CMAKE_C_COMPILER ${KOM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOM_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KOM_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KOM_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Prefix holding the static third-party libraries (tools/windows/build-deps.sh).
# try_compile() re-reads this file in a fresh project, so forward the variable.
if(NOT DEFINED KOM_WINDOWS_DEPS)
  if(DEFINED ENV{KOM_WINDOWS_DEPS} AND NOT "$ENV{KOM_WINDOWS_DEPS}" STREQUAL "")
    set(KOM_WINDOWS_DEPS "$ENV{KOM_WINDOWS_DEPS}")
  else()
    set(KOM_WINDOWS_DEPS "$ENV{HOME}/.cache/kom/windows-deps")
  endif()
endif()
set(KOM_WINDOWS_DEPS "${KOM_WINDOWS_DEPS}" CACHE PATH
    "Prefix with the static Windows builds of pugixml, expat, libjpeg-turbo, libpng, giflib, libsquish, libintl and googletest")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOM_WINDOWS_DEPS)

# Search only the target sysroot and the deps prefix for libraries, headers and
# CMake packages; programs (wine, nasm, ...) come from the build host.
set(CMAKE_FIND_ROOT_PATH ${KOM_MINGW_SYSROOT} ${KOM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Never look at the host's pkg-config files.
set(ENV{PKG_CONFIG_LIBDIR} "${KOM_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Fully static executables: libgcc, libstdc++ and winpthreads are linked in,
# so the .exe needs only DLLs that ship with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# zlib from libz-mingw-w64-dev. Left to itself FindZLIB picks libz.dll.a (the
# import library of zlib1.dll, which Windows does not have); pin the static one.
set(ZLIB_INCLUDE_DIR "${KOM_MINGW_SYSROOT}/include" CACHE PATH "")
set(ZLIB_LIBRARY "${KOM_MINGW_SYSROOT}/lib/libz.a" CACHE FILEPATH "")

# Run target programs (tests, gtest discovery) with Wine. Debian 12's `wine`
# (package wine) starts wine64 for 64-bit programs when wine64 is installed.
find_program(KOM_WINE_PROGRAM NAMES wine wine64 wine-stable
             PATHS /usr/bin /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KOM_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KOM_WINE_PROGRAM}")
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
