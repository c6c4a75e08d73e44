# Screen modules, each declared once: add_screen_module() makes the package,
# its identity record, its unit table and its export scripts from one call
# (docs/packages.md).

set(_screen_module_dir ${CMAKE_CURRENT_LIST_DIR}/screen-module)

# The two spellings of a three-part version in a module's identity: four
# parts ("6.0.3.0") and its file and product version text ("6.00.003").
function(version_texts version out_four out_text)
  string(REPLACE "." ";" parts "${version}")
  list(APPEND parts 0 0 0)
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts "." four)
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  # Zero-padded to two and three digits.
  string(PREPEND minor "0")
  string(PREPEND patch "00")
  string(REGEX MATCH "..$" minor "${minor}")
  string(REGEX MATCH "...$" patch "${patch}")
  set(${out_four} "${four}" PARENT_SCOPE)
  set(${out_text} "${major}.${minor}.${patch}" PARENT_SCOPE)
endfunction()

# The host's version header, from the project's VERSION: link the target
# `host_version` to include "Version.h". What a user reads (--version, the
# About box) is the project's VERSION as it stands, the package's version.
function(add_version_header)
  set(VERSION_TEXT ${PROJECT_VERSION})
  set(dir ${CMAKE_BINARY_DIR}/generated/version)
  configure_file(${_screen_module_dir}/Version.h.in ${dir}/Version.h @ONLY)
  add_library(host_version INTERFACE)
  target_include_directories(host_version INTERFACE ${dir})
endfunction()

