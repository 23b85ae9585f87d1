# The image optimiser: codecs, compress and convert, on pictures the tests make with the codec
# libraries and a few small real files in fixtures/optimizer.
pkg_check_modules(OPT_TEST_CODECS REQUIRED IMPORTED_TARGET
  libjpeg spng libwebp libwebpmux libwebpdemux libgif libtiff-4)
add_executable(optimizer_test
  ${CMAKE_CURRENT_SOURCE_DIR}/optimizer_support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/optimizer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/optimizer_formats_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/optimizer_jpeg_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/optimizer_gif_test.cpp)
target_compile_definitions(optimizer_test PRIVATE
  OPTIMIZER_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/optimizer")
target_link_libraries(optimizer_test PRIVATE
  optimizer PkgConfig::OPT_TEST_CODECS GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(optimizer_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
