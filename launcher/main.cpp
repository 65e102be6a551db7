/*
 * Runs the launcher's Run through RunProgram, whose result becomes the exit code.
 */
#include "launcher/launcher.h"

int main(int argc, char** argv) { return tv::RunProgram(argc, argv, tv::launcher::Run); }
