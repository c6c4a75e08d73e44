# version_texts() on a table of versions: the four-part version and the
# zero-padded text users see.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScreenModule.cmake)
foreach(case IN ITEMS "6.0.3|6.0.3.0|6.00.003" "1.2|1.2.0.0|1.02.000" "7|7.0.0.0|7.00.000"
                      "10.11.123|10.11.123.0|10.11.123" "2.5.1.9|2.5.1.9|2.05.001")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 version)
  list(GET case 1 want_four)
  list(GET case 2 want_text)
  version_texts(${version} four text)
  if(NOT four STREQUAL want_four OR NOT text STREQUAL want_text)
    message(SEND_ERROR "${version}: got ${four} and ${text}, want ${want_four} and ${want_text}")
  endif()
endforeach()
