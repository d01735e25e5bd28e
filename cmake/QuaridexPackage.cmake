# The bash completion of quaridex-base and the Debian package of everything `cmake --install`
# puts in place (`make package`: build/quaridex_VERSION_ARCH.deb).

# bash-completion looks for a command's completion under the command's own name. Its
# folder comes from bash-completion's pkg-config file when there is one, taken relative to
# that file's prefix so that it lands under our own prefix.
set(completions_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(BASH_COMPLETION QUIET bash-completion)
  if(BASH_COMPLETION_FOUND)
    pkg_get_variable(bash_completion_prefix bash-completion prefix)
    pkg_get_variable(bash_completion_dir bash-completion completionsdir)
    string(FIND "${bash_completion_dir}" "${bash_completion_prefix}/" at)
    if(at EQUAL 0)
      string(LENGTH "${bash_completion_prefix}/" prefix_length)
      string(SUBSTRING "${bash_completion_dir}" ${prefix_length} -1 completions_dir)
    endif()
  endif()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/quaridex-base.bash
  DESTINATION ${completions_dir} RENAME quaridex-base)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUARIDEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen word retrieval in prepared text bases")
set(CPACK_PACKAGE_DESCRIPTION
  "quaridex searches a text base, a text laid out in fixed line slots with
a sorted word list and an index of every occurrence, on a full 80x25
terminal screen. A query is one word or two joined by AND, OR or NOT,
where AND and NOT count two words as meeting within two lines. The hits
are listed twenty to a page with their line numbers and excerpts; a
picked hit shows eleven lines of context, from where the text can be
read line by line. quaridex-base builds text bases from plain text,
checks them and queries them from the shell. The user manual comes as
a text base ready to open.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Files owned by root whatever user builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs without their symbols, as Debian ships them, and without the sections that
# only name the compiler (.comment, .note), as Debian's own strip leaves them.
set(CPACK_STRIP_FILES ON)
foreach(program quaridex quaridex-base)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
endif()")
endforeach()
include(CPack)
