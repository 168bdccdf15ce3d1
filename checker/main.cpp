#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: QuorlatineCheck <path to gta-vc.exe>\n");
    return 2;
  }
  return 2;
}
