# The shell's display-free parts: configuration, the event service and window-state
# persistence. The real window is tested end to end (e2e/) and by shell_startup_test.
add_executable(shell_test
  ${CMAKE_CURRENT_SOURCE_DIR}/shell_config_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shell_event_service_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shell_window_state_test.cpp)
target_link_libraries(shell_test PRIVATE
  framework_config app_resources test_support framework_services GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(shell_test)
