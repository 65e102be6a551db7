/*
 * Runs the logger program's Run through RunProgram, whose result becomes the exit code.
 */
#include "loggerin/loggerin.h"

int main(int argc, char** argv) { return tv::RunProgram(argc, argv, tv::loggerin::Run); }
