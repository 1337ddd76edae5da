# Runs zova-tree on the sample documents and on broken inputs, and checks
# its output, messages and exit status.
# Variables: ZOVA_TREE (the program), SAMPLES, CASES (this directory), WORK.

file(MAKE_DIRECTORY ${WORK})

# run(<name> <expected exit> [INPUT file] ARGS ...): sets <name>_out and <name>_err.
function(run name expected_exit)
  cmake_parse_arguments(RUN "" "INPUT" "ARGS" ${ARGN})
  set(input_option)
  if(RUN_INPUT)
    set(input_option INPUT_FILE ${RUN_INPUT})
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
foreach(args "--chunk;0" "--chunk" "--bogus;x.xml" "a.xml;b.xml" "")
  run(usage 2 ARGS ${args})
  expect_match("usage '${args}'" "${usage_err}" "usage: zova-tree")
endforeach()
