#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/converter_cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return zavru::cli::run(arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
