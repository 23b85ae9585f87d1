# The drag source of the end-to-end drop tests (e2e/tests/drop.test.mjs), built beside the
# other e2e helpers under <build>/e2e/.
pkg_check_modules(E2E_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(e2e_drop_source ${PROJECT_SOURCE_DIR}/e2e/tools/drop_source.c)
target_link_libraries(e2e_drop_source PRIVATE PkgConfig::E2E_GTK3 vorthanex_warnings)
set_target_properties(e2e_drop_source PROPERTIES
  OUTPUT_NAME drop_source RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/e2e)
