# The file commands, the MIME sniffer and the file-manager reveal, through the dispatcher.
add_executable(files_test
  ${CMAKE_CURRENT_SOURCE_DIR}/files_mime_sniffer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/files_commands_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/files_file_manager_test.cpp)
target_link_libraries(files_test PRIVATE test_support image_fixtures GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(files_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
