# Access rules, path scopes, the file-system and dialog services and the asset protocol,
# without a display.
add_executable(access_test
  ${CMAKE_CURRENT_SOURCE_DIR}/scope_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/access_control_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/access_fs_service_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/access_dialog_service_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/access_asset_protocol_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/access_asset_http_server_test.cpp)
target_compile_definitions(access_test PRIVATE VORTHANEX_ACCESS_JSON="${PROJECT_SOURCE_DIR}/config/access.json")
target_link_libraries(access_test PRIVATE test_support framework_asset GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(access_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

# The GTK side that runs without a display: the dialogs' filters through GTK's matcher, and
# calls handed to the main thread.
pkg_check_modules(ACCESS_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
add_executable(access_gtk_test
  ${CMAKE_CURRENT_SOURCE_DIR}/access_gtk_dialog_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/main_thread_test.cpp)
target_link_libraries(access_gtk_test PRIVATE framework_gtk PkgConfig::ACCESS_GTK3 GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(access_gtk_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
