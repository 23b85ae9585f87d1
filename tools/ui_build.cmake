# Runs the interface build (cmake -P). Arguments: -DUI_DIR=... -DNPM=... -DSTAMP=...
# Installs the locked packages only when node_modules is missing or older than the lock file,
# so a developer's own node_modules is left alone. Any failure fails the build: an executable
# must never embed a stale interface.
#
# The interface's tools need a recent Node: the one on PATH, or else the one that
# scripts/install.sh put into this project (scripts/node.sh decides, for the scripts too). Its
# folder goes first on PATH, and the npm beside it is used rather than whichever npm the
# configure step found.
get_filename_component(project_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
execute_process(COMMAND bash ${project_dir}/scripts/node.sh bin RESULT_VARIABLE rc
                OUTPUT_VARIABLE node_bin OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR node_bin STREQUAL "")
  message(FATAL_ERROR "no Node.js recent enough for the interface build: run scripts/install.sh")
endif()
set(ENV{PATH} "${node_bin}:$ENV{PATH}")
if(EXISTS ${node_bin}/npm)
  set(NPM ${node_bin}/npm)
endif()

set(lock ${UI_DIR}/package-lock.json)
set(installed ${UI_DIR}/node_modules/.package-lock.json)
if(NOT EXISTS ${lock})
  message(FATAL_ERROR "${lock} is missing: the interface installs only its locked packages")
endif()
if(NOT EXISTS ${installed} OR ${lock} IS_NEWER_THAN ${installed})
  # Through scripts/node.sh, which gives the pinned Node the system's certificate bundle.
  set(install_cmd bash ${project_dir}/scripts/node.sh exec ${NPM} ci --no-audit --no-fund)
  execute_process(COMMAND ${install_cmd} WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installing the interface's packages failed (${install_cmd} in ${UI_DIR})")
  endif()
endif()
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${UI_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the interface build failed (npm run build in ${UI_DIR})")
endif()
if(NOT EXISTS ${UI_DIR}/dist/index.html)
  message(FATAL_ERROR "the interface build produced no ${UI_DIR}/dist/index.html")
endif()
file(TOUCH ${STAMP})
