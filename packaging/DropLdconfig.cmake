# Run by cpack after the Debian package is made (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package whose shared objects lie under /usr/lib maintainer
# scripts that run ldconfig, whatever the folder; the host's packages keep to
# a private folder that the loader's cache never names and are found through
# RUNPATH, so the package is made again without those two scripts.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/no-ldconfig)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${script})
      file(STRINGS ${tree}/DEBIAN/${script} lines)
      list(FILTER lines EXCLUDE REGEX "^(#!|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|fi|[ \t]*ldconfig|[ \t]*$)")
      if(lines)
        message(FATAL_ERROR "${script} does more than run ldconfig: ${lines}")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
    endif()
  endforeach()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
