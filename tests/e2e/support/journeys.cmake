# quorvex_journeys(<name>): the journeys of the calling folder (every .cpp) as
# one test program on the harness; each test case runs in a process of its own.
include_guard(GLOBAL)
function(quorvex_journeys name)
  quorvex_test(${name} LABEL e2e LIBS e2e_support
               ENV QUORVEX_UI_RENDER_DIR=${PROJECT_BINARY_DIR}/screenshots
                   QUORVEX_E2E_DEMO_DEVICE=${CMAKE_BINARY_DIR}/demo_device
                   QUORVEX_E2E_DEMO_DISC=${CMAKE_BINARY_DIR}/demo_disc)
  # The module's exports are looked up in the executable, as in the program.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # Everything the program reads at run time is built with it.
  add_dependencies(${name} quorvex demo_device demo_disc)
endfunction()
