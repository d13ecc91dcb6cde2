# The manual pages of dubext, dubext-menu and dubhost, made at build time by help2man from
# the programs' own --help and --version, so that no hand-kept copy can drift
# from what the programs say. Installed gzipped, as Debian wants them.
option(BRINDLE_MAN_PAGES "Make the manual pages with help2man" ON)
if(NOT BRINDLE_MAN_PAGES)
  return()
endif()
find_program(HELP2MAN_EXECUTABLE help2man)
if(NOT HELP2MAN_EXECUTABLE)
  message(FATAL_ERROR "help2man is needed for the manual pages: run scripts/setup.sh, "
                      "or configure with -DBRINDLE_MAN_PAGES=OFF")
endif()

set(brindle_man_dir ${CMAKE_BINARY_DIR}/man)
set(brindle_man_pages)
# help_option: dubext shows every subcommand with --help-all.
function(brindle_man_page program summary help_option)
  set(page ${brindle_man_dir}/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${brindle_man_dir}
    # Neither program needs a display for its help; the sanitizer build's leak
    # report at exit would fail the page.
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${HELP2MAN_EXECUTABLE} --no-info --section=1 --name=${summary}
            --help-option=${help_option} --version-option=--version
            --output=${page} $<TARGET_FILE:${program}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${program}
    COMMENT "Manual page of ${program}"
    VERBATIM)
  set(brindle_man_pages ${brindle_man_pages} ${page}.gz PARENT_SCOPE)
endfunction()

brindle_man_page(dubext "match movies with recorder files and replace their sound" --help-all)
brindle_man_page(dubext-menu "the context-menu item for a selection, answered quickly for file managers" --help)
brindle_man_page(dubhost "the settings window of the movie sound replacer" --help)
add_custom_target(man_pages ALL DEPENDS ${brindle_man_pages})
install(FILES ${brindle_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
