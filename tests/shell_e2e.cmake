# Helpers of the end-to-end tests (e2e/), built with the test build so e2e/run.sh finds them
# under <build>/e2e/.
find_package(X11 REQUIRED)
add_executable(e2e_wm_close ${PROJECT_SOURCE_DIR}/e2e/tools/wm_close.c)
target_link_libraries(e2e_wm_close PRIVATE X11::X11)
set_target_properties(e2e_wm_close PROPERTIES
  OUTPUT_NAME wm_close RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/e2e)
