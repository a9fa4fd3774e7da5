// The entry point of both programs; they differ only in the console channel they link.
#include "common/Common.h"
#include "driver/Driver.h"

int main(int argc, char** argv) {
  InstallFailureHandlers();
  RunProgram(argc, argv);
}
