# The image library and the image pipeline. Test pictures are made with libvips's C++ API
# (image_fixtures), independently of the code under test.
pkg_check_modules(VIPS_CPP REQUIRED IMPORTED_TARGET vips-cpp)
add_library(image_fixtures STATIC ${CMAKE_CURRENT_SOURCE_DIR}/image_fixtures.cpp)
target_include_directories(image_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(image_fixtures PRIVATE
  VORTHANEX_IMAGE_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/image")
target_link_libraries(image_fixtures PUBLIC PkgConfig::VIPS_CPP PRIVATE vorthanex_warnings)

add_executable(image_library_test ${CMAKE_CURRENT_SOURCE_DIR}/image_library_test.cpp)
target_link_libraries(image_library_test PRIVATE imagelib image_fixtures GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(image_library_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

add_executable(image_pipeline_test ${CMAKE_CURRENT_SOURCE_DIR}/image_pipeline_test.cpp)
target_link_libraries(image_pipeline_test PRIVATE test_support image_fixtures GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(image_pipeline_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 180)
