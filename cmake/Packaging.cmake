# Packages, built with cpack from an install of the build tree:
#   Linux:   kom_<version>_<arch>.deb  (programs, desktop entry, file type,
#            icons, manual, completion, licence; dependencies found by
#            dpkg-shlibdeps)
#   Windows: kom-<version>-windows-x64.zip  (kom.exe, komdrop.exe, komview.exe, README,
#            licence and the notices of the libraries linked into them)
# The version is the project's, as for kom --version.

set(CPACK_PACKAGE_NAME kom)
set(CPACK_PACKAGE_VENDOR "The kom authors")
set(CPACK_PACKAGE_CONTACT "The kom authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Unpack, pack, update and check KOM game archives")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kom-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # komdrop's messages are Chinese: a font that draws them.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk")
  # Caja shows the file-manager actions only through caja-actions, which
  # Debian's caja does not pull in.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, caja-actions")
  # cpack puts the summary above it and formats it for the control file.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "kom converts between a game's KOM archives and plain folders: the
command-line program kom (unpack, extract, cat, pack, update, list,
verify) and the drop window komdrop, which unpacks an archive or packs a
folder dropped on it.")
endif()

include(CPack)
