# The licence notices of the libraries linked statically into kom.exe and
# komdrop.exe, which their licences ask to travel with the programs, and the
# one list of which static library is whose. Each notice is taken from the
# Debian package (or the Debian source built by tools/windows/build-deps.sh)
# that the library comes from, so that it matches the code inside.
# licenses/README.txt says which is which.
#
# The linker writes what it took into each program (kom_record_links, a map
# beside the program); tests/package/test_windows_zip.py reads the maps and
# fails when a library was linked that no notice here names, or when a
# named notice is not in the zip. A new library needs its line here.
#
# kom_windows_notice(<name> PHRASE <text of that notice>
#                    LINKED <static libraries and start-up objects, by file name>
#                    FROM <candidate notice files, first found wins>)

set(kom_notice_table ${PROJECT_BINARY_DIR}/windows-notices.txt)
file(WRITE ${kom_notice_table}
     "# notice<TAB>a phrase of it<TAB>the files linked under it (;); from cmake/WindowsNotices.cmake\n")

function(kom_windows_notice name)
  cmake_parse_arguments(PARSE_ARGV 1 notice "" "PHRASE" "LINKED;FROM")
  file(APPEND ${kom_notice_table} "${name}\t${notice_PHRASE}\t${notice_LINKED}\n")
  set(found "")
  foreach(candidate IN LISTS notice_FROM)
    if(NOT found AND EXISTS ${candidate})
      set(found ${candidate})
    endif()
  endforeach()
  if(found)
    install(FILES ${found} DESTINATION licenses RENAME ${name}.txt)
  else()
    message(WARNING "No licence notice of ${name} found (looked for: ${notice_FROM}); "
                    "the Windows zip will lack it")
  endif()
endfunction()

kom_windows_notice(zlib PHRASE "Jean-loup Gailly"
  LINKED libz.a
  FROM /usr/share/doc/libz-mingw-w64-dev/copyright
        /usr/share/doc/libz-mingw-w64/copyright)
kom_windows_notice(pugixml PHRASE "Arseny Kapoulkine"
  LINKED libpugixml.a
  FROM /usr/share/doc/libpugixml-dev/copyright
        /usr/share/doc/libpugixml1v5/copyright)
# Built by build-deps.sh from Debian's expat source, the one of libexpat1.
kom_windows_notice(expat PHRASE "Thai Open Source Software Center"
  LINKED libexpat.a
  FROM /usr/share/doc/libexpat1-dev/copyright
        /usr/share/doc/libexpat1/copyright
        ${KOM_WINDOWS_DEPS}/share/doc/expat/COPYING)
kom_windows_notice(libjpeg-turbo PHRASE "Independent JPEG Group"
  LINKED libjpeg.a
  FROM /usr/share/doc/libjpeg62-turbo-dev/copyright
        /usr/share/doc/libjpeg62-turbo/copyright
        ${KOM_WINDOWS_DEPS}/share/doc/libjpeg-turbo/LICENSE.md)
# The preview's picture decoders, built by build-deps.sh from Debian's
# sources of libpng1.6, giflib and libsquish.
kom_windows_notice(libpng PHRASE "Glenn Randers-Pehrson"
  LINKED libpng16.a libpng.a
  FROM /usr/share/doc/libpng-dev/copyright
        /usr/share/doc/libpng16-16/copyright
        ${KOM_WINDOWS_DEPS}/share/doc/libpng/LICENSE)
kom_windows_notice(giflib PHRASE "Eric S. Raymond"
  LINKED libgif.a
  FROM /usr/share/doc/libgif-dev/copyright
        /usr/share/doc/libgif7/copyright
        ${KOM_WINDOWS_DEPS}/share/doc/giflib/COPYING)
kom_windows_notice(libsquish PHRASE "Simon Brown"
  LINKED libsquish.a
  FROM /usr/share/doc/libsquish-dev/copyright
        /usr/share/doc/libsquish0/copyright
        ${KOM_WINDOWS_DEPS}/share/doc/libsquish/LICENSE.txt)
# Built by build-deps.sh from Debian's gettext source (gettext-runtime/intl),
# under the LGPL; licenses/README.txt says how it may be relinked.
kom_windows_notice(libintl PHRASE "GNU LESSER GENERAL PUBLIC LICENSE"
  LINKED libintl.a
  FROM ${KOM_WINDOWS_DEPS}/share/doc/gettext/libintl-notice.txt)
# The start-up object, the run-time (crt), winpthreads (libpthread.a) and
# the import libraries of the Windows DLLs all come from the mingw-w64
# sources.
kom_windows_notice(mingw-w64 PHRASE "winpthreads"
  LINKED crt2u.o libmingw32.a libmingwex.a libmsvcrt.a libpthread.a
         libkernel32.a libuser32.a libgdi32.a libshell32.a libcomctl32.a libadvapi32.a
         libmsimg32.a libole32.a libuuid.a
  FROM /usr/share/doc/mingw-w64-x86-64-dev/copyright
        /usr/share/doc/mingw-w64-common/copyright)
# libstdc++ and libgcc, under the GCC Runtime Library Exception.
kom_windows_notice(gcc-runtime PHRASE "GCC RUNTIME LIBRARY EXCEPTION"
  LINKED crtbegin.o crtend.o libstdc++.a libgcc.a libgcc_eh.a
  FROM /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
        /usr/share/doc/gcc-mingw-w64-base/copyright)

# Not linked: the font the window carries, a resource of komdrop.exe as of
# the Linux program (see licenses/README.txt).
install(FILES ${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-komdrop-window-font.txt
        DESTINATION licenses RENAME komdrop-window-font.txt)
