# The simulator's own tests: orv2sim driven through its pseudo-terminal by a Python client.
# One CTest entry per group so they can run side by side (each starts its own simulators).
find_program(ORV_PYTHON3 python3)
if(TARGET orv2sim AND ORV_PYTHON3)
  foreach(group AccessPointTest FrameParserTest SyncModeTest TimeSampleTest WriteTest MemoryTest
                ProcessTest)
    add_test(NAME sim.${group}
             COMMAND ${ORV_PYTHON3} -W ignore ${CMAKE_SOURCE_DIR}/tests/sim/test_sim.py
                     --sim $<TARGET_FILE:orv2sim> ${group})
    set_tests_properties(sim.${group} PROPERTIES TIMEOUT 300 LABELS sim
      ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
