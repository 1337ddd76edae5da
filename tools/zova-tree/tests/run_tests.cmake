# Runs zova-tree on the sample documents and on broken inputs, and checks
# its output, messages and exit status.
# Variables: ZOVA_TREE (the program), SAMPLES, CASES (this directory), WORK,
# VERSION (the project's), MANUAL (the manual page).

file(MAKE_DIRECTORY ${WORK})

# run(<name> <expected exit> [INPUT file] ARGS ...): sets <name>_out and <name>_err.
function(run name expected_exit)
  cmake_parse_arguments(RUN "" "INPUT;IN_DIR" "ARGS" ${ARGN})
  set(input_option)
  if(RUN_INPUT)
    set(input_option INPUT_FILE ${RUN_INPUT})
  endif()
  if(RUN_IN_DIR)
    list(APPEND input_option WORKING_DIRECTORY ${RUN_IN_DIR})
  endif()
  execute_process(COMMAND ${ZOVA_TREE} ${RUN_ARGS} ${input_option}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_exit)
    message(SEND_ERROR "${name}: exit ${status}, expected ${expected_exit}\nstderr: ${err}")
  endif()
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_equal name actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${name}: output differs\n--- got:\n${actual}--- expected:\n${expected}")
  endif()
endfunction()

function(expect_match name text regex)
  if(NOT text MATCHES "${regex}")
    message(SEND_ERROR "${name}: '${text}' does not match '${regex}'")
  endif()
endfunction()

# Each sample's outline, also in tiny chunks (every cut must give the same
# tree) and from standard input.
foreach(sample order catalogue namespaces greetings-utf16)
  file(READ ${CASES}/expected/${sample}.txt expected)
  run(whole 0 ARGS ${SAMPLES}/${sample}.xml)
  expect_equal("${sample}" "${whole_out}" "${expected}")
  foreach(chunk 1 7)
    run(chunked 0 ARGS --chunk ${chunk} ${SAMPLES}/${sample}.xml)
    expect_equal("${sample} --chunk ${chunk}" "${chunked_out}" "${expected}")
  endforeach()
  run(piped 0 INPUT ${SAMPLES}/${sample}.xml ARGS -)
  expect_equal("${sample} from standard input" "${piped_out}" "${expected}")
endforeach()

# Control characters, quotes and backslashes are shown escaped.
file(READ ${CASES}/expected/escapes.txt expected)
run(escapes 0 ARGS ${CASES}/escapes.xml)
expect_equal("escapes" "${escapes_out}" "${expected}")

# Statistics instead of the tree.
run(stats 0 ARGS --stats ${SAMPLES}/order.xml)
expect_match("--stats" "${stats_out}"
             "^tags: 3\nattributes: 4\nmax depth: 2\ninput bytes: [0-9]+\nparse time: [0-9.]+ s\nspeed: ")
file(SIZE ${SAMPLES}/order.xml order_size)
expect_match("--stats bytes" "${stats_out}" "input bytes: ${order_size}\n")

# A rejected document: exit 1, one line on stderr with expat's reason and
# place, nothing on stdout.
set(reason "^zova-tree: [^\n]*mismatched.xml: not a well-formed document: mismatched tag at line 3, column 14\n$")
run(rejected 1 ARGS ${CASES}/mismatched.xml)
expect_match("rejected file" "${rejected_err}" "${reason}")
expect_equal("rejected file stdout" "${rejected_out}" "")
run(rejected_stdin 1 INPUT ${CASES}/mismatched.xml ARGS --chunk 5 -)
expect_match("rejected stdin" "${rejected_stdin_err}"
             "^zova-tree: \\(standard input\\): not a well-formed document: mismatched tag at line 3, column 14\n$")
file(WRITE ${WORK}/empty.xml "")
run(empty 1 ARGS ${WORK}/empty.xml)
expect_match("empty file" "${empty_err}" "not a well-formed document: no element found at line 1, column 1\n$")

# Unreadable input: exit 2 with the system's reason.
run(missing 2 ARGS ${WORK}/no-such-file.xml)
expect_match("missing file" "${missing_err}" "^zova-tree: [^\n]*no-such-file.xml: No such file or directory\n$")
run(directory 2 ARGS ${WORK})
expect_match("directory" "${directory_err}" "Is a directory\n$")

# Bad usage: exit 2 with the usage text.
foreach(args "--chunk;0" "--chunk" "--bogus;x.xml" "a.xml;b.xml" "" "--;a.xml;b.xml" "--")
  run(usage 2 ARGS ${args})
  expect_match("usage '${args}'" "${usage_err}" "usage: zova-tree")
  expect_equal("usage '${args}' stdout" "${usage_out}" "")
endforeach()

# "--" ends the options: a file whose name starts with "-" is read, and so
# is one named like an option.
file(READ ${CASES}/expected/order.txt expected)
file(COPY_FILE ${SAMPLES}/order.xml ${WORK}/-order.xml)
file(COPY_FILE ${SAMPLES}/order.xml ${WORK}/--stats)
run(dashed 0 IN_DIR ${WORK} ARGS -- -order.xml)
expect_equal("-- -order.xml" "${dashed_out}" "${expected}")
run(dashed_stats 0 IN_DIR ${WORK} ARGS --chunk 3 -- --stats)
expect_equal("-- --stats" "${dashed_stats_out}" "${expected}")
run(dashed_stdin 0 INPUT ${SAMPLES}/order.xml ARGS -- -)
expect_equal("-- -" "${dashed_stdin_out}" "${expected}")

# --version: the library's version; it wins over a FILE, as --help does.
foreach(args "--version" "--version;nothing.xml")
  run(version 0 ARGS ${args})
  expect_equal("${args}" "${version_out}" "zova-tree (bkZova ${VERSION})\n")
endforeach()

# --help lists every option and exit status of the manual page.
foreach(args "--help" "-h" "--stats;-h")
  run(help 0 ARGS ${args})
  expect_match("${args}" "${help_out}" "^usage: zova-tree ")
endforeach()
file(READ ${MANUAL} manual)
string(REGEX MATCH "\n\\.SH OPTIONS\n.*\n\\.SH EXIT STATUS\n" manual_options "${manual}")
string(REGEX MATCHALL "\\.B[IR]? ([^ \n]+)" manual_option_lines "${manual_options}")
set(manual_option_count 0)
foreach(line IN LISTS manual_option_lines)
  string(REGEX REPLACE "^\\.B[IR]? " "" option "${line}")
  string(REPLACE "\\-" "-" option "${option}")
  string(REGEX REPLACE "\"" "" option "${option}")
  if(option MATCHES "^-")
    math(EXPR manual_option_count "${manual_option_count} + 1")
    string(FIND "${help_out}" "  ${option}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "--help does not list ${option}, which the manual page has")
    endif()
  endif()
endforeach()
if(manual_option_count LESS 5)
  message(SEND_ERROR "only ${manual_option_count} options found in the manual page")
endif()
string(REGEX MATCH "\n\\.SH EXIT STATUS\n.*\n\\.SH EXAMPLE" manual_status "${manual}")
string(REGEX MATCHALL "\n\\.B [0-9]+\n" manual_statuses "${manual_status}")
list(LENGTH manual_statuses status_count)
if(NOT status_count EQUAL 4)
  message(SEND_ERROR "the manual page lists ${status_count} exit statuses, not 4")
endif()
foreach(status IN LISTS manual_statuses)
  string(REGEX REPLACE "[^0-9]" "" status "${status}")
  expect_match("--help, exit status ${status}" "${help_out}" "\n  ${status}  ")
endforeach()
