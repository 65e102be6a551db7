/*
 * Hands translate::Run to RunProgram and returns its result as exit code.
 */
#include "translate/translate.h"

int main(int argc, char** argv) { return tv::RunProgram(argc, argv, tv::translate::Run); }
