# The video engine. The pure parts run in one executable. Every FFmpeg scenario is its own
# executable in its own folder, with its own `vorthanex_ffmpeg` beside it: the encoder caches
# are set once per process, so each detection outcome needs a process of its own.
add_executable(video_unit_test
  ${CMAKE_CURRENT_SOURCE_DIR}/video_gpu_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_filters_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_arguments_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_output_patterns_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_cancel_request_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_text_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_fs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_runner_test.cpp)
target_link_libraries(video_unit_test PRIVATE lib GTest::gtest_main vorthanex_warnings)
gtest_discover_tests(video_unit_test TEST_PREFIX "video_unit." DISCOVERY_TIMEOUT 30
                     PROPERTIES TIMEOUT 60)

find_program(VORTHANEX_FFMPEG ffmpeg)
find_program(VORTHANEX_FFPROBE ffprobe)
if(NOT VORTHANEX_FFMPEG OR NOT VORTHANEX_FFPROBE)
  message(WARNING "ffmpeg/ffprobe not found: the video engine's FFmpeg suites are not built")
  return()
endif()

add_library(video_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/video_support.cpp)
target_link_libraries(video_test_support PUBLIC test_support PRIVATE vorthanex_warnings)
target_compile_definitions(video_test_support PUBLIC
  VORTHANEX_FFMPEG="${VORTHANEX_FFMPEG}" VORTHANEX_FFPROBE="${VORTHANEX_FFPROBE}"
  VORTHANEX_VIDEO_CLIPS="${CMAKE_CURRENT_BINARY_DIR}/video/clips")

# video_scenario(<name> SIDECAR <link|script|none> [SCRIPT <fixture>] SOURCES <files...>)
function(video_scenario name)
  cmake_parse_arguments(arg "" "SIDECAR;SCRIPT" "SOURCES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/video/${name})
  file(MAKE_DIRECTORY ${dir})
  add_executable(video_${name}_test ${arg_SOURCES})
  set_target_properties(video_${name}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  target_link_libraries(video_${name}_test PRIVATE video_test_support GTest::gtest_main
                        vorthanex_warnings)
  if(arg_SIDECAR STREQUAL "link")
    file(CREATE_LINK ${VORTHANEX_FFMPEG} ${dir}/vorthanex_ffmpeg SYMBOLIC)
  elseif(arg_SIDECAR STREQUAL "script")
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/fixtures/video/${arg_SCRIPT} ${dir}/vorthanex_ffmpeg
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(REMOVE ${dir}/vorthanex_ffmpeg)
  endif()
  gtest_discover_tests(video_${name}_test TEST_PREFIX "video_${name}." DISCOVERY_TIMEOUT 30
                       PROPERTIES TIMEOUT 300)
endfunction()

# Debian's FFmpeg as the sidecar: detection finds only the CPU encoder.
video_scenario(real SIDECAR link SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/video_compress_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_supervision_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_probe_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_cache_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/odd_paths_test.cpp)
# VideoToolbox works (it never does on Linux): a script answers its dummy encodes.
video_scenario(videotoolbox SIDECAR script SCRIPT ffmpeg_videotoolbox.sh SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/video_videotoolbox_test.cpp)
# Crafted descriptions of an input on standard error.
video_scenario(description SIDECAR script SCRIPT ffmpeg_description.sh SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/video_description_test.cpp)
# No FFmpeg beside the executable.
video_scenario(missing SIDECAR none SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/video_missing_sidecar_test.cpp)