# add_screen_module(NAME
#   PACKAGE_UNIT unit           the package's own unit (generated)
#   UNITS unit...               the module's units, each with
#                               unit::Initialization/Finalization, in order
#   SOURCES file...             their sources
#   FORMS file.form...          form definitions, embedded under the file's
#                               base name in upper case
#   RUN file.run                how `faturamento run` works the screen,
#                               kept in the file's ".bplrun" section
#   REQUIRES package...         required packages, in order
#   [VERSION x.y.z]             default: the project's VERSION
#   LANGUAGE tag LANGUAGE_ID id CODEPAGE n
#   [SCREEN_CODE code SCREEN_CAPTION text]
#   [NO_INSTALL])                a module of the tests: built, never installed
# makes the package NAME.bpl.
function(add_screen_module name)
  cmake_parse_arguments(M "NO_INSTALL"
    "PACKAGE_UNIT;VERSION;LANGUAGE;LANGUAGE_ID;CODEPAGE;SCREEN_CODE;SCREEN_CAPTION;RUN"
    "UNITS;SOURCES;FORMS;REQUIRES" ${ARGN})
  foreach(req PACKAGE_UNIT LANGUAGE LANGUAGE_ID CODEPAGE)
    if(NOT M_${req})
      message(FATAL_ERROR "add_screen_module(${name}): ${req} is required")
    endif()
  endforeach()
  if(NOT M_VERSION)
    set(M_VERSION ${PROJECT_VERSION})
  endif()
  set(target ${name}.bpl)
  set(PACKAGE_UNIT ${M_PACKAGE_UNIT})
  set(NAME ${target})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)

  # The identity record, one key a line as the host reads it.
  version_texts(${M_VERSION} four text)
  set(lines "BPLINFO/1" "Name=${target}" "PackageUnit=${M_PACKAGE_UNIT}" "Kind=package"
            "RunOnly=true" "NeverBuild=true")
  foreach(u IN ITEMS ${M_PACKAGE_UNIT} ${M_UNITS} SysInit)
    list(APPEND lines "Contains=${u}")
  endforeach()
  foreach(r IN LISTS M_REQUIRES)
    list(APPEND lines "Requires=${r}")
  endforeach()
  list(APPEND lines "Version=${four}" "FileVersion=${text}" "ProductVersion=${text}"
                    "Language=${M_LANGUAGE}" "LanguageId=${M_LANGUAGE_ID}" "CodePage=${M_CODEPAGE}")
  if(M_SCREEN_CAPTION OR M_SCREEN_CODE)
    list(APPEND lines "ScreenCaption=${M_SCREEN_CAPTION}" "ScreenCode=${M_SCREEN_CODE}")
  endif()
  set(RECORD "")
  foreach(l IN LISTS lines)
    string(REPLACE "\\" "\\\\" l "${l}")
    string(REPLACE "\"" "\\\"" l "${l}")
    string(APPEND RECORD "    \"${l}\\n\"\n")
  endforeach()
  string(STRIP "${RECORD}" RECORD)
  set(RECORD "    ${RECORD}")
  configure_file(${_screen_module_dir}/PackageInfo.cpp.in ${gen}/PackageInfo.cpp @ONLY)
  configure_file(${_screen_module_dir}/Exports.ld.in ${gen}/Exports.ld @ONLY)
  configure_file(${_screen_module_dir}/Exports.map.in ${gen}/Exports.map @ONLY)

  # The embedded resources: form definitions by the file's base name in upper
  # case.
  set(res_names "")
  set(res_files "")
  foreach(f IN LISTS M_FORMS)
    get_filename_component(base ${f} NAME_WE)
    string(TOUPPER ${base} res)
    list(APPEND res_names ${res})
    list(APPEND res_files ${f})
  endforeach()
  # embed_resource's generated sources include the resource unit too.
  set(scan_sources ${M_SOURCES})
  foreach(res IN LISTS res_names)
    list(APPEND scan_sources ${CMAKE_CURRENT_BINARY_DIR}/res_${res}.cpp)
  endforeach()

  # The unit table, from the includes of the units' sources, at build time.
  set(unit_cpp ${gen}/${M_PACKAGE_UNIT}.cpp)
  set(search ${gen}/include_dirs.txt)
  set(dirs "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  foreach(r IN LISTS M_REQUIRES)
    list(APPEND dirs "$<TARGET_PROPERTY:${r},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  file(GENERATE OUTPUT ${search} CONTENT "$<JOIN:$<REMOVE_DUPLICATES:${dirs}>,\n>\n")
  set(own_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(s IN LISTS M_SOURCES)
    get_filename_component(d ${s} DIRECTORY)
    list(APPEND own_dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES own_dirs)
  # Lists travel with "|" for ";", which a command line would split.
  string(REPLACE ";" "|" units_arg "${M_UNITS}")
  string(REPLACE ";" "|" sources_arg "${scan_sources}")
  string(REPLACE ";" "|" own_arg "${own_dirs}")
  add_custom_command(OUTPUT ${unit_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT=${unit_cpp} -DDEPFILE=${unit_cpp}.d
            -DTEMPLATE=${_screen_module_dir}/PackageUnit.cpp.in -DPACKAGE_UNIT=${M_PACKAGE_UNIT}
            -DUNITS=${units_arg} -DSOURCES=${sources_arg} -DOWN_DIRS=${own_arg} -DSEARCH_FILE=${search}
            -P ${_screen_module_dir}/UnitTable.cmake
    DEPENDS ${scan_sources} ${search} ${_screen_module_dir}/UnitTable.cmake ${_screen_module_dir}/PackageUnit.cpp.in
    DEPFILE ${unit_cpp}.d
    COMMENT "Unit table of ${target}"
    VERBATIM)

  # The run declaration, read from the file like the identity: the host
  # knows the screen's options before any of its code runs.
  set(run_sources "")
  if(M_RUN)
    get_filename_component(run_file ${M_RUN} ABSOLUTE)
    set(run_cpp ${gen}/RunDeclaration.cpp)
    add_custom_command(OUTPUT ${run_cpp}
      COMMAND ${CMAKE_COMMAND} -DIN=${run_file} -DOUT=${run_cpp} -P ${_screen_module_dir}/RunSection.cmake
      DEPENDS ${run_file} ${_screen_module_dir}/RunSection.cmake
      VERBATIM)
    set(run_sources ${run_cpp})
  endif()

  set(no_install "")
  if(M_NO_INSTALL)
    set(no_install NO_INSTALL)
  endif()
  add_bpl(${target} ${no_install} SOURCES ${unit_cpp} ${gen}/PackageInfo.cpp ${run_sources} ${M_SOURCES} REQUIRES ${M_REQUIRES})
  # A module may be opened from a folder of its own, its packages found in the
  # host's: in the build tree its RUNPATH still names the build folder. Its
  # packages are the host's, already loaded, so a run looks none of them up.
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH OFF BUILD_RPATH "\$ORIGIN")
  foreach(res f IN ZIP_LISTS res_names res_files)
    embed_resource(${target} ${res} ${f})
  endforeach()
  # gold is the linker that takes "@GetPackageInfoTable" as a plain name in a
  # script assignment (Exports.ld). Without GNU unique symbols dlclose really
  # unmaps the module, so loading it again starts from its load-time state.
  # Only GCC makes such symbols (and knows the option); clang never does.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
  target_link_options(${target} PRIVATE -fuse-ld=gold
    "LINKER:${gen}/Exports.ld" "LINKER:--version-script=${gen}/Exports.map")
  # CMake orders the link line by the dependency graph; naming the packages
  # first, in the declared order, makes DT_NEEDED list them in that order too.
  # They are the module's declared requirements, kept whether or not it calls
  # into each (--as-needed holds for everything after them).
  # One group: CMake drops a repeated option, the closing --as-needed too.
  set(files "")
  foreach(req IN LISTS M_REQUIRES)
    string(APPEND files " $<TARGET_FILE:${req}>")
  endforeach()
  target_link_options(${target} PRIVATE "SHELL:-Wl,--no-as-needed${files} -Wl,--as-needed")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${gen}/Exports.ld ${gen}/Exports.map)
endfunction()
