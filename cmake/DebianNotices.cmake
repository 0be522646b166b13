# The Debian package's copyright file, and the one list of what of others
# the Linux programs hold: the files the linker took into them from outside
# the build tree (kom_record_links writes a map beside each program) and the
# files compiled into them (kom_embed in src/ui). The copyright file is the
# project's LICENSE followed by the notice of each part that needs one.
# tests/package/test_debian_package.py reads the maps and the list of
# embedded files, and fails when one is held that no line here names, or
# when a named notice is not in the copyright file. A new part needs its
# line here.
#
# kom_debian_notice(<name> PHRASE <text of that notice, or none>
#                   HELD <file names of libraries, objects, embedded files>
#                   [FROM <its notice, appended to the copyright file>])

set(kom_debian_table ${PROJECT_BINARY_DIR}/debian-notices.txt)
set(kom_copyright ${CMAKE_CURRENT_BINARY_DIR}/copyright)
file(WRITE ${kom_debian_table}
     "# notice<TAB>a phrase of it<TAB>the files held under it (;); from cmake/DebianNotices.cmake\n")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kom_copyright_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

function(kom_debian_notice name)
  cmake_parse_arguments(PARSE_ARGV 1 notice "" "PHRASE;FROM" "HELD")
  file(APPEND ${kom_debian_table} "${name}\t${notice_PHRASE}\t${notice_HELD}\n")
  if(notice_FROM)
    file(READ ${notice_FROM} text)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notice_FROM})
    set(kom_copyright_text "${kom_copyright_text}\n\n${text}" PARENT_SCOPE)
  endif()
endfunction()

# The project's own: MIT, the LICENSE above. Its pictures and icon are drawn
# by tools/make_artwork.sh.
kom_debian_notice(kom PHRASE "MIT License"
  HELD banner.jpg idle.jpg busy.jpg icon128.png)
# The C library's start-up files and GCC's, which their licences let any
# program hold without a notice (the GNU C Library's and the GCC Runtime
# Library exceptions).
kom_debian_notice(start-up PHRASE none
  HELD Scrt1.o crt1.o crti.o crtn.o crtbegin.o crtend.o crtbeginS.o crtendS.o libc_nonshared.a
       libgcc.a libgcc_eh.a)
kom_debian_notice(komdrop-window-font PHRASE "WenQuanYi Micro Hei"
  HELD komdrop-window.ttf
  FROM ${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-komdrop-window-font.txt)

file(WRITE ${kom_copyright} "${kom_copyright_text}")
install(FILES ${kom_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR})
