// compile_words <list.txt> <out_questions.txt> <out_sum.txt> <out_writings.txt>
// Run by the build for each shipped list, so the question and sum files always match their lists.
#include <iostream>

#include "tools/compile_words/compile_file.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: compile_words <list.txt> <out_questions.txt> <out_sum.txt> <out_writings.txt>\n";
    return words::kFileError;
  }
  return words::CompileWordFile(argv[1], argv[2], argv[3], argv[4], std::cerr);
}
