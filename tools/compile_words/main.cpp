// compile_words <list.txt> <out_questions.txt> <out_sum.txt>
// Run by the build for each shipped list, so the question and sum files always match their lists.
#include <iostream>

#include "tools/compile_words/compile_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: compile_words <list.txt> <out_questions.txt> <out_sum.txt>\n";
    return words::kFileError;
  }
  return words::CompileWordFile(argv[1], argv[2], argv[3], std::cerr);
}
