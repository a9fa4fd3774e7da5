// Touches memory before a timed run: maps MEGABYTES, writes one byte in every page, unmaps it
// and ends. On a virtual machine whose balloon device reports free memory to the host, the
// host takes back free blocks of 2 MB and more, and the next touch of one costs a fault in the
// host as well; after this helper, the free blocks the timed command is given are warm,
// whichever command ran before. The region asks for huge pages, as Brevant's tree does, so
// that the helper takes (and warms) the same whole free blocks that huge pages come from;
// where there are none it gets small pages, and pays the kernel's compaction itself.
// Usage: brevant-pretouch MEGABYTES
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brevant-pretouch MEGABYTES\n");
    return 2;
  }
  const size_t size = static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) << 20;
  void* region = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) {
    std::perror("brevant-pretouch");
    return 1;
  }
  ::madvise(region, size, MADV_HUGEPAGE);
  // Volatile, so that the compiler keeps every write.
  volatile uint8_t* bytes = static_cast<volatile uint8_t*>(region);
  for (size_t i = 0; i < size; i += 4096) bytes[i] = 1;
  ::munmap(region, size);
  return 0;
}
