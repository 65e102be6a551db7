/*
 * Passes Run to RunProgram, whose result becomes the exit code.
 */
#include "spreadstat/spreadstat.h"

int main(int argc, char** argv) { return tv::RunProgram(argc, argv, tv::spreadstat::Run); }
