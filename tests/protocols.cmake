# The protocols and the asset-table generator, without a display. The generator turns
# fixtures/protocols/dist into a real table at build time, which the tests read back.
set(protocols_fixture ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/protocols/dist)
file(GLOB_RECURSE protocols_fixture_files CONFIGURE_DEPENDS ${protocols_fixture}/*)
set(protocols_table ${CMAKE_CURRENT_BINARY_DIR}/fixture_assets.cpp)
add_custom_command(OUTPUT ${protocols_table} ${CMAKE_CURRENT_BINARY_DIR}/fixture_assets.bin
  COMMAND asset_table_generator ${protocols_fixture} ${protocols_table}
          ${CMAKE_CURRENT_BINARY_DIR}/fixture_assets.bin fixture::assets 5
  DEPENDS asset_table_generator ${protocols_fixture_files}
  VERBATIM)
set_source_files_properties(${protocols_table} PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/fixture_assets.bin)

add_executable(protocols_test
  ${CMAKE_CURRENT_SOURCE_DIR}/protocols_siphash_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protocols_perfect_hash_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protocols_asset_table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protocols_app_protocol_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protocols_content_policy_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/protocols_bridge_message_test.cpp
  ${protocols_table})
target_compile_definitions(protocols_test PRIVATE FIXTURE_DIST="${protocols_fixture}")
target_link_libraries(protocols_test PRIVATE
  framework_protocols asset_table_builder GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(protocols_test)
