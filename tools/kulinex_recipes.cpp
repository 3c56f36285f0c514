// kulinex-recipes export|import DIR ...: recipes in and out as schema.org JSON-LD.
#include <iostream>
#include <string>
#include <vector>

#include "tools/recipes/recipes_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kx::RunRecipes(args, std::cout, std::cerr);
}
