/*
 * Hands the command line and Run to RunProgram, whose result becomes the exit status.
 */
#include "formplot/formplot.h"

int main(int argc, char** argv) { return tv::RunProgram(argc, argv, tv::formplot::Run); }
