# Runs the counting build of vesk on each example program, afresh.
#   cmake -DTRAIN=program -DCOUNTS=dir -DWORK=dir -DEXAMPLES=a.s;b.s
#         -DSTAMP=file -P train.cmake
cmake_minimum_required(VERSION 3.25)

# Counts add up across runs, so those of earlier builds go first.
file(GLOB old "${COUNTS}/*.gcda")
if(old)
  file(REMOVE ${old})
endif()

# vesk writes each object file beside its source: run on copies.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(example IN LISTS EXAMPLES)
  get_filename_component(name "${example}" NAME)
  file(COPY_FILE "${example}" "${WORK}/${name}")
  # error.s fails on purpose; only a crash or a missing program is wrong.
  execute_process(COMMAND "${TRAIN}" "${name}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT status MATCHES "^[01]$")
    message(FATAL_ERROR "vesk_train ${name}: ${status}")
  endif()
endforeach()
file(TOUCH "${STAMP}")
