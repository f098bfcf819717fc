# Packages made with CPack from the install rules: on Linux a Debian package
# (cpack --preset deb), on Windows a zip (cpack --preset windows-zip) of one
# folder holding the executables, the demo files and a read-me.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME sonafex)
set(CPACK_PACKAGE_VENDOR "Sonafex developers")
set(CPACK_PACKAGE_CONTACT "Sonafex developers <sonafex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for Atari synthesizer editor libraries")
set(CPACK_PACKAGE_DESCRIPTION
    "Sonafex opens the library files (.lib) and semantic files (.sem) that an old
Atari synthesizer editor wrote, lists them as text in a window, and exports
them as text files, byte for byte. sonafex-list does the same from the
command line, one action per run, for batch use. sonafex-collection shows
every patch of many libraries in one window to search, sort, rename and
recategorise them.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(UNIX AND NOT APPLE)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/sonafex)
  set(debian_dir ${PROJECT_SOURCE_DIR}/packaging/debian)
  install(FILES ${debian_dir}/copyright DESTINATION ${doc_dir})
  # Debian wants the package's own changelog beside the copyright, gzipped
  # without a name or time in the header.
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9n -c ${debian_dir}/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
    DEPENDS ${debian_dir}/changelog
    VERBATIM)
  add_custom_target(sonafex-debian-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${doc_dir})

  # The disk images' file types, so the file manager offers Sonafex Collection
  # for them, and the software centre's page. dpkg's triggers of
  # shared-mime-info and desktop-file-utils rebuild their caches on install
  # and removal.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/sonafex.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/org.example.sonafex.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps finds the libraries the binaries link; what is loaded at
  # run time is not among them: libarchive, loaded at the first archive; Qt's
  # SVG plugins, which draw the window icon; and the fonts the text boxes name,
  # DejaVu Sans and FreeSans.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13, libqt6svg6, fonts-dejavu-core, fonts-freefont-ttf")
endif()

if(WIN32)
  # The demo files beside the executables: both programs read d20sem.hru from
  # the folder they start in, which is the executable's own folder when
  # sonafex.exe is double-clicked.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/d20sem.hru ${PROJECT_SOURCE_DIR}/examples/demo.lib
                ${PROJECT_SOURCE_DIR}/examples/demo.sem ${PROJECT_SOURCE_DIR}/examples/odd-names.lib
          DESTINATION .)
  # The demo collection, a folder to open in sonafex-collection.exe.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/collection DESTINATION .)
  # Notepad before Windows 10 shows a file of LF line ends as one line; the
  # source keeps git's LF, the copy in the zip gets CR LF.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  # The licences: ours, and those of the libraries linked into the programs
  # (libarchive and its compression libraries), in licenses\, CR LF too.
  set(licences Sonafex ${PROJECT_SOURCE_DIR}/packaging/windows/LICENSE.txt ${THIRD_PARTY_ARCHIVE_LICENSES})
  set(licence_files "")
  while(licences)
    list(POP_FRONT licences name from)
    set(to ${CMAKE_BINARY_DIR}/packaging/licenses/${name}.txt)
    add_custom_command(OUTPUT ${to}
                       COMMAND ${CMAKE_COMMAND} -DFROM=${from} -DTO=${to} -P ${PROJECT_SOURCE_DIR}/cmake/CrlfCopy.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/cmake/CrlfCopy.cmake third_party_libarchive_build
                       VERBATIM)
    list(APPEND licence_files ${to})
  endwhile()
  add_custom_target(sonafex-licences ALL DEPENDS ${licence_files})
  install(FILES ${licence_files} DESTINATION licenses)

  set(CPACK_GENERATOR ZIP)
  # Also the name of the folder inside it.
  set(CPACK_PACKAGE_FILE_NAME Sonafex-${PROJECT_VERSION}-windows-x64)
endif()

include(CPack)
