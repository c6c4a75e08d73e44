# The manual page against the program's own help: for the window's start and
# for each command, the options its --help names (every "--word") are the
# ones its section of the page describes. --help itself, which every command
# takes, is compared only for the start; --help-all, Qt's own list of its
# generic options, is not the program's.
# cmake -DEXE=faturamento -DMAN=faturamento.1 -DOPTIONS=OPTIONS -P ManPage.cmake
# (OPTIONS: the title of the page's options section in its language)

# The options named in text: "--word" in help output, "\-\-word" in roff.
function(options_of text out)
  string(REPLACE "\\-" "-" text "${text}")
  string(REGEX MATCHALL "--[a-z][a-z0-9-]*" opts "${text}")
  list(REMOVE_DUPLICATES opts)
  list(REMOVE_ITEM opts --help-all)
  list(SORT opts)
  set(${out} "${opts}" PARENT_SCOPE)
endfunction()

file(READ ${MAN} man)
# The page's sections and subsections, one per element: "SH NAME\ntext...".
string(REPLACE ";" "," man "${man}")
string(REGEX REPLACE "\n\\.(SH|SS) " ";\\1 " parts "${man}")

set(commands "" run demo-db inspect)
foreach(cmd IN LISTS commands)
  if(cmd STREQUAL "")
    set(header "SH ${OPTIONS}")
    execute_process(COMMAND ${EXE} --help OUTPUT_VARIABLE help ERROR_VARIABLE err)
    string(APPEND help "${err}")
    # The start's help also shows each command's synopsis; those lines are
    # the commands' own.
    string(REPLACE ";" "," help "${help}")
    string(REPLACE "\n" ";" lines "${help}")
    set(help "")
    foreach(l IN LISTS lines)
      if(NOT l MATCHES "faturamento (run|demo-db|inspect)( |$)")
        string(APPEND help "${l}\n")
      endif()
    endforeach()
  else()
    string(REPLACE "-" "\\-" roff_cmd "${cmd}")
    set(header "SS ${roff_cmd}")
    # The page's run is the billing screen's, whose options its module
    # declares: they are that screen's help.
    set(args ${cmd})
    if(cmd STREQUAL "run")
      list(APPEND args FAI13000)
    endif()
    execute_process(COMMAND ${EXE} ${args} --help OUTPUT_VARIABLE help ERROR_VARIABLE err)
    string(APPEND help "${err}")
    options_of("${help}" from_help)
    list(REMOVE_ITEM from_help --help)
    # A command that knows no --help shows its usage when given nothing.
    if(from_help STREQUAL "")
      execute_process(COMMAND ${EXE} ${cmd} OUTPUT_VARIABLE help ERROR_VARIABLE err)
      string(APPEND help "${err}")
    endif()
  endif()
  options_of("${help}" from_help)
  set(section "")
  foreach(p IN LISTS parts)
    string(FIND "${p}" "\n" eol)
    string(SUBSTRING "${p}" 0 ${eol} title)
    if(title STREQUAL header)
      set(section "${p}")
    endif()
  endforeach()
  if(section STREQUAL "")
    message(SEND_ERROR "the manual page has no section '.${header}'")
    continue()
  endif()
  options_of("${section}" from_man)
  if(NOT cmd STREQUAL "")
    list(REMOVE_ITEM from_help --help)
    list(REMOVE_ITEM from_man --help)
  endif()
  if(NOT from_help STREQUAL from_man)
    set(missing ${from_help})
    set(stale ${from_man})
    foreach(o IN LISTS from_man)
      list(REMOVE_ITEM missing ${o})
    endforeach()
    foreach(o IN LISTS from_help)
      list(REMOVE_ITEM stale ${o})
    endforeach()
    message(SEND_ERROR "faturamento ${cmd}: not in the manual page: [${missing}]; "
                       "in the manual page but not in --help: [${stale}]")
  endif()
endforeach()
