# Read by CTest after the discovered e2e tests. The tests that check the exact
# audio output run alone: a sound channel refills each half of its ring within
# the half's play time (150 ms for a sound effect), and on a machine that runs
# the whole suite at once a starved streaming thread lets the ring replay a
# stale half, which these tests rightly count as wrong output.
foreach(name IN LISTS test_e2e_TESTS)
  if(name MATCHES "^(SoundChanges|SoundGame)\\.")
    set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
# Fifty starts of the real program, each killed while it saves.
foreach(name IN LISTS test_e2e_TESTS)
  if(name MATCHES "^SaveKill\\.")
    set_tests_properties("${name}" PROPERTIES TIMEOUT 600)
  endif()
endforeach()
