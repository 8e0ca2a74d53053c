# Installing the game and packing it for Debian. The install is relocatable: the game finds its
# files at <prefix>/share/volkarin/ from <prefix>/games/volkarin, and writes into the player's
# data folder (an install has no portable marker).
include(GNUInstallDirs)
set(VOLKARIN_APP_ID org.volkarin.Volkarin)

# A game's executable lives in <prefix>/games, as Debian keeps its games.
install(TARGETS volkarin RUNTIME DESTINATION games)

# Exactly the files the game reads; whatever a developer's play left in the game folder stays.
set(_data_files
  ${VOLKARIN_GAME_DIR}/questions_k.txt ${VOLKARIN_GAME_DIR}/questions_k_sum.txt
  ${VOLKARIN_GAME_DIR}/questions_a.txt ${VOLKARIN_GAME_DIR}/questions_a_sum.txt
  ${VOLKARIN_GAME_DIR}/writings_k.txt ${VOLKARIN_GAME_DIR}/writings_a.txt
  ${VOLKARIN_GAME_DIR}/gohome.html)
foreach(cue IN LISTS VOLKARIN_CUES)
  list(APPEND _data_files ${VOLKARIN_GAME_DIR}/${cue}.wav)
endforeach()
install(FILES ${_data_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/volkarin)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VOLKARIN_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VOLKARIN_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/volkarin-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${VOLKARIN_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/volkarin)

# The changelog and the manual page go in compressed, as Debian keeps them; -n leaves the name
# and time out, so the same sources make the same package.
set(_gzipped)
foreach(pair IN ITEMS "changelog|changelog.gz" "volkarin.6|volkarin.6.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 _from)
  list(GET pair 1 _to)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${_to}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/${_from} > ${CMAKE_BINARY_DIR}/packaging/${_to}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${_from} VERBATIM)
  list(APPEND _gzipped ${CMAKE_BINARY_DIR}/packaging/${_to})
endforeach()
add_custom_target(volkarin_docs ALL DEPENDS ${_gzipped})
add_dependencies(volkarin volkarin_docs)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/volkarin)
install(FILES ${CMAKE_BINARY_DIR}/packaging/volkarin.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# cpack -G DEB  ->  volkarin_1.05_amd64.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME volkarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VOLKARIN developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese kana word-guessing game")
# What `apt show` prints under the summary: lines short enough for a terminal.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A hidden word of one to ten kana lies face down as a row of cards. Uncover
it by picking kana on an on-screen keyboard, with the mouse, romaji or an
input method, before the twentieth miss. Once a word ends, the game shows
how it is usually written.

There are two levels, kids and adults, each with its own words and high
score, and a score contest that posts the best score through the web
browser.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The VOLKARIN developers <volkarin@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from dpkg-shlibdeps; the fonts the dialogs are set in, by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-liberation")
# Opens the home page and the contest page in the browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
