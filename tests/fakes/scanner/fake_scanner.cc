// A stand-in for a command-line virus scanner, for the tests of the command form: it
// reads the file named by its last argument and, by what the file holds, finds a virus
// ("EICAR": prints "Fake.Virus" and, with an argument --path before the file's, the
// path after it; exit 1), crashes ("CRASH": abort), hangs ("HANG": waits forever), ends
// with a code ("EXIT n") or finds it clean (exit 0).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[argc - 1], std::ios::binary);
  if (!in) return 2;
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  if (text.find("EICAR") != std::string::npos) {
    const bool path = argc > 2 && std::string(argv[argc - 2]) == "--path";
    std::cout << "Fake.Virus" << (path ? std::string(" in ") + argv[argc - 1] : "") << "\n";
    return 1;
  }
  if (text.find("CRASH") != std::string::npos) std::abort();
  if (text.find("HANG") != std::string::npos) {
    for (;;) pause();
  }
  if (text.starts_with("EXIT ")) return std::atoi(text.c_str() + 5);
  return 0;
}
