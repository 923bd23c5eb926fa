// recgen.cc: writes a file of fixed-length test records as the command line asks.
#include "command_line/command_line.h"
#include "generation/generate_file.h"

int main(int argc, char** argv) { return generate_file(parse_command_line(argc, argv)); }
