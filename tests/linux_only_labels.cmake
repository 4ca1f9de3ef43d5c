# Read by ctest after the tests are listed: labels the Linux-only tests (tests/CMakeLists.txt says
# why each is) linux-only beside their suite's label.
foreach(test IN LISTS bexomer_integration_stand_in_tests bexomer_integration_machine_tests
                     bexomer_integration_loopback_alias_tests)
  set_tests_properties("${test}" PROPERTIES LABELS "integration;linux-only")
endforeach()
foreach(test IN LISTS bexomer_gui_administrator_prompt_tests)
  set_tests_properties("${test}" PROPERTIES LABELS "gui;linux-only")
endforeach()
