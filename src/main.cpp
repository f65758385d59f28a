#include "run/program.h"

int main(int argc, char** argv) { return zephlist::run_program(argc, argv); }
