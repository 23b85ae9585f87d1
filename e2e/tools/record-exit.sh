#!/bin/sh
# Runs a command and writes its exit status to a file: WebKitWebDriver starts the application
# as its own child, so this is how a test learns how the application ended.
#   record-exit.sh <status file> <command> [args...]
status_file=$1
shift
"$@"
echo $? > "$status_file"
