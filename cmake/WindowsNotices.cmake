# The licence notices of the libraries linked statically into kom.exe and
# komdrop.exe, which their licences ask to travel with the programs. They are
# taken from the Debian packages (or the Debian sources built by
# tools/windows/build-deps.sh) that the programs are built from, so that the
# notices match the code inside. licenses/README.txt says which is which.

set(kom_notice_names zlib pugixml libjpeg-turbo mingw-w64 gcc-runtime)
set(kom_notice_zlib
    /usr/share/doc/libz-mingw-w64-dev/copyright
    /usr/share/doc/libz-mingw-w64/copyright)
set(kom_notice_pugixml
    /usr/share/doc/libpugixml-dev/copyright
    /usr/share/doc/libpugixml1v5/copyright)
set(kom_notice_libjpeg-turbo
    /usr/share/doc/libjpeg62-turbo-dev/copyright
    /usr/share/doc/libjpeg62-turbo/copyright
    ${KOM_WINDOWS_DEPS}/share/doc/libjpeg-turbo/LICENSE.md)
# The run-time (crt) and winpthreads both come from the mingw-w64 sources.
set(kom_notice_mingw-w64
    /usr/share/doc/mingw-w64-x86-64-dev/copyright
    /usr/share/doc/mingw-w64-common/copyright)
# libstdc++ and libgcc, under the GCC Runtime Library Exception.
set(kom_notice_gcc-runtime
    /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
    /usr/share/doc/gcc-mingw-w64-base/copyright)

foreach(name IN LISTS kom_notice_names)
  set(found "")
  foreach(candidate IN LISTS kom_notice_${name})
    if(NOT found AND EXISTS ${candidate})
      set(found ${candidate})
    endif()
  endforeach()
  if(found)
    install(FILES ${found} DESTINATION licenses RENAME ${name}.txt)
  else()
    message(WARNING "No licence notice of ${name} found (looked for: ${kom_notice_${name}}); "
                    "the Windows zip will lack it")
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows/THIRD-PARTY.txt DESTINATION licenses RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-komdrop-window-font.txt
        DESTINATION licenses RENAME komdrop-window-font.txt)
