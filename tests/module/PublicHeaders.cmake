# The host packages' public headers (each package folder's own *.h, the
# include path of a screen module) include no Qt header: a screen is written
# against the host's interfaces, and the Qt side stays in the packages'
# private folders.
# cmake -DROOT=<source dir> -P PublicHeaders.cmake
file(GLOB headers ${ROOT}/host/rtl/*.h ${ROOT}/host/vcl/*.h ${ROOT}/host/db/*.h ${ROOT}/host/kor/*.h
     ${ROOT}/host/qr/*.h ${ROOT}/host/frm/*.h ${ROOT}/host/lib/*.h ${ROOT}/host/ger/*.h)
set(bad "")
foreach(h IN LISTS headers)
  file(STRINGS ${h} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q([A-Z]|t)")
  if(lines)
    file(RELATIVE_PATH rel ${ROOT} ${h})
    list(APPEND bad "${rel}: ${lines}")
  endif()
endforeach()
list(LENGTH headers n)
if(n LESS 20)
  message(FATAL_ERROR "only ${n} public headers found under ${ROOT}/host")
endif()
if(bad)
  string(REPLACE ";" "\n  " bad "${bad}")
  message(FATAL_ERROR "public headers that include Qt:\n  ${bad}")
endif()
