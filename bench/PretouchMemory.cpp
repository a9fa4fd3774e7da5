// Touches memory before a timed run: allocates MEGABYTES, writes one byte in every page, frees
// it and ends. On a virtual machine whose host hands pages back lazily, the first touch of a
// page freed long ago costs far more than a warm one; after this helper the pages the timed
// command is given are warm, whichever command comes next. Usage: brevant-pretouch MEGABYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brevant-pretouch MEGABYTES\n");
    return 2;
  }
  const size_t size = static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) << 20;
  // Volatile, so that the compiler keeps the allocation and every write.
  volatile uint8_t* block = static_cast<volatile uint8_t*>(std::malloc(size));
  if (block == nullptr) {
    std::perror("brevant-pretouch");
    return 1;
  }
  for (size_t i = 0; i < size; i += 4096) block[i] = 1;
  std::free(const_cast<uint8_t*>(block));
  return 0;
}
