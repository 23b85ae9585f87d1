# Access rules, path scopes, the file-system and dialog services and the asset protocol,
# without a display.
add_executable(access_test
  ${CMAKE_CURRENT_SOURCE_DIR}/scope_test.cpp)
target_link_libraries(access_test PRIVATE test_support GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(access_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
