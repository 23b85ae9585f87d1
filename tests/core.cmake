# The framework core and the command table, without a display.
add_executable(framework_core_test
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/event_bus_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shared_child_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/paths_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/random_id_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/invocation_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/command_table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shell_service_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/records_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/utf8_test.cpp)
target_link_libraries(framework_core_test PRIVATE test_support GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(framework_core_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
