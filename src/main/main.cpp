/*
 * The process entry hands over to app::main, which never returns here.
 */
#include "main/app_main.h"

int main() { app::main(); }
