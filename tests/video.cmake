# The video engine's pure parts.
add_executable(video_unit_test
  ${CMAKE_CURRENT_SOURCE_DIR}/video_gpu_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_filters_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_arguments_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_output_patterns_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_cancel_request_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_fs_test.cpp)
target_link_libraries(video_unit_test PRIVATE lib GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(video_unit_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

