// pmarsw95: assembles one Redcode warrior into a load file and a binary image.
#include <iostream>

#include "assembler/command_line.h"

int main(int argc, char** argv) {
  return halvorn::RunAssemblerProgram(argc, argv, std::cout, std::cerr);
}
