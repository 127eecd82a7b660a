# Installing the game: bin/bloomwick, its data under share/bloomwick/ (found from the
# executable's own place, see DataDir in src/app/runner.h), a desktop entry, icons drawn by
# the game itself, AppStream metadata; `cpack -G DEB` packs the same tree.
include(GNUInstallDirs)
set(BW_APP_ID org.bloomwick.Bloomwick)

# The icons: the game renders its icon scene at each size the icon theme expects.
set(BW_ICON_SIZES 64 128 256 512)
set(BW_ICON_FILES "")
foreach(size ${BW_ICON_SIZES})
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${BW_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${CMAKE_COMMAND} -E env SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy BLOOMWICK_DATA_DIR=${PROJECT_SOURCE_DIR}
            $<TARGET_FILE:bloomwick> --headless --mute --log-level error --scene ${PROJECT_SOURCE_DIR}/assets/icon/icon.json
            --prefs ${PROJECT_BINARY_DIR}/icons/prefs.json --window ${size}x${size} --frames 3 --screenshot ${png}
    DEPENDS bloomwick ${PROJECT_SOURCE_DIR}/assets/icon/icon.json
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND BW_ICON_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(bloomwick_icons ALL DEPENDS ${BW_ICON_FILES})

install(TARGETS bloomwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY assets/scenes assets/input DESTINATION ${CMAKE_INSTALL_DATADIR}/bloomwick/assets
        PATTERN "test" EXCLUDE)
install(FILES packaging/${BW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${BW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME bloomwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "The Bloomwick developers <bloomwick@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The runtime libraries it links, as dpkg-shlibdeps reads them off the binary; the fonts
# the text is drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
