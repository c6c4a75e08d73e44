# Writes a screen module's package unit: its unit table, derived from what the
# module's own sources include, and its Initialize and Finalize.
#
# Every quoted include is resolved as the compiler resolves it (the including
# file's folder first, then the search folders); a header outside the module's
# own folders is a unit of a required package, named after its file unless it
# declares another name ('UnitName = "..."'). Units are listed depth first in
# the order they are included, each after the units it uses, as a unit is
# initialized after those it uses; System and SysInit, which every unit uses,
# come first, the module's own units last.
#
# In: OUT, DEPFILE, TEMPLATE, PACKAGE_UNIT, UNITS (;-list of units with
# Initialization/Finalization), SOURCES (;-list), OWN_DIRS (;-list),
# SEARCH_FILE (a file of search folders, one a line).

cmake_minimum_required(VERSION 3.25)

file(STRINGS "${SEARCH_FILE}" search_dirs)
foreach(v UNITS SOURCES OWN_DIRS)
  string(REPLACE "|" ";" ${v} "${${v}}")
endforeach()

set(host_units "")
set(seen "")
set(scanned "")

function(resolve name from out)
  get_filename_component(here "${from}" DIRECTORY)
  foreach(d IN LISTS here search_dirs)
    if(d AND EXISTS "${d}/${name}" AND NOT IS_DIRECTORY "${d}/${name}")
      file(REAL_PATH "${d}/${name}" p)
      set(${out} "${p}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(is_own file out)
  foreach(d IN LISTS OWN_DIRS)
    file(REAL_PATH "${d}" rd)
    string(FIND "${file}" "${rd}/" at)
    if(at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(unit_name file out)
  file(STRINGS "${file}" decl REGEX "UnitName *= *\"[A-Za-z_0-9]+\"")
  if(decl)
    list(GET decl 0 decl)
    string(REGEX REPLACE ".*UnitName *= *\"([A-Za-z_0-9]+)\".*" "\\1" n "${decl}")
  else()
    get_filename_component(n "${file}" NAME_WE)
  endif()
  set(${out} "${n}" PARENT_SCOPE)
endfunction()

# Depth first: a header's own includes are listed before it.
function(scan file)
  list(APPEND scanned "${file}")
  set(scanned "${scanned}" PARENT_SCOPE)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(l IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${l}")
    resolve("${inc}" "${file}" path)
    if(NOT path)
      message(FATAL_ERROR "${file}: '${inc}' is in none of the module's include folders")
    endif()
    if(path IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${path}")
    set(seen "${seen}" PARENT_SCOPE)
    scan("${path}")
    set(seen "${seen}" PARENT_SCOPE)
    set(scanned "${scanned}" PARENT_SCOPE)
    is_own("${path}" own)
    if(NOT own)
      unit_name("${path}" n)
      if(NOT n IN_LIST host_units AND NOT n STREQUAL "System" AND NOT n STREQUAL "SysInit")
        list(APPEND host_units "${n}")
      endif()
    endif()
    set(host_units "${host_units}" PARENT_SCOPE)
  endforeach()
endfunction()

foreach(src IN LISTS SOURCES)
  file(REAL_PATH "${src}" src)
  scan("${src}")
endforeach()

set(entries "")
foreach(u IN ITEMS System SysInit ${host_units} ${PACKAGE_UNIT})
  string(APPEND entries "    {\"${u}\", nullptr, nullptr, 0},\n")
endforeach()
set(decls "")
foreach(u IN LISTS UNITS)
  string(APPEND entries "    {\"${u}\", &${u}::Initialization, &${u}::Finalization, 0},\n")
  string(APPEND decls "namespace ${u} {\nvoid Initialization();\nvoid Finalization();\n}  // namespace ${u}\n")
endforeach()
string(STRIP "${entries}" UNIT_ENTRIES)
string(STRIP "${decls}" UNIT_DECLARATIONS)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)

# The table follows every header read: a changed include anywhere regenerates it.
list(REMOVE_DUPLICATES scanned)
list(JOIN scanned " \\\n  " deps)
file(WRITE "${DEPFILE}" "${OUT}: \\\n  ${deps}\n")
