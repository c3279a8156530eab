/* The baseline of check_bench: the least a program can do to check a file, a stat. */
#include <sys/stat.h>

int main(int argc, char** argv) {
  struct stat look;
  return argc > 1 && stat(argv[1], &look) == 0 ? 0 : 1;
}
