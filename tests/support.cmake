# Shared test support: the headless application with the real command table.
add_library(test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/test_app.cpp)
target_include_directories(test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC lib framework_core framework_services GTest::gtest PRIVATE vorthanex_warnings)
