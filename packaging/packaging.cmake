# Installing the game and packing it for Debian. The install is relocatable: the game finds its
# files at <prefix>/share/volkarin/ from <prefix>/games/volkarin, and writes into the player's
# data folder (an install has no portable marker). One cpack run makes two packages from two
# components: `volkarin` (the game) and `volkarin-contest-server` (the contest server, its
# systemd unit, its guide and the game's web build when there is one; nothing of Qt or SDL).
include(GNUInstallDirs)
set(VOLKARIN_APP_ID org.volkarin.Volkarin)

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)
# A game's executable lives in <prefix>/games, as Debian keeps its games.
install(TARGETS volkarin RUNTIME DESTINATION games COMPONENT game)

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

if(VOLKARIN_SERVER)
  install(TARGETS volkarin-contest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  # Under /usr like everything of the package; systemd reads units there too.
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/server/volkarin-contest.service DESTINATION lib/systemd/system
    COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/contest-server.md ${CMAKE_SOURCE_DIR}/docs/contest-entries.md
    ${CMAKE_SOURCE_DIR}/docs/school-guide.md ${CMAKE_SOURCE_DIR}/docs/teacher-guide.md
    ${CMAKE_SOURCE_DIR}/packaging/server/nginx-volkarin-contest.conf ${CMAKE_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/volkarin-contest-server COMPONENT server)
  # Found by the server from <prefix>/bin as <prefix>/share/locale.
  install(FILES ${VOLKARIN_CONTEST_MO} DESTINATION ${CMAKE_INSTALL_DATADIR}/locale/ja/LC_MESSAGES COMPONENT server)
  # The game's web build, when there is one at packing time (VOLKARIN_WEB_SITE in cpack's
  # environment, else the configured folder): `serve` finds it at <prefix>/share/volkarin-contest/site
  # from <prefix>/bin. Without one the package is the server alone, and /play/ has no game.
  install(CODE "
    set(_site \"${VOLKARIN_WEB_SITE}\")
    if(DEFINED ENV{VOLKARIN_WEB_SITE})
      set(_site \"\$ENV{VOLKARIN_WEB_SITE}\")
    endif()
    if(EXISTS \"\${_site}/index.html\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/volkarin-contest/site\"
        TYPE DIRECTORY FILES \"\${_site}/\" PATTERN \".*\" EXCLUDE)
    endif()" COMPONENT server)
endif()

# The changelog and the manual page go in compressed, as Debian keeps them; -n leaves the name
# and time out, so the same sources make the same package.
set(_gzipped)
foreach(pair IN ITEMS "changelog|changelog.gz" "volkarin.6|volkarin.6.gz" "server/volkarin-contest.1|volkarin-contest.1.gz")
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
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/volkarin
  COMPONENT game)
install(FILES ${CMAKE_BINARY_DIR}/packaging/volkarin.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
if(VOLKARIN_SERVER)
  # One source, one changelog: the server's package carries it too.
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/volkarin-contest-server COMPONENT server)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/volkarin-contest.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT server)
endif()

# cpack -G DEB  ->  volkarin_1.05_amd64.deb and volkarin-contest-server_1.05_amd64.deb
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(VOLKARIN_SERVER)
  set(CPACK_COMPONENTS_ALL game server)
else()
  set(CPACK_COMPONENTS_ALL game)
endif()
set(CPACK_DEBIAN_GAME_PACKAGE_NAME volkarin)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME volkarin-contest-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "score-contest server for the VOLKARIN game
The server a class, a club or a community runs to take the entries that the
VOLKARIN game's contest page posts and to show the rankings: one program with
an embedded SQLite store, and a systemd unit.")
set(CPACK_PACKAGE_NAME volkarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VOLKARIN developers")
# Each package's description starts with its own summary line. No package-wide summary is set:
# cpack would put it above every component's description, the server's too.
# What `apt show` prints under the summary: lines short enough for a terminal.
set(CPACK_DEBIAN_GAME_DESCRIPTION "Japanese kana word-guessing game
A hidden word of one to ten kana lies face down as a row of cards. Uncover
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
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-liberation")
# Opens the home page and the contest page in the browser.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "nginx, sqlite3")
include(CPack)
