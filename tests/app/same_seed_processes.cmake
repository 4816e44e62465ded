# Determinism across processes: two separate runs of the headless battle with the same seed
# must end with the same state hash (nothing carried over in memory, no address or time in
# the hash), and a run with another seed with a different one (the hash follows the battle).
#   cmake -DBULWARK=path -DWORK=folder -P same_seed_processes.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
function(battle name seed out)
  execute_process(COMMAND "${BULWARK}" --headless --scene City --level 1 --waves 1 --seed ${seed} --autopilot
                          --profile "${WORK}/${name}.db" --report "${WORK}/${name}.json"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${name} (seed ${seed}) exited with ${rc}:\n${log}")
  endif()
  file(READ "${WORK}/${name}.json" report)
  string(JSON hash GET "${report}" summary state_hash)
  if(hash STREQUAL "")
    message(FATAL_ERROR "run ${name} reported no state hash")
  endif()
  set(${out} "${hash}" PARENT_SCOPE)
endfunction()
battle(first 7 h1)
battle(second 7 h2)
battle(other 8 h3)
if(NOT h1 STREQUAL h2)
  message(FATAL_ERROR "the same seed gave different state hashes in two processes: ${h1} and ${h2}")
endif()
if(h1 STREQUAL h3)
  message(FATAL_ERROR "seeds 7 and 8 gave the same state hash ${h1}: the hash does not follow the battle")
endif()
message(STATUS "state hash ${h1} in both processes (seed 8: ${h3})")
