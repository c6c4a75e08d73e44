# A host package or screen module: a shared library whose file name and SONAME
# are the package name itself (no "lib" prefix, no ".so" suffix), finding its
# peers beside it through RUNPATH $ORIGIN. --as-needed keeps in its dynamic
# section only the libraries whose symbols it uses: what a target's link
# interface drags in (Qt's OpenGL libraries with its Gui, Qt's Sql with the
# database layer) and uses not is left out, and the loader maps nothing for
# it. A screen module's required packages are the exception
# (ScreenModule.cmake): they are its declared list, used or not. Installed, the packages keep
# to the host's private library folder, their RUNPATH unchanged: a package
# is linked with the RUNPATH it is installed with, "$ORIGIN" alone, as the
# build tree's RUNPATH would name the build folder and pad the entry with
# empty elements (the current directory) for install to rewrite, and the
# loader would look for every system library it needs in both first.
# Inline functions stay inside the package that compiled them: every one
# exported is one more symbol the loader looks up for each run, and no
# package compares their addresses across packages. Their static locals stay
# exported, so the one copy of each is still the host's. Classes and
# functions that are not inline are all exported as before.
function(add_bpl target)
  cmake_parse_arguments(BPL "NO_INSTALL" "" "SOURCES;REQUIRES;QT" ${ARGN})
  add_library(${target} SHARED ${BPL_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${target}"
    NO_SONAME OFF
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "\$ORIGIN"
    CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE "LINKER:-O1" "LINKER:--as-needed" "LINKER:--enable-new-dtags" "LINKER:-soname,${target}")
  foreach(req IN LISTS BPL_REQUIRES)
    target_link_libraries(${target} PUBLIC ${req})
  endforeach()
  foreach(q IN LISTS BPL_QT)
    target_link_libraries(${target} PRIVATE Qt6::${q})
  endforeach()
  if(NOT BPL_NO_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION ${FATURAMENTO_INSTALL_PKGLIBDIR})
  endif()
endfunction()

# Embeds a text resource (form definition and the like) into a target. The
# resource is registered under NAME when the library is loaded.
function(embed_resource target name file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/res_${name}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# A client library that target opens on its first call (LazyLib.h) instead of
# linking it: the soname read from the library found is given to the code as
# the definition define, and the target must link with no symbol left
# undefined, so that a call not declared lazily fails the build, not the start.
function(lazy_client_library target define library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCH "SONAME +([^\n]+)" _ "${dump}")
  if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no soname in ${library}")
  endif()
  set(soname "${CMAKE_MATCH_1}")
  target_compile_definitions(${target} PRIVATE ${define}="${soname}")
  # A sanitizer's run-time is the executable's, so its packages are left with
  # its symbols undefined on purpose. Its leak checker also cannot walk the
  # thread-local storage of a library opened after start, so there the
  # library is mapped at start as well and opening it finds it loaded.
  # The package calls nothing of it directly, so --as-needed would leave it
  # out: it is named apart from that rule.
  if(FATURAMENTO_SANITIZE OR FATURAMENTO_FUZZ)
    target_link_options(${target} PRIVATE "SHELL:-Wl,--no-as-needed ${library} -Wl,--as-needed")
  else()
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  # Nothing links the library any more, so the package's dependencies found
  # from what is linked would leave it out; name the Debian package that
  # holds it for the package's own list.
  get_filename_component(dir "${library}" DIRECTORY)
  get_filename_component(real "${dir}/${soname}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND owner MATCHES "^([^:,]+)")
    set_property(GLOBAL APPEND PROPERTY LAZY_CLIENT_PACKAGES "${CMAKE_MATCH_1}")
  endif()
endfunction()
